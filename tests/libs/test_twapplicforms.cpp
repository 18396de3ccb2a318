// The application object's form registry: form files opened by name with
// instance numbers, toolbars shared by class, EnableMenuItem on the active
// form, and the Window pad listing the open forms.
#include "libs/twapplic.h"

#include "platform/ui/menusystem.h"
#include "tests/support/testsupport.h"
#include "twcommon/twform.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using xb::Value;

// Opens a small test form by its file name through the application object and checks the rows kept
// in m_aForms, the toolbars shared between forms, the enabling of menu items and the bars of the
// Window pad. FormRegistry::open() passes caption, toolbar class and refusal through OpenForm(),
// RegistryForm::Init() reads them from its creation arguments, and the form comes back as
// m_oCurrentForm. SetUp publishes the application as oApp and a message manager as oMessage before
// a form is opened, and TearDown closes the forms while both still stand. Closing and activating
// take effect through the event loop, so the tests wait for them.
class RegistryForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(bool lAllowMultiple MEMBER m_lAllowMultiple)
    Q_PROPERTY(bool lAddToWindowMenu MEMBER m_lAddToWindowMenu)
    Q_PROPERTY(QString cToolbarClass MEMBER m_cToolbarClass)
    Q_PROPERTY(QString cToolbarLibrary MEMBER m_cToolbarLibrary)
    Q_PROPERTY(xb::Value oToolbar MEMBER m_oToolbar)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(bool lCanFilter MEMBER m_lCanFilter)

public:
    explicit RegistryForm(QWidget* parent = nullptr) : TWForm(parent)
    {
        // The counter runs on through the whole process, so object names stay unique across tests,
        // which matters because CloseForm() is given such a name. It is not the instance number,
        // which starts again at 1 once the registry is empty.
        static int made = 0;
        setObjectName(QStringLiteral("frmRegistry") + QString::number(++made));
    }
    // Arguments: caption, toolbar class, "refuse".
    bool Init() override
    {
        const QList<Value>& args = creationArguments();
        if (args.size() > 0 && args[0].isText())
            setWindowTitle(args[0].toString());
        if (args.size() > 1 && args[1].isText())
            m_cToolbarClass = args[1].toString();
        // Refuses before the flags are set and before the base Init() runs, so the application
        // meets a form that was constructed but never finished.
        if (args.size() > 2 && args[2].isText() && args[2].toString() == u"refuse")
            return false;
        m_lAllowMultiple = true;
        m_lAddToWindowMenu = true;
        return TWForm::Init();
    }
    // The empty bodies are enough: enabling a menu item depends on whether the form has the
    // method. AddRecord() lets "ADD" through, while "DELETE" fails for want of a DeleteRecord().
    Q_INVOKABLE void Filter() {}
    Q_INVOKABLE void AddRecord() {}
    bool m_lAllowMultiple = false;
    bool m_lAddToWindowMenu = false;
    QString m_cToolbarClass;
    QString m_cToolbarLibrary = QStringLiteral("testforms");
    // Starts as null rather than as an empty value, so that a form left without a toolbar can be
    // recognised by isNull().
    xb::Value m_oToolbar = xb::Value::null();
    QString m_cFilter;
    bool m_lCanFilter = true;
};
TW_REGISTER_FORM(RegistryForm, "testforms");
TW_REGISTER_FORM_FILE(Registry, RegistryForm, "testforms");

// Its methods do nothing, since the tests only compare whether two forms hold the same toolbar
// object.
class RegistryToolbar : public TWCustom {
    Q_OBJECT
public:
    Q_INVOKABLE void Show() {}
    Q_INVOKABLE void Refresh() {}
};
XB_REGISTER_CLASS(RegistryToolbar, "testforms");

namespace {

xb::ui::BarDefinition promptBar(const char* prompt)
{
    xb::ui::BarDefinition b;
    b.prompt = QString::fromUtf8(prompt);
    return b;
}

class FormRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown.append(text);
            return 1;
        });
        TWSetPublic("oMessage", Value(xb::createObject("TWMessageMgr", "twmessage")));
        TWSetPublic("oApp", Value(app));
    }
    void TearDown() override
    {
        // The forms go first, while oApp and oMessage can still be reached; the main window is
        // released last.
        app->CloseAllForms();
        TWReleasePublic("oApp");
        TWReleasePublic("oMessage");
        TWSetMessageBox(nullptr);
        xb::ui::releaseMainWindow();
    }
    // Returns null when the form was refused. The pointer is a plain one that does not keep the
    // form alive, so it must not be followed after the form has been closed.
    RegistryForm* open(const QString& caption, const QString& toolbar = QString(), const QString& refuse = QString())
    {
        EXPECT_TRUE(app->OpenForm(Value("Registry"), Value(caption), Value(toolbar), Value(refuse)));
        return qobject_cast<RegistryForm*>(app->m_oCurrentForm.toObject());
    }
    // The prompts come in the order of barNumbers(), so a position in this list is also the
    // position of the bar's number there.
    QStringList windowBars() const
    {
        QStringList out;
        for (int n : xb::ui::barNumbers("Window"))
            out.append(xb::ui::barPrompt("Window", n));
        return out;
    }

    // A new fixture object is made for each test, so each one starts with an empty registry and
    // instance numbers from 1.
    xb::Ref<TWApplication> app = xb::create<TWApplication>();
    QStringList shown;
};

} // namespace

TEST_F(FormRegistry, InstancesKeepCountingWhileClosedRowsStay)
{
    RegistryForm* first = open("One");
    RegistryForm* second = open("Two");
    open("Three");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(app->GetNumberForms(), 3);
    second->close(); // closed by the user: its row stays, its form reads null
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->GetNumberForms() == 2; }, 30000));
    open("Four");
    // The new form lands in row 4 with instance 4 although only three forms are open, because the
    // row of the closed second form still counts. Column 6 holds the instance number.
    EXPECT_EQ(app->m_aForms->get(4, 6).toInt(), 4);
    // Asking for -1 gives the highest instance, and asking for 0 gives the first.
    EXPECT_EQ(app->GetFormInstance("registry", Value(-1), true), 4);
    EXPECT_EQ(app->GetFormInstance("registry", Value(0), false), 1);
    EXPECT_EQ(app->GetFormInstance("registry", Value(3), true), 3);
    EXPECT_EQ(app->GetFormInstance("registry", Value(9), false), 4); // none that high: the last
    // A form reports its file with folder and extension.
    EXPECT_EQ(app->GetFormInstance("C:\\Program\\Forms\\REGISTRY.SCX", Value(0), true), 1);
    EXPECT_EQ(app->GetFormReference("Registry", Value(1)).toObject(), first);
    EXPECT_TRUE(app->GetFormReference("Registry", Value(2)).isNull());
    EXPECT_FALSE(app->MaxFormsOpen("Registry")); // several allowed
    app->CloseForm(first->objectName());
    // CloseForm() removed the row of the first form, while the row of the form closed by hand is
    // still there, so 2 is now the lowest instance.
    EXPECT_EQ(app->GetFormInstance("registry", Value(0), true), 2);
    app->CloseAllForms();
    EXPECT_TRUE(app->formRegistryEmpty());
    EXPECT_EQ(app->GetNewFormInstance("Registry"), 1);
}

TEST_F(FormRegistry, BadNamesAndRefusedFormsLeaveNoRow)
{
    EXPECT_FALSE(app->OpenForm(Value(QString())));
    EXPECT_FALSE(app->OpenForm(Value(42)));
    EXPECT_FALSE(app->OpenForm(Value("NoSuchForm")));
    // An empty name, a number and an unknown name each bring one message; the count is asserted
    // because the next line reads the third.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2], QStringLiteral("Cannot find NoSuchForm."));
    EXPECT_TRUE(app->formRegistryEmpty());
    // The form refused in its Init: the opening is still true, nothing stays.
    EXPECT_TRUE(app->OpenForm(Value("Registry"), Value("Refused"), Value(QString()), Value("refuse")));
    EXPECT_TRUE(app->formRegistryEmpty());
    EXPECT_TRUE(app->m_oCurrentForm.isNull());
}

TEST_F(FormRegistry, FormsOfOneToolbarClassShareIt)
{
    RegistryForm* a = open("A", "RegistryToolbar");
    RegistryForm* b = open("B", "RegistryToolbar");
    RegistryForm* c = open("C", "OtherToolbar"); // not a class: no toolbar
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->m_oToolbar.isObject());
    EXPECT_EQ(a->m_oToolbar.toObject(), b->m_oToolbar.toObject());
    // Column 4 holds library and class joined by a comma, which ties the row to the toolbar it
    // shares.
    EXPECT_EQ(app->m_aForms->get(1, 4).toString(), QStringLiteral("testforms,RegistryToolbar"));
    EXPECT_TRUE(c->m_oToolbar.isNull());
    RegistryForm* d = open("D", "registrytoolbar"); // the class compared without case
    EXPECT_EQ(d->m_oToolbar.toObject(), a->m_oToolbar.toObject());
}

TEST_F(FormRegistry, EnableMenuItemAsksTheActiveForm)
{
    EXPECT_FALSE(app->EnableMenuItem("FILTER")); // no form active
    RegistryForm* f = open("Filtered");
    f->activateWindow();
    // EnableMenuItem() asks the active form, and activation only arrives with later events; going
    // on too early would find no form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    xb::ui::definePopup("Records");
    xb::ui::defineBar("Records", 3, promptBar("F\\<ilter"));
    EXPECT_TRUE(app->EnableMenuItem("filter", "Records", Value(3)));
    // Enabled and marked are separate answers: the form can filter, but its filter text is still
    // empty, so the bar carries no mark until a filter is set below.
    EXPECT_FALSE(xb::ui::isBarMarked("Records", 3));
    f->m_cFilter = QStringLiteral("STATE = 'CA'");
    EXPECT_TRUE(app->EnableMenuItem("FILTER", "Records", Value(3)));
    EXPECT_TRUE(xb::ui::isBarMarked("Records", 3));
    f->m_lCanFilter = false;
    // The form still has its Filter() method, but lCanFilter set to false overrules it.
    EXPECT_FALSE(app->EnableMenuItem("FILTER"));
    EXPECT_TRUE(app->EnableMenuItem("ADD"));
    EXPECT_FALSE(app->EnableMenuItem("DELETE")); // no DeleteRecord
    EXPECT_FALSE(app->EnableMenuItem("SAVE"));
    EXPECT_FALSE(app->EnableMenuItem("PRINT"));
}

TEST_F(FormRegistry, TheWindowPadListsTheOpenForms)
{
    xb::ui::definePopup("Window");
    xb::ui::defineBar("Window", 1, promptBar("\\<Cascade"));
    RegistryForm* a = open("Contacts & Calls");
    RegistryForm* b = open("Reports");
    // The separator was added together with the first form, and the ampersand in the caption
    // reaches the prompt unchanged.
    EXPECT_EQ(windowBars(), (QStringList{"\\<Cascade", "\\-", "Contacts & Calls", "Reports"}));
    EXPECT_TRUE(app->AnyFormsInWindowMenu());

    // Choosing a form's bar brings it to the front.
    b->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    const QList<int> numbers = xb::ui::barNumbers("Window");
    TWSetPublic("oApp", Value(app)); // the bar's command names oApp
    // The positions are 0 for Cascade, 1 for the separator and 2 for the first form, so this
    // chooses the bar of the form that is not active.
    EXPECT_TRUE(xb::ui::chooseBar("Window", numbers[2]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == static_cast<QWidget*>(a); }, 30000));

    a->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowBars() == (QStringList{"\\<Cascade", "\\-", "Reports"}); }, 30000));
    b->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowBars() == (QStringList{"\\<Cascade"}); }, 30000)); // the separator goes with the last form
}

#include "test_twapplicforms.moc"

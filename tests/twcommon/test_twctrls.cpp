/*
 * Checks the shared behaviour of single controls: shortcut menus, validation, control sources, key
 * handling, error reports and release. Global hooks take the place of the popup menu, the mouse
 * pointer, table fields and the error box, so a test can decide what they answer and record what
 * they were asked. The fixture records each menu shown and restores the menu and pointer hooks
 * afterwards; a test that sets the field or error hook clears it itself. Controls find form
 * properties by name, so the small form classes here need only declare them. The last test covers
 * the translation of Qt keys on its own.
 */
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmenuview.h"

#include "tests/support/testsupport.h"

#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Keeps copies of the parts of a menu bar that the tests compare, so they can be read after the
// presenter has returned.
struct Shown {
    QString prompt;
    bool disabled;
    QString systemBar;
};

class Asker : public QObject {
    Q_OBJECT
public:
    QStringList* log = nullptr;
    QString tag;
    // Invokable because it is called by name on a plain QObject. The log keeps the order of the
    // questions, and the added bar shows where the answer lands in the menu.
    Q_INVOKABLE void ShortcutMenu(const Value& toMenu, const QString& tcObject)
    {
        log->append(tag + QLatin1Char(':') + tcObject);
        xb::callMethod(toMenu.toObject(), u"AddMenuBar", {Value(tag)});
    }
};

class MenuForm : public TWForm {
    Q_OBJECT
public:
    QStringList* log = nullptr;
    void ShortcutMenu(const Value& toMenu, const QString& tcObject) override
    {
        log->append(QStringLiteral("form:") + tcObject);
        xb::callMethod(toMenu.toObject(), u"AddMenuBar", {Value("FormBar")});
    }
};

class ValidatingBox : public TWTextBox {
    Q_OBJECT
public:
    int validations = 0;
    // Rejects every time, so a true from Valid can only mean that the validation was skipped. The
    // counter confirms it.
    Value Validation() override
    {
        ++validations;
        return Value(false);
    }
};

// A form with the data-maintenance flag and a release type to set.
class DataForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(bool lFieldRuleFailed MEMBER m_failed)
    Q_PROPERTY(int ReleaseType MEMBER m_releaseType)
    Q_PROPERTY(QString cName MEMBER m_name)
public:
    // The controls read and set these members through the property names above, so renaming a
    // property would cut the link without a compile error.
    bool m_failed = false;
    int m_releaseType = 0;
    QString m_name = QStringLiteral("old");
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWInstallMenuScriptHooks();
        TWSetMenuPresenter([this](const QList<TWMenuBarView>& bars, int, int) {
            // Cleared on each call, so the list holds only the menu shown last.
            shown.clear();
            for (const auto& b : bars)
                shown.append({b.separator ? QStringLiteral("-") : b.prompt, b.disabled, b.systemBar});
            // An empty answer stands for a menu closed without a choice, so no command runs.
            return QList<int>();
        });
    }
    void TearDown() override
    {
        TWInstallMenuScriptHooks();
        // The presenter set in SetUp captures the fixture and must be replaced before the fixture
        // is gone. The same holds for a pointer locator, which may refer to locals of the test.
        TWInstallQtMenuPresenter();
        TWSetPointerLocator(nullptr);
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const auto& s : shown)
            out.append(s.prompt);
        return out;
    }
    QList<Shown> shown;
};

} // namespace

TEST_F(ControlTest, TextBoxMenuAsksEachSourceOnceInOrder)
{
    QStringList log;
    std::unique_ptr<MenuForm> f(new MenuForm);
    f->log = &log;
    auto box = new TWTextBox(f.get());
    Asker hook;
    hook.log = &log;
    hook.tag = QStringLiteral("hook");
    box->m_oHook = Value(static_cast<QObject*>(&hook));
    box->m_lUseFormShortcutMenu = true;

    box->RightClick();
    // The hook is asked before the form, and their bars follow the six edit bars in the same
    // order, which makes 8.
    EXPECT_EQ(log, QStringList({"hook:loHook", "form:loForm"}));
    EXPECT_EQ(prompts(), QStringList({"Cu&t", "&Copy", "&Paste", "Cle&ar", "-", "Se&lect All", "hook", "FormBar"}));
    EXPECT_EQ(shown[0].systemBar, QStringLiteral("_med_cut"));

    // The menu is kept between clicks: nobody is asked again, and the bars stay at 8 instead of
    // doubling.
    box->RightClick();
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(shown.size(), 8);

    // Once emptied, the menu is built anew on the next click, so both sources are asked again and
    // the log grows from 2 to 4.
    xb::callMethod(box->m_oMenu.toObject(), u"ClearMenu");
    box->RightClick();
    EXPECT_EQ(log.size(), 4);
}

TEST_F(ControlTest, EditBarsFollowTheBoxStateEachTimeTheMenuShows)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto box = new TWTextBox(f.get());
    box->setReadOnly(true);
    box->RightClick();
    // In the order Cut, Copy, Paste, Clear, separator, Select All: only the bars that would change
    // the text are disabled.
    const QList<bool> readOnly = {true, false, true, true, false, false};
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].disabled, readOnly[i]) << shown[i].prompt.toStdString();

    box->setReadOnly(false);
    box->setEnabled(false);
    box->RightClick();
    EXPECT_TRUE(shown[0].disabled);
    box->setEnabled(true);
    box->RightClick();
    for (const auto& s : shown)
        EXPECT_FALSE(s.disabled) << s.prompt.toStdString();
}

TEST_F(ControlTest, ValidSkipsForCancellingButtonsClosingFormsAndFieldRules)
{
    std::unique_ptr<DataForm> f(new DataForm);
    auto box = new ValidatingBox;
    box->setParent(f.get());
    auto cancel = new TWCommandButton(f.get());
    auto other = new TWCommandButton(f.get());
    QWidget* under = other;
    // The locator refers to the variable, so assigning to it is enough to move the pointer.
    TWSetPointerLocator([&] { return under; });

    EXPECT_FALSE(box->Valid().toBool());
    EXPECT_EQ(box->validations, 1);

    // The pointer rests on a cancelling button (lCancel or the cancel-button
    // property): no validation.
    cancel->m_lCancel = true;
    under = cancel;
    EXPECT_TRUE(box->Valid().toBool());
    cancel->m_lCancel = false;
    cancel->m_lCancelButton = true;
    EXPECT_TRUE(box->Valid().toBool());
    EXPECT_EQ(box->validations, 1);
    under = other;

    // Closing by the user: skipped unless lSkipValidOnFormClose is off.
    f->m_releaseType = 1;
    // ReleaseType is 1 here. The count goes from 1 to 2 only through the call after the flag is
    // turned off.
    EXPECT_TRUE(box->Valid().toBool());
    box->m_lSkipValidOnFormClose = false;
    EXPECT_FALSE(box->Valid().toBool());
    EXPECT_EQ(box->validations, 2);
    f->m_releaseType = 0;

    // A field rule failed: one 0 answer without validation, then back.
    f->m_failed = true;
    // The answer is the number 0, not a logical false, and Valid resets the form's flag itself.
    // That is why the next call validates again, from 2 to 3.
    const Value once = box->Valid();
    EXPECT_TRUE(once.isNumeric());
    EXPECT_EQ(once.toInt(), 0);
    EXPECT_FALSE(f->m_failed);
    EXPECT_EQ(box->validations, 2);
    box->Valid();
    EXPECT_EQ(box->validations, 3);
}

TEST_F(ControlTest, CheckBoxWritesBackToItsControlSource)
{
    std::unique_ptr<DataForm> f(new DataForm);
    auto check = new TWCheckBox(f.get());
    QList<std::tuple<QString, QString, Value>> writes;
    // The first function reads a field and the second writes one. Returning false says that the
    // alias is not open, and the control then looks for a property instead. Each field of contact1
    // reads as false.
    TWSetFieldAccess(
        [](const QString& alias, const QString&, Value* v) {
            if (alias.compare(QLatin1String("contact1"), Qt::CaseInsensitive) != 0)
                return false;
            *v = Value(false);
            return true;
        },
        [&](const QString& alias, const QString& field, const Value& v) {
            if (alias.compare(QLatin1String("contact1"), Qt::CaseInsensitive) != 0)
                return false;
            writes.append({alias, field, v});
            return true;
        });

    check->m_cControlSource = QStringLiteral("contact1.lactive");
    check->Valid();
    EXPECT_TRUE(writes.isEmpty()); // unchanged value: nothing written
    // Differs from the stored false, so Valid writes exactly once.
    check->setControlValue(Value(true));
    EXPECT_TRUE(check->Valid().toBool());
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(std::get<1>(writes[0]), QStringLiteral("lactive"));
    EXPECT_TRUE(std::get<2>(writes[0]).toBool());

    // A dotted name whose first part is no open alias is a memory item.
    auto text = new TWTextBox(f.get());
    // Both hooks refuse "thisform", so the value goes to the property cName of the form.
    text->m_cControlSource = QStringLiteral("thisform.cName");
    text->setControlValue(Value("new"));
    text->UpdateControlSource();
    EXPECT_EQ(f->m_name, QStringLiteral("new"));
    // Without a point nothing is written.
    text->m_cControlSource = QStringLiteral("cName");
    text->setControlValue(Value("other"));
    text->UpdateControlSource();
    EXPECT_EQ(f->m_name, QStringLiteral("new"));
    TWSetFieldAccess(nullptr, nullptr);
}

TEST_F(ControlTest, ShownControlsLoadTheirControlSourceAndWriteItBack)
{
    DataForm f;
    f.m_name = QStringLiteral("Boston");
    auto* text = new TWTextBox(&f);
    text->m_cControlSource = QStringLiteral("Thisform.cName");
    auto* check = new TWCheckBox(&f);
    check->m_cControlSource = QStringLiteral("Thisform.lFieldRuleFailed");
    check->move(0, 40);
    f.m_failed = true;
    auto* other = new TWTextBox(&f);
    other->move(0, 80);
    f.show();
    // Waits for an active window, not just a visible one, because the focus changes below need it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(text->text(), "Boston");
    EXPECT_TRUE(check->isChecked());
    // This property only serves as a yes/no source here. Left at true, it would make the text
    // box's Valid take it for a failed field rule when the box is left.
    f.m_failed = false;

    // Shown again, the control reads its source anew.
    other->setFocus();
    f.m_name = QStringLiteral("Denver");
    text->hide();
    text->show();
    EXPECT_EQ(text->text(), "Denver");
    // What the user types goes back when the box is left.
    text->setFocus();
    // Selecting everything makes the typing replace "Denver" instead of adding to it.
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Austin"));
    other->setFocus();
    EXPECT_EQ(f.m_name, "Austin");
}

TEST_F(ControlTest, CtrlZeroIsSwallowedAndZeroTypes)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto box = new TWTextBox(f.get());
    f->show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box->text(), QString());
    QTest::keyClick(box, Qt::Key_0);
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    // True means that the key is used up and types nothing. Shift along with Ctrl makes no
    // difference, while a plain 0 is passed on.
    EXPECT_TRUE(box->KeyPress('0', twkey::Ctrl | twkey::Shift));
    EXPECT_FALSE(box->KeyPress('0', 0));
}

TEST_F(ControlTest, ChangeEventsReachAnyChange)
{
    struct Counting : TWTextBox {
        int changes = 0;
        // AnyChange is virtual, so this local class needs no meta-object, which Qt does not allow
        // in a local class anyway.
        void AnyChange() override { ++changes; }
    };
    std::unique_ptr<TWForm> f(new TWForm);
    auto box = new Counting;
    box->setParent(f.get());
    f->show();
    box->setFocus();
    QTest::keyClicks(box, "ab");
    EXPECT_EQ(box->changes, 2);
    xb::setProperty(box, u"Value", Value("xyz"));
    // Setting the value from code counts once for the whole text, not once per character as typing
    // does.
    EXPECT_EQ(box->changes, 3);
}

TEST_F(ControlTest, CheckBoxInReadOnlyGridColumnRefusesFocus)
{
    TWCheckBox check;
    EXPECT_TRUE(check.When());
    QObject column;
    column.setProperty("ReadOnly", true);
    // The check box finds its column through this dynamic property and reads ReadOnly on every
    // call of When, so a later change takes effect at once.
    check.setProperty("twGridColumn", QVariant::fromValue(&column));
    EXPECT_FALSE(check.When());
    column.setProperty("ReadOnly", false);
    EXPECT_TRUE(check.When());
}

TEST_F(ControlTest, ErrorOfAControlWithoutFormGoesToTheMessageBox)
{
    int boxes = 0;
    TWSetErrorMessageBox([&](const QString& text, const QString&) {
        ++boxes;
        EXPECT_TRUE(text.contains(QStringLiteral("Method: txtAlone.Click")));
        return 7;
    });
    TWTextBox box;
    box.setObjectName(QStringLiteral("txtAlone"));
    // The guard catches the error, reports it under the control's name and the given method, and
    // returns false instead of passing it on.
    EXPECT_FALSE(xb::guard(&box, QStringLiteral("Click"), 2, [] { throw xb::Error(xb::err::InvalidArgument); }));
    EXPECT_EQ(boxes, 1);
    TWSetErrorMessageBox(nullptr);
}

TEST_F(ControlTest, ReleaseRemovesTheControlAtOnce)
{
    std::unique_ptr<TWForm> f(new TWForm);
    QPointer<TWLabel> label(new TWLabel(f.get()));
    label->Release();
    // The label has left the form but still exists, so it can be asked here. The deletion is only
    // queued, and with no event loop running the test sends that event itself.
    EXPECT_EQ(label->parent(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(label);
}

TEST(KeyCodes, QtKeysBecomeThePlatformsCodes)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int code;
        int mask;
    };
    // Key_A gives 'a' or 'A' according to the text, not the key. Ctrl+0 comes without text and
    // still yields 48, the code of '0', while F2 gives -1 and Shift alone 0. The mask adds 1 for
    // Shift, 2 for Ctrl and 4 for Alt.
    const Case cases[] = {
        {Qt::Key_0, Qt::ControlModifier, "", 48, 2},
        {Qt::Key_F10, Qt::ShiftModifier, "", 93, 1},
        {Qt::Key_W, Qt::ControlModifier, "\x17", 23, 2},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 27, 0},
        {Qt::Key_Return, Qt::NoModifier, "\r", 13, 0},
        {Qt::Key_Up, Qt::NoModifier, "", 5, 0},
        {Qt::Key_Down, Qt::NoModifier, "", 24, 0},
        {Qt::Key_A, Qt::NoModifier, "a", 'a', 0},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A', 1},
        {Qt::Key_F1, Qt::NoModifier, "", 28, 0},
        {Qt::Key_F2, Qt::NoModifier, "", -1, 0},
        {Qt::Key_A, Qt::AltModifier, "", 286, 4},
        {Qt::Key_Tab, Qt::NoModifier, "\t", 9, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", 15, 1},
        {Qt::Key_Shift, Qt::ShiftModifier, "", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TWKeyCode(c.key, c.mods, QString::fromLatin1(c.text)), c.code) << c.key;
        EXPECT_EQ(TWShiftAltCtrl(c.mods), c.mask) << c.key;
    }
}

#include "test_twctrls.moc"

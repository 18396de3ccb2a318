// Forms as a user meets them: made through the creation protocol, their
// controls bound to a real table and to variables, driven by key events.
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"

#include "platform/lang/variables.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Sets the control sources in its constructor, before the creation protocol runs, so that the
// sources are known when the controls are first filled.
class ContactForm : public TWForm {
    Q_OBJECT
public:
    ContactForm()
    {
        setObjectName(QStringLiteral("frmContact"));
        resize(400, 240);
        txtCompany = new TWTextBox(this);
        txtCompany->setObjectName(QStringLiteral("txtCompany"));
        txtCompany->setGeometry(10, 10, 200, 24);
        txtCompany->m_cControlSource = QStringLiteral("contacts.company");
        chkActive = new TWCheckBox(this);
        chkActive->setObjectName(QStringLiteral("chkActive"));
        chkActive->setGeometry(10, 40, 200, 24);
        // Spelled in another case than the other source on purpose: alias and field names are
        // found without regard to case.
        chkActive->m_cControlSource = QStringLiteral("Contacts.ACTIVE");
        txtNote = new TWTextBox(this);
        txtNote->setObjectName(QStringLiteral("txtNote"));
        txtNote->setGeometry(10, 70, 200, 24);
        // The prefix m. means a variable and not a field, even if the current table had a field of
        // that name.
        txtNote->m_cControlSource = QStringLiteral("m.lcNote");
        optKind = new TWOptionGroup(this);
        optKind->setObjectName(QStringLiteral("optKind"));
        optKind->setGeometry(220, 10, 150, 80);
    }
    bool inited = false;
    bool Init() override
    {
        inited = true;
        return TWForm::Init();
    }
    TWTextBox* txtCompany;
    TWCheckBox* chkActive;
    TWTextBox* txtNote;
    TWOptionGroup* optKind;
};

// Focus a widget of a shown form as a click would, so that leaving it runs Valid.
void focus(QWidget* w)
{
    w->setFocus(Qt::MouseFocusReason);
    // Lets the events that follow a change of focus run before the next step looks at the result.
    QApplication::processEvents();
}

} // namespace

TEST(FormData, AFormWithAnOptionGroupIsCreated)
{
    // This test opens no table and defines no variable, so creation has to succeed although the
    // control sources lead nowhere.
    std::unique_ptr<ContactForm> f(TWCreateForm<ContactForm>());
    ASSERT_TRUE(f) << "the form's creation was refused";
    EXPECT_TRUE(f->inited);
    // The group was given no count, so these are its default buttons.
    EXPECT_EQ(f->optKind->ButtonCount(), 2);
}

TEST(FormData, ControlsEditTheRecordOfATableAndAVariable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contacts.dbf"));
    {
        // The table pointer lives only in this block, so the file is closed again before the
        // session opens it.
        xb::TablePtr t = xb::Table::create(path, {{"COMPANY", 'C', 30}, {"ACTIVE", 'L', 1}});
        t->append({Value(QStringLiteral("Old Name")), Value(false)});
        t->append({Value(QStringLiteral("Second")), Value(false)});
    }
    xb::DataSession& s = xb::currentSession();
    const int area = s.use(path, QStringLiteral("contacts"), 0);
    s.select(area);
    // On the second record, so that an edit written to the first one by mistake would show up
    // below.
    s.current().go(2);
    // Must exist before the form is created, as the text box takes its first value from it.
    xb::publicVariables().define(QStringLiteral("lcNote"), Value(QString()));

    std::unique_ptr<ContactForm> f(TWCreateForm<ContactForm>());
    ASSERT_TRUE(f);
    f->show();
    QApplication::setActiveWindow(f.get());
    // Qt moves the keyboard focus only within an active window. Without this wait the keys could
    // be typed before the boxes react to them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));

    focus(f->txtCompany);
    // The old name is selected so that the typing replaces it instead of being added to it.
    f->txtCompany->selectAll();
    QTest::keyClicks(f->txtCompany, QStringLiteral("Tarnwell Ltd"));
    QTest::keyClick(f->txtCompany, Qt::Key_Tab); // leaving the box writes it back
    focus(f->chkActive);
    QTest::keyClick(f->chkActive, Qt::Key_Space);
    focus(f->txtNote);
    QTest::keyClicks(f->txtNote, QStringLiteral("call back"));
    // Moves on only to make the note box lose the focus, since a box writes its value back when it
    // is left.
    focus(f->txtCompany);

    EXPECT_EQ(s.current().value(u"company").toString().trimmed(), QStringLiteral("Tarnwell Ltd"));
    EXPECT_TRUE(s.current().value(u"active").toBool());
    const Value* note = xb::findDynamicVariable(u"lcNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->toString(), QStringLiteral("call back"));
    EXPECT_FALSE(f->m_lErrorOccurred) << "a control could not write its source";
    // The form goes before the work area that its controls are bound to, and the area is closed
    // before the file is opened again.
    f.reset();
    s.closeArea(area);

    // The edit reached the record the pointer was on, in the file.
    xb::TablePtr t = xb::Table::open(path);
    EXPECT_EQ(t->value(1, 0).toString().trimmed(), QStringLiteral("Old Name"));
    EXPECT_EQ(t->value(2, 0).toString().trimmed(), QStringLiteral("Tarnwell Ltd"));
    EXPECT_TRUE(t->value(2, 1).toBool());
    xb::publicVariables().remove(QStringLiteral("lcNote"));
}

TEST(FormData, TabFollowsTabIndex)
{
    std::unique_ptr<ContactForm> f(TWCreateForm<ContactForm>());
    ASSERT_TRUE(f);
    // Created company, active, note, options; the indexes say note, company, options, active.
    f->txtNote->m_nTabIndex = 1;
    f->txtCompany->m_nTabIndex = 2;
    f->optKind->m_nTabIndex = 3;
    f->chkActive->m_nTabIndex = 4;
    f->Show(0);
    QApplication::setActiveWindow(f.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    focus(f->txtNote);
    QStringList visited;
    // Four steps lead once around: from the note to company, options and active, and then back to
    // the note.
    for (int i = 0; i < 4; ++i) {
        // The key goes to whatever has the focus now, as the focus can lie on a button inside the
        // group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The form's member that holds the focus (an option group's lies on one of its buttons).
        QWidget* w = QApplication::focusWidget();
        while (w && w->parentWidget() != f.get())
            w = w->parentWidget();
        visited << (w ? w->objectName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{"txtCompany", "optKind", "chkActive", "txtNote"}));
}

#include "test_twformdata.moc"

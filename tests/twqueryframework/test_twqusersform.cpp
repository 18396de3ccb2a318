// The users form, the change-password dialog and the command console with
// real widgets and keys over a real users table: a supervisor adds, edits
// and deletes users; anybody else is refused however the windows are opened.

#include "tests/libs/usersfixture.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"
#include "twcommon/twscripthost.h"
#include "twqueryframework/twconsole.h"
#include "twqueryframework/twqusersform.h"
#include "twqueryframework/twquser.h"

#include "platform/lang/interpreter.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using xb::Value;
using twtest::UserRow;

namespace {

// Runs the windows against three stored users, with the users object published as oUser and
// message boxes replaced by a recorder, so that no test waits for a person to answer. Tests log in
// first, then open a window, since the user logged in decides whether it opens.
class UsersForms : public twtest::UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        TWUser::setHeadless(true);
        twtest::writeUsers(table,
                           {{"ADMIN", "ROOT1", true, 1, false, true}, {"ANN", "APPLE", false, 2}, {"BOB", "BERRY", false, 3}},
                           twtest::usersColumns(true, true));
        users = makeUsers<TWQUser>();
        ASSERT_TRUE(users->FillCollection());
        users->m_cUserTable = table;
        TWSetPublic(QStringLiteral("oUser"), Value(users));
        // The low four bits of the style decide the reply: 36 & 15 is 4 and returns answer, while
        // 16 & 15 is 0 and returns 1. The lambda holds this fixture's address, so TearDown() must
        // remove it before the fixture is gone.
        TWSetMessageBox([this](const QString& text, const QString&, int style) {
            messages << text;
            return (style & 15) == 4 ? answer : 1;
        });
    }
    void TearDown() override
    {
        // The form goes first, while the message hook, oUser and the tables it may still use are
        // in place. If no form is open the pointer is null and the delete does nothing.
        delete form.data();
        TWSetMessageBox(nullptr);
        TWSetPublic(QStringLiteral("oUser"), Value::null());
        UsersFixture::TearDown();
    }
    // A failed ASSERT in here leaves just this helper. The test is marked as failed but carries
    // on, with whatever user was current before.
    void loginAs(const char* name, const char* password)
    {
        ASSERT_TRUE(users->Login(Value(name), Value(password)));
    }
    // Replaces any form still open and returns null when the form file refuses to open, so callers
    // assert the result before they touch a widget.
    TWQUsersForm* openUsers()
    {
        delete form.data();
        form = qobject_cast<TWQUsersForm*>(TWRunFormFile(QStringLiteral("Users")).get());
        if (form) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
        }
        return form.data();
    }
    // Replaces the whole content of a box with real keys. Moving the focus and processing events
    // first lets the box left behind run its own leaving code. An empty text sends no further keys
    // and so leaves the box cleared.
    void type(QWidget* box, const QString& text)
    {
        box->setFocus();
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // Reads the stored password without going through the form or the users object. It takes the
    // first undeleted row of that name and returns "(none)" if there is none, which is how a test
    // sees a deletion.
    QString passwordOf(const QString& name)
    {
        xb::TablePtr t = xb::Table::open(table, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r) && t->value(r, u"USERNAME").toString().trimmed() == name) {
                const xb::FieldDef& pw = t->fields()[t->fieldIndex(u"PASSWORD")];
                QString cipher;
                // The bytes are taken straight from the record and mapped one by one. Reading the
                // column through value() could convert them by the table's code page and spoil the
                // cipher.
                for (int k = 0; k < pw.width; ++k)
                    cipher += xb::cp1252Char(uchar(t->recordData(r)[pw.offset + k]));
                // The user name padded to ten characters is the key: "ANN" is followed by seven
                // blanks. A longer name is not cut. Writer and reader must pad alike, or the text
                // does not decrypt.
                return TWDecrypt(cipher, name.leftJustified(10)).trimmed();
            }
        return QStringLiteral("(none)");
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < form->lstUsers->count(); ++i)
            out << form->lstUsers->item(i)->text();
        return out;
    }

    xb::Ref<TWQUser> users;
    // Becomes null by itself when the form is destroyed, so deleting through it twice does no
    // harm.
    QPointer<TWQUsersForm> form;
    QStringList messages;
    // The reply given to a message whose style asks for a choice. With this value the deletion in
    // the first test goes ahead.
    int answer = 6;
};

} // namespace

TEST_F(UsersForms, ASupervisorAddsEditsAndDeletesUsersWithTheKeys)
{
    loginAs("ADMIN", "ROOT1");
    ASSERT_TRUE(openUsers());
    EXPECT_EQ(listed(), QStringList({"ADMIN", "ANN", "BOB"}));
    EXPECT_EQ(form->txtUsername->text(), "ADMIN");
    EXPECT_TRUE(form->lblAdminUser->isVisible());
    EXPECT_FALSE(form->cmdDelete->isEnabled()) << "a supervisor is never deleted";
    EXPECT_FALSE(form->chkAdvanced->isEnabled());

    // Add: the list and New are off until the row is saved.
    QTest::mouseClick(form->cmdNew, Qt::LeftButton);
    EXPECT_FALSE(form->lstUsers->isEnabled());
    EXPECT_FALSE(form->cmdNew->isEnabled());
    // Typed in lower case on purpose: the box itself has to turn the name into capitals, and the
    // password box below does the same.
    type(form->txtUsername, "carl");
    EXPECT_EQ(form->txtUsername->text(), "CARL");
    type(form->txtFirstname, "Carl");
    type(form->txtPassword, "cherry");
    EXPECT_EQ(form->txtPassword->text(), "CHERRY");
    EXPECT_TRUE(form->cmdSave->isEnabled());
    QTest::mouseClick(form->cmdSave, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(listed(), QStringList({"ADMIN", "ANN", "BOB", "CARL"}));
    // Checks the stored cipher, while the two checks after it look at the collection in memory.
    // Both must know the new user after one save.
    EXPECT_EQ(passwordOf("CARL"), "CHERRY");
    ASSERT_TRUE(users->user("CARL")) << "the users collection was filled again";
    EXPECT_EQ(users->user("CARL")->m_cPassword, "CHERRY");
    EXPECT_TRUE(form->lstUsers->isEnabled());

    // Edit ANN's password, chosen in the list with the keys.
    form->lstUsers->setFocus();
    // After the save the list may stand on another row. Starting from ADMIN in row 0 makes a
    // single Down key reach ANN.
    form->lstUsers->setCurrentRow(0);
    QTest::keyClick(form->lstUsers, Qt::Key_Down);
    EXPECT_EQ(form->txtUsername->text(), "ANN");
    EXPECT_EQ(form->txtPassword->text(), "APPLE");
    type(form->txtPassword, "apricot");
    EXPECT_TRUE(form->cmdRevert->isEnabled());
    QTest::mouseClick(form->cmdSave, Qt::LeftButton);
    EXPECT_EQ(passwordOf("ANN"), "APRICOT");

    // Delete BOB.
    form->lstUsers->setFocus();
    // ANN is still the current row after her save, so one more Down reaches BOB.
    QTest::keyClick(form->lstUsers, Qt::Key_Down);
    EXPECT_EQ(form->txtUsername->text(), "BOB");
    EXPECT_TRUE(form->cmdDelete->isEnabled());
    // Emptied so that the count below covers the delete question alone.
    messages.clear();
    QTest::mouseClick(form->cmdDelete, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1) << "the deletion is asked first";
    EXPECT_EQ(listed(), QStringList({"ADMIN", "ANN", "CARL"}));
    EXPECT_EQ(passwordOf("BOB"), "(none)");
}

TEST_F(UsersForms, APasswordKeepsItsBytesOnATableOfAnotherCodePage)
{
    // The login reads the column's bytes as they stand; the form must write
    // the same bytes whatever code page the table is marked with.
    for (int codePage : {437, 1251, 1252}) {
        twtest::writeUsers(table, {{"ADMIN", "ROOT1", true, 1, false, true}, {"ANN", "APPLE", false, 2}},
                           twtest::usersColumns(true, true), codePage);
        // The table was just rewritten, so the collection is filled again before anybody logs in
        // against it.
        ASSERT_TRUE(users->FillCollection());
        loginAs("ADMIN", "ROOT1");
        ASSERT_TRUE(openUsers());
        form->lstUsers->setFocus();
        form->lstUsers->setCurrentRow(0);
        QTest::keyClick(form->lstUsers, Qt::Key_Down);
        ASSERT_EQ(form->txtUsername->text(), "ANN");
        EXPECT_EQ(form->txtPassword->text(), "APPLE") << codePage;
        type(form->txtPassword, "zyxwvutsrq");
        QTest::mouseClick(form->cmdSave, Qt::LeftButton);
        // The password is checked in three ways that do not share a path: from the raw bytes here,
        // by a login next, and at the end by the form reading it back.
        EXPECT_EQ(passwordOf("ANN"), "ZYXWVUTSRQ") << codePage;
        EXPECT_TRUE(users->Login(Value("ANN"), Value("ZYXWVUTSRQ"))) << codePage;
        // The login just before made ANN the current user, and the form refuses her, so a
        // supervisor must log in again before it is reopened.
        loginAs("ADMIN", "ROOT1");
        ASSERT_TRUE(openUsers());
        form->lstUsers->setFocus();
        form->lstUsers->setCurrentRow(0);
        QTest::keyClick(form->lstUsers, Qt::Key_Down);
        EXPECT_EQ(form->txtPassword->text(), "ZYXWVUTSRQ") << "read back as written, " << codePage;
        // openUsers() would delete the form too, but not until the next round had already
        // rewritten the table underneath it.
        delete form.data();
    }
}

TEST_F(UsersForms, BlankNamesBlankPasswordsAndDuplicatesAreRefused)
{
    loginAs("ADMIN", "ROOT1");
    ASSERT_TRUE(openUsers());
    struct Case {
        const char* what;
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {"blank name", "", "PW", "Please enter a user name."},
        {"blank password", "DORA", "", "Please enter a password."},
        {"a name another user has", "ann", "PW", "There is already a user defined with that name."},
    };
    for (const Case& c : cases) {
        messages.clear();
        QTest::mouseClick(form->cmdNew, Qt::LeftButton);
        type(form->txtUsername, QLatin1String(c.name));
        type(form->txtFirstname, "x"); // leaves the name box
        type(form->txtPassword, QLatin1String(c.password));
        // Called directly rather than by a click, so the refusal is that of Save() itself and does
        // not depend on whether the button is enabled.
        form->Save();
        ASSERT_FALSE(messages.isEmpty()) << c.what;
        EXPECT_EQ(messages.first(), QLatin1String(c.message)) << c.what;
        EXPECT_EQ(twtest::storedUsers(table).size(), 3) << c.what;
        // Drops the unsaved row. New stays disabled while a row is being added, so without this
        // the next case could not start.
        form->Cancel();
    }
    // The list is back on a saved row and enabled again.
    EXPECT_TRUE(form->lstUsers->isEnabled());
    EXPECT_EQ(listed(), QStringList({"ADMIN", "ANN", "BOB"}));
}

TEST_F(UsersForms, NobodyButASupervisorOpensTheUsersFormOrTheConsole)
{
    loginAs("ANN", "APPLE");
    // The menu's command and OpenForm both run the form file; program text
    // and the console make the class by name.
    EXPECT_FALSE(TWRunFormFile(QStringLiteral("Users")));
    EXPECT_FALSE(xb::createObject(QStringLiteral("TWQUsersForm"), QStringLiteral("TWQFramework")));
    EXPECT_FALSE(TWRunFormFile(QStringLiteral("Console")));
    EXPECT_FALSE(xb::createObject(QStringLiteral("TWConsoleForm"), QStringLiteral("TWConsole")));
    // Four attempts give one message apiece, in the order made: 0 and 1 come from the users form,
    // 2 and 3 from the console.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], "Only a supervisor may maintain the users.");
    EXPECT_EQ(messages[2], "Only a supervisor may use the command console.");
    // Not even from a supervisor's console once the user is another.
    TWSetPublic(QStringLiteral("oUser"), Value::null());
    EXPECT_FALSE(TWRunFormFile(QStringLiteral("Users")));
}

// The dialog stays open through all the cases, so OK must be worked out again after every change
// and not just once.
TEST_F(UsersForms, ChangePasswordEnablesOkOnlyForTheRightOldAndTwoEqualNewOnes)
{
    loginAs("BOB", "BERRY");
    QPointer<TWQChangePasswordForm> dialog = TWCreateForm<TWQChangePasswordForm>();
    ASSERT_TRUE(dialog);
    dialog->show();
    struct Case {
        const char *old, *fresh, *confirm;
        bool ok;
    } cases[] = {{"WRONG", "NEW1", "NEW1", false}, {"BERRY", "", "", false}, {"BERRY", "NEW1", "NEW2", false},
                 {"berry", "berry", "berry", true}, {"BERRY", "new1", "NEW1", true}};
    for (const Case& c : cases) {
        type(dialog->txtOldPassword, QLatin1String(c.old));
        type(dialog->txtNewPassword, QLatin1String(c.fresh));
        type(dialog->txtConfirmPassword, QLatin1String(c.confirm));
        EXPECT_EQ(dialog->cmdOK->isEnabled(), c.ok) << c.old << "/" << c.fresh << "/" << c.confirm;
    }
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    // The dialog may be destroyed by a deferred delete, which processEvents() would not carry out
    // here. Sending those events by hand settles it before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(passwordOf("BOB"), "NEW1");
}

TEST_F(UsersForms, TheConsoleRunsALineOrABlockAndReportsErrors)
{
    loginAs("ADMIN", "ROOT1");
    QPointer<TWConsoleForm> console = TWCreateForm<TWConsoleForm>();
    ASSERT_TRUE(console);
    console->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console.data()));
    EXPECT_FALSE(console->cmdExecute->isEnabled());
    // Immediate mode: Enter runs the line under the cursor only.
    console->edtCode->setFocus();
    // Declared public so that the variable outlives this line and can be read by the next line and
    // by evaluateText().
    QTest::keyClicks(console->edtCode, "PUBLIC gnAnswer");
    QTest::keyClick(console->edtCode, Qt::Key_Return);
    QTest::keyClicks(console->edtCode, "gnAnswer = 6 * 7");
    QTest::keyClick(console->edtCode, Qt::Key_Return);
    EXPECT_EQ(TWScriptHost::interpreter().evaluateText("gnAnswer").toInt(), 42);
    // Lines run in immediate mode are not recorded, so the history starts with the first block.
    EXPECT_EQ(console->historyCount(), 0);

    // Block mode keeps a history.
    QTest::mouseClick(console->chkImmediate, Qt::LeftButton);
    // The second block builds on the first: 1, then 1 + 1 = 2. A run that lost its variables would
    // fail here.
    for (const char* block : {"gnAnswer = 1", "gnAnswer = gnAnswer + 1"}) {
        console->edtCode->setPlainText(QLatin1String(block));
        QTest::mouseClick(console->cmdExecute, Qt::LeftButton);
    }
    EXPECT_EQ(TWScriptHost::interpreter().evaluateText("gnAnswer").toInt(), 2);
    EXPECT_EQ(console->history(), QStringList({"gnAnswer = 1", "gnAnswer = gnAnswer + 1"}));
    // The first step back shows the newest block, which has nothing after it, so Next is off. The
    // second step reaches the one before.
    QTest::mouseClick(console->cmdPrevious, Qt::LeftButton);
    EXPECT_EQ(console->edtCode->toPlainText(), "gnAnswer = gnAnswer + 1");
    EXPECT_FALSE(console->cmdNext->isEnabled());
    QTest::mouseClick(console->cmdPrevious, Qt::LeftButton);
    EXPECT_EQ(console->edtCode->toPlainText(), "gnAnswer = 1");

    // An error is shown and the console stays; an endless loop meets the limit.
    console->edtCode->setPlainText("x = nosuchfunction()");
    QTest::mouseClick(console->cmdExecute, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error #")) << messages[0].toStdString();
    EXPECT_TRUE(console->isVisible());
    // The interpreter is shared beyond this test, so its limits are copied and put back straight
    // after the run, with no ASSERT between that could skip the restoring.
    const auto limits = TWScriptHost::interpreter().limits;
    TWScriptHost::interpreter().limits.maxSteps = 10000;
    // This loop has no end of its own; the limit of 10000 steps stops it and produces the second
    // message.
    console->edtCode->setPlainText("DO WHILE .T.\nENDDO");
    QTest::mouseClick(console->cmdExecute, Qt::LeftButton);
    TWScriptHost::interpreter().limits = limits;
    EXPECT_EQ(messages.size(), 2);
    // TearDown() deletes the users form but knows nothing of the console, so it is removed here.
    delete console.data();
}

TEST_F(UsersForms, TheWindowsAreRenderedAtBothFonts)
{
    loginAs("ADMIN", "ROOT1");
    // The body runs again for another font size. An ASSERT inside it leaves this call of the
    // lambda, not the whole test.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        ASSERT_TRUE(openUsers());
        // The size is settled and the pending layout events are handled before the buttons are
        // measured and the picture is taken.
        form->adjustSize();
        QApplication::processEvents();
        twtest::expectButtonsWhole(form.data(), {form->cmdNew, form->cmdSave, form->cmdRevert, form->cmdDelete, form->cmdClose});
        EXPECT_TRUE(twtest::saveWindowPng(form.data(), "users-png", "users", scale));
        QPointer<TWQChangePasswordForm> dialog = TWCreateForm<TWQChangePasswordForm>();
        ASSERT_TRUE(dialog);
        dialog->show();
        dialog->adjustSize();
        QApplication::processEvents();
        twtest::expectButtonsWhole(dialog.data(), {dialog->cmdOK, dialog->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(dialog.data(), "users-png", "change-password", scale));
        // Deleted at the end of the pass so that the next one builds a new dialog under its own
        // font; openUsers() does the same for the users form.
        delete dialog.data();
        QPointer<TWConsoleForm> console = TWCreateForm<TWConsoleForm>();
        ASSERT_TRUE(console);
        console->show();
        console->edtCode->setPlainText("? DATE()");
        console->adjustSize();
        QApplication::processEvents();
        twtest::expectButtonsWhole(console.data(), {console->cmdExecute, console->cmdClear, console->cmdPrevious, console->cmdNext});
        EXPECT_TRUE(twtest::saveWindowPng(console.data(), "users-png", "console", scale));
        delete console.data();
    });
}

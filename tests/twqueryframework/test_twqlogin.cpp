// The login dialogs with real keys and clicks: a valid name and password log
// in, a wrong one keeps the dialog open with the focus in the password box,
// Cancel logs nobody in; the name typed is remembered either way; the data
// source list preselects the one used last and a data source that cannot be
// connected keeps the dialog open.
#include "twqueryframework/twqlogin.h"
#include "twqueryframework/twquser.h"

#include "libs/twerrormgr.h"
#include "tests/libs/usersfixture.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twlists.h"

#include "platform/runtime/array.h"

#include <QApplication>
#include <QTest>

using xb::Value;

namespace {

// Drives the login form through TWQUser::Login, with a users table, registry keys and a connection
// object prepared by the fixture. SetUp publishes these objects under the public names the program
// looks up. loginWith queues the user's part before it calls Login, because Login does not return
// until the dialog has closed. The queued callback therefore runs inside that call and copies what
// it sees into locals, which the test checks afterwards. The message and connection objects record
// their calls, so the tests can check what was asked as well as the result.
class Messages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ErrorMessage(const QString& text) { shown << text; }
    QStringList shown;
};

// The data sources offered and what connecting them answers.
class Connection : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aDataSources MEMBER sources)
    Q_PROPERTY(QString cDataSourceDescription MEMBER description)
    Q_PROPERTY(QString cErrorMessage MEMBER error)
public:
    // Records the request first and then decides. With refuse holding "C:\GM\DEMO\", a call for
    // that source leaves "Cannot reach C:\GM\DEMO\" in error and returns false; a source not
    // listed there returns true.
    Q_INVOKABLE bool SelectDataSource(const Value& source, const Value& noDialog)
    {
        // The suffix lets a test see that login asked for the connection without a second dialog.
        asked << source.toString() + (noDialog.toBool() ? QStringLiteral(" (no dialog)") : QString());
        // Assigned on success too, so the reason of an earlier refusal does not linger.
        error = refuse.contains(source.toString()) ? QStringLiteral("Cannot reach ") + source.toString() : QString();
        return error.isEmpty();
    }
    // Replaces the whole array. Rows and columns count from 1: column 1 is the text shown, column
    // 2 the data source itself.
    void offer(const QList<std::pair<QString, QString>>& rows)
    {
        sources = xb::Array::make(int(rows.size()), 2);
        int r = 0;
        for (const auto& [d, v] : rows) {
            // The increment here moves to the next row and the line below reuses it, so the first
            // pair lands in row 1.
            sources->set(++r, 1, Value(d));
            sources->set(r, 2, Value(v));
        }
    }
    // Allocated from the start, so the property holds an array even before offer is called.
    xb::ArrayPtr sources = xb::Array::make(1, 2);
    QString description = QStringLiteral("database");
    QString error;
    // Compared exactly, including case, so an entry must be spelled as the source is passed to
    // SelectDataSource.
    QStringList refuse;
    QStringList asked;
};

// Both keys go to the program as properties of app and are used here for direct registry access,
// so the two sides meet in the same place.
const QString registration = QStringLiteral("Software\\Tarnwell\\TQ\\Registration\\");
const QString dataKey = QStringLiteral("Software\\Tarnwell\\TQ\\Data\\");

class LoginDialog : public twtest::UsersFixture {
protected:
    // The order matters: the base fixture comes first, the users are written before FillCollection
    // reads them, and the publics are in place before a test opens a dialog.
    void SetUp() override
    {
        UsersFixture::SetUp();
        // DEMO carries the extra true that the first test later sees as m_lSupervisor; CLERK
        // leaves it out.
        twtest::writeUsers(table, {{"DEMO", "SECRET", true}, {"CLERK", "PW"}}, twtest::usersColumns(true, true));
        app.setProperty("cRegistrationKey", registration);
        app.setProperty("cDataKey", dataKey);
        connection.offer({{"Sample contacts", "C:\\GM\\DEMO\\"}, {"Single contact", "C:\\GM\\ONE\\"}});
        registry = xb::createObject(QStringLiteral("TWRegistry"), QString());
        users = makeUsers<TWQUser>();
        ASSERT_TRUE(users->FillCollection());
        TWSetPublic("oApp", Value(static_cast<QObject*>(&app)));
        TWSetPublic("oMessage", Value(static_cast<QObject*>(&messages)));
        TWSetPublic("oConnection", Value(static_cast<QObject*>(&connection)));
        TWSetPublic("oRegistry", Value(registry));
        TWSetPublic("oUser", Value(static_cast<QObject*>(users.get())));
        // Login has to show its form here. The switch belongs to the class, not to this fixture's
        // objects, so TearDown must set it back for later tests.
        TWUser::setHeadless(false);
    }
    void TearDown() override
    {
        // The publics refer to members of this fixture, so they are released before those members
        // are destroyed.
        for (const char* n : {"oApp", "oMessage", "oConnection", "oRegistry", "oUser"})
            TWReleasePublic(QString::fromLatin1(n));
        TWUser::setHeadless(true);
        UsersFixture::TearDown();
    }
    // The default "(none)" tells a value that was never stored from one stored as an empty string.
    QString remembered(const QString& key, const QString& name)
    {
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, name, QStringLiteral("(none)"));
    }
    // Runs Login while answer() plays the user in the dialog.
    bool loginWith(const std::function<void(TWQLoginFormDataSource*)>& answer)
    {
        // If the watchdog had to step in, fired is set and the check after Login fails, even when
        // Login gave the expected answer.
        twtest::ModalWatchdog watchdog;
        twtest::answerWhenShown<TWQLoginFormDataSource>([answer](TWQLoginFormDataSource* d) {
            // Waiting for the window and handling its events lets the initial focus settle before
            // answer reads it.
            QTest::qWaitForWindowExposed(d);
            QApplication::processEvents();
            answer(d);
        });
        // Both arguments are empty, so the name and password have to come from the dialog.
        const bool ok = users->Login(Value(QString()), Value(QString()));
        EXPECT_FALSE(watchdog.fired);
        QApplication::processEvents();
        return ok;
    }

    QObject app;
    Messages messages;
    Connection connection;
    xb::ObjectRef registry;
    xb::Ref<TWQUser> users;
};

} // namespace

TEST_F(LoginDialog, TypedNameAndPasswordLogInConnectAndAreRemembered)
{
    QString focusAtStart;
    const bool ok = loginWith([&](TWQLoginFormDataSource* d) {
        // No widget may have the focus; an empty name then fails the later check instead of
        // dereferencing null.
        focusAtStart = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::keyClicks(d->txtUserName, "demo"); // typed in lower case
        QTest::keyClick(d->txtUserName, Qt::Key_Tab);
        // The keys go to whatever widget Tab reached, so the tab order from name to password is
        // tested too.
        QTest::keyClicks(QApplication::focusWidget(), "secret");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(focusAtStart, "txtUserName"); // nothing remembered yet
    ASSERT_TRUE(ok) << users->m_cErrorMessage.toStdString();
    EXPECT_EQ(users->m_cUserName, "DEMO");
    EXPECT_TRUE(users->m_lSupervisor);
    // Comparing the whole list also proves that the connection was asked for exactly once.
    EXPECT_EQ(connection.asked, QStringList{"C:\\GM\\DEMO\\ (no dialog)"});
    EXPECT_EQ(remembered(registration, "UserName"), "DEMO");
    EXPECT_TRUE(messages.shown.isEmpty());

    // The next dialog starts with that name and the focus in the password box.
    QString name;
    loginWith([&](TWQLoginFormDataSource* d) {
        name = d->txtUserName->text();
        focusAtStart = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(name, "DEMO");
    EXPECT_EQ(focusAtStart, "txtPassword");
}

TEST_F(LoginDialog, AWrongPasswordKeepsTheDialogAndCancelLogsNobodyInButRemembersTheName)
{
    bool stillShown = false;
    QString focusAfter;
    const bool ok = loginWith([&](TWQLoginFormDataSource* d) {
        QTest::keyClicks(d->txtUserName, "CLERK");
        QTest::keyClicks(d->txtPassword, "WRONG");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        QApplication::processEvents();
        // Read while the dialog is still running; after loginWith returns there is no open dialog
        // left to ask.
        stillShown = d->isVisible();
        focusAfter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(focusAfter, "txtPassword");
    EXPECT_EQ(messages.shown, QStringList{"The user name or password is not valid."});
    EXPECT_TRUE(users->m_cUserName.isEmpty());
    EXPECT_TRUE(connection.asked.isEmpty()); // no connection for a refused login
    EXPECT_EQ(remembered(registration, "UserName"), "CLERK");
}

TEST_F(LoginDialog, TheDataSourceListPreselectsTheLastOneAndAFailedConnectionKeepsTheDialog)
{
    // selected is the zero-based combo box index. "C:\gm\one\" finds "C:\GM\ONE\" at index 1, so
    // case is ignored; "C:\GM\GONE\" is not offered and falls back to 0, as does an empty value. A
    // single row leaves nothing to choose, so the box is disabled.
    struct Case {
        const char* stored;
        QList<std::pair<QString, QString>> rows;
        int selected;
        bool enabled;
    } cases[] = {
        {"C:\\gm\\one\\", {{"Sample contacts", "C:\\GM\\DEMO\\"}, {"Single contact", "C:\\GM\\ONE\\"}}, 1, true},
        {"C:\\GM\\GONE\\", {{"Sample contacts", "C:\\GM\\DEMO\\"}, {"Single contact", "C:\\GM\\ONE\\"}}, 0, true},
        {"", {{"Sample contacts", "C:\\GM\\DEMO\\"}, {"Single contact", "C:\\GM\\ONE\\"}}, 0, true},
        {"", {{"Sample contacts", "C:\\GM\\DEMO\\"}}, 0, false},
    };
    for (const Case& c : cases) {
        // Stored before the form is created, because the selection is checked without the form
        // ever being shown.
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, dataKey, "DataSource", QString::fromLatin1(c.stored));
        connection.offer(c.rows);
        QPointer<TWQLoginFormDataSource> d = TWCreateForm<TWQLoginFormDataSource>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cboDataSource->currentIndex(), c.selected) << c.stored;
        EXPECT_EQ(d->cboDataSource->isEnabled(), c.enabled) << c.stored;
        // The ampersand marks the keyboard shortcut and is not part of the visible text.
        EXPECT_EQ(d->lblDataSource->text().remove(u'&'), "Database");
        delete d.data();
    }

    // The chosen contact set cannot be reached: its reason, and the dialog
    // stays for another choice.
    connection.offer({{"Sample contacts", "C:\\GM\\DEMO\\"}, {"Single contact", "C:\\GM\\ONE\\"}});
    // Makes the refused source the preselected one, so the first attempt fails without touching
    // the list.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, dataKey, "DataSource", "C:\\GM\\DEMO\\");
    connection.refuse = {"C:\\GM\\DEMO\\"};
    bool stayed = false;
    const bool ok = loginWith([&](TWQLoginFormDataSource* d) {
        QTest::keyClicks(d->txtUserName, "DEMO");
        QTest::keyClicks(d->txtPassword, "SECRET");
        QTest::keyClick(d->txtPassword, Qt::Key_Return);
        QApplication::processEvents();
        stayed = d->isVisible();
        // Another contact set from the keyboard, then OK again.
        d->cboDataSource->setFocus();
        // Moves from index 0 to 1, "Single contact", which is not in refuse, so the second OK
        // connects.
        QTest::keyClick(d->cboDataSource, Qt::Key_Down);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages.shown, QStringList{"Cannot reach C:\\GM\\DEMO\\"});
    ASSERT_TRUE(ok);
    // The list also holds the refused attempt, so only its last entry is compared.
    EXPECT_EQ(connection.asked.last(), "C:\\GM\\ONE\\ (no dialog)");
}

TEST_F(LoginDialog, RenderedAtTheNormalAndTheLargerFont)
{
    // The form is created and deleted inside the callback, so each font size gets a newly laid out
    // one. A failed ASSERT leaves only the callback.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QPointer<TWQLoginFormDataSource> d = TWCreateForm<TWQLoginFormDataSource>();
        ASSERT_TRUE(d);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel, d->cmdHelp});
        for (QWidget* w : std::initializer_list<QWidget*>{d->txtUserName, d->txtPassword, d->cboDataSource})
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        // A label narrower than its size hint would show its text cut off.
        EXPECT_GE(d->lblDataSource->width(), d->lblDataSource->sizeHint().width());
        EXPECT_TRUE(twtest::saveWindowPng(d, "login-png", "login", scale));
        delete d.data();
    });
}

#include "test_twqlogin.moc"

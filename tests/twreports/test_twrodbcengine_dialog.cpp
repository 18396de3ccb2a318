// The product's SQL error dialog: a SELECT that the SQLite ODBC driver
// refuses opens the e-mail error dialog with the report's exchange file
// attached; the user's Continue or Quit is acted on; nobody to answer (an
// unattended run) never waits, and the run keeps the reason.

#include "twqueryframework/twqdataengine.h"

#include "libs/twapplic.h"
#include "libs/twerrormgr.h"
#include "twcommon/twbase.h"
#include "twcommon/twerrordialogs.h"

#include "platform/sql/connection.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The product engine whose statements go to one handle.
class HandleEngine : public TWQDataEngine {
    Q_OBJECT
public:
    // Zero until SetUp connects. PerformQuery reads it at each call, so it must hold an open
    // connection before a statement runs.
    int handle = 0;
    // Puts the test in charge of the connection. Only a positive result of execute counts as
    // success; zero and negative results both become false.
    bool PerformQuery(const QString& tcSelect, const QString& tcCursor) override
    {
        return xb::sql::execute(handle, tcSelect, tcCursor) > 0;
    }
};

// The main window's report exchange object: writes the report's name.
class ExchangeStandIn : public QObject {
    Q_OBJECT
public:
    // Reached by name through the meta-object system, hence Q_INVOKABLE. Truncate drops whatever
    // the file held before, and an empty report name counts as a failure because nothing is
    // written. QFile flushes and closes when f goes out of scope, so the text is on disk once the
    // caller has its answer.
    Q_INVOKABLE bool Export(const QString& tcFile, const QString& tcReportName)
    {
        QFile f(tcFile);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(tcReportName.toUtf8()) > 0;
    }
};

// Both members are declared as properties so that the form can be read by property name, without
// its C++ type being known.
class Window : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER cReportName)
    Q_PROPERTY(xb::Value oImport MEMBER oImport)
public:
    // Doubles as the content of the exported file, by which the first test recognises the
    // attachment.
    QString cReportName = QStringLiteral("Sales by Region");
    xb::Value oImport;
};

// Searches by type and visibility because ExecuteSQLSelect makes the dialog itself and hands out
// no pointer. Hidden dialogs are passed over; the result is null when none is on screen.
TWErrorMessageDialogEmail* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TWErrorMessageDialogEmail*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A press and a release of the left button in the middle of the button.
void clickWithMouse(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons still down are given as none, since the left one has just gone up. A Qt button
    // counts a click only when press and release both fall inside it.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so both events have been handled when this function returns.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Opening of the message the engine keeps when no dialog has spoken. The driver's own text follows
// it, then two carriage returns and the statement.
const QString Problem = QStringLiteral(
    "There is a problem with the SQL SELECT statement for this report. The error message from the database engine "
    "is:\r\r\t");
// A statement the driver refuses, holding a password in a literal.
const QString BadSelect = QStringLiteral("select NOSUCH from CONTACT1 where NOTE = 'pwd=s3cret;'");

struct SqlErrorDialogTest : ::testing::Test {
    // Declared first and so destroyed last, after the members that hold paths into it.
    QTemporaryDir dir;
    xb::Ref<HandleEngine> engine = xb::create<HandleEngine>();
    xb::Ref<TWErrorMgr> errors = xb::create<TWErrorMgr>();
    xb::Ref<QObject> app = xb::create<QObject>();
    xb::Ref<Window> window = xb::create<Window>();
    xb::Ref<ExchangeStandIn> exchange = xb::create<ExchangeStandIn>();
    // Counts calls of the exit handler that SetUp installs, so that Quit can be checked without
    // ending the test program.
    int exits = 0;

    void SetUp() override
    {
        engine->handle = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + dir.filePath(QStringLiteral("e.db")));
        // The skip leaves SetUp but TearDown still runs, which is why the handle is checked again
        // before disconnecting.
        if (engine->handle <= 0)
            GTEST_SKIP() << "no SQLite ODBC driver";
        ASSERT_GT(xb::sql::execute(engine->handle, u"create table CONTACT1 (NOTE varchar(20))"), 0);
        // A quiet engine opens no dialog, so the tests that wait for one depend on this.
        engine->m_lQuiet = false;
        errors->m_cTitle = QStringLiteral("Tarnwell Query Error");
        errors->m_cErrorLogFile = dir.filePath(QStringLiteral("errorlog.dbf"));
        // The exchange object hangs on the window and the window on the application object, so the
        // public oApp leads to all of them.
        window->oImport = Value(exchange);
        xb::addProperty(app.get(), QStringLiteral("cAppName"), Value(QStringLiteral("Tarnwell Query")));
        xb::addProperty(app.get(), QStringLiteral("oWizardForm"), Value(window));
        TWSetPublic(QStringLiteral("oError"), Value(errors));
        TWSetPublic(QStringLiteral("oApp"), Value(app));
        // The lambda keeps a pointer to this fixture, so TearDown has to take the handler away
        // before the fixture is destroyed.
        TWSetExitAppHandler([this](bool) { ++exits; });
    }
    void TearDown() override
    {
        TWSetExitAppHandler(nullptr);
        // Withdraws the answer forced by the unattended cases; otherwise it would carry over into
        // later tests.
        TWSetUserCanAnswer(std::nullopt);
        TWReleasePublic(QStringLiteral("oError"));
        TWReleasePublic(QStringLiteral("oApp"));
        if (engine->handle > 0)
            xb::sql::disconnect(engine->handle);
        xb::currentSession().closeAll();
    }
    // A missing file means that nothing has been logged yet and counts as 0. The table is closed
    // again after each count, so the test does not hold it open while the next error is logged.
    int loggedErrors() const
    {
        if (!QFile::exists(errors->m_cErrorLogFile))
            return 0;
        auto t = xb::Table::open(errors->m_cErrorLogFile);
        const int n = t->recordCount();
        t->close();
        return n;
    }
};

TEST_F(SqlErrorDialogTest, UserSeesTheStatementAndTheReportIsAttached)
{
    // A named object, because a temporary would be gone before the first dialog opens.
    const twtest::TestAnswersTheWindows user;
    const struct {
        const char* button;
        bool quits;
    } cases[] = {{"cmdContinue", false}, {"cmdQuit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Both rounds share one fixture, so the exit count and the quit flag start afresh for each
        // button.
        exits = 0;
        errors->m_lQuit = false;
        twtest::ModalWatchdog watchdog;
        QString title, firstLine, details, attachment, attached;
        // Starts as true so that the check below fails if the callback never gets to read the
        // button.
        bool mailOffered = true;
        // Must be queued before the call that blocks: the timer fires once the dialog's own event
        // loop runs inside ExecuteSQLSelect. The values are copied out because the dialog is
        // closed by the time they are checked. A failed ASSERT here leaves only the lambda, not
        // the test.
        QTimer::singleShot(0, [&] {
            TWErrorMessageDialogEmail* open = openDialog();
            ASSERT_TRUE(open);
            title = open->windowTitle();
            firstLine = open->lblMessage1->text();
            details = open->m_cErrorMessage;
            attachment = open->m_cAttachment;
            // Read while the dialog is open, since the file has to be gone after it closes.
            QFile f(attachment);
            if (f.open(QIODevice::ReadOnly))
                attached = QString::fromUtf8(f.readAll());
            mailOffered = open->cmdEmail->isEnabled();
            // To look at the dialog: TW_SQL_DIALOG_PNG names a file for it.
            if (const QString png = qEnvironmentVariable("TW_SQL_DIALOG_PNG"); !png.isEmpty())
                open->grab().save(png);
            // The button is found by its object name, so the names in cases must match those in
            // the dialog. The click lets ExecuteSQLSelect return.
            clickWithMouse(open->findChild<QPushButton*>(QString::fromLatin1(c.button)));
        });
        EXPECT_FALSE(engine->ExecuteSQLSelect(BadSelect, QStringLiteral("RESULT")));
        EXPECT_FALSE(watchdog.fired);
        EXPECT_EQ(title, QStringLiteral("Tarnwell Query Error"));
        EXPECT_EQ(firstLine, QStringLiteral("Error in SQL SELECT"));
        EXPECT_TRUE(details.startsWith(QStringLiteral("Error in SQL SELECT\r\nSQL SELECT:\r\nselect NOSUCH from CONTACT1")))
            << details.toStdString();
        EXPECT_TRUE(details.contains(QStringLiteral("\r\nError message:\r\n")));
        EXPECT_TRUE(details.contains(u"NOSUCH"));
        // The checks above have found the statement in the text, so this one cannot pass merely
        // because the details are empty.
        EXPECT_FALSE(details.contains(u"s3cret")) << details.toStdString();
        EXPECT_EQ(attached, QStringLiteral("Sales by Region"));
        EXPECT_FALSE(QFile::exists(attachment)) << "the exported report stays behind";
        EXPECT_FALSE(mailOffered); // no mail server set up
        // The dialog said it all: the run ends without a further message.
        EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("*"));
        EXPECT_EQ(errors->m_lQuit, c.quits);
        // After cmdQuit the flag is true and exits has gone from 0 to 1; after cmdContinue they
        // are false and 0.
        EXPECT_EQ(exits, c.quits ? 1 : 0);
        EXPECT_FALSE(xb::currentSession().findAlias(u"RESULT"));
    }
}

TEST_F(SqlErrorDialogTest, RenderedWholeAtTheNormalAndTheLargerFont)
{
    const twtest::TestAnswersTheWindows user;
    twtest::atNormalAndLargerFont([&](const char* scale) {
        twtest::ModalWatchdog watchdog;
        QTimer::singleShot(0, [&] {
            TWErrorMessageDialogEmail* d = openDialog();
            ASSERT_TRUE(d);
            // Sizes and positions are measured while the dialog is on screen, so every check comes
            // before the click that closes it.
            twtest::expectButtonsWhole(d, {d->cmdPrint, d->cmdContinue, d->cmdQuit, d->cmdDetails, d->cmdEmail});
            twtest::expectControlsApartAndWhole(d);
            EXPECT_TRUE(twtest::saveWindowPng(d, "sqlerror-png", "sqlerror", scale));
            // Continue neither sets the quit flag nor calls the exit handler, so the next font
            // size starts from the same state.
            clickWithMouse(d->cmdContinue);
        });
        EXPECT_FALSE(engine->ExecuteSQLSelect(BadSelect, QStringLiteral("RESULT")));
        EXPECT_FALSE(watchdog.fired);
    });
}

TEST_F(SqlErrorDialogTest, NobodyToAnswerNeverWaitsAndKeepsTheReason)
{
    // The first case could be answered, yet quiet wins. The other two have nobody to answer and
    // differ only in developer mode, which leaves the engine's message empty instead of keeping
    // the reason.
    const struct {
        const char* what;
        bool quiet;
        bool canAnswer;
        bool developer;
        bool message;
    } cases[] = {
        {"a quiet engine shows nothing", true, true, false, true},
        {"an unattended run: logged, and the reason stays", false, false, false, true},
        {"developer mode: the error manager answers", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWSetUserCanAnswer(c.canAnswer);
        engine->m_lQuiet = c.quiet;
        errors->m_lShowDebug = c.developer;
        // The log grows from round to round, so only the difference counts: the second case takes
        // it from 0 to 1, the third from 1 to 2.
        const int before = loggedErrors();
        twtest::ModalWatchdog watchdog;
        EXPECT_FALSE(engine->ExecuteSQLSelect(BadSelect, QStringLiteral("RESULT")));
        EXPECT_FALSE(watchdog.fired) << "a dialog waited for an answer nobody can give";
        if (c.message) {
            // Beginning and end are checked apart because the text between them comes from the
            // driver.
            EXPECT_TRUE(engine->m_cErrorMessage.startsWith(Problem)) << engine->m_cErrorMessage.toStdString();
            EXPECT_TRUE(engine->m_cErrorMessage.endsWith(QStringLiteral("\r\r") + BadSelect));
        } else {
            EXPECT_EQ(engine->m_cErrorMessage, QString());
        }
        EXPECT_EQ(loggedErrors() - before, c.quiet ? 0 : 1);
        EXPECT_EQ(exits, 0);
    }
    // A driver that quotes the statement back: the logged error rows hold no
    // password either.
    EXPECT_FALSE(engine->ExecuteSQLSelect(QStringLiteral("select NOTE from CONTACT1 'pwd=s3cret;'"), QStringLiteral("R")));
    // The settings of the last case still hold for the statement above: not quiet and nobody to
    // answer, so it is logged without a dialog.
    QByteArray logged;
    // Memo text is kept in a file beside the table, so every file of the log is read, as raw
    // bytes.
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("errorlog.*")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            logged += f.readAll();
    }
    // Proves that the statement did reach the log; without it the next check would also pass on an
    // empty one.
    EXPECT_TRUE(logged.contains("CONTACT1")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("s3cret")) << logged.toStdString();
}

} // namespace

#include "test_twrodbcengine_dialog.moc"

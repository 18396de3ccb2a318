/*
 * Drives one error manager through its cycle against a log in a fresh temporary folder: an error
 * is stored as the last error, recorded with SetError, then given to ErrorHandler, which logs it,
 * displays it and returns or acts on the answer. The manager creates its display by class and
 * library name, so the tests register small display classes and steer them through static members.
 * Outcomes are read from the returned answer, the manager's error array and the log reopened from
 * disk. Public objects, hooks, state providers and the global error command belong to the whole
 * process, so a test that sets one puts it back before it ends.
 */
#include "libs/twerrorlog.h"
#include "libs/twerrormgr.h"
#include "platform/os/paths.h"
#include "platform/runtime/array.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twerrordialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"

using xb::Value;

namespace {

// An error display that answers what the test tells it to.
class TestDisplay : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cTitle MEMBER cTitle)
    Q_PROPERTY(QString cErrorMessage MEMBER cErrorMessage)
    Q_PROPERTY(QString cChoice MEMBER cChoice)
public:
    // Static because the manager creates the display itself and a test never holds the instance.
    // Both members outlive a test, so SetUp resets them.
    static inline QString answer = QStringLiteral("Continue");
    static inline QStringList shown;
    QString cTitle, cErrorMessage, cChoice;
    Q_INVOKABLE void Show()
    {
        shown << cErrorMessage;
        // The choice is handed back through the property; Show returns nothing.
        cChoice = answer;
    }
};
// A display that fails when it is shown.
class FailingDisplay : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cTitle MEMBER cTitle)
    Q_PROPERTY(QString cErrorMessage MEMBER cErrorMessage)
    Q_PROPERTY(QString cChoice MEMBER cChoice)
public:
    QString cTitle, cErrorMessage, cChoice;
    // The manager has to survive this throw: it arrives while an earlier error is being reported.
    // It is logged as number 1098 with this text.
    Q_INVOKABLE void Show() { throw xb::Error(xb::err::UserError, QString(), QStringLiteral("the display broke")); }
};
// The variable exists only so that its initialiser runs before main. Both classes are therefore
// known by name before a test asks the manager to create one.
const bool registered = [] {
    xb::registerClass("TestDisplay", "testlib", [](const QList<Value>&) { return new TestDisplay(); });
    xb::registerClass("FailingDisplay", "testlib", [](const QList<Value>&) { return new FailingDisplay(); });
    return true;
}();

TWErrorMessageDialog* visibleErrorDialog()
{
    // The list of top-level widgets also holds hidden ones, so a dialog that is closed but not yet
    // deleted must be ruled out by isVisible. The result is null when no error dialog is on
    // screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto d = qobject_cast<TWErrorMessageDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class ErrorManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A relative log name is looked up in the program folder, so this keeps the log inside the
        // test's own directory.
        xb::setProgramFolder(dir.path());
        mgr.m_cMessageClass = "TestDisplay";
        mgr.m_cMessageLibrary = "testlib";
        mgr.m_cUser = "JOHN";
        TestDisplay::answer = "Continue";
        TestDisplay::shown.clear();
    }
    // Runs before the members are destroyed, so the program folder no longer points at the
    // directory when that is deleted.
    void TearDown() override { xb::setProgramFolder(QString()); }
    QString logPath() const { return dir.filePath("errorlog.dbf"); }
    // Opens the file anew on each call, so a test sees what reached the disk rather than what the
    // manager holds.
    xb::TablePtr log() { return xb::Table::open(logPath(), xb::OpenMode::ReadOnly); }
    // The error as the error chain reports it: recorded, then handled.
    QString raise(int number, const QString& method = "frmMain.cmdOK.Click", const Value& info = Value::null())
    {
        xb::Error e(number);
        xb::setLastError(e.info());
        // Without explicit info the row is built from the error itself. The 12 here is the line
        // number; many tests also pass 12 as the error number, and the two are unrelated.
        mgr.SetError(method, 12, QString(), info.isNull() ? Value(e.info().toArray()) : info, Value("Name = cmdOK"));
        return mgr.ErrorHandler(number, method, 12);
    }
    // Declared before the manager, so it is destroyed after it and the folder outlasts the
    // manager.
    QTemporaryDir dir;
    TWErrorMgr mgr;
};

} // namespace

// Error 1958 is answered with Continue before anything is recorded: the manager reports no error,
// no log file is created and no display is shown.
TEST_F(ErrorManager, PassedOverErrorsLeaveNoTrace)
{
    EXPECT_EQ(mgr.ErrorHandler(1958, "PROCEDURE test test.prg", 3), "Continue");
    EXPECT_FALSE(mgr.DidErrorOccur());
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(TestDisplay::shown.isEmpty());
}

// SetError and ErrorHandler both learn of the same error, but it must give one row and one log
// entry. The handler's fuller method name replaces the one recorded first: cmdOK.Click becomes
// frmMain.cmdOK.Click.
TEST_F(ErrorManager, RecordedOnceLoggedOnceWithTheHandlersMethod)
{
    xb::setLastError(xb::Error(xb::err::FileNotFound, "x.dbf").info());
    mgr.SetError("cmdOK.Click", 5, "USE x", Value(xb::lastError().toArray()), Value("Name = cmdOK"));
    EXPECT_EQ(mgr.ErrorHandler(1, "frmMain.cmdOK.Click", 5), "Continue");
    const xb::ArrayPtr rows = mgr.aErrorInfo().toArray();
    EXPECT_EQ(rows->rows(), 1);
    // Rows and columns of this array count from 1: column 8 is the method and column 12 the user.
    EXPECT_EQ(rows->get(1, 8).toString(), "frmMain.cmdOK.Click");
    EXPECT_EQ(rows->get(1, 12).toString(), "JOHN");
    ASSERT_EQ(TestDisplay::shown.size(), 1);

    const xb::TablePtr t = log();
    ASSERT_EQ(t->fieldCount(), 12);
    const QStringList names = {"DATETIME", "USER", "ERR_NUM", "MESSAGE", "LINE", "METHOD",
                               "SOURCE", "ALIAS", "TRIGGER", "OTHER1", "OTHER2", "MEMVARS"};
    // The field list counts from 0, unlike the record numbers and array columns used around it.
    // The order of the columns is checked as well as their names.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(t->fields()[i].name, names[i]);
    ASSERT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->value(1, u"err_num").toInt(), 1);
    // Character fields come back padded to their width, hence the trimming before comparing.
    EXPECT_EQ(t->value(1, u"method").toString().trimmed(), "frmMain.cmdOK.Click");
    EXPECT_EQ(t->value(1, u"user").toString().trimmed(), "JOHN");
    EXPECT_TRUE(t->value(1, u"memvars").toString().contains("Name = cmdOK"));
    // the printed error report shows the entry the log wrote
    EXPECT_EQ(mgr.GetLoggedMemVars(), t->value(1, u"memvars").toString());
}

// The two switches differ in reach. With display off the error is still logged; with suppression
// on it is neither logged nor shown, yet it is still recorded. After both steps the log therefore
// holds one record while the array holds two rows.
TEST_F(ErrorManager, DisplayAndSuppressSwitches)
{
    mgr.m_lDisplayErrors = false;
    TestDisplay::answer = "Cancel"; // never asked
    EXPECT_EQ(raise(12), "Continue");
    EXPECT_TRUE(TestDisplay::shown.isEmpty());
    EXPECT_EQ(log()->recordCount(), 1);

    mgr.m_lDisplayErrors = true;
    mgr.SetSuppressErrors(Value(true));
    EXPECT_EQ(raise(12), "Continue");
    EXPECT_TRUE(TestDisplay::shown.isEmpty());
    EXPECT_EQ(log()->recordCount(), 1);
    EXPECT_TRUE(mgr.DidErrorOccur());
    EXPECT_EQ(mgr.aErrorInfo().toArray()->rows(), 2);
}

// The log can be neither opened nor created because a folder has its name. The failure to log must
// not stop the error from being shown, nor change the answer.
TEST_F(ErrorManager, AnUnwritableLogDoesNotHideTheError)
{
    QDir(dir.path()).mkdir("errorlog.dbf"); // a folder where the table should be
    mgr.m_cErrorLogFile = "errorlog.dbf";
    EXPECT_EQ(raise(12), "Continue");
    EXPECT_EQ(TestDisplay::shown.size(), 1);
}

// The table needs its memo file for the long columns. When the second error finds it gone, the old
// table is renamed to errorlog_*.dbf and a new log is started, which holds error 13 alone.
TEST_F(ErrorManager, MissingMemoFileMovesTheOldLogAside)
{
    raise(12);
    ASSERT_TRUE(QFile::remove(dir.filePath("errorlog.fpt")));
    raise(13);
    EXPECT_EQ(log()->recordCount(), 1);
    EXPECT_EQ(log()->value(1, u"err_num").toInt(), 13);
    const QStringList aside = QDir(dir.path()).entryList({"errorlog_*.dbf"});
    EXPECT_EQ(aside.size(), 1);
}

// Each case first lets error 12 create a good log, spoils it, then raises 13. The new log must
// hold only 13, with the spoiled table kept under another name.
TEST_F(ErrorManager, ADamagedOrForeignLogIsMovedAsideAndTheEntryStartsANewOne)
{
    const struct {
        const char* damage;
        // Returns whether the damage was done, so that a case which failed to spoil the log stops
        // the test instead of passing for the wrong reason.
        std::function<bool(const QString& folder)> apply;
    } cases[] = {
        {"table cut short", [](const QString& d) { return twtest::resizeFile(d + "/errorlog.dbf", 100); }},
        {"empty memo file", [](const QString& d) { return twtest::resizeFile(d + "/errorlog.fpt", 0); }},
        {"another structure",
         [](const QString& d) {
             QFile::remove(d + "/errorlog.dbf");
             QFile::remove(d + "/errorlog.fpt");
             // A readable table with a memo field but other columns, so only a check of the
             // structure can reject it. It is closed at once to leave the file free for the
             // manager.
             xb::Table::create(d + "/errorlog.dbf", {{"NAME", 'C', 10}, {"NOTES", 'M', 4}})->close();
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        raise(12);
        ASSERT_TRUE(c.apply(dir.path()));
        EXPECT_EQ(raise(13), "Continue");
        ASSERT_EQ(log()->recordCount(), 1);
        EXPECT_EQ(log()->value(1, u"err_num").toInt(), 13);
        EXPECT_FALSE(QDir(dir.path()).entryList({"errorlog_*.dbf"}).isEmpty());
        // The pattern takes the renamed tables too. If one were left, the next case would find it
        // and pass without moving anything aside.
        for (const QString& f : QDir(dir.path()).entryList({"errorlog*"}))
            QFile::remove(dir.filePath(f));
    }
}

TEST_F(ErrorManager, TheWholeMessageIsKeptAndTheLogIsItsOwnersOnly)
{
    // The text is 22 + 300 + 4 = 326 characters, well over the 128 that the MESSAGE column keeps.
    // The full text must therefore be found in MEMVARS.
    const QString message = QStringLiteral("The statement failed: ") + QString(300, u'w') + QStringLiteral(" end");
    const xb::Error e(12, QString(), message);
    xb::setLastError(e.info());
    mgr.SetError("frmMain.cmdOK.Click", 12, QString(), Value(e.info().toArray()), Value());
    mgr.ErrorHandler(12, "frmMain.cmdOK.Click", 12);
    const xb::TablePtr t = log();
    ASSERT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->value(1, u"message").toString().trimmed(), message.left(128));
    EXPECT_TRUE(t->value(1, u"memvars").toString().contains(message));
    // Qt's permission flags are hexadecimal digits: 0x0600 is read and write for the user, with
    // nothing for group or others. The mask 0x0777 drops the separate owner digit, 0x7000, before
    // the comparison.
    for (const char* file : {"errorlog.dbf", "errorlog.fpt"})
        EXPECT_EQ(QFileInfo(dir.filePath(file)).permissions() & 0x0777, QFileDevice::Permissions(0x0600)) << file;

    // The text log the same.
    mgr.m_lLogToTable = false;
    mgr.m_cErrorLogFile = dir.filePath("errorlog.txt");
    mgr.SetError("frmMain.cmdOK.Click", 12, QString(), Value(e.info().toArray()), Value());
    mgr.ErrorHandler(12, "frmMain.cmdOK.Click", 12);
    EXPECT_EQ(QFileInfo(dir.filePath("errorlog.txt")).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}

// What a column of the info row means depends on the error number, so one trigger error and one
// OLE error are logged and their columns compared.
TEST_F(ErrorManager, AliasTriggerAndOtherColumns)
{
    xb::currentSession().createCursor("CUSTOMERS", {xb::FieldDef("NAME", 'C', 10)}, 3);
    auto info = xb::Array::make(1, 7);
    // For 1539, column 4 is a work area number: 3 is the cursor opened above, so ALIAS becomes
    // CUSTOMERS. Column 5 is the kind of trigger, where 2 is written as Update. Column 6 goes to
    // OTHER1, while the 7 in the last column does not reach OTHER2.
    info->setRow(1, {Value(1539), Value("Trigger failed"), Value::null(), Value(3), Value(2), Value("o1"), Value(7)});
    raise(1539, "x.y", Value(info));
    // For 1426, column 4 is the server's name and goes to ALIAS as it stands. The 2 in column 5 is
    // not taken for a trigger in the table, though the text log below prints it as a plain number.
    info->setRow(1, {Value(1426), Value("OLE error"), Value::null(), Value("Word.Application"), Value(2), Value(""), Value("")});
    raise(1426, "x.y", Value(info));
    const xb::TablePtr t = log();
    ASSERT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->value(1, u"alias").toString().trimmed(), "CUSTOMERS");
    EXPECT_EQ(t->value(1, u"trigger").toString().trimmed(), "Update");
    EXPECT_EQ(t->value(1, u"other1").toString().trimmed(), "o1");
    EXPECT_EQ(t->value(1, u"other2").toString().trimmed(), "");
    EXPECT_EQ(t->value(2, u"alias").toString().trimmed(), "Word.Application");
    EXPECT_EQ(t->value(2, u"trigger").toString().trimmed(), "");
    // The session is shared by the whole process, so the cursor must not stay open for later
    // tests.
    xb::currentSession().closeArea(3);

    mgr.m_lLogToTable = false;
    mgr.m_cErrorLogFile = "errorlog.txt";
    raise(1426, "x.y", Value(info));
    QFile text(dir.filePath("errorlog.txt"));
    // Opened without the text flag so that the carriage returns stay in the content and can be
    // compared.
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(content.startsWith("Error #:1426\r\nMessage:OLE error\r\nLine #:12\r\nMethod:x.y\r\n"));
    EXPECT_TRUE(content.contains("OLE Server: Word.Application\r\n"));
    EXPECT_TRUE(content.contains("Trigger:    2\r\n"));
    // The second line break is the blank line that ends an entry.
    EXPECT_TRUE(content.contains("User:       JOHN\r\n\r\n"));
}

// An object may be passed in place of an info array. Its ErrorNo, Message and Details properties
// fill columns 1 to 3 of a single row, and columns 4 to 7 stay empty.
TEST_F(ErrorManager, ExceptionObjectGivesOneRow)
{
    QObject ex;
    xb::addProperty(&ex, "ErrorNo", Value(1098));
    xb::addProperty(&ex, "Message", Value("Custom failure"));
    xb::addProperty(&ex, "Details", Value("detail"));
    mgr.SetError("obj.Method", 1, QString(), Value(&ex));
    const xb::ArrayPtr rows = mgr.aErrorInfo().toArray();
    ASSERT_EQ(rows->rows(), 1);
    EXPECT_EQ(rows->get(1, 1).toInt(), 1098);
    EXPECT_EQ(rows->get(1, 3).toString(), "detail");
    for (int c = 4; c <= 7; ++c)
        EXPECT_TRUE(rows->get(1, c).isNull() || rows->get(1, c).isEmpty()) << c;
}

TEST_F(ErrorManager, VariableListingCutAt64000Lines)
{
    // The two totals lie on either side of the limit: 64000 lines are cut, 63999 are listed in
    // full.
    for (int total : {64000, 63999}) {
        QStringList lines;
        for (int i = 0; i < total; ++i)
            lines << QStringLiteral("LNV%1 Priv N %1 report").arg(i);
        const int id = TWAddStateProvider([&] { return lines; });
        const QStringList out = mgr.GetMemVars().split("\r\n", Qt::SkipEmptyParts);
        // The provider refers to the local list, so it must be removed before the list goes out of
        // scope at the end of the pass.
        TWRemoveStateProvider(id);
        if (total == 64000) {
            // The notice counts as one of the 500, so 499 lines of the listing stand before it.
            ASSERT_EQ(out.size(), 500);
            EXPECT_EQ(out.last(), "Remainder of variables (64000 total) not displayed");
        } else {
            EXPECT_EQ(out.size(), 63999);
        }
    }
}

// The raw listing is tidied before it is logged. Runs of blanks shrink to one, public variables
// and those of the error handler go, and a name too long for its line is joined with the line that
// follows.
TEST_F(ErrorManager, VariableListingDropsPublicsAndTheErrorHandling)
{
    const int id = TWAddStateProvider([] {
        // LAROWS belongs to the error handler, so its element line "( 1)" must go with it. The
        // number LNCOUNT loses its second form in brackets. LCPASSWORD is masked because of its
        // name, LCCONN only in the PWD part of its value.
        return QStringList{"LCNAME   Priv  C  \"Smith\"   report", "GOAPP Pub O Object sysmain",
                           "LAROWS Priv A errorhandler", "( 1) C \"x\"", "LNCOUNT Priv N 5 ( 5.00000000) report",
                           "LCAVERYLONGVARIABLENAME", "Priv C \"long\" report", "LCPASSWORD Priv C \"secret\" login",
                           "LCCONN Priv C \"DSN=gm;UID=sa;PWD=top;\" connect"};
    });
    const QString out = mgr.GetMemVars();
    TWRemoveStateProvider(id);
    EXPECT_EQ(out, "LCNAME Priv C \"Smith\" report\r\nLNCOUNT Priv N 5 report\r\n"
                   "LCAVERYLONGVARIABLENAME Priv C \"long\" report\r\nLCPASSWORD Priv C ******** login\r\n"
                   "LCCONN Priv C \"DSN=gm;UID=sa;PWD=********;\" connect\r\n");
}

namespace {
// Offers its property listing as an invokable method, so the manager can call it by name without
// knowing the class.
class Described : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString GetProperties() { return QStringLiteral("cDSN = GoldMine\r\ncPassword = hunter2"); }
};
} // namespace

TEST_F(ErrorManager, PublicObjectsAddTheirPropertiesMasked)
{
    Described d;
    TWSetPublic("oConnection", Value(&d));
    const QString out = mgr.GetMemVars();
    // The public variable points to an object on this stack frame and must be released before that
    // object is destroyed.
    TWReleasePublic("oConnection");
    EXPECT_TRUE(out.contains("OCONNECTION:\r\ncDSN = GoldMine\r\ncPassword = ********\r\n"));
    EXPECT_FALSE(out.contains("hunter2"));
}

TEST(PasswordMask, NamesAndConnectionStrings)
{
    // A name containing "password" hides its value, and so does a PWD or password part inside a
    // connection string. The mask has eight stars whatever the length. Braces and quotes may
    // enclose semicolons, and a doubled closing mark does not end the value: {a}}b;c} is one
    // value. With a brace that is never closed, everything to the end is hidden, UID included. The
    // blank before a semicolon goes with the value.
    const std::pair<const char*, const char*> cases[] = {
        {"cPassword = secret", "cPassword = ********"},
        {"lcUserPassword: abc", "lcUserPassword: ********"},
        {"cConnect = Driver=x;Pwd={a;b};Uid=u", "cConnect = Driver=x;Pwd=********;Uid=u"},
        {"x password=open; y", "x password=********; y"},
        {"cName = Smith", "cName = Smith"},
        {"c = DSN=x;PWD={a}}b;c};UID=u", "c = DSN=x;PWD=********;UID=u"},
        {"c = DSN=x;Password=\"q;r\";UID=u", "c = DSN=x;Password=********;UID=u"},
        {"c = DSN=x;Password='q''s;r';UID=u", "c = DSN=x;Password=********;UID=u"},
        {"c = DSN=x;PWD={never closed;UID=u", "c = DSN=x;PWD=********"},
        {"c = a=1; pwd = p1 ; b=2; PWD=p2", "c = a=1; pwd = ********; b=2; PWD=********"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TWMaskPasswords(in), QString(out)) << in;
    // The elements of an array stand on lines without its name. They are masked after APASSWORDS
    // until the next variable, LCX, whose value stays visible.
    EXPECT_EQ(TWMaskPasswords("APASSWORDS Priv A form\r\n( 1) C \"one\"\r\n( 2) C \"two\"\r\nLCX Priv C \"x\" f"),
              "APASSWORDS Priv A form\r\n( 1) C ********\r\n( 2) C ********\r\nLCX Priv C \"x\" f");
}

// Retry is returned to the caller, while Cancel and Quit leave by an exception: Cancel to a named
// return point if that is active, otherwise ending all running code.
TEST_F(ErrorManager, AnswersAndTheReturnPoint)
{
    TestDisplay::answer = "Retry";
    EXPECT_EQ(raise(12), "Retry");

    TestDisplay::answer = "Cancel";
    mgr.m_cReturnToOnCancel = "ReadEvents";
    bool unwound = false;
    {
        // The point is active only while this object lives. The enclosing block ends it, so the
        // Cancel after it finds no such point.
        xb::ReturnPointScope point("ReadEvents");
        try {
            raise(12);
        } catch (const xb::ReturnToPoint& r) {
            unwound = point.matches(r);
        }
    }
    EXPECT_TRUE(unwound);
    // Not on the call stack: all running code ends.
    EXPECT_THROW(raise(12), xb::CancelExecution);

    TestDisplay::answer = "Quit";
    int ended = 0;
    TWSetErrorMgrHooks({[&] { ++ended; }, {}});
    EXPECT_THROW(raise(12), xb::CancelExecution);
    EXPECT_TRUE(mgr.m_lQuit);
    EXPECT_EQ(ended, 1);
    // The hook counts in a local variable, so it must be taken out before the test returns.
    TWSetErrorMgrHooks({});
}

TEST_F(ErrorManager, WithoutADisplayTheDefaultDisplaysLogAndGoOn)
{
    ASSERT_FALSE(TWUserCanAnswer()); // offscreen, as without a display
    // Guards the whole loop: a display that opened a modal window here would otherwise hang the
    // test.
    twtest::ModalWatchdog watchdog;
    for (const char* display : {"TWErrorMessage", "TWErrorMessageDialog", "TWErrorMessageDialogEmail"}) {
        mgr.m_cMessageClass = display;
        mgr.m_cMessageLibrary = "twerrormgr";
        EXPECT_EQ(raise(12), "Continue") << display;
    }
    EXPECT_FALSE(watchdog.fired) << "a display waited for an answer nobody can give";
    EXPECT_EQ(log()->recordCount(), 3);
}

TEST_F(ErrorManager, AnErrorWhileTheDisplayIsUpIsRecordedLoggedAndShownAfter)
{
    // Lets the dialogs really open on the offscreen platform, where the manager would otherwise go
    // on without waiting for an answer.
    const twtest::TestAnswersTheWindows user;
    mgr.m_cMessageClass = "TWErrorMessageDialog";
    mgr.m_cMessageLibrary = "twerrormgr";
    TWSetPublic("oError", Value(static_cast<QObject*>(&mgr)));
    TWCustom timerObject;
    timerObject.setObjectName("tmrRefresh");
    QStringList shown;
    twtest::ModalWatchdog watchdog;
    // Queued before the error is raised, because raise blocks in the dialog's own event loop. That
    // loop runs this function while the first dialog is up.
    QTimer::singleShot(0, [&] {
        TWErrorMessageDialog* first = visibleErrorDialog();
        // A failed assertion here leaves only this function, not the test; the dialog would then
        // stay open until the watchdog acts.
        ASSERT_TRUE(first);
        shown << first->m_cErrorMessage;
        // Another object's event fails while the first error is on screen.
        xb::setLastError(xb::Error(xb::err::AliasNotFound, "CONTACT1").info());
        timerObject.Error(xb::err::AliasNotFound, "tmrRefresh.Timer", 4);
        // Must be queued before the first dialog is closed. The second dialog then opens inside
        // the same raise call, and its event loop runs this function while the captured locals
        // still exist.
        QTimer::singleShot(0, [&] {
            if (TWErrorMessageDialog* second = visibleErrorDialog()) {
                shown << second->m_cErrorMessage;
                second->cmdContinue->click();
            }
        });
        first->cmdContinue->click();
    });
    EXPECT_THROW(raise(12), xb::CancelExecution); // Continue in the dialog abandons the running code
    TWReleasePublic("oError");
    EXPECT_FALSE(watchdog.fired);

    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains("Error #:\t\t12")) << shown[0].toStdString();
    // 13 is the number of AliasNotFound, raised by the timer object.
    EXPECT_TRUE(shown[1].contains("Error #:\t\t13")) << shown[1].toStdString();
    const xb::ArrayPtr rows = mgr.aErrorInfo().toArray();
    ASSERT_EQ(rows->rows(), 2);
    EXPECT_EQ(rows->get(2, 1).toInt(), 13);
    const xb::TablePtr t = log();
    ASSERT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->value(2, u"err_num").toInt(), 13);
    EXPECT_TRUE(t->value(2, u"method").toString().contains("tmrRefresh"));
}

TEST_F(ErrorManager, AFailingDisplayIsLoggedAndTheSystemBoxShowsTheError)
{
    mgr.m_cMessageClass = "FailingDisplay";
    QStringList boxes;
    // Stands in for the system's message box, which is the last resort when the display itself
    // throws. The failure is logged as a second entry after the original error, but only the
    // original is shown, so one box is expected.
    TWSetErrorMessageBox([&](const QString& text, const QString&) {
        boxes << text;
        return 7; // No: go on
    });
    EXPECT_EQ(raise(12), "Continue");
    TWSetErrorMessageBox(nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Error #:\t\t12"));
    const xb::TablePtr t = log();
    ASSERT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->value(1, u"err_num").toInt(), 12);
    EXPECT_EQ(t->value(2, u"err_num").toInt(), 1098);
    EXPECT_TRUE(t->value(2, u"message").toString().contains("the display broke"));
}

// Leaves an uncommitted change and an open transaction in two sessions, then answers Quit. Both
// must be undone, although only one session is current.
TEST_F(ErrorManager, QuitRevertsBufferedChangesInEverySession)
{
    auto bufferedCursor = [](const QString& alias) {
        xb::DataSession& s = xb::currentSession();
        const int area = s.createCursor(alias, {xb::FieldDef("NAME", 'C', 10)}, 0);
        xb::WorkArea& wa = s.area(area);
        // The row is stored before buffering is switched on, so "before" is the saved value and
        // the later "after" is only pending.
        wa.appendValues({Value("before")});
        wa.setBuffering(xb::Buffering::TableOptimistic);
        wa.goTop();
        wa.replace(u"NAME", Value("after"));
        s.beginTransaction();
        return &wa;
    };
    xb::WorkArea* main = bufferedCursor("MAINROWS");
    const int privateId = xb::newDataSession();
    xb::setCurrentSession(privateId);
    xb::WorkArea* form = bufferedCursor("FORMROWS");
    // Back to the first session, so the private one has to be found and reverted while it is not
    // current. The manager must leave this session current afterwards.
    xb::setCurrentSession(1);
    QWidget window;
    window.setProperty("DataSessionId", privateId);

    TestDisplay::answer = "Quit";
    // The hook does nothing, so that Quit can be followed by checks in the same process.
    TWSetErrorMgrHooks({[] {}, {}});
    EXPECT_THROW(raise(12), xb::CancelExecution);
    TWSetErrorMgrHooks({});
    EXPECT_EQ(xb::currentSession().id(), 1);
    EXPECT_EQ(main->value(u"NAME").toString().trimmed(), "before");
    EXPECT_EQ(form->value(u"NAME").toString().trimmed(), "before");
    EXPECT_EQ(xb::currentSession().transactionLevel(), 0);
    EXPECT_EQ(xb::dataSession(privateId).transactionLevel(), 0);
    // The work area pointers above must not be used once the cursor is closed and the session
    // released.
    xb::currentSession().closeAlias(u"MAINROWS");
    xb::releaseDataSession(privateId);
}

// The call description is split up: the part after the last dot is the method, what precedes it is
// the object, and the file is named without its folder. Without a file there is no module line,
// and a plain procedure name without a dot is given as the object.
TEST_F(ErrorManager, ErrorMessageText)
{
    mgr.SetError("PROCEDURE frmmain.cmdok.click c:\\app\\forms\\frmmain.scx", 7, QString(),
                 Value(xb::Error(12, "lcX").info().toArray()));
    // No ErrorHandler call ends the cycle here, so the flag is cleared by hand before the next
    // error is recorded.
    mgr.m_lErrorInfoSaved = false;
    const QString message = mgr.aErrorInfo().toArray()->get(1, 2).toString();
    EXPECT_EQ(mgr.CreateErrorMessage(),
              "Error #:\t\t12\r\nMessage:\t" + message + "\r\nLine #:\t\t7\r\nMethod:\t\tclick\r\n"
              "Object:     \tfrmmain.cmdok\r\nModule:     \t\tfrmmain.scx\r\n");
    mgr.SetError("cmdOK.Click", 0, QString(), Value(xb::Error(12).info().toArray()));
    EXPECT_TRUE(mgr.CreateErrorMessage().endsWith("\r\nMethod:\t\tClick\r\nObject:     \tcmdOK\r\n"));
    mgr.m_lErrorInfoSaved = false;
    mgr.SetError("PROCEDURE errtest c:\\app\\errtest.prg", 0, QString(), Value(xb::Error(12).info().toArray()));
    EXPECT_TRUE(mgr.CreateErrorMessage().endsWith("\r\nObject:     \terrtest\r\nModule:     \t\terrtest.prg\r\n"));
}

// Init remembers the command in force and installs its own, which reaches the manager through the
// public name oError. Destroy restores the remembered one. A blank title becomes "Error".
TEST_F(ErrorManager, GlobalErrorCommandIsInstalledAndPutBack)
{
    TWSetGlobalErrorCommand("DO olderror");
    mgr.Init(Value(""), Value(true), Value(""));
    EXPECT_EQ(TWGlobalErrorCommand(), "oError.ErrorHandler(ERROR(), PROGRAM(), LINENO())");
    EXPECT_EQ(mgr.m_cTitle, "Error");
    mgr.Destroy();
    EXPECT_EQ(TWGlobalErrorCommand(), "DO olderror");
    TWSetGlobalErrorCommand("");
}

TEST_F(ErrorManager, ObjectErrorsReachTheManagerThroughTheChain)
{
    TWSetPublic("oError", Value(&mgr));
    TWCustom obj;
    obj.setObjectName("oWorker");
    TestDisplay::answer = "Continue";
    // The guard catches the exception, reports it through the object's error chain and returns
    // false. The recorded method is made of the object's name and the method given here,
    // oWorker.DoWork.
    const bool ran = xb::guard(&obj, "DoWork", 3, [] { throw xb::Error(xb::err::FileNotFound, "x.dbf"); });
    TWReleasePublic("oError");
    EXPECT_FALSE(ran);
    EXPECT_EQ(mgr.aErrorInfo().toArray()->rows(), 1);
    EXPECT_EQ(mgr.aErrorInfo().toArray()->get(1, 8).toString(), "oWorker.DoWork");
    EXPECT_EQ(log()->recordCount(), 1);
}

#include "test_twerrormgr.moc"

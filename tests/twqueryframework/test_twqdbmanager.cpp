// The Manage Databases dialog over a real unixODBC set-up that the test
// writes (odbc.ini and odbcinst.ini in its own folder) with the SQLite ODBC
// driver: the data sources listed, one removed from the settings dropped
// with its user name and password, availability stored only after a
// successful test, the password enciphered, Test Connection failing with the
// connection manager's messages, and the dialog driven by keys and clicks.
#include "twqueryframework/twqdbmanager.h"

#include "platform/os/system.h"
#include "platform/table/table.h"
#include "tests/support/isolatedenvironment.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"
#include "twcommon/twutility.h"
#include "twqueryframework/twqapplication.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twquser.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

using xb::Value;

namespace {

// One folder of ODBC settings for the whole run: unixODBC reads the
// variables once.
const QTemporaryDir& odbcFolder()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
        qputenv("ODBCINI", QFile::encodeName(dir.filePath(QStringLiteral("odbc.ini"))));
        return true;
    }();
    Q_UNUSED(set);
    return dir;
}

QString sqliteDriverLibrary()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"})
        if (const QString p = QString::fromLatin1(dir) + QStringLiteral("/libsqlite3odbc.so"); QFile::exists(p))
            return p;
    return QString();
}

// What the dialog says through oMessage; YesNo gives the answer set.
class Messages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE int Message(const QString& text)
    {
        said << text;
        return 1;
    }
    Q_INVOKABLE bool YesNo(const QString& text, bool)
    {
        asked << text;
        return yes;
    }
    Q_INVOKABLE void ErrorMessage(const QString& text) { errors << text; }
    QStringList said, asked, errors;
    bool yes = false;
};

// A connection manager of an edition that lists the data sources stored
// as available in DSN.
class DsnConnectionMgr : public TWQConnectionMgr {
    Q_OBJECT
public:
    bool GetDataSources() override
    {
        ++listed;
        QList<QString> names;
        if (const QString file = xb::findFileNoCase(dataDir, QStringLiteral("DSN.dbf")); !file.isEmpty()) {
            const xb::TablePtr t = xb::Table::open(file, xb::OpenMode::ReadOnly);
            for (int r = 1; r <= t->recordCount(); ++r)
                if (!t->isDeleted(r) && t->value(r, u"AVAILABLE").toBool())
                    names << t->value(r, u"DSN").toString().trimmed();
            t->close();
        }
        m_aDataSources->redimension(std::max(1, int(names.size())), 2);
        m_aDataSources->fill(Value(QString()));
        for (int r = 1; r <= int(names.size()); ++r)
            m_aDataSources->setRow(r, {Value(names[r - 1]), Value(names[r - 1])});
        return true;
    }
    QString dataDir;
    int listed = 0;
};

// The data engine and the main reports window, as closing the dialog sees
// them: their data environments are cleared.
class Environment : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ClearDataEnvironment() { ++cleared; }
    int cleared = 0;
};

// The edition's manager: SQLite data sources only, tested on CONTACTS.
class SqliteDBManager : public TWQDBManager {
    Q_OBJECT
public:
    SqliteDBManager()
    {
        m_cTableToTest = QStringLiteral("CONTACTS");
        m_aDrivers->set(1, Value(QStringLiteral("sqlite")));
    }
};
const xb::ClassRegistrar registerManager("SqliteDBManager", "testdsn", [](const QList<Value>&) -> QObject* {
    auto* m = new SqliteDBManager();
    m->setProperty("xbInitDone", true);
    return m;
});

class DBManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QTemporaryDir& odbc = odbcFolder();
        driver = sqliteDriverLibrary();
        if (driver.isEmpty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        // The driver, and the installer library it loads to read a data
        // source's settings, kept loaded between connections, so that what
        // they keep at exit is known to be theirs (the leak check names them).
        static void* const pinned = dlopen(QFile::encodeName(driver).constData(), RTLD_NOW | RTLD_NODELETE);
        static void* const installer = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        ASSERT_TRUE(pinned && installer) << dlerror();
        ASSERT_TRUE(twtest::writeFile(odbc.filePath(QStringLiteral("odbcinst.ini")),
                                      QStringLiteral("[SQLite3]\nDriver=%1\n\n[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n")
                                          .arg(driver)
                                          .toUtf8()));
        sales = odbc.filePath(QStringLiteral("sales.db"));
        if (!QFile::exists(sales)) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(sales).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "create table CONTACTS(NAME text)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        writeSources({"Sales", "Empty", "Broken", "Warehouse"});

        app->m_cDataDir = env.dataFolder() + u'/';
        app->m_cTargetAppName = QStringLiteral("GoldMine\u00AE");
        connection->dataDir = app->m_cDataDir;
        connection->m_cDataSourceDescription = QStringLiteral("database");
        TWSetPublic("oApp", Value(app));
        TWSetPublic("oConnection", Value(connection));
        TWSetPublic("oMessage", Value(static_cast<QObject*>(&messages)));
    }
    void TearDown() override
    {
        delete form.data();
        connection->SQLDisconnect();
        for (const char* name : {"oApp", "oConnection", "oMessage"})
            TWReleasePublic(QString::fromLatin1(name));
        QApplication::processEvents();
    }
    void writeSources(std::initializer_list<const char*> names)
    {
        QString ini;
        for (const char* n : names) {
            const QString name = QString::fromLatin1(n);
            if (name == u"Warehouse")
                ini += QStringLiteral("[Warehouse]\nDriver=PostgreSQL Unicode\nServername=localhost\nDatabase=stock\n\n");
            else if (name == u"Broken")
                ini += QStringLiteral("[Broken]\nDriver=SQLite3\nDatabase=%1\n\n")
                           .arg(odbcFolder().filePath(QStringLiteral("no/such/folder/b.db")));
            else
                ini += QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\n\n")
                           .arg(name, name == u"Sales" ? sales : odbcFolder().filePath(QStringLiteral("empty.db")));
        }
        const QString file = odbcFolder().filePath(QStringLiteral("odbc.ini"));
        ASSERT_TRUE(twtest::writeFile(file, ini.toUtf8()));
        // unixODBC reads the file again only when its time changed.
        static QDateTime stamp = QDateTime::currentDateTime();
        stamp = stamp.addSecs(2);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // The dialog of the SQLite edition, shown (not modally) for real events.
    TWQDBManagerForm* open()
    {
        form = new TWQDBManagerForm;
        form->m_cDBManagerClass = QStringLiteral("SqliteDBManager");
        form->m_cDBManagerLibrary = QStringLiteral("testdsn");
        if (!form->runCreation()) {
            delete form.data();
            return nullptr;
        }
        form->show();
        form->activateWindow();
        // Keys and focus changes reach an active window only.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.data()));
        return form;
    }
    TWQDBManager* m() const { return form->manager(); }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < m()->lstDataSources->count(); ++i)
            out << m()->lstDataSources->item(i)->text();
        return out;
    }
    void clickRow(const QString& name)
    {
        QListWidget* list = m()->lstDataSources;
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2)); }
    // The stored row of a data source, read from the file as another
    // program would.
    struct Stored {
        bool found = false;
        QString user, cipher, database;
        bool available = false;
    };
    Stored stored(const QString& name) const
    {
        Stored s;
        const xb::TablePtr t = xb::Table::open(env.dataFolder() + QStringLiteral("/DSN.dbf"), xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r) && t->value(r, u"DSN").toString().trimmed() == name) {
                s.found = true;
                s.user = t->value(r, u"USERNAME").toString().trimmed();
                s.cipher = TWStoredCipher(t, r, u"PASSWORD");
                s.database = t->value(r, u"DATABASE").toString().trimmed();
                s.available = t->value(r, u"AVAILABLE").toBool();
            }
        t->close();
        return s;
    }
    QByteArray fileBytes() const
    {
        QFile f(env.dataFolder() + QStringLiteral("/DSN.dbf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Ticks Sales and gives it a user name and password by keyboard.
    void enterSalesLogin(const QString& user, const QString& password)
    {
        clickRow(QStringLiteral("Sales"));
        click(m()->chkAvailable);
        ASSERT_TRUE(m()->txtUsername->isEnabled());
        m()->txtUsername->setFocus();
        QTest::keyClicks(m()->txtUsername, user);
        QTest::keyClick(m()->txtUsername, Qt::Key_Tab);
        ASSERT_TRUE(m()->txtPassword->hasFocus());
        QTest::keyClicks(m()->txtPassword, password);
        QTest::keyClick(m()->txtPassword, Qt::Key_Tab);
    }

    twtest::IsolatedEnvironment env;
    QString driver, sales;
    xb::Ref<TWQApplication> app = xb::create<TWQApplication>();
    xb::Ref<DsnConnectionMgr> connection = xb::create<DsnConnectionMgr>();
    Messages messages;
    QPointer<TWQDBManagerForm> form;
};

} // namespace

TEST_F(DBManager, ListsTheSettingsAndDropsASourceRemovedFromThemWithItsLogin)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(form->windowTitle(), "Manage Databases");
    EXPECT_EQ(m()->chkAvailable->text(), "GoldMine data &source");
    // Warehouse's driver is not one the edition takes.
    EXPECT_EQ(listed(), (QStringList{"Broken", "Empty", "Sales"}));
    EXPECT_EQ(stored("Sales").database, sales);
    EXPECT_FALSE(stored("Warehouse").found);
    EXPECT_EQ(m()->lstDataSources->currentRow(), 0); // the first row is selected

    messages.yes = false;
    enterSalesLogin(QStringLiteral("reader"), QStringLiteral("Mixed-Case pw"));
    EXPECT_EQ(messages.asked, QStringList{"Do you want to test the connection to the data source?"});
    EXPECT_EQ(stored("Sales").user, "reader");
    const QString cipher = stored("Sales").cipher;
    EXPECT_EQ(TWDecrypt(cipher, TWQDataSourcePasswordKey()).trimmed(), "Mixed-Case pw");
    EXPECT_FALSE(fileBytes().contains("Mixed-Case pw"));

    // Gone from the settings: the next refresh drops the row and its login,
    // and keeps the selected row when it is still there.
    writeSources({"Empty", "Sales"});
    clickRow(QStringLiteral("Empty"));
    click(m()->cmdRefresh);
    EXPECT_EQ(listed(), (QStringList{"Empty", "Sales"}));
    EXPECT_EQ(m()->lstDataSources->currentItem()->text(), "Empty");
    EXPECT_TRUE(stored("Sales").found);
    writeSources({"Empty"});
    click(m()->cmdRefresh);
    EXPECT_EQ(listed(), QStringList{"Empty"});
    EXPECT_FALSE(stored("Sales").found);
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("reader"));
    EXPECT_FALSE(bytes.contains(TWEncrypt(QStringLiteral("Mixed-Case pw"), TWQDataSourcePasswordKey()).toLatin1()));
    // Set up again, it comes back as new.
    writeSources({"Empty", "Sales"});
    click(m()->cmdRefresh);
    EXPECT_TRUE(stored("Sales").user.isEmpty());
}

TEST_F(DBManager, AvailabilityIsStoredOnlyAfterASuccessfulTest)
{
    // The data source the program works on stays connected around the test.
    connection->aDataSources()->redimension(1, 2);
    connection->aDataSources()->setRow(1, {Value("Empty"), Value("Empty")});
    ASSERT_TRUE(connection->SelectDataSource(Value("Empty"), Value(true)));
    ASSERT_TRUE(open());
    EXPECT_FALSE(m()->cmdTest->isEnabled());
    messages.yes = false;
    enterSalesLogin(QStringLiteral("reader"), QStringLiteral("pw"));
    EXPECT_TRUE(m()->chkAvailable->isChecked());
    EXPECT_FALSE(stored("Sales").available); // ticked, not yet tested
    EXPECT_TRUE(m()->cmdTest->isEnabled());

    click(m()->cmdTest);
    EXPECT_EQ(messages.errors, QStringList());
    EXPECT_EQ(messages.said, QStringList{"Tarnwell Query successfully connected to Sales."});
    EXPECT_TRUE(stored("Sales").available);
    EXPECT_GT(connection->m_nHandle, 0);
    EXPECT_EQ(connection->cDataSource(), "Empty");
    EXPECT_TRUE(connection->m_cUserID.isEmpty()); // the tested login is not kept

    // Closing clears the data environments and hands the new list to the
    // connection manager; it reopens with the stored login shown, the
    // password only as its characters.
    const xb::Ref<Environment> engine = xb::create<Environment>(), window = xb::create<Environment>();
    app->m_oData = Value(engine);
    app->m_oWizardForm = Value(window);
    const int before = connection->listed;
    click(form->cmdClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_EQ(engine->cleared, 1);
    EXPECT_EQ(window->cleared, 1);
    app->m_oData = app->m_oWizardForm = Value::null();
    EXPECT_EQ(connection->listed, before + 1);
    EXPECT_EQ(connection->dataSourceNames(), QStringList{"Sales"});
    ASSERT_TRUE(open());
    clickRow(QStringLiteral("Sales"));
    EXPECT_TRUE(m()->chkAvailable->isChecked());
    EXPECT_EQ(m()->txtUsername->text(), "reader");
    EXPECT_EQ(m()->txtPassword->text(), "pw");
    EXPECT_EQ(m()->txtPassword->echoMode(), QLineEdit::Password);
    // Unticked, it is stored as not available at once.
    click(m()->chkAvailable);
    EXPECT_FALSE(stored("Sales").available);
    EXPECT_FALSE(m()->txtPassword->isEnabled());
}

TEST_F(DBManager, AFailedTestShowsTheConnectionManagersMessage)
{
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"Broken", "Tarnwell Query could not connect to the Broken database."},
        // Connected, but the table to test is not there.
        {"Empty", "The user name and/or password for the Empty database is incorrect."},
    };
    ASSERT_TRUE(open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        messages.errors.clear();
        clickRow(QString::fromLatin1(c.source));
        click(m()->chkAvailable);
        click(m()->cmdTest);
        ASSERT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(messages.errors.first().startsWith(QString::fromLatin1(c.message)))
            << messages.errors.first().toStdString();
        EXPECT_TRUE(messages.said.isEmpty());
        EXPECT_FALSE(stored(QString::fromLatin1(c.source)).available);
    }
    EXPECT_EQ(connection->m_nHandle, 0);
}

TEST_F(DBManager, OdbcAdminStartsTheAdministratorOrSaysThereIsNone)
{
    ASSERT_TRUE(open());
    const QByteArray path = qgetenv("PATH");
    QStringList started;
    xb::setProcessLauncher([&](const QString& program, const QStringList&, const QString&) {
        started << program;
        return true;
    });
    qputenv("PATH", QFile::encodeName(env.path(QStringLiteral("bin"))));
    click(m()->cmdNew);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors.first().startsWith("There is no ODBC administrator program on this computer."));
    EXPECT_TRUE(messages.errors.first().contains(odbcFolder().filePath(QStringLiteral("odbc.ini"))));

    QDir().mkpath(env.path(QStringLiteral("bin")));
    const QString admin = env.path(QStringLiteral("bin/ODBCManageDataSourcesQ5"));
    ASSERT_TRUE(twtest::writeFile(admin, "#!/bin/sh\n"));
    QFile::setPermissions(admin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    click(m()->cmdNew);
    EXPECT_EQ(started, QStringList{admin});
    EXPECT_EQ(messages.errors.size(), 1);
    xb::setProcessLauncher(nullptr);
    qputenv("PATH", path);
}

TEST_F(DBManager, TheStartRunsTheManagerWhenTheApplicationNamesIt)
{
    app->m_cDBManagerForm.clear();
    EXPECT_FALSE(app->HandleNoConnectionAtStart()); // no data source, no manager

    // The edition names the form; the user makes Sales available in it.
    TWRegisterFormFile(QStringLiteral("TestDBManager"), QStringLiteral("TestDBManagerForm"), QStringLiteral("testdsn"));
    app->m_cDBManagerForm = QStringLiteral("TestDBManager");
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(20000);
    bool shown = false;
    twtest::answerWhenShown<TWQDBManagerForm>([&](TWQDBManagerForm* d) {
        shown = true;
        form = d;
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        messages.yes = true; // leaving the password tests the connection
        enterSalesLogin(QStringLiteral("reader"), QStringLiteral("pw"));
        click(d->cmdClose);
    });
    EXPECT_TRUE(app->HandleNoConnectionAtStart());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(shown);
    EXPECT_EQ(connection->cDataSource(), "Sales");
    EXPECT_GT(connection->m_nHandle, 0);
}

TEST_F(DBManager, RenderedAtTheNormalAndTheLargerFont)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        ASSERT_TRUE(open());
        clickRow(QStringLiteral("Sales"));
        click(m()->chkAvailable);
        twtest::expectButtonsWhole(form, {form->cmdClose, form->cmdHelp});
        twtest::expectButtonsWhole(m(), {m()->cmdNew, m()->cmdRefresh, m()->cmdTest});
        twtest::expectControlsApartAndWhole(form);
        twtest::expectControlsApartAndWhole(m());
        EXPECT_TRUE(twtest::saveWindowPng(form, "dbmanager-png", "dbmanager", scale));
        delete form.data();
    });
}

// The edition's form: the SQLite manager in the framework's dialog.
class TestDBManagerForm : public TWQDBManagerForm {
    Q_OBJECT
public:
    TestDBManagerForm()
    {
        m_cDBManagerClass = QStringLiteral("SqliteDBManager");
        m_cDBManagerLibrary = QStringLiteral("testdsn");
    }
};
TW_REGISTER_FORM(TestDBManagerForm, "testdsn");

#include "test_twqdbmanager.moc"

// The ODBC data engines over a dictionary whose database is a SQLite file
// reached through the SQLite ODBC driver: a table's handle, its rows over
// that handle, the product engine's path through the application's
// connection, and the set-up script after the dictionary collections.

#include "twqueryframework/twqdataengine.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrodbcsource.h"

#include "libs/twerrormgr.h"
#include "twquery/twqueryengine.h"
#include "twcommon/twbase.h"

#include "platform/sql/connection.h"

#include "tests/twreports/metafixture.h"

#include <QDir>
#include <QFile>

using xb::Value;
using namespace twtest;

namespace {

// A connection manager as the application has one: its handle is the
// application's connection.
class ConnectionStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(int nHandle MEMBER nHandle)
public:
    // Zero stands for no connection. The test opens the handle and the fixture's TearDown closes
    // it; this class does neither.
    int nHandle = 0;
    // Makes no connection itself, but only says whether the test has already put a handle in
    // place.
    Q_INVOKABLE bool SQLConnect() { return nHandle > 0; }
};

// Turns the fixture's dictionary into one whose tables live in a SQLite file. A derived fixture
// must run this SetUp first, since the dictionary rows are rewritten there.
struct OdbcPathTest : MetaFixture {
    QString db;
    // Holds the engine as a plain object, so that one member serves both engine classes; engine()
    // casts it when needed.
    xb::ObjectRef engineRef;

    // A SQLite file with a CONTACT1 table of the given companies.
    static bool makeDatabase(const QString& file, const QStringList& companies)
    {
        // Returns false both without a driver and after a failed statement; SetUp treats either as
        // a reason to skip.
        const int h = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + file);
        if (h <= 0)
            return false;
        bool ok = xb::sql::execute(h, u"CREATE TABLE CONTACT1 (ID varchar(4), COMPANY varchar(20), CITY varchar(10))") > 0;
        // After a failure ok stays false and no further row is sent, but the loop still ends
        // normally so that the handle is closed. IDs count from 1: Acme at index 0 becomes ('1',
        // 'Acme', 'Bonn').
        for (int i = 0; i < companies.size(); ++i)
            ok = ok && xb::sql::execute(h, QStringLiteral("INSERT INTO CONTACT1 VALUES ('%1', '%2', 'Bonn')")
                                               .arg(i + 1)
                                               .arg(companies[i]))
                           > 0;
        // The engine under test later opens its own connection to the file.
        xb::sql::disconnect(h);
        return ok;
    }

    void SetUp() override
    {
        MetaFixture::SetUp();
        db = path(QStringLiteral("crm.db"));
        if (!makeDatabase(db, {QStringLiteral("Acme"), QStringLiteral("Bolt")}))
            GTEST_SKIP() << "no SQLite ODBC driver";
        makeDictionary();
        xb::WorkArea* m = xb::currentSession().findAlias(alias);
        // Record numbers start at 1. go moves the work area, and value and replace then act on
        // that row.
        for (int r = 1; r <= m->table()->recordCount(); ++r) {
            m->go(r);
            const QString type = m->value(u"RECTYPE").toString();
            // Rows of type C are tied to the database Main, while the D row says how to reach it:
            // CLASS holds the Database= part with the file's path and INPUTMASK the driver's name.
            if (type == u"C")
                m->replace(u"DATABASE", Value(QStringLiteral("Main")));
            if (type == u"D") {
                m->replace(u"ALIASCAP", Value(QStringLiteral("ODBC")));
                m->replace(u"CLASS", Value(QStringLiteral("Database=") + db, xb::Type::Memo));
                m->replace(u"INPUTMASK", Value(QStringLiteral("SQLite3"), xb::Type::Memo));
                m->replace(u"LIBRARY", Value(QStringLiteral("Database"), xb::Type::Memo));
                m->replace(u"REPORTABLE", Value(true));
            }
        }
        // Closed so that the engine can open the dictionary itself, by its file name.
        xb::currentSession().closeAlias(alias);
    }
    void TearDown() override
    {
        // The engine lets go of its data before the last reference is dropped, and both happen
        // before the base fixture cleans up. After a skipped SetUp there is no engine and engine()
        // gives null.
        if (auto* e = engine())
            e->Release();
        engineRef = xb::ObjectRef();
        MetaFixture::TearDown();
    }
    ODBCDataEngine* engine() const { return qobject_cast<ODBCDataEngine*>(engineRef.get()); }
    // The engine of that class over the dictionary, set up.
    ODBCDataEngine* setUpEngine(const char* cls, const char* library)
    {
        // Created by class and library name, so a class that is not registered shows up as a null
        // result.
        engineRef = xb::createObject(QString::fromLatin1(cls), QString::fromLatin1(library));
        ODBCDataEngine* e = engine();
        if (!e)
            return nullptr;
        // The logger and the dictionary's file name must be in place before SetupDataEnvironment,
        // which works from them.
        e->m_oLogger = Value(xb::ObjectRef(logger));
        e->m_cMetaDataTable = file;
        // A failed set-up is recorded as a test failure but the engine is still returned, so the
        // caller's null check catches only a missing class.
        if (!e->SetupDataEnvironment())
            ADD_FAILURE() << e->m_cErrorMessage.toStdString();
        return e;
    }
    // Needs an engine that is already set up. Null means that the main database or its source is
    // of another class.
    TWRDataSourceODBC* mainSource() const
    {
        auto* main = qobject_cast<TWRDatabase*>(engine()->databases()->GetMainDatabase().toObject());
        return main ? qobject_cast<TWRDataSourceODBC*>(main->m_oDataSource.toObject()) : nullptr;
    }
    static QStringList companies(const QString& cursor)
    {
        xb::WorkArea* a = xb::currentSession().findAlias(cursor);
        // The marker keeps a missing cursor apart from one without rows, which gives an empty
        // list.
        if (!a)
            return {QStringLiteral("<no cursor>")};
        QStringList out;
        for (int r = 1; r <= a->recordCount(); ++r) {
            a->go(r);
            // Character fields may come padded to their width, so the blanks are cut before
            // comparing.
            out << a->value(u"COMPANY").toString().trimmed();
        }
        // The statements have no ORDER BY, so sorting makes the comparison independent of the
        // order of the rows.
        out.sort();
        return out;
    }
};

TEST_F(OdbcPathTest, TableRowsComeOverTheHandleOfItsDatabase)
{
    ODBCDataEngine* e = setUpEngine("ODBCDataEngine", "TWRODBC");
    ASSERT_TRUE(e);
    TWRDataSourceODBC* source = mainSource();
    ASSERT_TRUE(source);
    // Not connected yet: asking for the handle connects the source.
    source->Disconnect();
    const int handle = e->GetHandleForTable(QStringLiteral("CONTACT1"));
    EXPECT_GT(handle, 0);
    // The engine hands out the source's own handle instead of opening a second connection.
    EXPECT_EQ(handle, source->m_nHandle);
    ASSERT_TRUE(e->SelectFromSingleTable(QStringLiteral("select COMPANY from CONTACT1"), QStringLiteral("CONTACT1"),
                                         QStringLiteral("OUT")))
        << e->m_cErrorMessage.toStdString();
    EXPECT_EQ(companies(QStringLiteral("OUT")), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bolt")}));
    // Handle 0 means no connection, so a valid statement still has to fail.
    EXPECT_FALSE(e->GetDataFromODBC(QStringLiteral("select COMPANY from CONTACT1"), QStringLiteral("NONE"), 0));
    EXPECT_FALSE(e->SelectFromSingleTable(QStringLiteral("select NOSUCH from CONTACT1"), QStringLiteral("CONTACT1"),
                                          QStringLiteral("BAD")));
    // A refused statement must not leave a cursor behind under the name asked for.
    EXPECT_FALSE(xb::currentSession().findAlias(u"BAD"));

    // A table the dictionary does not know, and a source that cannot connect.
    EXPECT_EQ(e->GetHandleForTable(QStringLiteral("NOSUCH")), 0);
    EXPECT_EQ(e->m_cErrorMessage, TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {QStringLiteral("NOSUCH")}));
    source->Disconnect();
    // The new driver name counts only because the source was disconnected just before: the next
    // request for a handle has to connect again.
    source->m_cDriver = QStringLiteral("No Such Driver");
    // Emptied so that the text compared below can come only from the connection attempt that
    // follows.
    source->m_cErrorMessage.clear();
    EXPECT_EQ(e->GetHandleForTable(QStringLiteral("CONTACT1")), 0);
    EXPECT_FALSE(e->m_cErrorMessage.isEmpty());
    // The engine passes on the source's reason word for word.
    EXPECT_EQ(e->m_cErrorMessage, source->m_cErrorMessage);
    EXPECT_FALSE(e->SelectFromSingleTable(QStringLiteral("select COMPANY from CONTACT1"), QStringLiteral("CONTACT1"),
                                          QStringLiteral("OUT2")));
}

// The product's engine with an application around it: scripts in a folder
// of its own, the application's connection to another database.
struct ProductPathTest : OdbcPathTest {
    QString scripts;
    xb::Ref<QObject> app = xb::create<QObject>();
    xb::Ref<TWErrorMgr> errors = xb::create<TWErrorMgr>();
    // A plain member, not a counted reference. The public oConnection is given its address, so
    // TearDown must release that name before the fixture goes.
    ConnectionStandIn connection;

    void SetUp() override
    {
        OdbcPathTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only; without this check the
        // set-up would go on with no dictionary.
        if (IsSkipped())
            return;
        scripts = path(QStringLiteral("scripts"));
        QDir().mkpath(scripts);
        // mkpath leaves the mode to the process's umask, so it is set here to be the same on every
        // machine.
        QFile::setPermissions(scripts, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        errors->m_cErrorLogFile = path(QStringLiteral("errorlog.dbf"));
        TWSetPublic(QStringLiteral("oError"), Value(errors));
        xb::addProperty(app.get(), QStringLiteral("cAppName"), Value(QStringLiteral("Tarnwell Query")));
        TWSetPublic(QStringLiteral("oApp"), Value(app));
    }
    void TearDown() override
    {
        // The engine goes first, while the connection and the public names it may use still exist.
        // The handle is closed next, and the names are released last.
        OdbcPathTest::TearDown();
        if (connection.nHandle > 0)
            xb::sql::disconnect(connection.nHandle);
        for (const char* name : {"oApp", "oError", "oConnection"})
            TWReleasePublic(QString::fromLatin1(name));
    }
    // Writing under an existing name replaces the old text, since WriteOnly truncates. That is how
    // one test turns an empty executesql.tqs into one with a body.
    void script(const QString& name, const QByteArray& text)
    {
        QFile f(QDir(scripts).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closed first, so that the text is written out before the permissions are set by file
        // name.
        f.close();
        QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Also sets the script folder, so it has to be called after engineRef is filled and before
    // SetupDataEnvironment, which runs setup.tqs.
    TWQDataEngine* product()
    {
        auto* e = qobject_cast<TWQDataEngine*>(engineRef.get());
        if (e)
            e->m_cScriptFolder = scripts;
        return e;
    }
};

TEST_F(ProductPathTest, SetUpScriptRunsAfterTheCollections)
{
    // The single quotes enclose the whole filter, so the brackets around Bonn arrive in the
    // property unchanged.
    script(QStringLiteral("setup.tqs"), "loDataEngine.cStdFilter = 'CONTACT1.CITY = [Bonn]'\n");
    engineRef = xb::createObject(QStringLiteral("TWQDataEngine"), QStringLiteral("TWQFramework"));
    TWQDataEngine* e = product();
    ASSERT_TRUE(e);
    e->m_oLogger = Value(xb::ObjectRef(logger));
    e->m_cMetaDataTable = file;
    ASSERT_TRUE(e->SetupDataEnvironment()) << e->m_cErrorMessage.toStdString();
    EXPECT_EQ(e->m_cStdFilter, QStringLiteral("CONTACT1.CITY = [Bonn]"));
    // The product's query engine works quietly once a report's fields are set.
    e->query()->m_lQuiet = false;
    // The flag was switched off just before, so finding it on afterwards shows that this call sets
    // it.
    EXPECT_TRUE(e->SetQueryProperties(e->GetFieldCollection()));
    EXPECT_TRUE(e->query()->m_lQuiet);
    // A report whose SELECT cannot be made: the application's name first.
    e->query()->m_cAlias.clear();
    // With neither an alias nor fields there is nothing to build a SELECT from.
    e->query()->m_cSelectFields.clear();
    EXPECT_FALSE(e->CreateSQLSelect());
    EXPECT_TRUE(e->m_cErrorMessage.startsWith(
        QStringLiteral("Tarnwell Query could not retrieve the data for this report because:\r\r")))
        << e->m_cErrorMessage.toStdString();
    // The fixed opening, with its two carriage returns, is 69 characters long; a longer text than
    // 70 means that a reason follows it.
    EXPECT_GT(e->m_cErrorMessage.size(), 70);
    EXPECT_TRUE(log().contains(QStringLiteral("running the script ") + QDir(scripts).filePath(QStringLiteral("setup.tqs"))));

    // Outside the application no hook but executesql.tqs runs.
    TWReleasePublic(QStringLiteral("oApp"));
    // setup.tqs is still in the folder and would fill the filter again if it ran, so an empty
    // filter after the next call shows that it was passed over.
    e->m_cStdFilter.clear();
    EXPECT_TRUE(e->SetCollectionProperties());
    EXPECT_EQ(e->m_cStdFilter, QString());
}

TEST_F(ProductPathTest, StatementsTakeTheApplicationsConnection)
{
    TWQDataEngine* e = nullptr;
    engineRef = xb::createObject(QStringLiteral("TWQDataEngine"), QStringLiteral("TWQFramework"));
    e = product();
    ASSERT_TRUE(e);
    e->m_oLogger = Value(xb::ObjectRef(logger));
    e->m_cMetaDataTable = file;
    ASSERT_TRUE(e->SetupDataEnvironment()) << e->m_cErrorMessage.toStdString();
    const QString select = QStringLiteral("select COMPANY from CONTACT1");

    // Without a connection manager each table comes from its own database.
    ASSERT_TRUE(e->SelectFromSingleTable(select, QStringLiteral("CONTACT1"), QStringLiteral("OWN")));
    EXPECT_EQ(companies(QStringLiteral("OWN")), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bolt")}));

    // In the application every statement goes to its connection; an empty
    // executesql.tqs is no script.
    const QString other = path(QStringLiteral("goldmine.db"));
    // Crest is only in this second file, so the company in the result tells which database
    // answered.
    ASSERT_TRUE(makeDatabase(other, {QStringLiteral("Crest")}));
    connection.nHandle = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + other);
    ASSERT_GT(connection.nHandle, 0);
    // From here on the connection manager decides: the same statement for the same table that gave
    // Acme and Bolt now gives Crest.
    TWSetPublic(QStringLiteral("oConnection"), Value(static_cast<QObject*>(&connection)));
    script(QStringLiteral("executesql.tqs"), "");
    ASSERT_TRUE(e->SelectFromSingleTable(select, QStringLiteral("CONTACT1"), QStringLiteral("APP")));
    EXPECT_EQ(companies(QStringLiteral("APP")), QStringList{QStringLiteral("Crest")});
    EXPECT_FALSE(e->SelectFromSingleTable(QStringLiteral("select NOSUCH from CONTACT1"), QStringLiteral("CONTACT1"),
                                          QStringLiteral("BAD")));

    // A script with text takes the statement over.
    script(QStringLiteral("executesql.tqs"), "LPARAMETERS tcSelect, tcAlias, tcCursor\nRETURN tcAlias == 'CONTACT1'\n");
    // The script's return value becomes the method's result: the comparison is true for CONTACT1
    // and false for CONTHIST.
    EXPECT_TRUE(e->SelectFromSingleTable(select, QStringLiteral("CONTACT1"), QStringLiteral("SCRIPTED")));
    EXPECT_FALSE(e->SelectFromSingleTable(select, QStringLiteral("CONTHIST"), QStringLiteral("SCRIPTED")));
    // The script made no cursor, and the engine ran no statement of its own beside it, not even
    // after the true result.
    EXPECT_FALSE(xb::currentSession().findAlias(u"SCRIPTED"));
}

} // namespace

#include "test_twrodbcengine_path.moc"

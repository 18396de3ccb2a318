// Crystal Reports reports against a fake of the runtime's object model: the
// ProgID search, the tables' logon, the field list and the query merge.
#include "tests/twreports/metafixture.h"

#include "platform/os/automation.h"
#include "platform/os/registry.h"
#include "platform/report/printers.h"
#include "platform/runtime/object.h"
#include "twreports/twrcrystal.h"
#include "twreports/twrfields.h"

#include <QPrinterInfo>

using xb::Value;

namespace {

// A table of the report, with its properties reached by name. SetLogOnInfo only joins its
// arguments with bars, so a logon can be compared as one string, and an empty logOn means that it
// was not called.
class FakeTable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int DatabaseType MEMBER DatabaseType)
    Q_PROPERTY(QString Location MEMBER Location)
    Q_PROPERTY(QString LogOnDatabaseName MEMBER LogOnDatabaseName)
    Q_PROPERTY(QString LogOnServerName MEMBER LogOnServerName)
    Q_PROPERTY(QString DllName MEMBER DllName)
public:
    QString Name, Location, LogOnDatabaseName, LogOnServerName, DllName, logOn;
    int DatabaseType = 2;
    Q_INVOKABLE void SetLogOnInfo(const QString& server, const QString& db, const QString& user, const QString& pw)
    {
        logOn = QStringList{server, db, user, pw}.join('|');
    }
};

class FakeTables : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    QList<FakeTable*> tables;
    int count() const { return int(tables.size()); }
    // Collections of the runtime count from 1, the list from 0, so i has to lie between 1 and
    // Count.
    Q_INVOKABLE xb::Value Item(int i) { return Value(xb::ObjectRef(tables.at(i - 1))); }
};

class FakeReport : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value Database READ database)
    Q_PROPERTY(QString SQLQueryString MEMBER SQLQueryString)
    Q_PROPERTY(bool HasSavedData MEMBER HasSavedData)
    Q_PROPERTY(QString ReportTitle MEMBER ReportTitle)
    Q_PROPERTY(xb::Value PrintDate MEMBER PrintDate)
    Q_PROPERTY(xb::Value ExportOptions READ exportOptions)
public:
    FakeReport()
    {
        // db is both a member and a child. Members are destroyed before the QObject base deletes
        // its children, and db leaves the parent's list as it goes, so it is not deleted twice.
        db.setParent(this);
        xb::addProperty(&db, "Tables", Value(xb::ObjectRef(&tables)));
        // The options exist from the start with empty values, so a test can read back what the
        // report wrote into them.
        for (const char* n : {"DestinationType", "FormatType", "DiskFileName", "HTMLFileName", "XMLFileName"})
            xb::addProperty(&options, QString::fromLatin1(n), Value());
    }
    QObject db, options;
    FakeTables tables;
    QString SQLQueryString, ReportTitle;
    bool HasSavedData = true, discarded = false, failExport = false;
    // Starts as null, so a test can tell a date that was left alone from one that was set.
    xb::Value PrintDate = Value::null();
    // Exports, printer choices and print jobs share this one log, which lets the tests check their
    // order as well as their arguments.
    QStringList calls;
    xb::Value database() { return Value(xb::ObjectRef(&db)); }
    xb::Value exportOptions() { return Value(xb::ObjectRef(&options)); }
    Q_INVOKABLE void DiscardSavedData() { discarded = true; }
    Q_INVOKABLE void Export(bool prompt)
    {
        // Throws before anything is logged, so a failed export leaves no entry in calls.
        if (failExport)
            throw xb::Error(1429, "The export format is not installed.", "The export format is not installed.");
        calls << QString("Export %1").arg(prompt);
    }
    // Only the second argument, the printer's name, goes into the log.
    Q_INVOKABLE void SelectPrinter(const QString& d, const QString& n, const QString& p) { calls << "SelectPrinter " + n; }
    Q_INVOKABLE void PrintOut(bool prompt, int copies, bool collated, int from, int to)
    {
        // Flags are written as digits: no prompt, one copy, collated, pages 2 to 3 gives "PrintOut
        // 0 1 1 2 3".
        calls << QString("PrintOut %1 %2 %3 %4 %5").arg(prompt).arg(copies).arg(collated).arg(from).arg(to);
    }
};

class FakeRuntime : public QObject {
    Q_OBJECT
public:
    FakeReport report;
    QString opened;
    // The same report is handed out whatever the path, so its query, log and options carry over
    // from one run to the next within a test.
    Q_INVOKABLE xb::Value OpenReport(const QString& path)
    {
        opened = path;
        return Value(xb::ObjectRef(&report));
    }
};

// Items by name, as the data engine's collections give them.
class Named : public QObject {
    Q_OBJECT
public:
    std::map<QString, QObject*> items;
    QObject* add(const QString& name, const QList<std::pair<const char*, Value>>& props)
    {
        auto* o = new QObject(this);
        for (const auto& [p, v] : props)
            xb::addProperty(o, QString::fromLatin1(p), v);
        // Names are stored in upper case, and Item trims and raises what it is asked for, so "
        // orders " finds "ORDERS". Code that reaches into items directly has to use the upper case
        // key.
        items[name.toUpper()] = o;
        return o;
    }
    Q_INVOKABLE xb::Value Item(const xb::Value& name)
    {
        const auto it = items.find(name.toString().trimmed().toUpper());
        // An unknown name gives null instead of an error, which is how ELSEWHERE turns out to be
        // missing from the dictionary.
        return it == items.end() ? Value::null() : Value(xb::ObjectRef(it->second));
    }
};

} // namespace

class CrystalReport : public twtest::MetaFixture {
protected:
    void SetUp() override
    {
        MetaFixture::SetUp();
        // The registry lives in files in the test's own folder, so the ProgIDs a test registers
        // stay with that test.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        report = xb::create<TWReportCrystal>();
        report->m_cReportFileName = dir.filePath("sales.rpt");
        // Only this ProgID has a server behind it. The function captures the fixture, so TearDown
        // must take it away again before the fixture is gone.
        xb::setAutomationProvider("CrystalRuntime.Application.9", [this] { return xb::ObjectRef(&runtime); });
        // The data engine: tables, databases and their data sources.
        xb::addProperty(&engine, "oCursorCollection", Value(xb::ObjectRef(&cursors)));
        xb::addProperty(&engine, "oDatabaseCollection", Value(xb::ObjectRef(&databases)));
        // A table finds its source in steps: the cursor's cDatabase names a database, whose
        // oDataSource is one of these two objects. The first has a DSN and a user; the second has
        // neither property, only a database path and an empty server.
        QObject* odbc = sources.add("odbc", {{"cDSN", Value("SalesDsn")}, {"cUserName", Value("rep")},
                                             {"cPassword", Value("pw")}, {"cDatabase", Value("sales")},
                                             {"cServer", Value("db1")}});
        QObject* native = sources.add("native", {{"cDatabase", Value("/data/gm")}, {"cServer", Value("")}});
        databases.add("Sales", {{"oDataSource", Value(xb::ObjectRef(odbc))}});
        databases.add("Local", {{"oDataSource", Value(xb::ObjectRef(native))}});
        cursors.add("ORDERS", {{"cDatabase", Value("Sales")}, {"cCursorPath", Value("")}});
        // CONTACT1 has a path of its own while CUSTOMERS below has an empty one, so both ways of
        // finding a location are covered.
        cursors.add("CONTACT1", {{"cDatabase", Value("Local")}, {"cCursorPath", Value("/data/gm/demo/")}});
        cursors.add("CUSTOMERS", {{"cDatabase", Value("Local")}, {"cCursorPath", Value("")}});
    }
    void TearDown() override
    {
        xb::setAutomationProvider("CrystalRuntime.Application.9", nullptr);
        report.reset();
        MetaFixture::TearDown();
    }
    // Registering only makes the ID findable under HKEY_CLASSES_ROOT. Whether an object can be
    // made from it depends on the provider set in SetUp.
    void registerProgId(const QString& id) { xb::reg::writeString(xb::reg::HKEY_CLASSES_ROOT, id, QString(), id); }
    FakeTable* table(const QString& name, int type, const QString& location = QString())
    {
        auto* t = new FakeTable;
        // The runtime owns the table, so tests can keep plain pointers to it until the fixture
        // ends.
        t->setParent(&runtime);
        t->Name = name;
        t->DatabaseType = type;
        t->Location = location;
        runtime.report.tables.tables << t;
        return t;
    }

    xb::Ref<TWReportCrystal> report;
    FakeRuntime runtime;
    QObject engine;
    Named cursors, databases, sources;
};

TEST(CrystalQuery, FilterAndSortMergeIntoTheQuery)
{
    // The query has its WHERE on a line of its own and already has an ORDER BY. The cases show
    // that a filter joins the existing conditions with AND ahead of the ORDER BY, and that a sort
    // replaces the old one, while an empty sort keeps it. A query with neither clause gets new
    // ones at its end.
    const QString where = "SELECT A, B\r\nFROM T\r\nWHERE\r\nT.X = 1\r\nORDER BY A";
    struct Case {
        QString query, filter, sort, merged;
    } cases[] = {
        {where, "T.Y = 2", "", "SELECT A, B\r\nFROM T\r\nWHERE\r\nT.X = 1\r\nAND T.Y = 2\r\nORDER BY A"},
        {where, "T.Y = 2", "B", "SELECT A, B\r\nFROM T\r\nWHERE\r\nT.X = 1\r\nAND T.Y = 2\r\nORDER BY B"},
        {where, "", "B DESC", "SELECT A, B\r\nFROM T\r\nWHERE\r\nT.X = 1\r\nORDER BY B DESC"},
        {"SELECT A FROM T", "", "A", "SELECT A FROM T\r\nORDER BY A"},
        {"SELECT A FROM T", "A > 1", "A", "SELECT A FROM T\r\nWHERE A > 1\r\nORDER BY A"},
        {"SELECT A FROM T", "A > 1", "", "SELECT A FROM T\r\nWHERE A > 1"},
        {"SELECT A FROM T", "", "", "SELECT A FROM T"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWCrystalMergeQuery(c.query, c.filter, c.sort), c.merged) << c.query.toStdString() << " / "
                                                                            << c.filter.toStdString() << " / "
                                                                            << c.sort.toStdString();
    // The list runs across the line break and stops at FROM. Back quotes are stripped, but double
    // quotes stay on the name.
    EXPECT_EQ(TWCrystalQueryFields("SELECT \"CONTACT1\".\"COMPANY\", `CONTACT1`.`CITY`,\r\n  CONTACT1.ZIP\r\nFROM x"),
              (QStringList{"\"CONTACT1\".\"COMPANY\"", "CONTACT1.CITY", "CONTACT1.ZIP"}));
}

TEST_F(CrystalReport, TheRuntimeIsLookedForByItsProgIdsInOrder)
{
    EXPECT_FALSE(report->GetCrystalObject()) << "nothing registered: no wait, a clear reason";
    EXPECT_EQ(report->m_cErrorMessage, "The Crystal Reports runtime is not installed.");
    EXPECT_EQ(report->m_cCrystalProgID, "CrystalRuntime.Application.8.5") << "every ProgID tried once";
    EXPECT_EQ(report->progIds(), (QStringList{"CrystalRuntime.Application.8.5", "CrystalRuntime.Application.10",
                                              "CrystalRuntime.Application.9"}));

    // A new object makes a search of its own; the first one has already been through its ProgIDs.
    auto fresh = xb::create<TWReportCrystal>();
    registerProgId("CrystalRuntime.Application.9");
    ASSERT_TRUE(fresh->GetCrystalObject());
    EXPECT_EQ(fresh->m_cCrystalProgID, "CrystalRuntime.Application.9");
    EXPECT_EQ(fresh->m_oCrystal.toObject(), &runtime);

    // Registered but no server to make: the same reason.
    auto missing = xb::create<TWReportCrystal>();
    registerProgId("CrystalRuntime.Application");
    // Version 9 is still registered and still has its server at this point. The failure therefore
    // shows that the search settles on the first registered ID and does not move on when no object
    // comes of it.
    EXPECT_FALSE(missing->GetCrystalObject());
    EXPECT_EQ(missing->m_cCrystalProgID, "CrystalRuntime.Application");
}

TEST_F(CrystalReport, TablesAreLoggedOnToTheirDataSources)
{
    FakeTable* orders = table("ORDERS", 2, "salesold.dbo.ORDERS");
    orders->LogOnDatabaseName = "salesold";
    orders->LogOnServerName = "OLDSERVER";
    FakeTable* contacts = table("CONTACT1", 1, "C:\\old\\contact1.dbf");
    FakeTable* customers = table("CUSTOMERS", 1);
    FakeTable* unknown = table("ELSEWHERE", 2, "x.y");
    report->ConnectToDatabase(Value(xb::ObjectRef(&runtime.report)), Value(xb::ObjectRef(&engine)));
    // Only the database part in front changes, from "salesold" to "sales"; the owner and the table
    // name stay.
    EXPECT_EQ(orders->Location, "sales.dbo.ORDERS");
    EXPECT_EQ(orders->logOn, "SalesDsn|sales|rep|pw") << "an ODBC source logs on by its DSN";
    EXPECT_EQ(contacts->Location, "/data/gm/demo/");
    EXPECT_EQ(customers->Location, "/data/gm") << "no path: the source's database";
    EXPECT_TRUE(contacts->logOn.isEmpty());
    EXPECT_EQ(unknown->Location, "x.y");
    EXPECT_TRUE(unknown->logOn.isEmpty()) << "a table the dictionary does not know keeps its own logon";

    // Without a DSN: the source's server, or the table's own for an ODBC
    // DLL, or the source's database for a server name with a backslash.
    orders->Name = "ORDERS";
    // Moves ORDERS to the database whose source has no DSN. The key is in upper case because the
    // map is used directly here.
    cursors.items["ORDERS"]->setProperty("cDatabase", "Local");
    // The source's server is empty, so the first case logs on with an empty server. The ODBC DLL
    // keeps the table's own "SRV", and "HOST\INST" gives way to the source's database "/data/gm".
    // User and password stay empty in all three, as this source has none.
    for (const auto& [dll, server, expected] : {std::tuple<QString, QString, QString>{"crdb_ado.dll", "SRV", "|/data/gm||"},
                                                {"crdb_odbc.dll", "SRV", "SRV|/data/gm||"},
                                                {"crdb_ado.dll", "HOST\\INST", "/data/gm|/data/gm||"}}) {
        orders->DllName = dll;
        orders->LogOnServerName = server;
        report->ConnectToDatabase(Value(xb::ObjectRef(&runtime.report)), Value(xb::ObjectRef(&engine)));
        EXPECT_EQ(orders->logOn, expected) << dll.toStdString();
    }
}

TEST_F(CrystalReport, TheFieldListBecomesReportColumns)
{
    makeDictionary();
    auto fields = collection<TWRFieldMetaData>(alias);
    xb::addProperty(&engine, "oFieldsCollection", Value(fields));
    QObject reportEngine;
    // The report is given the report engine and reaches the dictionary in two steps, through oData
    // and then oFieldsCollection.
    xb::addProperty(&reportEngine, "oData", Value(xb::ObjectRef(&engine)));
    auto columns = xb::create<TWRFieldCollection>();
    // The caller supplies this collection, and GetFieldsCollection fills it.
    report->m_oFieldsCollection = Value(columns);
    registerProgId("CrystalRuntime.Application.9");
    runtime.report.SQLQueryString = "SELECT \"CONTACT1\".\"COMPANY\", `CONTACT1`.`CITY`, X.NOTINDICTIONARY\r\nFROM CONTACT1";
    report->GetFieldsCollection(Value(xb::ObjectRef(&reportEngine)));
    EXPECT_EQ(runtime.opened, QFileInfo(dir.filePath("sales.rpt")).absoluteFilePath());
    // Three fields are selected, but X.NOTINDICTIONARY has no entry in the dictionary and gets no
    // column.
    ASSERT_EQ(columns->Count(), 2);
    // The query quotes both parts of this name, yet the column is found under the plain name.
    const Value company = columns->Item(Value("CONTACT1.COMPANY"));
    ASSERT_TRUE(company.toObject());
    EXPECT_EQ(xb::getProperty(company.toObject(), u"cCaption").toString(), "Company");
    EXPECT_EQ(xb::getProperty(company.toObject(), u"nOrder").toInt(), 1);
    EXPECT_EQ(xb::getProperty(columns->Item(Value("CONTACT1.CITY")).toObject(), u"nOrder").toInt(), 2);
    EXPECT_TRUE(xb::getProperty(company.toObject(), u"oCollection").isNull()) << "detached from the dictionary";
}

TEST_F(CrystalReport, AFileRunMergesTheQueryAndExports)
{
    registerProgId("CrystalRuntime.Application.9");
    runtime.report.SQLQueryString = "SELECT A FROM T\r\nWHERE\r\nT.X = 1";
    // The doubled quote must reach the merged query exactly as it stands here.
    report->m_cFilter = "T.Y = 'O''Brien'";
    report->m_cSortExpr = "A";
    report->m_cHeader = "=upper('not evaluated')";
    report->m_dReportDate = Value(QDate::currentDate());
    report->m_cOutput = "FILE";
    report->m_cOutputFileType = "31";
    report->m_cOutputFileName = dir.filePath("out.pdf");
    EXPECT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
    EXPECT_TRUE(runtime.report.discarded);
    EXPECT_EQ(runtime.report.SQLQueryString, "SELECT A FROM T\r\nWHERE\r\nT.X = 1\r\nAND T.Y = 'O''Brien'\r\nORDER BY A");
    // A header that looks like an expression goes into the title as plain text.
    EXPECT_EQ(runtime.report.ReportTitle, "=upper('not evaluated')");
    EXPECT_TRUE(runtime.report.PrintDate.isNull()) << "today's date is left to the runtime";
    EXPECT_EQ(xb::getProperty(&runtime.report.options, u"DestinationType").toInt(), 1);
    EXPECT_EQ(xb::getProperty(&runtime.report.options, u"FormatType").toInt(), 31);
    EXPECT_EQ(xb::getProperty(&runtime.report.options, u"XMLFileName").toString(), dir.filePath("out.pdf"));
    // Exactly one entry: the export runs without a prompt, and no printer is chosen for a file.
    EXPECT_EQ(runtime.report.calls, QStringList{"Export 0"});

    // An exception of the runtime becomes the report's reason.
    runtime.report.failExport = true;
    // A date other than today's is passed on. It is set before the export fails, so the last check
    // still finds it in the fake.
    report->m_dReportDate = Value(QDate(2008, 6, 30));
    EXPECT_FALSE(report->PrintReport());
    EXPECT_TRUE(report->m_cErrorMessage.startsWith("Crystal Reports reported an error:\r\n\r\n"))
        << report->m_cErrorMessage.toStdString();
    // The runtime's own text follows the heading, with the error number in brackets after it.
    EXPECT_TRUE(report->m_cErrorMessage.contains("The export format is not installed. (1429)"))
        << report->m_cErrorMessage.toStdString();
    EXPECT_EQ(runtime.report.PrintDate.toDate(), QDate(2008, 6, 30));
}

TEST_F(CrystalReport, APrinterRunPrintsTheChosenPagesOnTheProgramsPrinter)
{
    registerProgId("CrystalRuntime.Application.9");
    report->m_cOutput = "PRINTER";
    report->m_nStartPage = 2;
    report->m_nEndPage = 3;
    EXPECT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
    ASSERT_EQ(runtime.report.calls.size(), 3);
    EXPECT_TRUE(runtime.report.calls[0].startsWith("SelectPrinter"));
    EXPECT_EQ(runtime.report.calls[1], "PrintOut 0 1 1 2 3");
    // The printer is chosen before the job and again after it, so with no printer set in the
    // program the first and last entries are the same.
    EXPECT_EQ(runtime.report.calls[2], runtime.report.calls[0]) << "directed to the default printer again";

    // A printer chosen in Print setup takes the job; the default comes back after it.
    runtime.report.calls.clear();
    xb::report::setCurrentPrinter("Accounts laser");
    const bool printed = report->PrintReport();
    // The chosen printer is a setting of the whole program, so it is put back before any check can
    // end the test early; the result is kept in printed until then.
    xb::report::setCurrentPrinter(QString());
    EXPECT_TRUE(printed) << report->m_cErrorMessage.toStdString();
    ASSERT_EQ(runtime.report.calls.size(), 3);
    EXPECT_EQ(runtime.report.calls[0], "SelectPrinter Accounts laser");
    // Where the machine has no printer the default name is empty, and the comparison still holds.
    EXPECT_EQ(runtime.report.calls[2], "SelectPrinter " + QPrinterInfo::defaultPrinterName());
}

#include "test_twrcrystal.moc"

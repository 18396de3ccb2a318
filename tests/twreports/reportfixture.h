#pragma once
// The report engine over a reports table in a private folder, with stand-ins
// for what other libraries give a run: a data engine that records its calls
// and builds its cursor through the local SQL engine over the sample GoldMine
// contacts, a report class that records its hooks and a writer that records
// what it was asked to write.

#include "twreports/twrengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrreport.h"

#include "tests/support/tablerows.h"
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"

#include "platform/runtime/object.h"
#include "platform/sql/localsql.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

namespace twtest {

// Every stand-in writes its calls here, in order.
inline QStringList& runLog()
{
    // A static inside an inline function is one list for the whole program, made on first use.
    static QStringList log;
    return log;
}

// Its state is exposed as properties so that code knowing the object only by property name can
// read and set it.
class RecordingDataEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cCursor2 MEMBER cCursor2)
    Q_PROPERTY(QString cSortExpr MEMBER cSortExpr)
    Q_PROPERTY(QString cSortDisplay MEMBER cSortDisplay)
    Q_PROPERTY(QString cErrorMessage MEMBER cErrorMessage)
    Q_PROPERTY(xb::Value oQuery MEMBER oQuery)
    Q_PROPERTY(xb::Value oUtility MEMBER oUtility)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)
    Q_PROPERTY(QString cDataGroup MEMBER cDataGroup)
    Q_PROPERTY(QString cSQLSelect MEMBER cSQLSelect)
    Q_PROPERTY(bool lRefreshData MEMBER lRefreshData)

public:
    QString cCursor2, cSortExpr, cSortDisplay, cErrorMessage, cDataGroup, cSQLSelect;
    xb::Value oQuery = xb::Value::null(), oUtility = xb::Value::null(), oFieldsCollection = xb::Value::null();
    bool lRefreshData = false;

    // What the next run does: the table to read and its columns, or a failure.
    static inline QString table;
    static inline QString columns = QStringLiteral("company, contact, city");
    static inline QString failWith;
    // When set, CreateCursor writes this text into the query's cFilter and cDisplay, standing for
    // a filter that changes while the data is being fetched.
    static inline QString changeFilterTo;

    Q_INVOKABLE bool SetupDataEnvironment(const xb::Value&, const xb::Value&, bool)
    {
        runLog() << QStringLiteral("SetupDataEnvironment");
        return true;
    }
    Q_INVOKABLE bool CreateCursor(const xb::Value&, const xb::Value&)
    {
        runLog() << QStringLiteral("CreateCursor");
        // The filter changes before the failure check, so a test can combine a changed filter with
        // a failed run.
        if (!changeFilterTo.isEmpty() && oQuery.isObject()) {
            xb::setProperty(oQuery.toObject(), u"cFilter", xb::Value(changeFilterTo));
            xb::setProperty(oQuery.toObject(), u"cDisplay", xb::Value(changeFilterTo));
        }
        // A failure leaves before any table is opened, so cCursor2 and the sort texts keep their
        // earlier values.
        if (!failWith.isEmpty()) {
            cErrorMessage = failWith;
            return false;
        }
        xb::DataSession& s = xb::currentSession();
        // An open CONTACT1 is reused, so a new value of table takes effect only once that alias is
        // closed.
        if (!s.findAlias(u"CONTACT1"))
            s.use(table, QStringLiteral("CONTACT1"), 0, xb::OpenMode::Shared, true);
        // With the default columns the statement is: select company, contact, city from CONTACT1
        // order by company into cursor REPORTDATA.
        const auto r = xb::sql::executeSelect(QStringLiteral("select %1 from CONTACT1 order by company into cursor REPORTDATA").arg(columns));
        s.select(r.alias);
        // The alias comes from the result, not from the name in the statement, so the two need not
        // agree.
        cCursor2 = r.alias;
        cSortExpr = QStringLiteral("company");
        cSortDisplay = QStringLiteral("Company");
        return true;
    }
    // Only notes the call; the cursor stays open until something else closes it, such as closeAll
    // in TearDown.
    Q_INVOKABLE void CloseCursor() { runLog() << QStringLiteral("CloseCursor"); }
    // Scripts note their runs through the data engine.
    Q_INVOKABLE void Note(const QString& what) { runLog() << what; }
};

// BeforeCreateCursor passes on to the base class, while the other two hooks replace the base
// behaviour altogether.
class RecordingReport : public TWReport {
    Q_OBJECT
public:
    static inline QString prepareWarning;
    static inline bool prepareResult = true;

    bool BeforeCreateCursor(const xb::Value& e) override
    {
        runLog() << QStringLiteral("report.BeforeCreateCursor");
        return TWReport::BeforeCreateCursor(e);
    }
    void AfterCreateCursor(const xb::Value&, bool ok) override
    {
        runLog() << QStringLiteral("report.AfterCreateCursor(%1)").arg(ok ? "true" : "false");
    }
    bool PrepareReport() override
    {
        runLog() << QStringLiteral("report.PrepareReport");
        // The message is set whatever the result, so a test can have a warning with success or a
        // reason with failure. An empty prepareWarning clears any earlier message.
        m_cErrorMessage = prepareWarning;
        return prepareResult;
    }
};

// The writer of FILE output: records the cursor it was given.
class RecordingWriter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cErrorMessage MEMBER cErrorMessage)
    Q_PROPERTY(QString cReportName MEMBER cReportName)
    Q_PROPERTY(QString cOutputFileName MEMBER cOutputFileName)
    Q_PROPERTY(QString cHeader MEMBER cHeader)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)

public:
    QString cErrorMessage, cReportName, cOutputFileName, cHeader;
    xb::Value oFieldsCollection;
    static inline QString answer;    // the reason it reports
    static inline bool result = true;
    static inline int rows = -1;     // rows of the current work area when asked to write
    static inline QString alias;

    Q_INVOKABLE bool CreateFile()
    {
        // The writer looks at the work area selected at the moment of the call, which shows
        // whether the engine selected the right cursor. With no table in use there, alias is empty
        // and rows is -1.
        xb::DataSession& s = xb::currentSession();
        xb::WorkArea* a = s.areaIfUsed(s.selected());
        alias = a ? a->alias() : QString();
        rows = a ? a->table()->recordCount() : -1;
        runLog() << QStringLiteral("writer.CreateFile(%1)").arg(alias);
        cErrorMessage = answer;
        return result;
    }
};

// Registration under TWTest is what lets the class and library names in a reports record lead to
// these classes.
XB_REGISTER_CLASS(RecordingDataEngine, "TWTest");
XB_REGISTER_CLASS(RecordingReport, "TWTest");
XB_REGISTER_CLASS(RecordingWriter, "TWTest");

// The columns of a reports table record as the tests write them.
using Columns = std::map<QString, xb::Value>;

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        runLog().clear();
        RecordingDataEngine::failWith.clear();
        RecordingDataEngine::changeFilterTo.clear();
        RecordingReport::prepareWarning.clear();
        RecordingReport::prepareResult = true;
        RecordingWriter::answer.clear();
        RecordingWriter::result = true;
        RecordingWriter::rows = -1;
        RecordingWriter::alias.clear();
        // The data folder has to exist before the wizards table is built in it, and both paths
        // must be set before makeEngine copies them into the engine.
        QDir(dir.path()).mkpath("data");
        reportsTable = dir.filePath("data/Reports.dbf");
        wizardsTable = dir.filePath("data/TWRWizard.dbf");
        TWBuildShippedTable(sourceDir() + QStringLiteral("/data/wizards.tsv"), wizardsTable);
        engine = makeEngine();
    }
    void TearDown() override
    {
        // The engine is released while its tables are still open, and only then is the session
        // closed.
        release(engine);
        xb::currentSession().closeAll();
    }

    xb::Ref<TWReportEngine> makeEngine(const QString& cls = QStringLiteral("TWReportEngine"))
    {
        xb::Ref<TWReportEngine> e(xb::createObject(cls, QStringLiteral("TWReports")));
        e->m_cReportsTable = reportsTable;
        e->m_cWizardsTable = wizardsTable;
        return e;
    }
    // Empties the caller's reference and accepts an empty one, so a test may release the engine
    // itself and TearDown then does nothing more.
    static void release(xb::Ref<TWReportEngine>& e)
    {
        if (e)
            e->Release();
        e.reset();
    }

    // Appends a record to the reports table through the table engine.
    void addRecord(const QString& name, Columns extra = {})
    {
        // The first record creates the table, so a test that adds none runs without a reports
        // table.
        if (!QFile::exists(reportsTable))
            engine->CreateReportsTable(reportsTable);
        Columns c{{"REPORTNAME", xb::Value(name)},
                  {"REPORTCLS", xb::Value("RecordingReport")},
                  {"REPORTLIB", xb::Value("TWTest", xb::Type::Memo)},
                  {"REP_GROUP", xb::Value("Sales")},
                  {"DATACLS", xb::Value("RecordingDataEngine")},
                  {"DATALIB", xb::Value("TWTest", xb::Type::Memo)},
                  {"REP_TYPE", xb::Value("Q")}};
        // The caller's columns replace defaults of the same name, for example REP_TYPE. Keys are
        // compared by case, so they must be in capitals to replace one.
        for (auto& [k, v] : extra)
            c[k] = v;
        xb::DataSession& s = xb::currentSession();
        xb::WorkArea* a = s.findAlias(u"TWREPORTS");
        // A table already open as TWREPORTS is written through that work area and left open; only
        // a table opened here is closed again.
        xb::TablePtr t = a ? a->table() : xb::Table::open(reportsTable, xb::OpenMode::Shared);
        twtest::appendColumns(*t, c);
        if (!a)
            t->close();
    }
    static xb::Value bytes(const QByteArray& b) { return xb::Value::blob(b); }

    // A saved field list: rows of (name, caption, order, width, ...) with the
    // given number of columns.
    static QByteArray fieldRows(const QList<std::tuple<QString, int, int>>& fields, int columns = 26)
    {
        xb::Array a(int(fields.size()), columns);
        int r = 0;
        for (const auto& [name, order, group] : fields) {
            ++r;
            // The row holds 26 values, so columns may be 26 or fewer; a smaller number cuts the
            // row off at the right. For (CONTACT1.CITY, 1, 2) column 1 is CONTACT1.CITY, column 2
            // is CITY, column 3 is 1 and column 13, the group, is 2.
            const QList<xb::Value> row{xb::Value(name), xb::Value(name.section(u'.', 1)), xb::Value(order), xb::Value(20),
                                       xb::Value(false), xb::Value(false), xb::Value(false), xb::Value(0),
                                       xb::Value(QString()), xb::Value(QString()), xb::Value(-1), xb::Value(-1),
                                       xb::Value(group), xb::Value("N"), xb::Value(-1.0), xb::Value(-1.0),
                                       xb::Value(false), xb::Value(false), xb::Value(QString()), xb::Value(0),
                                       xb::Value(false), xb::Value(true), xb::Value(true), xb::Value("Cap"),
                                       xb::Value(true), xb::Value(2)};
            for (int c = 1; c <= columns; ++c)
                a.set(r, c, row[c - 1]);
        }
        return xb::saveArrayBytes(QStringLiteral("laFieldDef"), a);
    }
    // Each row is the sort expression followed by true for ascending.
    static QByteArray sortRows(const QList<std::pair<QString, bool>>& sorts)
    {
        xb::Array a(int(sorts.size()), 2);
        int r = 0;
        for (const auto& [name, asc] : sorts) {
            ++r;
            a.set(r, 1, xb::Value(name));
            a.set(r, 2, xb::Value(asc));
        }
        return xb::saveArrayBytes(QStringLiteral("laSortExpr"), a);
    }

    // The stored value of a column of a report's record, read from the file.
    xb::Value stored(const QString& report, const char* column)
    {
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r) || t->value(r, u"REPORTNAME").toString().trimmed() != report)
                continue;
            // The column must exist in the table, because its index is used unchecked on the next
            // line.
            const int f = t->fieldIndex(QString::fromLatin1(column));
            const xb::FieldDef& def = t->fields().at(f);
            // A binary memo is handed back as raw bytes, so saved arrays can be compared byte for
            // byte without passing through text.
            return def.isMemo() && def.binary ? xb::Value::blob(t->memoBytes(r, f)) : t->value(r, f);
        }
        return xb::Value::null();
    }

    void useSampleContacts()
    {
        sampledb::Options o;
        const sampledb::Installation gm = sampledb::writeInstallation(dir.filePath("gm"), o);
        RecordingDataEngine::table = gm.fullSetDir + QStringLiteral("CONTACT1.DBF");
    }

    // Declared first and therefore destroyed last, so the folder outlives the engine reference.
    QTemporaryDir dir;
    QString reportsTable, wizardsTable;
    xb::Ref<TWReportEngine> engine;
};

} // namespace twtest

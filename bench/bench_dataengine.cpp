// The data engine on the sample GoldMine database with 100,000 contacts: a
// whole CreateCursor of a two-table report with a filter and a sort
// (dictionary set up, SELECT written by the query engine, run through the
// native source into the raw cursor, result cursor made), next to the
// sqlite3 shell running the SELECT the engine sends on the same data already
// in SQLite; and the second run of the same report, served from the cache.
#include "twreports/twrdataengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twqueryengine.h"

#include "platform/table/session.h"
#include "tools/sampledb.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

using xb::Value;
using benchsupport::addRecord;

// Passed to the sample generator as the contact count. CONTACT1 and CONTACT2 are then copied to
// SQLite record for record, so both sides of the comparison grow together when this changes.
constexpr int kContacts = 100000;

// The function-local static asks for the folder on the first call and keeps the answer, so the
// dictionary, the tables and the SQLite file share one path for the life of the process.
QString folder()
{
    static const QString d = benchsupport::keptFolder(QStringLiteral("tw_bench_dataengine"));
    return d;
}

// Filled by makeData. Table names are appended to it directly, as in folder + "CONTACT1" + ".DBF",
// so it has to end with a path separator.
QString gDataFolder;
// The trimmed STATE of the first CONTACT1 record, taken while the rows are copied. Using a value
// from the data itself keeps the report filter from naming a state that the sample does not
// contain.
QString gState;

// Appends one field record to the dictionary. The name must have the form TABLE.COLUMN, because
// ALIAS is the part before the dot: CONTACT1.CITY is filed under CONTACT1. The type is fixed to C,
// so this helper suits character columns.
void field(const QString& alias, const QString& name, double len)
{
    addRecord(alias, {{"RECTYPE", Value(QStringLiteral("F"))},
                      {"OBJECTNAME", Value(name)},
                      {"ALIAS", Value(name.section(u'.', 0, 0))},
                      {"CAPTION", Value(name)},
                      {"FIELDEXPR", Value(name)},
                      {"FIELDTYPE", Value(QStringLiteral("C"))},
                      {"FIELDLEN", Value(len)},
                      {"REPORTABLE", Value(true)},
                      {"FILTERABLE", Value(true)},
                      {"SORTABLE", Value(true)}});
}

// The sample database, its dictionary and the SQLite copy, made once.
void makeData()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, and each call constructs a Report. The flag lets those later calls return
    // at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    sampledb::Options o;
    o.contacts = kContacts;
    o.historyPerContact = 1;
    const sampledb::Installation gm = sampledb::writeInstallation(folder() + QStringLiteral("/gm"), o);
    gDataFolder = gm.fullSetDir;

    const QString alias = benchsupport::newDictionary(folder(), gDataFolder);
    for (const char* t : {"CONTACT1", "CONTACT2"})
        addRecord(alias, {{"RECTYPE", Value(QStringLiteral("C"))},
                          {"OBJECTNAME", Value(QString::fromLatin1(t))},
                          {"ALIAS", Value(QString::fromLatin1(t))},
                          {"DATABASE", Value(QStringLiteral("GoldMine"))}});
    field(alias, QStringLiteral("CONTACT1.COMPANY"), 40);
    field(alias, QStringLiteral("CONTACT1.CITY"), 30);
    field(alias, QStringLiteral("CONTACT1.STATE"), 20);
    field(alias, QStringLiteral("CONTACT2.UINDUSTRY"), 25);
    // The relation record names the two tables and the expression on each side that must match,
    // here ACCOUNTNO with ACCOUNTNO. The report takes fields from both tables, and this is the
    // dictionary's statement of how their rows belong together.
    addRecord(alias, {{"RECTYPE", Value(QStringLiteral("R"))},
                      {"OBJECTNAME", Value(QStringLiteral("Details"))},
                      {"ALIAS1", Value(QStringLiteral("CONTACT1"))},
                      {"ALIAS2", Value(QStringLiteral("CONTACT2"))},
                      {"EXPR1", Value(QStringLiteral("CONTACT1.ACCOUNTNO"))},
                      {"EXPR2", Value(QStringLiteral("CONTACT2.ACCOUNTNO"))}});
    // The dictionary is complete at this point. Report later gives the engine a file path rather
    // than this alias, so the work area is not needed any more.
    xb::currentSession().closeAlias(alias);

    // The same rows in SQLite (values without their padding).
    const QString db = folder() + QStringLiteral("/gm.sqlite");
    // The folder can still hold the database of an earlier run, and CREATE TABLE would fail on
    // tables that already exist.
    QFile::remove(db);
    sqlite3* s = nullptr;
    sqlite3_open(db.toUtf8().constData(), &s);
    // The trailing BEGIN opens one transaction around both copies. Without it SQLite would commit
    // after each INSERT, which is very slow for this many rows.
    sqlite3_exec(s, "CREATE TABLE CONTACT1(ACCOUNTNO TEXT, COMPANY TEXT, CITY TEXT, STATE TEXT);"
                    "CREATE TABLE CONTACT2(ACCOUNTNO TEXT, UINDUSTRY TEXT); BEGIN",
                 nullptr, nullptr, nullptr);
    // Copies the named columns of one table. The INSERT lists no column names, so values land by
    // position and the order of columns must equal the order in CREATE TABLE above.
    const auto copy = [&](const char* table, const QStringList& columns) {
        const xb::TablePtr t = xb::Table::open(gDataFolder + QLatin1String(table) + QStringLiteral(".DBF"),
                                               xb::OpenMode::ReadOnly);
        // One placeholder per column: the four columns of CONTACT1 give VALUES(?,?,?,?).
        QStringList marks(columns.size(), QStringLiteral("?"));
        const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES(%2)")
                                   .arg(QLatin1String(table), marks.join(u','))
                                   .toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, sql.constData(), -1, &st, nullptr);
        // Record numbers start at 1 and run up to and including recordCount().
        for (int r = 1; r <= t->recordCount(); ++r) {
            QList<QByteArray> keep;
            for (int c = 0; c < columns.size(); ++c) {
                // The bytes need to exist just for the bind call, since SQLITE_TRANSIENT makes
                // SQLite take its own copy. Parameters count from 1 while the column list counts
                // from 0, hence c + 1.
                keep << t->value(r, columns[c]).toString().trimmed().toUtf8();
                sqlite3_bind_text(st, c + 1, keep.last().constData(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            // A stepped statement must be reset before new values can be bound to it for the next
            // record.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // Of the two tables copied, CONTACT1 is the one with a STATE column, so the table name is
        // checked before the value is read.
        if (gState.isEmpty() && QLatin1String(table) == u"CONTACT1")
            gState = t->value(1, u"STATE").toString().trimmed();
    };
    copy("CONTACT1", {"ACCOUNTNO", "COMPANY", "CITY", "STATE"});
    copy("CONTACT2", {"ACCOUNTNO", "UINDUSTRY"});
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// Holds one configured engine with its field and sort collections. engine is a plain pointer to
// the object in engineRef, so it must not be used after that reference is gone.
struct Report {
    xb::ObjectRef engineRef;
    TWDataEngine* engine = nullptr;
    xb::Ref<TWRFieldCollection> fields = xb::create<TWRFieldCollection>();
    xb::Ref<TWRSortCollection> sorts = xb::create<TWRSortCollection>();

    // makeData has to run first: it writes the dictionary and sets gState, which goes into the
    // filter at the end.
    Report()
    {
        makeData();
        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        engine->m_cMetaDataTable = folder() + QStringLiteral("/repmeta.dbf");
        // Pre-increment numbers the fields 1, 2 and 3 in list order, so COMPANY comes first and
        // UINDUSTRY last.
        int order = 0;
        for (const char* n : {"CONTACT1.COMPANY", "CONTACT1.CITY", "CONTACT2.UINDUSTRY"})
            qobject_cast<TWRField*>(fields->AddItem(Value(QString::fromLatin1(n))).toObject())->m_nOrder = ++order;
        qobject_cast<TWRSort*>(sorts->AddItem(Value(QStringLiteral("CONTACT1.COMPANY"))).toObject())->m_cFieldName =
            QStringLiteral("CONTACT1.COMPANY");
        engine->SetupDataEnvironment(Value(xb::ObjectRef(fields)), Value(xb::ObjectRef(sorts)));
        // The state goes in as a quoted literal: a gState of TX gives CONTACT1.STATE='TX'.
        engine->m_cStdFilter = QStringLiteral("CONTACT1.STATE='") + gState + u'\'';
    }
    // Closes the session's tables as well as releasing the engine, because the session is shared
    // and the next Report should not start with work areas left from this one.
    ~Report()
    {
        engine->Release();
        xb::currentSession().closeAll();
    }
};

void CreateCursor(benchmark::State& state)
{
    Report r;
    r.engine->CreateCursor(Value()); // the tables are opened once, as for any later report
    int rows = 0;
    for (auto _ : state) {
        r.engine->CloseCursor(); // the raw cursor is gone: the SELECT runs again
        if (!r.engine->CreateCursor(Value()))
            state.SkipWithError(r.engine->m_cErrorMessage.toStdString().c_str());
        // m_cCursor2 is the alias of the result cursor. Its record count is reported after the
        // loop, so a change in the amount of work shows beside the time.
        rows = xb::currentSession().findAlias(r.engine->m_cCursor2)->recordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(CreateCursor)->Unit(benchmark::kMillisecond);

// The untimed first call fills the cache. No CloseCursor comes between the calls, in contrast to
// CreateCursor above, so the timed ones repeat a request whose cursors still exist.
void CacheHit(benchmark::State& state)
{
    Report r;
    r.engine->CreateCursor(Value());
    for (auto _ : state)
        benchmark::DoNotOptimize(r.engine->CreateCursor(Value()));
}
BENCHMARK(CacheHit)->Unit(benchmark::kMicrosecond);

// The engine runs once, untimed, to have its SELECT text written. The timed part covers starting
// the sqlite3 process, opening the database and printing the rows as well as the query.
void ShellSameSelect(benchmark::State& state)
{
    Report r;
    r.engine->CreateCursor(Value());
    const QString select = r.engine->query()->m_cSQLSelect + u';';
    for (auto _ : state) {
        QProcess p;
        // The rows are still formatted by the shell, but nothing has to be read back through a
        // pipe.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {folder() + QStringLiteral("/gm.sqlite"), select});
        // With -1 the wait has no time limit; QProcess would otherwise give up after its default
        // of 30 seconds.
        p.waitForFinished(-1);
    }
}
BENCHMARK(ShellSameSelect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

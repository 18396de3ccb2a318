// GoldMine report queries over the sample installation with 100,000
// contacts, end to end through GoldMineDataEngine and the DBF-folder
// connection: a contact list with e-mail addresses (the CONTSUPP rows joined
// in locally) and the history summary CALHIST (pending activities and
// history with the durations converted). Beside each, the sqlite3 shell
// running the equivalent final SELECT over the same tables already loaded
// into an SQLite file.
#include "bench/goldminesample.h"
#include "source/goldminedataengine.h"
#include "source/goldminemeta.h"
#include "tests/source/dictionaryengine.h"
#include "tools/sampledb.h"
#include "twcommon/twbase.h"
#include "twquery/twqueryengine.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

using xb::Value;

namespace {

constexpr int kContacts = 100000;

const char* const kEmails = "select CONTACT1.COMPANY,CONTACT1.CONTACT,CONTACT1.EMAIL from CONTACT1";
const char* const kHistory = "select CALHIST.TYPE,CALHIST.RECTYPE,CALHIST.NUMBER1,CALHIST.DURATION,CALHIST.REF from CALHIST";

const char* const kShellEmails =
    "select c.COMPANY, c.CONTACT, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') from CONTACT1 c "
    "left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' and e.CONTACT = 'E-mail Address' "
    "and coalesce(e.LINKACCT, '') = '';";
const char* const kShellHistory =
    "select 'H', SRECTYPE, cast(DURATION as real), case when DURATION = '' or SRECTYPE = 'S' then 0 "
    "when instr(DURATION, ':') > 0 then cast(DURATION as integer) * 60 + cast(substr(DURATION, 4, 2) as integer) "
    "else cast(DURATION as real) * 60 end, REF from CONTHIST "
    "union all select 'P', RECTYPE, NUMBER1, DURATION, REF from CAL;";

// A table into SQLite: text trimmed, numbers as reals.
void loadIntoSqlite(sqlite3* db, const QString& path, const QString& name)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    QStringList cols, marks;
    for (const xb::FieldDef& f : t->fields()) {
        cols << f.name;
        marks << QStringLiteral("?");
    }
    sqlite3_exec(db, ("create table " + name + " (" + cols.join(',') + ")").toUtf8().constData(), nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("insert into " + name + " values (" + marks.join(',') + ")").toUtf8().constData(), -1, &st,
                       nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (int r = 1; r <= t->recordCount(); ++r) {
        for (int i = 0; i < cols.size(); ++i) {
            const Value v = t->value(r, cols[i]);
            if (v.isNumeric()) {
                sqlite3_bind_double(st, i + 1, v.toDouble());
                continue;
            }
            const QByteArray b = v.isNull() ? QByteArray() : v.toString().trimmed().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

// The edition's engine over the benchmark's own dictionary (the shipped one
// with the rows the reports need) instead of the shipped file or its saved
// copy.
class BenchEngine : public GoldMineDataEngine {
    Q_OBJECT
public:
    QString OpenMetaData() override { return TWQDataEngine::OpenMetaData(); }
};

// The installation, the edition's public objects, the engine and the
// SQLite copy, made once.
struct Installation : benchsupport::GoldMineSample {
    xb::Ref<BenchEngine> engine;
    QString sqlite;

    Installation() : GoldMineSample(kContacts, 2)
    {
        const QString file = dir.filePath("repmeta.dbf");
        const QString alias = GoldMineWriteDictionary(dictionarySource(), file);
        twtest::addDictionaryField(alias, "CALHIST", {{"RECTYPE", Value("C")}, {"ALIAS", Value("CALHIST")}});
        twtest::addDictionaryField(alias, "CONTACT1.EMAIL", {{"FIELDLEN", Value(80.0)}});
        xb::currentSession().closeAlias(alias);
        engine = xb::create<BenchEngine>();
        engine->m_cMetaDataTable = file;
        engine->Init();
        engine->CheckUtility();
        engine->CheckMetaData();
        engine->SetCollectionProperties();

        sqlite = dir.filePath("gm.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(sqlite.toUtf8().constData(), &db);
        for (const char* t : {"CONTACT1", "CONTSUPP", "CONTHIST"})
            loadIntoSqlite(db, xb::findFileNoCase(gm.fullSetDir, QString::fromLatin1(t) + ".DBF"), QString::fromLatin1(t));
        loadIntoSqlite(db, xb::findFileNoCase(gm.commonDir, "CAL.DBF"), "CAL");
        sqlite3_close(db);
    }
};

Installation& installation()
{
    // Lives for the whole run; its folder (hundreds of MB) is removed at exit.
    static QString folder;
    static Installation* i = [] {
        auto* made = new Installation;
        folder = made->dir.path();
        std::atexit([] { QDir(folder).removeRecursively(); });
        return made;
    }();
    return *i;
}

void runReport(benchmark::State& state, const char* select)
{
    if (!Installation::haveDictionarySource(state))
        return;
    Installation& i = installation();
    int rows = 0;
    for (auto _ : state) {
        const bool ok = i.engine->ExecuteSQLSelect(QString::fromLatin1(select), QStringLiteral("RESULT"));
        xb::WorkArea* a = xb::currentSession().findAlias(u"RESULT");
        rows = ok && a ? a->recordCount() : -1;
        if (a)
            xb::currentSession().closeAlias(u"RESULT");
    }
    state.counters["rows"] = rows;
}

void runShell(benchmark::State& state, const char* select)
{
    if (!Installation::haveDictionarySource(state))
        return;
    Installation& i = installation();
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {i.sqlite, QString::fromLatin1(select)});
        p.waitForFinished(-1);
    }
}

void ContactEmails(benchmark::State& state) { runReport(state, kEmails); }
void ShellContactEmails(benchmark::State& state) { runShell(state, kShellEmails); }
void HistorySummary(benchmark::State& state) { runReport(state, kHistory); }
void ShellHistorySummary(benchmark::State& state) { runShell(state, kShellHistory); }

BENCHMARK(ContactEmails)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ShellContactEmails)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HistorySummary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ShellHistorySummary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

#include "bench_goldminequery.moc"

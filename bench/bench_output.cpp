// The delimited writer exporting one million history rows from the current
// work area, next to the sqlite3 shell writing the same rows to a CSV file
// (.mode csv) in the same run.
#include "twreports/twrfields.h"
#include "twreports/twroutputtext.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <random>

namespace {

// Exports the same million history rows to CSV by two routes, TWROutputDelimited over a DBF table
// and the sqlite3 shell over an SQLite file. makeData() must run before either, and writes both
// files row by row from the same random values. The files stay in a fixed temporary folder, so a
// later run can reuse them. kColumns describes the table and also the report fields handed to the
// writer.
constexpr int kRows = 1000000;

// The folder is created on the first call only; its fixed name is what lets the data outlive the
// process.
QString benchDir()
{
    static const QString d = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tw_bench_output");
        QDir().mkpath(p);
        return p;
    }();
    return d;
}

struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
    const char* caption;
};
// The order is binding: makeData() appends its values by position, so a column added or moved here
// needs the same change there and in the SQLite table.
const Column kColumns[] = {{"ACCOUNTNO", 'C', 20, 0, "Account"}, {"ONDATE", 'D', 8, 0, "Date"},
                           {"USERID", 'C', 8, 0, "User"},       {"REF", 'C', 80, 0, "Reference"},
                           {"DURATION", 'N', 8, 2, "Duration"}, {"COMPLETED", 'L', 1, 0, "Done"}};

// The history table and the same rows in an SQLite file, made once.
void makeData()
{
    static bool made = false;
    // Two guards work together: this flag spares the second benchmark the check, and the test of
    // the files below spares a later process the generation.
    if (made)
        return;
    made = true;
    const QString dbf = benchDir() + QStringLiteral("/history.dbf");
    const QString db = benchDir() + QStringLiteral("/history.sqlite");
    // The record count shows up a DBF left short by an interrupted run or made with another kRows;
    // both files are then written again.
    if (QFile::exists(dbf) && QFile::exists(db)
        && xb::Table::open(dbf, xb::OpenMode::ReadOnly)->recordCount() == kRows)
        return;
    QList<xb::FieldDef> defs;
    for (const Column& c : kColumns)
        defs.append(xb::FieldDef(QString::fromLatin1(c.name), c.type, c.width, c.decimals));
    // CREATE TABLE would fail on a file that already holds the table.
    QFile::remove(db);
    sqlite3* s = nullptr;
    sqlite3_open(db.toUtf8().constData(), &s);
    sqlite3_exec(s, "CREATE TABLE history(accountno TEXT, ondate TEXT, userid TEXT, ref TEXT, duration REAL, completed TEXT)",
                 nullptr, nullptr, nullptr);
    // One transaction around all inserts, since otherwise SQLite would commit each row on its own.
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO history VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
    xb::TablePtr t = xb::Table::create(dbf, defs, xb::TableFormat::DBase3);
    // The fixed seed gives the same rows whenever the data is made again. The order of the rng()
    // calls below is part of that, so a new call in between changes every later value.
    std::mt19937 rng(11);
    // Two of the texts contain a comma and one also quotes, so that the CSV output has to deal
    // with both.
    static const char* refs[] = {"Called about the renewal, left a message", "Sent \"Q4\" price list, follow up",
                                 "Meeting at the office", "Demo of the new release"};
    for (int i = 0; i < kRows; ++i) {
        // Padded to nine digits: 42 becomes A000000042.
        const QString account = QStringLiteral("A%1").arg(rng() % 50000, 9, 10, QLatin1Char('0'));
        const QDate date = QDate(2015, 1, 1).addDays(rng() % 3000);
        const QString user = QStringLiteral("USER%1").arg(rng() % 40);
        const QString ref = QString::fromLatin1(refs[rng() % 4]);
        // Runs from 0.00 to 999.99, which fits the N 8,2 column.
        const double duration = double(rng() % 100000) / 100.0;
        const bool done = rng() % 2;
        t->append({xb::Value(account), xb::Value(date), xb::Value(user), xb::Value(ref), xb::Value(duration),
                   xb::Value(done)});
        const QByteArray a = account.toLatin1(), d = date.toString(QStringLiteral("MM/dd/yyyy")).toLatin1(),
                         u = user.toLatin1(), r = ref.toLatin1();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes; the literal bound for the
        // last column lives for the whole program and needs none.
        sqlite3_bind_text(ins, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, r.constData(), int(r.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 5, duration);
        sqlite3_bind_text(ins, 6, done ? "Y" : "N", 1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
    t->close();
}

void BM_DelimitedExport(benchmark::State& state)
{
    makeData();
    xb::DataSession& s = xb::currentSession();
    s.use(benchDir() + QStringLiteral("/history.dbf"), QStringLiteral("Q_HISTORY"), 0, xb::OpenMode::ReadOnly);
    auto fields = xb::create<TWRFieldCollection>();
    for (const Column& c : kColumns) {
        // The item is added under the name with the H. prefix, while cCursorFieldName holds the
        // bare column name found in the work area.
        QObject* f = fields->AddItem(xb::Value(QStringLiteral("H.") + QString::fromLatin1(c.name))).toObject();
        xb::setProperty(f, u"cCursorFieldName", xb::Value(QString::fromLatin1(c.name)));
        xb::setProperty(f, u"cFieldType", xb::Value(QString(QChar::fromLatin1(c.type))));
        xb::setProperty(f, u"nFieldLen", xb::Value(c.width));
        xb::setProperty(f, u"cCaption", xb::Value(QString::fromLatin1(c.caption)));
        xb::setProperty(f, u"nWidth", xb::Value(c.width));
    }
    for (auto _ : state) {
        // Each pass gets a new writer, so nothing carries over from the last one, and writes to
        // the same file name.
        auto w = xb::create<TWROutputDelimited>();
        w->m_oFieldsCollection = xb::Value(fields);
        w->m_cOutputFileName = benchDir() + QStringLiteral("/history.csv");
        if (!w->CreateFile())
            state.SkipWithError("the export failed");
        w->Release();
    }
    s.closeAlias(u"Q_HISTORY");
    // Lets the report show rows per second, so the two sides compare directly.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellCsv(benchmark::State& state)
{
    makeData();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed (Debian package sqlite3)");
        return;
    }
    const QString out = benchDir() + QStringLiteral("/history_sqlite.csv");
    for (auto _ : state) {
        QProcess p;
        // The shell runs each argument after the file name as one command, in order. The .once
        // must come right before the SELECT, because it redirects the output of the next statement
        // only.
        p.start(shell, {benchDir() + QStringLiteral("/history.sqlite"), QStringLiteral(".headers on"),
                        QStringLiteral(".mode csv"), QStringLiteral(".once ") + out,
                        QStringLiteral("SELECT * FROM history;")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError("the sqlite3 shell failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

// The shell works in a child process whose CPU time is not counted here, so both sides are
// measured by wall clock.
BENCHMARK(BM_DelimitedExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();

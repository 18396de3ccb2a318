// Scan and index speed of the table engine on a one-million-record table,
// each next to its yardstick in the same run: reading the file's bytes for
// the scan, SQLite creating the same index for the tag. Appends in exclusive
// use, which write the header's count after every record, next to plain
// writes of the records alone and of records and count.
#include "platform/table/recordview.h"
#include "platform/table/session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Times scanning, indexing and appending in the table engine, each beside a simpler operation that
// serves as its measure. The scans and the index build share one generated DBF file, made on first
// use and kept in the temporary folder for later runs. Two scans read the same two fields, one
// through value objects and one through a record view, and both publish their sum so that the
// results can be compared. The append benchmarks write files of their own and start them anew in
// each pass.
constexpr int kRecords = 1000000;

QString benchDir()
{
    static const QString d = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tw_bench_table");
        QDir().mkpath(p);
        return p;
    }();
    return d;
}

// Makes names such as "bert schulz 42". Upper and lower case initials are mixed, so an index on
// UPPER(NAME) orders them differently from the raw bytes. The longest possible name has 21
// characters and fits the 40-wide field; with 6,400,000 combinations, duplicates can still occur.
QString name(std::mt19937& rng)
{
    static const char* first[] = {"Anna", "bert", "Carla", "dieter", "Emil", "frieda", "Gustav", "hanna"};
    static const char* last[] = {"Meier", "schulz", "Becker", "hoffmann", "Wagner", "koch", "Richter", "klein"};
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(first[rng() % 8]), QLatin1String(last[rng() % 8])).arg(rng() % 100000);
}

// The table (and the same rows in SQLite) made once per run.
const QString& tablePath()
{
    static const QString path = [] {
        const QString p = benchDir() + QStringLiteral("/contacts.dbf");
        // An existing file is used only if it holds exactly kRecords records, so one cut short by
        // a stopped run, or made with another count, is built again.
        if (QFile::exists(p) && xb::Table::open(p, xb::OpenMode::ReadOnly)->recordCount() == kRecords)
            return p;
        xb::TablePtr t = xb::Table::create(p, {{"NAME", 'C', 40}, {"AMOUNT", 'N', 12, 2}, {"CITY", 'C', 20},
                                                {"SINCE", 'D'}},
                                           xb::TableFormat::DBase3);
        std::mt19937 rng(7);
        // The braced list is evaluated from left to right, so name, amount and date draw from the
        // generator in a fixed order and the seed gives the same table each time.
        for (int i = 0; i < kRecords; ++i)
            t->append({xb::Value(name(rng)), xb::Value(double(rng() % 1000000) / 100.0), xb::Value("Berlin"),
                       xb::Value(QDate(2000, 1, 1).addDays(rng() % 9000))});
        t->close();
        return p;
    }();
    return path;
}

void RawRead(benchmark::State& state)
{
    const QString p = tablePath();
    // Allocated once outside the loop and left uninitialized, as each read overwrites it; the
    // timing covers opening and reading only.
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        qint64 total = 0;
        while (qint64 n = f.read(buf.data(), buf.size()))
            total += n > 0 ? n : 0;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);

void ScanTwoFields(benchmark::State& state)
{
    const QString p = tablePath();
    for (auto _ : state) {
        // The table is opened anew in each pass, so opening is part of the scan time, as it is in
        // RawRead.
        xb::TablePtr t = xb::Table::open(p, xb::OpenMode::ReadOnly);
        double sum = 0;
        qsizetype chars = 0;
        // Record numbers start at 1 and run up to the count itself, while field numbers start at
        // 0: 0 is NAME, 1 is AMOUNT.
        for (int r = 1; r <= t->recordCount(); ++r) {
            chars += t->value(r, 0).toString().size();
            sum += t->value(r, 1).toDouble();
        }
        state.counters["sum"] = sum; // the same in both scans
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(ScanTwoFields)->Unit(benchmark::kMillisecond);

// The same through a record view: the name as its stored bytes (no string),
// the amount parsed from its digits, no value objects.
void ScanTwoFieldsViewed(benchmark::State& state)
{
    const QString p = tablePath();
    for (auto _ : state) {
        xb::TablePtr t = xb::Table::open(p, xb::OpenMode::ReadOnly);
        xb::RecordView v(*t);
        double sum = 0;
        qsizetype chars = 0;
        for (int r = 1; r <= t->recordCount(); ++r) {
            // The view stands on one record at a time, so it has to be moved before the fields are
            // read.
            v.moveTo(r);
            chars += v.storedText(0).size();
            sum += v.number(1);
        }
        state.counters["sum"] = sum; // before DoNotOptimize, which may leave a double's register changed
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(ScanTwoFieldsViewed)->Unit(benchmark::kMillisecond);

void IndexUpperName(benchmark::State& state)
{
    const QString p = tablePath();
    xb::DataSession& s = xb::currentSession();
    for (auto _ : state) {
        // Opening is timed together with building the tag; only closing the area is left out.
        const int area = s.use(p, QStringLiteral("C"), 0, xb::OpenMode::ReadOnly);
        s.area(area).indexOn(QStringLiteral("UPPER(NAME)"), QStringLiteral("NAME"));
        benchmark::DoNotOptimize(s.area(area).recNo());
        state.PauseTiming();
        s.closeArea(area);
        state.ResumeTiming();
    }
}
BENCHMARK(IndexUpperName)->Unit(benchmark::kMillisecond);

void SqliteIndexUpperName(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // The database lives in memory, so building the index costs SQLite no disk access.
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE c(name TEXT, amount REAL, city TEXT, since TEXT)", nullptr, nullptr, nullptr);
    // One transaction around the inserts, committed before the timed loop, so that each CREATE
    // INDEX below runs as a transaction of its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO c VALUES(?,?,?,?)", -1, &ins, nullptr);
    std::mt19937 rng(7);
    for (int i = 0; i < kRecords; ++i) {
        const QByteArray n = name(rng).toUtf8();
        sqlite3_bind_text(ins, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 2, double(rng() % 1000000) / 100.0);
        sqlite3_bind_text(ins, 3, "Berlin", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, "20000101", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "CREATE INDEX cu ON c(upper(name))", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // The index has to go before the next pass, where CREATE INDEX would fail on a name
        // already in use. Dropping it is kept out of the time.
        sqlite3_exec(db, "DROP INDEX cu", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(SqliteIndexUpperName)->Unit(benchmark::kMillisecond);

constexpr int kAppends = 100000;

void AppendExclusive(benchmark::State& state)
{
    const QString p = benchDir() + QStringLiteral("/appends.dbf");
    for (auto _ : state) {
        state.PauseTiming();
        xb::TablePtr t = xb::Table::create(p, {{"NAME", 'C', 40}, {"AMOUNT", 'N', 12, 2}}, xb::TableFormat::DBase3);
        // The record is encoded once, before the clock starts again. The loop then appends the
        // same finished bytes, so it measures writing and not the conversion of values.
        const QByteArray rec = [&] {
            QByteArray r = t->blankRecordBytes();
            t->encodeValue(r.data(), 0, xb::Value("Anna Meier 4711"));
            t->encodeValue(r.data(), 1, xb::Value(12.5));
            return r;
        }();
        state.ResumeTiming();
        for (int i = 0; i < kAppends; ++i)
            t->appendRecord(rec);
        // Closing is inside the timed part, so work put off until then is counted too.
        t->close();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(AppendExclusive)->Unit(benchmark::kMillisecond);

// The yardsticks: the same record bytes written with one pwrite each, and
// with a second small pwrite of a count at the file's start.
void rawAppends(benchmark::State& state, bool withCount)
{
    const QByteArray path = QFile::encodeName(benchDir() + QStringLiteral("/raw_appends.bin"));
    // 40 and 12 are the field widths used in AppendExclusive. The buffer is 54 bytes but the
    // records lie 53 apart, so each write covers the last byte of the one before: record 0 fills
    // offsets 98 to 151, and record 1 starts at 151.
    const QByteArray rec(1 + 40 + 12 + 1, ' ');
    for (auto _ : state) {
        // O_TRUNC empties the file, so each pass grows it from nothing, as AppendExclusive does
        // with its new table.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int i = 0; i < kAppends; ++i) {
            // pwrite carries its own offset, so the count can be written at the start between two
            // records without any seek.
            benchmark::DoNotOptimize(::pwrite(fd, rec.constData(), size_t(rec.size()), 98 + qint64(i) * 53));
            if (withCount)
                benchmark::DoNotOptimize(::pwrite(fd, &i, 4, 4));
        }
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
void RawRecordWrites(benchmark::State& state) { rawAppends(state, false); }
// The difference from RawRecordWrites is the price of the second small write per record.
void RawRecordAndCountWrites(benchmark::State& state) { rawAppends(state, true); }
BENCHMARK(RawRecordWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRecordAndCountWrites)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

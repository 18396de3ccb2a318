// A local filter over one million records of a cursor in memory, parsed
// once and evaluated per record, against SQLite evaluating the same
// predicate over the same rows.

#include "platform/lang/datacontext.h"
#include "platform/lang/evaluator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

namespace {

constexpr int Rows = 1000000;
// Fixes the record layout: the flag is byte 0, the city bytes 1 to 20 and the date bytes 21 to 28,
// 29 bytes in all.
constexpr int CityWidth = 20;
// Three of the eight entries are spellings of Boston, so 3 of 8 records pass the city test, and
// they do so only if case is ignored.
const char* const Cities[] = {"Boston", "Chicago", "boston", "Denver", "New York", "Austin", "BOSTON", "Seattle"};

// Records in DBF layout: deleted flag, CITY C(20), LASTDATE D (YYYYMMDD).
struct Cursor : xb::DataContext {
    std::vector<QByteArray> records;
    // Zero-based index of the current record. The filter loop moves it, and fieldValue reads
    // whichever record it points to.
    int row = 0;

    Cursor()
    {
        records.reserve(Rows);
        const QDate base(2001, 1, 1);
        for (int i = 0; i < Rows; ++i) {
            // Starts as all blanks, so the flag byte means not deleted and the city is padded. The
            // replacements below keep the length, since each puts in as many bytes as it takes
            // out.
            QByteArray r(1 + CityWidth + 8, ' ');
            const QByteArray city(Cities[i % 8]);
            r.replace(1, city.size(), city);
            // Steps by 7 days and wraps at 1500: record 0 has 2001-01-01, and record 215 has day
            // 1505 % 1500 = 5, or 2001-01-06. The dates reach into February 2005, so the year 2003
            // in the filter selects a part of them.
            r.replace(1 + CityWidth, 8, base.addDays((i * 7) % 1500).toString(QStringLiteral("yyyyMMdd")).toLatin1());
            records.push_back(r);
        }
    }
    // Returns the handle that fieldValue expects: 0 for the city, 1 for the date, -1 for an
    // unknown name. The alias is ignored because there is a single table.
    int findField(QStringView alias, QStringView name) override
    {
        if (name.compare(u"CITY", Qt::CaseInsensitive) == 0)
            return 0;
        if (name.compare(u"LASTDATE", Qt::CaseInsensitive) == 0)
            return 1;
        return -1;
    }
    // The city is returned at its full width with padding. A handle other than 0 is read as the
    // date.
    xb::Value fieldValue(int h) override
    {
        const QByteArray& r = records[size_t(row)];
        if (h == 0)
            return xb::Value(QString::fromLatin1(r.constData() + 1, CityWidth));
        const char* d = r.constData() + 1 + CityWidth;
        // Turns n digits into a number without making a string: for 20030115 the calls give 2003,
        // 1 and 15. It relies on the bytes being digits, which the constructor ensures.
        const auto num = [d](int from, int n) {
            int v = 0;
            for (int i = 0; i < n; ++i)
                v = v * 10 + (d[from + i] - '0');
            return v;
        };
        return xb::Value(QDate(num(0, 4), num(4, 2), num(6, 2)));
    }
    int currentArea() const override { return 1; }
    int areaOf(QStringView alias) const override { return alias.isEmpty() ? 1 : 0; }
};

// Built on the first call and shared by the benchmarks here, so they all work on the same million
// records.
Cursor& cursor()
{
    static Cursor c;
    return c;
}

// The city and the date range are repeated in the SQLite query below; both must change together
// for the match counts to agree.
const char* const Filter = "upper(CITY)='BOSTON' and between(LASTDATE,{^2003-01-01},{^2003-12-31})";

// The text is parsed once, outside the timed loop. env holds a pointer to the cursor, so advancing
// c.row is enough to make the same expression see the next record.
void runFilter(benchmark::State& state, const char* text)
{
    Cursor& c = cursor();
    const xb::lang::Expression filter(QString::fromLatin1(text));
    xb::lang::Env env;
    env.data = &c;
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (c.row = 0; c.row < Rows; ++c.row)
            matches += filter.evaluate(env).toBool() ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
    // The rate is rows times iterations per second, and inverting it gives seconds per row: a pass
    // of 0.5 s over 1,000,000 rows comes out as 500 ns.
    state.counters["ns_per_row"] = benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}
void BM_LocalFilter(benchmark::State& state) { runFilter(state, Filter); }
BENCHMARK(BM_LocalFilter)->Unit(benchmark::kMillisecond);

// The same rows through the general path (no quick upper() comparison).
void BM_LocalFilterGeneral(benchmark::State& state)
{
    // The $ operator tests whether the left string occurs in the right one. No other city in the
    // list contains BOSTON, so the matches are the same as with Filter.
    runFilter(state, "'BOSTON' $ upper(CITY) and between(LASTDATE,{^2003-01-01},{^2003-12-31})");
}
BENCHMARK(BM_LocalFilterGeneral)->Unit(benchmark::kMillisecond);

void BM_SQLiteFilter(benchmark::State& state)
{
    Cursor& c = cursor();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(city TEXT, lastdate TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
    for (const QByteArray& r : c.records) {
        const QByteArray d = r.mid(1 + CityWidth, 8);
        // Rewrites 20030115 as 2003-01-15. ISO dates sort as text in date order, which is what
        // makes BETWEEN on a TEXT column correct.
        const QByteArray iso = d.left(4) + '-' + d.mid(4, 2) + '-' + d.mid(6, 2);
        // The city goes in with its padding, which is why the query applies rtrim before
        // comparing.
        sqlite3_bind_text(ins, 1, r.constData() + 1, CityWidth, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT count(*) FROM t WHERE rtrim(upper(city)) = 'BOSTON' "
                       "AND lastdate BETWEEN '2003-01-01' AND '2003-12-31'",
                       -1, &q, nullptr);
    int matches = 0;
    for (auto _ : state) {
        // The reset makes the prepared query start over. count(*) returns a single row, so one
        // step performs the whole scan.
        sqlite3_reset(q);
        sqlite3_step(q);
        matches = sqlite3_column_int(q, 0);
        benchmark::DoNotOptimize(matches);
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    state.counters["matches"] = matches;
    state.counters["ns_per_row"] = benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SQLiteFilter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The local SQL engine and the DBF-folder connection on a generated
// database (100,000 contacts, 1,000,000 history rows), each next to the
// sqlite3 shell running the same query on the same data already in SQLite.
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <random>

namespace {

// Compares the local SQL engine with the sqlite3 shell on a join and on a grouped count. One pass
// over generated rows writes them both to DBF files and to an SQLite database, so the two sides
// query equal data. The local benchmarks first copy the DBF files into cursors of the current
// session and run the query once untimed, while the folder benchmark connects afresh in each pass
// and so includes the loading. A plain read of both files shows how much of that loading is input
// alone.
constexpr int kContacts = 100000;
// Ten history rows per contact on average, though the random choice gives some accounts more and
// others fewer.
constexpr int kHistory = 1000000;

// History accounts are drawn from the contacts, so the join itself loses no row. The filter keeps
// one of four record types, about 250,000 rows, which then have to be sorted.
const char* kJoin = "select c.COMPANY, h.REF, h.ONDATE from CONTACT1 c inner join CONTHIST h on c.ACCOUNTNO = h.ACCOUNTNO "
                    "where h.RECTYPE = 'C' order by c.COMPANY";
const char* kGroup = "select ACCOUNTNO, count(*) as N from CONTHIST group by ACCOUNTNO";
// The shell's forms of the same queries (dates as the shell stores them).
const char* kShellJoin = "select c.COMPANY, h.REF, h.ONDATE from CONTACT1 c inner join CONTHIST h on c.ACCOUNTNO = h.ACCOUNTNO "
                         "where h.RECTYPE = 'C' order by c.COMPANY;";
// Apart from the closing semicolon this is the text of kGroup, as kShellJoin is of kJoin. Change
// both of a pair together, or the two sides measure different work.
const char* kShellGroup = "select ACCOUNTNO, count(*) as N from CONTHIST group by ACCOUNTNO;";

QString folder()
{
    static const QString d = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tw_bench_sql");
        QDir().mkpath(p);
        return p;
    }();
    return d;
}

// Pads to nine digits, so account(42) is A000000042. Both tables build their keys here, which is
// what makes the join match.
QString account(int i) { return QStringLiteral("A%1").arg(i, 9, 10, QLatin1Char('0')); }

// The DBF files and the SQLite copy, made once.
void makeData()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString c1 = folder() + QStringLiteral("/CONTACT1.DBF");
    const QString db = folder() + QStringLiteral("/gm.sqlite");
    // Files left by an earlier run are used again. After a change to the generated rows the folder
    // has to be emptied, or the old data is measured.
    if (QFile::exists(c1) && QFile::exists(db))
        return;
    std::mt19937 rng(11);
    sqlite3* s = nullptr;
    // Removes a leftover database, in which the CREATE TABLE statements would fail.
    QFile::remove(db);
    sqlite3_open(db.toUtf8().constData(), &s);
    // The BEGIN at the end puts all 1,100,000 inserts into one transaction; otherwise SQLite would
    // commit each insert on its own, which is far slower.
    sqlite3_exec(s, "CREATE TABLE CONTACT1(ACCOUNTNO TEXT, COMPANY TEXT, CITY TEXT);"
                    "CREATE TABLE CONTHIST(ACCOUNTNO TEXT, RECTYPE TEXT, ONDATE TEXT, REF TEXT); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ic = nullptr;
    sqlite3_stmt* ih = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO CONTACT1 VALUES(?,?,?)", -1, &ic, nullptr);
    sqlite3_prepare_v2(s, "INSERT INTO CONTHIST VALUES(?,?,?,?)", -1, &ih, nullptr);
    xb::TablePtr t = xb::Table::create(c1, {{"ACCOUNTNO", 'C', 20}, {"COMPANY", 'C', 40}, {"CITY", 'C', 30}},
                                       xb::TableFormat::DBase3);
    for (int i = 0; i < kContacts; ++i) {
        const QString company = QStringLiteral("Company %1").arg(rng() % 50000);
        t->append({xb::Value(account(i)), xb::Value(company), xb::Value("Berlin")});
        const QByteArray a = account(i).toUtf8(), co = company.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, as the byte array dies at the end of
        // the pass. The literal "Berlin" outlives the statement, so SQLITE_STATIC is enough there.
        sqlite3_bind_text(ic, 1, a.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ic, 2, co.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ic, 3, "Berlin", -1, SQLITE_STATIC);
        sqlite3_step(ic);
        // A stepped statement has to be reset before new values can be bound to it.
        sqlite3_reset(ic);
    }
    t->close();
    xb::TablePtr h = xb::Table::create(folder() + QStringLiteral("/CONTHIST.DBF"),
                                       {{"ACCOUNTNO", 'C', 20}, {"RECTYPE", 'C', 1}, {"ONDATE", 'D'}, {"REF", 'C', 40}},
                                       xb::TableFormat::DBase3);
    static const char* types[] = {"C", "M", "A", "T"};
    for (int i = 0; i < kHistory; ++i) {
        const QString acc = account(int(rng() % kContacts));
        const char* type = types[rng() % 4];
        // Days 0 to 2999 reach from 2015-01-01 to 2023-03-19.
        const QDate d = QDate(2015, 1, 1).addDays(rng() % 3000);
        const QString ref = QStringLiteral("Reference %1").arg(i);
        h->append({xb::Value(acc), xb::Value(type), xb::Value(d), xb::Value(ref)});
        // SQLite gets the date as text with the year first, so comparing the texts orders them as
        // dates.
        const QByteArray a = acc.toUtf8(), r = ref.toUtf8(), ds = d.toString(QStringLiteral("yyyyMMdd")).toUtf8();
        sqlite3_bind_text(ih, 1, a.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ih, 2, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(ih, 3, ds.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ih, 4, r.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ih);
        sqlite3_reset(ih);
    }
    h->close();
    // Statements are finalized before the database is closed, because sqlite3_close refuses while
    // any remain. The COMMIT in between is what keeps the inserted rows.
    sqlite3_finalize(ic);
    sqlite3_finalize(ih);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// The two tables as cursors of the default session (loaded once).
void openCursors()
{
    makeData();
    xb::DataSession& s = xb::currentSession();
    // CONTACT1 stands for both tables, since the loop below attaches the two together.
    if (s.findAlias(u"CONTACT1"))
        return;
    for (const char* name : {"CONTACT1", "CONTHIST"}) {
        xb::TablePtr file = xb::Table::open(folder() + u'/' + QLatin1String(name) + QStringLiteral(".DBF"), xb::OpenMode::ReadOnly);
        // The cursor takes its field list from the file, so the record copy that follows meets the
        // same layout. Attaching it under the table's name is what lets the queries find it.
        xb::TablePtr cursor = xb::Table::createCursor(QLatin1String(name), file->fields());
        file->copyRecordsTo(*cursor);
        s.attach(cursor, QLatin1String(name), 0);
    }
}

// Starts one shell process per pass, so its start-up and the opening of the database belong to the
// work. Output goes to the null device: the shell still formats the rows, but no terminal or pipe
// slows it.
void shell(benchmark::State& state, const char* query)
{
    makeData();
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {folder() + QStringLiteral("/gm.sqlite"), QLatin1String(query)});
        p.waitForFinished(-1);
    }
}

void LocalJoin(benchmark::State& state)
{
    openCursors();
    xb::sql::executeSelect(QString::fromLatin1(kJoin)); // the first run loads the cursors into the work database
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::sql::executeSelect(QString::fromLatin1(kJoin)).count);
}
BENCHMARK(LocalJoin)->Unit(benchmark::kMillisecond);

void ShellJoin(benchmark::State& state) { shell(state, kShellJoin); }
BENCHMARK(ShellJoin)->Unit(benchmark::kMillisecond);

void LocalGroupCount(benchmark::State& state)
{
    openCursors();
    // An untimed first run, for the same reason as in LocalJoin.
    xb::sql::executeSelect(QString::fromLatin1(kGroup));
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::sql::executeSelect(QString::fromLatin1(kGroup)).count);
}
BENCHMARK(LocalGroupCount)->Unit(benchmark::kMillisecond);

void ShellGroupCount(benchmark::State& state) { shell(state, kShellGroup); }
BENCHMARK(ShellGroupCount)->Unit(benchmark::kMillisecond);

// Through the DBF-folder connection, a fresh connection each time: the
// files are read and loaded as part of the query.
void FolderJoinWithLoad(benchmark::State& state)
{
    makeData();
    for (auto _ : state) {
        const int h = xb::sql::connect(QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;").arg(folder()));
        benchmark::DoNotOptimize(xb::sql::execute(h, QString::fromLatin1(kJoin), QStringLiteral("R")));
        // Disconnecting inside the loop is what makes the next pass load the files again.
        xb::sql::disconnect(h);
    }
}
BENCHMARK(FolderJoinWithLoad)->Unit(benchmark::kMillisecond);

// The lower bound for FolderJoinWithLoad: the bytes of both files are read in blocks of 1 MiB and
// dropped, with no record decoded.
void ReadFilesOnce(benchmark::State& state)
{
    makeData();
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (auto _ : state)
        for (const char* name : {"/CONTACT1.DBF", "/CONTHIST.DBF"}) {
            QFile f(folder() + QLatin1String(name));
            f.open(QIODevice::ReadOnly);
            while (f.read(buf.data(), buf.size()) > 0) {
            }
        }
}
BENCHMARK(ReadFilesOnce)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

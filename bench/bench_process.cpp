// The result processing of a summary report next to the sqlite3 shell: a raw
// history cursor (user, date, duration) grouped by user and by the month of
// the date, with the summed duration and the count of each group, made by
// ProcessCursor; the same rows in an SQLite file and the same GROUP BY run
// by the sqlite3 program. Both sides run alternately, repeated, and must
// give the same number of groups and the same total. Printed: median and
// spread (fastest to slowest) of each side and the ratio of the medians.
//
//   bench_process [rows=1000000] [repetitions=5]
//
// The SQLite file is made once per size in the temporary folder and kept.
#include "twreports/twrdataengine.h"
#include "twreports/twrfields.h"

#include "twcommon/twlogger.h"

#include "platform/table/session.h"
#include "platform/table/table.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using xb::Value;

namespace {

// Groups the same generated history by user and month in two ways, with ProcessCursor over a
// cursor and with GROUP BY in the sqlite3 program, and compares time and result. userOf, dateOf
// and durationOf derive each row from its number alone, so makeSqlite() and makeCursor() hold
// equal data without sharing any. main prepares both, then times processed() and shell() in
// alternating order. Each of these reduces its output to a Result, and timings are printed only if
// the last two Results agree.
constexpr int Users = 25;

// The report properties the processing reads.
class Report : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lSummary MEMBER lSummary)
    Q_PROPERTY(bool lAdvance MEMBER lAdvance)
    Q_PROPERTY(QString cOutput MEMBER cOutput)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)
    Q_PROPERTY(xb::Value oSortCollection MEMBER oSortCollection)
public:
    bool lSummary = true;
    bool lAdvance = false;
    QString cOutput = QStringLiteral("PREVIEW");
    Value oFieldsCollection = Value::null();
    Value oSortCollection = Value::null();
};

// Row r of the history: a user, a date over four years, a duration.
QString userOf(int r) { return QStringLiteral("USER%1").arg(r * 7 % Users, 2, 10, QLatin1Char('0')); }
// 1461 days are four years with one leap day, so dates run from 2004-01-01 to 2007-12-31. Because
// 13 shares no factor with 1461, nor 1461 with the 25 users, 36,525 consecutive rows meet every
// user on every day, which gives 25 * 48 = 1200 groups.
QDate dateOf(int r) { return QDate(2004, 1, 1).addDays(r * 13 % 1461); }
// Whole numbers from 0 to 239, for example 310 % 240 = 70 for row 10. The sums are therefore whole
// too, which the comparison of the totals relies on.
int durationOf(int r) { return r * 31 % 240; }

void check(int rc, sqlite3* db, const char* what)
{
    // Takes all three success codes, since one helper serves open, exec and prepare as well as
    // sqlite3_step, which answers DONE or ROW.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
        exit(2);
    }
}

QString makeSqlite(int rows)
{
    // The row count is in the name, so runs of different sizes do not pick up each other's file.
    const QString file = QDir::temp().filePath(QStringLiteral("tw-bench-process-%1.db").arg(rows));
    if (QFile::exists(file))
        return file;
    // Filled under a temporary name and renamed only once committed and closed, so an interrupted
    // run cannot leave a partial file that the test above would accept.
    const QString part = file + QStringLiteral(".part");
    // A part file from an interrupted run would make CREATE TABLE fail.
    QFile::remove(part);
    sqlite3* db = nullptr;
    check(sqlite3_open(part.toUtf8().constData(), &db), db, "open");
    // The BEGIN at the end opens the one transaction that holds all the inserts until the COMMIT.
    check(sqlite3_exec(db, "CREATE TABLE HIST(USERID TEXT, ONDATE TEXT, DURATION REAL); BEGIN", nullptr, nullptr,
                       nullptr),
          db, "create");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO HIST VALUES(?,?,?)", -1, &ins, nullptr), db, "prepare");
    for (int r = 0; r < rows; ++r) {
        const QByteArray user = userOf(r).toUtf8();
        // ISO form, because strftime in the shell's query has to be able to read it.
        const QByteArray date = dateOf(r).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(ins, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, durationOf(r));
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    QFile::rename(part, file);
    return file;
}

// Made once and attached again for every repetition, so generating the rows is not part of the
// timing.
xb::TablePtr makeCursor(int rows)
{
    auto t = xb::Table::createCursor(QStringLiteral("HISTRAW"), {xb::FieldDef("USERID", 'C', 8), xb::FieldDef("ONDATE", 'D', 8),
                                                                 xb::FieldDef("DURATION", 'N', 8)});
    for (int r = 0; r < rows; ++r)
        t->append({Value(userOf(r)), Value(dateOf(r)), Value(durationOf(r))});
    return t;
}

struct Result {
    qint64 groups = 0;
    double total = 0;
    // Totals of whole numbers differ by at least 1 when they differ at all, so 0.5 only absorbs
    // rounding, such as that from the shell's printed text.
    bool operator==(const Result& o) const { return groups == o.groups && qAbs(total - o.total) < 0.5; }
};

// Describes one column of HISTRAW to the report. The properties are set by name, so a misspelled
// one is not caught when compiling.
void addField(TWRFieldCollection* fields, const char* name, const char* type, int length, int order, int group,
              const char* total, bool groupCount = false)
{
    const QString full = QStringLiteral("HISTRAW.") + QString::fromLatin1(name);
    QObject* f = fields->AddItem(Value(full)).toObject();
    xb::setProperty(f, u"cFieldName", Value(full));
    xb::setProperty(f, u"cAlias", Value(QStringLiteral("HISTRAW")));
    xb::setProperty(f, u"cCursorFieldName", Value(QString::fromLatin1(name)));
    xb::setProperty(f, u"cCaption", Value(QString::fromLatin1(name)));
    xb::setProperty(f, u"cFieldType", Value(QString::fromLatin1(type)));
    xb::setProperty(f, u"nFieldLen", Value(length));
    xb::setProperty(f, u"nOrder", Value(order));
    xb::setProperty(f, u"nGroup", Value(group));
    xb::setProperty(f, u"cTotalType", Value(QString::fromLatin1(total)));
    xb::setProperty(f, u"lGroupCount", Value(groupCount));
}

Result processed(TWDataEngine* engine, Report* report, const xb::TablePtr& raw)
{
    xb::DataSession& s = xb::currentSession();
    // The previous repetition may have left the alias open. The caller's TablePtr keeps the table
    // itself, so it can be attached afresh.
    if (s.findAlias(u"HISTRAW"))
        s.closeAlias(u"HISTRAW");
    // Attached and also selected, which makes it the current work area for the processing.
    s.select(s.attach(raw, QStringLiteral("HISTRAW"), 0));
    if (!engine->ProcessCursor(Value(xb::ObjectRef(report)))) {
        fprintf(stderr, "ProcessCursor: %s\n", qPrintable(engine->m_cErrorMessage));
        exit(2);
    }
    xb::WorkArea* out = s.findAlias(engine->m_cCursor2);
    Result r;
    // Counting and adding up the groups falls within the measured time, as the parsing of the
    // output does for the shell.
    r.groups = out->recordCount();
    for (int i = 1; i <= out->recordCount(); ++i) {
        out->go(i);
        r.total += out->value(u"DURATION").toDouble();
    }
    // Frees the result's alias before the next repetition; everything needed is already in r.
    s.closeAlias(engine->m_cCursor2);
    return r;
}

Result shell(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), file,
             QStringLiteral("select USERID, strftime('%Y-%m', ONDATE) as M, sum(DURATION), count(*) from HIST group by 1, 2;")});
    // Waits without a limit, so a large row count is not cut off.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        exit(2);
    }
    Result r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // A line looks like USER07|2004-01|3720.0|31: user, month, sum, count. It adds one group
        // and 3720 to the total.
        const QList<QByteArray> cells = line.split('|');
        // The text after the last line break is empty and splits into a single cell, so it is not
        // counted as a group.
        if (cells.size() < 4)
            continue;
        ++r.groups;
        r.total += cells[2].toDouble();
    }
    return r;
}

struct Stats {
    double median, fastest, slowest;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // The middle of the sorted times: index 2 of five, and of four the upper of the two middle
    // ones. v must not be empty, which main ensures with at least one repetition.
    return {v[v.size() / 2], v.front(), v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> numbers; // options of the Google Benchmark programs (--benchmark_...) are ignored
    for (const QString& a : app.arguments().mid(1))
        if (!a.startsWith(QStringLiteral("--")))
            numbers << a.toInt();
    // value() gives 0 for a missing argument and toInt() gives 0 for text that is no number, so
    // these fall back to the default just like zero or a negative number.
    const int rows = numbers.value(0) > 0 ? numbers.value(0) : 1000000;
    const int repetitions = numbers.value(1) > 0 ? numbers.value(1) : 5;
    const QString file = makeSqlite(rows);
    const xb::TablePtr raw = makeCursor(rows);

    xb::ObjectRef engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
    auto* engine = qobject_cast<TWDataEngine*>(engineRef.get());
    engine->m_cCursor = QStringLiteral("HISTRAW");
    engine->m_cCursor2 = QStringLiteral("HISTSUM");
    auto fields = xb::create<TWRFieldCollection>();
    // USERID and ONDATE form group levels 1 and 2, while DURATION has level 0 and is the column
    // summed. The group count is asked for on ONDATE, the inner level. This has to match the
    // shell's GROUP BY or the group counts differ.
    addField(fields.get(), "USERID", "C", 8, 1, 1, "N");
    addField(fields.get(), "ONDATE", "D", 8, 2, 2, "M", true);
    addField(fields.get(), "DURATION", "N", 8, 3, 0, "S");
    auto report = xb::create<Report>();
    report->oFieldsCollection = Value(fields);
    // With TW_BENCH_LOG naming a folder that holds LOG.TXT, the processing's
    // own timings go to DIAGNOSTIC.TXT there.
    auto logger = xb::create<TWLogger>();
    if (const QString log = qEnvironmentVariable("TW_BENCH_LOG"); !log.isEmpty()) {
        logger->setUpIn(log);
        engine->m_oLogger = Value(logger);
    }

    std::vector<double> ours, theirs;
    Result a, b;
    QElapsedTimer t;
    for (int i = 0; i < repetitions; ++i) {
        // The side that goes first changes with each repetition, so neither always runs in the
        // wake of the other.
        const bool oursFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            // With i = 1 oursFirst is false: side 0 gives true == false, so the shell runs, and
            // side 1 gives false == false, so ProcessCursor runs.
            const bool doOurs = (side == 0) == oursFirst;
            t.start();
            if (doOurs) {
                a = processed(engine, report.get(), raw);
                ours.push_back(t.nsecsElapsed() / 1e6);
            } else {
                b = shell(file);
                theirs.push_back(t.nsecsElapsed() / 1e6);
            }
        }
    }
    // a and b hold the results of the last repetition. On a difference the program ends with 1 and
    // prints no timings, as they would not measure equal work.
    if (!(a == b)) {
        fprintf(stderr, "different results: %lld groups, total %.0f against %lld groups, total %.0f\n", a.groups,
                a.total, b.groups, b.total);
        return 1;
    }
    const Stats o = stats(ours), y = stats(theirs);
    printf("summary of %d history rows by user and month (%lld groups, total %.0f)\n", rows, a.groups, a.total);
    printf("  ProcessCursor      median %8.1f ms  (%.1f to %.1f)\n", o.median, o.fastest, o.slowest);
    printf("  sqlite3 shell      median %8.1f ms  (%.1f to %.1f)\n", y.median, y.fastest, y.slowest);
    // Above 1, ProcessCursor took longer than the shell.
    printf("  ratio %.2fx (aim 1.5x)\n", o.median / y.median);
    engine->Release();
    return 0;
}

#include "bench_process.moc"

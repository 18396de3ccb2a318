// Whole command-line runs of the shipped sample reports on generated sample
// GoldMine installations, as a scheduler starts them (the program's start,
// login, data source, report and writer), each next to its yardstick, also
// a whole process, in the same run:
//
//   "Contact list" to CSV        the sqlite3 shell's SELECT ... ORDER BY of the
//                                same rows in an SQLite file, to CSV
//   "History summary" to CSV     the shell's GROUP BY of the same history rows
//   "Contact list" to PDF        LibreOffice headless converting the shell's CSV
//   "Contact list" to workbook   LibreOffice converting the same CSV to .xlsx
//   "Opportunity list" workbook  LibreOffice converting the report's own CSV
//   the 60-contact sample        the shell on the same 60 rows
//
// Both sides alternate, the side that goes first changing every round.
// Printed per comparison: median and spread (fastest–slowest) of each side,
// the peak resident size of each side's process (GNU time's: its own, or its
// largest child's that it waited for), the ratio of the medians and the rows
// compared: the CSV files must hold the same rows as the shell's (ties of
// the sort in either order), the workbooks' rows and the PDF files' pages
// are counted on both sides. Runs of the sample under the dynamic loader's
// statistics and with the output folder watched say where the time before
// the first row goes.
//
//   bench_commandline [--benchmark_...]     (options of the other benchmarks are ignored)
//
//   TW_BENCH_CONTACTS  sizes, comma-separated (100000); ten history rows per
//                      contact, eight from 1,000,000 (a DBF file holds 2 GB)
//   TW_BENCH_ROUNDS    rounds per comparison (3)
//   TW_BENCH_PDF_CONTACTS  the largest size the PDF comparison runs at
//                      (100000)
//   TW_BENCH_ONLY, TW_BENCH_SKIP  comparisons whose name holds one of the
//                      comma-separated words, or all but those
//
// The installations are made in the temporary folder and removed at the end
// (kept, with the files of the last round, when TW_BENCH_KEEP is 1).
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"
#include "tools/sampleusers.h"

#include "source/goldminemeta.h"
#include "twcommon/twlocalize.h"
#include "twreports/twrengine.h"

#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "comparisons.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using benchsupport::median;
using benchsupport::selected;

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

// One generated installation with the program's common folder and settings,
// and its contacts and history in an SQLite file for the shell.
struct Setup {
    int contacts = 0;
    int history = 0; // rows per contact
    QString root;
    sampledb::Installation gm;
    QString common;
    QString sqliteDb;
    QString config;
    QString programDir; // the program's own folder (its logs go there)
    QString path(const QString& name) const { return root + u'/' + name; }
};

void fillSqlite(const Setup& s)
{
    sqlite3* db = nullptr;
    sqlite3_open(s.sqliteDb.toUtf8().constData(), &db);
    sqlite3_exec(db, "pragma journal_mode=off; pragma synchronous=off; "
                     "create table contact1 (city text, company text, contact text, phone1 text); begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into contact1 values (?, ?, ?, ?)", -1, &insert, nullptr);
    const xb::TablePtr t = xb::Table::open(s.gm.fullSetDir + QStringLiteral("CONTACT1.DBF"), xb::OpenMode::ReadOnly);
    for (int r = 1; r <= t->recordCount(); ++r) {
        if (t->isDeleted(r))
            continue;
        int column = 0;
        for (const char16_t* name : {u"CITY", u"COMPANY", u"CONTACT", u"PHONE1"}) {
            const QByteArray v = t->value(r, name).toString().trimmed().toUtf8();
            sqlite3_bind_text(insert, ++column, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    t->close();
    sqlite3_finalize(insert);
    // The history's user, date (YYYY-MM-DD, null when empty) and duration
    // as typed, for the summary's yardstick.
    sqlite3_exec(db, "create table conthist (userid text, ondate text, duration text)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "insert into conthist values (?, ?, ?)", -1, &insert, nullptr);
    const xb::TablePtr h = xb::Table::open(s.gm.fullSetDir + QStringLiteral("CONTHIST.DBF"), xb::OpenMode::ReadOnly);
    const int user = h->fieldIndex(QStringLiteral("USERID")), date = h->fieldIndex(QStringLiteral("ONDATE")),
              duration = h->fieldIndex(QStringLiteral("DURATION"));
    for (int r = 1; r <= h->recordCount(); ++r) {
        if (h->isDeleted(r))
            continue;
        const QByteArray u = h->value(r, user).toString().trimmed().toUtf8();
        const QDate d = h->value(r, date).toDate();
        const QByteArray day = d.isValid() ? d.toString(Qt::ISODate).toUtf8() : QByteArray();
        const QByteArray m = h->value(r, duration).toString().trimmed().toUtf8();
        sqlite3_bind_text(insert, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        if (day.isEmpty())
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_text(insert, 2, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, m.constData(), int(m.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    h->close();
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The installation (contacts of them, or the generator's default sample),
// the program's common folder with the tables it ships (built from the
// checkout's sources, the saved reports among them) and the sample
// supervisor DEMO, its settings, the program in a folder of its own, and the
// SQLite copy.
Setup makeSetup(int contacts)
{
    Setup s;
    sampledb::Options o;
    if (contacts > 0)
        o.contacts = contacts;
    s.contacts = o.contacts;
    s.history = o.historyPerContact = contacts <= 0 ? o.historyPerContact : contacts >= 1000000 ? 8 : 10;
    s.root = QDir::tempPath() + QStringLiteral("/tw_bench_commandline_%1").arg(s.contacts);
    QDir(s.root).removeRecursively();
    QDir().mkpath(s.root);
    QElapsedTimer clock;
    clock.start();
    fprintf(stderr, "making the sample installation with %d contacts, %d history rows each...\n", s.contacts,
            s.history);
    s.gm = sampledb::writeInstallation(s.path(QStringLiteral("sampledb")), o);
    s.common = s.path(QStringLiteral("common/"));
    QDir().mkpath(s.common);
    const QString data = twtest::sourceDir() + QStringLiteral("/data/");
    TWBuildShippedTable(data + QStringLiteral("wizards.tsv"), s.common + QStringLiteral("TWRWizard.dbf"));
    TWBuildShippedTable(data + QStringLiteral("labels.tsv"), s.common + QStringLiteral("LABELS.DBF"));
    buildResourceTable(data + QStringLiteral("resources.tsv"), s.common + QStringLiteral("TQResource.dbf"));
    TWBuildReportsTable(data + QStringLiteral("reports.tsv"), s.common + QStringLiteral("Reports.dbf"));
    GoldMineWriteDictionary(data + QStringLiteral("goldminemeta.tsv"), s.common + QStringLiteral("REPMETA.DBF"));
    sampledb::writeSampleUsers(s.common + QStringLiteral("USERS.DBF"), QStringLiteral("DEMO"));
    xb::currentSession().closeAll();
    s.config = s.path(QStringLiteral("config"));
    QDir().mkpath(s.config + QStringLiteral("/tarnwell-query"));
    xb::reg::setStoreFiles(s.config + QStringLiteral("/tarnwell-query/registry.reg"), s.path(QStringLiteral("system.reg")));
    xb::reg::reload();
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"), QStringLiteral("TargetApp"),
                         s.gm.programDir);
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"), QStringLiteral("CommonFiles"),
                         s.common);
    s.programDir = s.path(QStringLiteral("program"));
    QDir().mkpath(s.programDir);
    QFile::copy(QStringLiteral(TW_PROGRAM), s.programDir + QStringLiteral("/tarnwellquery"));
    s.sqliteDb = s.path(QStringLiteral("contacts.db"));
    fillSqlite(s);
    fprintf(stderr, "made in %.1f s\n", double(clock.elapsed()) / 1000);
    return s;
}

// One whole process: its wall time, its peak resident size and whether it
// ended well (exit status 0).
struct Run {
    double ms = 0;
    long peakKb = 0;
    bool ok = false;
    // With a folder watched: when the first file was made in it and when
    // the last file written there was closed (ms after the start, -1: none).
    double firstFileMs = -1, lastCloseMs = -1;
};

// GNU time, which reports its child's peak resident size: a child started
// from this process itself would count this process's pages too (the
// kernel keeps the high-water mark of the memory a process had before its
// exec, and a spawned child has this process's until then).
QString timeTool()
{
    static const QString path = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()
                                    ? QStringLiteral("/usr/bin/time")
                                    : QStandardPaths::findExecutable(QStringLiteral("time"));
    return path;
}

QString peakFile()
{
    return QDir::tempPath() + QStringLiteral("/tw_bench_commandline_peak.%1").arg(QCoreApplication::applicationPid());
}

// Starts argv[0] (a path) through GNU time with the environment plus
// `extra` (NAME=VALUE), standard output into `out` (or nowhere), standard
// error into `err` (or nowhere), and waits for it. Without GNU time the
// peak is left at 0 (unknown). With `watch`, the files made and closed in
// that folder are timed (inotify).
Run runChild(const QStringList& argv, const QStringList& extra = {}, const QString& out = {}, const QString& err = {},
             const QString& watch = {})
{
    std::vector<QByteArray> args, envs;
    const bool timed = !timeTool().isEmpty();
    if (timed) {
        QFile::remove(peakFile());
        for (const QString& a : {timeTool(), QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile()})
            args.push_back(QFile::encodeName(a));
    }
    for (const QString& a : argv)
        args.push_back(QFile::encodeName(a));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : extra)
        env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    for (const QString& e : env.toStringList())
        envs.push_back(e.toLocal8Bit());
    std::vector<char*> av, ev;
    for (QByteArray& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    for (QByteArray& e : envs)
        ev.push_back(e.data());
    ev.push_back(nullptr);
    const QByteArray outPath = out.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(out);
    const QByteArray errPath = err.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run r;
    const int notify = watch.isEmpty() ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify >= 0)
        inotify_add_watch(notify, QFile::encodeName(watch).constData(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, av[0], &actions, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool ended = rc == 0 && notify < 0 && waitpid(pid, &status, 0) == pid;
    while (rc == 0 && notify >= 0 && !ended) {
        pollfd p{notify, POLLIN, 0};
        if (poll(&p, 1, 2) > 0) {
            alignas(inotify_event) char events[4096];
            const double now = double(clock.nsecsElapsed()) / 1e6;
            for (ssize_t n = read(notify, events, sizeof events), at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && r.firstFileMs < 0)
                    r.firstFileMs = now;
                if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    r.lastCloseMs = now;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        const pid_t w = waitpid(pid, &status, WNOHANG);
        ended = w == pid;
        if (w < 0)
            break;
    }
    if (notify >= 0)
        close(notify);
    if (!ended)
        return r;
    r.ms = double(clock.nsecsElapsed()) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (timed) {
        // Its last line (a line before it tells of a failed command).
        QFile f(peakFile());
        if (f.open(QIODevice::ReadOnly))
            r.peakKb = f.readAll().trimmed().split('\n').last().trimmed().toLong();
        f.close();
        f.remove();
    }
    return r;
}

QString programOf(const Setup& s)
{
    return s.programDir + QStringLiteral("/tarnwellquery");
}

// The program as a user runs a saved report from the command line; with
// `watched`, the making and closing of files in the file's folder is timed.
Run runReport(const Setup& s, const QString& report, const QString& file, const QStringList& extraEnv = {},
              bool watched = false)
{
    QFile::remove(file);
    Run r = runChild({programOf(s), QStringLiteral("user=DEMO"), QStringLiteral("database=") + s.gm.fullSetName,
                      QStringLiteral("report=") + report, QStringLiteral("filename=") + file, QStringLiteral("noshow"),
                      QStringLiteral("exit")},
                     QStringList{QStringLiteral("XDG_CONFIG_HOME=") + s.config, QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                 QStringLiteral("TW_SINGLE_INSTANCE_NAME=tw_bench_commandline")}
                         + extraEnv,
                     {}, s.path(QStringLiteral("program.err")), watched ? QFileInfo(file).path() : QString());
    r.ok = r.ok && QFile::exists(file);
    return r;
}

QString shell()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

Run runShell(const Setup& s, const char* select, const QString& out)
{
    return runChild({shell(), QStringLiteral("-csv"), QStringLiteral("-header"), s.sqliteDb, QString::fromLatin1(select)},
                    {}, out);
}

QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// LibreOffice headless converting a CSV file into `to` (pdf, xlsx) in the
// folder `outDir`, with a user profile of its own (made by a first run
// that is not measured).
Run runLibreOffice(const Setup& s, const QString& csv, const char* to, const QString& outDir)
{
    QDir().mkpath(outDir);
    return runChild({soffice(), QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=file://") + s.path(QStringLiteral("lo-profile")),
                     QStringLiteral("--convert-to"), QString::fromLatin1(to), QStringLiteral("--outdir"), outDir, csv},
                    {}, {}, s.path(QStringLiteral("soffice.err")));
}

// The rows of a CSV file (fields in double quotes or bare, "" inside
// quotes), the heading line left out: the program writes Windows-1252, the
// shell UTF-8.
QList<QStringList> csvRows(const QString& path, bool windows1252)
{
    QFile f(path);
    QList<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QStringDecoder decode(windows1252 ? "windows-1252" : "UTF-8");
    if (!decode.isValid())
        decode = QStringDecoder(QStringDecoder::Latin1);
    const QString text = decode(f.readAll());
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field, field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << field, field.clear();
            rows << row, row.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// Whether both files hold the same rows, each field without its outer
// blanks (ties of the sort may stand in either order), the program's rows
// following each other by their first column; a few words on what was
// compared.
QString sameRows(const QString& program, const QString& shellCsv)
{
    QList<QStringList> a = csvRows(program, true), b = csvRows(shellCsv, false);
    if (a.isEmpty() || a.size() != b.size())
        return QStringLiteral("DIFFERENT: %1 rows against %2").arg(a.size()).arg(b.size());
    for (QList<QStringList>* rows : {&a, &b})
        for (QStringList& row : *rows)
            for (QString& field : row)
                field = field.trimmed();
    for (qsizetype i = 1; i < a.size(); ++i)
        if (QString::compare(a[i - 1].value(0), a[i].value(0), Qt::CaseInsensitive) > 0)
            return QStringLiteral("DIFFERENT: the program's row %1 is out of order").arg(i + 1);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        return QStringLiteral("DIFFERENT: the rows' values");
    return QStringLiteral("the same %1 rows").arg(a.size());
}

// The output of a program on this machine (pdfinfo of poppler-utils,
// unzip), or empty when it is missing: the count is then -1.
QByteArray outputOf(const QString& program, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    QProcess p;
    p.start(path, args);
    p.waitForFinished(600000);
    return p.readAllStandardOutput();
}

int pdfPages(const QString& pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(QString::fromLatin1(outputOf(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The rows of a workbook's first sheet that hold a cell.
qsizetype sheetRows(const QString& xlsx)
{
    const QByteArray sheet = outputOf(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx,
                                                                QStringLiteral("xl/worksheets/sheet1.xml")});
    if (sheet.isEmpty())
        return -1;
    qsizetype n = 0;
    for (qsizetype at = sheet.indexOf("<row "); at >= 0; at = sheet.indexOf("<row ", at + 5)) {
        const qsizetype end = sheet.indexOf("</row>", at);
        const qsizetype close = sheet.indexOf('>', at);
        if (end > 0 && close > 0 && close < end && sheet.at(close - 1) != '/' && sheet.indexOf("<c ", close) < end)
            ++n;
    }
    return n;
}



struct Comparison {
    QString name;
    QString yardstick;
    std::function<Run()> ours, theirs;
    // After the rounds: what was compared and whether it was the same
    // (words starting "DIFFERENT" when not).
    std::function<QString()> check;
    // Pages or rows per second of our side, from the check's count.
    std::function<QString(double ms)> rate = {};
};

QString seconds(double ms)
{
    return ms >= 10000 ? QString::number(ms / 1000, 'f', 1) + QStringLiteral(" s")
           : ms >= 1000 ? QString::number(ms / 1000, 'f', 2) + QStringLiteral(" s")
                        : QString::number(ms, 'f', 0) + QStringLiteral(" ms");
}

QString megabytes(long kb)
{
    return QString::number(double(kb) / 1024, 'f', 0) + QStringLiteral(" MB");
}

QString side(const std::vector<Run>& runs)
{
    std::vector<double> ms;
    long peak = 0;
    for (const Run& r : runs)
        ms.push_back(r.ms), peak = std::max(peak, r.peakKb);
    const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
    return QStringLiteral("%1 (%2–%3), %4").arg(seconds(median(ms)), seconds(*lo), seconds(*hi), megabytes(peak));
}

double loadAverage()
{
    double l[3] = {0, 0, 0};
    return getloadavg(l, 3) > 0 ? l[0] : -1;
}

bool compare(const Comparison& c, int rounds)
{
    std::vector<Run> a, b;
    const double loadBefore = loadAverage();
    for (int i = 0; i < rounds; ++i)
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (i % 2 == 0);
            const Run r = oursNow ? c.ours() : c.theirs();
            if (!r.ok) {
                printf("| %s | FAILED (%s) | | | |\n", qPrintable(c.name), oursNow ? "ours" : "the yardstick");
                fflush(stdout);
                return false;
            }
            (oursNow ? a : b).push_back(r);
        }
    std::vector<double> am, bm;
    for (const Run& r : a)
        am.push_back(r.ms);
    for (const Run& r : b)
        bm.push_back(r.ms);
    const QString checked = c.check ? c.check() : QString();
    QString rate = c.rate ? c.rate(median(am)) : QString();
    printf("| %s | %s | %s: %s | %.2fx | %s%s | %.1f–%.1f |\n", qPrintable(c.name), qPrintable(side(a)),
           qPrintable(c.yardstick), qPrintable(side(b)), median(am) / median(bm), qPrintable(checked),
           rate.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + rate), loadBefore, loadAverage());
    fflush(stdout);
    return !checked.startsWith(QStringLiteral("DIFFERENT"));
}

const char* const contactSelect = "select city, company, contact, phone1 from contact1 order by city, company";
// "History summary": minutes from durations typed as hh:mm or hours (the
// dictionary's conversion), by user and month, with the count of rows.
const char* const summarySelect = "select userid, coalesce(substr(ondate, 1, 7), ''), "
                                  "sum(case when instr(duration, ':') > 0 "
                                  "then cast(substr(duration, 1, instr(duration, ':') - 1) as integer) * 60 "
                                  "+ cast(substr(duration, instr(duration, ':') + 1) as integer) "
                                  "else cast(round(cast(duration as real) * 60) as integer) end), count(*) "
                                  "from conthist group by 1, 2";

void printHeading(const Setup& s, int rounds)
{
    printf("\n%d contacts, %lld history rows; medians of %d runs per side (fastest–slowest), peak resident size\n\n",
           s.contacts, qint64(s.contacts) * s.history, rounds);
    printf("| run | ours | yardstick | ratio | compared | load average |\n|---|---|---|---|---|---|\n");
    fflush(stdout);
}

// The selected comparisons under one heading (none when none is selected).
bool runComparisons(const Setup& s, const std::vector<Comparison>& all, int rounds)
{
    bool ok = true, headed = false;
    for (const Comparison& c : all)
        if (selected(c.name)) {
            if (!headed)
                printHeading(s, rounds);
            headed = true;
            ok = compare(c, rounds) && ok;
        }
    return ok;
}


bool compareAt(const Setup& s, int rounds)
{
    const bool haveOffice = !soffice().isEmpty();
    const QString contactCsv = s.path(QStringLiteral("Contact_list.csv"));
    const QString shellCsv = s.path(QStringLiteral("shell.csv"));
    const QString summaryCsv = s.path(QStringLiteral("History_summary.csv"));
    const QString shellSummary = s.path(QStringLiteral("shell_summary.csv"));
    const QString pdf = s.path(QStringLiteral("Contact_list.pdf"));
    const QString xlsx = s.path(QStringLiteral("Contact_list.xlsx"));
    const QString opportunityCsv = s.path(QStringLiteral("Opportunity_list.csv"));
    const QString opportunityXlsx = s.path(QStringLiteral("Opportunity_list.xlsx"));
    const QString lo = s.path(QStringLiteral("lo"));
    const QString loOpportunity = s.path(QStringLiteral("lo-opportunity"));

    // What LibreOffice converts: the shell's CSV of the contact list and the
    // program's own CSV of the opportunity list, made before any run; a first
    // conversion makes LibreOffice's profile.
    runShell(s, contactSelect, shellCsv);
    runReport(s, QStringLiteral("Opportunity list"), opportunityCsv);
    if (haveOffice)
        runLibreOffice(s, opportunityCsv, "csv", s.path(QStringLiteral("lo-warm")));

    const auto perSecond = [](double count, double ms, const char* what) {
        return QStringLiteral("%1 %2/s").arg(qRound64(count * 1000 / ms)).arg(QString::fromLatin1(what));
    };
    std::vector<Comparison> all = {
        {QStringLiteral("\"Contact list\" to CSV"), QStringLiteral("sqlite3 ORDER BY"),
         [&] { return runReport(s, QStringLiteral("Contact list"), contactCsv); },
         [&] { return runShell(s, contactSelect, shellCsv); }, [&] { return sameRows(contactCsv, shellCsv); }},
        {QStringLiteral("\"History summary\" to CSV"), QStringLiteral("sqlite3 GROUP BY"),
         [&] { return runReport(s, QStringLiteral("History summary"), summaryCsv); },
         [&] { return runShell(s, summarySelect, shellSummary); }, [&] { return sameRows(summaryCsv, shellSummary); }},
    };
    // The PDF run at a million contacts (20,000 pages, and LibreOffice's
    // several minutes for them) only when asked for.
    const int pdfContacts = qEnvironmentVariableIsEmpty("TW_BENCH_PDF_CONTACTS")
                                ? 100000
                                : qEnvironmentVariableIntValue("TW_BENCH_PDF_CONTACTS");
    if (haveOffice && s.contacts > pdfContacts)
        printf("(the PDF comparison is left out above %d contacts: TW_BENCH_PDF_CONTACTS)\n", pdfContacts);
    if (haveOffice && s.contacts <= pdfContacts)
        all.push_back({QStringLiteral("\"Contact list\" to PDF"), QStringLiteral("LibreOffice CSV to PDF"),
                       [&] { return runReport(s, QStringLiteral("Contact list"), pdf); },
                       [&] { return runLibreOffice(s, shellCsv, "pdf", lo); },
                       [&] {
                           return QStringLiteral("%1 pages against %2")
                               .arg(pdfPages(pdf))
                               .arg(pdfPages(lo + QStringLiteral("/shell.pdf")));
                       },
                       [&](double ms) { return perSecond(pdfPages(pdf), ms, "pages"); }});
    if (haveOffice) {
        all.push_back({QStringLiteral("\"Contact list\" to the workbook"), QStringLiteral("LibreOffice CSV to .xlsx"),
                       [&] { return runReport(s, QStringLiteral("Contact list"), xlsx); },
                       [&] { return runLibreOffice(s, shellCsv, "xlsx", lo); },
                       [&] {
                           return QStringLiteral("sheet rows %1 against %2")
                               .arg(sheetRows(xlsx))
                               .arg(sheetRows(lo + QStringLiteral("/shell.xlsx")));
                       }});
        all.push_back({QStringLiteral("\"Opportunity list\" to the workbook"),
                       QStringLiteral("LibreOffice CSV to .xlsx"),
                       [&] { return runReport(s, QStringLiteral("Opportunity list"), opportunityXlsx); },
                       [&] { return runLibreOffice(s, opportunityCsv, "xlsx", loOpportunity); },
                       [&] {
                           return QStringLiteral("sheet rows %1 against %2 (CSV rows %3)")
                               .arg(sheetRows(opportunityXlsx))
                               .arg(sheetRows(loOpportunity + QStringLiteral("/Opportunity_list.xlsx")))
                               .arg(csvRows(opportunityCsv, true).size());
                       }});
    } else {
        printf("(LibreOffice is not installed: its comparisons are left out)\n");
    }
    return runComparisons(s, all, rounds);
}

// The sample's run against the shell on its rows, then where the program's
// time before the first row goes: the dynamic loader's statistics (its
// cycles at the processor's clock), the shared objects it loads, and the
// time until the writer makes its file.
bool compareSample(const Setup& s, int rounds)
{
    const QString csv = s.path(QStringLiteral("Contact_list.csv"));
    const QString shellCsv = s.path(QStringLiteral("shell.csv"));
    const bool ok = runComparisons(s, {{QStringLiteral("the sample's \"Contact list\" to CSV"),
                                     QStringLiteral("sqlite3 on its rows"),
                                     [&] { return runReport(s, QStringLiteral("Contact list"), csv); },
                                     [&] { return runShell(s, contactSelect, shellCsv); },
                                     [&] { return sameRows(csv, shellCsv); }}},
                                   rounds);
    if (!selected(QStringLiteral("the sample's \"Contact list\" to CSV")))
        return ok;

    // The loader's own count of its start (the program's, the largest of
    // the files: GNU time writes one too); with bindNow every symbol is
    // bound before main instead of at its first call, so that the count
    // holds all the loader's binding.
    const auto loaderCycles = [&](bool bindNow) {
        for (const QFileInfo& f : QDir(s.root).entryInfoList({QStringLiteral("ld-statistics.*")}))
            QFile::remove(f.filePath());
        QStringList env = {QStringLiteral("LD_DEBUG=statistics"),
                           QStringLiteral("LD_DEBUG_OUTPUT=") + s.path(QStringLiteral("ld-statistics"))};
        if (bindNow)
            env << QStringLiteral("LD_BIND_NOW=1");
        runReport(s, QStringLiteral("Contact list"), csv, env);
        double cycles = 0;
        for (const QFileInfo& f : QDir(s.root).entryInfoList({QStringLiteral("ld-statistics.*")})) {
            QFile in(f.filePath());
            in.open(QIODevice::ReadOnly);
            static const QRegularExpression total(QStringLiteral("total startup time in dynamic loader: (\\d+) cycles"));
            const QRegularExpressionMatch m = total.match(QString::fromLatin1(in.readAll()));
            if (m.hasMatch())
                cycles = std::max(cycles, m.captured(1).toDouble());
        }
        return cycles;
    };
    const double cycles = loaderCycles(false), boundCycles = loaderCycles(true);
    double mhz = 0;
    {
        QFile info(QStringLiteral("/proc/cpuinfo"));
        info.open(QIODevice::ReadOnly);
        static const QRegularExpression clock(QStringLiteral("cpu MHz\\s*:\\s*([0-9.]+)"));
        const QRegularExpressionMatch m = clock.match(QString::fromLatin1(info.readAll()));
        mhz = m.hasMatch() ? m.captured(1).toDouble() : 0;
    }
    QProcess ldd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    ldd.setProcessEnvironment(env);
    ldd.start(programOf(s), {});
    ldd.waitForFinished();
    const qsizetype objects = ldd.readAllStandardOutput().count("=>");
    const auto ms = [&](double c) { return mhz > 0 ? c / mhz / 1000 : 0.0; };
    printf("\nthe dynamic loader before main: %.0f cycles (%.1f ms at %.0f MHz); with every symbol bound before main "
           "(LD_BIND_NOW): %.0f cycles (%.1f ms); %lld shared objects\n",
           cycles, ms(cycles), mhz, boundCycles, ms(boundCycles), qint64(objects));

    // The CSV file alone in a folder that is watched: the start until the
    // writer makes it (everything before the first row), the writing until
    // it is closed, and the end of the process after it.
    const QString watched = s.path(QStringLiteral("watched"));
    QDir().mkpath(watched);
    std::vector<double> before, writing, after;
    for (int i = 0; i < std::max(rounds, 3); ++i) {
        const Run r = runReport(s, QStringLiteral("Contact list"), watched + QStringLiteral("/Contact_list.csv"), {}, true);
        if (r.ok && r.firstFileMs >= 0 && r.lastCloseMs >= r.firstFileMs) {
            before.push_back(r.firstFileMs);
            writing.push_back(r.lastCloseMs - r.firstFileMs);
            after.push_back(r.ms - r.lastCloseMs);
        }
    }
    printf("medians of %d runs: %.1f ms from the start until the CSV file is made, %.1f ms writing it, %.1f ms from its "
           "close to the end of the process\n",
           int(before.size()), median(before), median(writing), median(after));
    fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("TW_SOURCE_DIR"))
        qputenv("TW_SOURCE_DIR", TW_SOURCE_ROOT);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    if (shell().isEmpty()) {
        fprintf(stderr, "the sqlite3 shell is not installed\n");
        return 1;
    }
    const int rounds = qEnvironmentVariableIsEmpty("TW_BENCH_ROUNDS") ? 3 : qEnvironmentVariableIntValue("TW_BENCH_ROUNDS");
    QList<int> sizes;
    for (const QString& n : qEnvironmentVariable("TW_BENCH_CONTACTS", QStringLiteral("100000")).split(u',', Qt::SkipEmptyParts))
        if (const int c = n.trimmed().toInt(); c > 0) {
            if (c < sampledb::minimumContacts()) {
                fprintf(stderr, "TW_BENCH_CONTACTS: %d is below the sample's %d hand-made contacts\n", c,
                        sampledb::minimumContacts());
                return 2;
            }
            sizes << c;
        }
    const bool keep = qEnvironmentVariableIntValue("TW_BENCH_KEEP") > 0;
    bool ok = true;
    QStringList roots;
    {
        const Setup sample = makeSetup(0);
        roots << sample.root;
        ok = compareSample(sample, rounds) && ok;
    }
    for (int n : sizes) {
        const Setup s = makeSetup(n);
        roots << s.root;
        ok = compareAt(s, rounds) && ok;
        if (!keep)
            QDir(s.root).removeRecursively();
    }
    if (!keep)
        for (const QString& r : roots)
            QDir(r).removeRecursively();
    return ok ? 0 : 1;
}

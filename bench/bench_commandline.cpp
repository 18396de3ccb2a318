// Whole command-line runs of the shipped sample reports on a generated
// sample GoldMine installation (100,000 contacts and ten history rows each,
// or TW_BENCH_CONTACTS of them), as a scheduler starts them: the program's
// start, login, data source, report and writer. "Contact list" (city,
// company, contact and phone of every contact, grouped by city) into CSV,
// the workbook and PDF; "History summary" into CSV. Beside them in the same
// run, their yardsticks as whole processes too: the sqlite3 shell writing
// each CSV report's rows with one SELECT from the same rows in an SQLite
// database (the contact list's ORDER BY, the summary's GROUP BY), whose
// rows are compared with the program's; LibreOffice converting the contact
// list's CSV file to PDF where it is installed.
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"
#include "tools/sampleusers.h"

#include "source/goldminemeta.h"
#include "twcommon/twlocalize.h"
#include "twreports/twrengine.h"

#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

int contacts()
{
    const int n = qEnvironmentVariableIntValue("TW_BENCH_CONTACTS");
    return n > 0 ? n : 100000;
}

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

struct Setup {
    QString root;
    sampledb::Installation gm;
    QString common;
    QString sqliteDb;
    QString config;
};

// Built once: the installation, the program's common folder with the tables
// it ships (built from the checkout's sources, the saved reports among
// them) and the sample supervisor DEMO, its settings, and the contacts
// copied into an SQLite database for the shell.
const Setup& setup()
{
    static const Setup s = [] {
        Setup out;
        out.root = QDir::tempPath() + QStringLiteral("/tw_bench_commandline");
        QDir(out.root).removeRecursively();
        QDir().mkpath(out.root);
        sampledb::Options o;
        o.contacts = contacts();
        o.historyPerContact = o.contacts >= 1000000 ? 8 : 10; // ten would pass the 2 GB of a DBF file
        out.gm = sampledb::writeInstallation(out.root + QStringLiteral("/sampledb"), o);
        out.common = out.root + QStringLiteral("/common/");
        QDir().mkpath(out.common);
        const QString data = twtest::sourceDir() + QStringLiteral("/data/");
        TWBuildShippedTable(data + QStringLiteral("wizards.tsv"), out.common + QStringLiteral("TWRWizard.dbf"));
        TWBuildShippedTable(data + QStringLiteral("labels.tsv"), out.common + QStringLiteral("LABELS.DBF"));
        buildResourceTable(data + QStringLiteral("resources.tsv"), out.common + QStringLiteral("TQResource.dbf"));
        TWBuildReportsTable(data + QStringLiteral("reports.tsv"), out.common + QStringLiteral("Reports.dbf"));
        GoldMineWriteDictionary(data + QStringLiteral("goldminemeta.tsv"), out.common + QStringLiteral("REPMETA.DBF"));
        sampledb::writeSampleUsers(out.common + QStringLiteral("USERS.DBF"), QStringLiteral("DEMO"));
        xb::currentSession().closeAll();
        out.config = out.root + QStringLiteral("/config");
        QDir().mkpath(out.config + QStringLiteral("/tarnwell-query"));
        xb::reg::setStoreFiles(out.config + QStringLiteral("/tarnwell-query/registry.reg"),
                               out.root + QStringLiteral("/system.reg"));
        xb::reg::reload();
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"), QStringLiteral("TargetApp"),
                             out.gm.programDir);
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"),
                             QStringLiteral("CommonFiles"), out.common);

        out.sqliteDb = out.root + QStringLiteral("/contacts.db");
        sqlite3* db = nullptr;
        sqlite3_open(out.sqliteDb.toUtf8().constData(), &db);
        sqlite3_exec(db, "create table contact1 (city text, company text, contact text, phone1 text); begin", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into contact1 values (?, ?, ?, ?)", -1, &insert, nullptr);
        const xb::TablePtr t = xb::Table::open(out.gm.fullSetDir + QStringLiteral("CONTACT1.DBF"), xb::OpenMode::ReadOnly);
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
        // The history's user, date (YYYY-MM-DD, null when empty) and
        // duration as typed, for the summary's yardstick.
        sqlite3_exec(db, "create table conthist (userid text, ondate text, duration text)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "insert into conthist values (?, ?, ?)", -1, &insert, nullptr);
        const xb::TablePtr h = xb::Table::open(out.gm.fullSetDir + QStringLiteral("CONTHIST.DBF"), xb::OpenMode::ReadOnly);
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
        return out;
    }();
    return s;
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
    bool quoted = false, any = false;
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
            quoted = any = true;
        } else if (c == u',') {
            row << field, field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << field, field.clear();
            rows << row, row.clear();
        } else {
            field += c, any = true;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// Both files hold the same rows, each field without its outer blanks (ties
// of the sort may stand in either order); the program's rows follow each
// other by their first column.
bool sameRows(const QString& program, const QString& shell)
{
    QList<QStringList> a = csvRows(program, true), b = csvRows(shell, false);
    if (a.isEmpty() || a.size() != b.size())
        return false;
    for (QList<QStringList>* rows : {&a, &b})
        for (QStringList& row : *rows)
            for (QString& field : row)
                field = field.trimmed();
    for (qsizetype i = 1; i < a.size(); ++i)
        if (QString::compare(a[i - 1].value(0), a[i].value(0), Qt::CaseInsensitive) > 0)
            return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

QString program()
{
    // The program as a user starts it, in a folder of its own (its error
    // log goes there).
    const QString folder = setup().root + QStringLiteral("/program");
    const QString path = folder + QStringLiteral("/tarnwellquery");
    if (!QFile::exists(path)) {
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(TW_PROGRAM), path);
    }
    return path;
}

bool runProgram(const QString& report, const QString& file)
{
    QFile::remove(file);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), setup().config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TW_SINGLE_INSTANCE_NAME"), QStringLiteral("tw_bench_commandline"));
    p.setProcessEnvironment(env);
    p.start(program(), {QStringLiteral("user=DEMO"), QStringLiteral("database=") + setup().gm.fullSetName,
                        QStringLiteral("report=") + report, QStringLiteral("filename=") + file,
                        QStringLiteral("noshow"), QStringLiteral("exit")});
    return p.waitForFinished(900000) && p.exitCode() == 0 && QFile::exists(file);
}

void BM_CommandLineReport(benchmark::State& state, const char* report, const char* extension)
{
    const QString name = QString::fromLatin1(report);
    const QString file = setup().root + u'/' + QString(name).replace(u' ', u'_') + u'.' + QString::fromLatin1(extension);
    for (auto _ : state) {
        if (!runProgram(name, file)) {
            state.SkipWithError("the program's run failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK_CAPTURE(BM_CommandLineReport, ContactListCsv, "Contact list", "csv")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandLineReport, ContactListXlsx, "Contact list", "xlsx")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandLineReport, ContactListPdf, "Contact list", "pdf")
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandLineReport, HistorySummaryCsv, "History summary", "csv")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardsticks of the CSV runs: the sqlite3 shell writing the same rows
// with one SELECT, whose rows are compared with the program's file of the
// same report when its benchmark ran before.
void BM_Sqlite3ShellCsv(benchmark::State& state, const char* select, const char* file, const char* report)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString out = setup().root + u'/' + QString::fromLatin1(file);
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(out);
        p.start(shell, {QStringLiteral("-csv"), QStringLiteral("-header"), setup().sqliteDb, QString::fromLatin1(select)});
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(out).size());
    const QString program = setup().root + u'/' + QString::fromLatin1(report);
    if (QFile::exists(program)) {
        const bool same = sameRows(program, out);
        state.counters["rows_same"] = same ? 1 : 0;
        if (!same)
            state.SkipWithError("the program's rows differ from the shell's");
    }
}
BENCHMARK_CAPTURE(BM_Sqlite3ShellCsv, ContactList,
                  "select city, company, contact, phone1 from contact1 order by city, company", "shell.csv",
                  "Contact_list.csv")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// "History summary": minutes from durations typed as hh:mm or hours (the
// dictionary's conversion), by user and month, with the count of rows.
BENCHMARK_CAPTURE(BM_Sqlite3ShellCsv, HistorySummary,
                  "select userid, coalesce(substr(ondate, 1, 7), ''), "
                  "sum(case when instr(duration, ':') > 0 "
                  "then cast(substr(duration, 1, instr(duration, ':') - 1) as integer) * 60 "
                  "+ cast(substr(duration, instr(duration, ':') + 1) as integer) "
                  "else cast(round(cast(duration as real) * 60) as integer) end), count(*) "
                  "from conthist group by 1, 2",
                  "shell_summary.csv", "History_summary.csv")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardstick of the PDF run: LibreOffice converting the shell's CSV.
void BM_LibreOfficeCsvToPdf(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice is not installed (libreoffice-calc)");
        return;
    }
    const QString csv = setup().root + QStringLiteral("/shell.csv");
    if (!QFile::exists(csv)) {
        state.SkipWithError("run BM_Sqlite3ShellCsv/ContactList first");
        return;
    }
    const QString out = setup().root + QStringLiteral("/lo");
    QDir().mkpath(out);
    for (auto _ : state) {
        QProcess p;
        p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + out + QStringLiteral("/profile"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out, csv});
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            state.SkipWithError("soffice failed");
            return;
        }
    }
}
BENCHMARK(BM_LibreOfficeCsvToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("TW_SOURCE_DIR"))
        qputenv("TW_SOURCE_DIR", TW_SOURCE_ROOT);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

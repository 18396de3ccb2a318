// Whole command-line runs of the contact list (city, company, contact of
// every contact, grouped by city) on a 100,000-contact sample GoldMine
// database, as a scheduler starts them: the program's start, login, data
// source, report and writer, into CSV and into PDF. Beside them in the same
// run, their yardsticks as whole processes too: the sqlite3 shell writing
// the same SELECT to CSV from the same rows in an SQLite database, and
// LibreOffice converting that CSV file to PDF.
#include "tests/twqueryframework/runfixture.h"

#include "platform/os/registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kContacts = 100000;

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

struct Setup {
    QString root;
    twtest::RunFolders folders;
    QString sqliteDb;
    QString config;
};

// Built once: the installation, the program's folders and settings, and the
// contacts copied into an SQLite database for the shell.
const Setup& setup()
{
    static const Setup s = [] {
        Setup out;
        out.root = QDir::tempPath() + QStringLiteral("/tw_bench_commandline");
        QDir(out.root).removeRecursively();
        QDir().mkpath(out.root);
        out.folders = twtest::writeRunFolders(out.root + QStringLiteral("/setup"), kContacts, 1);
        out.config = out.root + QStringLiteral("/config");
        QDir().mkpath(out.config + QStringLiteral("/tarnwell-query"));
        xb::reg::setStoreFiles(out.config + QStringLiteral("/tarnwell-query/registry.reg"),
                               out.root + QStringLiteral("/system.reg"));
        xb::reg::reload();
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"), QStringLiteral("TargetApp"),
                             out.folders.gm.programDir);
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + QStringLiteral("Options"),
                             QStringLiteral("CommonFiles"), out.folders.data);

        out.sqliteDb = out.root + QStringLiteral("/contacts.db");
        sqlite3* db = nullptr;
        sqlite3_open(out.sqliteDb.toUtf8().constData(), &db);
        sqlite3_exec(db, "create table contact1 (city text, company text, contact text); begin", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into contact1 values (?, ?, ?)", -1, &insert, nullptr);
        const xb::TablePtr t =
            xb::Table::open(out.folders.gm.fullSetDir + QStringLiteral("CONTACT1.DBF"), xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r))
                continue;
            int column = 0;
            for (const char16_t* name : {u"CITY", u"COMPANY", u"CONTACT"}) {
                const QByteArray v = t->value(r, name).toString().trimmed().toUtf8();
                sqlite3_bind_text(insert, ++column, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        t->close();
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return out;
    }();
    return s;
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

bool runProgram(const QString& file)
{
    QFile::remove(file);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), setup().config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TW_SINGLE_INSTANCE_NAME"), QStringLiteral("tw_bench_commandline"));
    p.setProcessEnvironment(env);
    p.start(program(), {QStringLiteral("user=MASTER"), QStringLiteral("database=") + setup().folders.gm.fullSetName,
                        QStringLiteral("report=Contact list"), QStringLiteral("filename=") + file,
                        QStringLiteral("noshow"), QStringLiteral("exit")});
    return p.waitForFinished(900000) && p.exitCode() == 0 && QFile::exists(file);
}

void BM_CommandLineContactList(benchmark::State& state, const char* extension)
{
    const QString file = setup().root + QStringLiteral("/list.") + QString::fromLatin1(extension);
    for (auto _ : state) {
        if (!runProgram(file)) {
            state.SkipWithError("the program's run failed");
            return;
        }
    }
    state.counters["rows"] = kContacts;
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK_CAPTURE(BM_CommandLineContactList, Csv, "csv")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandLineContactList, Pdf, "pdf")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The yardstick of the CSV run: the sqlite3 shell, the same SELECT.
void BM_Sqlite3ShellCsv(benchmark::State& state)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString file = setup().root + QStringLiteral("/shell.csv");
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(file);
        p.start(shell, {QStringLiteral("-csv"), QStringLiteral("-header"), setup().sqliteDb,
                        QStringLiteral("select city, company, contact from contact1 order by city, company")});
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_Sqlite3ShellCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
        state.SkipWithError("run BM_Sqlite3ShellCsv first");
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

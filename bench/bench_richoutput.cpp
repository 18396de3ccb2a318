// A 100,000-row grouped list written as an .xlsx workbook and as an HTML
// page with group headers, footers and totals, next to LibreOffice
// (headless) converting a CSV of the same rows to .xlsx in the same run.
#include "twreports/twrfields.h"
#include "twreports/twroutputexcel.h"
#include "twreports/twroutputhtml.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "twcommon/twscripthost.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <random>

namespace {

// Times two report writers, one for workbooks and one for HTML, on the same grouped cursor, with
// LibreOffice converting an equal CSV file as the comparison. The first benchmark to run makes the
// data: it fills the cursor and the CSV row by row from one random sequence, then describes the
// columns in a shared field collection. That collection also marks the data as made, so later
// benchmarks go straight to their timed loop. A template holds the loop for both writers, which
// differ only in their class and file name.
constexpr int kRows = 100000;

QString benchDir()
{
    static const QString d = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tw_bench_richoutput");
        QDir().mkpath(p);
        return p;
    }();
    return d;
}

// The one handle to the report columns, null until makeData has finished its rows. main empties it
// again before the application object goes away.
xb::Ref<TWRFieldCollection>& fields()
{
    static xb::Ref<TWRFieldCollection> f;
    return f;
}

// The cursor (sorted by region and city), its report columns, and the same
// rows as CSV, made once.
void makeData()
{
    if (fields())
        return;
    TWScriptHost::install();
    xb::installTableEngine();
    struct Col {
        const char* name;
        char type;
        int width, decimals;
        int group, status;
        const char* total;
        const char* mask;
    };
    // One table drives both the cursor's fields and the report columns, so the two cannot drift
    // apart. The CSV heading and the appended values below are written by hand and must keep the
    // same column order.
    const Col cols[] = {{"REGION", 'C', 10, 0, 1, 2, "N", ""}, {"CITY", 'C', 16, 0, 2, 2, "N", ""},
                        {"ACCOUNT", 'C', 20, 0, 0, 1, "N", ""}, {"ONDATE", 'D', 8, 0, 0, 1, "N", ""},
                        {"AMOUNT", 'N', 10, 2, 0, 1, "S", "999,999.99"}, {"QTY", 'N', 6, 0, 0, 1, "A", "999999"}};
    QList<xb::FieldDef> defs;
    for (const Col& c : cols)
        defs.append(xb::FieldDef(QString::fromLatin1(c.name), c.type, c.width, c.decimals));
    xb::DataSession& s = xb::currentSession();
    s.createCursor(QStringLiteral("Q_BENCH"), defs, 0);
    // A fixed seed gives the same rows in every run, which keeps timings comparable. Adding,
    // removing or moving a draw inside the loop changes the data that follows.
    std::mt19937 rng(5);
    QFile csv(benchDir() + QStringLiteral("/rows.csv"));
    csv.open(QIODevice::WriteOnly);
    csv.write("REGION,CITY,ACCOUNT,ONDATE,AMOUNT,QTY\n");
    static const char* regions[] = {"East", "North", "South", "West"};
    for (int i = 0; i < kRows; ++i) {
        // i stays below kRows, so the index is 0 to 3: row 30000 gives 120000 / 100000 = 1, North.
        const QString region = QString::fromLatin1(regions[i * 4 / kRows]);
        // A region's 25,000 rows hold exactly 50 cities of 500 rows, so numbering starts again at
        // City 00 in each region. Row 26000 gives 52 % 50 = 2, City 02 in North. The same city
        // name thus occurs under all four regions, and only region and city together identify a
        // group.
        const QString city = QStringLiteral("City %1").arg((i / 500) % 50, 2, 10, QLatin1Char('0'));
        const QString account = QStringLiteral("A%1").arg(rng() % 50000, 9, 10, QLatin1Char('0'));
        const QDate date = QDate(2015, 1, 1).addDays(rng() % 3000);
        const double amount = double(rng() % 1000000) / 100.0;
        const int qty = int(rng() % 100);
        s.current().appendValues({xb::Value(region), xb::Value(city), xb::Value(account), xb::Value(date),
                                  xb::Value(amount), xb::Value(qty)});
        csv.write(QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                      .arg(region, city, account, date.toString(Qt::ISODate))
                      .arg(amount, 0, 'f', 2)
                      .arg(qty)
                      .toUtf8());
    }
    // Writes out what is still buffered, so that the file is complete before LibreOffice reads it.
    csv.close();
    // Set only now, after cursor and CSV are filled, because a non-null collection makes makeData
    // return at once.
    fields() = xb::create<TWRFieldCollection>();
    for (const Col& c : cols) {
        QObject* o = fields()->AddItem(xb::Value(QStringLiteral("T.") + QString::fromLatin1(c.name))).toObject();
        xb::setProperty(o, u"cCursorFieldName", xb::Value(QString::fromLatin1(c.name)));
        xb::setProperty(o, u"cFieldType", xb::Value(QString(QChar::fromLatin1(c.type))));
        xb::setProperty(o, u"nFieldLen", xb::Value(c.width));
        xb::setProperty(o, u"nFieldDec", xb::Value(c.decimals));
        xb::setProperty(o, u"cCaption", xb::Value(QString::fromLatin1(c.name)));
        xb::setProperty(o, u"nWidth", xb::Value(12));
        xb::setProperty(o, u"nGroup", xb::Value(c.group));
        xb::setProperty(o, u"nCursorStatus", xb::Value(c.status));
        xb::setProperty(o, u"cTotalType", xb::Value(QString::fromLatin1(c.total)));
        xb::setProperty(o, u"cInputMask", xb::Value(QString::fromLatin1(c.mask)));
    }
}

// The timed loop for a writer class W, which must offer CreateFile and the three members used
// here. A new writer is made in each pass, so no state carries over from one file to the next.
template <class W>
void writeWith(benchmark::State& state, const QString& file)
{
    makeData();
    for (auto _ : state) {
        // Puts the cursor back on its first record, wherever the pass before left it.
        xb::currentSession().current().goTop();
        auto w = xb::create<W>();
        w->m_oFieldsCollection = xb::Value(fields());
        w->m_cOutputFileName = benchDir() + u'/' + file;
        if (!w->CreateFile())
            state.SkipWithError(w->m_cErrorMessage.toStdString().c_str());
    }
    // Lets the benchmark report rows per second: three passes count as 300,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GroupedListToXlsx(benchmark::State& state)
{
    writeWith<TWROutputExcel>(state, QStringLiteral("list.xlsx"));
}
BENCHMARK(BM_GroupedListToXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GroupedListToHtml(benchmark::State& state)
{
    writeWith<TWROutputHTML>(state, QStringLiteral("list.html"));
}
BENCHMARK(BM_GroupedListToHtml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardstick: LibreOffice headless converting the CSV of the same rows.
void BM_LibreOfficeCsvToXlsx(benchmark::State& state)
{
    makeData();
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    // A separate profile keeps the conversion independent of the user's own LibreOffice settings
    // and of an instance already open.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + benchDir() + QStringLiteral("/lo-profile");
    for (auto _ : state) {
        QProcess p;
        p.start(soffice, {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                          QStringLiteral("--outdir"), benchDir() + QStringLiteral("/lo"),
                          benchDir() + QStringLiteral("/rows.csv")});
        // Waits up to ten minutes; a process that never started also ends up here.
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError("soffice failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall-clock time, since the conversion runs in a child process outside this process's CPU time.
BENCHMARK(BM_LibreOfficeCsvToXlsx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Releases the collection while the application object still exists, instead of leaving it to
    // static destruction after main.
    fields() = {};
    return 0;
}

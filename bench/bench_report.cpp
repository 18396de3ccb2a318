// The report runner on a grouped list of 100,000 rows written to PDF: pages
// per second and the peak memory of the run (which must not grow with the
// page count: 10,000 rows beside 100,000), next to its yardstick in the
// same run: LibreOffice converting a CSV file of the same rows to PDF.
#include "platform/report/output.h"
#include "platform/report/runner.h"
#include "platform/table/session.h"
#include "tests/platform/report/layoutbuilder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>
#include <string>

namespace {

// Measures how fast a report grouped by region and city is laid out and written to PDF, and how
// far memory rises meanwhile. One row generator feeds both the cursors the report reads and the
// CSV file LibreOffice converts, so both sides work on equal data. Cursors and the layout file are
// made on first use and kept for later benchmarks in the process. The PDF run also samples the
// kernel's memory figures around each pass, while a second run sends the pages to a sink that
// drops them, which separates layout from output.
QString benchDir()
{
    static const QString d = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tw_bench_report");
        QDir().mkpath(p);
        return p;
    }();
    return d;
}

struct Row {
    QString region, city, name;
    double amount;
};

Row rowAt(int i)
{
    static const char* regions[] = {"East", "North", "South", "West"};
    // Over 100,000 rows each region covers 25,000 in a row: i = 60000 gives 240000 / 100000 = 2,
    // South. The 10,000-row list stays within East. The last % 4 keeps the index inside the array
    // for larger i.
    const int region = i * 4 / 100000 % 4; // sorted by region, then city
    // The city changes every 500 rows, and 25,000 is a multiple of 500, so no city spans two
    // regions.
    const int city = i / 500;
    // Zero padding keeps text order equal to number order, City 0009 before City 0010. Amounts are
    // quarters from 100 to 999.75, which a double holds exactly: i = 30 gives 100 + 210 + 0.5 =
    // 310.5.
    return Row{QLatin1String(regions[region]), QStringLiteral("City %1").arg(city, 4, 10, QChar(u'0')),
               QStringLiteral("Customer %1").arg(i + 1, 6, 10, QChar(u'0')), 100 + (i * 37) % 900 + (i % 4) * 0.25};
}

// The rows as a cursor in its own alias.
QString cursorOf(int rows)
{
    const QString alias = QStringLiteral("SALES%1").arg(rows);
    xb::DataSession& s = xb::currentSession();
    // The alias carries the row count, so the lists of 10,000 and 100,000 rows live side by side,
    // and a benchmark asking for the same count again skips the fill.
    if (!s.findAlias(alias)) {
        xb::SelectScope keep;
        const int area = s.createCursor(alias, {xb::FieldDef("REGION", 'C', 10), xb::FieldDef("CITY", 'C', 12),
                                                xb::FieldDef("NAME", 'C', 30), xb::FieldDef("AMOUNT", 'N', 10, 2)}, 0);
        for (int i = 0; i < rows; ++i) {
            const Row r = rowAt(i);
            s.area(area).appendValues({xb::Value(r.region), xb::Value(r.city), xb::Value(r.name), xb::Value(r.amount)});
        }
    }
    return alias;
}

QString layoutPath()
{
    static const QString path = [] {
        using twtest::Cols;
        const Cols bold{{"fontstyle", 1}};
        const Cols money{{"offset", 1}, {"picture", "\"999,999,999.99\""}};
        twtest::LayoutBuilder b;
        const int ph = b.band(1, 2400);
        b.text(ph, 0, 4000, 20000, 1800, "Customer", bold);
        b.text(ph, 0, 40000, 10000, 1800, "Amount", Cols{{"fontstyle", 1}, {"picture", "\"@J\""}});
        b.line(ph, 2000, 0, 50000, 104);
        // The bands nest: REGION opens outside CITY, and the closing bands below come in reverse,
        // CITY before REGION. This matches the sort order of the rows, without which a group would
        // break into repeated pieces.
        const int g1 = b.band(3, 2200, Cols{{"expr", "REGION"}});
        b.field(g1, 200, 0, 30000, 1800, "'Region: ' + REGION", bold);
        const int g2 = b.band(3, 2000, Cols{{"expr", "CITY"}});
        b.field(g2, 100, 2000, 30000, 1800, "CITY", Cols{{"fontstyle", 2}});
        const int det = b.band(4, 1800);
        b.field(det, 0, 4000, 30000, 1800, "NAME");
        b.field(det, 0, 38000, 12000, 1800, "AMOUNT", money);
        const int f2 = b.band(5, 2200, Cols{{"expr", "CITY"}});
        // The three summed AMOUNT fields differ in resettotal, which goes with their level: 7 in
        // the CITY band, 6 in the REGION band, 1 in the last band.
        b.field(f2, 0, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 7}});
        const int f1 = b.band(5, 2800, Cols{{"expr", "REGION"}});
        b.field(f1, 400, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 6}});
        const int pf = b.band(7, 2400);
        b.field(pf, 500, 0, 50000, 1800, "'Page ' + LTRIM(STR(_PAGENO))", Cols{{"offset", 2}});
        const int sum = b.band(8, 3000);
        b.field(sum, 600, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 1}});
        const QString p = benchDir() + QStringLiteral("/list.frx");
        b.save(p);
        return p;
    }();
    return path;
}

// Peak resident memory since the last reset, in kilobytes.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // For a line such as "VmHWM:  51200 kB", dropping the six characters of the label leaves text
    // from which stol skips the blanks, reads 51200 and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Writing 5 to clear_refs makes Linux set the process's peak back to its present resident size.
// Without it the peak would still include earlier work such as filling the cursor. The temporary
// stream closes at the end of the statement, so the write is out before the return.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Present resident memory in kilobytes, the starting level the peak is compared with; 0 when the
// line is missing.
long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_GroupedListToPdf(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString alias = cursorOf(rows);
    const QString layout = layoutPath();
    int pages = 0;
    long growth = 0;
    for (auto _ : state) {
        const long before = rssKb();
        resetPeak();
        xb::report::PdfOutput pdf(benchDir() + QStringLiteral("/list%1.pdf").arg(rows));
        const xb::report::RunResult r = xb::report::runReportFile(layout, alias, pdf);
        if (!r.ok) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        pages = r.pages;
        // The largest rise of the passes is kept: from 200,000 KB to a peak of 230,720 KB is
        // 30,720 KB, reported as 30 MB.
        growth = std::max(growth, peakKb() - before);
    }
    state.counters["pages"] = pages;
    // kIsRate divides by the time of all passes together, hence the multiplication by the
    // iteration count.
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_growth_MB"] = double(growth) / 1024;
}
BENCHMARK(BM_GroupedListToPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same report laid out without an output: what the layout costs alone.
void BM_GroupedListLayoutOnly(benchmark::State& state)
{
    const QString alias = cursorOf(int(state.range(0)));
    struct Discard : xb::report::PageSink {
        void page(const xb::report::Page&) override { }
    } sink;
    int pages = 0;
    for (auto _ : state)
        pages = xb::report::runReportFile(layoutPath(), alias, sink).pages;
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupedListLayoutOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows as CSV, converted to PDF by LibreOffice (one process per
// conversion, its start-up included, as a user would run it).
void BM_LibreOfficeCsvToPdf(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice is not installed (libreoffice-calc-nogui)");
        return;
    }
    const int rows = int(state.range(0));
    const QString csv = benchDir() + QStringLiteral("/rows%1.csv").arg(rows);
    {
        // The enclosing block closes the file before soffice starts; until then, rows could still
        // sit in the write buffer.
        QFile f(csv);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("Region,City,Customer,Amount\n");
        for (int i = 0; i < rows; ++i) {
            const Row r = rowAt(i);
            // Row 1 becomes East,City 0000,Customer 000002,137.25.
            f.write(QStringLiteral("%1,%2,%3,%4\n").arg(r.region, r.city, r.name).arg(r.amount, 0, 'f', 2).toUtf8());
        }
    }
    const QString out = benchDir() + QStringLiteral("/lo");
    QDir().mkpath(out);
    int pages = 0;
    for (auto _ : state) {
        QProcess p;
        // A profile of its own keeps this process apart from a LibreOffice the user has open,
        // which could otherwise take over the request.
        p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + out + QStringLiteral("/profile"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out, csv});
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            state.SkipWithError("soffice failed");
            return;
        }
        // Counting pages with pdfinfo is not part of the conversion, so the clock stands still
        // meanwhile. If pdfinfo cannot be run there is no output to read and pages stays 0.
        state.PauseTiming();
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {out + QStringLiteral("/rows%1.pdf").arg(rows)});
        info.waitForFinished();
        for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QLatin1String("Pages:")))
                pages = line.mid(6).trimmed().toInt();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
// The work happens in a child process, whose CPU time the benchmark does not count by default, so
// the wall clock is used.
BENCHMARK(BM_LibreOfficeCsvToPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while constructing QGuiApplication, so this has to come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

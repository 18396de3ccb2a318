// Peak memory of the workbook writer (platform/pagedocs XlsxBook, libxlsxwriter
// in constant-memory mode) for sheets of growing size: the peak resident
// size is reset before each run (/proc/self/clear_refs) and read after the
// file is written, so each figure is that run's own.
#include "platform/pagedocs/xlsxbook.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), -1 when unknown.
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out);
}

void BM_XlsxBookPeakMemory(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString path = QDir::temp().filePath(QStringLiteral("tw_bench_xlsxmemory.xlsx"));
    double growth = 0, size = 0;
    for (auto _ : state) {
        QFile::remove(path);
        if (!resetPeak()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        const long before = statusKb("VmRSS");
        {
            xb::pagedocs::XlsxBook book(path, QStringLiteral("Rows"));
            xb::pagedocs::CellStyle money;
            money.numberFormat = QStringLiteral("#,##0.00");
            const int m = book.style(money);
            xb::pagedocs::CellStyle day;
            day.numberFormat = QStringLiteral("mm/dd/yyyy");
            const int d = book.style(day);
            const QDate start(2015, 1, 1);
            for (int r = 0; r < rows; ++r) {
                book.writeText(r, 0, QStringLiteral("Region %1").arg(r % 4));
                book.writeText(r, 1, QStringLiteral("Account A%1").arg(r * 7919 % 100000, 9, 10, QLatin1Char('0')));
                book.writeDate(r, 2, start.addDays(r % 3000), d);
                book.writeNumber(r, 3, (r % 100000) / 100.0, m);
                book.writeNumber(r, 4, r % 100);
                book.writeBoolean(r, 5, r % 2 == 0);
            }
            if (!book.close()) {
                state.SkipWithError(book.error().toStdString().c_str());
                return;
            }
        }
        growth = double(statusKb("VmHWM") - before) / 1024.0;
        size = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    }
    QFile::remove(path);
    state.counters["peak_growth_MB"] = growth;
    state.counters["file_MB"] = size;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_XlsxBookPeakMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The sample GoldMine installation at scale: 100,000 contacts with ten
// history rows each (1,000,000 CONTHIST rows).
#include "tools/sampledb.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Counts what it is given: the generator's own cost, without files.
class CountingSink : public sampledb::TableSink {
public:
    void begin(const QString&, const sampledb::Table&) override { }
    void append(const sampledb::Record& r) override { fields += r.size(); }
    void end() override { }
    qint64 fields = 0;
};

void BM_GenerateRecords(benchmark::State& state)
{
    QTemporaryDir dir;
    sampledb::Options o;
    o.contacts = int(state.range(0));
    o.historyPerContact = 10;
    for (auto _ : state) {
        CountingSink sink;
        sampledb::writeInstallation(dir.path(), o, sink);
        benchmark::DoNotOptimize(sink.fields);
    }
}
BENCHMARK(BM_GenerateRecords)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole installation written as files through the table engine.
void BM_WriteInstallation(benchmark::State& state)
{
    QTemporaryDir dir;
    sampledb::Options o;
    o.contacts = int(state.range(0));
    o.historyPerContact = 10;
    for (auto _ : state)
        sampledb::writeInstallation(dir.path(), o);
}
BENCHMARK(BM_WriteInstallation)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

// Look-ups in large collections (field collections of a whole dictionary).
#include "twcommon/twcollection.h"

#include <benchmark/benchmark.h>

// Fills a collection with n new objects under numbered text keys; one benchmark then times a
// search in it, the other the filling itself.
static void fill(TWCollection& c, int n)
{
    for (int i = 0; i < n; ++i)
        c.AddItem(xb::Value(xb::create<TWCustom>()), xb::Value(QStringLiteral("CONTACT1.FIELD%1").arg(i)));
}

// With 100 items the key is contact1.field99, the last one added, in lower case where fill used
// upper case.
static void ByName(benchmark::State& state)
{
    TWCollection c;
    fill(c, int(state.range(0)));
    const xb::Value key(QStringLiteral("contact1.field%1").arg(state.range(0) - 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.GetIndex(key));
}
BENCHMARK(ByName)->Arg(100)->Arg(1000);

static void Adding(benchmark::State& state)
{
    // The collection is made and destroyed inside the timed loop, so both count.
    for (auto _ : state) {
        TWCollection c;
        fill(c, int(state.range(0)));
    }
}
BENCHMARK(Adding)->Arg(100)->Arg(500);

BENCHMARK_MAIN();

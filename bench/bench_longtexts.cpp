// Texts of the size GoldMine keeps in its memos: a whole-word replacement
// with 200,000 occurrences in 400 KB and the alert list of a 560 KB notes
// memo. Both take time in proportion to the text.
#include "programs/gmfunctions.h"
#include "twcommon/twutility.h"

#include <benchmark/benchmark.h>

static void WordStrTran(benchmark::State& state)
{
    const int words = int(state.range(0));
    QString text;
    text.reserve(words * 2);
    for (int i = 0; i < words; ++i)
        text += QStringLiteral("a ");
    TWUtility u;
    for (auto _ : state)
        benchmark::DoNotOptimize(u.WordStrTran(xb::Value(text), xb::Value(QStringLiteral("a")), xb::Value(QStringLiteral("b"))));
    state.SetComplexityN(words);
}
BENCHMARK(WordStrTran)->Arg(25000)->Arg(50000)->Arg(200000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

static void Alerts(benchmark::State& state)
{
    const int lines = int(state.range(0));
    QString notes;
    for (int i = 0; i < lines; ++i)
        notes += QStringLiteral("ACLL SALLY    Call back about the order\r\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetAlerts(notes, true));
    state.SetComplexityN(lines);
}
BENCHMARK(Alerts)->Arg(3500)->Arg(7000)->Arg(14000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

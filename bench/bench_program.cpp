// Parsing program text stored in data: a long program that uses every
// family of commands (assignments and declarations, blocks and loops, SET,
// table commands, SELECT, TEXT), parsed whole with no cache.
#include "platform/lang/program.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Times the parser on one long generated program text. The text repeats a fixed procedure body
// under numbered procedure names, so its length follows from the count passed to the benchmark. It
// is built once before timing starts and then parsed from the beginning in each pass, and its line
// count is reported next to the time so that a cost per line can be worked out.
QString programText(int procedures)
{
    static const char* body =
        "LOCAL lnCount, lcName\n"
        "PRIVATE pcMode\n"
        "DIMENSION laRows(10, 2)\n"
        "lnCount = 0\n"
        "STORE \"\" TO lcName, pcMode\n"
        "SET DELETED ON\n"
        "SET EXACT OFF\n"
        "SELECT 0\n"
        "USE contacts ALIAS c AGAIN\n"
        "IF !EMPTY(tcFilter) AND lnCount < 10\n"
        "    SET FILTER TO &tcFilter\n"
        "ELSE\n"
        "    lnCount = lnCount + 1\n"
        "ENDIF\n"
        "SCAN FOR c.region = 5 AND NOT DELETED()\n"
        "    REPLACE c.total WITH c.total + 1, c.stamp WITH DATETIME() IN c\n"
        "ENDSCAN\n"
        "FOR lnI = 1 TO ALEN(laRows, 1) STEP 1\n"
        "    laRows[lnI, 1] = PADR(TRANSFORM(lnI), 10) + ; \n"
        "        \"row\"\n"
        "ENDFOR\n"
        "DO CASE\n"
        "CASE pcMode == \"A\"\n"
        "    GO TOP IN c\n"
        "CASE pcMode == \"B\"\n"
        "    SKIP 2 IN c\n"
        "OTHERWISE\n"
        "    SEEK lcName ORDER TAG company IN c\n"
        "ENDCASE\n"
        "DO WHILE lnCount > 0\n"
        "    lnCount = lnCount - 1\n"
        "    IF lnCount = 3\n"
        "        EXIT\n"
        "    ENDIF\n"
        "ENDDO\n"
        "TRY\n"
        "    SELECT company, city FROM contacts WHERE region = 5 ORDER BY company INTO CURSOR qResult\n"
        "CATCH TO loError\n"
        "    lcName = loError.Message\n"
        "ENDTRY\n"
        "WITH loForm\n"
        "    .Caption = \"Contacts\" && the title\n"
        "ENDWITH\n"
        "TEXT TO lcName NOSHOW\n"
        "Dear <<c.contact>>,\n"
        "ENDTEXT\n"
        "DELETE FOR c.region = 0 IN c\n"
        "RETURN lnCount\n";
    QString text;
    // The number goes into the header line alone, before the body is joined on, so Step0, Step1
    // and so on stay distinct while their bodies are identical.
    for (int i = 0; i < procedures; ++i)
        text += QStringLiteral("PROCEDURE Step%1(tcFilter, loForm)\n").arg(i) + QLatin1String(body)
                + QStringLiteral("ENDPROC\n");
    return text;
}

void ParseProgram(benchmark::State& state)
{
    const QString text = programText(int(state.range(0)));
    for (auto _ : state) {
        // p goes out of scope in each pass, so releasing the parse result is part of the measured
        // time.
        auto p = xb::lang::parseProgram(text, QStringLiteral("bench"));
        benchmark::DoNotOptimize(p);
    }
    // Counts line breaks, not statements: the body has 48 lines, and the header and ENDPROC make
    // it 50, so 400 procedures give 20,000.
    state.counters["lines"] = double(text.count(u'\n'));
}
BENCHMARK(ParseProgram)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

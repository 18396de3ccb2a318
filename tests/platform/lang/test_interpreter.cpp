// Program text: small programs of each statement family and their results.

#include "platform/lang/datacontext.h"
#include "platform/lang/format.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/array.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace xb;
using namespace xb::lang;

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to sit in the namespace
// that holds QString. The Qt macros open that namespace when Qt is built with one and expand to
// nothing otherwise. A failed comparison then shows quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Null is tested before the type, so it never reaches the number or text branch. Numbers use up to
// 15 significant digits without trailing zeros, which is why a double result of 10.0 is expected
// as "10" in the tables below.
QString showValue(const Value& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isNumeric())
        return QString::number(v.toDouble(), 'g', 15);
    return valueText(v);
}

// Runs the program; its RETURN value, or "error <n> line <m>".
QString run(const QString& text, Interpreter* in = nullptr)
{
    // Without an interpreter from the caller each run starts with a new one, so no variable
    // carries over between cases. Settings, data context, SQL runner and program loader live
    // outside it and do carry over.
    Interpreter local;
    // The cap applies only to the local interpreter; one passed in keeps its own limits, which the
    // time limit tests rely on.
    local.limits.maxSteps = 100000; // runaway programs stop soon
    Interpreter& i = in ? *in : local;
    try {
        // Parsing happens inside the try as well, so a syntax error and a runtime error come back
        // in the same text form and one table can hold both.
        return showValue(i.run(parseProgram(text)));
    } catch (const Error& e) {
        return QStringLiteral("error %1 line %2").arg(e.number()).arg(e.line);
    } catch (const ScriptLimitExceeded&) {
        return QStringLiteral("limit");
    }
}

struct Case {
    const char* name;
    const char* program;
    const char* result;
};

void runCases(const std::vector<Case>& cases)
{
    // Cases run in table order, and a failed one does not stop the rest. A case may therefore
    // build on settings or table contents left by an earlier one, so reordering rows can change
    // results.
    for (const Case& c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.program)), QString::fromUtf8(c.result)) << c.name;
}

class Programs : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp overwrites the settings and destroyed after
    // TearDown has run.
    SettingsScope settings;
    QStringList output;
    void SetUp() override
    {
        langSettings() = LangSettings();
        setOutputSink([this](const QString& t, bool nl) { output.append((nl ? QStringLiteral("\n") : QString()) + t); });
    }
    void TearDown() override
    {
        // The callbacks set by tests capture the fixture or locals of a test body by reference.
        // Clearing all three keeps a later test from calling into objects that are gone.
        setOutputSink({});
        setProgramLoader({});
        setSqlRunner({});
    }
};

// Some results combine two checks in one number. In "dimension", alen(la, 0) gives 2 * 3 = 6
// elements and la(2, 3) holds 4, hence 10. In "ains adel", deleting element 1 leaves 2, 3 in
// front, inserting at 1 moves them back up, and 9 + 2 gives 11. A macro is replaced as text, so
// &lcExpr + 1 is read as 2 * 3 + 1 = 7.
TEST_F(Programs, VariablesAndAssignment)
{
    runCases({
        {"assign", "x = 1\nx = x + 1\nreturn x", "2"},
        {"store", "store 5 to a, b\nreturn a + b", "10"},
        {"local", "local lnA, lnB\nlnA = 3\nreturn lnA", "3"},
        {"fresh variable is .F.", "local x\nreturn x", ".F."},
        {"m dot", "m.x = 'a'\nreturn m.x", "a"},
        {"undeclared", "return nosuch", "error 12 line 1"},
        {"dimension", "dimension la(2, 3)\nla(1, 2) = 'x'\nla[2,3] = 4\nreturn alen(la, 0) + la(2, 3)", "10"},
        {"fill array", "dimension la(3)\nla = 7\nreturn la(1) + la(3)", "14"},
        {"redimension keeps", "dimension la(2)\nla(2) = 'b'\ndimension la(4)\nreturn la(2)", "b"},
        {"local array", "local laX[2]\nlaX[2] = 'y'\nreturn laX[2]", "y"},
        {"local array keyword", "local array laX(2)\nlaX(1) = 'z'\nreturn laX(1)", "z"},
        {"release", "x = 1\nrelease x\nreturn type('x')", "U"},
        {"continuation", "x = 1 + ;\n  2 + ;\n  3\nreturn x", "6"},
        {"comments", "* a comment\nNOTE another\nx = 1 && trailing\n&& whole line\nreturn x", "1"},
        {"text with &&", "x = 'a && b'\nreturn x", "a && b"},
        {"no macro in texts", "x = [R&D] + \"&x\"\nreturn x", "R&D&x"},
        {"macro", "lcVar = 'lnValue'\n&lcVar = 5\nreturn lnValue", "5"},
        {"program-only functions", "return execscript('lparameters n' + chr(13) + 'return n * 3', 4)", "12"},
        {"nested execscript", "x = 'return execscript(x)'\nreturn execscript(x)", "limit"},
        {"alines and ascan", "dimension la(1)\nn = alines(la, 'a' + chr(13) + chr(10) + 'b')\nreturn str(n, 1) + str(ascan(la, 'b'), 1)", "22"},
        {"asort", "dimension la(3)\nla(1) = 'c'\nla(2) = 'a'\nla(3) = 'b'\n=asort(la)\nreturn la(1) + la(2) + la(3)", "abc"},
        {"ains adel", "dimension la(3)\nla(1) = 1\nla(2) = 2\nla(3) = 3\n=adel(la, 1)\n=ains(la, 1)\nla(1) = 9\nreturn la(1) + la(2)", "11"},
        {"textmerge", "n = 2\nreturn textmerge('n is <<n * 2>>.')", "n is 4."},
        {"macro expression", "lcExpr = '2 * 3'\nreturn &lcExpr + 1", "7"},
        {"expression statement", "x = 1\n=x + 1\nreturn x", "1"},
    });
}

// Block errors name different lines: an IF that is never closed is reported at the line that
// opened it, a stray ENDIF at its own line. IF takes only a logical value, so the number 1 is a
// type error instead of counting as true.
TEST_F(Programs, Branches)
{
    runCases({
        {"if", "x = 5\nif x > 3\n  r = 'big'\nelse\n  r = 'small'\nendif\nreturn r", "big"},
        {"if without else", "r = 'none'\nif .f.\n r = 'x'\nendif\nreturn r", "none"},
        {"nested if", "r = ''\nif .t.\n if .f.\n r = 'a'\n else\n r = 'b'\n endif\nendif\nreturn r", "b"},
        {"abbreviated", "r = 1\nif .t.\n r = 2\nendi\nreturn r", "2"},
        {"if on number", "if 1\nendif", "error 9 line 1"},
        {"do case", "x = 2\ndo case\ncase x = 1\n r = 'one'\ncase x = 2\n r = 'two'\notherwise\n r = 'many'\nendcase\nreturn r", "two"},
        {"otherwise", "x = 9\ndo case\ncase x = 1\n r = 'one'\notherwise\n r = 'many'\nendcase\nreturn r", "many"},
        {"no case", "r = 'x'\ndo case\ncase .f.\n r = 'y'\nendcase\nreturn r", "x"},
        {"missing endif", "if .t.\n x = 1", "error 1211 line 1"},
        {"stray endif", "x = 1\nendif", "error 1211 line 2"},
        {"unknown verb", "x = 1\nfrobnicate now", "error 16 line 2"},
    });
}

// The loop variable keeps its value after the loop. Running 1 to 3 to the end leaves 4, the first
// value past the limit, while EXIT at 3 leaves 3. In "for step", str(i, 2) pads to two characters,
// so 10, 7, 4, 1 join as "10 7 4 1".
TEST_F(Programs, Loops)
{
    runCases({
        {"for", "s = 0\nfor i = 1 to 5\n s = s + i\nendfor\nreturn s", "15"},
        {"for step", "s = ''\nfor i = 10 to 1 step -3\n s = s + str(i, 2)\nnext\nreturn s", "10 7 4 1"},
        {"for after end", "for i = 1 to 3\nendfor\nreturn i", "4"},
        {"for none", "s = 0\nfor i = 5 to 1\n s = 1\nendfor\nreturn s", "0"},
        {"exit", "for i = 1 to 10\n if i = 3\n  exit\n endif\nendfor\nreturn i", "3"},
        {"loop", "s = 0\nfor i = 1 to 5\n if i % 2 = 0\n  loop\n endif\n s = s + i\nendfor\nreturn s", "9"},
        {"do while", "n = 0\ndo while n < 4\n n = n + 1\nenddo\nreturn n", "4"},
        {"for each array", "dimension la(3)\nla(1) = 1\nla(2) = 2\nla(3) = 3\ns = 0\nfor each x in la\n s = s + x\nendfor\nreturn s", "6"},
        {"return in loop", "for i = 1 to 10\n if i = 4\n  return i * 10\n endif\nendfor", "40"},
        {"runaway", "do while .t.\nenddo", "limit"},
    });
}

// A program line with a chain of thousands of operators runs like a short one.
TEST_F(Programs, LongOperatorChainLine)
{
    // The long condition is used twice, once in an assignment and once in an IF, and is true
    // throughout because n is 1. The sum of as many n then equals the number of terms. Were the
    // condition wrongly false, the program would return x, a logical, and the comparison would
    // fail.
    for (int terms : {5000, 15000}) {
        QStringList parts(terms, QStringLiteral("n = 1"));
        const QString condition = parts.join(QStringLiteral(" AND "));
        QStringList ones(terms, QStringLiteral("n"));
        const QString program = QStringLiteral("n = 1\nx = ") + condition + QStringLiteral("\nif ") + condition
                                + QStringLiteral("\n  return str(") + ones.join(QStringLiteral(" + "))
                                + QStringLiteral(", 5)\nendif\nreturn x");
        EXPECT_EQ(run(program), QString::number(terms).rightJustified(5)) << terms;
    }
}

// Calls nested as deep as the default limit allows, each inside an
// expression nested as deep as the parser allows, run without exhausting
// the stack; one call more is the limit's clear stop.
TEST_F(Programs, DeepestCallsAndExpressions)
{
    // Builds abs(abs(...inner...)) with the given number of levels. ABS leaves a positive number
    // unchanged, so the nesting adds depth without changing the result.
    const auto nested = [](int levels, const QString& inner) {
        return QStringLiteral("abs(").repeated(levels) + inner + QString(levels, u')');
    };
    // The parser's own limit: 98 calls nested in one another parse, 99 do not.
    EXPECT_EQ(run(QStringLiteral("return ") + nested(98, QStringLiteral("-1"))), QStringLiteral("1"));
    // One level too many is refused as an ordinary syntax error with a line number, not as a run
    // limit.
    EXPECT_EQ(run(QStringLiteral("return ") + nested(99, QStringLiteral("-1"))), QStringLiteral("error 10 line 1"));
    // For n above 1, f(n) is f(n - 1) + 1 at the bottom of 98 nested calls, and f(1) is 1, so f(n)
    // returns n after exactly n nested calls. Each of them waits inside its full expression while
    // the next one runs, which gives the greatest stack use.
    const QString program = QStringLiteral("lparameters n\nreturn f(n)\nprocedure f(n)\nif n <= 1\n  return 1\nendif\n"
                                           "return ")
                            + nested(98, QStringLiteral("f(n - 1) + 1"));
    Interpreter in; // the default limits
    const RunLimits defaults;
    // The main body takes up one level of the call depth itself, so the procedures get one less
    // than the limit.
    const int deepest = defaults.maxCallDepth - 1; // below the main body
    // This calls the interpreter directly instead of through run(), because the program receives n
    // as an argument for its LPARAMETERS line.
    const auto depthOf = [&](int n) {
        try {
            return showValue(in.run(parseProgram(program), {Value(double(n))}));
        } catch (const ScriptLimitExceeded&) {
            return QStringLiteral("limit");
        }
    };
    EXPECT_EQ(depthOf(deepest), QString::number(deepest));
    EXPECT_EQ(depthOf(deepest + 1), QStringLiteral("limit"));
}

// A method that runs program text of its own, which calls the method again.
class Reentrant : public QObject {
    Q_OBJECT

public:
    // Every call creates its own interpreter, so the call depth counted by one never grows with
    // the chain. The chain ends only because IIF leaves the branch it does not choose unevaluated:
    // with n = 0 the script returns 0 without calling Again once more.
    Q_INVOKABLE xb::Value Again(double n)
    {
        Interpreter in;
        return in.run(parseProgram(QStringLiteral("lparameters o, n\nreturn iif(n > 0, o.Again(n - 1), 0)")),
                      {Value(this), Value(n)});
    }
};

// Each script has its own call limit; the stack bounds scripts that start
// scripts, with the limit's clear stop instead of a crash.
TEST_F(Programs, ScriptsStartingScriptsStopAtTheStack)
{
    Reentrant o;
    // Fifty scripts within scripts still finish, and the innermost 0 is handed back through all of
    // them. A million cannot, so the next line expects the limit.
    EXPECT_EQ(showValue(o.Again(50)), QStringLiteral("0"));
    EXPECT_THROW(o.Again(1e6), ScriptLimitExceeded);
}

TEST_F(Programs, TimeLimit)
{
    Interpreter in;
    // With the step limit out of reach, only the time limit can end the endless loop, so "limit"
    // proves that the clock is checked.
    in.limits.maxSteps = std::numeric_limits<qint64>::max();
    in.limits.maxMilliseconds = 50;
    EXPECT_EQ(run(QStringLiteral("x = 0\ndo while .t.\n x = x + 1\nenddo"), &in), QStringLiteral("limit"));
}

// Undeclared and PRIVATE names are visible to called routines, LOCAL ones are not. So setx can
// change its caller's x, while show sees no LOCAL lcName. Parameters without an argument are .F.,
// and pcount() counts only what was passed: 2 * 10 + 0 = 20. Error lines count from the start of
// the whole text, not of the procedure.
TEST_F(Programs, ProceduresAndCalls)
{
    runCases({
        {"function call", "return twice(4)\nfunction twice(n)\nreturn n * 2\nendfunc", "8"},
        {"lparameters", "return add(2, 3)\nprocedure add\nlparameters a, b\nreturn a + b\nendproc", "5"},
        {"pcount", "return f(1, 2) * 10 + f()\nfunction f\nlparameters a, b, c\nreturn pcount()", "20"},
        {"missing argument", "return f(1)\nfunction f(a, b)\nreturn vartype(b)", "L"},
        {"do with", "x = 0\ndo setx with 7\nreturn x\nprocedure setx\nparameters n\nx = n\nendproc", "7"},
        {"recursion", "return fact(5)\nfunction fact(n)\nif n <= 1\n return 1\nendif\nreturn n * fact(n - 1)", "120"},
        {"deep recursion", "return f(1)\nfunction f(n)\nreturn f(n + 1)", "limit"},
        {"private seen by callee", "private lcName\nlcName = 'outer'\nreturn show()\nfunction show\nreturn lcName", "outer"},
        {"local not seen by callee", "local lcName\nlcName = 'x'\nreturn show()\nfunction show\nreturn type('lcName')", "U"},
        {"callee's privates go", "do make\nreturn type('lcMade')\nprocedure make\nlcMade = 1", "U"},
        {"procedures end at the next", "return a() + b()\nprocedure a\nreturn 1\nprocedure b\nreturn 2", "3"},
        {"unknown routine", "do nosuch", "error 1 line 1"},
        {"error line in procedure", "x = 1\nreturn f()\nfunction f\ny = 1\nreturn nosuch", "error 12 line 5"},
    });
}

// THROW with a caught error object raises the same error again, so the outer CATCH sees 1307 and
// not 2071, the number of a thrown plain value. In "when", the undefined name raises error 12, the
// condition asks for 1307, and the error moves on to the outer CATCH. Run limits pass through
// CATCH, or a script could keep itself running. After ON ERROR has handled a failure, execution
// goes on with the next line.
TEST_F(Programs, TryCatchAndThrow)
{
    runCases({
        {"catch", "try\n x = 1 / 0\ncatch to oErr\n r = oErr.ErrorNo\nendtry\nreturn r", "1307"},
        {"catch line", "try\n x = 1\n y = nosuch\ncatch to oErr\n r = str(oErr.LineNo, 1) + oErr.LineContents\nendtry\nreturn r", "3y = nosuch"},
        {"finally", "r = ''\ntry\n r = r + 'a'\n x = 1 / 0\ncatch\n r = r + 'b'\nfinally\n r = r + 'c'\nendtry\nreturn r", "abc"},
        {"throw value", "try\n throw 'boom'\ncatch to oErr\n r = oErr.UserValue\nendtry\nreturn r", "boom"},
        {"uncaught throw", "throw 'x'", "error 2071 line 1"},
        {"rethrow", "try\n try\n  x = 1 / 0\n catch to e\n  throw e\n endtry\ncatch to e2\n r = e2.ErrorNo\nendtry\nreturn r", "1307"},
        {"when", "try\n try\n  x = nosuch\n catch to e when e.ErrorNo = 1307\n  r = 'inner'\n endtry\ncatch\n r = 'outer'\nendtry\nreturn r", "outer"},
        {"limit not caught", "try\n do while .t.\n enddo\ncatch\nendtry", "limit"},
        {"on error", "r = 0\non error r = error()\nx = 1 / 0\non error\nreturn r", "1307"},
    });
}

// Lines of a TEXT block are joined with CR LF and no line end follows the last one, which is why
// ADDITIVE gives "ab" without a break. PRETEXT 1 removes the leading blanks of each line; without
// it they are kept.
TEST_F(Programs, TextAndOutput)
{
    runCases({
        {"text to", "text to lcX noshow\nline one\n  line two\nendtext\nreturn lcX", "line one\r\n  line two"},
        {"textmerge", "n = 3\ntext to lcX textmerge noshow\nselect top <<n>> * from t\nendtext\nreturn lcX", "select top 3 * from t"},
        {"additive", "lcX = 'a'\ntext to lcX additive noshow\nb\nendtext\nreturn lcX", "ab"},
        {"pretext", "text to lcX noshow pretext 1\n   a\n b\nendtext\nreturn lcX", "a\r\nb"},
        {"unterminated text", "text to lcX\nabc", "error 1211 line 1"},
        {"text to nothing", "text to\nabc\nendtext", "error 10 line 1"},
        {"do in nothing", "do x in", "error 10 line 1"},
        {"with", "return 1\n", "1"},
    });
    run(QStringLiteral("? 'a', 1\n?? 'b'"));
    // The whole list is compared, so this also proves that the NOSHOW blocks above sent nothing to
    // the output. Items of one ? are separated by a space.
    EXPECT_EQ(output, QStringList({QStringLiteral("\na 1"), QStringLiteral("b")}));
}

// These cases share one set of settings, so each sets what it depends on: "exact" switches back
// off, and "mark" turns off the century that the case before it turned on. With EXACT off, 'abc' =
// 'ab' compares only up to the length of the right side and would be .T.
TEST_F(Programs, SettingsCommands)
{
    runCases({
        {"exact", "set exact on\nr = ('abc' = 'ab')\nset exact off\nreturn r", ".F."},
        {"date and century", "set date british\nset century on\nreturn dtoc({^2003-01-31})", "31/01/2003"},
        {"mark", "set date american\nset century off\nset mark to '-'\nreturn dtoc({^2003-01-31})", "01-31-03"},
        {"point", "set point to ','\nreturn str(1.5, 3, 1)", "1,5"},
        {"bad date format", "set date nowhere", "error 11 line 1"},
    });
}

TEST_F(Programs, DynamicBindingOfFixedNames)
{
    // The caller binds the names; scripts and the procedures they call see
    // them, may assign them, and the caller reads the result.
    Bindings b;
    b.bind(QStringLiteral("lcFilter"), Value(QStringLiteral("")));
    b.bind(QStringLiteral("llCancel"), Value(false));
    Interpreter in;
    // The assignments sit in a procedure called by the program, so they must find the bound names
    // from one call level further down. Neither name is declared in the script; otherwise the
    // caller would read back its old values.
    const ProgramPtr p = parseProgram(QStringLiteral(
        "do decide\nreturn .t.\nprocedure decide\nlcFilter = 'STATE = \"MA\"'\nif empty(lcCity)\n llCancel = .t.\nendif"));
    {
        // lcCity is bound only for this run. Being empty, it makes the condition true and llCancel
        // .t., which is read from the outer binding after this one has ended.
        Bindings inner;
        inner.bind(QStringLiteral("lcCity"), Value(QString()));
        in.run(p);
    }
    EXPECT_EQ(b.value(QStringLiteral("lcFilter")).toString(), QStringLiteral("STATE = \"MA\""));
    EXPECT_TRUE(b.value(QStringLiteral("llCancel")).toBool());
    // An inner binding hides the outer one and is gone afterwards.
    {
        Bindings inner;
        inner.bind(QStringLiteral("llCancel"), Value(false));
        // The assignment must reach the inner llCancel only. If it went to the outer one, the last
        // check of this test would find false there.
        in.run(parseProgram(QStringLiteral("llCancel = .f.\nlcCity = 'x'")));
        EXPECT_FALSE(inner.value(QStringLiteral("llCancel")).toBool());
    }
    EXPECT_TRUE(b.value(QStringLiteral("llCancel")).toBool());
}

TEST_F(Programs, ProcedureFilesAndSyntaxCheck)
{
    // The result n * 10 + m shows the order of the arguments: 2, 3 gives 23 and 4, 5 gives 45. The
    // callers declare lnKept PRIVATE first, so the assignment in keep changes their variable
    // instead of creating one that goes when the procedure returns.
    const ProgramPtr procs = parseProgram(QStringLiteral("procedure greet(n)\nreturn 'hi ' + n\nprocedure bye\nreturn 'bye'\n"
                                                         "procedure keep(n, m)\nlnKept = n * 10 + m"),
                                          QStringLiteral("REPPROCS"));
    setProgramLoader([&](const QString& f) -> ProgramPtr {
        // Names are compared without case, since the scripts ask for repprocs in lower case while
        // the program was parsed as REPPROCS. Any other name throws, and the script sees that as
        // its own error 1.
        if (f.compare(u"repprocs", Qt::CaseInsensitive) == 0)
            return procs;
        throw Error(err::FileNotFound, f);
    });
    runCases({
        {"set procedure", "set procedure to repprocs\nreturn greet('you')", "hi you"},
        {"do in", "do bye in repprocs\nreturn 1", "1"},
        {"do with in", "private lnKept\ndo keep with 2, 3 in repprocs\nreturn lnKept", "23"},
        {"do in with", "private lnKept\ndo keep in repprocs with 4, 5\nreturn lnKept", "45"},
        {"do in with twice", "do keep in repprocs with 4 with 5", "error 10 line 1"},
        {"do in garbage", "do keep in repprocs frob", "error 10 line 1"},
        {"missing file", "set procedure to other", "error 1 line 1"},
    });
    EXPECT_NO_THROW(checkSyntax(u"if .t.\n x = 1\nendif"));
    try {
        checkSyntax(u"x = 1\nif .t.\n y = (1 +\nendif");
        // Reached only when checkSyntax accepts the bad text; without it a missing exception would
        // let the test pass unnoticed.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 10);
        // The error lies inside an IF block but is reported at its own line, and the source text
        // comes without the indentation.
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(e.source, QStringLiteral("y = (1 +"));
    }
    // Parsed programs are cached by their text.
    EXPECT_EQ(cachedProgram(QStringLiteral("x = 1")).get(), cachedProgram(QStringLiteral("x = 1")).get());
}

TEST_F(Programs, SqlGoesToTheRunner)
{
    QString seen;
    setSqlRunner([&](const QString& sql, Env& env) {
        seen = sql;
        (void)env;
    });
    EXPECT_EQ(run(QStringLiteral("lcT = 'contact1'\nselect * from &lcT into cursor c1\nreturn 1")), QStringLiteral("1"));
    // The macro is replaced before the runner gets the statement, so it receives finished SQL
    // text.
    EXPECT_EQ(seen, QStringLiteral("select * from contact1 into cursor c1"));
    setSqlRunner({});
    EXPECT_EQ(run(QStringLiteral("select a, b from t")), QStringLiteral("error 1001 line 1"));
}

// A table of three records in work area 1 ("contacts").
class Table : public DataContext {
public:
    // Field names are stored in upper case because the lookups convert the requested name to upper
    // case before searching.
    QStringList fields{QStringLiteral("NAME"), QStringLiteral("CITY")};
    QList<QList<Value>> rows;
    QList<bool> deleted;
    // Record numbers start at 1, so the row is rows[rec - 1]. The value rows.size() + 1 means end
    // of file.
    int rec = 1;
    bool foundFlag = false;
    int selected = 1;
    QList<Command> commands;
    Table()
    {
        for (const char* n : {"Ann", "Bob", "Cy"}) {
            rows.append({Value(QString::fromLatin1(n)), Value(QStringLiteral("Boston"))});
            // The deleted flags run parallel to rows, so whatever adds a row must add a flag too.
            deleted.append(false);
        }
    }
    // Gives the position in fields, which fieldValue later receives as its handle, or -1 when the
    // name or alias is unknown. An empty alias stands for this table.
    int findField(QStringView alias, QStringView name) override
    {
        if (!alias.isEmpty() && alias.compare(u"contacts", Qt::CaseInsensitive) != 0)
            return -1;
        return int(fields.indexOf(name.toString().toUpper()));
    }
    // At end of file there is no row to read, so an empty text is returned instead of indexing
    // past the list.
    Value fieldValue(int h) override { return rec <= rows.size() ? rows[rec - 1][h] : Value(QString()); }
    int currentArea() const override { return selected; }
    // 0 means that no area has this alias, which makes "select nosuch" fail with error 13.
    int areaOf(QStringView alias) const override { return alias.compare(u"contacts", Qt::CaseInsensitive) == 0 ? 1 : 0; }
    QString aliasOf(int area) const override { return area == 1 ? QStringLiteral("CONTACTS") : QString(); }
    int freeArea() const override { return 2; }
    int recNo(int) const override { return rec; }
    int recCount(int) const override { return int(rows.size()); }
    bool isEof(int) const override { return rec > rows.size(); }
    bool isDeleted(int) const override { return rec <= rows.size() && deleted[rec - 1]; }
    bool found(int) const override { return foundFlag; }
    void select(int area) override { selected = area; }
    // Needs the pointer on an existing record and a known field name, since neither is checked
    // here.
    void setFieldValue(int, QStringView name, const Value& v) override
    {
        rows[rec - 1][fields.indexOf(name.toString().toUpper())] = v;
    }
    // 0 stands for the first record and -1 for the last; other values are taken as record numbers.
    void go(int, int r) override { rec = r == 0 ? 1 : r == -1 ? int(rows.size()) : r; }
    // The pointer stays between the first record and one past the last. With three rows, skipping
    // 1 from record 3 gives 4, which is end of file, and skipping back from record 1 stays there.
    void skip(int, int n) override { rec = std::clamp(rec + n, 1, int(rows.size()) + 1); }
    void setFound(int, bool f) override { foundFlag = f; }
    void command(const Command& c) override
    {
        // Every command is logged, including those without an effect here, so tests can inspect
        // how statements were parsed. APPEND BLANK also moves to the new record, which lets a
        // following REPLACE fill it.
        commands.append(c);
        if (c.verb == u"DELETE")
            deleted[rec - 1] = true;
        else if (c.verb == u"APPEND BLANK") {
            rows.append({Value(QString()), Value(QString())});
            deleted.append(false);
            rec = int(rows.size());
        }
    }
};

TEST_F(Programs, TableCommands)
{
    Table t;
    setDataContext(&t);
    // All cases work on the same table and in this order. "continue" needs every city still to be
    // Boston, "replace for" expects the Salem that "replace" put in record 2, and "append blank"
    // reaches 4 from the three starting rows. "select 0" goes to free area 2 and must return to
    // area 1 for the cases after it.
    runCases({
        {"scan", "s = ''\nscan\n s = s + trim(name)\nendscan\nreturn s", "AnnBobCy"},
        {"scan for", "n = 0\nscan for name <> 'Bob'\n n = n + 1\nendscan\nreturn n", "2"},
        {"go and skip", "go top\nskip\nr = name\ngo bottom\nreturn r + name", "BobCy"},
        {"locate", "lcWho = 'Cy'\nlocate for name = lcWho\nreturn str(recno(), 1) + iif(found(), 'y', 'n')", "3y"},
        {"locate not found", "locate for name = 'Zed'\nreturn eof() and !found()", ".T."},
        {"continue", "locate for city = 'Boston'\ncontinue\nreturn recno()", "2"},
        {"replace", "go 2\nreplace city with 'Salem', name with upper(name)\nreturn city + name", "SalemBOB"},
        {"replace for", "replace all city with 'X' for name = 'A'\ngo 1\nr = city\ngo 2\nreturn r + city", "XSalem"},
        {"select", "select contacts\nreturn select()", "1"},
        {"select 0", "select 0\nr = select()\nselect 1\nreturn r", "2"},
        {"select unknown", "select nosuch", "error 13 line 1"},
        {"delete", "go 3\ndelete\nreturn deleted()", ".T."},
        {"append blank", "append blank\nreplace name with 'Dee'\nreturn reccount()", "4"},
    });
    // The cases above have logged commands too, so the log is emptied before the commands are
    // counted and indexed.
    t.commands.clear();
    run(QStringLiteral("use contact1 alias c again in 0 shared\nset order to tag city\nindex on upper(city) tag ucity\n"
                       "create cursor tmp (id n(10), nm c(20) null)\ninsert into tmp (id, nm) values (1, 'x')\nset filter to city = 'B'"));
    // An assertion that ends the test is needed here, because the lines below index into the list.
    ASSERT_EQ(t.commands.size(), 6);
    EXPECT_EQ(t.commands[0].verb, QStringLiteral("USE"));
    EXPECT_EQ(t.commands[0].target, QStringLiteral("contact1"));
    EXPECT_EQ(t.commands[0].clauses.size(), 4);
    EXPECT_EQ(t.commands[0].clauses[0].first, QStringLiteral("ALIAS"));
    EXPECT_EQ(t.commands[0].clauses[0].second.toString(), QStringLiteral("c"));
    EXPECT_EQ(t.commands[1].verb, QStringLiteral("SET ORDER"));
    EXPECT_EQ(t.commands[1].target, QStringLiteral("city"));
    EXPECT_EQ(t.commands[2].verb, QStringLiteral("INDEX ON"));
    // Key and filter expressions arrive as source text, not as a value, since they have to be
    // evaluated again for each record.
    EXPECT_EQ(t.commands[2].target, QStringLiteral("upper(city)"));
    EXPECT_EQ(t.commands[2].clauses[1].first, QStringLiteral("TAG"));
    EXPECT_EQ(t.commands[2].clauses[1].second.toString(), QStringLiteral("ucity"));
    EXPECT_EQ(t.commands[3].verb, QStringLiteral("CREATE CURSOR"));
    // Clauses of CREATE CURSOR and INSERT INTO are indexed by column, so entry 1 is the second
    // column. Names and types come in upper case.
    EXPECT_EQ(t.commands[3].clauses[1].first, QStringLiteral("NM"));
    EXPECT_EQ(t.commands[3].clauses[1].second.toString(), QStringLiteral("C(20) NULL"));
    EXPECT_EQ(t.commands[4].verb, QStringLiteral("INSERT INTO"));
    EXPECT_EQ(t.commands[4].clauses[1].first, QStringLiteral("NM"));
    EXPECT_EQ(t.commands[5].verb, QStringLiteral("SET FILTER"));
    EXPECT_EQ(t.commands[5].target, QStringLiteral("city = 'B'"));
    // The table is a local, so the context must be cleared before it goes out of scope. The line
    // after it also needs this, as it checks that SKIP without a table is error 52.
    setDataContext(nullptr);
    EXPECT_EQ(run(QStringLiteral("skip")), QStringLiteral("error 52 line 1"));
}

// A table whose every record takes a while to reach.
class SlowTable : public Table {
public:
    int skips = 0;
    SlowTable()
    {
        // These rows follow the three of the base class. At 2 ms each, a full pass takes about
        // four seconds, far beyond the time limit under test.
        for (int i = 0; i < 2000; ++i) {
            rows.append({Value(QStringLiteral("Dee")), Value(QStringLiteral("Lima"))});
            deleted.append(false);
        }
    }
    void skip(int area, int n) override
    {
        ++skips;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Table::skip(area, n);
    }
};

// The time limit holds inside the statements that loop over records: the
// loop stops within a few records of the limit, not hundreds later.
TEST_F(Programs, TimeLimitInsideRecordLoops)
{
    SlowTable t;
    setDataContext(&t);
    // None of these statements can end early by itself: the conditions match no record, REPLACE
    // ALL visits each one, and SKIP 0 never moves. Only the time limit is left to stop them.
    for (const char* program : {"scan for .f.\nendscan", "replace all city with 'X'", "locate for name = 'Zed'",
                                "delete all for .f.", "x = 0\ndo while .t.\n skip 0\nenddo"}) {
        // The program before was stopped partway through the table, so position and counter start
        // again for each one.
        t.rec = 1;
        t.skips = 0;
        Interpreter in;
        in.limits.maxSteps = std::numeric_limits<qint64>::max();
        in.limits.maxMilliseconds = 60; // about 30 records
        EXPECT_EQ(run(QString::fromUtf8(program), &in), QStringLiteral("limit")) << program;
        // A skip takes at least 2 ms, so about 30 fit into the limit. The bound of 100 leaves room
        // for a late check but fails if the clock is read only every few hundred records.
        EXPECT_LT(t.skips, 100) << program;
    }
    setDataContext(nullptr);
}

// The properties and the invokable method are reached by name through Qt's meta-object system,
// which is why the class needs Q_OBJECT and the moc include at the end.
class Form : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int nValue MEMBER m_value)

public:
    QString m_caption;
    int m_value = 0;
    Q_INVOKABLE int Twice(int n) { return n * 2; }
};

TEST_F(Programs, ObjectsAndWith)
{
    Form form;
    Bindings b;
    // The form is declared before the bindings and so outlives them; the bound value refers to
    // this object, and changes made by scripts show in its members.
    b.bind(QStringLiteral("loForm"), Value(&form));
    EXPECT_EQ(run(QStringLiteral("loForm.Caption = 'Hello'\nwith loForm\n .nValue = .Twice(21)\nendwith\nreturn loForm.nValue")),
              QStringLiteral("42"));
    EXPECT_EQ(form.m_caption, QStringLiteral("Hello"));
    // A method stored in data runs with THIS.
    Interpreter in;
    const ProgramPtr methods = parseProgram(QStringLiteral("PROCEDURE Init\nthis.Caption = 'Init ran'\nreturn this.Twice(2)\nENDPROC"));
    // The procedure is found without regard to case, and the last argument becomes THIS. Twice(2)
    // comes back as the result, 4.
    EXPECT_EQ(in.runProcedure(methods, QStringLiteral("init"), {}, &form).toDouble(), 4.0);
    EXPECT_EQ(form.m_caption, QStringLiteral("Init ran"));
    EXPECT_EQ(run(QStringLiteral("loForm.nosuch = 1")), QStringLiteral("error 1734 line 1"));
}

} // namespace

#include "test_interpreter.moc"

// The expression language: operators, literals, names and the function
// families, each as a table of texts and the results they give.

#include "platform/lang/datacontext.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/array.h"
#include "platform/runtime/error.h"

#include <gtest/gtest.h>

using namespace xb;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to stand in the
// namespace that holds QString. Moved into the unnamed namespace below it would not be found, and
// a failed comparison of two QStrings would no longer print them as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The result as "<type letter>:<text>", so one string shows type and value.
QString show(const QString& expr)
{
    // An Error raised while parsing or evaluating becomes a text like any other result, so a case
    // table can expect "error 1307" in the same column as "N:2". Only Error is caught; another
    // exception type would leave show and fail the test.
    try {
        const Value v = lang::evaluate(expr);
        // Null is tested before the numeric branch because a null still carries a type letter: 1 +
        // .NULL. shows as "null:N" and the bare .NULL. as "null:X". Without this branch a null
        // number could be taken for an ordinary one.
        if (v.isNull())
            return QStringLiteral("null:") + QChar(QLatin1Char(v.typeLetter()));
        QString text = valueText(v);
        if (v.isNumeric()) {
            // Numbers are written again with at most 15 significant digits and no trailing zeros,
            // so 12.50 shows as "N:12.5" and binary noise past the 15th digit does not upset a
            // comparison. How many decimals a number displays is checked through str and transform
            // instead.
            text = QString::number(v.toDouble(), 'g', 15);
            return QStringLiteral("N:") + text;
        }
        return QString(QChar(QLatin1Char(v.typeLetter()))) + QLatin1Char(':') + text;
    } catch (const Error& e) {
        // Just the number is kept, so the tables do not depend on the wording of messages.
        // MethodCallsFromData looks at one message text on its own.
        return QStringLiteral("error %1").arg(e.number());
    }
}

// One row of a table: the expression and the text show must give for it. Both are plain UTF-8
// literals, which is why runCases converts with fromUtf8 and compares with toStdString, also
// UTF-8.
struct Case {
    const char* expr;
    const char* expected;
};

void runCases(const std::vector<Case>& cases)
{
    // EXPECT_EQ does not stop at the first mismatch, so one run reports all failing rows. The
    // expression is streamed after it because the loop gives each failure the same source
    // position.
    for (const Case& c : cases)
        EXPECT_EQ(show(QString::fromUtf8(c.expr)).toStdString(), std::string(c.expected)) << c.expr;
}

// Each test starts from default language settings and a fixed clock, so it may change
// langSettings() freely and still get the same answers in whatever order the tests run. Expected
// texts such as "D:01/31/03" rely on those defaults: month first and a two-digit year.
class Expressions : public ::testing::Test {
protected:
    // A member, not a local of SetUp: it is built with the fixture before SetUp overwrites the
    // settings and destroyed after TearDown, so its scope encloses all that a test changes.
    SettingsScope settings;
    void SetUp() override
    {
        langSettings() = LangSettings();
        // The moment is a Sunday at 14:30:05. DateFunctions spells out texts made from it, so
        // another value here means changing the expected results of date(), datetime(), time() and
        // seconds() as well.
        lang::setClock([] { return makeDateTime(QDate(2026, 3, 15), 14, 30, 5); });
    }
    // An empty function takes the fixed clock away again, so tests outside this fixture do not
    // inherit it.
    void TearDown() override { lang::setClock({}); }
};

TEST_F(Expressions, Literals)
{
    // Three delimiters exist so that a text can hold the quotes of the others. The ^ form is read
    // as year-month-day; an impossible day or hour is error 2034, not an empty value. A colon
    // inside otherwise empty braces is enough to make the literal an empty datetime, hence the T
    // from vartype.
    runCases({
        {"'x'", "C:x"},
        {"\"it's\"", "C:it's"},
        {"[say \"hi\"]", "C:say \"hi\""},
        {"12.50", "N:12.5"},
        {".5", "N:0.5"},
        {"1e3", "N:1000"},
        {".T.", "L:.T."},
        {".f.", "L:.F."},
        {".Y.", "L:.T."},
        {".n.", "L:.F."},
        {".NULL.", "null:X"},
        {"{^2003-01-31}", "D:01/31/03"},
        {"{^2003-01-31 14:05:09}", "T:01/31/03 02:05:09 PM"},
        {"{^2003-01-31 2:05 PM}", "T:01/31/03 02:05:00 PM"},
        {"{^2003-01-31 12:00:00 AM}", "T:01/31/03 12:00:00 AM"},
        {"empty({})", "L:.T."},
        {"empty({//})", "L:.T."},
        {"vartype({//:})", "C:T"},
        {"vartype({/:})", "C:T"},
        {"{2003-01-31}", "D:01/31/03"},
        {"{01/31/2003}", "D:01/31/03"},
        {"{^2003-02-30}", "error 2034"},
        {"{^2003-01-31 25:00}", "error 2034"},
    });
}

// The date format plays two parts here: it decides how a literal without ^ is read and how a date
// is shown. The ^ form is read the same way throughout and only its display changes.
TEST_F(Expressions, UserDateFormatLiteral)
{
    langSettings().dateFormat = QStringLiteral("BRITISH");
    langSettings().century = true;
    // With strictDate at 1 a literal whose reading depends on the date format is refused with
    // error 2033, while the ^ form still passes. Back at 0 the same text {31/01/2003} is read day
    // first.
    langSettings().strictDate = 1;
    runCases({{"{31/01/2003}", "error 2033"}, {"{^2003-01-31}", "D:31/01/2003"}});
    langSettings().strictDate = 0;
    runCases({
        {"{31/01/2003}", "D:31/01/2003"},
        {"dtoc({^2003-01-31})", "C:31/01/2003"},
        {"ctod('31/01/2003') = {^2003-01-31}", "L:.T."},
    });
    langSettings().dateFormat = QStringLiteral("GERMAN");
    runCases({{"dtoc({^2003-01-31})", "C:31.01.2003"}});
}

// A literal in the user's date format is read under the settings in force
// when it is evaluated, however often its text was parsed before.
TEST_F(Expressions, UserDateLiteralFollowsTheSettings)
{
    // This object is parsed once, under the default format, and evaluated again after each change
    // of settings. If the parser had stored a finished date in it, it would go on answering
    // 20240102 under BRITISH too.
    const lang::Expression parsedOnce(u"dtos({01/02/2024})");
    const lang::ProgramPtr program = lang::cachedProgram(QStringLiteral("return dtos({01/02/2024})"));
    // Takes the same literal through three routes: a text handed to evaluate on each call, the
    // expression parsed once, and a cached program. The first answer carries the "C:" prefix
    // because it alone passes through show.
    const auto all = [&] {
        lang::Interpreter in;
        return QStringList{show(QStringLiteral("dtos({01/02/2024})")), valueText(parsedOnce.evaluate()),
                           valueText(in.run(program))};
    };
    EXPECT_EQ(all(), QStringList({"C:20240102", "20240102", "20240102"}));
    langSettings().dateFormat = QStringLiteral("BRITISH");
    EXPECT_EQ(all(), QStringList({"C:20240201", "20240201", "20240201"}));
    // Day and month no longer decide the matter here, but the century does: the two-digit year 24
    // is read as 1924, so the result is 19240201.
    langSettings().dateFormat = QStringLiteral("ANSI"); // yy.mm.dd
    EXPECT_EQ(show(QStringLiteral("dtos({24.02.01})")), QStringLiteral("C:19240201"));
    langSettings().dateFormat = QStringLiteral("AMERICAN");
    // Strictness is also applied at evaluation. The fresh text fails with error 2033, and so does
    // parsedOnce, although it was parsed while strictDate was 0. Once strictDate is 0 again it
    // works as before, so a failed evaluation leaves no mark on the parsed form.
    langSettings().strictDate = 1;
    EXPECT_EQ(show(QStringLiteral("dtos({01/02/2024})")), QStringLiteral("error 2033"));
    EXPECT_THROW(parsedOnce.evaluate(), Error);
    langSettings().strictDate = 0;
    EXPECT_EQ(all(), QStringList({"C:20240102", "20240102", "20240102"}));
    // A program that changes the setting reads its own literals under it.
    EXPECT_EQ(valueText(lang::Interpreter().run(
                  lang::parseProgram(QStringLiteral("set date british\nreturn dtos({01/02/2024})")))),
              QStringLiteral("20240201"));
}

TEST_F(Expressions, Arithmetic)
{
    // The remainder takes the sign of the divisor: -7 % 3 is -7 + 9 = 2, and 7 % -3 is 7 - 9 = -2.
    // A leading minus applies after the exponent, so -2 ^ 2 is -4. Subtracting texts moves the
    // trailing blanks of the left one to the end. Adding 1 means a day for a date and a second for
    // a datetime.
    runCases({
        {"1 + 1", "N:2"},
        {"7 - 10", "N:-3"},
        {"2 * 3 + 4", "N:10"},
        {"2 + 3 * 4", "N:14"},
        {"(2 + 3) * 4", "N:20"},
        {"7 / 2", "N:3.5"},
        {"7 % 3", "N:1"},
        {"-7 % 3", "N:2"},
        {"7 % -3", "N:-2"},
        {"2 ^ 10", "N:1024"},
        // Equal operators go left to right, exponents too; an exponent may
        // carry its own sign.
        {"2 ** 3 ** 2", "N:64"},
        {"2 ^ 3 ^ 2", "N:64"},
        {"2 ^ 3 ** 2", "N:64"},
        {"2 ^ (3 ^ 2)", "N:512"},
        {"2 ^ -1", "N:0.5"},
        {"2 ^ -1 ^ 2", "N:0.25"},
        {"2 ^ 2 * 3", "N:12"},
        {"-2 ^ 2", "N:-4"},
        {"1 / 0", "error 1307"},
        {"1 + 'a'", "error 107"},
        {"1 + .NULL.", "null:N"},
        {"'ab' + 'cd'", "C:abcd"},
        {"'ab  ' - 'cd'", "C:abcd  "},
        {"{^2003-01-31} + 1", "D:02/01/03"},
        {"1 + {^2003-01-31}", "D:02/01/03"},
        {"{^2003-03-01} - {^2003-02-01}", "N:28"},
        {"{^2003-03-01} - 1", "D:02/28/03"},
        {"{^2003-01-01 00:00:10} - {^2003-01-01 00:00:00}", "N:10"},
        {"{^2003-01-01 23:59:59} + 1", "T:01/02/03 12:00:00 AM"},
        {"{^2003-01-01} + {^2003-01-01}", "error 107"},
    });
}

// Results beyond what a number or a date can hold are the overflow error,
// never an infinity or an empty date.
TEST_F(Expressions, ArithmeticOverflow)
{
    // The check is made on each step, so -(1e308 * 10) fails inside the parentheses. Zero to a
    // negative power is a bad argument, error 11, and not an overflow. Dates end with the years 1
    // and 9999: one day before the last still takes + 1, the last does not. An empty date stays
    // empty whatever is added to it.
    runCases({
        {"1e308 * 10", "error 39"},
        {"-1e308 - 1e308", "error 39"},
        {"1e308 + 1e308", "error 39"},
        {"1e308 / 1e-10", "error 39"},
        {"-(1e308 * 10)", "error 39"},
        {"10 ^ 400", "error 39"},
        {"0 ^ -1", "error 11"},
        {"1e308 * 1", "N:1e+308"},
        {"{^2024-01-01} + 1e15", "error 39"},
        {"{^2024-01-01} - 1e15", "error 39"},
        {"1e15 + {^2024-01-01}", "error 39"},
        {"{^9999-12-31} + 1", "error 39"},
        {"{^0001-01-01} - 1", "error 39"},
        {"{^9999-12-30} + 1", "D:12/31/99"},
        {"{^2024-01-01 10:00:00} + 1e300", "error 39"},
        {"{^2024-01-01 10:00:00} - 1e15", "error 39"},
        {"{} + 1e15", "D:  /  /  "},
    });
}

TEST_F(Expressions, InexactTextComparison)
{
    // With exact off, "=" compares only as far as the right operand reaches: 'Boston' = 'Bos'
    // holds, the reverse does not, and an empty right side matches 'abc'. The other operators
    // agree with it, so 'abc' > 'ab' is false and 'abc' >= 'ab' true. Only == compares the full
    // texts, trailing blanks included.
    runCases({
        {"'Boston' = 'Bos'", "L:.T."},
        {"'Bos' = 'Boston'", "L:.F."},
        {"'abc' = ''", "L:.T."},
        {"'abc' == 'abc '", "L:.F."},
        {"'abc' == 'abc'", "L:.T."},
        {"'abc ' = 'abc'", "L:.T."},
        {"'abc' = 'abc   '", "L:.F."},
        {"'ab' < 'abc'", "L:.T."},
        {"'abc' > 'ab '", "L:.T."},
        {"'abc' <> 'ab'", "L:.F."},
        {"'abc' # 'abd'", "L:.T."},
        {"'abc' != 'ab'", "L:.F."},
        {"'abc' > 'ab'", "L:.F."},
        {"'abc' >= 'ab'", "L:.T."},
        {"'a' < 'b'", "L:.T."},
        {"'B' < 'a'", "L:.T."},
        {"'a' = 1", "error 107"},
        {"'a' = .NULL.", "null:L"},
        {"'ost' $ 'Boston'", "L:.T."},
        {"'OST' $ 'Boston'", "L:.F."},
        {"'' $ 'Boston'", "L:.F."},
        // upper(x) = 'TEXT' has a quick path of its own: the same answers.
        {"upper('Boston  ') = 'BOS'", "L:.T."},
        {"upper('Bos') = 'BOSTON'", "L:.F."},
        {"upper('Bos') = 'BOS   '", "L:.F."},
        {"upper('Boston') <> 'BOSTON'", "L:.F."},
        {"upper('straße') = 'STRAßE'", "L:.T."},
        {"upper('straße') = 'STRASSE'", "L:.F."},
        {"upper('Émile') = 'ÉM'", "L:.T."},
        {"upper(.NULL.) = 'A'", "null:L"},
        {"upper(1) = 'A'", "error 11"},
    });
    // With exact on, the shorter text counts as if filled up with blanks: 'abc' = 'abc   ' becomes
    // true and 'Boston' = 'Bos' false. The upper(x) rows are repeated because their quick path has
    // to follow the setting too.
    langSettings().exact = true;
    runCases({
        {"'Boston' = 'Bos'", "L:.F."},
        {"upper('Boston') = 'BOS'", "L:.F."},
        {"upper('Boston  ') = 'BOSTON'", "L:.T."},
        {"upper('Bos') = 'BOS   '", "L:.T."},
        {"'abc' = 'abc   '", "L:.T."},
        {"'abc' >= 'ab'", "L:.T."},
    });
    langSettings().exact = false;
    // This collation ignores case and accents for = and orders letters alphabetically, so 'B' <
    // 'a' turns false. The == operator is not affected and still tells 'boston' from 'BOSTON'.
    langSettings().collation = QStringLiteral("GENERAL");
    runCases({
        {"'boston' = 'BOS'", "L:.T."},
        {"'B' < 'a'", "L:.F."},
        {"'Café' = 'CAFE'", "L:.T."},
        {"'boston' == 'BOSTON'", "L:.F."},
    });
}

TEST_F(Expressions, OtherComparisonsAndLogic)
{
    // AND and OR stop once the left side decides, so the division by zero in .F. AND 1/0 = 1 is
    // never reached. A null gives way only to a deciding operand: with .F. under AND or .T. under
    // OR the result is known, otherwise it stays null. NOT binds looser than a comparison but
    // tighter than OR, so NOT 1 = 1 OR .T. is true.
    runCases({
        {"3 > 2 AND 2 > 1", "L:.T."},
        {"3 > 2 .AND. 2 > 3", "L:.F."},
        {".F. OR .T.", "L:.T."},
        {".F. .OR. .F.", "L:.F."},
        {"NOT .T.", "L:.F."},
        {"!.T.", "L:.F."},
        {".NOT. 1 = 2", "L:.T."},
        {"NOT 1 = 1 OR .T.", "L:.T."},
        {".F. AND 1/0 = 1", "L:.F."},
        {".T. OR 1/0 = 1", "L:.T."},
        {".NULL. AND .F.", "L:.F."},
        {".NULL. AND .T.", "null:L"},
        {".NULL. OR .T.", "L:.T."},
        {"1 AND .T.", "error 107"},
        {"{^2003-01-02} > {^2003-01-01}", "L:.T."},
        {"{^2003-01-02} = {^2003-01-02 00:00:00}", "L:.T."},
        {".T. > .F.", "L:.T."},
        {"1 = 1.0", "L:.T."},
    });
}

TEST_F(Expressions, SyntaxErrors)
{
    // Whatever keeps a text from being parsed gives the one number 10, whether it is empty, cut
    // short, a stray sign or has a third subscript. The number alone would not tell the rows
    // apart, so the text is streamed into the message.
    for (const char* bad : {"", "1 +", "(1", "'abc", "[abc", "{^2003-01-01", "1 2", "upper(", "a.", "f(1,,", "@", "&",
                            "1 + * 2", "x[1,2,3]"}) {
        EXPECT_EQ(show(QString::fromUtf8(bad)), QStringLiteral("error 10")) << bad;
    }
    // Deep nesting is an error, not a crash.
    EXPECT_EQ(show(QString(5000, u'(') + u'1' + QString(5000, u')')), QStringLiteral("error 10"));
    // Minus signs and NOT nest without any parenthesis, so a depth limit that counted only
    // parentheses would miss this line and the next. Both must end in the syntax error before the
    // recursion uses up the stack.
    EXPECT_EQ(show(QString(5000, u'-') + u'1'), QStringLiteral("error 10"));
    EXPECT_EQ(show(QStringLiteral("NOT ").repeated(3000) + QStringLiteral(".T.")), QStringLiteral("error 10"));
    // A huge literal is fine.
    EXPECT_EQ(lang::evaluate(QLatin1Char('\'') + QString(100000, u'x') + QLatin1Char('\'')).toString().size(), 100000);
}

// Long chains of one operator are as deep as they are long: they parse,
// evaluate, normalize and are freed without running out of stack.
TEST_F(Expressions, LongOperatorChains)
{
    for (int terms : {5000, 15000}) {
        // Joins the given number of equal terms, with one operator fewer than terms. The operators
        // passed in carry their own blanks, so the same lambda also builds the expected normalized
        // text.
        const auto chain = [terms](const char* term, const char* op) {
            QStringList parts;
            for (int i = 0; i < terms; ++i)
                parts.append(QString::fromUtf8(term));
            return parts.join(QString::fromUtf8(op));
        };
        EXPECT_EQ(show(chain("1 = 1", " AND ")), QStringLiteral("L:.T.")) << terms;
        EXPECT_EQ(show(chain("1 = 2", " OR ")), QStringLiteral("L:.F.")) << terms;
        EXPECT_EQ(show(chain("1", " + ")), QStringLiteral("N:%1").arg(terms)) << terms;
        // The result is 0 only if the chain is worked from the left: 5000 - 1 - 1 and so on, 5000
        // times. Grouped from the right, the ones would cancel in pairs and leave 5000.
        EXPECT_EQ(show(QStringLiteral("%1 - ").arg(terms) + chain("1", " - ")), QStringLiteral("N:0")) << terms;
        // The product passes the largest double at the 1024th factor of 2, long before the final 0
        // is reached. The error must therefore win; working from the right would give 0 and hide
        // it.
        EXPECT_EQ(show(chain("2", " * ") + QStringLiteral(" * 0")), QStringLiteral("error 39")) << terms;
        // The last operand decides; a mismatch deep in the chain is found.
        EXPECT_EQ(show(chain(".T.", " AND ") + QStringLiteral(" AND .F.")), QStringLiteral("L:.F.")) << terms;
        // The sum reaches the full count before the text is met, so the mismatch has to be
        // reported from the very last operator and carried out through the whole chain.
        EXPECT_EQ(show(chain("1", " + ") + QStringLiteral(" + 'x'")), QStringLiteral("error 107")) << terms;
        const QString normalized = lang::normalizeExpression(chain("a", " and "));
        EXPECT_EQ(normalized, chain("A", " AND ")) << terms;
        // Flattening a chain must not lose its grouping: AND binds tighter than OR, so dropping
        // these parentheses would turn the middle into B AND C AND D.
        EXPECT_EQ(lang::normalizeExpression(QStringLiteral("(a or b) and c and (d or e)")),
                  QStringLiteral("(A OR B) AND C AND (D OR E)"));
    }
}

TEST_F(Expressions, Variables)
{
    EXPECT_EQ(show("nosuch"), QStringLiteral("error 12"));
    // The names live as long as this object. The inner Bindings below hides tcField while its
    // block lasts, lets lnCount be found through it, and on leaving uncovers the value CITY again.
    // Names are matched without regard to case.
    Bindings outer;
    outer.bind(QStringLiteral("tcField"), Value(QStringLiteral("CITY")));
    outer.bind(QStringLiteral("lnCount"), Value(3.0));
    EXPECT_EQ(show("TCFIELD + '!'"), QStringLiteral("C:CITY!"));
    EXPECT_EQ(show("m.lnCount * 2"), QStringLiteral("N:6"));
    {
        Bindings inner;
        inner.bind(QStringLiteral("tcField"), Value(QStringLiteral("STATE")));
        EXPECT_EQ(show("tcField"), QStringLiteral("C:STATE"));
        EXPECT_EQ(show("lnCount"), QStringLiteral("N:3"));
    }
    EXPECT_EQ(show("tcField"), QStringLiteral("C:CITY"));

    // Elements are numbered row by row from 1, so in this array of two columns laList(2) is row 1,
    // column 2, the same 'b' as laList[1,2]. Position 9 lies beyond the four elements and is error
    // 31.
    ArrayPtr a = Array::make(2, 2);
    a->set(1, 2, Value(QStringLiteral("b")));
    a->set(2, 1, Value(5.0));
    outer.bind(QStringLiteral("laList"), Value(a));
    EXPECT_EQ(show("laList[1,2]"), QStringLiteral("C:b"));
    EXPECT_EQ(show("laList(2,1) + 1"), QStringLiteral("N:6"));
    EXPECT_EQ(show("laList(2)"), QStringLiteral("C:b")); // linear position
    EXPECT_EQ(show("laList(9)"), QStringLiteral("error 31"));
    EXPECT_EQ(show("alen(laList, 1)"), QStringLiteral("N:2"));
    EXPECT_EQ(show("type('laList')"), QStringLiteral("C:A"));

    // The macro's text is put in place before parsing, without parentheses: lnCount + 1 * 10 is 3
    // + 10 = 13. Evaluating the macro first would give 40.
    outer.bind(QStringLiteral("lcMacro"), Value(QStringLiteral("lnCount + 1")));
    EXPECT_EQ(show("&lcMacro * 10"), QStringLiteral("N:13")); // textual, as the platform does
    // The text expands to itself. Expansion has to end in the syntax error instead of going round
    // forever.
    outer.bind(QStringLiteral("lcLoop"), Value(QStringLiteral("&lcLoop")));
    EXPECT_EQ(show("&lcLoop"), QStringLiteral("error 10"));
}

// A data context over one table of two records.
class TwoRows : public DataContext {
public:
    // Counts from 0 as an index into rows, while recNo adds 1 because record numbers start at 1.
    // Tests move the record by setting it directly.
    int row = 0;
    // The position in this list is the handle that findField returns and fieldValue uses as a
    // column, so the values in each row must stand in the same order.
    QStringList names{QStringLiteral("CITY"), QStringLiteral("LASTDATE"), QStringLiteral("AMOUNT")};
    QList<QList<Value>> rows{{Value(QStringLiteral("Boston    ")), Value(QDate(2003, 5, 1)), Value(10.0)},
                             {Value(QStringLiteral("Chicago   ")), Value(QDate(2004, 1, 1)), Value(20.0)}};
    // Counts calls to findField, misses included, so that a test can tell whether a parsed
    // expression looks its fields up again for each record.
    int lookups = 0;
    int findField(QStringView alias, QStringView name) override
    {
        ++lookups;
        if (!alias.isEmpty() && alias.compare(u"CONTACT1", Qt::CaseInsensitive) != 0)
            return -1;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // Reads the row that is current at the time of the call, so a handle kept by an expression
    // stays good after row changes. Nothing is range-checked: h must come from findField and row
    // must be 0 or 1.
    Value fieldValue(int h) override { return rows[row][h]; }
    int currentArea() const override { return 1; }
    int areaOf(QStringView alias) const override
    {
        // An empty alias means the current area. An unknown one gives 0, the answer that
        // select('other') passes on.
        return alias.isEmpty() || alias.compare(u"CONTACT1", Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    // Written in mixed case on purpose of the test below, where alias() must answer CONTACT1: the
    // capitals come from the function and not from the context.
    QString aliasOf(int area) const override { return area == 1 ? QStringLiteral("Contact1") : QString(); }
    int recNo(int) const override { return row + 1; }
    int recCount(int) const override { return 2; }
    bool isEof(int) const override { return false; }
    int fieldCount(int) const override { return 3; }
    QString fieldName(int, int n) const override { return n >= 1 && n <= 3 ? names[n - 1] : QString(); }
};

TEST_F(Expressions, FieldsAndTableFunctions)
{
    TwoRows data;
    // The context is handed over as a pointer to a local, so it has to be taken away again before
    // this test returns. Until then field names in expressions are looked up in data.
    setDataContext(&data);
    const lang::Expression filter(
        u"upper(CITY)='BOSTON' and between(LASTDATE,{^2003-01-01},{^2003-12-31})");
    lang::Env env;
    EXPECT_TRUE(filter.evaluate(env).toBool());
    // Only the record changes; filter and env stay the same. The first evaluation passed the CITY
    // test and so went on to LASTDATE, which accounts for the two lookups. This one must add none.
    data.row = 1;
    EXPECT_FALSE(filter.evaluate(env).toBool());
    EXPECT_EQ(data.lookups, 2); // each field found once, then read by handle

    // The second record is current here, so the amount is 20 and the first row gives 40. An
    // unknown alias is error 13 and an unknown field of a known alias error 12. The m. prefix
    // passes over fields, so m.city is an unknown variable until the block below binds one.
    runCases({
        {"contact1.amount + contact1->amount", "N:40"},
        {"m.city", "error 12"},
        {"nosuch.city", "error 13"},
        {"contact1.nosuch", "error 12"},
        {"alias()", "C:CONTACT1"},
        {"recno()", "N:2"},
        {"reccount('contact1')", "N:2"},
        {"eof()", "L:.F."},
        {"used('contact1')", "L:.T."},
        {"used('other')", "L:.F."},
        {"select('contact1')", "N:1"},
        {"select('other')", "N:0"},
        {"field(2)", "C:LASTDATE"},
        {"fcount()", "N:3"},
        {"recno('other')", "error 13"},
    });
    {
        // A field hides a variable of the same name; m. reaches the variable.
        Bindings b;
        b.bind(QStringLiteral("city"), Value(QStringLiteral("var")));
        EXPECT_EQ(show("trim(city) + m.city"), QStringLiteral("C:Chicagovar"));
    }
    // Clears the pointer while data still exists. Without a context the table functions answer
    // with empty text, .F. or 0 and raise no error.
    setDataContext(nullptr);
    runCases({{"alias()", "C:"}, {"used('contact1')", "L:.F."}, {"recno()", "N:0"}, {"eof()", "L:.F."}});
}

TEST_F(Expressions, LogicAndTypeFunctions)
{
    // iif evaluates only the branch it takes, so the 1/0 in the other does no harm, and a null
    // condition takes the second. inlist compares like "=", which is why 'Boston' matches 'Bos'.
    // type answers U for a text that cannot be parsed or resolved, where evaluate raises the
    // error. A null is not empty.
    runCases({
        {"iif(.T., 'a', 1/0)", "C:a"},
        {"iif(.F., 1/0, 'b')", "C:b"},
        {"iif(.NULL., 1, 2)", "N:2"},
        {"iif(1, 1, 2)", "error 11"},
        {"icase(.F., 1, .T., 2, 3)", "N:2"},
        {"icase(.F., 1, 3)", "N:3"},
        {"isnull(.NULL.)", "L:.T."},
        {"isnull('')", "L:.F."},
        {"nvl(.NULL., 'x')", "C:x"},
        {"nvl('a', 'x')", "C:a"},
        {"evl('  ', 'x')", "C:x"},
        {"empty('  ')", "L:.T."},
        {"empty(0)", "L:.T."},
        {"empty({})", "L:.T."},
        {"empty(.NULL.)", "L:.F."},
        {"empty('a')", "L:.F."},
        {"between(5, 1, 10)", "L:.T."},
        {"between(11, 1, 10)", "L:.F."},
        {"between('Bos', 'A', 'C')", "L:.T."},
        {"between(.NULL., 1, 2)", "null:L"},
        {"inlist('MA', 'NY', 'MA')", "L:.T."},
        {"inlist(3, 1, 2)", "L:.F."},
        {"inlist('Boston', 'Bos')", "L:.T."},
        {"evaluate('1 + 2')", "N:3"},
        {"evaluate('1 +')", "error 10"},
        {"type('1 + 1')", "C:N"},
        {"type('nosuch')", "C:U"},
        {"type('1 +')", "C:U"},
        {"type('.NULL.')", "C:X"},
        {"type('date()')", "C:D"},
        {"vartype('a')", "C:C"},
        {"vartype(.NULL.)", "C:X"},
        {"vartype(1)", "C:N"},
        {"vartype({})", "C:D"},
        {"max(1, 5, 3)", "N:5"},
        {"min('b', 'a')", "C:a"},
        {"max({^2003-01-01}, {^2004-01-01})", "D:01/01/04"},
        {"nosuchfunc(1)", "error 1"},
        {"execscript('return 1')", "error 1"}, // program text never runs from data
        {"createobject('Custom')", "error 1"},
        {"upper()", "error 1229"},
        {"upper('a', 'b')", "error 1230"},
    });
}

TEST_F(Expressions, NumericFunctions)
{
    // Halves round away from zero, so -2.5 gives -3, and negative places round left of the point:
    // 1234 at -2 is 1200. int cuts toward zero while floor goes down, which shows only below zero.
    // val reads the number a text starts with and gives 0 if there is none.
    runCases({
        {"abs(-3)", "N:3"},
        {"round(2.345, 2)", "N:2.35"},
        {"round(-2.5, 0)", "N:-3"},
        {"round(1234, -2)", "N:1200"},
        {"int(-3.7)", "N:-3"},
        {"int(3.7)", "N:3"},
        {"mod(-7, 3)", "N:2"},
        {"mod(7, 0)", "error 1307"},
        {"ceiling(2.1)", "N:3"},
        {"floor(-2.1)", "N:-3"},
        {"sign(-4)", "N:-1"},
        {"sign(0)", "N:0"},
        {"sqrt(16)", "N:4"},
        {"sqrt(-1)", "error 11"},
        {"val('  12.5abc')", "N:12.5"},
        {"val('-3')", "N:-3"},
        {"val('abc')", "N:0"},
        {"val('1e2')", "N:100"},
    });
}

TEST_F(Expressions, TextFunctions)
{
    // Positions start at 1: substr from 0 is an error, from beyond the end an empty text. occurs
    // counts overlapping matches, three of 'aa' in 'aaaa', and chrtran drops characters that have
    // no partner, so 'abc' becomes 'xc'. padc puts the odd character on the right. A replicate
    // that would build 200 million characters is refused with error 1903.
    runCases({
        {"upper('abc')", "C:ABC"},
        {"lower('ABC')", "C:abc"},
        // ASCII is cased on a quick path; other text through the full tables.
        {"upper('a1 Zz@[`{~')", "C:A1 ZZ@[`{~"},
        {"lower('A1 zZ@[`{~')", "C:a1 zz@[`{~"},
        {"upper('ABC 12')", "C:ABC 12"},
        {"upper('')", "C:"},
        {"upper('émile')", "C:ÉMILE"},
        {"upper('abc é')", "C:ABC É"},
        {"lower('ÉMILE ABC')", "C:émile abc"},
        {"lower('ABC É')", "C:abc é"},
        {"proper('joHN smith')", "C:John Smith"},
        // Case changes keep a text's length and stay within the code page:
        // ß and µ have no capital there; š, œ, ž and ÿ have theirs.
        {"upper(chr(223))", "C:ß"},
        {"len(upper('Straße'))", "N:6"},
        {"upper('Straße')", "C:STRAßE"},
        {"upper(chr(181))", "C:µ"},
        {"upper(chr(255))", "C:Ÿ"},
        {"upper('šœž')", "C:ŠŒŽ"},
        {"lower('ŠŒŽŸ')", "C:šœžÿ"},
        {"upper('ǆ ﬁ')", "C:Ǆ ﬁ"},
        {"lower('ΑΒΓ Ж')", "C:αβγ ж"},
        {"proper('ßtraße émile')", "C:ßtraße Émile"},
        {"transform('straße', '@!')", "C:STRAßE"},
        {"transform('ßx', '!!')", "C:ßX"},
        {"alltrim('  a b  ')", "C:a b"},
        {"trim('a  ')", "C:a"},
        {"rtrim('a  ')", "C:a"},
        {"ltrim('  a ')", "C:a "},
        {"alltrim('xxaxx', 0, 'x')", "C:a"},
        {"left('abcdef', 2)", "C:ab"},
        {"left('ab', 5)", "C:ab"},
        {"left('ab', -1)", "C:"},
        {"right('abcdef', 2)", "C:ef"},
        {"substr('abcdef', 2, 3)", "C:bcd"},
        {"substr('abcdef', 4)", "C:def"},
        {"substr('abc', 9)", "C:"},
        {"substr('abc', 0)", "error 11"},
        {"at('b', 'abcb')", "N:2"},
        {"at('b', 'abcb', 2)", "N:4"},
        {"at('x', 'abc')", "N:0"},
        {"at('', 'abc')", "N:0"},
        {"atc('B', 'abc')", "N:2"},
        {"rat('b', 'abcb')", "N:4"},
        {"rat('b', 'abcb', 2)", "N:2"},
        {"occurs('a', 'banana')", "N:3"},
        {"occurs('aa', 'aaaa')", "N:3"},
        {"strtran('a-b-c', '-', '+')", "C:a+b+c"},
        {"strtran('a-b-c', '-')", "C:abc"},
        {"strtran('a-b-c-d', '-', '+', 2, 1)", "C:a-b+c-d"},
        {"strtran('aXbx', 'x', '_', 1, -1, 1)", "C:a_b_"},
        {"chrtran('abc', 'ab', 'x')", "C:xc"},
        {"stuff('abcdef', 2, 3, 'XY')", "C:aXYef"},
        {"stuff('abc', 4, 0, 'd')", "C:abcd"},
        {"padr('ab', 4) + '|'", "C:ab  |"},
        {"padl('ab', 4, '*')", "C:**ab"},
        {"padc('ab', 5, '-')", "C:-ab--"},
        {"padr('abcdef', 3)", "C:abc"},
        {"padl(12, 4)", "C:  12"},
        {"space(3) + '|'", "C:   |"},
        {"space(-1)", "error 11"},
        {"replicate('ab', 3)", "C:ababab"},
        {"replicate('ab', 100000000)", "error 1903"},
        {"len('abc  ')", "N:5"},
        {"len(.NULL.)", "null:N"},
        {"chr(65)", "C:A"},
        {"chr(256)", "error 11"},
        {"asc('A')", "N:65"},
        {"upper(1)", "error 11"},
        {"upper(.NULL.)", "null:C"},
        {"getwordcount('the  quick brown')", "N:3"},
        {"getwordnum('the quick brown', 2)", "C:quick"},
        {"getwordnum('a,b;c', 3, ',;')", "C:c"},
        {"getwordnum('a b', 5)", "C:"},
        {"like('B*n', 'Boston')", "L:.T."},
        {"like('B?s*', 'Boston')", "L:.T."},
        {"like('X*', 'Boston')", "L:.F."},
        {"strextract('<a>x</a>', '<a>', '</a>')", "C:x"},
    });
}

TEST_F(Expressions, StrAndTransform)
{
    // str gives up decimals before it gives up the number: 12.345 in width 4 becomes 12.3, and
    // only an integer part too wide turns into asterisks. The width is 10 unless given. A
    // transform picture fixes the width as well, so 12345 under '9,999' fills its five places with
    // asterisks.
    runCases({
        {"str(123)", "C:       123"},
        {"str(123.456, 7, 2)", "C: 123.46"},
        {"str(-1.5, 5, 1)", "C: -1.5"},
        {"str(123456, 3)", "C:***"},
        {"str(12.345, 4, 2)", "C:12.3"},
        {"str(2.5, 1)", "C:3"},
        {"transform(123)", "C:123"},
        {"transform(12.50)", "C:12.50"},
        {"transform(10/4)", "C:2.50"},
        {"transform('abc')", "C:abc"},
        {"transform({^2003-01-31})", "C:01/31/03"},
        {"transform(.T.)", "C:.T."},
        {"transform(.NULL.)", "C:.NULL."},
        {"transform(1234, '9,999')", "C:1,234"},
        {"transform(5, '9,999')", "C:    5"},
        {"transform(-5, '9,999')", "C:   -5"},
        {"transform(12345, '9,999')", "C:*****"},
        // The sign stands right before the first digit, also where the
        // digits end at a separator.
        {"transform(-123.45, '999,999.99')", "C:   -123.45"},
        {"transform(-123, '9,999')", "C: -123"},
        {"transform(-999, '9,999')", "C: -999"},
        {"transform(-12345.6, '999,999.9')", "C:-12,345.6"},
        {"transform(-1234, '99,999')", "C:-1,234"},
        {"transform(-123456, '9,999,999')", "C: -123,456"},
        {"transform(1234.5, '99,999.99')", "C: 1,234.50"},
        {"transform(0.5, '99.99')", "C: 0.50"},
        {"transform(42, '@L 99999')", "C:00042"},
        {"transform(0, '@Z 999')", "C:   "},
        {"transform(-42, '@( 9999')", "C:(  42)"},
        {"transform(42, '@$ 999')", "C:$42"},
        {"transform(5, '***9')", "C:***5"},
        {"transform(12, '@B 9999') + '|'", "C:12  |"},
        {"transform(1 = 1, 'Y')", "C:Y"},
        {"transform(2 = 1, 'Y')", "C:N"},
        {"transform(.T., 'L')", "C:T"},
        {"transform('abc', '@!')", "C:ABC"},
        {"transform('abcd', '!X!X')", "C:AbCd"},
        {"transform('6175551234', '@R (999) 999-9999')", "C:(617) 555-1234"},
        {"transform('  abc  ', '@T')", "C:abc"},
        {"transform({^2003-01-31}, '@E')", "C:31/01/03"},
    });
    // The picture keeps its own notation, with a comma for groups and a point for decimals. The
    // settings only replace the characters written out, so the same picture now gives 1.234,50.
    langSettings().point = u',';
    langSettings().separator = u'.';
    runCases({{"transform(1234.5, '99,999.99')", "C: 1.234,50"}, {"str(1.5, 4, 1)", "C: 1,5"}});
}

TEST_F(Expressions, DateFunctions)
{
    // gomonth stops at the end of a shorter month, so January 31 plus one month is February 28.
    // The second argument of quarter is the month the year starts in: with 7, July falls in
    // quarter 1 and June in 4. ctod answers an impossible date with an empty one, where date()
    // raises error 11. seconds() is 14 * 3600 + 30 * 60 + 5 = 52205.
    runCases({
        {"date()", "D:03/15/26"},
        {"datetime()", "T:03/15/26 02:30:05 PM"},
        {"time()", "C:14:30:05"},
        {"date(2003, 2, 28)", "D:02/28/03"},
        {"date(2003, 2, 30)", "error 11"},
        {"datetime(2003, 2, 28, 13, 5, 0)", "T:02/28/03 01:05:00 PM"},
        {"year({^2003-07-04})", "N:2003"},
        {"month({^2003-07-04})", "N:7"},
        {"day({^2003-07-04})", "N:4"},
        {"year({})", "N:0"},
        {"dow({^2003-07-04})", "N:6"},
        {"dow({^2003-07-06})", "N:1"},
        {"dow({^2003-07-04}, 2)", "N:5"},
        {"cdow({^2003-07-04})", "C:Friday"},
        {"cmonth({^2003-07-04})", "C:July"},
        {"gomonth({^2003-01-31}, 1)", "D:02/28/03"},
        {"gomonth({^2003-03-31}, -1)", "D:02/28/03"},
        {"quarter({^2003-07-04})", "N:3"},
        {"quarter({^2003-07-04}, 7)", "N:1"},
        {"quarter({^2003-06-30}, 7)", "N:4"},
        {"dtoc({^2003-07-04})", "C:07/04/03"},
        {"dtoc({^2003-07-04}, 1)", "C:20030704"},
        {"dtos({^2003-07-04})", "C:20030704"},
        {"dtos({}) + '|'", "C:        |"},
        {"dtoc({})", "C:  /  /  "},
        {"ctod('07/04/03')", "D:07/04/03"},
        {"ctod('07/04/2003') = {^2003-07-04}", "L:.T."},
        {"empty(ctod(''))", "L:.T."},
        {"empty(ctod('13/45/03'))", "L:.T."},
        {"ttoc({^2003-07-04 15:16:17})", "C:07/04/03 03:16:17 PM"},
        {"ttoc({^2003-07-04 15:16:17}, 1)", "C:20030704151617"},
        {"ttoc({^2003-07-04 15:16:17}, 2)", "C:03:16:17 PM"},
        {"ttoc({^2003-07-04 15:16:17}, 3)", "C:2003-07-04T15:16:17"},
        {"ctot('07/04/2003 03:16:17 PM') = {^2003-07-04 15:16:17}", "L:.T."},
        {"ctot('^2003-07-04 15:16') = {^2003-07-04 15:16:00}", "L:.T."},
        {"ttod({^2003-07-04 15:16:17})", "D:07/04/03"},
        {"dtot({^2003-07-04})", "T:07/04/03 12:00:00 AM"},
        {"hour({^2003-07-04 15:16:17})", "N:15"},
        {"seconds()", "N:52205"},
    });
    // The century setting widens the empty date too, from 8 to 10 characters, so that columns of
    // dates stay aligned.
    langSettings().century = true;
    langSettings().hours24 = true;
    runCases({{"ttoc({^2003-07-04 15:16:17})", "C:07/04/2003 15:16:17"}, {"dtoc({})", "C:  /  /    "}});
}

TEST_F(Expressions, FourLetterAbbreviations)
{
    // A function name may be cut short anywhere from its fourth letter on, not just at four:
    // getwordc is long enough to be told from getwordnum. Three letters are not accepted, so sub
    // is an unknown function.
    runCases({
        {"subs('abcdef', 2, 2)", "C:bc"},
        {"allt('  a  ')", "C:a"},
        {"tran(5, '99')", "C: 5"},
        {"strt('aa', 'a', 'b')", "C:bb"},
        {"repl('x', 3)", "C:xxx"},
        {"uppe('a')", "C:A"},
        {"betw(2, 1, 3)", "L:.T."},
        {"inli(2, 1, 2)", "L:.T."},
        {"getwordc('a b')", "N:2"},
        {"sub('abc', 1)", "error 1"},
        {"evalex('x')", "error 1"}, // the system's own functions are never abbreviated
    });
}

TEST_F(Expressions, NormalizedForm)
{
    // Names are capitalized, abbreviations written out, -> turned into a point and blanks dropped
    // except around the word operators; quoted text is left alone. Parentheses go only where the
    // order of work stays the same: (2 ^ 3) ^ 2 loses them because equal operators run left to
    // right, a - (b - c) keeps them.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"upper(city)", "UPPER(CITY)"},
        {"subs( Company ,1, 10 )", "SUBSTR(COMPANY,1,10)"},
        {"contact1->city + dtos(lastdate)", "CONTACT1.CITY+DTOS(LASTDATE)"},
        {"a and not b or c", "A AND NOT B OR C"},
        {"(a + b) * c", "(A+B)*C"},
        {"a - (b - c)", "A-(B-C)"},
        {"(2 ^ 3) ^ 2", "2^3^2"},
        {"2 ^ (3 ^ 2)", "2^(3^2)"},
        {"x # 'Ab'", "X<>'Ab'"},
        {"d = {^2003-01-01}", "D={^2003-01-01}"},
        {"m.lcName", "M.LCNAME"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang::normalizeExpression(QString::fromUtf8(c.in)).toStdString(), std::string(c.out)) << c.in;
    // The normal form parses back to itself.
    for (const auto& c : cases)
        EXPECT_EQ(lang::normalizeExpression(QString::fromUtf8(c.out)).toStdString(), std::string(c.out)) << c.out;
}

TEST_F(Expressions, EqualsTexts)
{
    // A text that does not begin with "=" is not an expression and comes back trimmed.
    EXPECT_EQ(lang::evalExprText(Value(QStringLiteral("  word  "))).toString(), QStringLiteral("word"));
    const Value two = lang::evalExprText(Value(QStringLiteral("=1+1")));
    EXPECT_TRUE(two.isNumeric());
    EXPECT_EQ(two.toDouble(), 2.0);
    // An expression that fails does not raise its error here; the caller gets the text back, "="
    // included and trailing blanks removed.
    EXPECT_EQ(lang::evalExprText(Value(QStringLiteral("=nosuch + 1  "))).toString(), QStringLiteral("=nosuch + 1"));
    // The "=" must be the very first character. With a blank before it the text is only trimmed
    // and is not evaluated to 2.
    EXPECT_EQ(lang::evalExprText(Value(QStringLiteral(" =1+1"))).toString(), QStringLiteral("=1+1"));
    EXPECT_EQ(lang::evalExprText(Value(7.0)).toDouble(), 7.0);
    EXPECT_EQ(show("evalexpr('=upper(\"a\")')"), QStringLiteral("C:A"));
}

} // namespace

namespace {

// Expressions reach objects through Qt's meta-object, so only members declared as Q_PROPERTY or
// Q_INVOKABLE can be found by name. The class info lists, separated by blanks, the methods that
// texts from data may call; RunSomething is left out so that the tests have one to refuse.
class Sample : public QObject {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "GetValues IsRecordChanged")
    Q_PROPERTY(QString cCaption MEMBER m_caption)
    Q_PROPERTY(int nCount MEMBER m_count)

public:
    QString m_caption = QStringLiteral("Contacts");
    int m_count = 2;
    // Raised only by RunSomething, so a value of 0 proves that a refused call did not run before
    // its error came.
    int m_runs = 0;
    Q_INVOKABLE QString GetValues(const QString& tcField, const QString& tcAlias) { return tcAlias + u'.' + tcField; }
    Q_INVOKABLE bool IsRecordChanged() { return m_count > 1; }
    Q_INVOKABLE int RunSomething() { return ++m_runs; }
};

// A subclass adds methods of its own to the list of its base.
class SampleChild : public Sample {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "Peek")

public:
    // This class declares the same class info key again, with Peek alone in it. A check that read
    // only the nearest entry would therefore lose GetValues, which the case table in
    // MethodCallsFromData calls on a SampleChild.
    Q_INVOKABLE int Peek() { return m_runs; }
};

TEST_F(Expressions, ObjectsByName)
{
    // Declared before the bindings that refer to them, so they are destroyed after those. Both
    // start with the caption Contacts and the count 2.
    Sample filter, form;
    Bindings b;
    b.bind(QStringLiteral("toFilter"), Value(&filter));
    b.bind(QStringLiteral("tcField"), Value(QStringLiteral("CITY")));
    b.bind(QStringLiteral("tcAlias"), Value(QStringLiteral("CONTACT1")));
    b.bind(QStringLiteral("loForm"), Value(&form));
    runCases({
        {"toFilter.GetValues(tcField, tcAlias)", "C:CONTACT1.CITY"},
        {"upper(TOFILTER.ccaption)", "C:CONTACTS"},
        {"toFilter.nCount + 1", "N:3"},
        {"not loForm.IsRecordChanged()", "L:.F."},
        {"toFilter.nosuch", "error 1734"},
        {"tcField.cCaption", "error 1924"},
        {"pemstatus(toFilter, 'GetValues', 5)", "L:.T."},
        {"pemstatus(toFilter, 'Nothing', 5)", "L:.F."},
    });
    // The members of the current object, written with a leading ".".
    lang::Env env;
    // Stands for the object that a leading point refers to. It belongs to this Env only, so the
    // same texts evaluated without it have no such object.
    env.withObject = &form;
    EXPECT_EQ(lang::evaluate(u".cCaption + str(.nCount, 2)", env).toString(), QStringLiteral("Contacts 2"));
    EXPECT_TRUE(lang::evaluate(u".IsRecordChanged()", env).toBool());
    // Finding out a type must not run code, so a text with a method call is U even though
    // IsRecordChanged is on the list. Reading a property is allowed, and .nCount * 2 is typed as
    // N.
    EXPECT_EQ(lang::typeWithoutCalls(u".IsRecordChanged()", env), QStringLiteral("U"));
    EXPECT_EQ(lang::typeWithoutCalls(u".nCount * 2", env), QStringLiteral("N"));
    // Names the system knows besides variables.
    setNameResolver([&](const QString& name, Value* out) {
        // The name arrives in capitals however it was written, here as oApp. Returning false
        // leaves the name unknown to this resolver; true says that out has been filled.
        if (name != u"OAPP")
            return false;
        *out = Value(&form);
        return true;
    });
    EXPECT_EQ(show("oApp.cCaption"), QStringLiteral("C:Contacts"));
    // The resolver refers to the local form, so it has to be removed before the test returns and
    // form is gone.
    setNameResolver({});
}

// Texts from data call only the methods their class lists as free of side
// effects; program text calls any.
TEST_F(Expressions, MethodCallsFromData)
{
    SampleChild o;
    Bindings b;
    b.bind(QStringLiteral("oThing"), Value(&o));
    // Peek gives 0 and GetValues the text 'b.a', so the first row is 0 + 3. The others show that
    // neither capitals nor a detour through evaluate or iif gets an unlisted method called, and
    // that it gives the same number as a method that does not exist.
    runCases({
        {"oThing.Peek() + len(oThing.GetValues('a', 'b'))", "N:3"},
        {"oThing.RunSomething()", "error 1"},
        {"OTHING.runsomething()", "error 1"},
        {"evaluate('oThing.RunSomething()')", "error 1"},
        {"iif(.t., oThing.RunSomething(), 0)", "error 1"},
        {"oThing.nosuch()", "error 1"},
    });
    EXPECT_EQ(o.m_runs, 0);
    try {
        lang::evaluate(u"oThing.RunSomething()");
    } catch (const Error& e) {
        // The message treats the method's name, in lower case, as a program file that was looked
        // for and not found.
        EXPECT_EQ(e.message(), QStringLiteral("File 'runsomething.prg' does not exist."));
    }
    // The leading point reaches the object through the Env and not through a variable, so the
    // refusal is checked for this form as well.
    lang::Env self;
    self.withObject = &o;
    EXPECT_THROW(lang::evaluate(u".RunSomething()", self), Error);
    EXPECT_EQ(o.m_runs, 0);
    // The interpreter evaluates the same text as part of a program, where the list does not apply.
    // The result 1 and the counter at 1 show that the method ran exactly once.
    lang::Interpreter in;
    EXPECT_EQ(in.evaluateText(QStringLiteral("oThing.RunSomething()")).toDouble(), 1);
    EXPECT_EQ(o.m_runs, 1);
}

} // namespace

#include "test_expressions.moc"

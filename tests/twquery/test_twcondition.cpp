/*
 * Builds filter conditions from short specifications and compares the two texts a condition
 * yields, a local expression and an SQL one, with texts written out by hand. make() sets the field
 * and values, applies any further settings and calls CalcCondition(), which fills in the texts the
 * tests read. Record and RecordContext go a step further and let the local expression be evaluated
 * against a made-up record. The row tests store a condition in an array row and read it back, at
 * the full 21 columns and at narrower widths, to check what is kept and what has to be derived
 * again.
 */
#include "twquery/twcondition.h"

#include "platform/lang/datacontext.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>

using xb::Array;
using xb::Value;

namespace {

// Filled by brace lists, so the order of the members matters. {"X", "L", 1, 0, "TWOperatorIsNo",
// {}} leaves local and lCase at true; one further false makes it a field of a table that is not
// local.
struct Spec {
    QString field;
    QString type;
    int len = 10;
    int dec = 0;
    QString op;
    QList<Value> values;
    bool local = true;
    bool lCase = true;
};

// A condition of the table of worked examples, with further settings before it is calculated.
xb::Ref<TWCondition> make(const Spec& s, const std::function<void(TWCondition&)>& more = {})
{
    auto c = xb::create<TWCondition>();
    c->m_cFieldName = s.field;
    c->m_cFieldType = s.type;
    c->m_nFieldLen = s.len;
    c->m_nFieldDec = s.dec;
    c->m_cFieldDesc = s.field;
    c->setOperatorClass(s.op);
    // An empty list becomes one empty text, so a condition made without values still has a single
    // value row.
    c->setValues(s.values.isEmpty() ? QList<Value>{Value(QString())} : s.values);
    c->m_lLocalData = s.local;
    c->m_lCase = s.lCase;
    // Runs after the plain settings, so it can override them, and before the calculation, so that
    // its changes count.
    if (more)
        more(*c);
    c->CalcCondition();
    return c;
}

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// Fields of one record for evaluating the local expressions.
class RecordContext : public xb::DataContext {
public:
    QHash<QString, Value> fields; // "ALIAS.NAME"
    // A field's handle is its index in this list. Names are only appended, so handles already
    // given out stay valid.
    QStringList keys;
    // Returns the known handle, or adds the field and returns the new last index, or gives -1 for
    // a field the record lacks. The first field found gets 0, the next 1, and asking for the first
    // again gives 0 again. The name is upper-cased before the look-up, so the keys of the record
    // must be in capitals.
    int findField(QStringView alias, QStringView name) override
    {
        const QString key = (alias.toString() + u'.' + name.toString()).toUpper();
        const int i = int(keys.indexOf(key));
        if (i >= 0)
            return i;
        if (!fields.contains(key))
            return -1;
        keys << key;
        return int(keys.size()) - 1;
    }
    // The handle must come from findField(); an index outside the list is not checked for here.
    Value fieldValue(int handle) override { return fields.value(keys.at(handle)); }
    // All aliases of the record share area 1, and 0 means that no field has this alias. The dot in
    // the prefix keeps alias T from matching a key such as "TX.NAME".
    int areaOf(QStringView alias) const override
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it.key().startsWith(alias.toString().toUpper() + u'.'))
                return 1;
        return 0;
    }
};

// Makes its record the current data context for as long as it lives. The context before it is kept
// and put back at the end, so that later evaluations do not reach a destroyed record.
class Record {
public:
    explicit Record(const QHash<QString, Value>& values)
    {
        m_context.fields = values;
        m_saved = xb::dataContext();
        xb::setDataContext(&m_context);
    }
    ~Record() { xb::setDataContext(m_saved); }
    bool passes(const QString& expression) { return xb::lang::evaluate(expression).toBool(); }

private:
    RecordContext m_context;
    xb::DataContext* m_saved;
};

} // namespace

TEST(TWCondition, WorkedExamples)
{
    struct Case {
        Spec spec;
        QString local;
        QString sql;
    };
    // The first case shows both steps of a text equality: as case is ignored the value becomes
    // PARIS, and it is then padded with five blanks to the width of 10. In the last case the 0
    // counts as an empty number and drops out of the list.
    const QList<Case> cases = {
        {{"CONTACT1.CITY", "C", 10, 0, "TWOperatorEquals", {Value("Paris")}, true, false},
         "upper(CONTACT1.CITY)='PARIS     '", "upper(CONTACT1.CITY)='PARIS     '"},
        {{"CONTACT1.NOTES", "M", 10, 0, "TWOperatorContains", {Value("net")}, false},
         "'net'$CONTACT1.NOTES", "CONTACT1.NOTES like '%net%'"},
        {{"CONTACT1.KEY1", "C", 20, 0, "TWOperatorBegins", {Value("A")}, false},
         "CONTACT1.KEY1='A'", "CONTACT1.KEY1 like 'A%'"},
        {{"CONTACT1.LASTDATE", "D", 8, 0, "TWOperatorBetween", {Value(d(2003, 1, 1)), Value(d(2003, 12, 31))}},
         "between(CONTACT1.LASTDATE,{^2003-01-01},{^2003-12-31})",
         "CONTACT1.LASTDATE between {^2003-01-01} and {^2003-12-31}"},
        {{"CONTACT1.LASTDATE", "D", 8, 0, "TWOperatorBetween", {Value(d(2003, 1, 1)), Value(d(2003, 12, 31))}, false},
         "between(CONTACT1.LASTDATE,{d '2003-01-01'},{d '2003-12-31'})",
         "CONTACT1.LASTDATE between {d '2003-01-01'} and {d '2003-12-31'}"},
        {{"X", "L", 1, 0, "TWOperatorIsNo", {}}, "!X", "!X"},
        {{"X", "L", 1, 0, "TWOperatorIsNo", {}, false}, "!X", "X=0"},
        {{"X", "L", 1, 0, "TWOperatorIsYes", {}}, "X", "X"},
        {{"F", "C", 10, 0, "TWOperatorBlank", {}, true, false}, "(empty(F) or isnull(F))", "(empty(F) or isnull(F))"},
        {{"N", "N", 5, 0, "TWOperatorNotBlank", {}, false}, "(N<>0 and not isnull(N))", "(N<>0 and N is not null)"},
        {{"N", "N", 5, 0, "TWOperatorInlist", {Value(5.0), Value(0.0), Value(7.0)}}, "inlist(N,5,7)", "N in (5,7)"},
    };
    for (const Case& c : cases) {
        auto cond = make(c.spec);
        EXPECT_EQ(cond->m_cFilterCondition, c.local) << c.spec.field.toStdString() << " " << c.spec.op.toStdString();
        EXPECT_EQ(cond->m_cSQLCondition, c.sql) << c.spec.field.toStdString() << " " << c.spec.op.toStdString();
    }
    // The blank test takes the comparison as typed.
    EXPECT_TRUE(make({"F", "C", 10, 0, "TWOperatorBlank", {}, true, false})->m_lCase);
}

TEST(TWCondition, QuotesInTextValues)
{
    // The local expression: double quotes around an apostrophe, for local
    // and other tables alike; SQL for other tables: apostrophes, doubled.
    auto local = make({"T.NAME", "C", 10, 0, "TWOperatorBegins", {Value("O'Brien")}});
    EXPECT_EQ(local->m_cFilterCondition, "T.NAME=\"O'Brien\"");
    // The wildcard goes inside the quotes, after the value; the stored literal checked next has
    // none.
    EXPECT_EQ(local->m_cSQLCondition, "T.NAME like \"O'Brien%\"");
    EXPECT_EQ(local->acValues()->get(1).toString(), "\"O'Brien\"");
    auto remote = make({"T.NAME", "C", 10, 0, "TWOperatorBegins", {Value("O'Brien")}, false});
    EXPECT_EQ(remote->m_cFilterCondition, "T.NAME=\"O'Brien\"");
    EXPECT_EQ(remote->m_cSQLCondition, "T.NAME like 'O''Brien%'");

    // Both kinds of quote: brackets locally, never in SQL for other tables.
    auto both = make({"T.NAME", "C", 10, 0, "TWOperatorContains", {Value("a'b\"c")}});
    // Neither quote can enclose a value that holds both, so brackets do, which works here because
    // the value has no "]".
    EXPECT_EQ(both->m_cFilterCondition, "[a'b\"c]$T.NAME");
    EXPECT_EQ(both->m_cSQLCondition, "T.NAME like [%a'b\"c%]");
    auto bothRemote = make({"T.NAME", "C", 10, 0, "TWOperatorContains", {Value("a'b\"c")}, false});
    // Only the apostrophe is doubled; a double quote needs nothing inside apostrophes.
    EXPECT_EQ(bothRemote->m_cSQLCondition, "T.NAME like '%a''b\"c%'");

    // "%" and "_" of the value are characters, not wildcards.
    EXPECT_EQ(make({"T.NAME", "C", 10, 0, "TWOperatorBegins", {Value("5%_x")}, false})->m_cSQLCondition,
              "T.NAME like '5\\%\\_x%' {escape '\\'}");
    // The value is the letter a, an underscore and a backslash. The escape character has to be
    // escaped as well, so the one backslash becomes two. A local table gets the escape clause
    // without the braces seen above.
    EXPECT_EQ(make({"T.NAME", "C", 10, 0, "TWOperatorContains", {Value("a_\\")}})->m_cSQLCondition,
              "T.NAME like '%a\\_\\\\%' escape '\\'");
}

TEST(TWCondition, SqlLiteralIsCutBeforeApostrophesAreDoubled)
{
    // Width 8: the raw value is padded or cut to 8 characters first, so a
    // doubled apostrophe is never cut in half and the literal cannot end early.
    auto pad = make({"T.NAME", "C", 8, 0, "TWOperatorEquals", {Value("O'Brien")}, false});
    // O'Brien has 7 characters, so one blank fills it to 8. The doubling comes after that and
    // makes the quoted part 9 long.
    EXPECT_EQ(pad->m_cSQLCondition, "T.NAME='O''Brien '");
    EXPECT_EQ(pad->m_cFilterCondition, "T.NAME=\"O'Brien \"");
    auto cut = make({"T.NAME", "C", 8, 0, "TWOperatorEquals", {Value("abcdefg'' or 1=1 --")}, false});
    // The first 8 characters are abcdefg and one apostrophe. That apostrophe is doubled and the
    // closing one follows, which makes three at the end.
    EXPECT_EQ(cut->m_cSQLCondition, "T.NAME='abcdefg'''");
    auto inList = make({"T.NAME", "C", 4, 0, "TWOperatorInlist", {Value("a'''"), Value("b"), Value("c")}, false});
    // The first value fills its width of 4 exactly, so its three apostrophes become six before the
    // closing one. The other two are padded to 4.
    EXPECT_EQ(inList->m_cSQLCondition, "T.NAME in ('a''''''','b   ','c   ')");
    // The stored literal keeps the value as typed.
    EXPECT_EQ(cut->acValues()->get(1).toString(), "'abcdefg'' or 1=1 --'");
}

TEST(TWCondition, LocalExpressionsEvaluate)
{
    // Holds an apostrophe, double quotes and a closing bracket, so none of the three pairs of
    // delimiters can enclose it as it stands.
    const QString tricky = QStringLiteral("it's \"x]\" [y]");
    // The name and city carry trailing blanks up to the width of 10 that the cases give, as padded
    // comparisons need.
    Record rec({{"T.NAME", Value(QStringLiteral("O'Brien   "))},
                {"T.NOTE", Value(QStringLiteral("says ") + tricky + QStringLiteral(" here"), xb::Type::Memo)},
                {"T.CITY", Value(QStringLiteral("PARIS     "))},
                {"T.QTY", Value(7.0)},
                {"T.WHEN", Value(d(2003, 5, 1))},
                {"T.AT", Value(xb::makeDateTime(d(2003, 5, 1), 0, 0, 0))},
                {"T.OK", Value(false)}});
    struct Case {
        Spec spec;
        bool expected;
    };
    // Among the points settled here: O'Bri does not equal O'Brien, as both sides are compared at
    // full width; a range includes its upper bound, 7 in 0 to 7; and a date equals a date-time at
    // midnight of that day.
    const QList<Case> cases = {
        {{"T.NAME", "C", 10, 0, "TWOperatorEquals", {Value("O'Brien")}}, true},
        {{"T.NAME", "C", 10, 0, "TWOperatorEquals", {Value("o'brien")}, true, false}, true},
        {{"T.NAME", "C", 10, 0, "TWOperatorNotEquals", {Value("O'Bri")}}, true},
        {{"T.NAME", "C", 10, 0, "TWOperatorBegins", {Value("O'Bri")}}, true},
        {{"T.NOTE", "M", 10, 0, "TWOperatorContains", {Value(tricky)}}, true},
        {{"T.NOTE", "M", 10, 0, "TWOperatorNotContains", {Value(tricky)}}, false},
        {{"T.NOTE", "M", 10, 0, "TWOperatorContains", {Value("a'b\"c")}}, false},
        {{"T.CITY", "C", 10, 0, "TWOperatorInlist", {Value("LYON"), Value("PARIS"), Value(QString())}}, true},
        {{"T.CITY", "C", 10, 0, "TWOperatorBlank", {}}, false},
        {{"T.CITY", "C", 10, 0, "TWOperatorNull", {}}, false},
        {{"T.QTY", "N", 5, 0, "TWOperatorBetween", {Value(0.0), Value(7.0)}}, true},
        {{"T.QTY", "N", 5, 0, "TWOperatorNotBlank", {}}, true},
        {{"T.WHEN", "D", 8, 0, "TWOperatorGreaterEqual", {Value(d(2003, 5, 1))}}, true},
        {{"T.WHEN", "D", 8, 0, "TWOperatorBlank", {}}, false},
        {{"T.AT", "T", 8, 0, "TWOperatorEquals", {Value(d(2003, 5, 1))}}, true},
        {{"T.OK", "L", 1, 0, "TWOperatorIsNo", {}}, true},
    };
    for (const Case& c : cases) {
        auto cond = make(c.spec);
        EXPECT_EQ(rec.passes(cond->m_cFilterCondition), c.expected) << cond->m_cFilterCondition.toStdString();
    }
    // A value with apostrophes, double quotes and "]" reads back as itself.
    auto all = make({"T.NOTE", "M", 10, 0, "TWOperatorContains", {Value(tricky)}});
    // The expression is the literal, then "$", then the field. Cutting at the last "$" leaves the
    // literal, since the field name has none.
    const QString literal = all->m_cFilterCondition.left(all->m_cFilterCondition.lastIndexOf(u'$'));
    EXPECT_EQ(xb::lang::evaluate(literal).toString(), tricky);
    EXPECT_EQ(all->acValues()->get(1).toString(), u'[' + tricky + u']');
}

TEST(TWCondition, PaddingRules)
{
    auto exact = make({"T.C", "C", 6, 0, "TWOperatorEquals", {Value("abcdefgh")}});
    // The value is longer than the field, so it is cut to 6 characters, the counterpart of the
    // padding below.
    EXPECT_EQ(exact->m_cFilterCondition, "T.C='abcdef'");
    auto notEq = make({"T.C", "C", 6, 0, "TWOperatorNotEquals", {Value("ab")}});
    EXPECT_EQ(notEq->m_cFilterCondition, "T.C<>'ab    '");
    EXPECT_EQ(notEq->m_cSQLCondition, "T.C<>'ab    '");
    // Padding would turn the test for a beginning into one for the whole field, so the value keeps
    // its own length.
    EXPECT_EQ(make({"T.C", "C", 6, 0, "TWOperatorNotBegins", {Value("ab")}})->m_cFilterCondition, "T.C<>'ab'");

    // With m_lExact off, an equality takes the value without padding.
    auto loose = make({"T.C", "C", 6, 0, "TWOperatorEquals", {Value("ab")}}, [](TWCondition& c) { c.m_lExact = false; });
    EXPECT_EQ(loose->m_cFilterCondition, "T.C='ab'");

    // Asked at run time: an empty value stays a value, padded.
    auto ask = make({"T.C", "C", 3, 0, "TWOperatorEquals", {}}, [](TWCondition& c) {
        c.m_cFieldDesc = "Code";
        c.m_lAskAtRuntime = true;
    });
    // make() supplies one empty text. Without the run-time flag it would turn into a blank test,
    // as the next test shows; with the flag it is a value and is padded to three blanks.
    EXPECT_EQ(ask->m_cFilterCondition, "T.C='   '");
    // The template is still that of the equality and has not been replaced by a blank test's.
    EXPECT_EQ(ask->m_cOperator, "{FIELD}={PAD}{VALUE}");
    // The value's text is empty, which leaves two blanks in a row before the bracketed note.
    EXPECT_EQ(ask->m_cDisplay, "Code equals  (ask at runtime)");
}

TEST(TWCondition, BlankValuesBecomeBlankTests)
{
    const QString positive = QStringLiteral("(empty(T.C) or isnull(T.C))");
    const QString negative = u'!' + positive;
    // A blank value turns even "greater" and "contains" into a test for a blank field. The negated
    // operators in the next loop give the same test with "!" in front.
    for (const char* op : {"TWOperatorEquals", "TWOperatorGreater", "TWOperatorBegins", "TWOperatorContains"})
        EXPECT_EQ(make({"T.C", "C", 3, 0, op, {Value("   ")}})->m_cFilterCondition, positive) << op;
    for (const char* op : {"TWOperatorNotEquals", "TWOperatorNotBegins", "TWOperatorNotContains"})
        EXPECT_EQ(make({"T.C", "C", 3, 0, op, {Value("")}})->m_cFilterCondition, negative) << op;

    // Other tables: the field width in blanks, or null.
    auto remote = make({"T.C", "C", 3, 0, "TWOperatorBlank", {}, false});
    EXPECT_EQ(remote->m_cFilterCondition, "(T.C='   ' or isnull(T.C))");
    EXPECT_EQ(remote->m_cSQLCondition, "(T.C='   ' or T.C is null)");
    auto remoteNot = make({"T.C", "C", 3, 0, "TWOperatorNotBlank", {}, false});
    EXPECT_EQ(remoteNot->m_cFilterCondition, "(T.C<>'   ' and not isnull(T.C))");
    EXPECT_EQ(remoteNot->m_cSQLCondition, "(T.C<>'   ' and T.C is not null)");
    // A memo is not compared with a width of blanks. The pattern asks for at least one character
    // instead, as "_" stands for exactly one.
    auto memo = make({"T.M", "M", 10, 0, "TWOperatorNotBlank", {}, false});
    EXPECT_EQ(memo->m_cSQLCondition, "(T.M like '%_%' and T.M is not null)");

    // Null tests: blank or null on text, null only on dates and numbers.
    EXPECT_EQ(make({"T.C", "C", 3, 0, "TWOperatorNull", {}})->m_cSQLCondition, positive);
    EXPECT_EQ(make({"T.D", "D", 8, 0, "TWOperatorNull", {}})->m_cSQLCondition, "T.D is null");
    EXPECT_EQ(make({"T.N", "N", 5, 0, "TWOperatorNotNull", {}})->m_cFilterCondition, "!isnull(T.N)");

    // Dates: the empty date or null locally, null elsewhere.
    auto dl = make({"T.D", "D", 8, 0, "TWOperatorNotBlank", {}});
    EXPECT_EQ(dl->m_cFilterCondition, "!(T.D={} or isnull(T.D))");
    // SQL states the negated local test the other way round: not (empty or null) becomes not empty
    // and not null.
    EXPECT_EQ(dl->m_cSQLCondition, "(T.D<>{} and T.D is not null)");
    auto dr = make({"T.D", "D", 8, 0, "TWOperatorBlank", {}, false});
    EXPECT_EQ(dr->m_cFilterCondition, "isnull(T.D)");
    EXPECT_EQ(dr->m_cSQLCondition, "T.D is null");

    // Calculating a rewritten blank test again gives the same test.
    for (const auto& cond : {remote, remoteNot, dl}) {
        const QString before = cond->m_cSQLCondition;
        // The second run starts from what the first left in the condition, so it must not wrap or
        // negate the test once more.
        cond->CalcCondition();
        EXPECT_EQ(cond->m_cSQLCondition, before);
    }
}

TEST(TWCondition, ValuesOfEachType)
{
    // Lists drop empty values, ranges keep them.
    EXPECT_EQ(make({"T.C", "C", 2, 0, "TWOperatorInlist", {Value("a"), Value(""), Value("b")}})->m_cSQLCondition,
              "T.C in ('a ','b ')");
    // Zero counts as empty in a list and is dropped there, but here it is the lower bound and has
    // to stay.
    EXPECT_EQ(make({"T.N", "N", 5, 0, "TWOperatorBetween", {Value(0.0), Value(5.0)}})->m_cFilterCondition,
              "between(T.N,0,5)");
    // Rounded to the field's decimals, with a point whatever the setting.
    {
        // The decimal point is a shared setting. The scope puts it back when the block ends, so
        // the comma does not reach the cases that follow.
        xb::SettingsScope scope;
        xb::langSettings().point = u',';
        auto n = make({"T.N", "N", 8, 2, "TWOperatorGreater", {Value(3.14159)}});
        EXPECT_EQ(n->m_cFilterCondition, "T.N>3.14");
        EXPECT_EQ(n->m_cDisplay, "T.N is greater than 3.14");
        // The comma must still be in force, as the calculation may not leave the shared setting
        // changed.
        EXPECT_EQ(xb::langSettings().point, u',');
    }
    // Every number type writes digits and a point.
    EXPECT_EQ(make({"T.I", "I", 4, 0, "TWOperatorEquals", {Value(5)}})->m_cFilterCondition, "T.I=5");
    // 1.23456 is rounded to four decimals, which gives 1.2346.
    EXPECT_EQ(make({"T.Y", "Y", 8, 4, "TWOperatorEquals", {Value(xb::Currency::fromDouble(1.23456))}})
                  ->m_cSQLCondition,
              "T.Y=1.2346");
    // -0.0004 rounds to zero at three decimals and is written without a minus sign.
    EXPECT_EQ(make({"T.B", "B", 8, 3, "TWOperatorLessThan", {Value(-0.0004, xb::Type::Double)}})->m_cFilterCondition,
              "T.B<0.000");
    // 1.25 goes up to 1.3 and not to the even digit 1.2, the zero drops out, and 2 is written with
    // the field's one decimal.
    EXPECT_EQ(make({"T.F", "F", 8, 1, "TWOperatorNotInlist", {Value(1.25), Value(0.0), Value(2.0)}}, {})
                  ->m_cSQLCondition,
              "T.F not in (1.3,2.0)");
    // A date-time value of a date field is its date; a date of a date-time
    // field is that day at midnight.
    EXPECT_EQ(make({"T.D", "D", 8, 0, "TWOperatorEquals", {Value(xb::makeDateTime(d(2003, 1, 5), 13, 4, 5))}})
                  ->m_cFilterCondition,
              "T.D={^2003-01-05}");
    auto t = make({"T.T", "T", 8, 0, "TWOperatorLessThan", {Value(d(2003, 1, 5))}, false});
    EXPECT_EQ(t->m_cSQLCondition, "T.T<{ts '2003-01-05 00:00:00'}");
    // The stored literal has the local date-time form although the table is not local, while the
    // SQL text above uses the {ts} form.
    EXPECT_EQ(t->acValues()->get(1).toString(), "{^2003-01-05 00:00:00}");
    // Range bounds are upper-cased for a case-insensitive text comparison.
    auto r = make({"T.C", "C", 4, 0, "TWOperatorBetween", {Value("ab"), Value("cd")}, true, false});
    // Range bounds are not padded: AB stays two characters long although the field is four wide.
    // The display text keeps the values as typed.
    EXPECT_EQ(r->m_cSQLCondition, "upper(T.C) between 'AB' and 'CD'");
    EXPECT_EQ(r->m_cDisplay, "T.C is between ab and cd");
    // A field of capitals: the value is upper-cased, the field never wrapped.
    auto caps = make({"T.ST", "C", 2, 0, "TWOperatorEquals", {Value("ny")}, true, false},
                     [](TWCondition& c) { c.m_lUpper = true; });
    // Case is ignored in this specification, yet upper() is left out, because m_lUpper says that
    // the field already holds capitals.
    EXPECT_EQ(caps->m_cFilterCondition, "T.ST='NY'");
    // A blank test on an indexed field of a local table keeps to the key's
    // own form: blanks of the field's width.
    auto keyed = make({"T.ST", "C", 2, 0, "TWOperatorBlank", {}}, [](TWCondition& c) { c.m_cKey = "ST"; });
    // A local text field without m_cKey gets empty(...) instead, as in the blank tests above.
    EXPECT_EQ(keyed->m_cFilterCondition, "(T.ST='  ' or isnull(T.ST))");
    // A text value of a number field counts as converted: its own text.
    EXPECT_EQ(make({"T.N", "N", 5, 0, "TWOperatorEquals", {Value("12")}})->m_cFilterCondition, "T.N=12");
}

TEST(TWCondition, ExpressionValues)
{
    auto c = make({"T.D", "D", 8, 0, "TWOperatorBetween", {Value("date()-30"), Value("date()")}}, [](TWCondition& c) {
        c.m_cFieldDesc = "Last date";
        // m_cValueType holds the text shown to the user, so it is taken from the look-up instead
        // of being spelled out here.
        c.m_cValueType = TWQueryText("STR_VALUE_TYPE_EXPR");
    });
    // Expressions go in bare, without quotes or date braces, so date()-30 is worked out when the
    // filter is evaluated.
    EXPECT_EQ(c->m_cFilterCondition, "between(T.D,date()-30,date())");
    EXPECT_EQ(c->m_cSQLCondition, "T.D between date()-30 and date()");
    EXPECT_EQ(c->m_cDisplay, "Last date is between date()-30 and date()");
    EXPECT_EQ(c->acValues()->get(2).toString(), "date()");
}

TEST(TWCondition, DateToString)
{
    auto c = xb::create<TWCondition>();
    EXPECT_EQ(c->DateToString(Value(d(2003, 1, 5))), "2003-01-05");
    EXPECT_EQ(c->DateToString(Value(xb::makeDateTime(d(2003, 1, 5), 9, 7, 3))), "2003-01-05 09:07:03");
    // A year below 1000 is filled up to four places with a blank, not with a zero.
    EXPECT_EQ(c->DateToString(Value(d(999, 12, 1))), " 999-12-01");
}

namespace {

// Writes the condition into a one-row array; the width decides how many columns writeRow() has
// room for.
xb::ArrayPtr rowsOf(const TWCondition& c, int width)
{
    auto a = Array::make(1, width);
    c.writeRow(a, 1);
    return a;
}

} // namespace

TEST(TWConditionRow, RoundTripInEveryWidth)
{
    auto c = make({"CONTACT1.CITY", "C", 10, 0, "TWOperatorInlist", {Value("Paris"), Value("Lyon"), Value("Nice")}});
    // Set after the calculation, so the second value gains a display text while the condition's
    // texts stay as they were.
    c->aValues()->set(2, 2, Value("The city of Lyon"));
    c->m_lRemove = true;
    // 21 is the full row. Narrower rows lack the last columns, and what those held must come from
    // a default or from the columns that remain.
    for (int width : {21, 20, 19, 18, 17, 15}) {
        auto a = rowsOf(*c, width);
        auto r = xb::create<TWCondition>();
        r->readRow(a, 1);
        EXPECT_EQ(r->m_cFilterCondition, c->m_cFilterCondition) << width;
        EXPECT_EQ(r->m_cSQLCondition, c->m_cSQLCondition) << width;
        EXPECT_EQ(r->m_cOperatorClass, "twoperatorinlist") << width;
        EXPECT_EQ(r->m_cSQLOperator, "{FIELD} in ({PAD}{VALUE})") << width;
        // The value type sits in column 20, so narrower rows fall back to "Value". The flag
        // checked next is in column 21 and reads as false without it.
        EXPECT_EQ(r->m_cValueType, width >= 20 ? c->m_cValueType : QStringLiteral("Value")) << width;
        EXPECT_EQ(r->m_lRemove, width >= 21) << width;
        ASSERT_EQ(r->aValues()->rows(), 3) << width;
        EXPECT_EQ(r->aValues()->get(1, 1).toString(), "Paris");
        // A text value with a display text loses its delimiters too, so
        // that calculating it again does not quote it twice.
        EXPECT_EQ(r->aValues()->get(2, 1).toString(), "Lyon");
        EXPECT_EQ(r->aValues()->get(2, 2).toString(), "The city of Lyon");
        EXPECT_EQ(r->aValues()->get(3, 1).toString(), "Nice");
        EXPECT_EQ(r->aValues()->get(3, 2).toString(), "");
        // Calculated again, the condition gives the same texts.
        r->m_cDisplay.clear();
        r->CalcCondition();
        EXPECT_EQ(r->m_cSQLCondition, c->m_cSQLCondition) << width;
    }
    // One column holds all the literals, delimiters included, with a carriage return between them.
    EXPECT_EQ(rowsOf(*c, 21)->get(1, 10).toString(), "'Paris'\r'Lyon'\r'Nice'");
    // Display texts go by position: the leading break ends the empty first entry, which makes
    // Lyon's text the second. The empty third entry leaves no trailing break.
    EXPECT_EQ(rowsOf(*c, 21)->get(1, 13).toString(), "\rThe city of Lyon");
}

TEST(TWConditionRow, OlderRows)
{
    // 17 columns: the operator class comes from the older operator text.
    struct Legacy {
        const char* text;
        const char* cls;
    };
    // "is greater than" is also the beginning of "is greater than or equal to", so both are
    // listed: the longer text must not be taken for the shorter. Case does not matter, and the
    // closing "to" may be absent.
    for (const Legacy& l : {Legacy{"is greater than or equal to", "twoperatorgreaterequal"},
                            Legacy{"is greater than", "twoperatorgreater"},
                            Legacy{"Is Less Than Or Equal", "twoperatorlessequal"},
                            Legacy{"does not begin with", "twoperatornotbegins"},
                            Legacy{"is not blank", "twoperatornotblank"},
                            Legacy{"is known", "twoperatornotnull"},
                            Legacy{"is unknown", "twoperatornull"}}) {
        auto a = Array::make(1, 17);
        // Columns that are not set below then read as empty text.
        a->fill(Value(QString()));
        a->set(1, 3, Value("T.N"));
        a->set(1, 4, Value("N"));
        a->set(1, 16, Value(l.text));
        a->set(1, 17, Value(false));
        auto r = xb::create<TWCondition>();
        r->readRow(a, 1);
        EXPECT_EQ(r->m_cOperatorClass, l.cls) << l.text;
    }

    // An older date literal is made canonical, also inside the stored texts.
    auto a = Array::make(1, 17);
    a->fill(Value(QString()));
    // The values stand in column order: 5 and 7 hold the stored local and SQL texts, 6 the
    // template, 10 the value literal and 16 the operator text.
    const QList<Value> row = {Value(""), Value("Last equals 01/05/2003"), Value("T.LAST"), Value("D"),
                              Value("T.LAST={2003-01-05}"), Value("{FIELD}={PAD}{VALUE}"),
                              Value("T.LAST={2003-01-05}"), Value(8.0), Value(0.0), Value("{2003-01-05}"),
                              Value(true), Value(""), Value(""), Value("Last"), Value("T.LAST"),
                              Value("equals"), Value(false)};
    a->setRow(1, row);
    auto r = xb::create<TWCondition>();
    r->readRow(a, 1);
    EXPECT_EQ(r->aValues()->get(1, 1).toDate(), d(2003, 1, 5));
    EXPECT_EQ(r->acValues()->get(1).toString(), "{^2003-01-05}");
    EXPECT_EQ(r->m_cFilterCondition, "T.LAST={^2003-01-05}");
    EXPECT_EQ(r->m_cSQLCondition, "T.LAST={^2003-01-05}");
    EXPECT_EQ(r->m_cSQLOperator, "{FIELD}={PAD}{VALUE}");

    // 15 columns name no operator: the stored texts stay as they are, also
    // when the condition is calculated again; the class comes from the local
    // template when that is an operator's.
    auto narrow = Array::make(1, 15);
    for (int i = 1; i <= 15; ++i)
        narrow->set(1, i, row.at(i - 1));
    // A blank test's template does not lead to an operator class, so the class stays empty and the
    // calculation below keeps the stored texts.
    narrow->set(1, 6, Value("({FIELD}={} or isnull({FIELD}))"));
    auto n = xb::create<TWCondition>();
    n->readRow(narrow, 1);
    EXPECT_EQ(n->m_cOperatorClass, "");
    EXPECT_EQ(n->m_cOperatorDesc, "");
    EXPECT_FALSE(n->m_lAskAtRuntime);
    n->CalcCondition();
    EXPECT_EQ(n->m_cSQLCondition, "T.LAST={^2003-01-05}");
    narrow->set(1, 6, Value("{FIELD}>={VALUE}"));
    // Reading into the same object again has to replace what the former row left there.
    n->readRow(narrow, 1);
    EXPECT_EQ(n->m_cOperatorClass, "twoperatorgreaterequal");

    // Values split at any line break; an empty column 10 is one empty value.
    auto w = Array::make(1, 21);
    w->fill(Value(QString()));
    w->set(1, 4, Value("N"));
    // Three values in spite of the mixed breaks: "\r\n" counts as one break, not two, and the
    // blanks around 5 are dropped.
    w->set(1, 10, Value(" 5 \r\n7.5\n9"));
    w->set(1, 20, Value("Value"));
    n->readRow(w, 1);
    ASSERT_EQ(n->aValues()->rows(), 3);
    EXPECT_DOUBLE_EQ(n->aValues()->get(2, 1).toDouble(), 7.5);
    EXPECT_EQ(n->acValues()->get(1).toString(), "5");
    w->set(1, 10, Value(""));
    n->readRow(w, 1);
    // One row and not none, so that reading the first value still works.
    EXPECT_EQ(n->aValues()->rows(), 1);
    EXPECT_EQ(n->acValues()->get(1).toString(), "");
}

TEST(TWConditionRow, WritesAsFarAsTheArrayIsWide)
{
    auto c = make({"T.L", "L", 1, 0, "TWOperatorIsYes", {}});
    auto a = Array::make(2, 19);
    // The 7 is a marker: finding it in row 1 afterwards shows that writing row 2 did not spill
    // over into that cell.
    a->fill(Value(7.0));
    c->writeRow(a, 2);
    // Column 18 takes the class name in lower case and 19 the SQL template. The array ends there,
    // so columns 20 and 21 have to be left out.
    EXPECT_EQ(a->get(2, 18).toString(), "twoperatorisyes");
    EXPECT_EQ(a->get(2, 19).toString(), "{FIELD}{TRUE}");
    EXPECT_EQ(a->get(2, 10).toString(), "");
    EXPECT_DOUBLE_EQ(a->get(1, 1).toDouble(), 7.0);

    // Asked at run time: kept from 17 columns on, and its empty value stays
    // a value when it is read back and calculated again.
    auto ask = make({"T.C", "C", 4, 0, "TWOperatorEquals", {}}, [](TWCondition& c) { c.m_lAskAtRuntime = true; });
    for (int width : {21, 17, 15}) {
        auto row = Array::make(1, width);
        ask->writeRow(row, 1);
        auto back = xb::create<TWCondition>();
        back->readRow(row, 1);
        // Column 17 carries the flag, so a row of 15 columns cannot keep it.
        EXPECT_EQ(back->m_lAskAtRuntime, width >= 17) << width;
        EXPECT_EQ(back->acValues()->get(1).toString(), "''") << width;
        // An empty value without the flag may count as blank again, so the recalculation is
        // checked only where the flag was kept.
        if (width >= 17) {
            back->CalcCondition();
            EXPECT_EQ(back->m_cFilterCondition, "T.C='    '") << width;
        }
    }
}

namespace {
// Puts "fr:" before the identifier it is given, so a text that went through it can be told from a
// built-in one. The method is invokable so that it can be called by name on a plain QObject.
class FakeLocalizer : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString GetLocalizedString(const QString& id) { return QStringLiteral("fr:") + id; }
};
} // namespace

TEST(TWCondition, TextsComeFromTheLocalizer)
{
    // oLocalizer is public beyond this test, so it has to be released below; otherwise later tests
    // would get "fr:" texts.
    TWSetPublic("oLocalizer", Value(xb::create<FakeLocalizer>()));
    auto op = xb::createObject("TWOperatorContains", "twquery");
    EXPECT_EQ(xb::getProperty(op.get(), u"cOperator").toString(), "fr:STR_CONTAINS");
    EXPECT_EQ(xb::create<TWCondition>()->m_cValueType, "fr:STR_VALUE_TYPE_VALUE");
    TWReleasePublic("oLocalizer");
    // A condition created after the release has the built-in text again, so the localizer's answer
    // was not kept from the earlier look-up.
    EXPECT_EQ(xb::create<TWCondition>()->m_cValueType, "Value");
}

TEST(TWConnections, OpenAndClose)
{
    // This connection closes one group and opens the next, and has a text identifier of its own. A
    // bare "and", tested below, has none.
    EXPECT_EQ(TWConnectionTextId(") or ("), "STR_PAREN_OR_PAREN");
    EXPECT_TRUE(TWConnectionOpens(" and ("));
    // The side of the bracket decides: after the word it opens a group, before the word it closes
    // one.
    EXPECT_FALSE(TWConnectionCloses(" and ("));
    EXPECT_TRUE(TWConnectionCloses(") and "));
    EXPECT_EQ(TWConnectionTextId("and"), "");
    EXPECT_EQ(TWOperatorClasses().size(), 20);
    // A class that is listed but not registered could not be created by name, as the localizer
    // test does with TWOperatorContains.
    for (const QString& cls : TWOperatorClasses())
        EXPECT_TRUE(xb::isClassRegistered(cls, "twquery")) << cls.toStdString();
}

#include "test_twcondition.moc"

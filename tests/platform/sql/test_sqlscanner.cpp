// The SQL keyword scanner: clauses, table lists, conditions and names are
// found only outside literals, brackets and sub-selects.

#include "platform/sql/sqlscanner.h"

#include <gtest/gtest.h>

using namespace xb::sql;

// gtest finds PrintTo by argument-dependent lookup, so these overloads must sit in the namespace
// that holds Qt's own types. The macros open it when Qt is built inside a namespace and expand to
// nothing otherwise. Without the overloads a failure would show a string as a container of
// characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Joined with a bar because list items can hold commas themselves, such as "f(C, D)" from
// splitList.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u" | ").toStdString() << ']'; }
QT_END_NAMESPACE

TEST(SqlScanner, FindsKeywordsOnlyOutsideLiteralsAndSubSelects)
{
    // In the first case the "order by" at 27 lies inside the literal and is passed over; the one
    // at 39 is the real clause.
    struct Case {
        const char* sql;
        // Letter case does not count, and the blank in a phrase stands for any run of blanks:
        // "group by" finds "GROUP  BY" with two. A phrase must match whole words, so "from" skips
        // "fromage" at 7 and is found at 15.
        const char* phrase;
        // Zero-based offset of the phrase's first letter, or -1 when it occurs only inside a
        // literal or a sub-select.
        int at;
    } cases[] = {
        {"select a from t where b='x order by y' order by a", "order by", 39},
        {"select a from t where b='x order by y'", "order by", -1},
        {"select a from t where b=\"a from b\"", "from", 9},
        {"select 'a from b' from t", "from", 18},
        {"select [a from b] from t", "from", 18},
        {"select a from t where x in (select y from u where z=1) order by a", "where", 16},
        {"select a from t where x in (select y from u order by y)", "order by", -1},
        {"SELECT A FROM T GROUP  BY A", "group by", 16},
        {"select fromage from t", "from", 15},
        {"select a from t where b='it''s from' ", "from", 9},
        {"select a from t where b='unclosed from", "from", 9},
    };
    // EXPECT lets the loop go on after a failed case; the streamed statement tells which one
    // failed, since they all share one source line.
    for (const Case& c : cases) {
        // fromLatin1 gives one character per byte, so the expected offsets can be counted in the
        // text above.
        const QString sql = QString::fromLatin1(c.sql);
        EXPECT_EQ(findKeyword(sql, QString::fromLatin1(c.phrase)), c.at) << c.sql;
    }
    // The end receives the offset just past the keyword: 9 plus the four letters of FROM is 13.
    int end = 0;
    EXPECT_EQ(findKeyword(u"select a FROM t", u"from", 0, &end), 9);
    EXPECT_EQ(end, 13);
    // Offset 10 is already inside "from", which starts at 9, so a search from there finds nothing.
    EXPECT_EQ(findKeyword(u"select a from t", u"from", 10), -1);
}

// The new condition goes before GROUP BY or ORDER BY, or at the end. An existing condition is put
// in parentheses because AND binds tighter than OR: "b=2 or c=3 and x=1" would let rows with b=2
// through whatever x is.
TEST(SqlScanner, AddToWhere)
{
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select a from t", "select a from t where x=1"},
        {"select a from t where b=2 order by a", "select a from t where (b=2) and x=1 order by a"},
        {"select a from t group by a", "select a from t where x=1 group by a"},
        {"select a from t where b=2", "select a from t where (b=2) and x=1"},
        {"select a from t where b=2 group by a order by a", "select a from t where (b=2) and x=1 group by a order by a"},
        // a literal that reads like a clause never receives the condition
        {"select a from t where b='x order by y'", "select a from t where (b='x order by y') and x=1"},
        {"select a from t where b='x group by y' order by a",
         "select a from t where (b='x group by y') and x=1 order by a"},
        {"select a from t where b=' where ' order by a", "select a from t where (b=' where ') and x=1 order by a"},
        {"select 'where' from t", "select 'where' from t where x=1"},
        // a sub-select's clauses belong to it
        {"select a from t where a in (select b from u where c=1 order by b)",
         "select a from t where (a in (select b from u where c=1 order by b)) and x=1"},
        {"select a from t order by a", "select a from t where x=1 order by a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addToWhere(QString::fromLatin1(c.sql), QStringLiteral("x=1")), QString::fromLatin1(c.expected))
            << c.sql;
}

// Tables come in statement order, whether separated by commas or by joins, and join conditions are
// left out.
TEST(SqlScanner, TablesAfterFrom)
{
    struct Case {
        const char* sql;
        // An alias and quotes stay part of the entry, as in "T C1"; a statement without FROM gives
        // an empty list.
        QStringList tables;
    } cases[] = {
        {"select A.X from A left outer join B on A.X=B.X where A.Y=1", {"A", "B"}},
        {"select A.X from A, B where A.X=B.X", {"A", "B"}},
        {"select A.X from A inner join B on A.X=B.X inner join C on B.Y=C.Y order by 1", {"A", "B", "C"}},
        {"select * from T", {"T"}},
        {"select * from T C1 where a=1", {"T C1"}},
        {"select * from \"MY TABLE\" join B on \"MY TABLE\".X=B.X", {"\"MY TABLE\"", "B"}},
        {"select a from t where b='c join d' ", {"t"}},
        {"select 'a from b' from T where 1=1", {"T"}},
        {"select a from t where b='x, y'", {"t"}},
        {"select a", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tablesFromSelect(QString::fromLatin1(c.sql)), c.tables) << c.sql;

    EXPECT_EQ(firstTableOfSelect(QStringLiteral("select * from CONTACT1")), QStringLiteral("CONTACT1"));
    EXPECT_EQ(firstTableOfSelect(QStringLiteral("select * from CONTACT1 where a=1")), QStringLiteral("CONTACT1"));
    // Unlike tablesFromSelect, this returns the bare name: the quotes and the alias x are gone.
    EXPECT_EQ(firstTableOfSelect(QStringLiteral("select 'a from b' from \"MY T\" x")), QStringLiteral("MY T"));
    EXPECT_EQ(firstTableOfSelect(QStringLiteral("select 1")), QString());
}

// A name with a point is matched as one unit, so "A.KEY1" leaves A.KEY10 alone. Literals,
// bracketed names and quoted names keep their text.
TEST(SqlScanner, ReplacesWholeIdentifiersOnly)
{
    struct Case {
        const char* sql;
        const char* name;
        const char* replacement;
        // When true, a name that is only part of a dotted one is left: KEY1 does not touch A.KEY1.
        // When false, the last part is replaced and A.KEY1 becomes A.Z.
        bool wholeChain;
        const char* expected;
    } cases[] = {
        {"select KEY1, KEY10 from t where KEY1='KEY1'", "KEY1", "K", false, "select K, KEY10 from t where K='KEY1'"},
        {"select A.KEY1, A.KEY10 from A", "A.KEY1", "X", false, "select X, A.KEY10 from A"},
        {"select a.key1 from A", "A.KEY1", "X", false, "select X from A"},
        {"select A.KEY1, KEY1 from A", "KEY1", "Z", true, "select A.KEY1, Z from A"},
        {"select A.KEY1, KEY1 from A", "KEY1", "Z", false, "select A.Z, Z from A"},
        {"select [KEY1], \"KEY1\" from A", "KEY1", "Z", false, "select [KEY1], \"KEY1\" from A"},
    };
    // The fourth argument is false here, so letter case is ignored; the check after the loop
    // passes true, and key1 stays while KEY1 changes.
    for (const Case& c : cases)
        EXPECT_EQ(replaceIdentifier(QString::fromLatin1(c.sql), QString::fromLatin1(c.name),
                                    QString::fromLatin1(c.replacement), false, c.wholeChain),
                  QString::fromLatin1(c.expected))
            << c.sql;
    EXPECT_EQ(replaceIdentifier(QStringLiteral("select key1, KEY1 from A"), QStringLiteral("KEY1"), QStringLiteral("Z"),
                                true),
              QStringLiteral("select key1, Z from A"));

    // Only a V followed by a point is a qualifier, so the V after FROM stays;
    // replaceTableAfterFrom changes that one.
    EXPECT_EQ(replaceQualifier(QStringLiteral("select V.A, XV.B, 'V.C' from V where V.D=1"), QStringLiteral("v"),
                               QStringLiteral("T")),
              QStringLiteral("select T.A, XV.B, 'V.C' from V where T.D=1"));
    // An empty replacement drops the qualifier with its point.
    EXPECT_EQ(replaceQualifier(QStringLiteral("select V.A, X.V.B, 'V.C' from V where V.D=1"), QStringLiteral("V"), QString()),
              QStringLiteral("select A, X.V.B, 'V.C' from V where D=1"));
    // Commas inside literals and parentheses do not split. The text falls into five pieces; blanks
    // around them are cut and the empty one is dropped, leaving four.
    EXPECT_EQ(splitList(QStringLiteral("A, 'x,y' as B,f(C, D),,E ")),
              QStringList({QStringLiteral("A"), QStringLiteral("'x,y' as B"), QStringLiteral("f(C, D)"), QStringLiteral("E")}));
    EXPECT_EQ(replaceTableAfterFrom(QStringLiteral("select 'from V' from V where a=1"), QStringLiteral("v"),
                                    QStringLiteral("T")),
              QStringLiteral("select 'from V' from T where a=1"));
    // The whole table name must match, so V does not change VX.
    EXPECT_EQ(replaceTableAfterFrom(QStringLiteral("select a from VX"), QStringLiteral("V"), QStringLiteral("T")),
              QStringLiteral("select a from VX"));
}

// A second statement is found wherever a server would find one; the text
// that only looks like one (in a literal, a name, a comment) is left alone.
TEST(SqlScanner, OneStatement)
{
    const struct {
        const char* sql;
        // True also when the single statement is followed by a semicolon, blanks or comments. In
        // "a$b" the dollar belongs to the name and opens no quote, so the semicolon after it
        // counts and more text follows: false.
        bool one;
    } cases[] = {
        {"select * from CONTACT1", true},
        {"select * from CONTACT1;", true},
        {"select * from CONTACT1 ;  -- done\n", true},
        {"select * from CONTACT1 where COMPANY = 'A;B' or KEY1 = 'it''s; x'", true},
        {"select \"a;b\" from t", true},
        {"select 1 -- ; delete from t\nfrom t", true},
        {"select /* ; */ 1", true},
        {"select $$ ; $$, $q$ ' ; $q$ from t", true},
        {"select a$b; from t", false},
        {"select * from CONTACT1; delete from CONTACT1", false},
        {"select 1;select 2", false},
        {"select 1; /* */ delete from t", false},
        // a comment hides the apostrophe from the literal rule
        {"select 1 -- it's\n; delete from t; -- it's", false},
        // dollar quotes hide apostrophes as well
        {"select $$ ' $$; delete from t; select ' '", false},
        // brackets are no quotes to a server
        {"select x[1; delete from t; select 1]", false},
        // the first */ ends a comment for some servers
        {"select /* /* */ ; delete from t; /* */ 1", false},
        // text left open is refused
        {"select 'a", false},
        {"select \"a", false},
        {"select /* a", false},
        {"select $x$ a", false},
        {"select 1; --", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsOneStatement(QString::fromUtf8(c.sql)), c.one) << c.sql;
}

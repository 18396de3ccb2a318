/*
 * Checks the join text that JoinSearch builds from small sets of table relations and the fields,
 * filters and sort expressions that name tables. Most tests let MakeJoin do the whole search
 * through run. Others call the steps themselves: DetermineTables lists the wanted tables as rows,
 * the from list is then seeded with the main table, and the direct or indirect search adds joins
 * to it. The searches keep their results in the object, so a fresh Search is built for each
 * scenario.
 */
#include "twquery/twjoin.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a relation on a field K of both tables: rel("M", "A") joins M.K with A.K. An outer value
// of 0 gives an inner join, 1 a left outer join seen from a1, and 2 takes the expression as
// literal join text.
JoinRelation rel(const QString& a1, const QString& a2, int outer = 0, double weight = 1)
{
    JoinRelation r;
    r.alias1 = a1;
    r.alias2 = a2;
    r.expression1 = a1 + QStringLiteral(".K");
    r.expression2 = a2 + QStringLiteral(".K");
    r.outerJoin = outer;
    r.weight = weight;
    return r;
}

// Keeps the order of the rows, which the tests compare too, since it shows when a table was added.
QStringList rowTables(const JoinSearch& s)
{
    QStringList out;
    for (const JoinRow& r : s.rows)
        out << r.table;
    return out;
}

// Ties a search to its own field catalog. catalog points into this same object, so a copy would
// still point at the original's fields.
struct Search : JoinSearch {
    JoinFieldList fields;
    Search(const QString& main, const QList<JoinRelation>& rels)
    {
        catalog = &fields;
        relations = rels;
        alias = main;
        actualFromList = main;
    }
    // With make false the search only checks that the tables can be reached and adds no joins of
    // its own.
    bool run(bool make = true) { return MakeJoin(alias, make); }
};

} // namespace

// Relations r1 (M, A), r2 (A, B), r3 (C, X), r4 (X, M); fields of A, B and C.
TEST(JoinSearch, WorkedExampleReRootsToTheTableThatIsNoParent)
{
    Search s(QStringLiteral("M"), {rel("M", "A"), rel("A", "B"), rel("C", "X"), rel("X", "M")});
    s.selectFields = QStringLiteral("A.F,B.F,C.F");

    // The first cycle on its own: direct joins A and B, the indirect search reaches C through X.
    s.DetermineTables(QStringLiteral("M"));
    // The steps run here without MakeJoin, so the list is set by hand, with a comma on both sides
    // of the name.
    s.actualFromList = QStringLiteral(",M,");
    // False because C is still not joined: A and B hang on M directly, but C is related only to X,
    // which no field names.
    EXPECT_FALSE(s.FindDirectJoins(QStringLiteral("M"), true));
    EXPECT_EQ(rowTables(s), QStringList({"A", "B", "C"}));
    EXPECT_EQ(s.actualJoinList, " inner join A on M.K=A.K inner join B on A.K=B.K");
    ASSERT_TRUE(s.FindIndirectJoins(QStringLiteral("M"), true));
    EXPECT_EQ(s.nParent, 1);
    EXPECT_EQ(s.actualJoinList,
              " inner join A on M.K=A.K inner join B on A.K=B.K inner join X on M.K=X.K inner join C on C.K=X.K");
    // Row 2 is C. Its steps run from the target back to M, so steps[1] is the one leaving M. Both
    // relations weigh 1, yet the path weighs 1 and not 2, because the step into the target is not
    // counted.
    const JoinPath& toC = s.rows[2].paths->paths.first();
    ASSERT_EQ(toC.steps.size(), 2);
    EXPECT_EQ(toC.nWeight, 1);
    EXPECT_EQ(toC.steps[1].text, "M.K=X.K"); // walked from X's far side: M's side first

    // C appears only as a first alias, so it is no parent and becomes the root. From there the
    // chain is walked C, X, M, A, B, and the X to M condition now has X's side first.
    Search full(QStringLiteral("M"), {rel("M", "A"), rel("A", "B"), rel("C", "X"), rel("X", "M")});
    full.selectFields = QStringLiteral("A.F,B.F,C.F");
    ASSERT_TRUE(full.run());
    EXPECT_EQ(full.alias, "C");
    EXPECT_EQ(full.actualFromList, "C");
    EXPECT_EQ(full.actualJoinList, " inner join X on C.K=X.K inner join M on X.K=M.K inner join A on M.K=A.K "
                                   "inner join B on A.K=B.K");
    EXPECT_EQ(full.nParent, 0);
}

TEST(JoinSearch, ChildTableBecomesTheFromTable)
{
    JoinRelation r;
    r.alias1 = QStringLiteral("ORDERS");
    r.alias2 = QStringLiteral("CUSTOMER");
    // A complete expression is given instead of two halves, and it appears unchanged in the result
    // in both syntaxes.
    r.expression = QStringLiteral("ORDERS.CUSTNO=CUSTOMER.CUSTNO");
    for (const bool joinSyntax : {true, false}) {
        Search s(QStringLiteral("CUSTOMER"), {r});
        s.useJoinSyntax = joinSyntax;
        s.selectFields = QStringLiteral("CUSTOMER.NAME,ORDERS.TOTAL");
        s.filter = QStringLiteral("ORDERS.TOTAL>100");
        ASSERT_TRUE(s.run());
        EXPECT_EQ(s.alias, "ORDERS");
        if (joinSyntax) {
            EXPECT_EQ(s.actualFromList, "ORDERS");
            EXPECT_EQ(s.actualJoinList, " inner join CUSTOMER on ORDERS.CUSTNO=CUSTOMER.CUSTNO");
        } else {
            // Without join syntax the tables are listed with commas, the original main table
            // first, and the join list holds the bare condition. The alias still changes to
            // ORDERS.
            EXPECT_EQ(s.actualFromList, "CUSTOMER,ORDERS");
            EXPECT_EQ(s.actualJoinList, "ORDERS.CUSTNO=CUSTOMER.CUSTNO");
        }
    }
}

TEST(JoinSearch, NothingToJoinAndUnreachableTables)
{
    // Fields and filter name only M, so the relation to A stays unused and the search succeeds
    // with no rows.
    Search only(QStringLiteral("M"), {rel("M", "A")});
    only.selectFields = QStringLiteral("M.F");
    only.filter = QStringLiteral("M.G=1");
    ASSERT_TRUE(only.run());
    EXPECT_TRUE(only.rows.isEmpty());
    EXPECT_EQ(only.actualJoinList, "");
    EXPECT_EQ(only.actualFromList, "M");

    // The relations form two separate groups, M with A and B with C, so no path leads from M to B.
    Search none(QStringLiteral("M"), {rel("M", "A"), rel("B", "C")});
    none.selectFields = QStringLiteral("M.F,B.F");
    none.fields.fields << JoinField{QStringLiteral("B.F"), QStringLiteral("B"), QStringLiteral("B.F"),
                                    QStringLiteral("C"), QStringLiteral("Branches"), false, {}};
    EXPECT_FALSE(none.run());
    EXPECT_FALSE(none.errorMessage.isEmpty());
}

TEST(JoinSearch, CheapestPathWinsTiesGoToTheFirstFound)
{
    // M-P-T and M-Q-T: the step leaving M weighs 3 through P, 1 through Q.
    Search s(QStringLiteral("M"), {rel("P", "M", 0, 3), rel("Q", "M", 0, 1), rel("T", "P"), rel("T", "Q")});
    s.selectFields = QStringLiteral("T.F");
    s.DetermineTables(QStringLiteral("M"));
    s.actualFromList = QStringLiteral(",M,");
    ASSERT_TRUE(s.FindIndirectJoins(QStringLiteral("M"), true));
    // The path through Q costs 1 against 3, so it wins although P is listed first. The blank after
    // the name keeps a longer table name from matching.
    EXPECT_TRUE(s.actualJoinList.contains(QLatin1String("join Q ")));
    EXPECT_FALSE(s.actualJoinList.contains(QLatin1String("join P ")));

    // Weights that differ only on the step into the target count for nothing.
    Search t(QStringLiteral("M"), {rel("P", "M"), rel("Q", "M"), rel("T", "P", 0, 5), rel("T", "Q", 0, 1)});
    t.selectFields = QStringLiteral("T.F");
    t.DetermineTables(QStringLiteral("M"));
    t.actualFromList = QStringLiteral(",M,");
    ASSERT_TRUE(t.FindIndirectJoins(QStringLiteral("M"), true));
    // Both paths cost 1, since the weights 5 and 1 lie on the step into T. The tie goes to P, the
    // first found.
    EXPECT_TRUE(t.actualJoinList.contains(QLatin1String("join P ")));
}

TEST(JoinSearch, OuterJoinSidesAndFilters)
{
    // (A, M) left outer: written as A from M directly it is a right outer join.
    {
        Search s(QStringLiteral("M"), {rel("A", "M", 1)});
        s.selectFields = QStringLiteral("M.F,A.F");
        s.DetermineTables(QStringLiteral("M"));
        s.actualFromList = QStringLiteral(",M,");
        ASSERT_TRUE(s.FindDirectJoins(QStringLiteral("M"), true));
        // The relation keeps all rows of A. A is written after M here, so it stands on the right
        // side of the join.
        EXPECT_EQ(s.actualJoinList, " right outer join A on A.K=M.K");
    }
    // The same relation as the last step of an indirect path keeps left outer.
    {
        Search s(QStringLiteral("M"), {rel("A", "M", 1), rel("B", "A")});
        s.selectFields = QStringLiteral("B.F");
        s.DetermineTables(QStringLiteral("M"));
        s.actualFromList = QStringLiteral(",M,");
        ASSERT_TRUE(s.FindIndirectJoins(QStringLiteral("M"), true));
        EXPECT_TRUE(s.actualJoinList.startsWith(QLatin1String(" left outer join A on M.K=A.K")));
    }
    // M left outer T: a condition on T makes it inner, unless an "or" joins a condition on another table.
    struct Case {
        QList<JoinCondition> conditions;
        const char* type;
    };
    // A condition on T cannot hold for a row where T is missing, so inner loses nothing. With "or"
    // and M.Y such a row can still qualify and must stay. A true fourth member, or a condition on
    // M alone, also leaves the outer join.
    const QList<Case> cases = {
        {{{QString(), QStringLiteral("T.X"), QStringLiteral("T.X")}}, " inner join"},
        {{{QString(), QStringLiteral("T.X"), QStringLiteral("T.X")},
          {QStringLiteral(" or "), QStringLiteral("M.Y"), QStringLiteral("M.Y")}},
         " left outer join"},
        {{{QString(), QStringLiteral("T.X"), QStringLiteral("T.X"), true}}, " left outer join"},
        {{{QString(), QStringLiteral("M.Y"), QStringLiteral("M.Y")}}, " left outer join"},
    };
    for (const Case& c : cases) {
        Search s(QStringLiteral("M"), {rel("M", "T", 1)});
        s.selectFields = QStringLiteral("T.F");
        s.conditions = c.conditions;
        ASSERT_TRUE(s.run());
        EXPECT_TRUE(s.actualJoinList.startsWith(QLatin1String(c.type))) << s.actualJoinList.toStdString();
    }
}

TEST(JoinSearch, LiteralClausesAndDictionaryTables)
{
    JoinRelation lit = rel("M", "T", 2);
    // The star line is a marker and does not reach the result. Each further line is one clause,
    // trimmed of blanks; the one for U is already in joinList and is not added twice.
    lit.expression = QStringLiteral("*\r\ninner join T on T.K=M.K\r\n  left join U on U.K=T.K  ");
    Search s(QStringLiteral("M"), {lit});
    s.selectFields = QStringLiteral("T.F");
    s.joinList = QStringLiteral("left join U on U.K=T.K");
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.actualJoinList, "left join U on U.K=T.K inner join T on T.K=M.K");

    Search d(QStringLiteral("ORDERS"), {rel("ORDERS", "ORDERS2")});
    // ORDERS2 is a second alias of the table ORDERS, so the join names both. Its own condition is
    // put in parentheses because "and" binds tighter than "or", and the join condition would
    // otherwise cover only the first half.
    d.cursors = QList<JoinCursor>{{QStringLiteral("ORDERS"), QString(), QString()},
                                  {QStringLiteral("ORDERS2"), QStringLiteral("ORDERS"),
                                   QStringLiteral("ORDERS2.KIND=1 OR ORDERS2.KIND=2")}};
    d.selectFields = QStringLiteral("ORDERS2.F");
    ASSERT_TRUE(d.run());
    EXPECT_EQ(d.actualJoinList,
              " inner join ORDERS ORDERS2 on ORDERS.K=ORDERS2.K and (ORDERS2.KIND=1 OR ORDERS2.KIND=2)");
}

TEST(JoinSearch, CheckOnlyLeavesTheJoinListAndIntermediateTablesBecomeRows)
{
    Search s(QStringLiteral("M"), {rel("M", "A"), rel("A", "B")});
    s.selectFields = QStringLiteral("B.F");
    s.joinList = QStringLiteral(" left join Z on Z.K=M.K");
    ASSERT_TRUE(s.run(false));
    // Only the leading blank of the given list is gone; no join for A or B was added.
    EXPECT_EQ(s.actualJoinList, "left join Z on Z.K=M.K");
    // A path step that leaves the main table lists it too, as a table that is no parent.
    EXPECT_EQ(rowTables(s), QStringList({"B", "A", "M"}));
    EXPECT_EQ(s.alias, "M");

    // No relation mentions B, so even the check without joining fails.
    Search none(QStringLiteral("M"), {rel("M", "A")});
    none.selectFields = QStringLiteral("B.F");
    none.tables = {QStringLiteral("B")};
    EXPECT_FALSE(none.run(false));
}

TEST(JoinSearch, SortFieldsOfJoinedTablesAreSelected)
{
    Search s(QStringLiteral("M"), {rel("M", "A")});
    s.fields.fields << JoinField{QStringLiteral("A.NAME"), QStringLiteral("A"), QStringLiteral("A.NAME"),
                                 QStringLiteral("C"), QString(), false, {}};
    s.selectFields = QStringLiteral("M.F");
    s.selectFieldsGiven = true;
    // Only the sort expression names A, so it alone causes the join. A.NAME is added to the
    // selected fields, and the sort then uses the bare column name NAME.
    s.sortExpr = QStringLiteral("A.NAME");
    s.actualSortExpr = s.sortExpr;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.actualSelectFields, "M.F,A.NAME");
    EXPECT_EQ(s.actualSortExpr, "NAME");
}

TEST(JoinSearch, TableNamedInExpression)
{
    struct Case {
        const char* alias;
        const char* text;
        bool named;
    };
    // Case is ignored. The alias counts at the start of the text or after a blank, comma or
    // opening parenthesis, but not after a plus sign or inside a longer name such as MYORDERS. An
    // empty alias is never found.
    const Case cases[] = {
        {"ORDERS", "ORDERS.TOTAL>1", true},     {"ORDERS", "A.X=1 AND ORDERS.T>1", true},
        {"ORDERS", ",CUSTOMER,ORDERS,", true},  {"ORDERS", "CUSTOMER,orders", true},
        {"ORDERS", "UPPER(orders.NAME)", true}, {"ORDERS", "A.X+ORDERS.T", false},
        {"ORDERS", "MYORDERS.T", false},        {"", "X", false},
        {"ORDERS", "ORDERS", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinSearch::IsAliasInExpression(c.alias, c.text), c.named) << c.text;
}

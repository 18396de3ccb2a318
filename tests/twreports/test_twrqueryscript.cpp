// The query script: written in its fixed form, its SELECT read back as data,
// and the report's filter merged into that SELECT by clause.

#include "twreports/twrqueryscript.h"

#include <gtest/gtest.h>

namespace {

// The expected text is compared character by character, blanks and line breaks included; what only
// names the case when it fails.
struct MergeCase {
    const char* what;
    const char* select;
    const char* filter;
    const char* expected;
};

} // namespace

// With a WHERE the filter goes in front and the old condition, with its leading blank, into
// parentheses: "WHERE CITY = 'X'" becomes "WHERE (F=1) and ( CITY = 'X')". The parentheses keep an
// or in the old condition from escaping the filter. Without a WHERE, "where F=1" goes before GROUP
// BY or ORDER BY, or at the end.
TEST(QueryScript, FilterMergesIntoTheSelectsClauses)
{
    // A filter already present as a whole and-ed condition is not added twice. That compare
    // ignores case and blanks outside literals, so city='X' matches CITY = 'X', but 'x' and 'X'
    // differ. REGION=1 must not be found inside REGION=10.
    const MergeCase cases[] = {
        {"where and order by", "SELECT * FROM CONTACT1 WHERE CITY = 'X' ORDER BY COMPANY", "F=1",
         "SELECT * FROM CONTACT1 WHERE (F=1) and ( CITY = 'X') ORDER BY COMPANY"},
        {"order by alone", "SELECT * FROM CONTACT1 ORDER BY COMPANY", "F=1",
         "SELECT * FROM CONTACT1 where F=1 ORDER BY COMPANY"},
        {"no clause", "SELECT * FROM CONTACT1", "F=1", "SELECT * FROM CONTACT1 where F=1"},
        {"group by and order by", "SELECT CITY, COUNT(*) FROM CONTACT1 GROUP BY CITY ORDER BY CITY", "F=1",
         "SELECT CITY, COUNT(*) FROM CONTACT1 where F=1 GROUP BY CITY ORDER BY "
         "CITY"},
        {"lower-case where", "select * from contact1 where city = 'X'", "F=1",
         "select * from contact1 where (F=1) and ( city = 'X')"},
        {"empty filter", "SELECT * FROM CONTACT1 WHERE CITY = 'X'", "", "SELECT * FROM CONTACT1 WHERE CITY = 'X'"},
        // Clauses on lines of their own are clauses all the same.
        {"where on its own line", "SELECT * FROM CONTACT1\r\nWHERE CITY = 'X'\r\nORDER BY COMPANY", "F=1",
         "SELECT * FROM CONTACT1\r\nWHERE (F=1) and ( CITY = 'X')\r\nORDER BY "
         "COMPANY"},
        {"tab before order by", "SELECT * FROM CONTACT1\tORDER BY COMPANY", "F=1",
         "SELECT * FROM CONTACT1\twhere F=1 ORDER BY COMPANY"},
        // Words inside literals and sub-selects are no clauses.
        {"keyword in a literal", "SELECT * FROM CONTACT1 WHERE KEY1 = 'x order by y'", "F=1",
         "SELECT * FROM CONTACT1 WHERE (F=1) and ( KEY1 = 'x order by y')"},
        {"where of a sub-select",
         "SELECT * FROM CONTACT1 C WHERE EXISTS (SELECT 1 FROM CONTACT2 WHERE A "
         "= 1) ORDER BY C.X",
         "F=1",
         "SELECT * FROM CONTACT1 C WHERE (F=1) and ( EXISTS (SELECT 1 FROM "
         "CONTACT2 WHERE A = 1)) ORDER BY C.X"},
        {"sub-select without where", "SELECT * FROM (SELECT * FROM CONTACT1 WHERE A = 1) T", "F=1",
         "SELECT * FROM (SELECT * FROM CONTACT1 WHERE A = 1) T where F=1"},
        // The filter is left out only when it is a condition of the WHERE clause.
        {"filter is the where", "SELECT * FROM CONTACT1 WHERE CITY = 'X'", "city='X'",
         "SELECT * FROM CONTACT1 WHERE CITY = 'X'"},
        {"filter among and-ed conditions", "SELECT * FROM C WHERE (REGION=1) and (CITY = 'X') ORDER BY A", "CITY='X'",
         "SELECT * FROM C WHERE (REGION=1) and (CITY = 'X') ORDER BY A"},
        {"filter text inside a literal", "SELECT * FROM C WHERE NOTE <> 'REGION=1'", "REGION=1",
         "SELECT * FROM C WHERE (REGION=1) and ( NOTE <> 'REGION=1')"},
        {"filter text inside a longer condition", "SELECT * FROM C WHERE REGION=10", "REGION=1",
         "SELECT * FROM C WHERE (REGION=1) and ( REGION=10)"},
        {"filter under an or", "SELECT * FROM C WHERE REGION=1 or CITY='X'", "REGION=1",
         "SELECT * FROM C WHERE (REGION=1) and ( REGION=1 or CITY='X')"},
        {"literal case counts", "SELECT * FROM C WHERE CITY = 'x'", "CITY = 'X'",
         "SELECT * FROM C WHERE (CITY = 'X') and ( CITY = 'x')"},
    };
    // A failing case does not stop the loop, so one run reports every case that differs.
    for (const MergeCase& c : cases)
        EXPECT_EQ(TWRMergeQueryFilter(QString::fromLatin1(c.select), QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.expected))
            << c.what;
}

TEST(QueryScript, WrittenScriptGivesItsSelectBack)
{
    // The second SELECT spans two lines and holds the word endtext in a literal, which must not be
    // taken for the end of the script's text block.
    for (const char* select : {"SELECT * FROM CONTACT1", "SELECT COMPANY\r\nFROM CONTACT1 WHERE CITY = 'endtext'"}) {
        const QString script = TWRWriteQueryScript(QString::fromLatin1(select));
        EXPECT_TRUE(script.startsWith(QLatin1String("text to lcSQLSelect noshow\r\n")));
        EXPECT_TRUE(TWRIsQueryScript(script));
        // Reading back must return the exact text, line break included.
        EXPECT_EQ(TWRQueryScriptSelect(script), QString::fromLatin1(select));
        // The shown form is the first line only, "SELECT COMPANY" for the second SELECT.
        EXPECT_EQ(TWRShownQueryScriptSelect(script), QString::fromLatin1(select).section(QStringLiteral("\r\n"), 0, 0));
    }
    // The older form: bracketed pieces, joints removed.
    const QString older = QStringLiteral("lcSQLSelect = [SELECT * ] + ;\r\n\t[FROM CONTACT1]\r\nloDataEngine.X()");
    EXPECT_TRUE(TWRIsQueryScript(older));
    EXPECT_EQ(TWRQueryScriptSelect(older), QStringLiteral("SELECT * FROM CONTACT1"));
    EXPECT_EQ(TWRShownQueryScriptSelect(older), QStringLiteral("SELECT * FROM CONTACT1"));
    // Anything else is the user's own script, or a marker.
    for (const char* other : {"*:TWREPORTS NOCURSOR", "x = 1", "text to lcSQLSelect noshow\r\nSELECT 1", ""}) {
        EXPECT_FALSE(TWRIsQueryScript(QString::fromLatin1(other))) << other;
        EXPECT_TRUE(TWRQueryScriptSelect(QString::fromLatin1(other)).isEmpty()) << other;
    }
    // Where TWRQueryScriptSelect gives an empty text, the shown form returns this marker
    // unchanged, so the user still sees what the script holds.
    EXPECT_EQ(TWRShownQueryScriptSelect(QStringLiteral("*:TWREPORTS NOCURSOR")),
              QStringLiteral("*:TWREPORTS NOCURSOR"));
}

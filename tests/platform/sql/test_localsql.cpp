// The local SQL dialect over cursors: a table of statements and the cursors
// they give, typed result columns, and errors.

#include "platform/lang/collation.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/functions.h"
#include "platform/lang/settings.h"
#include "platform/runtime/array.h"
#include "platform/sql/localsql.h"
#include "platform/table/tableerrors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

using namespace xb;

// GoogleTest finds a PrintTo by the namespace of the argument's type, so this one must lie in Qt's
// namespace, which some builds of Qt rename. With it a failed comparison prints "[a, b]" in place
// of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u", ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace {

// Fixture with two cursors in the current session, joined by KEY. Statements go through
// executeSelect, which makes its result the selected cursor; helpers that look at the current
// cursor depend on that.
class LocalSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        DataSession& s = currentSession();
        s.closeAll();
        // Some tests switch the session's deleted setting on. Fresh settings keep that from
        // reaching the test that runs next.
        s.settings = TableSettings();
        // Two names start in lower and two in upper case, which separates byte order from the
        // GENERAL collation. Paris and Parma share a prefix, and K3 has an empty date and zero
        // sales.
        s.createCursor("contact", {{"KEY", 'C', 6}, {"COMPANY", 'C', 20}, {"CITY", 'C', 10}, {"SINCE", 'D'},
                                   {"VIP", 'L'}, {"SALES", 'N', 10, 2}}, 0);
        WorkArea& c = s.current();
        c.appendValues({Value("K1"), Value("acme"), Value("Paris"), Value(QDate(2020, 5, 1)), Value(true), Value(100.5)});
        c.appendValues({Value("K2"), Value("Bolt"), Value("Parma"), Value(QDate(2019, 1, 2)), Value(false), Value(20.0)});
        c.appendValues({Value("K3"), Value("Cargo"), Value("Oslo"), Value::emptyDate(), Value(false), Value(0.0)});
        c.appendValues({Value("K4"), Value("delta"), Value("Rome"), Value(QDate(2021, 7, 9)), Value(true), Value(7.25)});
        // K3 has no history and K9 no contact, so outer joins in either direction have a row
        // without a partner. K1 and K4 have two records each, for HAVING.
        s.createCursor("history", {{"KEY", 'C', 6}, {"ACT", 'C', 5}, {"AMOUNT", 'N', 8, 2}}, 0);
        WorkArea& h = s.current();
        h.appendValues({Value("K1"), Value("CALL"), Value(10.0)});
        h.appendValues({Value("K1"), Value("MAIL"), Value(15.5)});
        h.appendValues({Value("K2"), Value("CALL"), Value(3.0)});
        h.appendValues({Value("K4"), Value("VISIT"), Value(40.0)});
        h.appendValues({Value("K4"), Value("CALL"), Value(1.0)});
        h.appendValues({Value("K9"), Value("CALL"), Value(2.0)});
    }
    void TearDown() override { currentSession().closeAll(); }

    // The rows of a result as "a|b|c" with trailing blanks cut.
    QStringList rows(const char* sql)
    {
        // Without an INTO clause the result is the cursor QUERY, which also becomes the current
        // one. A work area needed after this call must therefore be held by reference beforehand.
        // Errors are thrown and end the test.
        const auto r = sql::executeSelect(QString::fromUtf8(sql));
        QStringList out;
        for (int i = 1; i <= r.table->recordCount(); ++i) {
            QStringList cells;
            for (int f = 0; f < r.table->fieldCount(); ++f) {
                // Null is asked for before the types, so that a null of any type shows as ".NULL."
                // and is not formatted as a value. An empty date gives an empty cell.
                const Value v = r.table->value(i, f);
                QString t;
                if (v.isNull())
                    t = QStringLiteral(".NULL.");
                else if (v.isDate())
                    t = v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : QString();
                else if (v.isLogical())
                    t = v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
                else if (v.isNumeric())
                    t = QString::number(v.toDouble());
                else
                    t = v.toString();
                // Cuts blanks at the end alone, unlike trimmed(), so leading blanks in a result
                // stay visible. Inner padding stays as well, as in "K1    -Paris".
                while (t.endsWith(u' '))
                    t.chop(1);
                cells.append(t);
            }
            out.append(cells.join(u'|'));
        }
        return out;
    }
    // Field definition of the current cursor, counted from 0. Use it before another statement
    // selects a different cursor; the copy returned stays valid after that.
    FieldDef column(int i) { return currentSession().current().table()->fields()[i]; }
};

} // namespace

TEST_F(LocalSql, StatementsAndTheirCursors)
{
    struct Case {
        const char* sql;
        QStringList expected;
    };
    // "=" compares text up to the end of the right side, so 'Par' finds Paris and Parma, while
    // "==" wants the whole text. Powers group from the left and bind tighter than the sign: 2^3^2
    // is 8^2 = 64 and -2^2 is -4. Bolt sorts before acme because capitals come first in byte
    // order. UNION drops duplicate keys.
    const Case cases[] = {
        {"select company from contact where city = 'Par' order by 1", {"Bolt", "acme"}},
        {"select company from contact where city == 'Par'", {}},
        {"select company from contact where city = 'Paris' and !vip = .F.", {"acme"}},
        {"select c.company, h.act from contact c inner join history h on c.key = h.key where h.amount > 5 order by 1, 2",
         {"acme|CALL", "acme|MAIL", "delta|VISIT"}},
        {"select c.company, h.act from contact c, history h where c.key = h.key and h.act = 'CALL' order by c.company",
         {"Bolt|CALL", "acme|CALL", "delta|CALL"}},
        {"select h.key, c.company from history h left outer join contact c on c.key = h.key where h.key = 'K9'",
         {"K9|.NULL."}},
        {"select key, count(*) as n, sum(amount) as total from history group by key having count(*) > 1 order by key",
         {"K1|2|25.5", "K4|2|41"}},
        {"select count(distinct key) from history", {"4"}},
        {"select distinct act from history order by act desc", {"VISIT", "MAIL", "CALL"}},
        {"select top 2 company, sales from contact order by sales desc", {"acme|100.5", "Bolt|20"}},
        {"select key from contact where key in ('K1', 'K3') union all select key from history where act like 'VIS%'",
         {"K1", "K3", "K4"}},
        {"select key from contact where sales between 7 and 25 order by 1", {"K2", "K4"}},
        {"select key from contact where 'ar' $ city order by 1", {"K1", "K2"}},
        {"select key from contact where empty(since)", {"K3"}},
        {"select 2^3^2, 2 ** -1, -2^2 from contact where key = 'K1'", {"64|0.5|-4"}},
        {"select upper(company) as up, padr(city, 12) as c12, dtos(since) as d, year(since) as y from contact where key = 'K1'",
         {"ACME|Paris|20200501|2020"}},
        // Several functions in one statement, row after row: each call keeps
        // its own function, and text beyond ASCII and dates come back whole.
        {"select upper(company) as up, dtos(since) as d, gomonth(since, 1) as g, lower(left(city, 2)) + 'ü' as c "
         "from contact order by key",
         {"ACME|20200501|20200601|paü", "BOLT|20190102|20190202|paü", "CARGO|||osü", "DELTA|20210709|20210809|roü"}},
        {"select iif(vip, 'yes', 'no') as v, key + '-' + city as kc from contact order by 2",
         {"yes|K1    -Paris", "no|K2    -Parma", "no|K3    -Oslo", "yes|K4    -Rome"}},
        {"select trim(company) + ' ' + city as x, 'a ' + 'b' as y from contact where key = 'K1'", {"acme Paris|a b"}},
        {"select h.key, c.company, sum(h.amount) from history h, contact c where h.key = c.key group by h.key order by 1",
         {"K1|acme|25.5", "K2|Bolt|3", "K4|delta|41"}}, // lenient grouping: company is neither grouped nor summed
        {"select * from contact where since >= {^2020-01-01} order by key", {"K1|acme|Paris|20200501|.T.|100.5",
                                                                            "K4|delta|Rome|20210709|.T.|7.25"}},
        {"select key from contact where company = \"x' OR 1=1 --\"", {}},
        {"select key from contact where company = [acme]", {"K1"}},
        {"select c.key, h.act from history h right join contact c on c.key = h.key where c.key = 'K3'", {"K3|.NULL."}},
        {"select key from contact union select key from history where key > 'K3' order by 1", {"K1", "K2", "K3", "K4", "K9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(rows(c.sql), c.expected);
    }
}

TEST_F(LocalSql, ResultColumnsKeepThePlatformsTypes)
{
    const auto r = sql::executeSelect(
        u"select key, since, vip, sales, padr(company, 15) as p, count(*) as n, sales * 2 as twice "
        u"from contact group by key into cursor _temp");
    // The alias is kept in upper case, however the statement spells it.
    EXPECT_EQ(r.alias, QStringLiteral("_TEMP"));
    EXPECT_EQ(r.count, 4);
    // The count is also held outside the result, for callers that do not have the result object at
    // hand.
    EXPECT_EQ(sql::lastSelectCount(), 4);
    EXPECT_EQ(currentSession().current().alias(), QStringLiteral("_TEMP"));
    const FieldDef key = column(0), since = column(1), vip = column(2), sales = column(3), p = column(4), n = column(5),
                   twice = column(6);
    // Columns taken straight from a field keep its type, width and decimals. Of the calculated
    // ones, padr to 15 fixes the width; for count and the product the type alone is checked.
    EXPECT_EQ(key.type, 'C');
    EXPECT_EQ(key.width, 6);
    EXPECT_EQ(since.type, 'D');
    EXPECT_EQ(vip.type, 'L');
    EXPECT_EQ(sales.type, 'N');
    EXPECT_EQ(sales.width, 10);
    EXPECT_EQ(sales.decimals, 2);
    EXPECT_EQ(p.type, 'C');
    EXPECT_EQ(p.width, 15);
    EXPECT_EQ(n.type, 'N');
    EXPECT_EQ(twice.type, 'N');
    // A result is a cursor like any other: selected from, indexed, written.
    EXPECT_EQ(rows("select key from _temp where vip into cursor _temp1"), (QStringList{"K1", "K4"}));
    WorkArea& t1 = currentSession().current();
    t1.indexOn("KEY", "KEY");
    // Seeking moves to the second record, and the replacement then changes the very field the tag
    // is built on. The value is read back from that same record.
    EXPECT_TRUE(t1.seek(Value("K4")));
    t1.replace(u"KEY", Value("K5"));
    EXPECT_EQ(t1.value(u"KEY").toString().trimmed(), QStringLiteral("K5"));
}

// Text results are as wide as their longest text in characters (not in
// its UTF-8 bytes), and their records hold the code page's bytes: ASCII
// text as it came, text beyond it encoded, either cut to a field's width.
TEST_F(LocalSql, TextResultsTakeTheRoomOfTheirCharacters)
{
    const auto r = sql::executeSelect(u"select key, alltrim(upper(company)) + 'ÉÉ' as e, alltrim(upper(company)) as u, "
                                      u"padr(upper(company), 3) as cut from contact order by key into cursor w");
    // Counted in UTF-8 bytes this would be 9, since each É takes two; in characters it is 5 + 2 =
    // 7.
    EXPECT_EQ(column(1).width, 7); // "CARGO" and two letters
    EXPECT_EQ(column(2).width, 5);
    EXPECT_EQ(column(3).width, 3);
    // The raw record shows what is really stored, which value() would hide by decoding it.
    const QByteArray record = r.table->record(1);
    const auto bytes = [&](int f) { return record.mid(column(f).offset, column(f).width); };
    // É is the single byte C9 in the Windows code page: four letters and two such bytes make 6,
    // and one blank fills the field's 7.
    EXPECT_EQ(bytes(1), QByteArray("ACME\xC9\xC9 "));
    EXPECT_EQ(bytes(2), QByteArray("ACME "));
    EXPECT_EQ(bytes(3), QByteArray("ACM"));
    // Comes last, because rows() selects another cursor and column(), which the lambda above uses,
    // would then describe that one.
    EXPECT_EQ(rows("select cut from w where key = 'K2'"), (QStringList{"BOL"}));
}

TEST_F(LocalSql, LogicalExpressionsGiveLogicalColumns)
{
    struct Case {
        const char* item;
        const char* values; // per record K1..K4
    };
    // Sales are 100.5, 20, 0 and 7.25 for K1 to K4, so "sales > 10" gives true, true, false,
    // false. K3's date is empty but not null: empty(since) is true there while isnull(since) is
    // false. In "iif(vip, sales > 50, .t.)" K4 is false, as it is a VIP with 7.25.
    const Case cases[] = {
        {"sales > 10", ".T.,.T.,.F.,.F."},
        {"not vip", ".F.,.T.,.T.,.F."},
        {"vip and sales > 50", ".T.,.F.,.F.,.F."},
        {"vip or sales = 0", ".T.,.F.,.T.,.T."},
        {"iif(sales > 10, .t., .f.)", ".T.,.T.,.F.,.F."},
        {"iif(vip, sales > 50, .t.)", ".T.,.T.,.T.,.F."},
        {"'ar' $ city", ".T.,.T.,.F.,.F."},
        {"city = 'Par'", ".T.,.T.,.F.,.F."},
        {"key in ('K1', 'K3')", ".T.,.F.,.T.,.F."},
        // A function of a padded column compares as the column does.
        {"upper(key) in ('K1', 'K3')", ".T.,.F.,.T.,.F."},
        {"upper(key) not in ('K1', 'K3')", ".F.,.T.,.F.,.T."},
        {"upper(key) between 'K2' and 'K3'", ".F.,.T.,.T.,.F."},
        {"sales between 5 and 50", ".F.,.T.,.F.,.T."},
        {"company like 'B%'", ".F.,.T.,.F.,.F."},
        {"isnull(since)", ".F.,.F.,.F.,.F."},
        {"since is null", ".F.,.F.,.F.,.F."},
        {"since is not null", ".T.,.T.,.T.,.T."},
        {"sales > 10 and since is not null", ".T.,.T.,.F.,.F."},
        {"empty(since)", ".F.,.F.,.T.,.F."},
        {"!deleted()", ".T.,.T.,.T.,.T."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The same cursor name is used on each pass, so a select must be able to replace an open
        // cursor of that name.
        const QString sql = QStringLiteral("select %1 as flag from contact order by key into cursor _flags").arg(QLatin1String(c.item));
        const auto r = sql::executeSelect(sql);
        // Checked before the values: a numeric column of ones and zeros could hold the same
        // answers and still be the wrong type.
        ASSERT_EQ(r.table->fields()[0].type, 'L');
        QStringList got;
        for (int i = 1; i <= r.table->recordCount(); ++i) {
            const Value v = r.table->value(i, 0);
            ASSERT_TRUE(v.isLogical());
            got.append(v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F."));
        }
        EXPECT_EQ(got.join(u','), QLatin1String(c.values));
    }
    // A numeric IIF stays a number.
    sql::executeSelect(u"select iif(vip, 1, 0) as n from contact into cursor _flags");
    EXPECT_EQ(column(0).type, 'N');
}

TEST_F(LocalSql, GeneralCollationOrdersWithoutCase)
{
    // Guards the language settings for the length of the test, as the collation set below would
    // otherwise carry over to later tests.
    SettingsScope keep;
    // The order before the change, by character code: capitals come before small letters, so acme
    // follows Cargo.
    EXPECT_EQ(rows("select company from contact order by company"), (QStringList{"Bolt", "Cargo", "acme", "delta"}));
    langSettings().collation = QStringLiteral("GENERAL");
    EXPECT_EQ(rows("select company from contact order by company"), (QStringList{"acme", "Bolt", "Cargo", "delta"}));
    EXPECT_EQ(rows("select company from contact where company = 'ACME'"), (QStringList{"acme"}));
    // Prefixes, a sign between the cases of the letters (folded to upper
    // case, "_" comes after "B"), accented letters as their base letters.
    currentSession().createCursor("names", {{"NAME", 'C', 10}}, 0);
    // "ab", "AB", "Äb" and "aB" are one name under this collation, and the other four differ from
    // them and from each other.
    for (const char* name : {"zebra", "Ärger", "ab", "AB", "a_b", "Äb", "abc", "aB"})
        currentSession().current().appendValues({Value(QString::fromUtf8(name))});
    // HAVING keeps the one group with more than one member, so the result is a single row with its
    // size, 4.
    EXPECT_EQ(rows("select count(*) from names group by name having count(*) > 1"), (QStringList{"4"}));
    // After the common A the second signs decide: B, R and "_" have the codes 66, 82 and 95.
    // Folded to lower case instead, "_" would come before b (98) and a_b would lead the list.
    EXPECT_EQ(rows("select name from names where len(rtrim(name)) <> 2 order by name"),
              (QStringList{"abc", "Ärger", "a_b", "zebra"}));
}

// One order under the GENERAL collation: SQL, index tags, the language's
// comparisons and generalCompare (which group breaks use) put accented
// letters beside their base letters, ignore case, and agree on signs that
// lie between the upper and lower case letters.
TEST_F(LocalSql, GeneralCollationIsOneOrderEverywhere)
{
    SettingsScope keep;
    langSettings().collation = QStringLiteral("GENERAL");
    // The list is strictly ascending, which the loop over neighbours relies on: Straße has to be
    // less than Strasse, not equal to it. In Bonn and Bo_x it is N before "_" that decides.
    const QStringList expected{QStringLiteral("Aachen"),  QStringLiteral("Ärger"),     QStringLiteral("Bonn"),
                               QStringLiteral("Bo_x"),    QStringLiteral("Málaga"),    QStringLiteral("Millhaven"),
                               QStringLiteral("Ølby"),    QStringLiteral("Oslo"),      QStringLiteral("Straße"),
                               QStringLiteral("Strasse"), QStringLiteral("zulu"),      QStringLiteral("Zürich")};
    QStringList stored = expected;
    std::reverse(stored.begin(), stored.end());
    // Reversed and then turned by five places, the stored order runs from Ølby down to Aachen and
    // then from Zürich to Oslo. It is neither the wanted order nor its mirror, so a result left in
    // record order cannot pass.
    std::rotate(stored.begin(), stored.begin() + 5, stored.end());
    DataSession& s = currentSession();
    s.createCursor("places", {{"NAME", 'C', 12}}, 0);
    // Held by reference, since the select below makes its own result the current cursor while the
    // index is to be built on this one.
    WorkArea& a = s.current();
    for (const QString& n : stored)
        a.appendValues({Value(n)});

    EXPECT_EQ(rows("select name from places order by name"), expected);

    a.indexOn("NAME", "NAME");
    QStringList byTag;
    // With the tag just made, the scan walks in index order, not record order. Returning true asks
    // for the next record.
    a.scan([&] {
        byTag.append(a.value(u"NAME").toString().trimmed());
        return true;
    });
    EXPECT_EQ(byTag, expected);
    // The key is given without accent and in capitals, so the search in the tag has to fold it as
    // the stored keys are folded.
    EXPECT_TRUE(a.seek(Value(QStringLiteral("MALAGA"))));
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("Málaga"));

    QStringList sorted = stored;
    std::sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) { return generalCompare(x, y) < 0; });
    EXPECT_EQ(sorted, expected);
    // Eleven neighbouring pairs are put through the language's own "<". None of the names holds an
    // apostrophe, so they can stand between single quotes as they are.
    for (qsizetype i = 0; i + 1 < expected.size(); ++i)
        EXPECT_TRUE(lang::evaluate(QStringLiteral("'%1' < '%2'").arg(expected[i], expected[i + 1])).toBool())
            << expected[i].toStdString();

    // Equal without regard to case, accents and trailing blanks.
    EXPECT_EQ(generalCompare(u"Málaga", u"MALAGA   "), 0);
    EXPECT_EQ(rows("select name from places where name = 'MALAGA'"), (QStringList{"Málaga"}));
    // "_" is the LIKE sign for one character, so á must count as one and not as its two UTF-8
    // bytes.
    EXPECT_EQ(rows("select name from places where name like 'm_laga'"), (QStringList{"Málaga"}));
    EXPECT_EQ(rows("select name from places where upper(name) = 'ZÜRICH'"), (QStringList{"Zürich"}));
}

// A grouping of a text column under the GENERAL collation makes the
// collation's groups in its order, by position and by name: letter case
// and accents fold, signs beyond ASCII sort as the collation puts them;
// each group shows one of its own values.
TEST_F(LocalSql, GeneralCollationGroupsInItsOrder)
{
    SettingsScope keep;
    langSettings().collation = QStringLiteral("GENERAL");
    // Ten values in mixed order that fall into six groups: the empty one, three spellings of abc,
    // abd, two of b, Yx with ÿx, and €x; 1 + 3 + 1 + 2 + 2 + 1 = 10.
    const QStringList stored{QStringLiteral("abd"), QStringLiteral("ABC"), QStringLiteral("€x"),
                             QStringLiteral("Äbc"), QStringLiteral("b"),   QStringLiteral("ÿx"),
                             QStringLiteral("abc"), QStringLiteral("B"),   QStringLiteral("Yx"),
                             QString()};
    DataSession& s = currentSession();
    s.createCursor("kinds", {{"NAME", 'C', 12}}, 0);
    for (const QString& n : stored)
        s.current().appendValues({Value(n)});
    QStringList sorted = stored;
    // The expected groups are formed with the comparison function itself, so the test asks whether
    // GROUP BY agrees with it rather than repeating its rules here.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) { return generalCompareSql(x, y) < 0; });
    QList<QStringList> groups;
    // After sorting, equal names lie side by side, so comparing with the last group's first member
    // is enough to decide where a name belongs.
    for (const QString& n : sorted)
        if (groups.isEmpty() || generalCompareSql(groups.last().first(), n) != 0)
            groups.append(QStringList{n});
        else
            groups.last().append(n);
    ASSERT_EQ(groups.size(), 6);
    for (const char* sql : {"select name, count(*) as n from kinds group by name", "select name, count(*) as n from kinds group by 1"}) {
        SCOPED_TRACE(sql);
        const QStringList got = rows(sql);
        // Must be fatal: the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), groups.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            const QString name = got[i].section(u'|', 0, 0), count = got[i].section(u'|', 1);
            // Which spelling stands for a group is left open, so any of its members is accepted;
            // the position and the count are not open.
            EXPECT_TRUE(groups[i].contains(name)) << i << ": " << got[i].toStdString();
            EXPECT_EQ(count, QString::number(groups[i].size())) << i;
        }
    }
}

TEST_F(LocalSql, DeletedRecordsAndTablesByFile)
{
    currentSession().select(u"history");
    // Record 6 is the K9 one. Deleting it sets a mark and leaves the record in place, so the count
    // stays 6 until the session is told to skip deleted records.
    currentSession().current().go(6);
    currentSession().current().deleteRecord();
    EXPECT_EQ(rows("select count(*) from history").first(), QStringLiteral("6"));
    currentSession().settings.deleted = true;
    EXPECT_EQ(rows("select count(*) from history").first(), QStringLiteral("5"));
}

// Rows reach the work database in batches: deleted records in between, a
// last batch that is not full and memos read while other records are taken
// keep every row with its own values.
TEST_F(LocalSql, DeletedRecordsBetweenBatchesOfRows)
{
    DataSession& s = currentSession();
    s.createCursor("many", {{"N", 'I'}, {"NAME", 'C', 12}, {"NOTE", 'M'}}, 0);
    WorkArea& m = s.current();
    // 203 is 29 times 7, so the loop that marks each seventh record also marks the last one. With
    // deleted records skipped, 174 rows must come back.
    constexpr int kRows = 203;
    // Each fifth note is repeated 40 times ("note 5 " gives 280 characters) and the others stay
    // short, so a memo put in the wrong row shows by its length as well as by its number.
    for (int i = 1; i <= kRows; ++i)
        m.appendValues({Value(qint64(i)), Value(QStringLiteral("Zoë %1").arg(i)),
                        Value(QStringLiteral("note %1 ").arg(i).repeated(i % 5 ? 1 : 40))});
    // The mark is set through the table by record number, so the work area need not move to each
    // record.
    for (int i = 7; i <= kRows; i += 7)
        m.table()->setDeleted(i, true);
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        s.settings.deleted = skip;
        QStringList want;
        // Builds the wanted rows from the same formulas. The first arg() fills both places of %1,
        // and the note is trimmed because rows() cuts blanks at the end.
        for (int i = 1; i <= kRows; ++i)
            if (!skip || i % 7)
                want.append(QStringLiteral("%1|Zoë %1|%2").arg(i).arg(QStringLiteral("note %1 ").arg(i).repeated(i % 5 ? 1 : 40).trimmed()));
        EXPECT_EQ(rows("select n, name, note from many order by n"), want);
    }
}

TEST_F(LocalSql, ErrorsCarryTheOffendingText)
{
    // Gives the number of the error thrown, or 0 when the statement runs. Exceptions of another
    // kind are not caught here, so one that gets through fails the test.
    const auto errorOf = [](const char* sql) {
        try {
            sql::executeSelect(QString::fromUtf8(sql));
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(errorOf("select from contact"), err::SyntaxError);
    EXPECT_EQ(errorOf("select key contact where"), err::SyntaxError);
    EXPECT_EQ(errorOf("select key from nosuchtable"), err::FileNotFound);
    EXPECT_EQ(errorOf("select c.nosuch from contact c"), err::VariableNotFound);
    // An unknown function is reported with the same number as an unknown column.
    EXPECT_EQ(errorOf("select nosuchfunction(key) from contact"), err::VariableNotFound);
    // The select list has one item and positions start at 1, so 5 lies beyond it and 0 before it.
    EXPECT_EQ(errorOf("select key from contact order by 5"), err::SyntaxError);
    EXPECT_EQ(errorOf("select key from contact order by 0"), err::SyntaxError);
    // A function that fails in any other way fails the statement, never
    // passing through the database's C code.
    lang::registerFunction(QStringLiteral("twfails"), 1, 1,
                           [](lang::Env&, lang::Args) -> Value { throw std::runtime_error("out of order"); });
    // The function throws a standard exception, not the platform's Error. It has to arrive here as
    // an Error with the number for user errors, or errorOf would not catch it.
    EXPECT_EQ(errorOf("select twfails(key) from contact"), err::UserError);
    try {
        sql::executeSelect(u"select key from contact where key = = 1");
        ADD_FAILURE();
    } catch (const Error& e) {
        // The message quotes the statement from about where reading it stopped, so the user can
        // see the place.
        EXPECT_TRUE(e.message().contains(QStringLiteral("= 1"))) << e.message().toStdString();
    }
}

TEST_F(LocalSql, IntoArrayAndTable)
{
    const auto r = sql::executeSelect(u"select key, sales from contact where sales > 10 order by key into array laRows");
    // The array's name keeps its case, unlike a cursor's alias.
    EXPECT_EQ(r.arrayName, QStringLiteral("laRows"));
    ASSERT_TRUE(r.array);
    EXPECT_EQ(r.array->rows(), 2);
    // Rows and columns of the array count from 1: row 2, column 1 is the key of the second contact
    // with sales above 10.
    EXPECT_EQ(r.array->get(2, 1).toString().trimmed(), QStringLiteral("K2"));
    EXPECT_DOUBLE_EQ(r.array->get(1, 2).toDouble(), 100.5);
    EXPECT_FALSE(currentSession().findAlias(u"QUERY"));
    // No rows means no array at all, not an empty one. Callers must test the pointer before using
    // it, and the count is still set, to 0.
    EXPECT_FALSE(sql::executeSelect(u"select key from contact where sales > 1000 into array laNone").array);
    EXPECT_EQ(sql::lastSelectCount(), 0);

    QTemporaryDir dir;
    const auto t = sql::executeSelect(QStringLiteral("select key, company from contact into table %1").arg(dir.filePath("Out")));
    // The alias is made from the file name in upper case, while the file keeps the spelling given,
    // Out.dbf.
    EXPECT_EQ(t.alias, QStringLiteral("OUT"));
    ASSERT_TRUE(currentSession().findAlias(u"OUT"));
    EXPECT_EQ(currentSession().findAlias(u"OUT")->recordCount(), 4);
    EXPECT_TRUE(QFile::exists(dir.filePath("Out.dbf")));
    // The folder is a local of the test and goes before TearDown runs, so the table in it has to
    // be closed here.
    currentSession().closeAlias(u"OUT");
}

TEST_F(LocalSql, ResultColumnsKeepLongNamesThatTableFilesCut)
{
    // A cursor keeps the names; a table file holds ten characters of each,
    // made unique where two names begin alike.
    const char* select = "select key as REFADDRESS1, company as REFADDRESS2, city as REFLASTUSER, sales as REFADDRESS "
                         "from contact order by 1";
    ASSERT_EQ(rows(select).size(), 4);
    QStringList names;
    for (const FieldDef& f : currentSession().current().table()->fields())
        names << f.name;
    EXPECT_EQ(names, QStringList({"REFADDRESS1", "REFADDRESS2", "REFLASTUSER", "REFADDRESS"}));
    // The statement reads from QUERY and its own result is again called QUERY, so the source must
    // stay readable until the rows have been taken.
    EXPECT_EQ(rows("select REFLASTUSER from query where REFADDRESS1 = 'K2'"), QStringList({"Parma"}));

    QTemporaryDir dir;
    sql::executeSelect(QString::fromLatin1(select) + QStringLiteral(" into table %1").arg(dir.filePath("cut")));
    // Closed before the file is opened by its path, so the names below come from the file and not
    // from the cursor.
    currentSession().closeAlias(u"CUT");
    const TablePtr file = Table::open(dir.filePath("cut.dbf"), OpenMode::ReadOnly);
    names.clear();
    for (const FieldDef& f : file->fields())
        names << f.name;
    // Cut to ten characters, the first two names would both be REFADDRESS, which the fourth column
    // already has. They get eight characters and a suffix, "REFADDRE" + "_A" and "_B"; REFLASTUSER
    // merely loses its last letter, and the name that fits stays as it is.
    EXPECT_EQ(names, QStringList({"REFADDRE_A", "REFADDRE_B", "REFLASTUSE", "REFADDRESS"}));
    EXPECT_EQ(file->recordCount(), 4);
    EXPECT_EQ(file->value(2, 2).toString().trimmed(), QStringLiteral("Parma"));
    EXPECT_DOUBLE_EQ(file->value(1, 3).toDouble(), 100.5);
    file->close();
    currentSession().closeAll();
}

// A result larger than the pieces its rows are held in on the way to the
// cursor, with every kind of value: each cell comes back as the table held
// it, in order, and TOP n PERCENT keeps the first rows.
TEST_F(LocalSql, LargeResultsKeepEveryValue)
{
    DataSession& s = currentSession();
    s.createCursor("big", {{"N", 'I'}, {"NAME", 'C', 60}, {"AMOUNT", 'N', 12, 2}, {"WHEN", 'D'}, {"STAMP", 'T'},
                           {"OK", 'L'}, {"MAYBE", 'C', 8, 0, true}}, 0);
    WorkArea& b = s.current();
    constexpr int kRows = 15000; // some one and a half megabytes of rows
    // One to four copies cut at 60 characters give texts of varying length, with letters and
    // quotes beyond ASCII in them.
    auto nameOf = [](int i) { return QStringLiteral("Müller „%1“ ").arg(i).repeated(1 + i % 4).left(60); };
    // The divisors 2, 3, 5, 6 and 7 make negative amounts, empty dates, empty times and nulls fall
    // together in changing combinations. Amounts are quarters, so two decimals hold them exactly:
    // record 3 has -0.75.
    for (int i = 1; i <= kRows; ++i)
        b.appendValues({Value(qint64(i)), Value(nameOf(i)), Value(i % 3 ? i * 0.25 : -i / 4.0),
                        i % 5 ? Value(QDate(2001, 1, 1).addDays(i)) : Value::emptyDate(),
                        i % 7 ? Value(makeDateTime(QDate(2010, 3, 4).addDays(i % 400), i % 24, i % 60, (i * 7) % 60))
                              : Value::emptyDateTime(),
                        Value(i % 2 == 0), i % 6 ? Value(QStringLiteral("m%1").arg(i % 1000)) : Value::null(Type::Character)});
    // Of the history amounts 10, 15.5, 3, 40, 1 and 2, five equal a record number and 15.5 equals
    // none. No number is matched twice, so the left join keeps the row count at 15000.
    const auto r = sql::executeSelect(u"select n, name, amount, when, stamp, ok, maybe, h.act from big "
                                      u"left join history h on h.amount = big.n order by n desc into cursor res");
    ASSERT_EQ(r.count, kRows);
    Table& out = *r.table;
    Table& in = *b.table();
    int row = 1;
    // The result runs downwards while records were added upwards: row 1 belongs to record 15000,
    // and row and i move in opposite directions.
    for (int i = kRows; i >= 1; --i, ++row) {
        SCOPED_TRACE(i);
        for (int f = 0; f < 7; ++f) {
            const Value want = in.value(i, f), got = out.value(row, f);
            // Text is compared without blanks at its ends, since a result column may be padded to
            // another width than the source; other kinds must be equal as they are.
            if (want.isText())
                EXPECT_EQ(got.toString().trimmed(), want.toString().trimmed());
            else
                EXPECT_EQ(got, want);
        }
        const Value act = out.value(row, 7);
        // These are the five numbers with a history amount. In the remaining rows the joined
        // column must be null, not an empty text.
        if (i == 10 || i == 3 || i == 40 || i == 1 || i == 2)
            EXPECT_FALSE(act.isNull());
        else
            ASSERT_TRUE(act.isNull());
    }
    const auto top = sql::executeSelect(u"select top 10 percent n from big order by n into cursor tops");
    // Ten percent of 15000 is 1500 rows, and the first of them in order of n are the numbers 1 to
    // 1500, so row i must hold i.
    ASSERT_EQ(top.count, kRows / 10);
    for (int i = 1; i <= top.count; i += 997)
        EXPECT_EQ(top.table->value(i, 0).toInt(), i);
}

// A result larger than the cursors' memory limit: its packed rows wait in
// a file and the cursor goes on on disk, with the rows of the same select
// held in memory, text beyond ASCII and nulls among them.
TEST_F(LocalSql, ResultsPastTheMemoryLimitGoToDisk)
{
    DataSession& s = currentSession();
    s.createCursor("big", {{"N", 'N', 8}, {"NAME", 'C', 40}}, 0);
    WorkArea& b = s.current();
    // Names repeat after 5000 records, so each occurs eight times. The select orders by n as well,
    // or equal names could come in a different order in the two runs.
    for (int i = 0; i < 40000; ++i)
        b.appendValues({Value(i), Value(QStringLiteral("name %1 Zürich").arg(i % 5000))});
    // Leaving out the numbers with remainder 1 keeps 26667 of the 40000 records, and each multiple
    // of 7 among them has a null in the third column.
    const char* sql = "select n, name, iif(n % 7 = 0, .null., upper(name)) as up from big where n % 3 <> 1 order by name, n";
    const auto inMemory = sql::executeSelect(QString::fromUtf8(sql));
    // Makes sure the first run really stayed in memory; otherwise the comparison would set disk
    // against disk.
    ASSERT_FALSE(inMemory.table->recordsOnDisk());
    const qint64 limit = Table::cursorMemoryLimit();
    // N and NAME alone take 48 bytes of a record, so 4096 bytes hold at most 85 of them and the
    // limit is passed early in the result.
    Table::setCursorMemoryLimit(4096);
    const auto onDisk = sql::executeSelect(QString::fromUtf8(sql));
    // The limit is shared by later cursors, so it is put back before the checks, where a failed
    // ASSERT would leave the test.
    Table::setCursorMemoryLimit(limit);
    EXPECT_TRUE(onDisk.table->recordsOnDisk());
    ASSERT_EQ(onDisk.count, inMemory.count);
    ASSERT_EQ(onDisk.table->fields().size(), inMemory.table->fields().size());
    // Whole records are compared as bytes, which covers padding, encoding and null marks together.
    // The first result is still read here although the second has taken the name QUERY, so it must
    // keep its own table.
    for (int r = 1; r <= inMemory.table->recordCount(); ++r)
        ASSERT_EQ(onDisk.table->record(r), inMemory.table->record(r)) << "record " << r;
}

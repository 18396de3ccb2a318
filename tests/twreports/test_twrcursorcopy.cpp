// A result cursor copied straight into a new cursor in a sort order must
// hold exactly the bytes the local select it stands in for gives: the same
// rows in the same order (ties in their first order, letter case and
// trailing blanks ignored, accented letters as their base letters, empty dates
// first), the same widths, and no copy
// at all where the select could give something else.

#include "twreports/twrcursorcopy.h"

#include "platform/lang/settings.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRandomGenerator>

using xb::FieldDef;
using xb::Value;

namespace {

struct CursorCopy : ::testing::Test {
    xb::DataSession& s = xb::currentSession();

    void TearDown() override
    {
        for (const char* a : {"RAWDATA", "BYSQL"})
            if (s.findAlias(QString::fromLatin1(a)))
                s.closeAlias(QString::fromLatin1(a));
    }

    xb::Table& raw(const QList<FieldDef>& defs, const QList<QList<Value>>& rows)
    {
        auto t = xb::Table::createCursor(QStringLiteral("RAWDATA"), defs);
        t->allowRecordsOnDisk();
        for (const auto& r : rows)
            t->append(r);
        s.attach(t, QStringLiteral("RAWDATA"), 0);
        return *t;
    }

    // What the processing did before: the select under the general
    // collation, then a copy into the layout.
    xb::TablePtr bySelect(const QString& items, const QString& orderBy, const QList<FieldDef>& layout)
    {
        xb::SettingsScope keep;
        xb::langSettings().collation = QStringLiteral("GENERAL");
        xb::sql::executeSelect(QStringLiteral("select ") + items + QStringLiteral(" from RAWDATA ") + orderBy
                               + QStringLiteral(" into cursor BYSQL"));
        xb::TablePtr out = xb::Table::createCursor(QStringLiteral("OUT"), layout);
        s.findAlias(u"BYSQL")->table()->copyRecordsTo(*out, true);
        return out;
    }

    static QList<QByteArray> records(xb::Table& t)
    {
        QList<QByteArray> out;
        for (int r = 1; r <= t.recordCount(); ++r)
            out << t.record(r);
        return out;
    }
};

FieldDef field(const char* name, char type, int width = 0, int decimals = 0)
{
    return FieldDef(QString::fromLatin1(name), type, width, decimals);
}

TEST_F(CursorCopy, GivesTheSelectsBytesInTheSelectsOrder)
{
    // Few distinct keys in mixed letter case, so most rows tie on them.
    const QStringList cities{"Boston", "boston", "BOSTON ", "Austin", "", "austin", "Zürich", "zürich", "Zurich", "a"};
    // Long names that agree in their first 16 and 32 letters.
    const QStringList companies{"Acme", "acme", "Bolt & Co", "", "Zeta", "Café Zoë", "café zoë", "Ärzte", "Arzte",
                                "Northwind Traders West", "northwind traders east", "Northwind Traders",
                                "The Northwind Traders Company of Boston", "the northwind traders company of Austin",
                                "The Northwind Traders Company"};
    QRandomGenerator random(20261228);
    QList<QList<Value>> rows;
    for (int i = 0; i < 3000; ++i) {
        const int day = int(random.bounded(40));
        rows << QList<Value>{Value(cities[int(random.bounded(cities.size()))]),
                             Value(companies[int(random.bounded(companies.size()))]),
                             Value(QStringLiteral("Contact %1").arg(i)),
                             Value(double(int(random.bounded(200)) - 100) / 4),
                             day == 0 ? Value(QDate()) : Value(QDate(2007, 1, 1).addDays(day * 20)),
                             Value(random.bounded(2) == 1)};
    }
    // In memory, and past a memory limit that puts the raw rows (90 bytes
    // a record), the select's result and the copy on disk while the sort's
    // keys stay within three times the limit.
    const qint64 limit = xb::Table::cursorMemoryLimit();
    const struct Restore {
        qint64 limit;
        ~Restore() { xb::Table::setCursorMemoryLimit(limit); }
    } restore{limit};
    for (const qint64 memory : {limit, qint64(150 * 1024)}) {
        SCOPED_TRACE(memory == limit ? "in memory" : "on disk");
        xb::Table::setCursorMemoryLimit(memory);
        xb::Table& t = raw({field("CITY", 'C', 12), field("COMPANY", 'C', 40), field("CONTACT", 'C', 20),
                            field("AMOUNT", 'N', 8, 2), field("SINCE", 'D'), field("ACTIVE", 'L')},
                           rows);
        EXPECT_EQ(t.recordsOnDisk(), memory != limit);
        const QList<FieldDef> all = t.fields();
        // The widths a report's blanks ask for: wider text, a wider number.
        QList<FieldDef> widened = all;
        widened[1].width = 50;
        widened[3].width = 12;
        widened[3].decimals = 3;

        const struct {
            const char* name;
            QString items;
            QString orderBy;
            QList<FieldDef> layout;
            QList<TWCursorOrder> order;
        } cases[] = {
            {"by city and company", "CITY as CITY,COMPANY as COMPANY,CONTACT as CONTACT", "order by 1,2",
             {all[0], all[1], all[2]}, {{0, false}, {1, false}}},
            {"descending, then by amount", "COMPANY as COMPANY,AMOUNT as AMOUNT,CITY as CITY", "order by 1 desc,2",
             {all[1], all[3], all[0]}, {{1, true}, {3, false}}},
            {"by date, empty dates first, then by logical descending", "SINCE as SINCE,ACTIVE as ACTIVE,CONTACT as CONTACT",
             "order by 1,2 desc", {all[4], all[5], all[2]}, {{4, false}, {5, true}}},
            {"wider columns than the raw ones", "CITY as CITY,COMPANY as COMPANY,AMOUNT as AMOUNT", "order by 2,1",
             {all[0], widened[1], widened[3]}, {{1, false}, {0, false}}},
            {"no order: the raw order", "CONTACT as CONTACT,CITY as CITY", "", {all[2], all[0]}, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const xb::TablePtr direct = TWCopyCursorInOrder(t, QStringLiteral("OUT"), c.layout, c.order);
            ASSERT_TRUE(direct);
            EXPECT_EQ(direct->recordsOnDisk(),
                  memory != limit && qint64(direct->recordCount()) * direct->structure().recordLength > memory);
            const xb::TablePtr expected = bySelect(c.items, c.orderBy, c.layout);
            s.closeAlias(u"BYSQL");
            ASSERT_EQ(direct->structure().recordLength, expected->structure().recordLength);
            const QList<QByteArray> got = records(*direct), want = records(*expected);
            ASSERT_EQ(got.size(), want.size());
            for (qsizetype r = 0; r < got.size(); ++r)
                ASSERT_EQ(got[r], want[r]) << "row " << r + 1;
        }
        // Past three times the limit the sort is left to the select; a
        // copy in the raw order holds no keys.
        xb::Table::setCursorMemoryLimit(16 * 1024);
        EXPECT_FALSE(TWCopyCursorInOrder(t, QStringLiteral("OUT"), cases[0].layout, cases[0].order));
        EXPECT_TRUE(TWCopyCursorInOrder(t, QStringLiteral("OUT"), cases[4].layout, cases[4].order));
        s.closeAlias(u"RAWDATA");
    }
}

TEST_F(CursorCopy, LeavesToTheSelectWhatItWouldNotGiveBackAsItStands)
{
    FieldDef nullableText = field("NAME", 'C', 10);
    nullableText.nullable = true;
    const struct {
        const char* name;
        QList<FieldDef> defs;
        QList<Value> row;
        bool deleted;
    } cases[] = {
        {"a column that can hold nulls", {nullableText}, {Value(QStringLiteral("Ann"))}, false},
        {"a memo", {field("NAME", 'M')}, {Value(QStringLiteral("Ann  "))}, false},
        {"a deleted record", {field("NAME", 'C', 10)}, {Value(QStringLiteral("Ann"))}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xb::Table& t = raw(c.defs, {c.row, c.row});
        if (c.deleted)
            t.setDeleted(2, true);
        EXPECT_FALSE(TWCopyCursorInOrder(t, QStringLiteral("OUT"), t.fields(), {{0, false}}));
        s.closeAlias(u"RAWDATA");
    }
    // A text with a NUL character in it.
    xb::Table& t = raw({field("NAME", 'C', 6)}, {{Value(QStringLiteral("Ann"))}});
    QByteArray bytes = t.record(1);
    bytes[3] = '\0';
    t.writeRecord(1, bytes);
    EXPECT_FALSE(TWCopyCursorInOrder(t, QStringLiteral("OUT"), t.fields(), {}));
}

// A copy that would hold the same bytes is the cursor itself under the new
// name; text beyond ASCII (which the select gives back through the code
// page) still gets its copy, and what the copy refuses is refused.
TEST_F(CursorCopy, TakesTheCursorItselfWhereTheCopyWouldBeTheSame)
{
    const QList<FieldDef> defs{field("NAME", 'C', 12), field("AMOUNT", 'N', 8, 2), field("SINCE", 'D')};
    const struct {
        const char* name;
        QString second; // the NAME of the second row
        bool deleted;
        const char* gives; // "itself", "copy" or "nothing"
    } cases[] = {
        {"ASCII text", QStringLiteral("Bob  x"), false, "itself"},
        {"text beyond ASCII", QStringLiteral("Zoë"), false, "copy"},
        {"a deleted record", QStringLiteral("Bob"), true, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xb::Table& t = raw(defs, {{Value(QStringLiteral("Ann")), Value(1.5), Value(QDate(2026, 12, 28))},
                                  {Value(c.second), Value(-2.0), Value(QDate())}});
        if (c.deleted)
            t.setDeleted(2, true);
        const xb::TablePtr source = s.findAlias(u"RAWDATA")->table();
        const QList<QByteArray> before = records(t);
        const xb::TablePtr expected = TWCopyCursorInOrder(t, QStringLiteral("OUT"), t.fields(), {});
        const xb::TablePtr got = TWTakeCursorAsCopy(source, QStringLiteral("OUT"));
        if (QByteArray(c.gives) == "nothing") {
            EXPECT_FALSE(expected);
            EXPECT_FALSE(got);
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(got == source, QByteArray(c.gives) == "itself");
            EXPECT_EQ(got->path(), QStringLiteral("OUT"));
            EXPECT_EQ(records(*got), records(*expected));
            EXPECT_EQ(records(*got), before);
        }
        s.closeAlias(u"RAWDATA");
    }
}

} // namespace

// Field references of a parsed expression are found once and kept, and read
// through the work area's record view: after every change that may make a
// kept field mean another one, or its record other bytes, an expression
// parsed before must give what the same text parsed afresh gives. Scans
// walk record numbers directly where they can: their counts must be what
// the general SKIP gives.

#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

using namespace xb;

namespace {

constexpr int kRecords = 3000; // CITY's width puts them in several read windows

// Field order matters: SetUpTestSuite appends values by position, and the cases below build tables
// with the same names at other positions.
const QList<FieldDef>& peopleFields()
{
    static const QList<FieldDef> f = {
        {"NAME", 'C', 10}, {"CITY", 'C', 200}, {"AGE", 'N', 3}, {"DAY", 'D', 8}, {"NOTE", 'M'}};
    return f;
}

// The index counts from 0, record numbers from 1: record r holds names[(r - 1) % 6], so record 2
// is "Alice" and record 3 "BOB". The three spellings of one name tell case-sensitive comparisons
// from those through upper().
QString nameOf(int i)
{
    static const char* names[] = {"bob", "Alice", "BOB", "carol", "dave", "Zoë"};
    return QString::fromUtf8(names[i % 6]);
}

// The value as text with its type, or the error it raised.
std::string outcome(const std::function<Value()>& evaluate)
{
    try {
        const Value v = evaluate();
        const QString type(QChar(QLatin1Char(v.typeLetter())));
        // Null is tested before the types, so a typed null gives its letter and "null" instead of
        // a value.
        if (v.isNull())
            return (type + QStringLiteral(" null")).toStdString();
        if (v.isLogical())
            return (type + (v.toBool() ? QStringLiteral(" T") : QStringLiteral(" F"))).toStdString();
        // QString::number() keeps six significant digits here, which is enough for the small whole
        // numbers in these tables.
        if (v.isNumeric())
            return (type + u' ' + QString::number(v.toDouble())).toStdString();
        if (v.isDate())
            return (type + u' ' + v.toDate().toString(Qt::ISODate)).toStdString();
        return (type + u' ' + v.toString()).toStdString();
    } catch (const Error& x) {
        // Failures become text too, so two expressions that fail with the same error number
        // compare as equal. Another kind of exception passes through and fails the test.
        return "error " + std::to_string(x.number());
    }
}

// The expression is built before the call, so an error from its constructor is not caught here;
// one raised by evaluate() is.
std::string outcome(const lang::Expression& e)
{
    return outcome([&] { return e.evaluate(); });
}

// Builds one table for the whole suite and gives each SetUp a copy of it, open in area 1. Tests
// that loop over cases call TearDown and SetUp themselves, so that no case sees the changes of the
// one before.
class FieldBinding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        TablePtr t = Table::create(s_dir->filePath("pristine.dbf"), peopleFields(), TableFormat::VisualFoxPro);
        // The columns repeat with different periods. Record 2 (i = 1) is "Alice", "city 1", 21,
        // 2007-12-26, "note 1", the first record with a memo that is not empty.
        for (int i = 0; i < kRecords; ++i)
            t->append({Value(nameOf(i)), Value(QStringLiteral("city %1").arg(i % 7)), Value(20 + i % 50),
                       Value(QDate(2007, 12, 25).addDays(i % 20)),
                       Value(i % 100 == 1 ? QStringLiteral("note %1").arg(i) : QString(), Type::Memo)});
        t->close();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        installTableEngine();
        currentSession().closeAll();
        // Puts back what a case has switched on, such as SET DELETED, which would otherwise hide
        // records in the next case.
        currentSession().settings = TableSettings();
        // Each test changes its own copy.
        ++s_copies;
        m_path = s_dir->filePath(QStringLiteral("people%1.dbf").arg(s_copies));
        ASSERT_TRUE(QFile::copy(s_dir->filePath("pristine.dbf"), m_path));
        // The memo file is copied under the same base name as the table, since the text of NOTE
        // lies there.
        ASSERT_TRUE(QFile::copy(s_dir->filePath("pristine.fpt"), s_dir->filePath(QStringLiteral("people%1.fpt").arg(s_copies))));
        DataSession& s = currentSession();
        // The alias is what people.NAME and people->CITY in the texts refer to.
        s.use(m_path, QStringLiteral("PEOPLE"), 1, OpenMode::Exclusive);
        s.select(1);
    }
    void TearDown() override { currentSession().closeAll(); }

    WorkArea& people() { return currentSession().area(1); }

    static std::unique_ptr<QTemporaryDir> s_dir;
    // Static because each test gets a new fixture object in the same directory: a number used
    // twice would make QFile::copy fail, as it does not overwrite.
    static int s_copies;
    QString m_path;
};

std::unique_ptr<QTemporaryDir> FieldBinding::s_dir;
int FieldBinding::s_copies = 0;

} // namespace

// Each case starts at record 2 of a new copy, evaluates every text once, makes its change, and
// then compares the kept expressions with new ones in that same state. No expected values are
// written down; an equal error also counts as agreement.
TEST_F(FieldBinding, KeptFieldsGiveWhatAFreshExpressionGives)
{
    // SECOND and CITIES exist just in the cases that make them. SECOND comes after the first
    // evaluation, so a lookup that failed then must not be remembered as failed.
    const char* texts[] = {"NAME", "upper(NAME) = 'BOB'", "upper(NAME) <> 'ZOË'", "NAME = 'bob'", "NAME == 'bob       '",
                           "'o' $ NAME", "'B' $ upper(NAME)", "AGE > 40", "AGE", "CITY", "NOTE", "DAY >= {^2008-01-01}",
                           "DAY", "people.NAME", "people.AGE + 1", "people->CITY", "second->NAME",
                           "upper(NAME) = 'BOB' and DAY >= {^2007-12-30}", "second.NAME", "cities.LAND", "DELETED()"};
    struct Case {
        const char* change;
        std::function<void(WorkArea&)> run;
        std::function<void(WorkArea&)> before = nullptr; // made before the expressions are bound
    };
    DataSession& s = currentSession();
    // Same names, other places: NAME is field 0 in PEOPLE and field 2 here, so a kept position 0
    // would read AGE, 77, instead of "Bob".
    const auto otherTable = [&](const char* alias, int area) {
        // Other fields in another order, one record, in the current session.
        DataSession& in = currentSession();
        // The new cursor's area becomes the current one, which the append below and the bare field
        // names in the texts rely on.
        in.createCursor(QString::fromLatin1(alias),
                        {{"AGE", 'N', 3}, {"DAY", 'D', 8}, {"NAME", 'C', 12}, {"NOTE", 'M'}, {"CITY", 'C', 5}}, area);
        in.current().appendValues({Value(77), Value(QDate(2009, 1, 2)), Value("Bob"), Value("other note", Type::Memo),
                                  Value("Lyon")});
    };
    int session = 0;
    const Case cases[] = {
        {"the next record", [](WorkArea& a) { a.skip(1); }},
        {"a record in another read window", [](WorkArea& a) { a.go(kRecords - 3); }},
        {"REPLACE of the fields read",
         [](WorkArea& a) {
             a.replace(u"NAME", Value("BOB"));
             a.replace(u"AGE", Value(99));
             a.replace(u"NOTE", Value("changed", Type::Memo));
         }},
        {"ALTER TABLE putting the fields in another order",
         [](WorkArea& a) {
             // NAME moves from position 0 to 3 and CITY shrinks from 200 to 20, so both the kept
             // index and the kept offset would be wrong.
             a.table()->alterStructure({{"CITY", 'C', 20}, {"AGE", 'N', 3}, {"NOTE", 'M'}, {"NAME", 'C', 10}, {"DAY", 'D', 8}});
         }},
        {"ALTER TABLE dropping a field", [](WorkArea& a) { a.table()->alterStructure({{"AGE", 'N', 3}, {"CITY", 'C', 20}}); }},
        {"ZAP",
         [](WorkArea& a) {
             a.table()->zap();
             a.goTop();
         }},
        {"closed and opened again under the same alias",
         [&](WorkArea&) {
             s.closeArea(1);
             otherTable("PEOPLE", 1);
         }},
        {"another area selected with the same names", [&](WorkArea&) { otherTable("OTHER", 2); }},
        {"the same table in another area moved to another window",
         [&](WorkArea& a) {
             // Both areas share one Table object. Reading record 2999 ("dave") through the second
             // must not alter what the first gives for record 2 ("Alice"), although they use the
             // same table.
             const int second = s.attach(a.table(), QStringLiteral("SECOND"), 0);
             s.area(second).go(kRecords - 1);
             s.area(second).value(0);
             s.select(1);
         }},
        {"a buffered edit of the current record",
         [](WorkArea& a) {
             // The edit stays in the buffer: the file still has "Alice" for this record while the
             // area must give "zed".
             a.setBuffering(Buffering::RowOptimistic);
             a.replace(u"NAME", Value("zed"));
         }},
        {"a buffered new record",
         [](WorkArea& a) {
             // The new record is in the buffer and not yet in the table, so there are no stored
             // bytes to read for it. DAY and NOTE are given no value.
             a.setBuffering(Buffering::TableOptimistic);
             a.appendValues({Value("bob"), Value("new"), Value(41)});
         }},
        {"the end of the file",
         [](WorkArea& a) {
             a.goBottom();
             a.skip(1);
         }},
        {"a deleted record under SET DELETED",
         [&](WorkArea& a) {
             // The record number stays the same; what changes is the deletion mark, and with it
             // DELETED().
             a.deleteRecord();
             s.settings.deleted = true;
         }},
        {"a relation moving the child", [](WorkArea& a) { a.go(6); },
         [&](WorkArea& a) {
             s.createCursor("cities", {{"CITY", 'C', 20}, {"LAND", 'C', 10}}, 3);
             for (int i = 0; i < 7; ++i)
                 s.current().appendValues({Value(QStringLiteral("city %1").arg(i)), Value(QStringLiteral("land %1").arg(i))});
             // The tag has to exist before the relation that looks up CITY through it. Moving the
             // parent from record 2 to 6 then takes the child from "city 1" to "city 5", and
             // cities.LAND from "land 1" to "land 5".
             s.current().indexOn("CITY", "CITY");
             s.select(1);
             a.setRelation("CITY", 3);
             a.go(2);
         }},
        {"another data session",
         [&](WorkArea&) {
             // s still refers to the first session; otherTable asks for the current session itself
             // and so fills the new one.
             session = newDataSession();
             setCurrentSession(session);
             otherTable("PEOPLE", 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TearDown();
        SetUp();
        // Taken again after each SetUp, because the areas were closed in between.
        WorkArea& a = people();
        a.go(2);
        if (c.before)
            c.before(a);
        std::vector<std::unique_ptr<lang::Expression>> bound;
        for (const char* t : texts) {
            bound.push_back(std::make_unique<lang::Expression>(QString::fromUtf8(t)));
            // The result is dropped: this evaluation is there so that the change below meets
            // fields already found.
            outcome(*bound.back()); // finds its fields
        }
        c.run(a);
        for (size_t i = 0; i < bound.size(); ++i)
            EXPECT_EQ(outcome(*bound[i]), outcome(lang::Expression(QString::fromUtf8(texts[i])))) << texts[i];
        // The fields themselves as the work area reads them, apart from the
        // expression language.
        if (WorkArea& current = currentSession().current(); current.isUsed())
            for (size_t i = 0; i < bound.size(); ++i)
                if (QString name = QString::fromUtf8(texts[i]); current.table()->fieldIndex(name) >= 0) {
                    // Texts that are more than a bare field name have no index in the table and
                    // are passed over. This catches an error that kept and new expressions would
                    // share.
                    EXPECT_EQ(outcome(*bound[i]), outcome([&] { return current.value(name); })) << texts[i];
                }
        if (session) {
            // Switches back before the release, so the session being released is not the current
            // one.
            setCurrentSession(1);
            releaseDataSession(session);
            session = 0;
            // The session the expressions were bound in is gone: the default one again.
            for (size_t i = 0; i < bound.size(); ++i)
                EXPECT_EQ(outcome(*bound[i]), outcome(lang::Expression(QString::fromUtf8(texts[i])))) << texts[i];
        }
    }
}

// SCAN FOR and LOCATE count and find what the general SKIP and a fresh
// evaluation per record find, with the conditions' fields changed by the
// body, deleted records hidden, a filter, a tag, buffered records, and a
// SKIP in the body.
TEST_F(FieldBinding, ScansFindWhatTheGeneralSkipFinds)
{
    DataSession& s = currentSession();
    struct Case {
        const char* setup;
        std::function<void(WorkArea&)> prepare;
        std::function<void(WorkArea&)> body; // runs on each record found
        // Such a body leaves the table different from what the condition was first tested on, so a
        // later LOCATE could rightly find other records.
        bool bodyMoves = false;              // the body changes records or moves: LOCATE is not compared
    };
    const auto none = [](WorkArea&) {};
    const Case cases[] = {
        {"plain", none, none},
        {"REPLACE of the condition's field in the body", none,
         [](WorkArea& a) { a.replace(u"NAME", Value("dave")); }, true},
        {"SET DELETED with deleted records",
         [&](WorkArea& a) {
             // Marks records 1, 4, 7 and so on to 2998, 1000 in all. These are the ones named
             // "bob" and "carol", so upper(NAME) = 'BOB' must still find "BOB" but no "bob".
             for (int r = 1; r <= kRecords; r += 3) {
                 a.go(r);
                 a.deleteRecord();
             }
             s.settings.deleted = true;
         },
         none},
        {"SET FILTER", [](WorkArea& a) { a.setFilter("AGE < 45"); }, none},
        {"a controlling tag", [](WorkArea& a) { a.indexOn("CITY", "CITY"); }, none},
        {"buffered records",
         [](WorkArea& a) {
             a.setBuffering(Buffering::TableOptimistic);
             // Record 4 was "carol", dated 2007-12-28: as "bob" it meets the second condition but
             // not the first, which needs a later day. The appended record meets both.
             a.go(4);
             a.replace(u"NAME", Value("bob"));
             a.appendValues({Value("bob"), Value("new"), Value(41), Value(QDate(2008, 2, 1))});
         },
         none},
        {"SKIP in the body", none, [](WorkArea& a) { a.skip(1); }, true},
    };
    const char* conditions[] = {"upper(NAME) = 'BOB' and DAY >= {^2007-12-30}", "NAME = 'bob' or AGE > 60", "'Z' $ upper(NAME)"};
    for (const Case& c : cases)
        for (const char* condition : conditions) {
            SCOPED_TRACE(std::string(c.setup) + ": " + condition);
            // The general way: SKIP 1 and the condition parsed afresh on each record.
            std::vector<int> expected;
            {
                TearDown();
                SetUp();
                WorkArea& a = people();
                c.prepare(a);
                // The body runs before the loop's own SKIP, so with a SKIP in the body the record
                // after each match is passed over untested.
                for (a.goTop(); !a.eof(); a.skip(1))
                    if (lang::Expression(QString::fromLatin1(condition)).evaluate().toBool()) {
                        expected.push_back(a.recNo());
                        c.body(a);
                        // A SKIP in the body may already have reached the end of the file; leaving
                        // here avoids another SKIP from there.
                        if (a.eof())
                            break;
                    }
            }
            // The first pass may have changed its copy, so the scan gets a new one prepared in the
            // same way.
            TearDown();
            SetUp();
            WorkArea& a = people();
            c.prepare(a);
            std::vector<int> found;
            a.scan(
                [&] {
                    found.push_back(a.recNo());
                    c.body(a);
                    return true;
                },
                QString::fromLatin1(condition));
            EXPECT_EQ(found, expected);
            // LOCATE and CONTINUE from a work area that is not selected.
            s.createCursor("elsewhere", {{"NAME", 'C', 5}}, 2);
            // Read after the cursor is made, since that is a change of the session; from here on
            // nothing but LOCATE runs.
            const quint64 generation = s.generation();
            std::vector<int> located;
            if (c.bodyMoves)
                continue;
            // The first call searches from the start, and those with true go on after the record
            // last found, as CONTINUE does.
            for (bool more = s.area(1).locate(QString::fromLatin1(condition)); more;
                 more = s.area(1).locate(QString::fromLatin1(condition), true))
                located.push_back(s.area(1).recNo());
            EXPECT_EQ(located, expected);
            EXPECT_EQ(s.generation(), generation) << "evaluating in another area changed the session";
            // The search ran in area 1, yet the area selected by making the cursor must still be
            // selected.
            EXPECT_EQ(s.selected(), 2);
        }
}

// AND and OR of comparisons on stored bytes give what the general path
// gives, record by record: short-circuits, a right side that is no
// comparison, .NULL., a mismatch, text beyond ASCII, the end of the file.
TEST_F(FieldBinding, LogicalOperatorsOnStoredBytesGiveTheGeneralResults)
{
    const char* forms[] = {"%1 = 'bob' and %2 >= {^2008-01-01}",
                           "%1 = 'bob' or %2 >= {^2008-01-01}",
                           "%1 <> 'bob' and 'o' $ %1",
                           "'B' $ upper(%1) or %2 < {^2007-12-28}",
                           "%1 = 'bob' and AGE > 40",
                           "%1 = 'bob' or AGE > 40",
                           "%1 = 'bob' and 1",
                           "%1 = 'bob' or 1",
                           "%1 = 'bob' and .NULL.",
                           "%1 = 'bob' or .NULL.",
                           "%2 > {^2008-01-01} and %1 = 'bob' and 'b' $ %1",
                           "(%1 = 'bob' or %1 = 'dave') and %2 < {^2008-01-10}",
                           "%1 = 'Zoë' or %2 = {^2007-12-26}"};
    WorkArea& a = people();
    for (const char* form : forms) {
        const QString text = QString::fromUtf8(form);
        const lang::Expression stored(text.arg(QStringLiteral("NAME"), QStringLiteral("DAY")));
        // Adding '' or 0 leaves the value alone, but the operand is no longer a bare field, so the
        // comparison cannot be made on stored bytes. For "%1 = 'bob' and 1", record 1 reaches the
        // right side and record 2 stops at the left; both forms must agree in each case.
        const lang::Expression general(text.arg(QStringLiteral("NAME+''"), QStringLiteral("DAY+0")));
        // Names repeat every 6 records and days every 20, so 60 records hold every pairing of the
        // two. Both expressions are kept across the records and must follow the moves.
        for (a.goTop(); a.recNo() <= 60; a.skip(1))
            EXPECT_EQ(outcome(stored), outcome(general)) << form << " record " << a.recNo();
        a.goBottom();
        // Past the last record there are no bytes of a current record, so both must agree on the
        // empty values there.
        a.skip(1);
        EXPECT_EQ(outcome(stored), outcome(general)) << form << " at the end";
    }
}

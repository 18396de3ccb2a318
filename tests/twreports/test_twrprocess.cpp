// The processing of a raw result cursor into the cursor a report prints:
// summaries with group counts, date buckets, logicals, blanks for nulls,
// padding, NUL characters in memos, output expressions that fail, the column
// mode of a report's own query script and the QUERY dump.

#include "twreports/twrdataengine.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"

#include "tests/support/testsupport.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

using xb::Value;

namespace {

// The report properties the processing reads.
class Report : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lSummary MEMBER lSummary)
    Q_PROPERTY(bool lAdvance MEMBER lAdvance)
    Q_PROPERTY(QString cOutput MEMBER cOutput)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)
    Q_PROPERTY(xb::Value oSortCollection MEMBER oSortCollection)
public:
    // The defaults describe a detail report shown in the preview. A test that wants a summary sets
    // lSummary before process(), and SetUp fills in the fields collection.
    bool lSummary = false;
    bool lAdvance = false;
    QString cOutput = QStringLiteral("PREVIEW");
    Value oFieldsCollection = Value::null();
    Value oSortCollection = Value::null();
};

// One report column as the tests write it, filled by position, so a new member belongs at the end.
// Left-out members keep their defaults: {"AMOUNT", "N", 10, 2, 0, "S"} is a number of length 10
// with 2 decimals, in no group and summed.
struct Col {
    const char* name;
    const char* type;
    int length = 10;
    int decimals = 0;
    int group = 0;
    // "S" sums and "A" averages; "M", "Q" and "Y" turn a date into its month, quarter or year. "N"
    // is no total, and a summary drops such a column unless it is a group.
    const char* total = "N";
    const char* outputExpr = "";
    const char* format = "";
    bool groupCount = false;
};

// Drives ProcessCursor without a query or a printed report. A test calls raw() for the input
// cursor, columns() for the report's fields, then process(), and reads the outcome through rows(),
// names() or result(). The fields collection, the session and the two cursor names on the engine
// are shared by these steps.
struct ProcessTest : ::testing::Test {
    xb::ObjectRef engineRef;
    // A plain pointer to the object engineRef holds, as rep is to that of reportRef; each pair has
    // to be set together.
    TWDataEngine* engine = nullptr;
    xb::Ref<TWRFieldCollection> fields;
    xb::Ref<Report> reportRef;
    Report* rep = nullptr;

    void SetUp() override
    {
        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        ASSERT_NE(engine, nullptr);
        fields = xb::create<TWRFieldCollection>();
        reportRef = xb::create<Report>();
        rep = reportRef.get();
        // The report refers to the same collection that add() fills later, so columns added after
        // SetUp are seen by process(), and fields->Clear() is enough to start over.
        rep->oFieldsCollection = Value(fields);
    }
    void TearDown() override
    {
        // The cursor names are the same in each test and the session is not part of the fixture,
        // so both cursors are closed here. The lookup comes first because some tests have already
        // closed the raw cursor themselves.
        xb::DataSession& s = xb::currentSession();
        for (const QString& a : {engine->m_cCursor, engine->m_cCursor2})
            if (!a.isEmpty() && s.findAlias(a))
                s.closeAlias(a);
    }

    // The raw cursor as fetched: its columns and rows.
    void raw(const QList<xb::FieldDef>& defs, const QList<QList<Value>>& rows)
    {
        // Only RAWDATA is created here; RESULT is just the name under which process() leaves its
        // outcome and result() looks it up. Each row must list its values in the order of defs.
        engine->m_cCursor = QStringLiteral("RAWDATA");
        engine->m_cCursor2 = QStringLiteral("RESULT");
        auto t = xb::Table::createCursor(engine->m_cCursor, defs);
        for (const auto& r : rows)
            t->append(r);
        xb::DataSession& s = xb::currentSession();
        // The filled cursor is attached under the alias the engine was given and left as the
        // selected work area.
        s.select(s.attach(t, engine->m_cCursor, 0));
    }

    // Fills in a field as the report would hold it. For the name NAME the field is T.NAME, its
    // cursor column NAME and its caption "Caption of NAME", which the error message of a failing
    // expression quotes. The field is returned so that a test can set further properties or read
    // what the processing wrote back.
    QObject* add(const Col& c, int order)
    {
        const QString name = QStringLiteral("T.") + QString::fromLatin1(c.name);
        QObject* f = fields->AddItem(Value(name)).toObject();
        xb::setProperty(f, u"cFieldName", Value(name));
        xb::setProperty(f, u"cAlias", Value(QStringLiteral("T")));
        xb::setProperty(f, u"cCursorFieldName", Value(QString::fromLatin1(c.name)));
        xb::setProperty(f, u"cCaption", Value(QStringLiteral("Caption of ") + QString::fromLatin1(c.name)));
        xb::setProperty(f, u"cFieldType", Value(QString::fromLatin1(c.type)));
        xb::setProperty(f, u"nFieldLen", Value(c.length));
        xb::setProperty(f, u"nFieldDec", Value(c.decimals));
        xb::setProperty(f, u"nOrder", Value(order));
        xb::setProperty(f, u"nGroup", Value(c.group));
        xb::setProperty(f, u"cTotalType", Value(QString::fromLatin1(c.total)));
        xb::setProperty(f, u"cOutputExpr", Value(QString::fromLatin1(c.outputExpr)));
        xb::setProperty(f, u"cFormat", Value(QString::fromLatin1(c.format)));
        xb::setProperty(f, u"lGroupCount", Value(c.groupCount));
        return f;
    }
    // Adds the columns in list order with nOrder counting from 1. The count restarts with each
    // call while the collection keeps its items, so a second set in one test needs fields->Clear()
    // first. The returned list runs parallel to cols.
    QList<QObject*> columns(const QList<Col>& cols)
    {
        QList<QObject*> out;
        int order = 0;
        for (const Col& c : cols)
            out << add(c, ++order);
        return out;
    }

    // On false the reason is in the engine's m_cErrorMessage, which is why the asserts print it.
    bool process() { return engine->ProcessCursor(Value(reportRef)); }

    // Null when there is no result cursor; rows() and names() then give an empty list, so a
    // compare fails instead of crashing.
    xb::WorkArea* result() { return xb::currentSession().findAlias(engine->m_cCursor2); }
    // The processed rows, each column as a text, sorted for a stable compare.
    QStringList rows()
    {
        xb::WorkArea* a = result();
        QStringList out;
        // Record numbers start at 1.
        for (int r = 1; a && r <= a->recordCount(); ++r) {
            a->go(r);
            QStringList cells;
            for (int c = 0; c < a->table()->fieldCount(); ++c) {
                const Value v = a->value(c);
                // Text keeps its padding, so North in a column of width 6 reads "North ". Anything
                // else that is not null goes through a double printed with at most six significant
                // digits: 4.0 gives "4", and a longer number would be rounded.
                cells << (v.isNull() ? QStringLiteral(".NULL.") : v.isText() ? v.toString() : QString::number(v.toDouble()));
            }
            out << cells.join(u'|');
        }
        // Expected lists must therefore be in sorted order too, with blank groups ahead of filled
        // ones. The order of the records in the cursor is not checked.
        out.sort();
        return out;
    }
    QStringList names()
    {
        QStringList out;
        if (xb::WorkArea* a = result())
            for (const auto& d : a->table()->fields())
                out << d.name;
        return out;
    }
};

// A column that accepts nulls, for raw rows that hold one or to send a column through the path for
// nullable data.
xb::FieldDef nullable(const char* name, char type, int width, int dec = 0)
{
    xb::FieldDef d(name, type, width, dec);
    d.nullable = true;
    return d;
}

Value txt(const char* s) { return Value(QString::fromLatin1(s)); }

TEST_F(ProcessTest, SummaryGroupsByRegionWithSumsAndGroupCount)
{
    // Raw columns that may hold nulls go through the first select; those
    // that cannot are grouped as they stand.
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted);
        // columns() would otherwise add the second pass's fields to those of the first.
        fields->Clear();
        const auto def = [&](const char* name, char type, int width, int dec = 0) {
            // The flag switches two things at once: whether the raw columns are nullable, and
            // whether REGION asks for a group count. Both passes must give the same columns and
            // rows.
            return counted ? nullable(name, type, width, dec) : xb::FieldDef(name, type, width, dec);
        };
        raw({def("REGION", 'C', 6), def("AMOUNT", 'N', 10, 2), def("NOTE", 'C', 10)},
            {{txt("North"), Value(10.5), txt("a")}, {txt("South"), Value(4.0), txt("b")},
             {txt("North"), Value(2.0), txt("c")}});
        rep->lSummary = true;
        const auto f = columns({{"REGION", "C", 6, 0, 1, "N", "", "", counted},
                                {"AMOUNT", "N", 10, 2, 0, "S"},
                                {"NOTE", "C", 10, 0, 0, "N"}});
        ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
        // In a summary the columns that reach the result have status 1, the group column included,
        // and the dropped NOTE has 0.
        EXPECT_EQ(f[0]->property("nCursorStatus").toInt(), 1);
        EXPECT_EQ(f[1]->property("nCursorStatus").toInt(), 1);
        EXPECT_EQ(f[2]->property("nCursorStatus").toInt(), 0);
        // Every summary row carries the number of records it stands for,
        // whether a group shows it or not: totals over records need it.
        EXPECT_EQ(names(), (QStringList{"REGION", "AMOUNT", "GROUPCOUNT"}));
        // North is 10.5 + 2.0 = 12.5 from two records, South 4 from one.
        EXPECT_EQ(rows(), (QStringList{"North |12.5|2", "South |4|1"}));
        // The raw cursor is kept for the next run.
        xb::WorkArea* kept = xb::currentSession().findAlias(engine->m_cCursor);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->recordCount(), 3);
        // The next pass creates a cursor of the same name.
        xb::currentSession().closeAlias(engine->m_cCursor);
    }
}

TEST_F(ProcessTest, DetailReportKeepsEveryColumnAndMarksGroupHeadings)
{
    raw({xb::FieldDef("REGION", 'C', 6), xb::FieldDef("AMOUNT", 'N', 10, 2)},
        {{txt("North"), Value(10.5)}, {txt("South"), Value(4.0)}});
    const auto f = columns({{"REGION", "C", 6, 0, 1}, {"AMOUNT", "N", 10, 2}});
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    // Without a summary the group column gets status 2 and a plain column 1. No row is merged and
    // no GROUPCOUNT is added.
    EXPECT_EQ(f[0]->property("nCursorStatus").toInt(), 2);
    EXPECT_EQ(f[1]->property("nCursorStatus").toInt(), 1);
    EXPECT_EQ(rows(), (QStringList{"North |10.5", "South |4"}));
}

TEST_F(ProcessTest, ColumnWithoutTotalBeforeTheGroupShiftsItsPosition)
{
    // NOTE (total "N") is dropped, so REGION is the first column of the
    // grouping select; a wrong position would group by AMOUNT.
    raw({xb::FieldDef("NOTE", 'C', 4), xb::FieldDef("REGION", 'C', 6), xb::FieldDef("AMOUNT", 'N', 8)},
        {{txt("x"), txt("North"), Value(1)}, {txt("y"), txt("North"), Value(2)}, {txt("z"), txt("South"), Value(2)}});
    rep->lSummary = true;
    columns({{"NOTE", "C", 4}, {"REGION", "C", 6, 0, 1}, {"AMOUNT", "N", 8, 0, 0, "S"}});
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    // North is 1 + 2 = 3 over two records and South 2 over one. Grouped by AMOUNT instead, the two
    // records with 2 would fall together, so the mistake shows.
    EXPECT_EQ(rows(), (QStringList{"North |3|2", "South |2|1"}));
}

TEST_F(ProcessTest, DateBucketsByMonthQuarterAndYear)
{
    // 15 March 2004 gives the month "2004-03", the quarter "2004-1" or the number 2004. The null
    // date forms a group of its own: blanks as wide as the text, seven for a month and six for a
    // quarter, or 0 for a year.
    const struct {
        const char* code;
        const char* outputType;
        QStringList expected;
    } cases[] = {
        {"M", "C", {"       |1", "2004-03|1"}},
        {"Q", "C", {"      |1", "2004-1|1"}},
        {"Y", "N", {"0|1", "2004|1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fields->Clear();
        raw({nullable("DAY", 'D', 8)}, {{Value(QDate(2004, 3, 15))}, {Value::null(xb::Type::Date)}});
        const auto f = columns({{"DAY", "D", 8, 0, 1, c.code}});
        rep->lSummary = true;
        ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
        // The test never sets cOutputType; the processing writes it back to the field, text for
        // month and quarter and numeric for the year.
        EXPECT_EQ(f[0]->property("cOutputType").toString(), QString::fromLatin1(c.outputType));
        EXPECT_EQ(rows(), c.expected);
        xb::currentSession().closeAlias(engine->m_cCursor);
    }
}

// A summary of history rows as the shipped one: the user, the month of a
// date column through the dictionary's date expression, and minutes
// computed from typed durations, summed. The groups, their months (a null
// date in the blank month), sums and counts come out of the one pass over
// the raw rows as they did from the converted rows.
TEST_F(ProcessTest, SummaryOfComputedColumnsGroupsByUserAndMonth)
{
    raw({xb::FieldDef("USERID", 'C', 6), nullable("ONDATE", 'D', 8), xb::FieldDef("DURATION", 'C', 8)},
        {{txt("ANN"), Value(QDate(2024, 1, 5)), txt("01:30")},
         {txt("ANN"), Value(QDate(2024, 1, 20)), txt("2")},
         {txt("BOB"), Value::null(xb::Type::Date), txt("0:45")},
         {txt("ANN"), Value(QDate(2024, 2, 1)), txt(" 3")},
         {txt("BOB"), Value(QDate(2024, 1, 2)), txt("")}});
    rep->lSummary = true;
    // A duration with a colon is hours and minutes, one without is hours: "01:30" gives 1 * 60 +
    // 30 = 90 and "2" gives 120, so ANN has 210 in January. " 3" gives 180, "0:45" gives 45 and an
    // empty text 0.
    const auto f = columns(
        {{"USERID", "C", 6, 0, 1},
         {"ONDATE", "D", 8, 0, 2, "M", "iif(isnull(T.ONDATE), {}, iif(vartype(T.ONDATE) = 'D', T.ONDATE, ttod(T.ONDATE)))"},
         {"DURATION", "C", 8, 0, 0, "S",
          "iif(':' $ T.DURATION, val(left(T.DURATION, at(':', T.DURATION) - 1)) * 60 + val(substr(T.DURATION, "
          "at(':', T.DURATION) + 1)), round(val(T.DURATION) * 60, 0))"}});
    // The raw column is text but its expression yields a number, so the output type and length
    // have to be given explicitly.
    xb::setProperty(f[2], u"cOutputType", Value(QStringLiteral("N")));
    xb::setProperty(f[2], u"nOutputLen", Value(8));
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(rows(), (QStringList{"ANN   |2024-01|210|2", "ANN   |2024-02|180|1", "BOB   |       |45|1",
                                   "BOB   |2024-01|0|1"}));
    // A sum is as wide as a sum over a column is (the writers' schemas and
    // widths follow it), an average keeps at least four decimals.
    const auto layout = result()->table()->fields();
    // The group count is the fourth column, after the three of the report, which puts the sum at
    // index 2.
    ASSERT_EQ(layout.size(), 4);
    EXPECT_EQ(layout[2].width, 20);
    EXPECT_EQ(layout[2].decimals, 0);
    // Only the fields are replaced. The raw cursor outlives process(), so the second run reads the
    // same rows again.
    fields->Clear();
    const auto g = columns({{"USERID", "C", 6, 0, 1},
                            {"DURATION", "C", 8, 0, 0, "A", "val(T.DURATION) * 60"}});
    xb::setProperty(g[1], u"cOutputType", Value(QStringLiteral("N")));
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    const auto averaged = result()->table()->fields();
    EXPECT_EQ(averaged[1].width, 20);
    EXPECT_EQ(averaged[1].decimals, 4);
}

TEST_F(ProcessTest, ValuesAreConvertedBlankedAndPadded)
{
    // The length is given because the NUL in the middle would otherwise end the text after "one".
    QByteArray memo("one\0two", 7);
    raw({nullable("WHEN", 'T', 8), xb::FieldDef("ACTIVE", 'N', 1), nullable("PRICE", 'N', 8, 2),
         xb::FieldDef("NAME", 'C', 5), xb::FieldDef("NOTES", 'M', 4)},
        {{Value::null(xb::Type::DateTime), Value(1), Value::null(xb::Type::Numeric), txt("ab"),
          Value(QString::fromLatin1(memo), xb::Type::Memo)},
         {Value(QDateTime(QDate(2005, 6, 1), QTime(10, 30))), Value(0), Value(3.5), txt("cd"),
          Value(QStringLiteral("x"), xb::Type::Memo)}});
    // Each column meets one conversion: a format on a date and time, a number reported as a
    // logical, a null number, an expression with a longer output than its source, and a memo with
    // a NUL.
    columns({{"WHEN", "T", 8, 0, 0, "N", "", "YS"},
             {"ACTIVE", "L", 1},
             {"PRICE", "N", 8, 2},
             {"NAME", "C", 12, 0, 0, "N", "upper(T.NAME)"},
             {"NOTES", "M", 10}});
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    xb::WorkArea* a = result();
    // The result is read by record and field here, not through rows(), because field types and
    // emptiness would be lost in the text form. The records keep the raw order.
    ASSERT_EQ(a->recordCount(), 2);
    a->go(1);
    // With this format the date and time column becomes a plain date column, and its null an empty
    // date.
    EXPECT_EQ(a->table()->fields()[0].type, 'D');
    EXPECT_TRUE(a->value(u"WHEN").isEmpty());
    EXPECT_EQ(a->value(u"ACTIVE").toString(), QStringLiteral("Y"));
    EXPECT_FALSE(a->value(u"PRICE").isNull());
    // The null price has become a real zero: the value is no longer null and the column keeps its
    // width of 8 with 2 decimals.
    EXPECT_EQ(a->value(u"PRICE").toDouble(), 0.0);
    EXPECT_EQ(a->table()->fields()[2].width, 8);
    EXPECT_EQ(a->table()->fields()[2].decimals, 2);
    // "ab" from a column of width 5 is raised to "AB" and padded to the report's length of 12.
    EXPECT_EQ(a->value(u"NAME").toString(), QStringLiteral("AB          "));
    // The NUL is removed, not replaced by a blank: seven characters become six.
    EXPECT_EQ(a->value(u"NOTES").toString(), QStringLiteral("onetwo"));
    a->go(2);
    EXPECT_EQ(a->value(u"WHEN").toDate(), QDate(2005, 6, 1));
    EXPECT_EQ(a->value(u"ACTIVE").toString(), QStringLiteral("N"));
    EXPECT_EQ(a->value(u"PRICE").toDouble(), 3.5);
}

TEST_F(ProcessTest, FailingOutputExpressionFallsBackOrFails)
{
    raw({xb::FieldDef("NAME", 'C', 5)}, {{txt("ab")}});
    columns({{"NAME", "C", 5, 0, 0, "N", "nosuchfunction(T.NAME)"}});
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    // NAME exists in the raw cursor, so its raw value stands in for the expression that fails.
    EXPECT_EQ(rows(), QStringList{"ab   "});

    fields->Clear();
    columns({{"GONE", "C", 5, 0, 0, "N", "nosuchfunction(T.GONE)"}});
    // GONE has no raw column to fall back on, so the run fails and the message names the field by
    // its caption.
    EXPECT_FALSE(process());
    EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_INVALID_OUTPUT_EXPR"), {QStringLiteral("Caption of GONE")}));
}

TEST_F(ProcessTest, OwnQueryScriptKeepsUnknownColumnsWithBlanks)
{
    // The statement is not run here; the rows still come from raw(). It makes the report one with
    // a query script of its own, whose extra columns are kept.
    engine->m_cSQLSelect = QStringLiteral("select * from somewhere into cursor x");
    raw({xb::FieldDef("REGION", 'C', 6), nullable("EXTRA", 'N', 6, 1), nullable("TAG", 'C', 3)},
        {{txt("North"), Value::null(xb::Type::Numeric), Value::null(xb::Type::Character)}});
    columns({{"REGION", "C", 6}});
    ASSERT_TRUE(process()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(names(), (QStringList{"REGION", "EXTRA", "TAG"}));
    // EXTRA and TAG have no report field, yet they follow REGION in raw order, and their nulls
    // become 0 and three blanks.
    EXPECT_EQ(rows(), QStringList{"North |0|   "});
}

TEST_F(ProcessTest, QueryMarkerDumpsTheRawDataPrivately)
{
    const QDir app(xb::programFolder());
    const QString marker = app.filePath(QStringLiteral("QUERY.TXT"));
    QFile m(marker);
    // An empty file is enough; its presence in the program folder asks for the dump.
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.close();
    raw({xb::FieldDef("REGION", 'C', 6)}, {{txt("North")}, {txt("South")}});
    columns({{"REGION", "C", 6}});
    const bool ok = process();
    // Removed before the outcome is asserted, so that a failure cannot leave the marker behind and
    // make later runs dump their data.
    QFile::remove(marker);
    ASSERT_TRUE(ok) << engine->m_cErrorMessage.toStdString();
    const QString dump = app.filePath(QStringLiteral("QUERY.dbf"));
    ASSERT_TRUE(QFile::exists(dump));
    // The dump holds report data, so neither the group nor others may read or write it.
    EXPECT_EQ(QFile::permissions(dump) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    auto t = xb::Table::open(dump);
    EXPECT_EQ(t->recordCount(), 2);
    t->close();
    QFile::remove(dump);
}

} // namespace

#include "test_twrprocess.moc"

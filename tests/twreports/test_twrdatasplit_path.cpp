// The per-table path over two local tables: the statement each table's own
// database receives, conditions kept for the local step, the names of the
// per-table cursors, memo columns cut back, and the clean-up after a failure.

#include "twreports/twrdataengine.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"
#include "twreports/twrodbcsource.h"
#include "twreports/twrqueryscript.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "platform/lang/settings.h"
#include "platform/odbc/odbc.h"
#include "platform/sql/connection.h"

#include "tests/support/pgserver.h"
#include "tests/twreports/pgsource.h"
#include "tests/twreports/metafixture.h"

#include <QDir>

using xb::Value;
using namespace twtest;

namespace {

// A local-table source that records the statements it runs, and can be
// told to fail one that names a table.
class RecordingSource : public TWRDataSourceNative {
    Q_OBJECT
public:
    QStringList sent;
    QString failOn;
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override
    {
        sent << tcSelect;
        if (!failOn.isEmpty() && tcSelect.contains(failOn)) {
            m_cErrorMessage = QStringLiteral("refused");
            return false;
        }
        return TWRDataSourceNative::SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
    }
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override
    {
        sent << tcSelect;
        return TWRDataSourceNative::SelectFromAnyTables(tcSelect, tcCursor);
    }
};

struct PathTest : MetaFixture {
    xb::ObjectRef engineRef;
    TWDataEngine* engine = nullptr;
    xb::Ref<RecordingSource> source;
    QString tables;
    bool remoteHistory = false; // CONTHIST in a database of its own
    bool lookupFields = false;  // fields whose values come from elsewhere

    void SetUp() override
    {
        MetaFixture::SetUp();
        tables = dir.filePath(QStringLiteral("tables"));
        QDir().mkpath(tables);
        makeDictionary();
        if (remoteHistory)
            add(alias, {{"RECTYPE", Value(QStringLiteral("D"))}, {"OBJECTNAME", Value(QStringLiteral("Remote"))}});
        xb::WorkArea* m = xb::currentSession().findAlias(alias);
        for (int r = 1; r <= m->table()->recordCount(); ++r) {
            m->go(r);
            const QString type = m->value(u"RECTYPE").toString();
            const bool history = m->value(u"OBJECTNAME").toString().trimmed() == u"CONTHIST";
            if (type == u"C")
                m->replace(u"DATABASE", Value(QString::fromLatin1(history && remoteHistory ? "Remote" : "Main")));
            if (type == u"D") {
                m->replace(u"ALIASCAP", Value(QStringLiteral("NATIVE")));
                m->replace(u"FIELDEXPR", Value(tables, xb::Type::Memo));
                m->replace(u"REPORTABLE", Value(m->value(u"OBJECTNAME").toString().trimmed() == u"Main"));
            }
        }
        field(alias, QStringLiteral("CONTACT1.ID"), QStringLiteral("Id"), {{"ORDER", Value(3)}});
        field(alias, QStringLiteral("CONTHIST.ID"), QStringLiteral("Id"), {{"ORDER", Value(3)}});
        field(alias, QStringLiteral("CONTACT1.REGION"), QStringLiteral("Region"),
              {{"FIELDTYPE", Value(QStringLiteral("N"))}, {"ORDER", Value(4)}});
        field(alias, QStringLiteral("CONTACT1.BIGREG"), QStringLiteral("Region x 10"),
              {{"FIELDTYPE", Value(QStringLiteral("N"))}, {"ORDER", Value(5)}, {"CALCULATED", Value(true)},
               {"CALCFIELDS", Value(QStringLiteral("CONTACT1.REGION"), xb::Type::Memo)},
               {"OUTPUTEXPR", Value(QStringLiteral("CONTACT1.REGION*10"), xb::Type::Memo)}});
        field(alias, QStringLiteral("CONTACT1.UCITY"), QStringLiteral("City in capitals"),
              {{"FIELDLEN", Value(10.0)}, {"ORDER", Value(6)}, {"CALCULATED", Value(true)},
               {"CALCFIELDS", Value(QStringLiteral("CONTACT1.CITY"), xb::Type::Memo)},
               {"OUTPUTEXPR", Value(QStringLiteral("upper(CONTACT1.CITY)"), xb::Type::Memo)}});
        if (lookupFields) {
            // A constant worked out from the region, a city with its own
            // value control, and a field that looks up the city.
            field(alias, QStringLiteral("CONTACT1.FIVE"), QStringLiteral("Five"),
                  {{"FIELDTYPE", Value(QStringLiteral("N"))}, {"ORDER", Value(7)}, {"CALCULATED", Value(true)},
                   {"CALCFIELDS", Value(QStringLiteral("CONTACT1.REGION"), xb::Type::Memo)},
                   {"OUTPUTEXPR", Value(QStringLiteral("5+0*CONTACT1.REGION"), xb::Type::Memo)}});
            field(alias, QStringLiteral("CONTACT1.CITY"), QStringLiteral("City"),
                  {{"ORDER", Value(8)}, {"CLASS", Value(QStringLiteral("TWCityPicker"), xb::Type::Memo)},
                   {"OUTPUTEXPR", Value(QStringLiteral("upper(CONTACT1.CITY)"), xb::Type::Memo)}});
            field(alias, QStringLiteral("CONTACT1.RELCITY"), QStringLiteral("Related city"),
                  {{"ORDER", Value(9)},
                   {"OUTPUTEXPR", Value(QStringLiteral("GetRelatedField( CONTACT1.CITY ,'CONTACT1','ID')"), xb::Type::Memo)}});
        }
        xb::currentSession().closeAlias(alias);

        auto a = xb::Table::create(tables + QStringLiteral("/CONTACT1.dbf"),
                                   {xb::FieldDef("ID", 'C', 4), xb::FieldDef("COMPANY", 'C', 20),
                                    xb::FieldDef("CITY", 'C', 10), xb::FieldDef("REGION", 'N', 3)});
        a->append({Value(QStringLiteral("1")), Value(QStringLiteral("beta")), Value(QStringLiteral("Bonn")), Value(1)});
        a->append({Value(QStringLiteral("2")), Value(QStringLiteral("Alpha")), Value(QStringLiteral("Aachen")), Value(10)});
        a->append({Value(QStringLiteral("3")), Value(QStringLiteral("gamma")), Value(QStringLiteral("Celle")), Value(1)});
        a->close();
        // REF is a memo in the file, a ten-character field in the dictionary.
        auto h = xb::Table::create(tables + QStringLiteral("/CONTHIST.dbf"),
                                   {xb::FieldDef("ID", 'C', 4), xb::FieldDef("REF", 'M', 4)});
        h->append({Value(QStringLiteral("1")), Value(QStringLiteral("call"), xb::Type::Memo)});
        h->append({Value(QStringLiteral("2")), Value(QStringLiteral("mail"), xb::Type::Memo)});
        h->append({Value(QStringLiteral("3")), Value(QStringLiteral("visit"), xb::Type::Memo)});
        h->close();

        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        engine->m_oLogger = Value(xb::ObjectRef(logger));
        engine->m_cMetaDataTable = file;
        ASSERT_TRUE(engine->SetupDataEnvironment());
        engine->m_lPerformJoins = true;
        auto* main = qobject_cast<TWRDatabase*>(engine->databases()->GetMainDatabase().toObject());
        source = xb::create<RecordingSource>();
        source->m_cDatabase = tables;
        source->m_cName = QStringLiteral("Main");
        source->m_lLocalData = true;
        main->m_oDataSource = Value(xb::ObjectRef(source));
    }
    void TearDown() override
    {
        source = {};
        if (engine)
            engine->Release();
        engineRef = xb::ObjectRef();
        MetaFixture::TearDown();
    }

    void addCondition(const QString& field, const QString& type, const QString& op, const Value& value,
                      const QString& connection = QString(), const QString& expression = QString())
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = field;
        c->m_cFieldExpr = field;
        c->m_cFieldType = type;
        c->m_nFieldLen = type == u"C" ? 20 : 3;
        c->m_cFieldDesc = field;
        c->m_cConnection = connection;
        c->setOperatorClass(op);
        // A stored condition whose value is an expression keeps its text.
        if (!expression.isEmpty())
            c->m_cValueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR"));
        c->setValues({expression.isEmpty() ? value : Value(expression)});
        c->m_lLocalData = false;
        c->CalcCondition();
        engine->query()->SaveCondition(Value(xb::ObjectRef(c)));
    }

    // A condition whose values name other fields.
    void addFieldCondition(const QString& field, const QString& type, const QString& op, const QStringList& compared,
                           const QString& connection = QString())
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = c->m_cFieldExpr = c->m_cFieldDesc = field;
        c->m_cFieldType = type;
        c->m_nFieldLen = type == u"C" ? 20 : 3;
        c->m_cConnection = connection;
        c->setOperatorClass(op);
        c->m_cValueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD"));
        QList<Value> values;
        for (const QString& name : compared)
            values << Value(name);
        c->setValues(values);
        c->m_lLocalData = false;
        c->CalcCondition();
        engine->query()->SaveCondition(Value(xb::ObjectRef(c)));
    }

    // The result's rows as "field|field" texts, trimmed, sorted.
    static QStringList rowsOf(const QString& cursor)
    {
        xb::WorkArea* a = xb::currentSession().findAlias(cursor);
        QStringList out;
        if (!a)
            return {QStringLiteral("<no cursor>")};
        for (int r = 1; r <= a->recordCount(); ++r) {
            a->go(r);
            QStringList values;
            for (int f = 0; f < a->table()->fieldCount(); ++f)
                values << a->value(a->table()->fields()[f].name).toString().trimmed();
            out << values.join(u'|');
        }
        out.sort();
        return out;
    }
    static bool openAlias(const QString& name) { return xb::currentSession().findAlias(name) != nullptr; }
};

const char* const JoinSelect =
    "select CONTACT1.COMPANY,CONTHIST.REF from CONTACT1 join CONTHIST on CONTACT1.ID=CONTHIST.ID";

TEST_F(PathTest, EachTableByItselfThenTheJoin)
{
    struct Case {
        QString where;                                   // appended to the statement
        std::function<void(PathTest&)> conditions;
        QStringList sent;                                // statements, last table first
        QStringList rows;
    } cases[] = {
        {"", {}, {"select REF,ID from CONTHIST", "select COMPANY,ID from CONTACT1"},
         {"Alpha|mail", "beta|call", "gamma|visit"}},
        // a plain condition goes to its table's server filter
        {" where CONTACT1.REGION = 1",
         [](PathTest& t) { t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(1)); },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1 where REGION=1"},
         {"beta|call", "gamma|visit"}},
        // an OR over two tables: both are read whole and the join filters
        {" where CONTACT1.REGION = 10 or CONTHIST.ID = '3'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(10));
             t.addCondition("CONTHIST.ID", "C", "TWOperatorEquals", Value(QStringLiteral("3")), QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"},
         {"Alpha|mail", "gamma|visit"}},
        // a condition on a calculated field becomes a local filter over its source field
        {" where CONTACT1.REGION*10 > 50",
         [](PathTest& t) { t.addCondition("CONTACT1.BIGREG", "N", "TWOperatorGreater", Value(50)); },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"},
         {"Alpha|mail"}},
        // an OR with a computed field keeps all of that table's conditions local
        {" where CONTACT1.REGION = 3 or CONTACT1.REGION*10 > 50",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(3));
             t.addCondition("CONTACT1.BIGREG", "N", "TWOperatorGreater", Value(50), QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"},
         {"Alpha|mail"}},
        // a value that is an expression is evaluated before it is sent
        {" where CONTACT1.REGION = 5+5",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(0), QString(),
                            QStringLiteral("5+5"));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1 where REGION=10"},
         {"Alpha|mail"}},
        // a connection that opens a parenthesis gets its ")" at the end
        {" where CONTACT1.REGION = 3 or (CONTACT1.REGION = 10)",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(3));
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(10), QStringLiteral(" or ("));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1 where REGION=3 or ( REGION=10)"},
         {"Alpha|mail"}},
    };
    for (Case& c : cases) {
        engine->query()->Clear();
        if (c.conditions)
            c.conditions(*this);
        source->sent.clear();
        const QString select = QString::fromLatin1(JoinSelect) + c.where;
        ASSERT_TRUE(engine->PerformQuery(select, QStringLiteral("RESULT")))
            << c.where.toStdString() << " " << engine->m_cErrorMessage.toStdString();
        QStringList sent = source->sent;
        for (QString& s : sent)
            s = s.simplified();
        EXPECT_EQ(sent, c.sent) << c.where.toStdString();
        EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), c.rows) << c.where.toStdString();
        // Local tables get cursors ending in CURSOR, and none stays open.
        EXPECT_FALSE(openAlias(QStringLiteral("CONTACT1CURSOR")));
        EXPECT_FALSE(openAlias(QStringLiteral("CONTHISTCURSOR")));
        EXPECT_FALSE(openAlias(QStringLiteral("_TEMPCURSOR")));
        // The memo comes back with the dictionary's width.
        xb::WorkArea* r = xb::currentSession().findAlias(QStringLiteral("RESULT"));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->table()->fields()[1].type, 'C');
        EXPECT_EQ(r->table()->fields()[1].width, 10);
        xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
}

TEST_F(PathTest, FailuresLeaveNoCursorBehind)
{
    // A refused table ends the path before the join; no per-table cursor stays.
    source->failOn = QStringLiteral("CONTACT1");
    EXPECT_FALSE(engine->PerformQuery(QString::fromLatin1(JoinSelect), QStringLiteral("RESULT")));
    EXPECT_EQ(engine->m_cErrorMessage, u"refused");
    EXPECT_EQ(source->sent.size(), 2);
    for (const char* name : {"RESULT", "CONTACT1CURSOR", "CONTHISTCURSOR", "_TEMPCURSOR"})
        EXPECT_FALSE(openAlias(QString::fromLatin1(name))) << name;

    // A failing final join reports the local engine's message.
    source->failOn.clear();
    EXPECT_FALSE(engine->PerformQuery(
        QStringLiteral("select NOSUCHFN(CONTACT1.COMPANY),CONTHIST.REF from CONTACT1 join CONTHIST on CONTACT1.ID=CONTHIST.ID"),
        QStringLiteral("RESULT")));
    EXPECT_TRUE(engine->m_cErrorMessage.contains(u"NOSUCHFN", Qt::CaseInsensitive))
        << engine->m_cErrorMessage.toStdString();
    for (const char* name : {"CONTACT1CURSOR", "CONTHISTCURSOR", "_TEMPCURSOR"})
        EXPECT_FALSE(openAlias(QString::fromLatin1(name))) << name;

    // A table named like the result cursor gets a cursor ending in CURSOR too.
    EXPECT_TRUE(engine->PerformQuery(QString::fromLatin1(JoinSelect), QStringLiteral("CONTACT1")))
        << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("CONTACT1")).size(), 3);
}

TEST_F(PathTest, FilterTextsShowEvaluatedValues)
{
    struct Case {
        const char* name;
        bool performJoins;         // false: the one-statement path is the candidate
        QString where;
        std::function<void(PathTest&)> conditions;
        QStringList shown;         // what the display text holds afterwards
        QStringList notShown;
        QString sentHolds;         // a statement sent to the source holds this
        QStringList rows;
    } cases[] = {
        {"per-table path", true, " where CONTACT1.REGION=5+5",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(0), QString(), QStringLiteral("5+5"));
         },
         {"10"}, {"5+5"}, "where REGION=10", {"Alpha|mail"}},
        {"one statement", false, " where CONTACT1.REGION=5+5",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(0), QString(), QStringLiteral("5+5"));
         },
         {"10"}, {"5+5"}, "CONTACT1.REGION=10", {"Alpha|mail"}},
        // a computed field's condition is evaluated on its way to the local filter
        {"local filter", false, " where CONTACT1.REGION*10>40+10",
         [](PathTest& t) {
             t.addCondition("CONTACT1.BIGREG", "N", "TWOperatorGreater", Value(0), QString(),
                            QStringLiteral("40+10"));
         },
         {"50"}, {"40+10"}, "select COMPANY,ID,REGION from CONTACT1", {"Alpha|mail"}},
        // the last evaluation failed: the texts stay as they were, and the
        // source refuses the expression it cannot evaluate
        {"failed evaluation", true, " where CONTACT1.REGION=5+5 and CONTACT1.REGION=nosuchfn()",
         [](PathTest& t) {
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(0), QString(), QStringLiteral("5+5"));
             t.addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(0), QStringLiteral(" and "),
                            QStringLiteral("nosuchfn()"));
         },
         {"5+5", "nosuchfn()"}, {}, "", {"<no cursor>"}},
    };
    for (Case& c : cases) {
        engine->query()->Clear();
        c.conditions(*this);
        TWQueryEngine* q = engine->query();
        q->CreateFilter();
        const QString displayBefore = q->m_cDisplay, filterBefore = q->m_cFilter;
        const xb::ArrayPtr stored = q->aQuery()->clone();
        engine->m_lPerformJoins = c.performJoins;
        source->sent.clear();
        const bool ok = engine->PerformQuery(QString::fromLatin1(JoinSelect) + c.where, QStringLiteral("RESULT"));
        EXPECT_EQ(ok, c.rows != QStringList{QStringLiteral("<no cursor>")})
            << c.name << " " << engine->m_cErrorMessage.toStdString();
        EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), c.rows) << c.name;
        for (const QString& text : c.shown)
            EXPECT_TRUE(q->m_cDisplay.contains(text)) << c.name << ": " << q->m_cDisplay.toStdString();
        for (const QString& text : c.notShown) {
            EXPECT_FALSE(q->m_cDisplay.contains(text)) << c.name << ": " << q->m_cDisplay.toStdString();
            EXPECT_FALSE(q->m_cFilter.contains(text)) << c.name << ": " << q->m_cFilter.toStdString();
        }
        if (c.notShown.isEmpty()) {
            EXPECT_EQ(q->m_cDisplay, displayBefore) << c.name;
            EXPECT_EQ(q->m_cFilter, filterBefore) << c.name;
        }
        if (!c.sentHolds.isEmpty()) {
            bool found = false;
            for (const QString& s : source->sent)
                found = found || s.simplified().contains(c.sentHolds);
            EXPECT_TRUE(found) << c.name << ": " << source->sent.join(u'\n').toStdString();
        }
        // The stored rows keep their expressions.
        ASSERT_EQ(q->aQuery()->rows(), stored->rows());
        for (int r = 1; r <= stored->rows(); ++r)
            for (int col = 1; col <= stored->cols(); ++col)
                EXPECT_TRUE(q->aQuery()->get(r, col).toString() == stored->get(r, col).toString())
                    << c.name << " row " << r << " column " << col;
        if (openAlias(QStringLiteral("RESULT")))
            xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
}

TEST_F(PathTest, LocalJoinComparesTextWithoutRegardToCase)
{
    // Keys and names that differ in case and accents: equal and ordered
    // alike under the general collation, not by their bytes.
    auto a = xb::Table::create(tables + QStringLiteral("/CONTACT1.dbf"),
                               {xb::FieldDef("ID", 'C', 4), xb::FieldDef("COMPANY", 'C', 20),
                                xb::FieldDef("CITY", 'C', 10), xb::FieldDef("REGION", 'N', 3)});
    for (const auto& [id, company] : QList<std::pair<QString, QString>>{
             {"é1", "Émile"}, {"é2", "émile"}, {"z3", "Zoë"}, {"a4", "alpha"}})
        a->append({Value(id), Value(company), Value(QStringLiteral("Bonn")), Value(1)});
    a->close();
    auto h = xb::Table::create(tables + QStringLiteral("/CONTHIST.dbf"),
                               {xb::FieldDef("ID", 'C', 4), xb::FieldDef("REF", 'M', 4)});
    for (const char* id : {"É1", "É2", "z3", "A4"})
        h->append({Value(QString::fromUtf8(id)), Value(QStringLiteral("call"), xb::Type::Memo)});
    h->close();

    struct Case {
        QString select;
        std::function<void(PathTest&)> conditions;
        QStringList rows;
        bool upper = false; // rows compared in capitals (which of two spellings stays is open)
    } cases[] = {
        {JoinSelect, {}, {"Zoë|call", "alpha|call", "Émile|call", "émile|call"}},
        // rows that differ only in case are one distinct row
        {"select distinct CONTACT1.COMPANY from CONTACT1 join CONTHIST on CONTACT1.ID=CONTHIST.ID", {},
         {"ZOË", "ALPHA", "ÉMILE"}, true},
        // the deferred filter: "Zoë" comes after "b" without regard to case
        {QString::fromLatin1(JoinSelect) + " where CONTACT1.COMPANY > 'b' or CONTHIST.ID = 'none'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorGreater", Value(QStringLiteral("b")));
             t.addCondition("CONTHIST.ID", "C", "TWOperatorEquals", Value(QStringLiteral("none")),
                            QStringLiteral(" or "));
         },
         {"Zoë|call", "Émile|call", "émile|call"}},
    };
    for (Case& c : cases) {
        engine->query()->Clear();
        if (c.conditions)
            c.conditions(*this);
        ASSERT_TRUE(engine->PerformQuery(c.select, QStringLiteral("RESULT")))
            << c.select.toStdString() << " " << engine->m_cErrorMessage.toStdString();
        QStringList rows = rowsOf(QStringLiteral("RESULT"));
        if (c.upper)
            for (QString& r : rows)
                r = r.toUpper();
        EXPECT_EQ(rows, c.rows) << c.select.toStdString();
        EXPECT_EQ(xb::langSettings().collation, u"MACHINE");
        xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
    // The setting comes back after a failing join too.
    EXPECT_FALSE(engine->PerformQuery(
        QStringLiteral("select NOSUCHFN(CONTACT1.COMPANY) from CONTACT1 join CONTHIST on CONTACT1.ID=CONTHIST.ID"),
        QStringLiteral("RESULT")));
    EXPECT_EQ(xb::langSettings().collation, u"MACHINE");
}

TEST_F(PathTest, TableFilterComparesWholeValues)
{
    // A computed text field: its condition runs over the fetched rows, and
    // "equals" there means the whole value, not a value that begins so.
    for (const auto& [value, rows] : QList<std::pair<QString, QStringList>>{
             {"BO", {}}, {"BONN", {"beta|call"}}}) {
        engine->query()->Clear();
        addCondition("CONTACT1.UCITY", "C", "TWOperatorEquals", Value(value));
        const bool ok = engine->PerformQuery(QString::fromLatin1(JoinSelect) + " where upper(CONTACT1.CITY) = '"
                                                 + value + "'",
                                             QStringLiteral("RESULT"));
        EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), rows) << value.toStdString() << " " << ok << " "
                                                          << engine->m_cErrorMessage.toStdString();
        EXPECT_FALSE(xb::langSettings().ansi);
        if (openAlias(QStringLiteral("RESULT")))
            xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
}

TEST_F(PathTest, TextSourceTablesAreReadOneByOne)
{
    // A text source reads a file per table and cannot answer a statement:
    // with joins on or off, its table goes the per-table path.
    xb::WorkArea* meta = xb::currentSession().findAlias(engine->m_cMetaDataAlias);
    ASSERT_TRUE(meta);
    for (int r = 1; r <= meta->recordCount(); ++r) {
        meta->go(r);
        if (meta->value(u"RECTYPE").toString() == u"C" && meta->value(u"OBJECTNAME").toString().trimmed() == u"CONTACT1")
            meta->replace(u"USER", Value(QStringLiteral("contacts.txt"), xb::Type::Memo));
    }
    // CITY, COMPANY, ID, REGION in the dictionary's order.
    ASSERT_TRUE(twtest::writeFile(tables + QStringLiteral("/contacts.txt"),
                                  "Bonn,beta,1,1\nAachen,Alpha,2,10\nCelle,gamma,3,1\n"));
    auto text = xb::create<TWRDataSourceText>();
    text->m_cDatabase = tables;
    text->m_cName = QStringLiteral("Main");
    auto* main = qobject_cast<TWRDatabase*>(engine->databases()->GetMainDatabase().toObject());
    main->m_oDataSource = Value(xb::ObjectRef(text));
    for (bool joins : {true, false}) {
        engine->m_lPerformJoins = joins;
        engine->query()->Clear();
        addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(1));
        engine->query()->CreateFilter(); // the source filters its rows by the query's filter
        ASSERT_TRUE(engine->PerformQuery(
            QStringLiteral("select CONTACT1.COMPANY,CONTACT1.CITY from CONTACT1 where CONTACT1.REGION = 1"),
            QStringLiteral("RESULT")))
            << joins << " " << engine->m_cErrorMessage.toStdString();
        EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), QStringList({"beta|Bonn", "gamma|Celle"})) << joins;
        xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
}

struct LookupPathTest : PathTest {
    LookupPathTest() { lookupFields = true; }
};

TEST_F(LookupPathTest, ComputedAndLookupFieldsDecideWhereConditionsRun)
{
    struct Case {
        const char* name;
        bool performJoins;  // false: one statement when no table needs a local filter
        QString where;
        std::function<void(PathTest&)> conditions;
        QStringList sent;   // statements, last table first
        QStringList rows;
    } cases[] = {
        {"compared with a plain field", true, " where CONTACT1.COMPANY = CONTACT1.ID",
         [](PathTest& t) { t.addFieldCondition("CONTACT1.COMPANY", "C", "TWOperatorEquals", {"CONTACT1.ID"}); },
         {"select REF,ID from CONTHIST", "select COMPANY,ID from CONTACT1 where COMPANY=ID"}, {}},
        {"compared with a calculated field", true, " where CONTACT1.REGION > CONTACT1.FIVE",
         [](PathTest& t) { t.addFieldCondition("CONTACT1.REGION", "N", "TWOperatorGreater", {"CONTACT1.FIVE"}); },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"}, {"Alpha|mail"}},
        // with an OR, the calculated compared field keeps the table's other
        // condition off the server: there it would drop Alpha
        {"calculated compared field and an OR", true,
         " where CONTACT1.REGION > CONTACT1.FIVE or CONTACT1.COMPANY = 'gamma'",
         [](PathTest& t) {
             t.addFieldCondition("CONTACT1.REGION", "N", "TWOperatorGreater", {"CONTACT1.FIVE"});
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorEquals", Value(QStringLiteral("gamma")),
                            QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"}, {"Alpha|mail", "gamma|visit"}},
        // the second compared field counts too
        {"second compared field and an OR", true,
         " where between(CONTACT1.REGION,CONTACT1.REGION,CONTACT1.FIVE) or CONTACT1.COMPANY = 'gamma'",
         [](PathTest& t) {
             t.addFieldCondition("CONTACT1.REGION", "N", "TWOperatorBetween", {"CONTACT1.REGION", "CONTACT1.FIVE"});
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorEquals", Value(QStringLiteral("gamma")),
                            QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,REGION from CONTACT1"}, {"beta|call", "gamma|visit"}},
        // a custom value control compares the stored value on the server
        {"custom value control", true, " where CONTACT1.CITY = 'Bonn'",
         [](PathTest& t) { t.addCondition("CONTACT1.CITY", "C", "TWOperatorEquals", Value(QStringLiteral("Bonn"))); },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,CITY from CONTACT1 where CITY='Bonn '"}, {"beta|call"}},
        // the lookup field takes the field's place; a quoted value that
        // holds the field's name stays as it is
        {"lookup field", true, " where CONTACT1.RELCITY = 'Bonn' and CONTACT1.COMPANY <> 'CONTACT1.RELCITY'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.RELCITY", "C", "TWOperatorEquals", Value(QStringLiteral("Bonn")));
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorNotEquals", Value(QStringLiteral("CONTACT1.RELCITY")),
                            QStringLiteral(" and "));
         },
         {"select REF,ID from CONTHIST",
          "select COMPANY,ID,CITY from CONTACT1 where CITY='Bonn ' and COMPANY<>'CONTACT1.RELCITY '"},
         {"beta|call"}},
        {"lookup field, one statement", false,
         " where CONTACT1.RELCITY = 'Bonn' and CONTACT1.COMPANY <> 'CONTACT1.RELCITY'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.RELCITY", "C", "TWOperatorEquals", Value(QStringLiteral("Bonn")));
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorNotEquals", Value(QStringLiteral("CONTACT1.RELCITY")),
                            QStringLiteral(" and "));
         },
         {QString::fromLatin1(JoinSelect) + " where CONTACT1.CITY = 'Bonn' and CONTACT1.COMPANY <> 'CONTACT1.RELCITY'"},
         {"beta|call"}},
        // a lookup field is computed for the OR: its table filters locally
        {"lookup field and an OR", true, " where CONTACT1.RELCITY = 'Bonn' or CONTACT1.COMPANY = 'gamma'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.RELCITY", "C", "TWOperatorEquals", Value(QStringLiteral("Bonn")));
             t.addCondition("CONTACT1.COMPANY", "C", "TWOperatorEquals", Value(QStringLiteral("gamma")),
                            QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,CITY from CONTACT1"}, {"beta|call", "gamma|visit"}},
        // an OR over two tables: the final join filters on the lookup field
        {"lookup field, deferred", true, " where CONTACT1.RELCITY = 'Bonn' or CONTHIST.ID = '3'",
         [](PathTest& t) {
             t.addCondition("CONTACT1.RELCITY", "C", "TWOperatorEquals", Value(QStringLiteral("Bonn")));
             t.addCondition("CONTHIST.ID", "C", "TWOperatorEquals", Value(QStringLiteral("3")), QStringLiteral(" or "));
         },
         {"select REF,ID from CONTHIST", "select COMPANY,ID,CITY from CONTACT1"}, {"beta|call", "gamma|visit"}},
    };
    for (Case& c : cases) {
        engine->query()->Clear();
        c.conditions(*this);
        const xb::ArrayPtr stored = engine->query()->aQuery()->clone();
        engine->m_lPerformJoins = c.performJoins;
        source->sent.clear();
        EXPECT_TRUE(engine->PerformQuery(QString::fromLatin1(JoinSelect) + c.where, QStringLiteral("RESULT")))
            << c.name << " " << engine->m_cErrorMessage.toStdString();
        QStringList sent = source->sent;
        for (QString& s : sent)
            s = s.simplified();
        sent.removeDuplicates(); // the one statement passes through the source twice
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), c.rows) << c.name;
        // The stored condition rows are as they were.
        const xb::ArrayPtr after = engine->query()->aQuery();
        ASSERT_EQ(after->rows(), stored->rows()) << c.name;
        for (int r = 1; r <= stored->rows(); ++r)
            for (int col = 1; col <= stored->cols(); ++col)
                EXPECT_TRUE(after->get(r, col).toString() == stored->get(r, col).toString())
                    << c.name << " row " << r << " column " << col;
        if (openAlias(QStringLiteral("RESULT")))
            xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    }
}

// The history table on a PostgreSQL server, the contacts in the local folder.
struct RemotePathTest : PathTest {
    RemotePathTest() { remoteHistory = true; }

    // CONTHIST with three rows on the server, and the Remote database's
    // source connected to it; null when the set-up failed.
    xb::Ref<TWRDataSourceODBC> connectRemote(const twtest::PgServer& server)
    {
        auto c = xb::odbc::OdbcConnection::open(server.serverAttributes() + QStringLiteral(";Database=twtest;UID=tw;PWD=")
                                                    + xb::odbc::quoteValue(twtest::PgServer::password()),
                                                nullptr);
        if (!c || !c->execute(u"CREATE TABLE conthist (id varchar(4), ref text)", QStringLiteral("x"), xb::currentSession())
            || !c->execute(u"INSERT INTO conthist VALUES ('1', 'call'), ('2', 'mail'), ('3', 'visit')",
                           QStringLiteral("x"), xb::currentSession()))
            return {};
        auto pg = xb::create<TWRDataSourceODBC>();
        twtest::usePostgres(*pg, server, QStringLiteral("twtest"));
        auto* remote = qobject_cast<TWRDatabase*>(engine->databases()->Item(Value(QStringLiteral("Remote"))).toObject());
        if (!pg->Connect() || !remote)
            return {};
        remote->m_oDataSource = Value(xb::ObjectRef(pg));
        return pg;
    }
};

TEST_F(RemotePathTest, SplitBetweenSourcesGivesTheRowsOfOneStatement)
{
    // The one-statement path over the local copies of both tables.
    ASSERT_TRUE(engine->SelectFromAnyTables(QString::fromLatin1(JoinSelect) + QStringLiteral(" where CONTACT1.REGION = 1"),
                                            QStringLiteral("WHOLE")))
        << engine->m_cErrorMessage.toStdString();
    const QStringList whole = rowsOf(QStringLiteral("WHOLE"));
    ASSERT_EQ(whole.size(), 2);
    for (const char* name : {"WHOLE", "CONTACT1", "CONTHIST"})
        if (openAlias(QString::fromLatin1(name)))
            xb::currentSession().closeAlias(QString::fromLatin1(name));

    twtest::PgServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    auto pg = connectRemote(server);
    ASSERT_TRUE(pg);

    engine->query()->Clear();
    addCondition("CONTACT1.REGION", "N", "TWOperatorEquals", Value(1));
    ASSERT_TRUE(engine->PerformQuery(QString::fromLatin1(JoinSelect) + QStringLiteral(" where CONTACT1.REGION = 1"),
                                     QStringLiteral("RESULT")))
        << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("RESULT")), whole);
    EXPECT_EQ(pg->m_cSelect.simplified(), u"select REF,ID from CONTHIST");
    EXPECT_FALSE(openAlias(QStringLiteral("CONTACT1CURSOR")));
    xb::currentSession().closeAlias(QStringLiteral("RESULT"));
    pg->Disconnect();
}

// A report's query script reaches the server on a read-only connection:
// the SELECT check passes a script whose SELECT carries a second statement
// or calls a function that deletes, and the server still refuses to write;
// a plain script runs and reads the row the source's own connection wrote
// just before.
TEST_F(RemotePathTest, AQueryScriptCannotChangeTheServersTables)
{
    twtest::PgServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    auto pg = connectRemote(server);
    ASSERT_TRUE(pg);
    ASSERT_EQ(xb::sql::execute(pg->m_nHandle, u"CREATE FUNCTION tidy() RETURNS integer AS $$ BEGIN DELETE FROM conthist; "
                                              u"UPDATE conthist SET ref = 'x'; RETURN 0; END $$ LANGUAGE plpgsql"),
              1);
    const auto serverRows = [&] {
        EXPECT_EQ(xb::sql::execute(pg->m_nHandle, u"SELECT count(*) AS n FROM conthist", QStringLiteral("N")), 1);
        const int n = xb::currentSession().findAlias(u"N")->value(u"N").toInt();
        xb::currentSession().closeAlias(QStringLiteral("N"));
        return n;
    };
    for (const char* select : {"select REF from CONTHIST; delete from CONTHIST",
                               "select REF from CONTHIST where tidy() = 0"}) {
        engine->m_cSQLSelect = TWRWriteQueryScript(QString::fromLatin1(select));
        EXPECT_FALSE(engine->CreateCursor(Value())) << select;
        EXPECT_EQ(serverRows(), 3) << select;
    }
    ASSERT_EQ(xb::sql::execute(pg->m_nHandle, u"INSERT INTO conthist VALUES ('4', 'note')"), 1);
    engine->m_cSQLSelect = TWRWriteQueryScript(QStringLiteral("select REF from CONTHIST"));
    ASSERT_TRUE(engine->CreateCursor(Value())) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(xb::currentSession().findAlias(engine->m_cCursor)->recordCount(), 4);
    engine->m_cSQLSelect.clear();
    pg->Disconnect();
}

} // namespace

#include "test_twrdatasplit_path.moc"

// The data engine's set-up, data groups, query properties and cursor
// creation over a small dictionary whose tables live in a folder of DBF
// files; a data source that counts the statements it runs shows the cache.

#include "twreports/twrdataengine.h"
#include "twreports/twrqueryscript.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twqueryengine.h"

#include "twcommon/twlogger.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"

#include "tests/twreports/metafixture.h"

#include <QDir>
#include <QFile>

using xb::Value;
using namespace twtest;

namespace {

// A local-table source that counts the statements it is sent.
class CountingSource : public TWRDataSourceNative {
    Q_OBJECT
public:
    // Both members are updated before the statement runs, so a statement that fails is counted and
    // kept as well.
    int statements = 0;
    QStringList sent;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override
    {
        ++statements;
        sent << tcSelect;
        // The statement still runs against the local tables, so tests can check its rows as well
        // as the count.
        return TWRDataSourceNative::SelectFromAnyTables(tcSelect, tcCursor);
    }
};

// An engine whose hook before a generated SELECT answers as told.
class HookedEngine : public TWDataEngine {
    Q_OBJECT
public:
    QString answer;          // "keep": the SELECT as given
    QString notInOne;        // a table that must not take part in one statement
    QStringList byTable;     // statements sent to the per-table path
    bool CheckSelectAnyTables(const QString& tcAlias) override
    {
        // With notInOne empty, any table that has a name may take part in a joint statement.
        return tcAlias.compare(notInOne, Qt::CaseInsensitive) != 0;
    }
    bool PerformQueryByTable(const QString& tcSelect, const QString& tcCursor) override
    {
        // Kept first and then run by the base class, so the query still gives its result and the
        // test can see which path it took.
        byTable << tcSelect;
        return TWDataEngine::PerformQueryByTable(tcSelect, tcCursor);
    }
    QString BeforeExecuteSQLSelect(const QString& tcSelect) override
    {
        // Three outcomes: "keep" passes the statement on, "cancel" returns nothing and leaves "*"
        // as the message, and any other text replaces the statement. An empty answer also returns
        // nothing but sets no message, and the engine has to tell that apart from a cancel.
        if (answer == u"keep")
            return tcSelect;
        if (answer == u"cancel") {
            m_cErrorMessage = QStringLiteral("*");
            return QString();
        }
        return answer;
    }
};

// A status object that keeps what it is shown.
class StatusRecorder : public QObject {
    Q_OBJECT
public:
    QStringList texts;
    // Q_INVOKABLE makes the method callable by name through the meta-object, so a caller need not
    // know this class.
    Q_INVOKABLE void ShowStatus(const QString& tcText) { texts << tcText; }
};

// The fixture for tests that run the engine. The usual order is makeEngineDictionary, makeEngine,
// SetupDataEnvironment and, where statements are counted, countStatements before the first
// CreateCursor. The dictionary is a file that the engine opens itself, so the helpers close it
// after writing.
struct EngineTest : MetaFixture {
    // Keeps the engine alive; the plain pointer below refers to the same object and is valid just
    // as long.
    xb::ObjectRef engineRef;
    TWDataEngine* engine = nullptr;
    QString tables;

    void SetUp() override
    {
        // The base set-up runs first, and the table folder is then made inside the fixture's dir.
        MetaFixture::SetUp();
        tables = dir.filePath(QStringLiteral("tables"));
        QDir().mkpath(tables);
    }

    // Two tables with rows, CITY in both, joined on ID.
    void writeTables()
    {
        // The regions are 1, 10 and 1, so REGION=1 gives two rows and REGION=10 gives one. A
        // comparison that took 1 for a part of 10 would show up in the counts. The company names
        // mix upper and lower case.
        auto a = xb::Table::create(tables + QStringLiteral("/CONTACT1.dbf"),
                                   {xb::FieldDef("ID", 'C', 4), xb::FieldDef("COMPANY", 'C', 20),
                                    xb::FieldDef("CITY", 'C', 10), xb::FieldDef("REGION", 'N', 3)});
        a->append({Value(QStringLiteral("1")), Value(QStringLiteral("beta")), Value(QStringLiteral("Bonn")), Value(1)});
        a->append({Value(QStringLiteral("2")), Value(QStringLiteral("Alpha")), Value(QStringLiteral("Aachen")), Value(10)});
        a->append({Value(QStringLiteral("3")), Value(QStringLiteral("gamma")), Value(QStringLiteral("Celle")), Value(1)});
        a->close();
        // One history row for each contact, so a join on ID gives three rows, neither losing nor
        // doubling any.
        auto h = xb::Table::create(tables + QStringLiteral("/CONTHIST.dbf"),
                                   {xb::FieldDef("ID", 'C', 4), xb::FieldDef("REF", 'C', 10), xb::FieldDef("CITY", 'C', 10)});
        h->append({Value(QStringLiteral("1")), Value(QStringLiteral("call")), Value(QStringLiteral("Bonn"))});
        h->append({Value(QStringLiteral("2")), Value(QStringLiteral("mail")), Value(QStringLiteral("Aachen"))});
        h->append({Value(QStringLiteral("3")), Value(QStringLiteral("visit")), Value(QStringLiteral("Celle"))});
        h->close();
    }

    // The fixture's dictionary, its database pointed at the table folder.
    void makeEngineDictionary(bool withTables = true)
    {
        // The fixture's dictionary is written first and then changed in place. Without tables the
        // folder stays empty, which is enough for tests that build a statement but never run it.
        makeDictionary();
        xb::WorkArea* m = xb::currentSession().findAlias(alias);
        for (int r = 1; r <= m->table()->recordCount(); ++r) {
            // replace writes to the current record, so the loop has to move to each record before
            // it reads or changes it.
            m->go(r);
            const QString type = m->value(u"RECTYPE").toString();
            if (type == u"C")
                m->replace(u"DATABASE", Value(QStringLiteral("Main")));
            // The database becomes a native source: ALIASCAP names the type and FIELDEXPR the
            // folder where its tables are looked for.
            if (type == u"D") {
                m->replace(u"ALIASCAP", Value(QStringLiteral("NATIVE")));
                m->replace(u"FIELDEXPR", Value(tables, xb::Type::Memo));
            }
        }
        // CITY now exists in more than one table, which forces the engine to rename result
        // columns. CAL has no DBF file here, so its fields serve tests that build a statement
        // without running it.
        field(alias, QStringLiteral("CONTHIST.CITY"), QStringLiteral("History city"), {{"ORDER", Value(2)}});
        field(alias, QStringLiteral("CAL.CITY"), QStringLiteral("Calendar city"), {{"ORDER", Value(2)}});
        field(alias, QStringLiteral("CONTACT1.ID"), QStringLiteral("Id"), {{"ORDER", Value(3)}});
        field(alias, QStringLiteral("CONTHIST.ID"), QStringLiteral("Id"), {{"ORDER", Value(3)}});
        field(alias, QStringLiteral("CONTACT1.REGION"), QStringLiteral("Region"),
              {{"FIELDTYPE", Value(QStringLiteral("N"))}, {"ORDER", Value(4)}});
        // Closed before an engine is made, since the engine opens the dictionary from the file.
        xb::currentSession().closeAlias(alias);
        if (withTables)
            writeTables();
    }

    TWDataEngine* makeEngine()
    {
        // The engine is made by class and library name. The test that makes its engine with
        // xb::create calls Init itself.
        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        engine->m_oLogger = Value(xb::ObjectRef(logger));
        // Names the dictionary that the set-up will open, so it has to be set before
        // SetupDataEnvironment or CheckMetaData is called.
        engine->m_cMetaDataTable = file;
        return engine;
    }
    void TearDown() override
    {
        // Release comes before the reference is dropped and before the base class tears down its
        // part. A test that has already released its engine and makes no new one sets the pointer
        // to null, so that it is not released twice.
        if (engine)
            engine->Release();
        engineRef = xb::ObjectRef();
        MetaFixture::TearDown();
    }

    static QStringList groupsOf(TWDataEngine* e)
    {
        auto a = xb::Array::make(1);
        const int n = e->FillDataGroupArray(Value(a));
        QStringList out;
        for (int i = 1; i <= a->count(); ++i)
            out << a->get(i).toString().trimmed();
        if (n == 0)
            out << QStringLiteral("<none>");
        return out;
    }

    xb::Ref<TWRFieldCollection> report(const QStringList& names)
    {
        auto c = xb::create<TWRFieldCollection>();
        int order = 0;
        for (const QString& n : names) {
            auto* f = qobject_cast<TWRField*>(c->AddItem(Value(n)).toObject());
            // Columns are numbered from 1 in the sequence of the names given, and the tests rely
            // on that for the positions in the SELECT.
            f->m_nOrder = ++order;
            f->set_cCaption(n);
        }
        return c;
    }
    TWRField* column(TWRFieldCollection* c, const QString& name)
    {
        // Null when the collection has no such field.
        return qobject_cast<TWRField*>(c->Item(Value(name)).toObject());
    }

    // The main database's source replaced by one that counts statements.
    xb::Ref<CountingSource> countStatements()
    {
        // Works after the set-up, when the engine's databases are filled. The new source starts at
        // zero, so statements sent before this call are not counted.
        auto* main = qobject_cast<TWRDatabase*>(engine->databases()->GetMainDatabase().toObject());
        auto s = xb::create<CountingSource>();
        s->m_cDatabase = tables;
        s->m_cName = QStringLiteral("Main");
        main->m_oDataSource = Value(xb::ObjectRef(s));
        return s;
    }
};

} // namespace

TEST_F(EngineTest, SetupFiltersTheCollectionsOnceperDataGroup)
{
    makeEngineDictionary();
    makeEngine();
    auto* t = engine->tables();
    // The steps build on each other: whether the collections are filtered depends on the group
    // left by the step before. "Support" is first set with the collection set-up switched off and
    // then with it on. The second step must still filter, so the skipped one may not count as
    // done.
    struct Step {
        const char* group;
        bool noCollectionSetup;
        int tables; // -1: the collection was not filtered again
    } steps[] = {
        {"", false, 3},         // the first set-up always filters
        {"", false, -1},        // the same group: no filtering
        {"Sales", false, 1},    // a new group: filtered again
        {"Support", true, -1},  // no collection set-up asked for
        {"Support", false, 2},
        {"All", false, 3},      // the word for all groups filters by no group
    };
    for (const Step& s : steps) {
        engine->m_cDataGroup = QString::fromLatin1(s.group);
        // A marker that filtering would overwrite. If it is still there after the call, the
        // collection was not filtered again.
        t->m_cDataGroup = QStringLiteral("untouched");
        ASSERT_TRUE(engine->SetupDataEnvironment(Value(), Value(), s.noCollectionSetup)) << s.group;
        if (s.tables < 0) {
            EXPECT_EQ(t->m_cDataGroup, QStringLiteral("untouched")) << s.group;
        } else {
            EXPECT_EQ(t->Count(), s.tables) << s.group;
            EXPECT_EQ(engine->m_cOldDataGroup, QString::fromLatin1(s.group));
            EXPECT_TRUE(engine->m_lEnvironmentIsSet);
        }
    }
    EXPECT_FALSE(engine->m_cMetaDataAlias.isEmpty());
    // The query engine must hold the very same collection object, not an equal copy, or the two
    // could disagree about the tables.
    EXPECT_EQ(engine->query()->m_oCursorCollection.toObject(), engine->m_oCursorCollection.toObject());
    EXPECT_TRUE(engine->m_lConnected);
    EXPECT_EQ(engine->m_cDataSource, QStringLiteral("Main"));
    EXPECT_EQ(engine->m_nDataSources, 1);

    // After a clear the set-up filters again; a cursor opened since the set-up is closed.
    xb::currentSession().createCursor(QStringLiteral("SCRIPTCURSOR"), {xb::FieldDef("A", 'C', 1)}, 0);
    engine->ClearDataEnvironment();
    EXPECT_FALSE(xb::currentSession().findAlias(u"SCRIPTCURSOR"));
    // Clearing closes cursors opened since the set-up but keeps the dictionary open, so the next
    // set-up can go on using it.
    EXPECT_TRUE(xb::currentSession().findAlias(engine->m_cMetaDataAlias));
    EXPECT_TRUE(engine->m_cDataGroup.isEmpty());
    EXPECT_FALSE(engine->m_lEnvironmentIsSet);
    t->m_cDataGroup = QStringLiteral("untouched");
    ASSERT_TRUE(engine->SetupDataEnvironment());
    EXPECT_EQ(t->Count(), 3);
}

TEST_F(EngineTest, DiagnosticLogInTheProgramFolderWhileLogTxtIsThere)
{
    makeEngineDictionary();
    // The program folder is a setting outside the fixture, so its old value is kept here and put
    // back at the end for the tests that follow.
    const QString before = xb::programFolder();
    xb::setProgramFolder(dir.path());
    // Made without makeEngine on purpose for this check: no logger is handed over, so the one
    // found below must come from the engine itself.
    engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
    engine = qobject_cast<TWDataEngine*>(engineRef.get());
    engine->m_cMetaDataTable = file;
    auto fields = report({"CONTACT1.COMPANY"});
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    ASSERT_TRUE(engine->logger());
    EXPECT_TRUE(engine->logger()->m_lLoggingEnabled);
    ASSERT_TRUE(engine->CreateCursor(Value())) << engine->m_cErrorMessage.toStdString();
    // The engine's own logger wrote the statement to the same log that the fixture reads.
    EXPECT_TRUE(log().contains(QLatin1String("tcSelect = select CONTACT1.COMPANY")));
    xb::setProgramFolder(before);
}

TEST_F(EngineTest, MissingDictionaryFailsTheSetup)
{
    // No dictionary was written for this test, and the file named below does not exist. The failed
    // set-up must not leave an alias behind.
    makeEngine();
    engine->m_cMetaDataTable = dir.filePath(QStringLiteral("none.dbf"));
    EXPECT_FALSE(engine->SetupDataEnvironment());
    EXPECT_TRUE(engine->m_cMetaDataAlias.isEmpty());
}

TEST_F(EngineTest, DataGroups)
{
    // A table may list several groups with commas between them. In these cases "All" is offered
    // where there are two groups to choose from. With Sales alone it is left out, even when a
    // table names "All" itself.
    struct Case {
        QStringList groups; // DATAGROUP of each table
        QStringList expected;
    } cases[] = {
        {{"Sales, Support", "Sales", ""}, {"All", "Sales", "Support"}},
        {{"Sales, Support", "Support", "All"}, {"All", "Sales", "Support"}},
        {{"Sales", "Sales"}, {"Sales"}},
        {{"Sales", "All, Sales"}, {"Sales"}},
        {{"", ""}, {"", "<none>"}},
    };
    for (const Case& c : cases) {
        // Each case starts with no open tables and its own file. The pointer difference is the
        // index of the case, giving groups0.dbf to groups4.dbf.
        xb::currentSession().closeAll();
        file = path(QStringLiteral("groups%1.dbf").arg(&c - cases));
        alias = TWCreateMetaData(file);
        add(alias, {{"RECTYPE", Value(QStringLiteral("D"))}, {"OBJECTNAME", Value(QStringLiteral("Main"))}});
        int n = 0;
        for (const QString& g : c.groups)
            table(alias, QStringLiteral("T%1").arg(++n), QStringLiteral("Table"),
                  {{"DATAGROUP", Value(g, xb::Type::Memo)}});
        xb::currentSession().closeAlias(alias);
        makeEngine();
        // Opens and checks the dictionary without the full set-up, which is enough to read the
        // groups.
        engine->CheckMetaData();
        EXPECT_EQ(groupsOf(engine), c.expected) << c.groups.join(u'|').toStdString();
        engine->Release();
        // Keeps TearDown from releasing the last engine a second time.
        engine = nullptr;
    }
}

TEST_F(EngineTest, ResultColumnNamesAndSortOrder)
{
    // The names already used are passed as one string with a comma before and after each name.
    EXPECT_EQ(TWDataEngine::GetUniqueFieldName(QStringLiteral("CITY"), QStringLiteral(",NAME,")), QStringLiteral("CITY"));
    // A name also counts as used when it is the tail of a longer one: XCITY in the list is enough
    // to turn CITY into CITY_A.
    EXPECT_EQ(TWDataEngine::GetUniqueFieldName(QStringLiteral("CITY"), QStringLiteral(",XCITY,")),
              QStringLiteral("CITY_A"));
    // The letter moves on until the name is free: CITY and CITY_A are used, so the result is
    // CITY_B.
    EXPECT_EQ(TWDataEngine::GetUniqueFieldName(QStringLiteral("CITY"), QStringLiteral(",CITY,CITY_A,")),
              QStringLiteral("CITY_B"));

    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    // Three fields named CITY come from three tables, so two of them have to be renamed. The
    // statement is checked as text and never run.
    auto fields = report({"CONTACT1.CITY", "CONTHIST.CITY", "CAL.CITY", "CONTACT1.COMPANY", "CONTHIST.REF"});
    auto sorts = xb::create<TWRSortCollection>();
    // The sorts are added in the reverse of their order numbers. The ORDER BY has to follow the
    // numbers: CITY, then COMPANY, then REF.
    struct SortDef {
        const char* field;
        int order;
        bool ascending;
    } sortDefs[] = {{"CONTHIST.REF", 3, true}, {"CONTACT1.COMPANY", 2, false}, {"CONTACT1.CITY", 1, true}};
    for (const SortDef& s : sortDefs) {
        auto* item = qobject_cast<TWRSort*>(sorts->AddItem(Value(QString::fromLatin1(s.field))).toObject());
        item->m_cFieldName = QString::fromLatin1(s.field);
        item->m_nOrder = s.order;
        item->m_lAscending = s.ascending;
    }
    // Asks for sorting of texts without regard to case, which adds upper-cased copies of the sort
    // columns to the SELECT.
    engine->query()->m_lUseUpper = true;
    // A column complete already is not taken from the dictionary again.
    TWRField* ref = column(fields.get(), QStringLiteral("CONTHIST.REF"));
    ref->set_cAlias(QStringLiteral("CONTHIST"));
    ref->set_cFieldType(QStringLiteral("C"));
    // Marks the column as upper-cased already, so its sort needs no extra copy and can use the
    // column itself.
    ref->set_lUpper(true);
    ASSERT_TRUE(engine->SetQueryProperties(Value(xb::ObjectRef(fields)), Value(xb::ObjectRef(sorts))))
        << engine->m_cErrorMessage.toStdString();

    // The tag is the column's position in the SELECT. Names are given out in column order: the
    // first CITY keeps its name and the later ones become CITY_A and CITY_B.
    struct Expect {
        const char* field;
        const char* name;
        const char* tag;
    } expected[] = {{"CONTACT1.CITY", "CITY", "1"},
                    {"CONTHIST.CITY", "CITY_A", "2"},
                    {"CAL.CITY", "CITY_B", "3"},
                    {"CONTACT1.COMPANY", "COMPANY", "4"},
                    {"CONTHIST.REF", "REF", "5"}};
    for (const Expect& e : expected) {
        TWRField* f = column(fields.get(), QString::fromLatin1(e.field));
        EXPECT_EQ(f->m_cCursorFieldName, QString::fromLatin1(e.name)) << e.field;
        EXPECT_EQ(f->m_Tag, QString::fromLatin1(e.tag)) << e.field;
        // The part before the dot is the table, so CONTHIST.CITY must have the alias CONTHIST.
        EXPECT_EQ(f->get_cAlias(), QString::fromLatin1(e.field).section(u'.', 0, 0));
    }
    TWQueryEngine* q = engine->query();
    // The text sorts are case-insensitive through upper-cased columns at the end
    // (CONTHIST.REF is upper-cased already).
    EXPECT_EQ(q->m_cSelectFields, QStringLiteral("CONTACT1.CITY,CONTHIST.CITY as CITY_A,CAL.CITY as CITY_B,"
                                                 "CONTACT1.COMPANY,CONTHIST.REF,upper(CONTACT1.CITY),"
                                                 "upper(CONTACT1.COMPANY)"));
    // Sorting goes by position. The report's columns take 1 to 5, the upper-cased CITY is 6 and
    // the upper-cased COMPANY is 7, while REF sorts by its own column 5. The result is "6, 7 desc,
    // 5".
    EXPECT_EQ(q->m_cOrderBy, QStringLiteral("6, 7 desc, 5"));
    // This expression keeps the field names, unlike the ORDER BY above, which has positions.
    EXPECT_EQ(engine->m_cSortExpr, QStringLiteral("CONTACT1.CITY, CONTACT1.COMPANY desc, CONTHIST.REF"));
    EXPECT_EQ(engine->m_cSortDisplay,
              QStringLiteral("CONTACT1.CITY, CONTACT1.COMPANY (descending), CONTHIST.REF"));
    EXPECT_TRUE(q->m_lSQL);
    EXPECT_TRUE(q->m_cAlias.isEmpty());
}

TEST_F(EngineTest, CalculatedColumnsSelectTheirComponentsOnce)
{
    // No table files are needed, as the test looks at the statement and the columns without
    // running a query.
    makeEngineDictionary(false);
    xb::currentSession().use(file, QStringLiteral("EDIT"), 0, xb::OpenMode::Exclusive);
    // PLACE has no column of its own in the table. CALCFIELDS lists the two fields its expression
    // needs, and those are what must be selected in its place.
    field(QStringLiteral("EDIT"), QStringLiteral("CONTACT1.PLACE"), QStringLiteral("Place"),
          {{"CALCULATED", Value(true)},
           {"CALCFIELDS", Value(QStringLiteral("CONTACT1.CITY,CONTACT1.COMPANY"), xb::Type::Memo)},
           {"OUTPUTEXPR", Value(QStringLiteral("trim(CITY)+' '+COMPANY"), xb::Type::Memo)}});
    xb::currentSession().closeAlias(u"EDIT");
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    auto fields = report({"CONTACT1.PLACE", "CONTHIST.CITY", "CONTACT1.COMPANY"});
    ASSERT_TRUE(engine->SetQueryProperties(Value(xb::ObjectRef(fields)))) << engine->m_cErrorMessage.toStdString();
    // PLACE selects CITY as column 1 and COMPANY as column 2, so its tag is "1,2". The COMPANY
    // column of the report shares position 2 instead of being selected twice. CONTHIST.CITY
    // follows as column 3 and becomes CITY_A, because the component of PLACE already uses CITY.
    struct Expect {
        const char* field;
        const char* name;
        const char* tag;
    } expected[] = {{"CONTACT1.PLACE", "PLACE", "1,2"}, {"CONTHIST.CITY", "CITY_A", "3"}, {"CONTACT1.COMPANY", "COMPANY", "2"}};
    for (const Expect& e : expected) {
        TWRField* f = column(fields.get(), QString::fromLatin1(e.field));
        EXPECT_EQ(f->m_cCursorFieldName, QString::fromLatin1(e.name)) << e.field;
        EXPECT_EQ(f->m_Tag, QString::fromLatin1(e.tag)) << e.field;
    }
    EXPECT_EQ(engine->query()->m_cSelectFields,
              QStringLiteral("CONTACT1.CITY,CONTACT1.COMPANY,CONTHIST.CITY as CITY_A"));
}

TEST_F(EngineTest, OpeningAFailingSourceReconnectsThePreviousOne)
{
    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    ASSERT_TRUE(engine->m_lConnected);
    auto* main = qobject_cast<TWRDatabase*>(engine->databases()->GetMainDatabase().toObject());
    // A second source beside the working one. Its container file does not exist, so it can be
    // found by name but not connected.
    auto* bad = qobject_cast<TWRDataSource*>(
        main->dataSources()->AddItem(Value(QStringLiteral("NATIVE")), Value(QStringLiteral("Gone"))).toObject());
    ASSERT_TRUE(bad);
    bad->m_cName = QStringLiteral("Gone");
    bad->m_cDatabase = dir.filePath(QStringLiteral("gone.dbc"));
    EXPECT_FALSE(engine->OpenDataSource(QStringLiteral("Gone")));
    EXPECT_TRUE(engine->m_lConnected);
    EXPECT_EQ(engine->m_cDataSource, QStringLiteral("Main"));
    // The message is still that of the source that failed; the successful return to Main must not
    // wipe it out, or the caller would not learn why the call gave false.
    EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {bad->m_cDatabase}));
}

TEST_F(EngineTest, FieldCollectionCopies)
{
    makeEngineDictionary(false);
    xb::currentSession().use(file, QStringLiteral("EDIT"), 0, xb::OpenMode::Exclusive);
    xb::WorkArea* m = xb::currentSession().findAlias(u"EDIT");
    for (int r = 1; r <= m->table()->recordCount(); ++r) {
        m->go(r);
        // Switches REPORTABLE off for a single field, so a filter on it must give exactly one
        // field fewer.
        if (m->value(u"OBJECTNAME").toString().trimmed() == u"CONTACT1.ID")
            m->replace(u"REPORTABLE", Value(false));
    }
    xb::currentSession().closeAlias(u"EDIT");
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    const int all = engine->fields()->Count();
    // Five of the nine fields are added by makeEngineDictionary and the others by the fixture. The
    // later counts are measured against this number.
    ASSERT_EQ(all, 9);

    // A dictionary collection reads the filter as the column's name.
    xb::ObjectRef dict = xb::createObject(QStringLiteral("TWRFieldMetaData"), QStringLiteral("TWReports"));
    // When a collection is passed in, the result goes into it and the call itself returns null.
    // With the filter, eight of the nine fields remain.
    EXPECT_TRUE(engine->GetFieldCollection(Value(dict), Value(QStringLiteral("lReportable"))).isNull());
    EXPECT_EQ(qobject_cast<TWRMetaData*>(dict.get())->Count(), all - 1);
    // A plain list keeps the fields whose property is true.
    auto list = xb::create<TWRFieldCollection>();
    EXPECT_TRUE(engine->GetFieldCollection(Value(xb::ObjectRef(list)), Value(QStringLiteral("lReportable"))).isNull());
    EXPECT_EQ(list->Count(), all - 1);
    EXPECT_FALSE(list->Item(Value(QStringLiteral("CONTACT1.ID"))).isObject());
    EXPECT_TRUE(list->Item(Value(QStringLiteral("CONTACT1.CITY"))).isObject());
    // Without a collection a new one is made.
    const Value made = engine->GetFieldCollection();
    // With no collection and no filter the call returns its own new collection, which holds all
    // nine fields, the unreportable one included.
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(qobject_cast<TWRMetaData*>(made.toObject())->Count(), all);
}

TEST_F(EngineTest, DroppedFieldsAndSorts)
{
    makeEngineDictionary();
    makeEngine();
    // CONTACT1.GONE is not in the dictionary. Below, CONTHIST.REF is asked for as a sort although
    // it is not a column of this report. Each is to be dropped from its collection.
    auto fields = report({"CONTACT1.CITY", "CONTACT1.GONE"});
    column(fields.get(), QStringLiteral("CONTACT1.GONE"))->set_cCaption(QStringLiteral("Gone"));
    auto sorts = xb::create<TWRSortCollection>();
    for (const char* s : {"CONTACT1.CITY", "CONTHIST.REF"}) {
        auto* item = qobject_cast<TWRSort*>(sorts->AddItem(Value(QString::fromLatin1(s))).toObject());
        item->m_cFieldName = QString::fromLatin1(s);
    }
    // The set-up returns false to report what was dropped, but it still finishes its work for the
    // column and the sort that remain.
    EXPECT_FALSE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields)), Value(xb::ObjectRef(sorts))));
    EXPECT_EQ(fields->Count(), 1);
    EXPECT_EQ(sorts->Count(), 1);
    // A dropped field is listed by caption with its name in brackets, a dropped sort by its name
    // alone, and each has a line of its own.
    EXPECT_EQ(engine->m_cErrorMessage,
              TWRText(QStringLiteral("ERR_FIELDS_OUT_OF_SYNC"), {QStringLiteral("Gone (CONTACT1.GONE)\r\nCONTHIST.REF")}));
    // The remaining column still gets its name and sort.
    EXPECT_EQ(column(fields.get(), QStringLiteral("CONTACT1.CITY"))->m_cCursorFieldName, QStringLiteral("CITY"));
    EXPECT_EQ(engine->m_cSortExpr, QStringLiteral("CONTACT1.CITY"));
}

TEST_F(EngineTest, CursorCreationCachesTheRawCursor)
{
    makeEngineDictionary();
    makeEngine();
    auto fields = report({"CONTACT1.COMPANY", "CONTHIST.REF"});
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    // Put in place after the set-up, so the count starts with the first CreateCursor.
    auto source = countStatements();

    // Counts run on from step to step. The same select and a closed result cursor are both served
    // from the raw cursor, so the count stays at 1. A refresh sends a second statement, and losing
    // the raw cursor forces a third.
    struct Step {
        const char* what;
        int statements; // total so far
    } steps[] = {{"first", 1}, {"same select", 1}, {"result closed", 1}, {"refresh", 2}, {"raw closed", 3}};
    QString firstCursor;
    for (const Step& s : steps) {
        const QString what = QString::fromLatin1(s.what);
        // Set in each step, so the refresh is asked for once and switched off again for the step
        // after it.
        engine->m_lRefreshData = what == u"refresh";
        if (what == u"result closed" || what == u"raw closed") {
            // m_cCursor2 is the result and m_cCursor the raw cursor it is made from. Closing the
            // result alone must cost no new statement; closing both must.
            xb::currentSession().closeAlias(engine->m_cCursor2);
            if (what == u"raw closed")
                xb::currentSession().closeAlias(engine->m_cCursor);
        }
        ASSERT_TRUE(engine->CreateCursor(Value())) << s.what << ": " << engine->m_cErrorMessage.toStdString() << " / " << engine->query()->m_cSQLSelect.toStdString();
        EXPECT_EQ(source->statements, s.statements) << s.what;
        xb::WorkArea* a = xb::currentSession().findAlias(engine->m_cCursor2);
        ASSERT_TRUE(a) << s.what;
        EXPECT_EQ(a->recordCount(), 3);
        // Remembers the raw cursor of the first run. Later runs may use another name, and the test
        // checks below what happens to the old one.
        if (firstCursor.isEmpty())
            firstCursor = engine->m_cCursor;
    }
    EXPECT_EQ(engine->m_cOldSQLSelect, engine->query()->m_cSQLSelect);
    // Both tables went to the source in one statement, which is why a single run adds just 1 to
    // the count.
    EXPECT_TRUE(source->sent.first().contains(QLatin1String("CONTHIST"), Qt::CaseInsensitive));
    // Cursors of earlier runs stay open until the environment is cleared.
    EXPECT_TRUE(xb::currentSession().findAlias(firstCursor));
    engine->ClearDataEnvironment();
    EXPECT_FALSE(xb::currentSession().findAlias(firstCursor));
    // The run was logged, in a private file.
    EXPECT_TRUE(log().contains(QLatin1String("TWDataEngine.ExecuteSQLSelect: ready to retrieve data")));
    // Masks out the owner's rights and leaves those of group and others. Any right left over would
    // make the value differ from the empty set.
    EXPECT_EQ(QFile(dir.filePath(QStringLiteral("DIAGNOSTIC.TXT"))).permissions()
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(EngineTest, StandardFilterAndMarkers)
{
    makeEngineDictionary();
    makeEngine();
    auto fields = report({"CONTACT1.COMPANY", "CONTACT1.REGION"});
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    auto source = countStatements();
    TWQueryEngine* q = engine->query();

    // The standard filter reaches the statement; REGION=1 inside REGION=10 still filters.
    struct Case {
        // A filter that starts with "=" is an expression to be evaluated first: the third case
        // joins its two strings into CONTACT1.REGION=1 and so gives the same 2 rows as the first.
        const char* stdFilter;
        const char* filter;
        int rows; // 0: no records
    } cases[] = {
        {"CONTACT1.REGION=1", "", 2},
        {"CONTACT1.REGION=10", "", 1},
        {"=\"CONTACT1.REGION=\"+\"1\"", "", 2},
        {"CONTACT1.REGION=2", "", 0},
        // values that read like clauses stay values
        {"CONTACT1.REGION=1 and CONTACT1.COMPANY<>'x order by y'", "", 2},
        {"CONTACT1.COMPANY<>'a from b' and CONTACT1.REGION=10", "", 1},
    };
    for (const Case& c : cases) {
        engine->m_cStdFilter = QString::fromLatin1(c.stdFilter);
        q->m_cFilter = QString::fromLatin1(c.filter);
        const bool ok = engine->CreateCursor(Value());
        // A result without rows makes CreateCursor return false, so the expected success follows
        // from the expected row count.
        EXPECT_EQ(ok, c.rows > 0) << c.stdFilter;
        if (ok) {
            EXPECT_EQ(xb::currentSession().findAlias(engine->m_cCursor2)->recordCount(), c.rows) << c.stdFilter;
        } else {
            EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_NO_RECORDS_FOUND")));
            // Finding no records gives a message but is not an error. The failing statement
            // further down must set the flag.
            EXPECT_FALSE(engine->m_lErrorOccurred);
        }
    }

    // No data set: nothing is run and the cursors stay as they were.
    engine->m_cStdFilter.clear();
    // A successful run without a filter gives known cursor names, which the next call must leave
    // unchanged.
    ASSERT_TRUE(engine->CreateCursor(Value()));
    const QString raw = engine->m_cCursor, result = engine->m_cCursor2;
    const int sent = source->statements;
    engine->m_cSQLSelect = QStringLiteral("*:TWREPORTS NOCURSOR");
    EXPECT_TRUE(engine->CreateCursor(Value()));
    EXPECT_EQ(engine->m_cCursor, raw);
    EXPECT_EQ(engine->m_cCursor2, result);
    EXPECT_EQ(source->statements, sent);
    // Emptied so that the next run builds its statement from the report's fields again.
    engine->m_cSQLSelect.clear();

    // A statement that fails reports the failure, not "no records".
    engine->m_lRefreshData = true;
    // The column does not exist. The refresh asked for above makes sure that the statement is
    // really sent.
    engine->m_cStdFilter = QStringLiteral("CONTACT1.NOSUCH=1");
    EXPECT_FALSE(engine->CreateCursor(Value()));
    // The text may go on with details after the fixed start, so the beginning alone is compared.
    EXPECT_TRUE(engine->m_cErrorMessage.startsWith(TWRText(QStringLiteral("ERR_QUERY_FAILED"))))
        << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(engine->m_lErrorOccurred);
    // The flag is the one every object of the libraries has: code that holds
    // the engine as its base class and scripts see the same failure.
    EXPECT_TRUE(static_cast<TWCustom*>(engine)->m_lErrorOccurred);
    EXPECT_TRUE(engine->property("lErrorOccurred").toBool());
    // The name must appear once in the property list. A second property of the same name in the
    // engine could hold another value than the one of the base class.
    EXPECT_EQ(xb::propertyNames(engine).count(QStringLiteral("lErrorOccurred")), 1);
}

TEST_F(EngineTest, StatusTextsUnlessQuiet)
{
    makeEngineDictionary();
    makeEngine();
    auto fields = report({"CONTACT1.COMPANY"});
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    auto status = xb::create<StatusRecorder>();
    ASSERT_TRUE(engine->CreateCursor(Value(), Value(xb::ObjectRef(status))));
    // A status object alone is not enough to get messages; m_lQuiet has to be switched off as
    // well.
    EXPECT_TRUE(status->texts.isEmpty()); // quiet by default
    engine->m_lQuiet = false;
    // The first run left a raw cursor that could be used again. The refresh makes the engine
    // select anew, so the texts about selecting appear too.
    engine->m_lRefreshData = true;
    ASSERT_TRUE(engine->CreateCursor(Value(), Value(xb::ObjectRef(status))));
    // The sequence matters: selecting, its record count, processing, and the count of the result.
    // Both counts are 3 because no filter is set.
    EXPECT_EQ(status->texts, (QStringList{TWRText(QStringLiteral("MSG_SELECTING")),
                                          TWRText(QStringLiteral("MSG_SELECT_STATUS"), {QStringLiteral("3 records")}),
                                          TWRText(QStringLiteral("MSG_PROCESSING"), {TWRText(QStringLiteral("STR_RESULTS"))}),
                                          TWRText(QStringLiteral("MSG_PROCESS_STATUS"), {QStringLiteral("3 records")})}));
    EXPECT_TRUE(engine->m_oStatus.isNull()); // held only while the cursor is made
}

TEST_F(EngineTest, HookBeforeTheSelect)
{
    makeEngineDictionary();
    // Created directly because the hooks are in a class of this test. It is not stored in the
    // fixture's engine pointer, so the test calls Init at the start and Release at the end.
    auto hooked = xb::create<HookedEngine>();
    hooked->Init();
    hooked->m_oLogger = Value(xb::ObjectRef(logger));
    hooked->m_cMetaDataTable = file;
    auto fields = report({"CONTACT1.COMPANY"});
    ASSERT_TRUE(hooked->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    // An empty statement without a message counts as "no records", while the "*" of a cancel ends
    // as an empty message. The last case replaces the statement by one whose condition is never
    // true.
    struct Case {
        const char* answer;
        bool ok;
        const char* message; // resource id, "" for none
    } cases[] = {
        {"keep", true, ""},
        {"", false, "ERR_NO_RECORDS_FOUND"},
        {"cancel", false, ""},
        {"select COMPANY from CONTACT1 where 1=0", false, "ERR_NO_RECORDS_FOUND"},
    };
    for (const Case& c : cases) {
        hooked->answer = QString::fromLatin1(c.answer);
        // Without the refresh, a cursor kept from the case before could answer and the new answer
        // of the hook might have no effect.
        hooked->m_lRefreshData = true;
        EXPECT_EQ(hooked->CreateCursor(Value()), c.ok) << c.answer;
        EXPECT_EQ(hooked->m_cErrorMessage, *c.message ? TWRText(QString::fromLatin1(c.message)) : QString())
            << c.answer;
    }
    // A table that must not join on the source sends the statement to the
    // per-table path; so do the joins asked to be done locally.
    hooked->answer = QStringLiteral("keep");
    // Two tables are needed here, since the choice between one joint statement and one per table
    // has no meaning for a single table.
    auto two = report({"CONTACT1.COMPANY", "CONTHIST.REF"});
    ASSERT_TRUE(hooked->SetupDataEnvironment(Value(xb::ObjectRef(two))));
    // The joint statement is expected in the first row alone. The second bars CONTHIST from it,
    // and the third asks for local joins although no table is barred.
    struct Path {
        const char* notInOne;
        bool performJoins;
        bool oneStatement;
    } paths[] = {{"", false, true}, {"CONTHIST", false, false}, {"", true, false}};
    for (const Path& r : paths) {
        hooked->notInOne = QString::fromLatin1(r.notInOne);
        hooked->m_lPerformJoins = r.performJoins;
        // Emptied for each case, so the list shows the path taken by this run alone.
        hooked->byTable.clear();
        hooked->m_lRefreshData = true;
        // Both paths give the result; only the path taken differs.
        EXPECT_TRUE(hooked->CreateCursor(Value())) << r.notInOne << r.performJoins;
        EXPECT_EQ(hooked->byTable.size(), r.oneStatement ? 0 : 1) << r.notInOne << r.performJoins;
    }
    hooked->Release();
}

TEST_F(EngineTest, StandardFilterIsAndedUnlessTheFilterHoldsIt)
{
    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    TWQueryEngine* q = engine->query();
    // A query script sees the filter as lcFilter; it stores it for the test.
    engine->m_cSQLSelect = QStringLiteral("*:");
    struct Case {
        // The standard filter is added unless the filter already contains it as a condition of its
        // own. REGION=1 at the start of REGION=10 does not count, nor does REGION=1 inside quotes.
        // In the third case it is there in brackets, so the filter stays as it is.
        const char* stdFilter;
        const char* filter;
        const char* expected;
    } cases[] = {
        {"REGION=1", "REGION=10", "(REGION=1) and (REGION=10)"},
        {"REGION=1", "REGION=1", "REGION=1"},
        {"REGION=1", "(REGION=1) and (CITY='X')", "(REGION=1) and (CITY='X')"},
        {"REGION=1", "CITY='REGION=1'", "(REGION=1) and (CITY='REGION=1')"},
        {"REGION=1", "", "REGION=1"},
        {"", "CITY='X'", "CITY='X'"},
    };
    for (const Case& c : cases) {
        engine->m_cStdFilter = QString::fromLatin1(c.stdFilter);
        q->m_cFilter = QString::fromLatin1(c.filter);
        // The script makes no cursor; it copies its filter to the engine's message, where the test
        // can read it.
        engine->m_cSQLSelect = QStringLiteral("loDataEngine.cErrorMessage = lcFilter");
        // The return value is not looked at, because what matters here is the filter left in the
        // message.
        engine->CreateCursor(Value());
        EXPECT_EQ(engine->m_cErrorMessage, QString::fromLatin1(c.expected)) << c.filter;
    }
    // A script that cancels shows nothing; one that makes no cursor says so.
    engine->m_cSQLSelect = QStringLiteral("loDataEngine.cErrorMessage = \"*\"");
    EXPECT_FALSE(engine->CreateCursor(Value()));
    // The "*" means a cancel and is removed before the caller sees the message.
    EXPECT_TRUE(engine->m_cErrorMessage.isEmpty());
    engine->m_cSQLSelect = QStringLiteral("x = 1");
    EXPECT_FALSE(engine->CreateCursor(Value()));
    // The script ran without a fault but left neither a cursor nor a message, so the engine
    // supplies a general one.
    EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_CAN_NOT_CREATE_CURSOR")));
}

// A query script's SELECT reads the engine's tables through the engine's
// own path (the data source gets the statement without its INTO clause);
// a SELECT over the cursors the script made stays local.
TEST_F(EngineTest, QueryScriptSelectsThroughTheEngine)
{
    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    // Counts what goes to the data source. Of the two SELECTs in the script just the one that
    // reads CONTACT1 may arrive there.
    auto source = countStatements();
    engine->query()->m_cFilter = QStringLiteral("REGION=1");
    // &lcFilter puts the text of the filter into the statement before it runs. The second SELECT
    // reads the cursor "picked" and writes to the name in lcCursor, where the engine looks for the
    // result.
    engine->m_cSQLSelect = QStringLiteral(
        "SELECT ID, CITY FROM CONTACT1 WHERE &lcFilter INTO CURSOR picked\n"
        "SELECT * FROM picked ORDER BY ID INTO CURSOR (lcCursor)");
    ASSERT_TRUE(engine->CreateCursor(Value())) << engine->m_cErrorMessage.toStdString();
    ASSERT_EQ(source->sent.size(), 1) << source->sent.join(u'|').toStdString();
    EXPECT_TRUE(source->sent.first().startsWith(QLatin1String("SELECT ID, CITY FROM CONTACT1 WHERE ")))
        << source->sent.first().toStdString();
    EXPECT_FALSE(source->sent.first().contains(QLatin1String("INTO"), Qt::CaseInsensitive));
    // Contacts 1 and 3 have region 1, so two rows come through both statements.
    EXPECT_EQ(xb::currentSession().findAlias(engine->m_cCursor)->recordCount(), 2);

    // A table the data does not have fails the script with the engine's reason.
    engine->m_cSQLSelect = QStringLiteral("SELECT * FROM NOSUCH INTO CURSOR (lcCursor)");
    // The second script names a table that is neither in the dictionary nor a cursor of the
    // script.
    EXPECT_FALSE(engine->CreateCursor(Value()));
    EXPECT_TRUE(engine->m_cErrorMessage.contains(QLatin1String("NOSUCH"))) << engine->m_cErrorMessage.toStdString();
}

TEST_F(EngineTest, QueryScriptRunsItsSelectAsData)
{
    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    TWQueryEngine* q = engine->query();
    // The filter's text inside a literal of the SELECT still filters; the
    // script's own lines after its SELECT are never run.
    QString script = TWRWriteQueryScript(QStringLiteral("select ID, CITY from CONTACT1\r\nwhere CITY <> 'REGION=1'"));
    // If this line were run, it would leave "ran" in the engine's message.
    script += QStringLiteral("\r\nloDataEngine.cErrorMessage = \"ran\"");
    engine->m_cSQLSelect = script;
    q->m_cFilter = QStringLiteral("REGION=1");
    ASSERT_TRUE(engine->CreateCursor(Value())) << engine->m_cErrorMessage.toStdString();
    // Two rows instead of three show that the filter was applied in addition to the script's own
    // condition.
    EXPECT_EQ(xb::currentSession().findAlias(engine->m_cCursor)->recordCount(), 2);
    // No record: the run says so.
    engine->m_cSQLSelect = TWRWriteQueryScript(QStringLiteral("select ID from CONTACT1 where CITY = 'nowhere'"));
    EXPECT_FALSE(engine->CreateCursor(Value()));
    EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_NO_RECORDS_FOUND")));
    engine->m_cSQLSelect.clear();
}

TEST_F(EngineTest, ConnectFailureReasonReachesTheRun)
{
    makeEngineDictionary();
    // The main database is an ODBC source whose driver is not there.
    {
        xb::currentSession().use(file, QStringLiteral("EDIT"), 0, xb::OpenMode::Exclusive);
        xb::WorkArea* m = xb::currentSession().findAlias(u"EDIT");
        // The test relies on the D record being the first in the dictionary.
        m->go(1);
        m->replace(u"ALIASCAP", Value(QStringLiteral("ODBC")));
        // INPUTMASK holds the driver's name. This one is not installed, so the connection cannot
        // be made.
        m->replace(u"INPUTMASK", Value(QStringLiteral("No Such Driver"), xb::Type::Memo));
        m->replace(u"ALIAS1", Value(QStringLiteral("sa")));
        // Extra connection text with a password in it, so that the last check of the test can look
        // for it in the log.
        m->replace(u"CLASS", Value(QStringLiteral("pwd=secret;"), xb::Type::Memo));
        xb::currentSession().closeAlias(u"EDIT");
    }
    makeEngine();
    auto fields = report({"CONTACT1.COMPANY"});
    // The set-up succeeds although the connection fails: the dictionary is complete, and
    // m_lConnected reports the state of the source separately.
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields))));
    EXPECT_FALSE(engine->m_lConnected);
    // Copied now, because the run below writes its own text into m_cErrorMessage.
    const QString reason = engine->m_cErrorMessage;
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_FALSE(engine->CreateCursor(Value()));
    // The run may add words of its own, but the reason for the failed connection has to be part of
    // what the user reads.
    EXPECT_TRUE(engine->m_cErrorMessage.contains(reason)) << engine->m_cErrorMessage.toStdString();
    EXPECT_FALSE(log().contains(QLatin1String("secret")));
}

TEST_F(EngineTest, Routing)
{
    makeEngineDictionary();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    EXPECT_TRUE(engine->IsCursorLocal(QStringLiteral("CONTACT1")));
    // A table missing from the dictionary does not count as local.
    EXPECT_FALSE(engine->IsCursorLocal(QStringLiteral("NOSUCH")));
    EXPECT_TRUE(engine->CheckSelectAnyTables(QStringLiteral("CONTACT1")));

    // The arguments are the statement, the dictionary table that decides the database, and the
    // name of the cursor to create.
    EXPECT_TRUE(engine->SelectFromSingleTable(QStringLiteral("select ID, CITY from CONTACT1 where REGION=1"),
                                              QStringLiteral("CONTACT1"), QStringLiteral("ONE")))
        << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(xb::currentSession().findAlias(u"ONE")->recordCount(), 2);
    EXPECT_FALSE(engine->SelectFromSingleTable(QStringLiteral("select * from NOSUCH"), QStringLiteral("NOSUCH"),
                                               QStringLiteral("TWO")));
    EXPECT_EQ(engine->m_cErrorMessage, TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {QStringLiteral("NOSUCH")}));

    // A dictionary table that stands for some rows of another: the statement
    // names the underlying table and carries the sub-table filter.
    xb::currentSession().closeAll();
    // The dictionary is opened again for writing after all work areas were closed, then closed
    // below so that a new engine can read it.
    xb::currentSession().use(file, QStringLiteral("EDIT"), 0, xb::OpenMode::Exclusive);
    // HEADING names the underlying table and OUTPUTEXPR the condition that picks its rows. BIGONES
    // has no DBF file of its own.
    table(QStringLiteral("EDIT"), QStringLiteral("BIGONES"), QStringLiteral("Big ones"),
          {{"DATABASE", Value(QStringLiteral("Main"))},
           {"HEADING", Value(QStringLiteral("CONTACT1"))},
           {"OUTPUTEXPR", Value(QStringLiteral("REGION=10"), xb::Type::Memo)}});
    xb::currentSession().closeAlias(u"EDIT");
    // The old engine read the dictionary before BIGONES was added, so it is released and a new one
    // is set up.
    engine->Release();
    makeEngine();
    ASSERT_TRUE(engine->SetupDataEnvironment());
    auto source = countStatements();
    // One contact has region 10, so both selects give one row. The second has the words "from
    // BIGONES" inside a quoted value, where they must not be replaced.
    struct Sub {
        const char* select;
        int rows;
    } subs[] = {{"select BIGONES.COMPANY from BIGONES", 1},
                {"select BIGONES.COMPANY from BIGONES where BIGONES.CITY <> 'from BIGONES'", 1}};
    for (const Sub& c : subs) {
        source->sent.clear();
        ASSERT_TRUE(engine->SelectFromAnyTables(QString::fromLatin1(c.select), QStringLiteral("SUB"),
                                                QStringLiteral("BIGONES")))
            << engine->m_cErrorMessage.toStdString();
        EXPECT_EQ(xb::currentSession().findAlias(u"SUB")->recordCount(), c.rows) << c.select;
        // The name is replaced both as table and as the qualifier of COMPANY, and a WHERE is there
        // even for the select that came without one.
        EXPECT_TRUE(source->sent.last().startsWith(QLatin1String("select CONTACT1.COMPANY from CONTACT1 where ")))
            << source->sent.last().toStdString();
        // Applies to the select with quotes: its literal has to arrive unchanged. For the one
        // without quotes the second half is true, so the check passes.
        EXPECT_TRUE(source->sent.last().contains(QLatin1String("'from BIGONES'")) || !QByteArray(c.select).contains("'"));
    }

    // A report with its own SQL runs it on the database of its first table.
    engine->m_cSQLSelect = QStringLiteral("select * from CONTHIST");
    EXPECT_TRUE(engine->ExecuteSQLSelect(QStringLiteral("select REF from CONTHIST"), QStringLiteral("OWN")));
    EXPECT_EQ(xb::currentSession().findAlias(u"OWN")->recordCount(), 3);
    // The cursor name can be left out, and the statement still runs.
    EXPECT_TRUE(engine->ExecuteSQLSelect(QStringLiteral("select REF from CONTHIST where REF = 'call'")));
    engine->m_cSQLSelect.clear();

    auto a = xb::Array::make(1);
    // The array grows from one element to two. The joined table B is found as well as A, while the
    // "from b" inside the quoted value adds nothing.
    EXPECT_EQ(engine->GetTablesFromSQLSelect(
                  Value(a), QStringLiteral("select A.X from A left outer join B on A.X=B.X where A.Y='a from b'")),
              2);
    EXPECT_EQ(a->get(1).toString(), QStringLiteral("A"));
    EXPECT_EQ(a->get(2).toString(), QStringLiteral("B"));
    // The old condition is put in brackets, so an "or" in it could not change the meaning of the
    // added part. The new condition goes before the real ORDER BY, not before the one inside the
    // quoted value.
    EXPECT_EQ(engine->AddToWhere(QStringLiteral("select a from t where b='x order by y' order by a"),
                                 QStringLiteral("x=1")),
              QStringLiteral("select a from t where (b='x order by y') and x=1 order by a"));
}

#include "test_twrdataengine.moc"

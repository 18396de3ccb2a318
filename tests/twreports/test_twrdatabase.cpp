// Databases from the dictionary's D records, their data sources, opening a
// source, and the local-table and text-file sources.

#include "twreports/twrdatabase.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrodbcsource.h"

#include "tests/twreports/dictionaryfixture.h"
#include "tests/twreports/enginestandin.h"

#include <QFile>

using xb::Value;

namespace {

// A fixture with a new, empty collection in dbs for each test. Tests either fill it from
// dictionary records written by addDatabase or add databases to it directly, then reach them
// through db() and firstSource().
struct DatabasesTest : DictionaryFixture {
    xb::Ref<TWRDatabaseCollection> dbs = xb::create<TWRDatabaseCollection>();

    // Gives null when Item returns something that is not a database, so callers can test the
    // result. The tests look names up in another case too: "main" stands for "Main".
    TWRDatabase* db(const QString& name) { return qobject_cast<TWRDatabase*>(dbs->Item(Value(name)).toObject()); }
    // The collection counts from 1. A null database, a missing collection and an empty one all
    // give null, which lets the case table below check for "no source" without a crash.
    TWRDataSource* firstSource(TWRDatabase* d)
    {
        return d && d->dataSources() && d->dataSources()->Count() > 0 ? d->dataSources()->item<TWRDataSource>(1)
                                                                       : nullptr;
    }
};

} // namespace

TEST_F(DatabasesTest, DRecordsBecomeDatabasesWithTheirSources)
{
    // REPORTABLE is the mark of the main database: GetMainDatabase has to return this one out of
    // the five. USER holds free text that must arrive unchanged in m_cUser.
    addDatabase(QStringLiteral("Main"), {{"REPORTABLE", Value(true)}, {"ALIASCAP", Value(QStringLiteral("native"))},
                                         {"USER", Value(QStringLiteral("kept text"), xb::Type::Memo)}});
    // For a data source, ALIASCAP gives the type, HEADING the name, CAPTION the description and
    // FIELDEXPR the database or folder. Sales fills all four, so none of its values is a default.
    addDatabase(QStringLiteral("Sales"), {{"ALIASCAP", Value(QStringLiteral("ODBC"))},
                                          {"HEADING", Value(QStringLiteral("SalesDSN"))},
                                          {"CAPTION", Value(QStringLiteral("Sales server"))},
                                          {"FIELDEXPR", Value(QStringLiteral("salesdb"), xb::Type::Memo)}});
    // Differs from Sales in the EXACT flag and in having no HEADING. It names a source type, yet
    // the table below expects no source for it.
    addDatabase(QStringLiteral("NoSource"), {{"EXACT", Value(true)}, {"ALIASCAP", Value(QStringLiteral("ODBC"))}});
    addDatabase(QStringLiteral("Files"), {{"ALIASCAP", Value(QStringLiteral("Text"))},
                                          {"FIELDEXPR", Value(QStringLiteral("/data/in"), xb::Type::Memo)}});
    addDatabase(QStringLiteral("Web"), {{"ALIASCAP", Value(QStringLiteral("WebService"))}});
    // The records have to be in the dictionary before this call, because the collection is built
    // from what it finds there.
    dbs->FillCollection();
    ASSERT_EQ(dbs->Count(), 5);
    EXPECT_EQ(qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject()), db(QStringLiteral("main")));
    EXPECT_EQ(db(QStringLiteral("Main"))->m_cUser, QStringLiteral("kept text"));
    EXPECT_EQ(db(QStringLiteral("Main"))->m_cMetaDataAlias, QStringLiteral("REPMETA"));
    EXPECT_EQ(db(QStringLiteral("Main"))->m_cID.size(), 10);
    // IDs are ten characters long and differ between databases.
    EXPECT_NE(db(QStringLiteral("Main"))->m_cID, db(QStringLiteral("Sales"))->m_cID);
    EXPECT_TRUE(dbs->GetDataSources());

    // The expected source of each database. Files has neither HEADING nor CAPTION, so its source
    // takes the database's name for both m_cName and m_cDescription. The type "native" comes out
    // as "NATIVE", while "Text" and "WebService" keep their spelling, and the native source is the
    // one that counts as local data.
    struct Case {
        const char* database;
        const char* cls; // empty: no data source
        const char* name;
        const char* description;
        const char* folder;
        const char* type;
        bool local;
    } cases[] = {
        {"Main", "TWRDataSourceNative", "Main", "Main", "", "NATIVE", true},
        {"Sales", "TWRDataSourceODBC", "SalesDSN", "Sales server", "salesdb", "ODBC", false},
        {"NoSource", "", "", "", "", "", false},
        {"Files", "TWRDataSourceText", "Files", "Files", "/data/in", "Text", false},
        {"Web", "TWRDataSourceWebService", "Web", "Web", "", "WebService", false},
    };
    for (const Case& c : cases) {
        TWRDatabase* d = db(QString::fromLatin1(c.database));
        // Stops here when the database is missing. Otherwise firstSource would return null for it,
        // and the NoSource case would pass for the wrong reason.
        ASSERT_TRUE(d) << c.database;
        TWRDataSource* s = firstSource(d);
        // An empty class name means no source is expected. The loop moves on because the checks
        // further down dereference s.
        if (!*c.cls) {
            EXPECT_FALSE(s) << c.database;
            continue;
        }
        ASSERT_TRUE(s) << c.database;
        // Compares the exact class; a qobject_cast would also accept a class derived from the
        // expected one.
        EXPECT_STREQ(s->metaObject()->className(), c.cls);
        EXPECT_EQ(s->m_cName, QString::fromLatin1(c.name)) << c.database;
        EXPECT_EQ(s->m_cDescription, QString::fromLatin1(c.description)) << c.database;
        EXPECT_EQ(s->m_cDatabase, QString::fromLatin1(c.folder)) << c.database;
        EXPECT_EQ(s->m_cType, QString::fromLatin1(c.type)) << c.database;
        EXPECT_EQ(s->m_lLocalData, c.local) << c.database;
    }
    // Built once: a second call adds nothing.
    EXPECT_TRUE(db(QStringLiteral("Sales"))->GetDataSources());
    EXPECT_EQ(db(QStringLiteral("Sales"))->dataSources()->Count(), 1);
}

TEST_F(DatabasesTest, MainDatabaseAndUnknownTypes)
{
    // One database is the main one even when it is not marked.
    dbs->AddItem(Value(QStringLiteral("Only")));
    EXPECT_TRUE(dbs->GetMainDatabase().isObject());
    dbs->AddItem(Value(QStringLiteral("Second")));
    // With two databases and neither marked as main there is no way to choose, so the
    // single-database rule no longer applies and no object comes back.
    EXPECT_FALSE(dbs->GetMainDatabase().isObject());
    EXPECT_FALSE(dbs->GetDataSources());
    // The same name gives the same item.
    EXPECT_EQ(dbs->AddItem(Value(QStringLiteral("only"))).toObject(), db(QStringLiteral("Only")));

    auto sources = xb::create<TWRDataSourceCollection>();
    // One type is an unknown name and the other is not even a string. Both must be refused the
    // same way, with no object returned and nothing added.
    for (const Value& type : {Value(QStringLiteral("Bogus")), Value(3)}) {
        // Cleared for each type so that the comparison below sees the errors of one call. It
        // compares the whole list, so a second error in the same call would fail it.
        recorder->numbers.clear();
        EXPECT_FALSE(sources->AddItem(type, Value(QStringLiteral("X"))).isObject());
        EXPECT_EQ(recorder->numbers, QList<int>{1098});
    }
    EXPECT_EQ(sources->Count(), 0);
    auto rows = xb::Array::make(1, 2);
    // An empty collection gives 0 and leaves the one row of the array reading as an empty string.
    EXPECT_EQ(sources->GetArray(rows), 0);
    EXPECT_EQ(rows->get(1, 1).toString(), QString());
    sources->AddItem(Value(QStringLiteral("native")), Value(QStringLiteral("A")));
    sources->AddItem(Value(QStringLiteral("SQLXML")), Value(QStringLiteral("B")));
    // The array was made with one row and has to grow to two. Row 2 then holds B in both columns,
    // although AddItem was given just the type and that name.
    EXPECT_EQ(sources->GetArray(rows), 2);
    EXPECT_EQ(rows->get(2, 1).toString(), QStringLiteral("B"));
    EXPECT_EQ(rows->get(2, 2).toString(), QStringLiteral("B"));
}

TEST_F(DatabasesTest, OpeningADataSource)
{
    // Made outside a collection, so the test calls Init itself before it asks for the data
    // sources.
    auto d = xb::create<TWRDatabase>();
    d->Init();
    TWRDataSourceCollection* sources = d->dataSources();
    auto* first = qobject_cast<TWRDataSourceNative*>(sources->AddItem(Value(QStringLiteral("NATIVE")), Value(QStringLiteral("First"))).toObject());
    auto* missing = qobject_cast<TWRDataSourceNative*>(sources->AddItem(Value(QStringLiteral("NATIVE")), Value(QStringLiteral("Missing"))).toObject());
    // The container file does not exist in the test folder, so connecting this source has to fail.
    // The other source has no database set and can connect.
    missing->m_cDatabase = dir.filePath(QStringLiteral("gone.dbc"));
    // The two descriptions differ in case alone, so the lookup by "same" at the end of the test
    // matches both sources.
    first->m_cDescription = QStringLiteral("Same");
    missing->m_cDescription = QStringLiteral("same");

    // No source open yet: a select has nowhere to go.
    EXPECT_FALSE(d->SelectFromSingleTable(QStringLiteral("select * from x"), QString(), QStringLiteral("c")));
    EXPECT_EQ(d->m_cErrorMessage, TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED")));

    // An unknown name connects the first source while nothing is connected.
    EXPECT_TRUE(d->OpenDataSource(QStringLiteral("Nope")));
    EXPECT_EQ(d->openSource(), first);
    // Opening a source copies its name and description to the database. These copies have to
    // follow the open source, not the name asked for, which was "Nope".
    EXPECT_EQ(d->m_cDataSource, QStringLiteral("First"));
    EXPECT_EQ(d->m_cDescription, QStringLiteral("Same"));
    EXPECT_TRUE(d->lConnected());
    // Connected: an unknown name changes nothing, the open name neither.
    EXPECT_TRUE(d->OpenDataSource(QStringLiteral("Other")));
    EXPECT_TRUE(d->OpenDataSource(QStringLiteral("FIRST")));
    EXPECT_EQ(d->openSource(), first);
    // A source that cannot connect leaves the open one in place.
    EXPECT_FALSE(d->OpenDataSource(QStringLiteral("missing")));
    // The message carries the path that was not found, while the open source and its name stay as
    // they were before the attempt.
    EXPECT_EQ(d->m_cErrorMessage, TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {missing->m_cDatabase}));
    EXPECT_EQ(d->openSource(), first);
    EXPECT_EQ(d->m_cDataSource, QStringLiteral("First"));
    // Two sources of the same description: the later one.
    EXPECT_EQ(d->GetDataSourceFromName(QStringLiteral("same")), QStringLiteral("Missing"));
    EXPECT_EQ(d->GetDataSourceFromName(QStringLiteral("none")), QString());
}

TEST_F(DatabasesTest, SavingADatabaseWritesItsRecordAndSource)
{
    auto* d = qobject_cast<TWRDatabase*>(dbs->AddItem(Value(QStringLiteral("NewDb"))).toObject());
    d->m_lMain = true;
    d->m_cUser = QStringLiteral("notes");
    auto* s = qobject_cast<TWRDataSourceODBC*>(
        d->dataSources()->AddItem(Value(QStringLiteral("ODBC")), Value(QStringLiteral("Src"))).toObject());
    s->m_cDescription = QStringLiteral("The server");
    s->m_cDatabase = QStringLiteral("served");
    s->m_cDriver = QStringLiteral("SQLite3");
    // The source is already in the database's collection; here it also becomes the database's
    // current source before the save. Its values are the ones expected in the record.
    d->m_oDataSource = Value(s);
    dbs->SaveItem(Value(d));
    dbs->SaveItem(Value(d)); // the second write finds the record
    // Two saves and one record: the second save went over the first instead of appending a
    // duplicate.
    ASSERT_EQ(meta()->recordCount(), 1);
    meta()->goTop();
    EXPECT_EQ(meta()->value(u"RECTYPE").toString(), QStringLiteral("D"));
    // Character fields of a DBF table are padded with blanks to their width, so they are trimmed
    // before the comparison. Memo texts such as USER, FIELDEXPR and INPUTMASK are compared as they
    // are.
    EXPECT_EQ(meta()->value(u"OBJECTNAME").toString().trimmed(), QStringLiteral("NewDb"));
    EXPECT_EQ(meta()->value(u"ID").toString(), d->m_cID);
    EXPECT_TRUE(meta()->value(u"REPORTABLE").toBool());
    EXPECT_EQ(meta()->value(u"USER").toString(), QStringLiteral("notes"));
    EXPECT_EQ(meta()->value(u"ALIASCAP").toString().trimmed(), QStringLiteral("ODBC"));
    EXPECT_EQ(meta()->value(u"HEADING").toString().trimmed(), QStringLiteral("Src"));
    EXPECT_EQ(meta()->value(u"CAPTION").toString().trimmed(), QStringLiteral("The server"));
    EXPECT_EQ(meta()->value(u"FIELDEXPR").toString(), QStringLiteral("served"));
    EXPECT_EQ(meta()->value(u"INPUTMASK").toString(), QStringLiteral("SQLite3"));
}

TEST_F(DatabasesTest, NativeSourceRunsSelectsOverLocalTables)
{
    const QString folder = dir.filePath(QStringLiteral("tables"));
    QDir().mkpath(folder);
    // Neither name is a plain identifier: one holds a blank and the other starts with a digit.
    // Each table is closed after writing so that the source opens the file itself.
    for (const char* name : {"Order Lines", "2004sales"}) {
        auto t = xb::Table::create(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".dbf"),
                                   {xb::FieldDef("ID", 'I'), xb::FieldDef("AMOUNT", 'N', 8, 2)});
        t->append({Value(1), Value(10.5)});
        t->append({Value(2), Value(4.0)});
        t->close();
    }
    auto s = xb::create<TWRDataSourceNative>();
    s->m_cDatabase = folder;
    ASSERT_TRUE(s->Connect());
    EXPECT_TRUE(s->lConnected());
    // The amounts are 10.5 and 4.0, so "amount > 5" keeps one row of two. The second select has no
    // condition and gives both rows, using the digit-first name as table and as qualifier.
    struct Case {
        QString select;
        int rows;
    } cases[] = {
        {QStringLiteral("select * from [Order Lines] where amount > 5"), 1},
        {QStringLiteral("select 2004sales.id from 2004sales"), 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s->SelectFromAnyTables(c.select, QStringLiteral("res"))) << s->m_cErrorMessage.toStdString();
        // Both cases write to the alias "res", so the second select must replace the first result.
        // Its count of 2 could not come from the old cursor, which has 1 row.
        xb::WorkArea* a = xb::currentSession().findAlias(u"res");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->recordCount(), c.rows) << c.select.toStdString();
        a->goTop();
        a->replace(0, Value(99)); // a result is writable
    }
    // The table stayed open after the select, under an alias with the letter A put in front of the
    // leading digit.
    EXPECT_TRUE(xb::currentSession().findAlias(u"A2004sales"));
    // A table of the dictionary database "FreeTables" comes from the source's folder.
    auto items = xb::create<twtest::TableItems>();
    // The dictionary name is a full path that does not exist here. Its last part, "Order Lines",
    // is what is looked for in the source's folder.
    items->add(QStringLiteral("c:\\old\\Order Lines"), {}, QStringLiteral("FREETABLES"));
    auto engine = xb::create<twtest::Engine>();
    engine->oCursorCollection = Value(items);
    s->m_oDataEngine = Value(engine);
    // The earlier select left the table open under this alias, with the blank turned into an
    // underscore. Closing it makes the next select find and open the file again.
    xb::currentSession().closeAlias(u"Order_Lines");
    EXPECT_TRUE(s->SelectFromSingleTable(QStringLiteral("select id from [c:\\old\\Order Lines]"), QString(),
                                         QStringLiteral("free")))
        << s->m_cErrorMessage.toStdString();
    // Takes the engine away again, so the failing select below runs without a dictionary.
    s->m_oDataEngine = Value::null();
    EXPECT_FALSE(s->SelectFromSingleTable(QStringLiteral("select * from nothere"), QString(), QStringLiteral("r2")));
    EXPECT_TRUE(s->m_cErrorMessage.contains(QLatin1String("nothere"))) << s->m_cErrorMessage.toStdString();
    // A failed select leaves no cursor behind under the name it was given.
    EXPECT_FALSE(xb::currentSession().findAlias(u"r2"));

    // A database container that is not there.
    auto dbc = xb::create<TWRDataSourceNative>();
    dbc->m_cDatabase = dir.filePath(QStringLiteral("none.dbc"));
    EXPECT_FALSE(dbc->lConnected());
    EXPECT_FALSE(dbc->Connect());
    EXPECT_EQ(dbc->m_cErrorMessage, TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {dbc->m_cDatabase}));
}

TEST_F(DatabasesTest, TextSourceReadsTheTablesFile)
{
    // The table record names the file; the field records give the columns.
    xb::WorkArea* a = meta();
    // The dictionary is written by hand here: one C record for the table, then one F record for
    // each column.
    a->appendBlank();
    a->replace(u"RECTYPE", Value(QStringLiteral("C")));
    a->replace(u"OBJECTNAME", Value(QStringLiteral("calls")));
    // The first line of USER is the file and the second its format. The folder in that path does
    // not exist; the file is found as calls.txt in the source's own m_cDatabase.
    a->replace(u"USER", Value(QStringLiteral("c:\\elsewhere\\calls.txt\ndelimited"), xb::Type::Memo));
    // The records are listed in another sequence than their ORDER values, so WHO, with order 1,
    // must become the first column. The user text of WHEN gives the order of the date parts and
    // their separator: "DMY" and "." read 31.12.2025 as 31 December 2025.
    struct F {
        const char* name;
        const char* type;
        int len, dec, order;
        const char* user;
    } fields[] = {{"calls.WHEN", "D", 8, 0, 2, "DMY\n."}, {"calls.WHO", "C", 10, 0, 1, ""}, {"calls.MINUTES", "N", 6, 1, 3, ""}};
    for (const F& f : fields) {
        a->appendBlank();
        a->replace(u"RECTYPE", Value(QStringLiteral("F")));
        a->replace(u"OBJECTNAME", Value(QString::fromLatin1(f.name)));
        a->replace(u"ALIAS", Value(QStringLiteral("calls")));
        a->replace(u"FIELDTYPE", Value(QString::fromLatin1(f.type)));
        a->replace(u"FIELDLEN", Value(f.len));
        a->replace(u"FIELDDEC", Value(f.dec));
        a->replace(u"ORDER", Value(f.order));
        a->replace(u"USER", Value(QString::fromLatin1(f.user), xb::Type::Memo));
    }
    // The quoted comma in "Ann, Jr" must not split the value, and the empty line at the end must
    // not become a third record.
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("calls.txt")),
                                  "\"Ann, Jr\",31.12.2025,12.5\n\"Bob\",01.02.2026,3\n\n"));
    auto s = xb::create<TWRDataSourceText>();
    s->m_cDatabase = dir.path();
    // The statement is empty; the table name alone tells the source what to read. The test makes
    // no Connect call first.
    ASSERT_TRUE(s->SelectFromSingleTable(QString(), QStringLiteral("calls"), QStringLiteral("tx")))
        << s->m_cErrorMessage.toStdString();
    xb::WorkArea* c = xb::currentSession().findAlias(u"tx");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->table()->fields()[0].name, QStringLiteral("WHO"));
    ASSERT_EQ(c->recordCount(), 2);
    c->goTop();
    EXPECT_EQ(c->value(u"WHO").toString().trimmed(), QStringLiteral("Ann, Jr"));
    EXPECT_EQ(c->value(u"WHEN").toDate(), QDate(2025, 12, 31));
    EXPECT_DOUBLE_EQ(c->value(u"MINUTES").toDouble(), 12.5);
    EXPECT_EQ(TWRTextRowLimit(18), 100000000);

    QFile::remove(dir.filePath(QStringLiteral("calls.txt")));
    // With the file gone the select fails, names the file in its message and leaves no cursor
    // "tx2".
    EXPECT_FALSE(s->SelectFromSingleTable(QString(), QStringLiteral("calls"), QStringLiteral("tx2")));
    EXPECT_TRUE(s->m_cErrorMessage.contains(QLatin1String("calls.txt"))) << s->m_cErrorMessage.toStdString();
    EXPECT_FALSE(xb::currentSession().findAlias(u"tx2"));
}

#include "moc_enginestandin.cpp"

// The GoldMine dictionary build over the sample installation: labels, user
// fields, detail tables with their old numbered names, opportunity fields,
// the QuoteWerks tables, and the repair of reports saved under old names.
#include "tests/source/goldminefixture.h"
#include "platform/os/paths.h"

#include "source/goldminemeta.h"

#include "platform/runtime/array.h"
#include "platform/sql/connection.h"
#include "platform/table/savedarray.h"
#include "platform/table/table.h"
#include "programs/executesqlselect.h"
#include "twcommon/twregistry.h"

#include <QDir>
#include <QFile>
#include <QObject>

using twtest::GoldMineFixture;
using xb::Value;

// Fixture that puts the three collections and a plain QObject as data engine around one dictionary
// in the temporary directory. Nothing is built in SetUp: a test first changes the installation or
// the registry as it needs, then opens the collections through build() or directly.
class GoldMineDictionary : public GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        MyConnectionMgr* m = makeConnection();
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        // The dictionary is written from the text file anew for each test, so rows built by one
        // test do not reach another. The returned name serves both as the collections' source
        // table and as the engine's alias.
        dictionary = GoldMineWriteDictionary(twtest::sourceDir() + "/data/goldminemeta.tsv", dir.filePath("repmeta.dbf"));
        ASSERT_FALSE(dictionary.isEmpty());
        tables = xb::create<GoldMineCursorMetaData>();
        fields = xb::create<GoldMineFieldMetaData>();
        relations = xb::create<GoldMineRelationMetaData>();
        // The three Refs have different types, and a braced list in a for loop needs a single one,
        // hence the casts to the common base.
        for (TWRMetaData* c : {static_cast<TWRMetaData*>(tables.get()), static_cast<TWRMetaData*>(fields.get()),
                               static_cast<TWRMetaData*>(relations.get())})
            c->m_cMetaDataTable = dictionary;
        // Has the same value as m_cMetaDataTable. The build depends on it: with another alias here
        // the fields open without being built.
        xb::addProperty(&engine, QStringLiteral("cMetaDataAlias"), Value(dictionary));
        xb::addProperty(&engine, QStringLiteral("cMetaDataFilter"), Value(QString()));
        // Opening the fields also fills the table and relation collections, which are reached
        // through these properties of the engine.
        xb::addProperty(&engine, QStringLiteral("oCursorCollection"), Value(tables));
        xb::addProperty(&engine, QStringLiteral("oFieldsCollection"), Value(fields));
        xb::addProperty(&engine, QStringLiteral("oRelationCollection"), Value(relations));
        // The application gets a reference to a member of this fixture, so TearDown sets it to
        // null before the fixture goes away.
        xb::setProperty(app.get(), u"oData", Value(xb::ObjectRef(&engine)));
    }
    void TearDown() override
    {
        xb::setProperty(app.get(), u"oData", Value::null());
        GoldMineFixture::TearDown();
    }
    // Opens the collections in the framework's order; the result of the
    // field collection's opening (the build).
    bool build()
    {
        EXPECT_TRUE(tables->OpenMetaDataTable());
        return fields->OpenMetaDataTable();
    }
    QString fieldColumn(const QString& name, const char* column = "CAPTION")
    {
        // The collection is asked first, so a field counts as present only if Item finds it.
        // Missing fields and rows come back as marked text, which a comparison can expect and a
        // failure message shows plainly.
        const Value item = fields->Item(Value(name));
        if (item.isNull())
            return "<no field " + name + ">";
        xb::WorkArea* a = xb::currentSession().findAlias(fields->m_cMetaDataAlias);
        for (int r = 1; r <= a->table()->recordCount(); ++r)
            if (a->table()->value(r, u"OBJECTNAME").toString().trimmed() == name)
                return shown(a->table()->value(r, QString::fromLatin1(column)));
        return "<no row " + name + ">";
    }
    // Turns a cell into text so that one table of cases can hold logical, numeric and character
    // columns. A number loses its padding and empty decimals: 12.00 becomes "12".
    static QString shown(const Value& v)
    {
        if (v.isLogical())
            return v.toBool() ? "true" : "false";
        if (v.isNumeric())
            return QString::number(v.toDouble());
        return v.toString().trimmed();
    }
    // Values of one column for the live rows of a record type, in record order. Two calls for
    // different columns of the same collection therefore run in parallel, and an index found in
    // one list fits the other.
    QStringList rows(TWRMetaData* c, const QString& type, const char* column)
    {
        QStringList out;
        xb::WorkArea* a = xb::currentSession().findAlias(c->m_cMetaDataAlias);
        // A collection that is not open gives a marker in place of an empty list, so it is not
        // mistaken for one without rows.
        if (!a)
            return {"<closed>"};
        for (int r = 1; r <= a->table()->recordCount(); ++r)
            if (!a->table()->isDeleted(r) && a->table()->value(r, u"RECTYPE").toString().trimmed() == type)
                out << a->table()->value(r, QString::fromLatin1(column)).toString().trimmed();
        return out;
    }
    QString dictionary;
    // A bare QObject is enough, as the collections use the engine only through the properties
    // added in SetUp.
    QObject engine;
    xb::Ref<GoldMineCursorMetaData> tables;
    xb::Ref<GoldMineFieldMetaData> fields;
    xb::Ref<GoldMineRelationMetaData> relations;
};

TEST_F(GoldMineDictionary, LabelsAndUserFieldsOfTheInstallation)
{
    ASSERT_TRUE(build());
    struct Case {
        const char *field, *caption;
    } cases[] = {
        // Global labels; a local label of the same field wins afterwards.
        {"CONTACT1.KEY3", "Territory"},
        {"CONTACT1.KEY1", "Customer Type"},
        {"CONTACT1.CITY", "Town"},
        {"CONTACT1.SOURCE", "Source"},
        // "Label" is no label; an empty one neither.
        {"CONTACT1.KEY4", "Key 4"},
        {"CONTACT1.STATUS", "Status"},
        // Extension captions are made from the phone field's caption at the
        // time: EXT2 after PHONE2's global label, EXT1 before PHONE1's local one.
        {"CONTACT1.PHONE2", "Mobile"},
        {"CONTACT1.EXT2", "Mobile Ext"},
        {"CONTACT1.EXT1", "Phone 1 Ext."},
        {"CONTACT1.PHONE1", "Office Phone"},
        {"CONTACT1.FAX", "Fax Line"},
        // Referral fields follow, except those of LAST* fields.
        {"CONTACT1.REFKEY3", "Territory"},
        {"CONTACT1.REFFAX", "Fax Line"},
        {"CONTACT1.REFLASTDATE", "Referral Last Modified Date"},
        {"CONTACT1.LASTDATE", "Last Touched"},
        // User fields of CONTACT2: the existing one relabelled, new ones from
        // the template, captioned by label, else description, else name.
        {"CONTACT2.UINDUSTRY", "Industry"},
        {"CONTACT2.UCOLOR", "Ucolor"},
        {"CONTACT2.UREVENUE", "Annual revenue"},
        {"CONTACT2.ULASTMEET", "Last Meeting"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldColumn(c.field), QString(c.caption)) << c.field;
    // UREVENUE is not in the shipped dictionary's own fields but made from the template, so its
    // type, length and decimals have to come from the installation.
    EXPECT_EQ(fieldColumn("CONTACT2.UREVENUE", "FIELDTYPE"), "N");
    EXPECT_EQ(fieldColumn("CONTACT2.UREVENUE", "FIELDLEN"), "12");
    EXPECT_EQ(fieldColumn("CONTACT2.UREVENUE", "FIELDDEC"), "2");
    EXPECT_EQ(fieldColumn("CONTACT2.UCOLOR", "ALIAS"), "CONTACT2");
    EXPECT_EQ(fieldColumn("CONTACT2.UCOLOR", "REPORTABLE"), "true");
    // The shipped file is never written.
    xb::WorkArea* shipped = xb::currentSession().findAlias(dictionary);
    for (int r = 1; r <= shipped->table()->recordCount(); ++r)
        EXPECT_NE(shipped->table()->value(r, u"OBJECTNAME").toString().trimmed(), "CONTACT2.UCOLOR");
}

TEST_F(GoldMineDictionary, DetailTablesAreKeptWhenTheFieldsAreOpenedFirst)
{
    // A report's fields can be read before the table list is opened: the
    // build opens it, and the detail tables and their relations are there,
    // the QuoteWerks tables gone (no document database).
    ASSERT_TRUE(fields->OpenMetaDataTable());
    const QStringList names = rows(tables.get(), "C", "OBJECTNAME");
    EXPECT_TRUE(names.contains("XXPHONES")) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("XXCREDIT_CARD"));
    EXPECT_FALSE(names.contains("DOCUMENTHEADERS"));
    EXPECT_TRUE(rows(relations.get(), "R", "OBJECTNAME").contains("CONTACT1,XXPHONES"));
    EXPECT_FALSE(tables->Item(Value("XXPHONES")).isNull());
    // Opening it afterwards, as the framework does, keeps the built rows.
    EXPECT_TRUE(tables->OpenMetaDataTable());
    // Compares the whole list, so a row lost, doubled or moved by the second opening would show.
    EXPECT_EQ(rows(tables.get(), "C", "OBJECTNAME"), names);
}

TEST_F(GoldMineDictionary, DetailTypesBecomeTablesWithTheirOldNames)
{
    ASSERT_TRUE(build());
    // Set once detail tables have been added; it stays false when the build is skipped or stops
    // before that step.
    EXPECT_TRUE(fields->m_lAddedCursors);
    // OBJECTNAME and ALIAS1 are read with the same filter, so the position of XXPHONES in names
    // gives its old name in old.
    const QStringList names = rows(tables.get(), "C", "OBJECTNAME");
    const QStringList old = rows(tables.get(), "C", "ALIAS1");
    ASSERT_TRUE(names.contains("XXPHONES"));
    EXPECT_EQ(old[names.indexOf("XXPHONES")], "XX2");
    EXPECT_TRUE(names.contains("XXCREDIT_CARD"));
    // Defined without records: no table.
    EXPECT_FALSE(names.contains("XXMEMBERSHIPS"));
    // The detail's fields: defined columns and the standard ones.
    struct Case {
        const char *field, *column, *value;
    } cases[] = {
        {"XXPHONES.TITLE", "CAPTION", "Phone type"},
        {"XXPHONES.TITLE", "ALIAS1", "XX2.TITLE"},
        {"XXPHONES.TITLE", "FIELDLEN", "35"},
        {"XXPHONES.TITLE", "VALUESMETH", "GetDetailsValue('XXPHONES.TITLE', 'Phones')"},
        {"XXPHONES.EXT", "CAPTION", "Extension"},
        {"XXPHONES.ADDRESS1", "CAPTION", "Number"},
        {"XXPHONES.CONTSUPREF", "CAPTION", "Phones"},
        {"XXPHONES.DATE", "CALCFIELDS", "XXPHONES.CITY"},
        {"XXPHONES.DATE", "VALUESMETH", "GetContSuppDate('P', \"CONTACT = 'Phones'\")"},
        {"XXPHONES.LASTTIME", "CAPTION", "Last Modified Time"},
        {"XXCREDIT_CARD.ZIP", "CAPTION", "Limit"},
    };
    // The DATE cases hold a filter inside a call: the filter is in double quotes, which leaves
    // single quotes free for the detail's name. ALIAS1 carries the old table name together with
    // the column, as in XX2.TITLE.
    for (const Case& c : cases)
        EXPECT_EQ(fieldColumn(c.field, c.column), QString(c.value)) << c.field << " " << c.column;
    EXPECT_EQ(fieldColumn("XXCREDIT_CARD.NOSUCHCOL"), "<no field XXCREDIT_CARD.NOSUCHCOL>");
    // A name with a quote stays inside its literals.
    const QString hobby = fieldColumn("XXOWNER_S_HOBBIES.TITLE", "VALUESMETH");
    EXPECT_EQ(hobby, "GetDetailsValue('XXOWNER_S_HOBBIES.TITLE', \"Owner's Hobbies\")");
    EXPECT_EQ(fieldColumn("XXOWNER_S_HOBBIES.DATE", "VALUESMETH"),
              "GetContSuppDate('P', \"CONTACT = 'Owner''s Hobbies'\")");
    // Both relations of each detail table, once.
    const QStringList rel = rows(relations.get(), "R", "OBJECTNAME");
    // Counted instead of only looked up, because a relation added twice would still be found.
    EXPECT_EQ(rel.count("CONTACT1,XXPHONES"), 1);
    EXPECT_EQ(rel.count("MAINCONT,XXPHONES"), 1);
    EXPECT_FALSE(relations->FindRelation("CONTACT1", "XXPHONES").isNull());
}

TEST_F(GoldMineDictionary, DetailTypesComeFromTheLiveRowsOfContsupp)
{
    // Definitions and records added to and deleted from the installation's
    // CONTSUPP: deleted rows count for nothing, a definition repeated keeps
    // its first notes, the record type is matched exactly, and a new
    // definition takes the next old name after the ones before it.
    const QString file = xb::findFileNoCase(gm.fullSetDir, "CONTSUPP.DBF");
    ASSERT_FALSE(file.isEmpty());
    {
        // Opened exclusively for the changes and closed at the end of the block, so the build can
        // open the file itself afterwards.
        xb::TablePtr t = xb::Table::open(file, xb::OpenMode::Exclusive);
        const int type = t->fieldIndex(u"RECTYPE"), contact = t->fieldIndex(u"CONTACT"),
                  ref = t->fieldIndex(u"CONTSUPREF"), notes = t->fieldIndex(u"NOTES");
        // Appends one CONTSUPP row. Definitions have type H, with the detail's name at the start
        // of the code and its column labels in the notes; records have type P, with the name in
        // CONTACT.
        auto add = [&](const char* rectype, const char* name, const char* code, const char* text, bool deleted) {
            const int r = t->appendBlank();
            t->setValue(r, type, Value(rectype));
            t->setValue(r, contact, Value(name));
            t->setValue(r, ref, Value(code));
            t->setValue(r, notes, Value(text));
            t->setDeleted(r, deleted);
        };
        // A deleted definition followed by a live record of that name: the record alone must not
        // make a table.
        add("H", "", "Pets                Pets", "TITLE=Animal", true);
        add("P", "Pets", "Dog", "", false);
        // The name fills the first twenty places of the code, and a second part follows. Only the
        // first part names the table, giving XXWEB_SITE. Each line of the notes sets one caption,
        // so ZIP becomes Visits.
        add("H", "", "Web Site            Web", "TITLE=Page\r\nZIP=Visits", false);
        // Same name, other label. If this row won, the caption of XXWEB_SITE.TITLE would be Other
        // and not Page.
        add("H", "", "Web Site            Web", "TITLE=Other", false);
        // Memberships is defined but has no P record. A comparison that ignored case would take
        // this row for one and make the table.
        add("p", "Memberships", "Club", "", false);
        // Leaves Credit Card defined but without live records, which is the same state as
        // Memberships.
        for (int r = 1; r <= t->recordCount(); ++r)
            if (t->value(r, type).toString().trimmed() == "P"
                && t->value(r, contact).toString().trimmed() == "Credit Card")
                t->setDeleted(r, true);
        t->close();
    }
    ASSERT_TRUE(build());
    const QStringList names = rows(tables.get(), "C", "OBJECTNAME");
    const QStringList old = rows(tables.get(), "C", "ALIAS1");
    for (const char* gone : {"XXPETS", "XXCREDIT_CARD", "XXMEMBERSHIPS"})
        EXPECT_FALSE(names.contains(gone)) << gone;
    ASSERT_TRUE(names.contains("XXWEB_SITE"));
    // No table is made for XXWEB_SITE until now, yet the number does not depend on the tables
    // dropped above: XXPHONES keeps XX2 in the cases below.
    EXPECT_EQ(old[names.indexOf("XXWEB_SITE")], "XX8");
    struct Case {
        const char *field, *column, *value;
    } cases[] = {
        {"XXWEB_SITE.TITLE", "CAPTION", "Page"},
        {"XXWEB_SITE.ZIP", "CAPTION", "Visits"},
        {"XXWEB_SITE.TITLE", "ALIAS1", "XX8.TITLE"},
        {"XXWEB_SITE.CONTSUPREF", "CAPTION", "Web Site"},
        {"XXPHONES.TITLE", "ALIAS1", "XX2.TITLE"},
        {"XXINTERESTS.CONTSUPREF", "CAPTION", "Interests"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldColumn(c.field, c.column), QString(c.value)) << c.field << " " << c.column;
    // The build opens CONTSUPP for reading the details and has to close it again when done.
    EXPECT_FALSE(xb::currentSession().findAlias(u"CONTSUPP"));
}

TEST_F(GoldMineDictionary, UnreadableDetailNotesFailTheBuildQuietly)
{
    // The memo file of CONTSUPP cut back to its header: the definitions'
    // notes cannot be read, the step fails, the labels built before stay.
    QString memo = xb::findFileNoCase(gm.fullSetDir, "CONTSUPP.FPT");
    if (memo.isEmpty())
        memo = xb::findFileNoCase(gm.fullSetDir, "CONTSUPP.DBT");
    ASSERT_FALSE(memo.isEmpty());
    ASSERT_TRUE(QFile::resize(memo, 512));
    EXPECT_FALSE(build());
    // This caption comes from a local label, so the label steps ran to their end before the detail
    // step failed.
    EXPECT_EQ(fieldColumn("CONTACT1.KEY1"), "Customer Type");
    EXPECT_EQ(fieldColumn("XXPHONES.TITLE"), "<no field XXPHONES.TITLE>");
    EXPECT_FALSE(fields->m_lAddedCursors);
    // The failure is told by the result of build() alone; no message box may open.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(GoldMineDictionary, OldDetailNamesStillResolveWithoutWritingBack)
{
    ASSERT_TRUE(build());
    // XX2 is the old numbered name of XXPHONES. Item finds the field through ALIAS1 and hands back
    // the item under its present name.
    const Value item = fields->Item(Value("XX2.TITLE"));
    ASSERT_FALSE(item.isNull());
    EXPECT_EQ(xb::getProperty(item.toObject(), u"cFieldName").toString().trimmed(), "XXPHONES.TITLE");
    // A lookup under an old name must leave the item unchanged, or it would count as edited.
    EXPECT_FALSE(xb::getProperty(item.toObject(), u"lChanged").toBool());
    // Names have to match in full. XX20 only begins like XX2, and TITL is only the start of TITLE;
    // a comparison by beginnings, as xBase makes it by default, could accept such names.
    EXPECT_TRUE(fields->Item(Value("XX20.TITLE")).isNull());
    EXPECT_TRUE(fields->Item(Value("XX2.TITL")).isNull());
}

TEST_F(GoldMineDictionary, OpportunityFieldsAndQuoteWerksTables)
{
    ASSERT_TRUE(build());
    EXPECT_EQ(fieldColumn("OPMGR.UREGION"), "Sales Region");
    // UPARTNER has no better caption, so the name itself is used, as with UCOLOR in CONTACT2.
    EXPECT_EQ(fieldColumn("OPMGR.UPARTNER"), "Upartner");
    EXPECT_EQ(fieldColumn("OPMGR.UDISCOUNT", "FIELDDEC"), "2");
    EXPECT_EQ(fieldColumn("OPMGR.UBROKEN"), "<no field OPMGR.UBROKEN>");
    EXPECT_EQ(fieldColumn("OPMGR.USERID"), "Account Manager");
    EXPECT_EQ(fieldColumn("OPMGR.STATUS"), "Status");
    EXPECT_EQ(fieldColumn("OPMGR.CLOSEBY"), "Expected Close");
    EXPECT_EQ(fieldColumn("OPPROJ.CYCLE"), "Project Cycle");
    // No QuoteWerks database here: its tables go and its fields are not offered.
    EXPECT_FALSE(rows(tables.get(), "C", "OBJECTNAME").contains("DOCUMENTHEADERS"));
    // The table is gone from both views, the rows and the lookup, while XXPHONES shows that only
    // particular tables were removed.
    EXPECT_TRUE(tables->Item(Value("DOCUMENTHEADERS")).isNull());
    EXPECT_FALSE(tables->Item(Value("XXPHONES")).isNull());
    // The fields of a removed table keep their rows and are only marked as not reportable, so the
    // column can still be read here.
    EXPECT_EQ(fieldColumn("DOCUMENTITEMS.QTY", "REPORTABLE"), "false");
}

TEST_F(GoldMineDictionary, AddOnDetailFieldsFromItsIniFile)
{
    TWRegistry registry;
    // The path must be in the registry before build(), which reads the add-on's file during the
    // detail step.
    ASSERT_TRUE(registry.SetKey(xb::getProperty(app.get(), u"cOptionsKey"), Value("DuzuvovOdizFile"), Value(gm.addOnIni)));
    ASSERT_TRUE(build());
    struct Case {
        const char *field, *column, *value;
    } cases[] = {
        // A detail GoldMine defines too: its fields take the add-on's word.
        {"XXPHONES.TITLE", "CAPTION", "Phone type"},
        {"XXPHONES.TITLE", "FIELDLEN", "20"},
        {"XXPHONES.EXT", "CAPTION", "Ext."},
        {"XXPHONES.CONTSUPREF", "CAPTION", "Kind"},
        {"XXPHONES.DEAR", "CAPTION", "hidden"},
        // A detail only the add-on describes becomes a table of its own.
        {"XXSPOUSE.TITLE", "CAPTION", "Name"},
        {"XXSPOUSE.TITLE", "ALIAS1", "XX7.TITLE"},
        {"XXSPOUSE.ADDRESS2", "FIELDTYPE", "D"},
        {"XXSPOUSE.ADDRESS2", "CALCULATED", "true"},
        {"XXSPOUSE.ZIP", "FIELDDEC", "2"},
        {"XXSPOUSE.ZIP", "OUTPUTEXPR", "iif(isnull(XXSPOUSE.ZIP), 0, round(val(XXSPOUSE.ZIP), 2))"},
        {"XXSPOUSE.DATE", "VALUESMETH", "GetContSuppDate('P', \"CONTACT = 'Spouse'\")"},
        {"XXSPOUSE.NOTES", "FIELDTYPE", "M"},
    };
    // XXPHONES.TITLE now has length 20, where the build without the add-on gives 35. For
    // XXSPOUSE.ZIP the two decimals appear again in the output expression, which rounds to 2
    // places and prints 0 for a null.
    for (const Case& c : cases)
        EXPECT_EQ(fieldColumn(c.field, c.column), QString(c.value)) << c.field << " " << c.column;
    const QStringList names = rows(tables.get(), "C", "OBJECTNAME");
    QStringList old = rows(tables.get(), "C", "ALIAS1");
    EXPECT_EQ(old[names.indexOf("XXSPOUSE")], "XX7");
    // Every old name belongs to one table only.
    old.removeAll(QString());
    EXPECT_EQ(QSet<QString>(old.begin(), old.end()).size(), old.size()) << old.join(",").toStdString();
    EXPECT_FALSE(names.contains("XXMEMBERSHIPS"));
    const QStringList rel = rows(relations.get(), "R", "OBJECTNAME");
    EXPECT_EQ(rel.count("CONTACT1,XXSPOUSE"), 1);
    // A detail known only to the add-on is joined to CONTACT1 alone, unlike XXPHONES, which has a
    // relation to MAINCONT as well.
    EXPECT_EQ(rel.count("MAINCONT,XXSPOUSE"), 0);
}

TEST_F(GoldMineDictionary, FailedStepStopsTheBuildAndKeepsWhatWasBuilt)
{
    // Takes away the table that the local labels and user fields need; the global labels do not
    // depend on it.
    ASSERT_TRUE(QFile::remove(xb::findFileNoCase(gm.fullSetDir, "CONTUDEF.DBF")));
    EXPECT_FALSE(build());
    // Shows where the build stopped. KEY3 has its global label, but KEY1 is still Category and not
    // the local Customer Type, and the detail step, which comes later, left no XXPHONES.
    EXPECT_EQ(fieldColumn("CONTACT1.KEY3"), "Territory");
    EXPECT_EQ(fieldColumn("CONTACT1.KEY1"), "Category");
    EXPECT_EQ(fieldColumn("XXPHONES.TITLE"), "<no field XXPHONES.TITLE>");
    EXPECT_FALSE(fields->m_lAddedCursors);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

namespace {

// A QuoteWerks document database of an older version: DOCUMENTHEADERS has no
// SHIPVIA column. Only answered while a test asks for it.
bool quoteWerksAnswers = false;
QString quoteWerksOpened; // the database of the last connect string

// Answers questions about structure only. execute refuses each statement, so a build that tried to
// read rows from the database would get nothing from it.
struct QuoteWerksDatabase : xb::sql::Connection {
    QString driver() const override { return "Microsoft Access Driver (*.mdb)"; }
    bool execute(QStringView, const QString&, xb::DataSession&) override { return false; }
    QStringList tables() override { return {"DocumentHeaders", "DocumentItems"}; }
    QList<xb::FieldDef> columns(const QString& table) override
    {
        // Compared in capitals, since tables() gives the names in mixed case and the caller may
        // ask in either form.
        if (table.toUpper() == "DOCUMENTHEADERS")
            return {xb::FieldDef{"DOCNO", 'C', 20}};
        // Any other name is answered as the items table. QTY is listed so that this field of the
        // dictionary is kept.
        return {xb::FieldDef{"QTY", 'N', 10, 2}};
    }
};

} // namespace

TEST_F(GoldMineDictionary, QuoteWerksTablesStayWhenItsDatabaseIsThere)
{
    // A static local is set up once, so the factory is registered a single time even if the test
    // is repeated in the same process. It stays registered afterwards, and the flag decides
    // whether it answers.
    static const bool registered = [] {
        xb::sql::registerConnectionFactory([](const QString& text, QList<xb::sql::ErrorRow>*) {
            std::unique_ptr<xb::sql::Connection> c;
            // For other connect strings, and while the flag is off, the result is a null pointer,
            // so the connections of other tests are left alone.
            if (quoteWerksAnswers && text.contains("Microsoft Access Driver")) {
                c = std::make_unique<QuoteWerksDatabase>();
                // Keeps the path as it is parsed back out of the connect string, for the
                // comparison at the end of the test.
                quoteWerksOpened = xb::sql::connectValue(text, "DBQ");
            }
            return c;
        });
        return true;
    }();
    ASSERT_TRUE(registered);
    const QString database = dir.filePath("quote; werks/docs.mdb");
    QDir().mkpath(dir.filePath("quote; werks"));
    // The file only has to exist. Its content plays no part, because the structure comes from
    // QuoteWerksDatabase.
    ASSERT_TRUE(twtest::writeFile(database, "not read here"));
    TWRegistry registry;
    ASSERT_TRUE(registry.SetKey(xb::getProperty(app.get(), u"cOptionsKey"), Value("QuoteWerksFile"), Value(database)));
    struct Case {
        bool answers;
        const char* shipVia;
    } cases[] = {{false, "Ship Via"}, {true, "<no field DOCUMENTHEADERS.SHIPVIA>"}};
    // Without an answer the columns cannot be compared, and the dictionary's SHIPVIA stays with
    // its caption. With an answer the database lists no SHIPVIA, and the field goes. The order
    // matters, as the path is recorded only in the second round.
    for (const Case& c : cases) {
        quoteWerksAnswers = c.answers;
        // Reopening a collection that is already open keeps its built rows, so the work areas are
        // closed to make the second round build from the dictionary again.
        for (TWRMetaData* m : {static_cast<TWRMetaData*>(tables.get()), static_cast<TWRMetaData*>(fields.get()),
                               static_cast<TWRMetaData*>(relations.get())})
            if (xb::WorkArea* a = xb::currentSession().findAlias(m->m_cMetaDataAlias))
                a->close();
        ASSERT_TRUE(build());
        EXPECT_TRUE(rows(tables.get(), "C", "OBJECTNAME").contains("DOCUMENTHEADERS")) << c.answers;
        // True in both rounds: the file being there is enough to offer the fields, even if no
        // connection can be made.
        EXPECT_EQ(fieldColumn("DOCUMENTITEMS.QTY", "REPORTABLE"), "true") << c.answers;
        EXPECT_EQ(fieldColumn("DOCUMENTHEADERS.DOCNO"), "Document No") << c.answers;
        EXPECT_EQ(fieldColumn("DOCUMENTHEADERS.SHIPVIA"), QString(c.shipVia)) << c.answers;
    }
    // The factory outlives this test, so the flag is put back for the tests that follow.
    quoteWerksAnswers = false;
    // The ";" of the folder name stays part of the path.
    EXPECT_EQ(quoteWerksOpened, database);
}

TEST_F(GoldMineDictionary, DiagnosticNotesWhileLogTxtStands)
{
    const QString program = dir.filePath("program");
    // An empty file is enough, as it is its presence that turns the notes on. It has to be there
    // before the build starts.
    ASSERT_TRUE(twtest::writeFile(program + "/LOG.TXT", ""));
    ASSERT_TRUE(build());
    QFile log(program + "/DIAGNOSTIC.TXT");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each step writes its name, its result in xBase form and further lines, ended by CR LF. The
    // notes are looked for one by one, so their order in the file is not checked.
    for (const char* note : {"GoldMineFieldMetaData.GetGlobalLabels\r\nllReturn = .T.\r\nTable = FIELDS5\r\n",
                             "GoldMineFieldMetaData.GetLocalLabelsAndUserFields\r\nllReturn = .T.\r\n",
                             "GoldMineFieldMetaData.GetDetailTypes\r\nllReturn = .T.\r\n'Phones','Credit Card'"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(note))) << note;
}

TEST_F(GoldMineDictionary, PersistedDictionaryIsNotRebuilt)
{
    // The alias now differs from the collections' source table, which marks the dictionary as
    // already built. Opening then succeeds but applies no labels.
    xb::setProperty(&engine, u"cMetaDataAlias", Value("GMMETA"));
    ASSERT_TRUE(build());
    // The caption as shipped; a build would have made it Territory.
    EXPECT_EQ(fieldColumn("CONTACT1.KEY3"), "Key 3");
    EXPECT_FALSE(fields->m_lAddedCursors);
}

TEST(GoldMineAliases, WholeTableNamesOutsideLiteralsAreReplaced)
{
    // The name is replaced only where a dot follows and no letter or digit stands before it.
    // XX20.TITLE fails the first condition, as "0" follows XX2, AXX2.TITLE the second, and the
    // bare XX2 has no dot. Letter case does not matter. Either kind of quote begins a literal, and
    // one left open reaches to the end of the text.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"XX2.TITLE", "XXPHONES.TITLE"},
        {"xx2.TITLE = 'XX2 LTD' and XX2.EXT > \"XX2.EXT\"", "XXPHONES.TITLE = 'XX2 LTD' and XXPHONES.EXT > \"XX2.EXT\""},
        {"XX20.TITLE", "XX20.TITLE"},
        {"AXX2.TITLE + XX2", "AXX2.TITLE + XX2"},
        {"upper(XX2.TITLE)='A'", "upper(XXPHONES.TITLE)='A'"},
        {"'unclosed XX2.TITLE", "'unclosed XX2.TITLE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoldMineReplaceTableName(c.in, "XX2", "XXPHONES"), c.out) << c.in;
}

TEST(GoldMineAliases, SavedReportsAreRepairedOnce)
{
    QTemporaryDir dir;
    xb::TablePtr t = xb::Table::create(dir.filePath("reports.dbf"),
                                       {xb::FieldDef{"NAME", 'C', 20}, xb::FieldDef{"QUICKFLDS", 'M', 4},
                                        xb::FieldDef{"SORTARRAY", 'M', 4}, xb::FieldDef{"FILTER", 'M', 4}});
    xb::DataSession& s = xb::currentSession();
    // Attached under an alias of its own, so the repair can work on the current record of a work
    // area, as it does for a stored report.
    const int n = s.attach(t, "TESTREPORTS", 0);
    xb::WorkArea& a = s.area(n);
    // Builds the two-column form in which a report keeps its fields and sort order. Only column 1
    // holds a field name; column 2 is filler.
    auto fieldList = [](const QStringList& names) {
        xb::Array arr(int(names.size()), 2);
        for (int r = 1; r <= names.size(); ++r) {
            arr.set(r, 1, Value(names[r - 1]));
            arr.set(r, 2, Value("caption"));
        }
        return arr;
    };
    xb::Array filter(2, 15);
    // Each cell starts as an empty string, so the cells not set below hold text as well.
    for (int c = 1; c <= 15; ++c)
        for (int r = 1; r <= 2; ++r)
            filter.set(r, c, Value(QString()));
    // Row 1 holds the old name in the four columns where the repair is expected: the field in 3
    // and 15, expressions in 5 and 7. Row 2 holds the similar XX20, which has to stay.
    filter.set(1, 3, Value("XX2.TITLE"));
    filter.set(1, 5, Value("XX2.TITLE = 'XX2 LTD'"));
    filter.set(1, 7, Value("XX2.TITLE = 'XX2 LTD'"));
    filter.set(1, 15, Value("XX2.TITLE"));
    filter.set(2, 3, Value("XX20.TITLE"));
    filter.set(2, 5, Value("XX20.TITLE = 'x'"));
    // The new record becomes the current one, and the three saves below write to its memo fields.
    a.appendBlank();
    // The array's variable name is stored along with the values. The repair has to write it back
    // unchanged in meaning, which is checked after restoring.
    xb::saveArrayToMemo(a, "QUICKFLDS", "laFieldDef", fieldList({"XX2.TITLE", "XX20.TITLE", "CONTACT1.COMPANY"}));
    xb::saveArrayToMemo(a, "SORTARRAY", "laSortExpr", fieldList({"XX2.TITLE"}));
    xb::saveArrayToMemo(a, "FILTER", "laSave", filter);
    // The pair for XX3 matches nothing in this report and must not disturb the result of the
    // first.
    const QList<std::pair<QString, QString>> renamed = {{"XX2", "XXPHONES"}, {"XX3", "XXCREDIT_CARD"}};

    // True means that something was changed. The repair works on the record where the area stands.
    EXPECT_TRUE(GoldMineRepairReportAliases(a, renamed));
    QString name;
    xb::ArrayPtr quick = xb::restoreArrayFromMemo(a, "QUICKFLDS", &name);
    EXPECT_EQ(name.toLower(), "lafielddef");
    EXPECT_EQ(quick->get(1, 1).toString(), "XXPHONES.TITLE");
    EXPECT_EQ(quick->get(2, 1).toString(), "XX20.TITLE");
    EXPECT_EQ(xb::restoreArrayFromMemo(a, "SORTARRAY")->get(1, 1).toString(), "XXPHONES.TITLE");
    xb::ArrayPtr cond = xb::restoreArrayFromMemo(a, "FILTER");
    EXPECT_EQ(cond->get(1, 3).toString(), "XXPHONES.TITLE");
    // The name before the dot is replaced and the same letters inside the literal are kept, since
    // they are a value the user compares with.
    EXPECT_EQ(cond->get(1, 5).toString(), "XXPHONES.TITLE = 'XX2 LTD'");
    EXPECT_EQ(cond->get(1, 7).toString(), "XXPHONES.TITLE = 'XX2 LTD'");
    EXPECT_EQ(cond->get(1, 15).toString(), "XXPHONES.TITLE");
    EXPECT_EQ(cond->get(2, 5).toString(), "XX20.TITLE = 'x'");
    // A second load finds nothing more to change.
    EXPECT_FALSE(GoldMineRepairReportAliases(a, renamed));
    // A report without XX in its field list is not touched.
    a.appendBlank();
    xb::saveArrayToMemo(a, "QUICKFLDS", "laFieldDef", fieldList({"CONTACT1.COMPANY"}));
    xb::saveArrayToMemo(a, "FILTER", "laSave", filter);
    EXPECT_FALSE(GoldMineRepairReportAliases(a, renamed));
    EXPECT_EQ(xb::restoreArrayFromMemo(a, "FILTER")->get(1, 3).toString(), "XX2.TITLE");
    // Closes the table before the temporary directory goes out of scope and removes its files.
    a.close();
}

// The product's dictionary collections: real names beside captions, data
// groups before table captions when all groups are shown, value controls of
// date fields.

#include "twqueryframework/twqmeta.h"

#include "tests/twreports/metafixture.h"

using twtest::prop;
using xb::Array;
using xb::Value;

namespace {

// Checks the table and field collections against a small dictionary that the base fixture builds
// for each test. The collections take their display options from the public oApp, whose oData
// property is the engine object, so changing a property through set alters what the next read
// returns. Tests add records to the dictionary, set the options, and then read items or whole
// lists. SetUp must build the dictionary before the collections and the data group cursor, since
// both are made from its alias.
struct Product : twtest::MetaFixture {
    QObject app;
    QObject engine;
    xb::Ref<TWQCursorMetaData> tables;
    xb::Ref<TWQFieldMetaData> fields;

    void SetUp() override
    {
        MetaFixture::SetUp();
        makeDictionary();
        tables = collection<TWQCursorMetaData>(alias);
        fields = collection<TWQFieldMetaData>(alias);
        // engine is a plain QObject, so the properties the collections look up have to be added to
        // it before set can change them.
        xb::addProperty(&engine, QStringLiteral("lAddAlias"), Value(true));
        xb::addProperty(&engine, QStringLiteral("lSelectFieldsByAliasCaption"), Value(false));
        xb::addProperty(&engine, QStringLiteral("cDataGroup"), Value(TWAllDataGroupsWord()));
        xb::addProperty(&engine, QStringLiteral("cDataGroupCursor"), Value(TWBuildDataGroupCursor(alias)));
        xb::addProperty(&engine, QStringLiteral("oCursorCollection"), Value(tables));
        xb::addProperty(&engine, QStringLiteral("oFieldsCollection"), Value(fields));
        // Closes the chain from oApp through oData to the engine and on to both collections.
        xb::addProperty(&app, QStringLiteral("oData"), Value(&engine));
        TWSetPublic(QStringLiteral("oApp"), Value(&app));
    }
    // Goes backwards through SetUp: the public name first, then the collections, and the base
    // fixture last because the collections work on its dictionary.
    void TearDown() override
    {
        TWReleasePublic(QStringLiteral("oApp"));
        tables.reset();
        fields.reset();
        MetaFixture::TearDown();
    }
    void set(const char* name, const Value& v) { xb::setProperty(&engine, QString::fromLatin1(name), v); }
};

TEST_F(Product, FieldCaptionsWithNamesAndGroups)
{
    // Table captions are stored with the fields, as the dictionary builder does.
    add(alias, {{"RECTYPE", Value(QStringLiteral("F"))}, {"OBJECTNAME", Value(QStringLiteral("CONTACT1.KEY1"))},
                {"ALIAS", Value(QStringLiteral("CONTACT1"))}, {"ALIASCAP", Value(QStringLiteral("Contacts"))},
                {"CAPTION", Value(QStringLiteral("Key 1"))}, {"FIELDTYPE", Value(QStringLiteral("C"))}});
    // A caption starting with "=" is an expression to evaluate: "=upper('ref')" is expected to
    // show as REF. The table CAL belongs to no data group, which the last case below relies on.
    add(alias, {{"RECTYPE", Value(QStringLiteral("F"))}, {"OBJECTNAME", Value(QStringLiteral("CAL.REF"))},
                {"ALIAS", Value(QStringLiteral("CAL"))}, {"ALIASCAP", Value(QStringLiteral("Calendar"))},
                {"CAPTION", Value(QStringLiteral("=upper('ref')"))}, {"FIELDTYPE", Value(QStringLiteral("L"))}});
    // addAlias puts the real name before the caption: "CONTACT1.KEY1 (Key 1)" instead of "Key 1".
    // The group prefix appears only when all groups are shown; with byCaption it names every group
    // of the table, "Sales, Support - ", and without it just the first, "Sales - ".
    const struct {
        bool addAlias, byCaption, all;
        const char *field, *caption, *tableCaption;
    } cases[] = {
        {true, false, true, "CONTACT1.KEY1", "CONTACT1.KEY1 (Key 1)", "Sales - CONTACT1 (Contacts)"},
        {false, false, true, "CONTACT1.KEY1", "Key 1", "Sales - Contacts"},
        {true, false, false, "CONTACT1.KEY1", "CONTACT1.KEY1 (Key 1)", "CONTACT1 (Contacts)"},
        {true, true, true, "CONTACT1.KEY1", "CONTACT1.KEY1 (Key 1)", "Sales, Support - CONTACT1 (Contacts)"},
        {true, true, false, "CONTACT1.KEY1", "CONTACT1.KEY1 (Key 1)", "CONTACT1 (Contacts)"},
        {true, false, true, "CAL.REF", "CAL.REF (REF)", "CAL (Calendar)"}, // a table of no group
    };
    for (const auto& c : cases) {
        set("lAddAlias", Value(c.addAlias));
        set("lSelectFieldsByAliasCaption", Value(c.byCaption));
        set("cDataGroup", Value(c.all ? TWAllDataGroupsWord() : QStringLiteral("Sales")));
        // Fetched after the options are set, so the captions reflect this case and not the one
        // before.
        const Value f = fields->Item(Value(QString::fromLatin1(c.field)));
        SCOPED_TRACE(testing::Message() << c.addAlias << c.byCaption << c.all << c.field);
        EXPECT_EQ(prop(f, "cCaption").toString(), QString::fromLatin1(c.caption));
        EXPECT_EQ(prop(f, "cAliasCaption").toString(), QString::fromLatin1(c.tableCaption));
        // Working out a display caption must not mark the item as changed, although the text
        // differs from the stored caption.
        EXPECT_FALSE(prop(f, "lChanged").toBool());
    }
    const Value key = fields->Item(Value(QStringLiteral("CONTACT1.KEY1")));
    // The character field gets a method that lists its values; the field of type L, checked next,
    // gets none.
    EXPECT_EQ(prop(key, "cValuesMethod").toString(), QStringLiteral("toFilter.GetValues(tcField, tcAlias)"));
    EXPECT_EQ(prop(fields->Item(Value(QStringLiteral("CAL.REF"))), "cValuesMethod").toString(), QString());

    // Lists: names beside captions, sorted without regard to case.
    set("lAddAlias", Value(true));
    set("cDataGroup", Value(QString()));
    // One element is enough to start with, as GetArray gives the array the size it needs.
    const xb::ArrayPtr rows = Array::make(1);
    // Four fields come from the fixture's dictionary and two were added above. This has to be an
    // ASSERT, because the loop below reads six rows.
    ASSERT_EQ(fields->GetArray(Value(rows)), 6);
    QStringList captions;
    for (int r = 1; r <= 6; ++r)
        captions << rows->at(r, 1).toString();
    // The whole text decides the order, name first: CONTACT1 comes before CONTHIST because A sorts
    // before H.
    EXPECT_EQ(captions, (QStringList{"CAL.ONDATE (Date)", "CAL.REF (REF)", "CONTACT1.CITY (city)",
                                     "CONTACT1.COMPANY (Company)", "CONTACT1.KEY1 (Key 1)", "CONTHIST.REF (Reference)"}));
}

TEST_F(Product, DateFieldsGetTheirControlsAndOutputExpressions)
{
    // A date field without a class gets TWDatePicker, while one that names its own, MyPicker,
    // keeps it. For a datetime the format decides: empty becomes YS, YS gives the date-only picker
    // with a ttod expression, and K gives the date and time picker with no expression. Where
    // isnull is used, a null turns into the empty date {}.
    const struct {
        const char *name, *type, *format, *cls;
        const char *output, *newFormat, *newClass;
    } cases[] = {
        {"CAL.D1", "D", "", "", "iif(isnull(CAL.D1), {}, iif(vartype(CAL.D1) = 'D', CAL.D1, ttod(CAL.D1)))", "",
         "TWDatePicker"},
        {"CAL.D2", "D", "", "MyPicker", "iif(isnull(CAL.D2), {}, iif(vartype(CAL.D2) = 'D', CAL.D2, ttod(CAL.D2)))", "",
         "MyPicker"},
        {"CAL.T1", "T", "", "", "iif(isnull(CAL.T1),{},ttod(CAL.T1))", "YS", "TWDatePicker"},
        {"CAL.T2", "T", "YS", "TWDateTimePicker", "ttod(CAL.T2)", "YS", "TWDatePicker"},
        {"CAL.T3", "T", "K", "TWDatePicker", "", "K", "TWDateTimePicker"},
    };
    // All records are written before the first one is read back in the second loop.
    for (const auto& c : cases)
        field(alias, QString::fromLatin1(c.name), QStringLiteral("d"),
              {{"FIELDTYPE", Value(QString::fromLatin1(c.type))}, {"FORMAT", Value(QString::fromLatin1(c.format))},
               {"CLASS", Value(QString::fromLatin1(c.cls))}});
    for (const auto& c : cases) {
        const Value f = fields->Item(Value(QString::fromLatin1(c.name)));
        EXPECT_EQ(prop(f, "cOutputExpr").toString(), QString::fromLatin1(c.output)) << c.name;
        EXPECT_EQ(prop(f, "cFormat").toString(), QString::fromLatin1(c.newFormat)) << c.name;
        EXPECT_EQ(prop(f, "cClass").toString(), QString::fromLatin1(c.newClass)) << c.name;
        // MyPicker is left out here because that class came from the dictionary record, not from
        // the product.
        if (QString::fromLatin1(c.newClass).startsWith(u"TW")) {
            EXPECT_EQ(prop(f, "cLibrary").toString(), QStringLiteral("TWCCtrls.vcx")) << c.name;
        }
    }
}

TEST_F(Product, TableListsAndSaves)
{
    const xb::ArrayPtr rows = Array::make(1);
    // SetUp chose all data groups, so only tables that belong to a group are listed; CAL belongs
    // to none.
    ASSERT_EQ(tables->GetArray(Value(rows)), 2) << "the table of no group is left out";
    EXPECT_EQ(rows->at(1, 1).toString(), QStringLiteral("Sales, Support - CONTACT1 (Contacts)"));
    EXPECT_EQ(rows->at(2, 1).toString(), QStringLiteral("Support - CONTHIST (History)"));
    set("cDataGroup", Value(QString()));
    set("lAddAlias", Value(false));
    // With no data group chosen the filter is gone and CAL appears. The same array is filled again
    // and grows from 2 rows to 3.
    ASSERT_EQ(tables->GetArray(Value(rows)), 3);
    EXPECT_EQ(rows->at(1, 1).toString(), QStringLiteral("Calendar"));
    set("lAddAlias", Value(true));
    EXPECT_EQ(prop(tables->Item(Value(QStringLiteral("CAL"))), "cCaption").toString(), QStringLiteral("CAL (Calendar)"));

    // A new field takes its table's alias and caption from the dictionary.
    set("lAddAlias", Value(false));
    {
        // The inner block lets go of the item before the dictionary is read; the test itself calls
        // no save.
        Value f = fields->AddItem(Value(QStringLiteral("CONTHIST.NOTES.X")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Notes")));
    }
    // The alias is everything before the last dot, so "CONTHIST.NOTES.X" gives "CONTHIST.NOTES".
    // Trimming removes the padding of a fixed-width field.
    EXPECT_EQ(stored(file, "F", "CONTHIST.NOTES.X", "ALIAS").toString().trimmed(), QStringLiteral("CONTHIST.NOTES"));
    {
        Value f = fields->AddItem(Value(QStringLiteral("CONTHIST.TOPIC")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Topic")));
    }
    // The test never sets a table caption; "History" is the caption the dictionary holds for
    // CONTHIST.
    EXPECT_EQ(stored(file, "F", "CONTHIST.TOPIC", "ALIASCAP").toString().trimmed(), QStringLiteral("History"));
}

TEST_F(Product, QueryEngineFieldCollectionSharesThePrivateCopy)
{
    // Set before the first Count, so that the collection already works on its cursor when it is
    // counted.
    fields->m_lUseCursor = true;
    ASSERT_EQ(fields->Count(), 4);
    auto second = collection<TWQFieldMetaData>(alias);
    second->m_lUseCursor = true;
    EXPECT_EQ(second->Count(), 4);
    xb::WorkArea* mine = xb::currentSession().findAlias(fields->m_cMetaDataAlias);
    xb::WorkArea* theirs = xb::currentSession().findAlias(second->m_cMetaDataAlias);
    // Both aliases must be open before the work areas are dereferenced below.
    ASSERT_TRUE(mine && theirs);
    // Compares the table pointers: each collection has its alias, but both must lead to one table
    // and not to two equal copies.
    EXPECT_EQ(mine->table(), theirs->table());
}

} // namespace

// The data dictionary: its table (create, open, combine), the field, table
// and relation collections over it, and the items' change tracking.

#include "metafixture.h"

#include "tests/support/errorrecorder.h"

#include "platform/lang/format.h"
#include "platform/table/index.h"

#include <unistd.h>

using twtest::Columns;
using twtest::prop;
using xb::Array;
using xb::Value;

namespace {

using Meta = twtest::MetaFixture;

// The dictionary is checked twice, as created and as reopened after everything is closed, so the
// second half proves that the columns, tags and records reached the disk.
TEST_F(Meta, CreatedTableHasTheColumnsAndTagsAndReopensWithAllTags)
{
    makeDictionary();
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    ASSERT_NE(a, nullptr);
    // The expected list is indexed by the position found in the table, so the check on names also
    // fixes the order: column i of the file must be column i of TWMetaDataFields().
    const QList<xb::FieldDef> expected = TWMetaDataFields();
    ASSERT_EQ(a->table()->fieldCount(), 43);
    const struct {
        const char* name;
        char type;
        int width;
    } some[] = {{"RECTYPE", 'C', 1},  {"DATAGROUP", 'M', 4}, {"OBJECTNAME", 'C', 119}, {"ORDER", 'I', 4},
                {"FIELDLEN", 'N', 3}, {"CALCULATED", 'L', 1}, {"OUTERJOIN", 'N', 1},  {"ID", 'C', 10},
                {"COMMENTS", 'M', 4}};
    // The sample takes columns of differing types. A memo or integer column counts 4 in width,
    // whatever the length of the text it refers to.
    for (const auto& c : some) {
        const int i = a->table()->fieldIndex(QString::fromLatin1(c.name));
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(a->table()->fields()[i].type, c.type) << c.name;
        EXPECT_EQ(a->table()->fields()[i].width, c.width) << c.name;
        EXPECT_EQ(a->table()->fields()[i].name, expected[i].name);
    }
    const QStringList tags = {"OBJECT", "RELATION", "ALIAS", "REPORTABLE", "FILTERABLE", "DATABASE"};
    EXPECT_EQ(a->tagNames(), tags);
    // All areas are closed first because an open REPMETA would keep its name taken, and the
    // reopened table would then get another alias, as the second opening further down shows.
    xb::currentSession().closeAll();

    const QString reopened = TWOpenMetaData(file);
    ASSERT_EQ(reopened, QStringLiteral("REPMETA"));
    xb::WorkArea* b = xb::currentSession().findAlias(reopened);
    EXPECT_EQ(b->tagNames(), tags);
    EXPECT_EQ(b->table()->recordCount(), 11);
    // The tags find what they key on.
    EXPECT_TRUE(b->seek(Value(QStringLiteral("FCONTACT1.CITY")), QStringLiteral("OBJECT")));
    // The key of RELATION holds the first alias padded to 60 characters, so the second starts at
    // position 61. CONTACT1 has 8 characters and needs 52 spaces; joined without them, the text
    // would not line up with the key.
    EXPECT_TRUE(b->seek(Value(QStringLiteral("CONTACT1").leftJustified(60) + QStringLiteral("CONTHIST")),
                        QStringLiteral("RELATION")));
    // A failed opening is told by an empty alias, so callers must test the result before they look
    // for a work area.
    EXPECT_EQ(TWOpenMetaData(path(QStringLiteral("missing.dbf"))), QString());
    // Opened a second time: the file's name is taken, so the alias is another.
    const QString again = TWOpenMetaData(file);
    EXPECT_FALSE(again.isEmpty());
    EXPECT_NE(again, reopened);
    // An empty path creates no table and gives the same empty result as a failed opening.
    EXPECT_EQ(TWCreateMetaData(QString()), QString());
}

// A list of files separated by line breaks becomes one table under a fixed alias. The first file
// must be there, while later ones may be absent, and repeated names are settled by the order of
// the files.
TEST_F(Meta, CombinedDictionaries)
{
    makeDictionary();
    const QString second = path(QStringLiteral("extra.dbf"));
    const QString extra = TWCreateMetaData(second);
    // CONTACT1.CITY is in both files with different captions, so the look-up below shows which
    // record is found. EXTRA.ONE is only in the second file and shows whether that one was read.
    field(extra, QStringLiteral("CONTACT1.CITY"), QStringLiteral("Town"));
    field(extra, QStringLiteral("EXTRA.ONE"), QStringLiteral("One"));
    xb::currentSession().closeAll();

    // The lists mix CR, LF and CRLF and include an empty line, which is passed over. The count is
    // 11 from the first file alone, and 11 + 2 = 13 when the second is read too.
    const struct {
        QString list;
        int records;
        bool extraFound;
    } cases[] = {
        {file + QStringLiteral("\r\n") + path(QStringLiteral("gone.dbf")), 11, false},
        {file + QStringLiteral("\n\n") + second, 13, true},
        {file + QStringLiteral("\r") + second + QStringLiteral("\n") + path(QStringLiteral("gone.dbf")), 13, true},
    };
    for (const auto& c : cases) {
        const QString combined = TWOpenMetaData(c.list);
        ASSERT_EQ(combined, QStringLiteral("REPMETACOMBINED")) << c.list.toStdString();
        xb::WorkArea* a = xb::currentSession().findAlias(combined);
        // The 13 records include both CONTACT1.CITY records: combining keeps the duplicate, and
        // the look-up picks between them.
        EXPECT_EQ(a->table()->recordCount(), c.records);
        // A combined dictionary has only the OBJECT tag, so code that seeks on RELATION, ALIAS or
        // another tag cannot work on it.
        EXPECT_EQ(a->tagNames(), QStringList{QStringLiteral("OBJECT")});
        auto fields = collection<TWRFieldMetaData>(combined);
        EXPECT_EQ(prop(fields->Item(Value(QStringLiteral("contact1.city"))), "cCaption").toString(),
                  QStringLiteral("city"))
            << "the first file's record wins";
        EXPECT_EQ(fields->Item(Value(QStringLiteral("EXTRA.ONE"))).isObject(), c.extraFound);
        // The collection is released while the area it reads is still open, and only then are the
        // areas closed for the next list.
        fields.reset();
        xb::currentSession().closeAll();
    }
    // Here the first file is the absent one, and the whole list is refused although the second
    // file could be opened.
    EXPECT_EQ(TWOpenMetaData(path(QStringLiteral("gone.dbf")) + QStringLiteral("\n") + file), QString());
}

// Look-ups by name and by position follow different rules: a position counts only the records that
// pass the filter, while a name is found even when the filter hides it.
TEST_F(Meta, ItemRules)
{
    makeDictionary();
    auto fields = collection<TWRFieldMetaData>(alias);
    ASSERT_TRUE(fields->SetFilter(Value(QStringLiteral("ALIAS = 'CONTACT1'"))));
    EXPECT_EQ(fields->Count(), 2);
    // CONTACT1.C* fits both CITY and COMPANY. The name look-up goes in tag order and gives CITY,
    // whereas position 1 is COMPANY because its record comes first. Positions start at 1, so 0 and
    // 3 are both outside the two filtered records and give null.
    const struct {
        Value index;
        QString name; // empty: null
    } cases[] = {
        {Value(QStringLiteral("contact1.company")), QStringLiteral("CONTACT1.COMPANY")},
        {Value(QStringLiteral("CONTACT1.C*")), QStringLiteral("CONTACT1.CITY")}, // first in tag order
        {Value(QStringLiteral("CONTACT1")), QString()},                           // the whole name only
        {Value(QStringLiteral("CONTHIST.REF")), QStringLiteral("CONTHIST.REF")},  // hidden by the filter
        {Value(1), QStringLiteral("CONTACT1.COMPANY")},                           // record order
        {Value(2), QStringLiteral("CONTACT1.CITY")},
        {Value(3), QString()},
        {Value(0), QString()},
        {Value(QStringLiteral("NOSUCH.FIELD")), QString()},
    };
    for (const auto& c : cases) {
        const Value item = fields->Item(c.index);
        SCOPED_TRACE(xb::valueText(c.index).toStdString());
        // An expected null is checked and the loop goes on, as reading properties of an item that
        // is no object would prove nothing.
        if (c.name.isEmpty()) {
            EXPECT_FALSE(item.isObject());
            continue;
        }
        ASSERT_TRUE(item.isObject());
        EXPECT_EQ(prop(item, "cFieldName").toString(), c.name);
        EXPECT_FALSE(prop(item, "lChanged").toBool());
        // Each item found points back to its collection, which is how a changed item can be saved
        // when it is released. An item fresh from its record is not marked as changed.
        EXPECT_EQ(prop(item, "oCollection").toObject(), fields.get());
    }
    // Two look-ups give two objects.
    EXPECT_NE(fields->Item(Value(1)).toObject(), fields->Item(Value(1)).toObject());

    // A filter of two conditions joined by OR counts only field records.
    EXPECT_TRUE(fields->SetFilter(Value(QStringLiteral("ORDER = 1 OR ORDER = 2"))));
    // The condition is kept in brackets because AND binds tighter than OR. Joined to a test of the
    // record type without them, ORDER = 2 would stand alone and let in table and relation records
    // too.
    EXPECT_EQ(fields->m_cFilter, QStringLiteral("(ORDER = 1 OR ORDER = 2)"));
    EXPECT_EQ(fields->Count(), 4);
    // The database limit works together with the filter still in force. None of the four fields
    // names a database, so the count drops to 0 until a record with both DATABASE Main and ORDER 1
    // is added.
    fields->setCDatabase(QStringLiteral("main"));
    EXPECT_EQ(fields->Count(), 0);
    field(alias, QStringLiteral("CONTACT1.OWNDB"), QStringLiteral("In main"),
          {{"DATABASE", Value(QStringLiteral("Main"))}, {"ORDER", Value(1)}});
    EXPECT_EQ(fields->Count(), 1) << "the database compared whole, without case";
    // A beginning of the name is not enough: mai does not match Main, though main does.
    fields->setCDatabase(QStringLiteral("mai"));
    EXPECT_EQ(fields->Count(), 0);
    // An empty name lifts the limit again.
    fields->setCDatabase(QString());

    // Relations belong to a database by either side.
    auto rels = collection<TWRRelationMetaData>(alias);
    // This relation gives no DATABASE and is still counted for OTHER below, so in a relation
    // record CAPTION holds the database of one side and is not a text to show.
    add(alias, {{"RECTYPE", Value(QStringLiteral("R"))}, {"OBJECTNAME", Value(QStringLiteral("Across"))},
                {"ALIAS1", Value(QStringLiteral("CAL"))}, {"ALIAS2", Value(QStringLiteral("CONTHIST"))},
                {"CAPTION", Value(QStringLiteral("Other"))}});
    rels->setCDatabase(QStringLiteral("OTHER"));
    EXPECT_EQ(rels->Count(), 1);

    auto tables = collection<TWRCursorMetaData>(alias);
    EXPECT_EQ(tables->Count(), 3);
    // Removal finds its record by name without regard to case and tells whether there was one, so
    // the second call for the same table returns false.
    EXPECT_TRUE(tables->RemoveItem(Value(QStringLiteral("cal"))));
    EXPECT_EQ(tables->Count(), 2);
    EXPECT_FALSE(tables->Item(Value(QStringLiteral("CAL"))).isObject());
    EXPECT_FALSE(tables->RemoveItem(Value(QStringLiteral("CAL"))));
}

TEST_F(Meta, FieldItemsAreBuiltFromTheirRecords)
{
    makeDictionary();
    // One record brings together the values that are worked out on reading: two texts starting
    // with an equals sign and a mask with spaces around it.
    field(alias, QStringLiteral("CONTACT1.NOREP"), QStringLiteral("Hidden"),
          {{"REPORTABLE", Value(false)}, {"SORTABLE", Value(true)}, {"HEADING", Value(QStringLiteral("=\"Head\" + \"ing\""))},
           {"CAPTION", Value(QStringLiteral("=upper('secret')"))}, {"INPUTMASK", Value(QStringLiteral("  XX  "))}});
    field(alias, QStringLiteral("CONTACT1.ACTIVE"), QStringLiteral("Active"), {{"FIELDTYPE", Value(QStringLiteral("l"))}});
    field(alias, QStringLiteral("CONTACT1.CALC"), QStringLiteral("Calc"),
          {{"CALCULATED", Value(true)}, {"CALCFIELDS", Value(QStringLiteral(" CONTACT1.A , CONTACT1.B"))}});
    // This field is marked as calculated but lists no sources, the case that the last check of the
    // test is about.
    field(alias, QStringLiteral("CONTACT1.SELF"), QStringLiteral("Self"), {{"CALCULATED", Value(true)}});
    auto fields = collection<TWRFieldMetaData>(alias);

    const Value hidden = fields->Item(Value(QStringLiteral("CONTACT1.NOREP")));
    EXPECT_FALSE(prop(hidden, "lReportable").toBool());
    EXPECT_FALSE(prop(hidden, "lFilterable").toBool());
    EXPECT_TRUE(prop(hidden, "lSortable").toBool());
    // A text that starts with = is evaluated when the item is built: upper('secret') gives SECRET,
    // and "Head" + "ing" gives Heading. The spaces around the mask are cut off as well.
    EXPECT_EQ(prop(hidden, "cCaption").toString(), QStringLiteral("SECRET"));
    EXPECT_EQ(prop(hidden, "cHeading").toString(), QStringLiteral("Heading"));
    EXPECT_EQ(prop(hidden, "cInputMask").toString(), QStringLiteral("XX"));
    EXPECT_EQ(prop(hidden, "cComment").toString(), QString());
    // With evaluation off the item gets the texts as stored, including the spaces of the mask. The
    // switch acts on items built after it is set, so it is turned on again for the look-ups that
    // follow.
    fields->m_lEvaluateExpressions = false;
    const Value raw = fields->Item(Value(QStringLiteral("CONTACT1.NOREP")));
    EXPECT_EQ(prop(raw, "cCaption").toString(), QStringLiteral("=upper('secret')"));
    EXPECT_EQ(prop(raw, "cInputMask").toString(), QStringLiteral("  XX  "));
    fields->m_lEvaluateExpressions = true;

    const Value active = fields->Item(Value(QStringLiteral("CONTACT1.ACTIVE")));
    // The stored type is a small l and the item has L. A logical field without a mask gets Y and
    // lets the user choose from its values.
    EXPECT_EQ(prop(active, "cFieldType").toString(), QStringLiteral("L"));
    EXPECT_EQ(prop(active, "cInputMask").toString(), QStringLiteral("Y"));
    EXPECT_TRUE(prop(active, "lAllowValueSelection").toBool());
    // A field without a heading of its own takes its caption, which is why saving can leave an
    // equal heading blank.
    EXPECT_EQ(prop(fields->Item(Value(QStringLiteral("CONTACT1.CITY"))), "cHeading").toString(), QStringLiteral("city"));

    // Gives the source fields of one item as plain strings, in the order of its list, so that they
    // can be compared in one step.
    auto calc = [&](const char* name) {
        QStringList out;
        const Value item = fields->Item(Value(QString::fromLatin1(name)));
        const xb::ArrayPtr list = prop(item, "aCalcFields").toArray();
        for (const Value& v : list->elements())
            out << v.toString();
        return out;
    };
    // The stored list is split at the commas and each name is trimmed. A calculated field with no
    // list names itself, so its sources are not empty.
    EXPECT_EQ(calc("CONTACT1.CALC"), (QStringList{"CONTACT1.A", "CONTACT1.B"}));
    EXPECT_EQ(calc("CONTACT1.SELF"), QStringList{QStringLiteral("CONTACT1.SELF")});
}

// For a datetime field with the format YS or KYS an output expression is built that cuts the value
// to its date. It happens when the item is looked up and only if m_lAdjustOutputExpr is on; the
// stored record keeps its own OUTPUTEXPR.
TEST_F(Meta, DateTimeOutputExpressions)
{
    makeDictionary();
    // T1 is simply wrapped in ttod(). T2 is calculated, so a null gives an empty date. T3 wraps
    // its own expression CAL.A+1 but still tests the field for null. T4 already calls TtoD, in
    // other letters, and is not wrapped twice. T5 has no format and T6 has the adjustment off, so
    // both stay empty.
    const struct {
        const char* name;
        const char* format;
        bool calculated;
        const char* output;
        bool adjust;
        const char* expected;
    } cases[] = {
        {"CAL.T1", "YS", false, "", true, "ttod(CAL.T1)"},
        {"CAL.T2", "YS", true, "", true, "iif(isnull(CAL.T2),{},ttod(CAL.T2))"},
        {"CAL.T3", "KYS", true, "CAL.A+1", true, "iif(isnull(CAL.T3),{},ttod(CAL.A+1))"},
        {"CAL.T4", "YS", false, "TtoD(CAL.T4)", true, "TtoD(CAL.T4)"},
        {"CAL.T5", "", false, "", true, ""},
        {"CAL.T6", "YS", false, "", false, ""},
    };
    for (const auto& c : cases)
        field(alias, QString::fromLatin1(c.name), QStringLiteral("T"),
              {{"FIELDTYPE", Value(QStringLiteral("T"))}, {"FORMAT", Value(QString::fromLatin1(c.format))},
               {"CALCULATED", Value(c.calculated)}, {"OUTPUTEXPR", Value(QString::fromLatin1(c.output))}});
    auto fields = collection<TWRFieldMetaData>(alias);
    for (const auto& c : cases) {
        // The switch is set before the look-up because the expression is worked out while the item
        // is being built.
        fields->m_lAdjustOutputExpr = c.adjust;
        EXPECT_EQ(prop(fields->Item(Value(QString::fromLatin1(c.name))), "cOutputExpr").toString(),
                  QString::fromLatin1(c.expected))
            << c.name;
    }
}

// Saving happens when the last reference to a changed item goes, so the blocks and the item =
// Value() lines here are the save calls. Each stored() check must come after them.
TEST_F(Meta, SaveItemRulesAndReadingBack)
{
    makeDictionary();
    auto fields = collection<TWRFieldMetaData>(alias);
    {
        Value item = fields->AddItem(Value(QStringLiteral("CONTACT1.FULLNAME")));
        // This plain pointer does not keep the object alive; it may be used only until item is
        // cleared below.
        QObject* f = item.toObject();
        EXPECT_TRUE(prop(item, "lChanged").toBool());
        EXPECT_EQ(prop(item, "cID").toString().size(), 10);
        xb::setProperty(f, u"cCaption", Value(QStringLiteral("Full name")));
        xb::setProperty(f, u"cHeading", Value(QStringLiteral("Full name")));
        xb::setProperty(f, u"lCalculated", Value(true));
        xb::setProperty(f, u"cOutputExpr", Value(QStringLiteral("ALLTRIM(CONTACT1.FIRST) + ' ' + CONTACT1.LAST")));
        xb::setProperty(f, u"nFieldLen", Value(40));
        // The new field is not yet in the table at this point: the count is taken before the
        // release and must be one higher after it.
        const int before = fields->Count();
        item = Value(); // released: it creates its record
        EXPECT_EQ(fields->Count(), before + 1);
    }
    // The heading was the same as the caption, so it is stored blank. Reading fills it from the
    // caption again, and the item looked up below has Full name in both.
    EXPECT_EQ(stored(file, "F", "CONTACT1.FULLNAME", "HEADING").toString().trimmed(), QString());
    // The alias is derived from the name, as the part before the dot.
    EXPECT_EQ(stored(file, "F", "CONTACT1.FULLNAME", "ALIAS").toString().trimmed(), QStringLiteral("CONTACT1"));
    // No sources were listed for this calculated field, so they are gathered from the output
    // expression: the two field names in it are stored with a comma and no space, and ALLTRIM is
    // left out.
    EXPECT_EQ(stored(file, "F", "CONTACT1.FULLNAME", "CALCFIELDS").toString(),
              QStringLiteral("CONTACT1.FIRST,CONTACT1.LAST"));
    EXPECT_EQ(stored(file, "F", "CONTACT1.FULLNAME", "FIELDLEN").toDouble(), 40);
    const Value back = fields->Item(Value(QStringLiteral("CONTACT1.FULLNAME")));
    EXPECT_EQ(prop(back, "cHeading").toString(), QStringLiteral("Full name"));
    EXPECT_EQ(prop(back, "nFieldLen").toInt(), 40);

    // Listed sources are stored as listed; a heading of its own is kept.
    {
        Value item = fields->Item(Value(QStringLiteral("CONTACT1.CITY")));
        xb::ArrayPtr src = Array::make(2);
        src->set(1, Value(QStringLiteral("CONTACT1.X")));
        src->set(2, Value(QStringLiteral("CONTACT1.Y")));
        xb::setProperty(item.toObject(), u"aCalcFields", Value(src));
        xb::setProperty(item.toObject(), u"cHeading", Value(QStringLiteral("Town")));
        item = Value();
    }
    // A list set on the item is stored as it is, and CITY need not be marked as calculated for
    // that.
    EXPECT_EQ(stored(file, "F", "CONTACT1.CITY", "CALCFIELDS").toString(), QStringLiteral("CONTACT1.X,CONTACT1.Y"));
    EXPECT_EQ(stored(file, "F", "CONTACT1.CITY", "HEADING").toString().trimmed(), QStringLiteral("Town"));

    // A table saved through its collection.
    auto tables = collection<TWRCursorMetaData>(alias);
    {
        Value t = tables->AddItem(Value(QStringLiteral("OPMGR")));
        xb::setProperty(t.toObject(), u"cCaption", Value(QStringLiteral("Opportunities")));
        // The item is released at the end of this block, which writes its record before the checks
        // below read the file.
        xb::setProperty(t.toObject(), u"cOriginalTable", Value(QStringLiteral("CONTACT1")));
    }
    EXPECT_EQ(stored(file, "C", "OPMGR", "CAPTION").toString().trimmed(), QStringLiteral("Opportunities"));
    // A table name has no dot, so the whole name serves as the alias.
    EXPECT_EQ(stored(file, "C", "OPMGR", "ALIAS").toString().trimmed(), QStringLiteral("OPMGR"));
    const xb::ArrayPtr subs = Array::make(1);
    // A sub-table is one whose cOriginalTable names the given table, compared without case. The
    // caller's array is filled with the names, and the result is their number.
    EXPECT_EQ(tables->GetSubTables(Value(subs), QStringLiteral("contact1")), 1);
    EXPECT_EQ(subs->at(1).toString(), QStringLiteral("OPMGR"));

    // A report column copied from the dictionary is detached: edits stay there.
    const QByteArray before = fingerprint(file);
    auto columns = xb::create<TWRFieldCollection>();
    {
        Value column = fields->Item(Value(QStringLiteral("CONTACT1.COMPANY")));
        columns->AddItem(column, Value(QStringLiteral("CONTACT1.COMPANY")));
        // Adding the item to another collection cuts its tie to the dictionary. The change of
        // caption that follows therefore has no collection through which it could be saved.
        EXPECT_FALSE(prop(column, "oCollection").isObject());
        xb::setProperty(column.toObject(), u"cCaption", Value(QStringLiteral("Firm")));
    }
    // The columns still hold the item after the block ends. They are released before the
    // fingerprint is taken, so that a save made on the last release would show up in it.
    columns.reset();
    EXPECT_EQ(fingerprint(file), before);

    // AddItem with an object names it and leaves its tie and change mark.
    auto own = xb::create<TWRField>();
    EXPECT_EQ(fields->AddItem(Value(own), Value(QStringLiteral("CONTACT1.MINE"))).toObject(), own.get());
    EXPECT_EQ(own->m_cFieldName, QStringLiteral("CONTACT1.MINE"));
    EXPECT_EQ(own->m_cFieldExpr, QStringLiteral("CONTACT1.MINE"));
    EXPECT_FALSE(own->m_lChanged);
    EXPECT_FALSE(own->m_oCollection.isObject());
    // The given object still gets an identifier of 10 characters, like an item that the collection
    // makes itself.
    EXPECT_EQ(own->m_cID.size(), 10);
}

// Relations are looked up by their two tables, and each item found follows the rule of the other
// collections: its release writes only if a property was changed.
TEST_F(Meta, RelationsFoundInEitherOrderAndWrittenBackOnlyWhenChanged)
{
    makeDictionary();
    auto rels = collection<TWRRelationMetaData>(alias);
    EXPECT_EQ(rels->Count(), 3);
    // A relation in the order asked for is preferred, and the swapped order is tried only if there
    // is none. CONTACT1 with CAL gives ContCal2 and CAL with CONTACT1 gives ContCal, while
    // conthist with contact1 falls back on ContHist.
    const struct {
        const char *parent, *child, *name;
    } cases[] = {{"CONTACT1", "CONTHIST", "ContHist"}, {"conthist", "contact1", "ContHist"},
                 {"CONTACT1", "CAL", "ContCal2"},      {"CAL", "CONTACT1", "ContCal"},
                 {"CAL", "CONTHIST", nullptr}};
    for (const auto& c : cases) {
        const Value r = rels->FindRelation(QString::fromLatin1(c.parent), QString::fromLatin1(c.child));
        if (!c.name)
            EXPECT_FALSE(r.isObject());
        else
            EXPECT_EQ(prop(r, "cName").toString(), QString::fromLatin1(c.name)) << c.parent << " " << c.child;
    }

    const xb::ArrayPtr related = Array::make(1);
    // Each neighbouring table is taken once. ContCal and ContCal2 both join CONTACT1 and CAL, so
    // only the first of them is listed and the result is 2, not 3. The array grows from one
    // element to fit.
    EXPECT_EQ(rels->GetRelated(QStringLiteral("contact1"), Value(related)), 2);
    EXPECT_EQ(prop(related->at(1), "cName").toString(), QStringLiteral("ContHist"));
    EXPECT_EQ(prop(related->at(2), "cName").toString(), QStringLiteral("ContCal"));
    // The names already handled stand between commas, at both ends too, so that a search for a
    // name with its commas cannot match part of a longer one.
    EXPECT_EQ(rels->m_cProcessed, QStringLiteral(",CONTACT1,CONTHIST,CAL,"));
    const xb::ArrayPtr untouched = Array::make(1);
    untouched->set(1, Value(QStringLiteral("kept")));
    // When no relation is found the array is left as it was. Callers must go by the returned
    // count, as old elements may still be there.
    EXPECT_EQ(rels->GetRelated(QStringLiteral("NOSUCH"), Value(untouched)), 0);
    EXPECT_EQ(untouched->at(1).toString(), QStringLiteral("kept"));

    const xb::ArrayPtr rows = Array::make(1);
    EXPECT_EQ(rels->GetArray(Value(rows)), 3);
    // A row holds the two aliases and then the name of the relation.
    EXPECT_EQ(rows->row(2), (QList<Value>{Value(QStringLiteral("CAL")), Value(QStringLiteral("CONTACT1")),
                                          Value(QStringLiteral("ContCal"))}));

    // Without a name the new relation is numbered one after the current count: 3 + 1 gives
    // Relation 4.
    EXPECT_EQ(prop(rels->AddItem(), "cName").toString(), QStringLiteral("Relation 4"));

    // Released without a change: nothing is written.
    const QByteArray before = fingerprint(file);
    // The result is not kept, so the item is released at once, unchanged.
    rels->FindRelation(QStringLiteral("CONTACT1"), QStringLiteral("CONTHIST"));
    EXPECT_EQ(fingerprint(file), before);
    {
        Value r = rels->FindRelation(QStringLiteral("CONTACT1"), QStringLiteral("CONTHIST"));
        xb::setProperty(r.toObject(), u"nWeight", Value(5.0));
    }
    // The property nWeight is kept in the column JOINWEIGHT; the fingerprint must now differ,
    // which also shows that it does notice a write.
    EXPECT_EQ(stored(file, "R", "ContHist", "JOINWEIGHT").toDouble(), 5);
    EXPECT_NE(fingerprint(file), before);
}

TEST_F(Meta, ListsFiltersAndDataGroups)
{
    makeDictionary();
    // The cursor has one row for each pair of table and group. CONTACT1 is in Sales and Support
    // and gives two rows, CONTHIST gives one, and CAL has no group and gives none.
    const QString groups = TWBuildDataGroupCursor(alias);
    xb::WorkArea* g = xb::currentSession().findAlias(groups);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->table()->recordCount(), 3) << "CONTACT1 in two groups, CONTHIST in one, CAL in none";
    EXPECT_EQ(g->tagNames(), (QStringList{"ALIAS", "DATAGROUP", "COMBINED"}));

    auto fields = collection<TWRFieldMetaData>(alias);
    const xb::ArrayPtr rows = Array::make(1);
    // Column 2 of a row is the field name. The captured array is read anew on each call, so the
    // call must follow the GetArray it is to check.
    auto names = [&] {
        QStringList out;
        for (int r = 1; r <= rows->rows(); ++r)
            out << rows->at(r, 2).toString();
        return out;
    };
    // Sorted by alias and caption (the GENERAL sequence ignores case).
    EXPECT_EQ(fields->GetArray(Value(rows)), 4);
    EXPECT_EQ(names(), (QStringList{"CAL.ONDATE", "CONTACT1.CITY", "CONTACT1.COMPANY", "CONTHIST.REF"}));
    // With m_lSortAlpha off the captions no longer decide. Machine order would put Company before
    // city, yet CITY still comes first, as it does by name.
    fields->m_lSortAlpha = false;
    fields->m_cCollate = QStringLiteral("MACHINE");
    EXPECT_EQ(fields->GetArray(Value(rows)), 4);
    EXPECT_EQ(names(), (QStringList{"CAL.ONDATE", "CONTACT1.CITY", "CONTACT1.COMPANY", "CONTHIST.REF"}));
    fields->m_lSortAlpha = true;
    fields->m_cAliasFilter = QStringLiteral("contact1");
    EXPECT_EQ(fields->GetArray(Value(rows)), 2);
    EXPECT_EQ(names(), (QStringList{"CONTACT1.COMPANY", "CONTACT1.CITY"})) << "machine order: upper case first";
    fields->m_cAliasFilter.clear();
    fields->m_cCollate = QStringLiteral("GENERAL");
    EXPECT_EQ(fields->GetArray(Value(rows), Value(QStringLiteral("FIELDTYPE = 'D'"))), 1);

    const struct {
        const char* group;
        int count;     // by position: the group begins with the name
        int listed;    // in lists: the whole group name
    } cases[] = {{"Support", 3, 3}, {"Sales", 2, 2}, {"Sa", 2, 0}, {"All", 4, 4}, {"", 4, 4}, {"Nobody", 0, 0}};
    fields->m_cDataGroupCursor = groups;
    // Support covers the two fields of CONTACT1 and the one of CONTHIST. Sa begins Sales, so
    // positions count 2 fields, but no group is called Sa and the list is empty. All and an empty
    // name set no limit, which is the only way CAL.ONDATE is included.
    for (const auto& c : cases) {
        fields->m_cDataGroup = QString::fromLatin1(c.group);
        // An empty condition removes any earlier filter, so that the group alone limits the count.
        EXPECT_TRUE(fields->SetFilter(Value()));
        EXPECT_EQ(fields->Count(), c.count) << c.group;
        EXPECT_EQ(fields->GetArray(Value(rows)), c.listed) << c.group;
    }
    fields->m_cDataGroup = QStringLiteral("Support");
    EXPECT_TRUE(fields->Item(Value(QStringLiteral("CAL.ONDATE"))).isObject()) << "names ignore the group";

    auto tables = collection<TWRCursorMetaData>(alias);
    tables->m_cDataGroupCursor = groups;
    tables->m_cDataGroup = QStringLiteral("Support");
    // The tables in Support are CONTACT1 and CONTHIST. The last column of a row gives all groups
    // of the table as one text, not just the one asked for.
    EXPECT_EQ(tables->GetArray(Value(rows)), 2);
    EXPECT_EQ(rows->row(1), (QList<Value>{Value(QStringLiteral("Contacts")), Value(QStringLiteral("CONTACT1")),
                                          Value(QStringLiteral("Contacts")), Value(QStringLiteral("Sales, Support"))}));
    EXPECT_EQ(rows->at(2, 2).toString(), QStringLiteral("CONTHIST"));
    tables->m_cDataGroup.clear();
    EXPECT_EQ(tables->GetArray(Value(rows)), 3);
    // The rows are sorted by caption, so Calendar comes before Contacts.
    EXPECT_EQ(rows->at(1, 1).toString(), QStringLiteral("Calendar"));
    EXPECT_TRUE(prop(tables->Item(Value(QStringLiteral("CAL"))), "lReportable").toBool()) << "blank is true";

    // A collection on a private copy of its record type.
    auto copy = collection<TWRFieldMetaData>(alias);
    // The switch is set before the first use of the collection. After that m_cMetaDataAlias names
    // the private copy and no longer the shared dictionary.
    copy->m_lUseCursor = true;
    EXPECT_EQ(copy->Count(), 4);
    xb::WorkArea* own = xb::currentSession().findAlias(copy->m_cMetaDataAlias);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->table()->isCursor());
    EXPECT_EQ(own->table()->recordCount(), 4);
    const QByteArray before = fingerprint(file);
    {
        Value f = copy->Item(Value(QStringLiteral("CONTACT1.CITY")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Town")));
    }
    // The edit is found again through the same collection, because its items are saved to the
    // copy, while the file keeps the old caption.
    EXPECT_EQ(prop(copy->Item(Value(QStringLiteral("CONTACT1.CITY"))), "cCaption").toString(), QStringLiteral("Town"));
    EXPECT_EQ(fingerprint(file), before);
    // The alias is noted before the release, as the collection that holds it is gone afterwards.
    const QString copyAlias = copy->m_cMetaDataAlias;
    copy.reset();
    EXPECT_EQ(xb::currentSession().findAlias(copyAlias), nullptr) << "releasing the collection closes its alias";
}

// The parameter chooses the way in which writing is refused: false opens the table as read-only,
// and true takes the write permission from the files and opens them shared.
class ReadOnly : public Meta, public ::testing::WithParamInterface<bool> {};

// Opened for reading only, or a file the user may not write (opened shared,
// it falls back to reading).
TEST_P(ReadOnly, AReadOnlyDictionaryIsNeverWritten)
{
    const bool fileMode = GetParam();
    if (fileMode && ::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write a read-only file";
    makeDictionary();
    // The areas are closed before the permissions change, since a file already open for writing
    // would stay writable through its open handle.
    xb::currentSession().closeAll();
    if (fileMode) {
        // The memo file has the same name with the ending fpt, so the last three characters are
        // replaced. Both files must be protected, as a save may write to either.
        for (const QString& f : {file, file.left(file.size() - 3) + QStringLiteral("fpt")})
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    const int n = xb::currentSession().use(file, QStringLiteral("RO"), 0,
                                           fileMode ? xb::OpenMode::Shared : xb::OpenMode::ReadOnly);
    ASSERT_GT(n, 0);
    // The area was opened directly and not through TWOpenMetaData, so its tags are set up here
    // before the collections look anything up.
    TWIndexMetaData(xb::currentSession().area(n));
    const QByteArray before = fingerprint(file);

    auto fields = collection<TWRFieldMetaData>(QStringLiteral("RO"));
    auto rels = collection<TWRRelationMetaData>(QStringLiteral("RO"));
    Value kept;
    {
        Value f = fields->Item(Value(QStringLiteral("CONTACT1.CITY")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Town")));
        // The refused save is asked for directly here, while the new field and the relation are
        // refused when the block ends and releases them. The log must name all three.
        fields->SaveItem(f);
        EXPECT_TRUE(prop(f, "lChanged").toBool()) << "a refused save leaves the item changed";
        Value added = fields->AddItem(Value(QStringLiteral("CONTACT1.NEW")));
        Value r = rels->FindRelation(QStringLiteral("CAL"), QStringLiteral("CONTACT1"));
        xb::setProperty(r.toObject(), u"nWeight", Value(9.0));
    }
    EXPECT_FALSE(fields->RemoveItem(Value(QStringLiteral("CONTACT1.COMPANY"))));
    EXPECT_EQ(fingerprint(file), before);
    // The count is still 4: neither the added field nor the refused removal has changed what the
    // collection sees.
    EXPECT_EQ(fields->Count(), 4);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("read-only: F CONTACT1.CITY is not saved"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("read-only: F CONTACT1.NEW is not saved")));
    EXPECT_TRUE(text.contains(QStringLiteral("read-only: R ContCal is not saved")));
}
INSTANTIATE_TEST_SUITE_P(Dictionary, ReadOnly, ::testing::Values(false, true));

TEST_F(Meta, ARecordAnotherUserHoldsIsLeftWhole)
{
    makeDictionary();
    xb::currentSession().closeAll();
    const QString opened = TWOpenMetaData(file);
    // A second handle on the same file plays the other user, so its lock stands against the one
    // used by the collection.
    const xb::TablePtr other = xb::Table::open(file, xb::OpenMode::Shared);
    // Record numbers start at 1, so 0 means that the name was not found, and the lock asserted
    // below would then fail.
    int recno = 0;
    for (int r = 1; r <= other->recordCount(); ++r)
        if (other->value(r, u"OBJECTNAME").toString().trimmed() == u"CONTACT1.CITY")
            recno = r;
    ASSERT_TRUE(other->lockRecord(recno));
    const QByteArray before = fingerprint(file);
    auto fields = collection<TWRFieldMetaData>(opened);
    {
        Value f = fields->Item(Value(QStringLiteral("CONTACT1.CITY")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Town")));
        // Two properties are changed so that a save stopped halfway would show: the unchanged
        // fingerprint means that neither was written.
        xb::setProperty(f.toObject(), u"cFormat", Value(QStringLiteral("!")));
    }
    EXPECT_EQ(fingerprint(file), before);
    EXPECT_TRUE(log().contains(QStringLiteral("another user holds its record"))) << log().toStdString();
    other->unlockRecord(recno);
    {
        // The refused edit is lost with its item and is not tried again later. After the lock is
        // gone the change has to be made on a fresh item.
        Value f = fields->Item(Value(QStringLiteral("CONTACT1.CITY")));
        xb::setProperty(f.toObject(), u"cCaption", Value(QStringLiteral("Town")));
    }
    EXPECT_EQ(stored(file, "F", "CONTACT1.CITY", "CAPTION").toString().trimmed(), QStringLiteral("Town"));
    other->close();
}

// A dictionary written by another program: a column missing, one of its
// own, unknown record types, blank and repeated names, a relation to a
// table that is not there and a caption whose expression fails.
TEST_F(Meta, ForeignDictionaryIsReadWithoutChangingIt)
{
    QList<xb::FieldDef> columns;
    // The table is built from the usual columns less two, plus one of its own, to show that a
    // dictionary is accepted without having exactly the standard columns.
    for (const xb::FieldDef& f : TWMetaDataFields(false))
        if (f.name != u"ID" && f.name != u"ALIASCAP")
            columns << f;
    columns << xb::FieldDef("OWNCOL", 'C', 5);
    const QString foreign = path(QStringLiteral("other.dbf"));
    xb::Table::create(foreign, columns)->close();
    {
        const int n = xb::currentSession().use(foreign, QStringLiteral("W"), 0);
        Q_UNUSED(n);
        table(QStringLiteral("W"), QStringLiteral("CONTACT1"), QStringLiteral("Contacts"));
        table(QStringLiteral("W"), QStringLiteral("CONTACT1"), QStringLiteral("Second contacts"));
        table(QStringLiteral("W"), QString(), QStringLiteral("No name"));
        add(QStringLiteral("W"), {{"RECTYPE", Value(QStringLiteral("X"))}, {"OBJECTNAME", Value(QStringLiteral("odd"))}});
        add(QStringLiteral("W"), {{"OBJECTNAME", Value(QStringLiteral("typeless"))}});
        // The two captions fail in different ways: =1/ is not a complete expression, while the
        // other is well formed but calls a function that does not exist.
        field(QStringLiteral("W"), QStringLiteral("CONTACT1.COMPANY"), QStringLiteral("=1/"));
        field(QStringLiteral("W"), QStringLiteral("CONTACT1.CITY"), QStringLiteral("=nosuchfunction(1)"));
        field(QStringLiteral("W"), QString(), QStringLiteral("Blank"));
        // A relation of a table to itself is valid, as its alias is known. Only the one to GHOST
        // is reported.
        relation(QStringLiteral("W"), QStringLiteral("Good"), QStringLiteral("CONTACT1"), QStringLiteral("CONTACT1"));
        relation(QStringLiteral("W"), QStringLiteral("Bad"), QStringLiteral("CONTACT1"), QStringLiteral("GHOST"));
        xb::currentSession().closeAll();
    }
    const QByteArray before = fingerprint(foreign);

    const QString opened = TWOpenMetaData(foreign);
    ASSERT_FALSE(opened.isEmpty());
    // Opening succeeds in spite of all these oddities and tells them in the log, so a caller that
    // needs to know must read it there.
    const QString text = log();
    for (const char* expected : {"lacks the columns ALIASCAP, ID", "columns of its own (OWNCOL)",
                                 "record(s) of the unknown record type X", "unknown record type (blank)",
                                 "of type C without a name", "of type F without a name", "C CONTACT1",
                                 "relation Bad names the table GHOST"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();

    auto tables = collection<TWRCursorMetaData>(opened);
    // Three table records are in the file, but the repeated name counts once and the blank one not
    // at all. The first record of the name gives the caption, as with combined files.
    EXPECT_EQ(tables->Count(), 1);
    EXPECT_EQ(prop(tables->Item(Value(QStringLiteral("CONTACT1"))), "cCaption").toString(), QStringLiteral("Contacts"));
    const xb::ArrayPtr rows = Array::make(1);
    EXPECT_EQ(tables->GetArray(Value(rows)), 1);

    auto fields = collection<TWRFieldMetaData>(opened);
    EXPECT_EQ(fields->Count(), 2);
    const Value company = fields->Item(Value(QStringLiteral("CONTACT1.COMPANY")));
    // A caption that cannot be evaluated is shown as its own text, and the look-up still gives an
    // item. Columns that the file lacks are read as empty strings.
    EXPECT_EQ(prop(company, "cCaption").toString(), QStringLiteral("=1/"));
    EXPECT_EQ(prop(company, "cAliasCaption").toString(), QString());
    EXPECT_EQ(prop(company, "cID").toString(), QString());
    EXPECT_EQ(fields->GetArray(Value(rows)), 2);
    EXPECT_TRUE(log().contains(QStringLiteral("The expression =nosuchfunction(1) of CONTACT1.CITY cannot be evaluated")))
        << log().toStdString();

    auto rels = collection<TWRRelationMetaData>(opened);
    rels->m_cMetaDataTable = opened;
    // The relation to GHOST is passed over here, and GetRelated does not find it from the side of
    // GHOST either.
    EXPECT_EQ(rels->Count(), 1);
    EXPECT_EQ(prop(rels->Item(Value(1)), "cName").toString(), QStringLiteral("Good"));
    const xb::ArrayPtr related = Array::make(1);
    EXPECT_EQ(rels->GetRelated(QStringLiteral("GHOST"), Value(related)), 0);

    // Reading changed nothing in the file.
    tables.reset();
    fields.reset();
    rels.reset();
    xb::currentSession().closeAll();
    EXPECT_EQ(fingerprint(foreign), before);

    // A table that is no dictionary at all is not opened.
    xb::Table::create(path(QStringLiteral("plain.dbf")), {{"NAME", 'C', 10}})->close();
    EXPECT_EQ(TWOpenMetaData(path(QStringLiteral("plain.dbf"))), QString());
    EXPECT_TRUE(log().contains(QStringLiteral("is no data dictionary")));
}

// A memo block beyond the end of the memo file: the table engine's error goes
// through the collection's error chain and the look-up gives null.
TEST_F(Meta, TableErrorsTravelTheErrorChain)
{
    makeDictionary();
    xb::currentSession().closeAll();
    // The collection reads long texts from this file, so cutting it short leaves the table itself
    // whole and makes only the reading of memos fail.
    const QString memo = file.left(file.size() - 3) + QStringLiteral("fpt");
    QFile f(memo);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(512 + 64); // the header and the first block only
    f.close();
    auto recorder = xb::create<twtest::ErrorRecorder>();
    // The recorder is made public under the name oError, where the error chain finds it. This is
    // done before opening, so that errors met while opening are recorded too.
    TWSetPublic(QStringLiteral("oError"), Value(recorder));
    const QString opened = TWOpenMetaData(file);
    auto fields = collection<TWRFieldMetaData>(opened);
    // The error does not leave the look-up as an exception: the caller gets null, as for an
    // unknown name, and only the recorder tells the two apart.
    EXPECT_FALSE(fields->Item(Value(QStringLiteral("CONTHIST.REF"))).isObject());
    EXPECT_TRUE(recorder->numbers.contains(41)) << recorder->numbers.size();
    // The public name outlasts this test unless it is released, and later tests would then report
    // their errors to this recorder.
    TWReleasePublic(QStringLiteral("oError"));
}

} // namespace

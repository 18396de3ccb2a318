// Work areas and data sessions: navigation, deleted records, filters, index
// tags on expressions, seeks, buffering, transactions, relations, and the
// expression language reading the tables.

#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace xb;

namespace {

// Drives the work areas of the current data session through navigation, index orders, filters,
// buffering, transactions and relations, and checks that evaluated expressions see the same state.
// Each test starts from a people cursor in area 1 with five records, aged 30 to 50 in steps of
// five, and record 1 current. The session is shared state, and area() means whichever area is
// selected at the moment of the call. names() walks that area and returns the visible names in the
// current order, so one comparison checks both order and visibility.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        DataSession& s = currentSession();
        s.closeAll();
        // Undoes deleted and near where an earlier test set them. The language settings are not
        // touched here, so tests that change those use a SettingsScope.
        s.settings = TableSettings();
        s.createCursor("people", {{"NAME", 'C', 10}, {"CITY", 'C', 8}, {"AGE", 'N', 3}});
        const char* rows[][2] = {{"bob", "Paris"}, {"Alice", "rome"}, {"carol", "Paris"}, {"dave", "Oslo"}, {"Eve", "rome"}};
        int age = 30;
        for (const auto& r : rows) {
            area().appendValues({Value(r[0]), Value(r[1]), Value(age)});
            age += 5;
        }
        area().goTop();
    }
    void TearDown() override { currentSession().closeAll(); }
    WorkArea& area() { return currentSession().current(); }
    QStringList names()
    {
        QStringList out;
        // The scan follows the current order and leaves out what the filter or the deleted setting
        // hides; returning true keeps it going.
        area().scan([&] {
            out.append(area().value(u"NAME").toString().trimmed());
            return true;
        });
        return out;
    }
    Value eval(const char* text) { return lang::evaluate(QString::fromLatin1(text)); }
};

} // namespace

TEST_F(Session, NavigationEofBofAndDeleted)
{
    WorkArea& a = area();
    EXPECT_EQ(a.recNo(), 1);
    // A step before the first record sets bof and stays on record 1, while a step past the last
    // goes to a blank position numbered count + 1, here 6.
    a.skip(-1);
    EXPECT_TRUE(a.bof());
    EXPECT_EQ(a.recNo(), 1);
    a.goBottom();
    EXPECT_EQ(a.recNo(), 5);
    a.skip(1);
    EXPECT_TRUE(a.eof());
    EXPECT_EQ(a.recNo(), 6);
    EXPECT_EQ(a.value(u"NAME").toString(), QString(10, u' ')); // blank at EOF
    a.skip(-1);
    EXPECT_EQ(a.recNo(), 5);
    a.go(2);
    a.deleteRecord();
    EXPECT_EQ(names(), (QStringList{"bob", "Alice", "carol", "dave", "Eve"}));
    currentSession().settings.deleted = true;
    EXPECT_EQ(names(), (QStringList{"bob", "carol", "dave", "Eve"}));
    a.go(1);
    a.skip(1);
    EXPECT_EQ(a.recNo(), 3);
    // Going by number reaches the hidden record, without which recall could not be applied to it.
    a.go(2);
    a.recall();
    EXPECT_EQ(names().size(), 5);
    EXPECT_THROW(a.go(9), Error);
    // The language sees the same state.
    a.go(3);
    EXPECT_EQ(eval("RECNO()").toInt(), 3);
    EXPECT_EQ(eval("RECCOUNT()").toInt(), 5);
    EXPECT_EQ(eval("UPPER(NAME)").toString(), QStringLiteral("CAROL     "));
    EXPECT_EQ(eval("people.AGE + 1").toInt(), 41);
    EXPECT_EQ(eval("ALIAS()").toString(), QStringLiteral("PEOPLE"));
}

TEST_F(Session, IndexTagsOnExpressionsAndSeek)
{
    WorkArea& a = area();
    a.indexOn("UPPER(NAME)", "NAME");
    EXPECT_EQ(names(), (QStringList{"Alice", "bob", "carol", "dave", "Eve"}));
    EXPECT_EQ(a.order(), QStringLiteral("NAME"));
    // With exact off the start of a key is enough: CAR finds CAROL.
    EXPECT_TRUE(a.seek(Value("CAR")));
    EXPECT_EQ(a.recNo(), 3);
    EXPECT_TRUE(eval("FOUND()").toBool());
    EXPECT_FALSE(a.seek(Value("CX")));
    EXPECT_TRUE(a.eof());
    // A failed seek now stops at the next greater key, DAVE, instead of at the end.
    currentSession().settings.near = true;
    EXPECT_FALSE(a.seek(Value("CX")));
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("dave"));
    currentSession().settings.near = false;
    {
        SettingsScope scope;
        langSettings().exact = true;
        EXPECT_FALSE(a.seek(Value("CAR")));
        EXPECT_TRUE(a.seek(Value("CAROL")));
    }
    // Compound keys, descending order, and a tag kept in step by edits.
    a.indexOn("upper(CITY)+NAME", "CITYNAME");
    // CITY keeps its 8-character padding in the key, so names compare only within one city: Oslo,
    // then Paris with bob and carol, then rome with Alice and Eve.
    EXPECT_EQ(names(), (QStringList{"dave", "bob", "carol", "Alice", "Eve"}));
    a.setOrder("CITYNAME", true);
    EXPECT_EQ(names(), (QStringList{"Eve", "Alice", "carol", "bob", "dave"}));
    a.setOrder("NAME");
    a.seek(Value("BOB"));
    // bob's own key changes in the tag in use, so the record has to move from second place to
    // last.
    a.replace(u"NAME", Value("zed"));
    EXPECT_EQ(names(), (QStringList{"Alice", "carol", "dave", "Eve", "zed"}));
    a.appendValues({Value("aaron"), Value("x"), Value(1)});
    EXPECT_EQ(names().first(), QStringLiteral("aaron"));
    // Skip in tag order from the middle.
    a.seek(Value("DAVE"));
    a.skip(1);
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("Eve"));
    // The order is now aaron, Alice, carol, dave, Eve, zed, so two steps back from Eve give carol.
    a.skip(-2);
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("carol"));
    // Numeric keys, FOR and unique tags, the normalised key expression.
    a.indexOn("AGE", "AGE", "AGE > 35", true);
    // The fourth argument sorts downwards and the condition leaves out ages up to 35: 50, 45 and
    // 40 remain.
    EXPECT_EQ(names(), (QStringList{"Eve", "dave", "carol"}));
    // The fifth argument keeps one record per key, so the two Paris records share one entry.
    a.indexOn("left(CITY,1)", "CITY1", QString(), false, true);
    EXPECT_EQ(names().size(), 4); // O, P, R, x
    EXPECT_FALSE(a.keyExpression().isEmpty());
    EXPECT_THROW(a.setOrder("NOPE"), Error);
    // An empty name returns to record order, where a seek has no key to search unless it names a
    // tag.
    a.setOrder(QString());
    EXPECT_THROW(a.seek(Value("A")), Error);
    EXPECT_TRUE(a.seek(Value("BOB"), "NAME") == false); // renamed above
}

TEST_F(Session, GeneralCollationIgnoresCase)
{
    SettingsScope scope;
    // A tag takes the collation in force when it is built: N ignores case, while M, built under
    // MACHINE, sorts by byte value and puts Eve (E is 0x45) before bob (b is 0x62).
    langSettings().collation = QStringLiteral("GENERAL");
    area().indexOn("NAME", "N");
    EXPECT_EQ(names(), (QStringList{"Alice", "bob", "carol", "dave", "Eve"}));
    EXPECT_TRUE(area().seek(Value("eve")));
    langSettings().collation = QStringLiteral("MACHINE");
    area().indexOn("NAME", "M");
    EXPECT_EQ(names(), (QStringList{"Alice", "Eve", "bob", "carol", "dave"}));
}

TEST_F(Session, FiltersLocateAndFieldList)
{
    WorkArea& a = area();
    a.setFilter("CITY = 'Paris'");
    EXPECT_EQ(names(), (QStringList{"bob", "carol"}));
    a.indexOn("NAME", "N");
    EXPECT_FALSE(a.seek(Value("dave"))); // hidden by the filter
    EXPECT_TRUE(a.seek(Value("carol")));
    a.setFilter(QString());
    EXPECT_TRUE(a.locate("AGE = 45"));
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("dave"));
    EXPECT_FALSE(a.locate("AGE = 46"));
    EXPECT_TRUE(a.eof());
    a.setFieldList({"name", "age"});
    EXPECT_EQ(a.fieldList(), (QStringList{"NAME", "AGE"}));
    EXPECT_THROW(a.setFieldList({"nope"}), Error);
}

TEST_F(Session, AreasAliasesAndSessions)
{
    DataSession& s = currentSession();
    const int first = s.selected();
    EXPECT_EQ(s.freeArea(), 2);
    s.createCursor("other", {{"X", 'N', 2}}, 0);
    EXPECT_EQ(s.selected(), 2);
    EXPECT_EQ(s.usedAliases(), (QList<std::pair<QString, int>>{{"OTHER", 2}, {"PEOPLE", 1}}));
    {
        SelectScope keep;
        s.select(u"people");
        EXPECT_EQ(s.selected(), first);
    }
    EXPECT_EQ(s.selected(), 2);
    EXPECT_THROW(s.select(u"missing"), Error);
    EXPECT_EQ(lang::evaluate(u"USED('people')").toBool(), true);

    // A private session sees none of the default session's tables.
    const int id = newDataSession();
    setCurrentSession(id);
    EXPECT_FALSE(lang::evaluate(u"USED('people')").toBool());
    // The session is left before it is released, and TearDown needs the default one current to
    // close its tables.
    setCurrentSession(1);
    releaseDataSession(id);
    EXPECT_THROW(setCurrentSession(id), Error);

    const QString a1 = uniqueAlias(), a2 = uniqueAlias();
    EXPECT_NE(a1, a2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_[0-9A-Z]{9}$")).match(a1).hasMatch());
    EXPECT_EQ(tempFileStem().size(), 8);
}

TEST_F(Session, UseAgainAndTablesOnDisk)
{
    QTemporaryDir dir;
    Table::create(dir.filePath("Contact1.dbf"), {{"CONTACT", 'C', 40}, {"KEY1", 'C', 10}}, TableFormat::DBase3)
        ->append({Value("Smith"), Value("A")});
    DataSession& s = currentSession();
    // The name has neither the extension nor the stored letter case; the file is found all the
    // same, and its stem becomes the alias.
    const int n = s.use(dir.filePath("CONTACT1"), QString(), 0);
    EXPECT_EQ(s.area(n).alias(), QStringLiteral("CONTACT1"));
    EXPECT_THROW(s.use(dir.filePath("contact1.dbf"), "C2", 0), Error); // in use without AGAIN
    const int m = s.use(dir.filePath("contact1.dbf"), "C2", 0, OpenMode::Shared, true);
    EXPECT_NE(n, m);
    s.area(m).indexOn("left(CONTACT,20)", "CONTACT");
    EXPECT_TRUE(s.area(m).seek(Value("Smi")));
    // A copy with its memo and its tags.
    s.area(m).table()->copyTo(dir.filePath("copy.dbf"))->close();
    const int cp = s.use(dir.filePath("copy.dbf"), QString(), 0);
    s.area(m).copyTagsTo(s.area(cp));
    EXPECT_EQ(s.area(cp).order(), QStringLiteral("CONTACT"));
    EXPECT_TRUE(s.area(cp).seek(Value("Smith")));
    EXPECT_THROW(s.use(dir.filePath("nothere.dbf")), Error);
    // Stored names with backslashes and another letter case.
    const int k = s.use(QString(dir.path()).replace(u'/', u'\\') + QStringLiteral("\\CONTACT1.DBF"), "C3", 0,
                        OpenMode::Shared, true);
    EXPECT_EQ(s.area(k).recordCount(), 1);
    // dir is removed at the end of this body, before TearDown runs, so the tables in it are closed
    // here.
    s.closeAll();
}

TEST_F(Session, BufferingUpdateAndRevert)
{
    WorkArea& a = area();
    a.setBuffering(Buffering::TableOptimistic);
    a.go(1);
    a.replace(u"AGE", Value(99));
    EXPECT_EQ(a.value(u"AGE").toInt(), 99);
    // The area shows the pending 99 while oldValue gives the 30 still stored; field 2 is AGE,
    // counted from zero.
    EXPECT_EQ(a.oldValue(2).toInt(), 30);
    EXPECT_EQ(a.recordState(), 2);
    a.appendValues({Value("new")});
    // A buffered new record has a negative number until it is written, and the table's count stays
    // at 5.
    EXPECT_LT(a.recNo(), 0);
    EXPECT_EQ(a.table()->recordCount(), 5);
    EXPECT_EQ(a.tableRevert(), 2);
    a.go(1);
    EXPECT_EQ(a.value(u"AGE").toInt(), 30);
    a.replace(u"AGE", Value(77));
    a.appendValues({Value("new")});
    EXPECT_TRUE(a.tableUpdate());
    EXPECT_FALSE(a.hasPendingChanges());
    EXPECT_EQ(a.table()->recordCount(), 6);
    EXPECT_EQ(a.table()->value(1, 2).toInt(), 77);
}

TEST_F(Session, TransactionRollback)
{
    DataSession& s = currentSession();
    WorkArea& a = area();
    s.beginTransaction();
    a.go(2);
    a.replace(u"NAME", Value("changed"));
    a.appendBlank();
    s.rollback();
    // Reads the table and not the area, to see that the stored name itself was put back.
    EXPECT_EQ(a.table()->value(2, 0).toString().trimmed(), QStringLiteral("Alice"));
    EXPECT_EQ(a.table()->recordCount(), 5); // the rolled-back append left no record
    s.beginTransaction();
    a.go(3);
    a.replace(u"NAME", Value("kept"));
    s.endTransaction();
    EXPECT_EQ(a.table()->value(3, 0).toString().trimmed(), QStringLiteral("kept"));
}

TEST_F(Session, RelationsMoveTheChild)
{
    DataSession& s = currentSession();
    s.createCursor("cities", {{"CITY", 'C', 8}, {"LAND", 'C', 10}}, 0);
    WorkArea& c = s.current();
    c.appendValues({Value("OSLO"), Value("Norway")});
    c.appendValues({Value("PARIS"), Value("France")});
    // The relation searches the child's current order, so the child needs this tag, and its keys
    // are upper case to match UPPER(CITY).
    c.indexOn("CITY", "CITY");
    s.select(u"people");
    WorkArea& p = s.current();
    p.setRelation("UPPER(CITY)", c.number());
    p.go(1);
    EXPECT_EQ(c.value(u"LAND").toString().trimmed(), QStringLiteral("France"));
    p.go(4);
    EXPECT_EQ(c.value(u"LAND").toString().trimmed(), QStringLiteral("Norway"));
    // Alice's city gives ROME, which cities lacks, so the child goes to its end.
    p.go(2);
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(lang::evaluate(u"cities.LAND").toString(), QString(10, u' '));
    p.clearRelations();
    // With the relation in force this would find PARIS; the child staying at its end shows that it
    // no longer follows.
    p.go(1);
    EXPECT_TRUE(c.eof());
}

TEST_F(Session, SavedArrayInAMemo)
{
    DataSession& s = currentSession();
    s.createCursor("store", {{"NAME", 'C', 10}, {"DATA", 'M'}}, 0);
    WorkArea& a = s.current();
    a.appendBlank();
    Array arr(2, 3);
    arr.set(1, 1, Value("text"));
    arr.set(1, 2, Value(12.5));
    arr.set(1, 3, Value(QDate(2020, 1, 2)));
    arr.set(2, 1, Value::null(Type::Character));
    arr.set(2, 2, Value(true));
    arr.set(2, 3, Value(Currency::fromDouble(1.25)));
    saveArrayToMemo(a, "DATA", "laSaved", arr);
    QString name;
    ArrayPtr back = restoreArrayFromMemo(a, "DATA", &name);
    EXPECT_EQ(name, QStringLiteral("LASAVED"));
    ASSERT_EQ(back->rows(), 2);
    ASSERT_EQ(back->cols(), 3);
    // All six elements are compared by a single index; a null pair is accepted even if sameAs says
    // no.
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(back->at(i).sameAs(arr.at(i)) || (back->at(i).isNull() && arr.at(i).isNull())) << i;
    // Damaged or foreign memo text is an error, never a crash.
    QByteArray bytes = saveArrayBytes("x", arr);
    // Cuts at the start, further in and one byte before the end, as a missing last byte must be
    // noticed too.
    for (int cut : {4, 12, 20, int(bytes.size()) - 1})
        EXPECT_THROW(restoreArrayBytes(bytes.left(cut)), Error) << cut;
    EXPECT_THROW(restoreArrayBytes("plain memo text"), Error);
}

TEST_F(Session, SharedUsersSeeEachOthersAppends)
{
    QTemporaryDir dir;
    Table::create(dir.filePath("s.dbf"), {{"NAME", 'C', 10}})->append({Value("m")});
    DataSession& s = currentSession();
    const int a = s.use(dir.filePath("s.dbf"), "SH", 0);
    s.select(a);
    s.area(a).indexOn("NAME", "NAME");
    TablePtr other = Table::open(dir.filePath("s.dbf"), OpenMode::Shared); // another user
    other->append({Value("b")});
    // goTop has to take in the other user's record and put it into this area's tag, where b sorts
    // before m.
    s.area(a).goTop();
    EXPECT_EQ(s.area(a).recordCount(), 2);
    EXPECT_EQ(s.area(a).value(u"NAME").toString().trimmed(), QStringLiteral("b"));
    other->append({Value("z")});
    s.area(a).appendValues({Value("a")}); // takes in "z" too
    EXPECT_EQ(names(), (QStringList{"a", "b", "m", "z"}));
    s.closeArea(a);
}

// One parsed expression read in turn with different areas selected, as a
// filter on an area that is not selected is: every read names the selected
// area's field, also after tables come and go.
TEST_F(Session, ParsedExpressionsFollowTheSelectedArea)
{
    DataSession& s = currentSession();
    const int people = s.selected();
    // AGE and NAME stand in the opposite order to people, so an expression that kept a field's
    // position from the other area would read the wrong field.
    const int other = s.createCursor("other", {{"AGE", 'N', 3}, {"NAME", 'C', 10}}, 0);
    area().appendValues({Value(7), Value("zed")});
    const lang::Expression name(QStringLiteral("NAME"));
    const lang::Expression scanned(QStringLiteral("upper(NAME) = 'ZED' or AGE > 40"));
    lang::Env env;
    // people stays on bob, aged 30, where scanned is false, and other on zed, where it is true.
    // The rounds check the switch in both directions.
    for (int round = 0; round < 3; ++round) {
        s.select(people);
        EXPECT_EQ(name.evaluate(env).toString().trimmed(), "bob");
        EXPECT_FALSE(scanned.evaluate(env).toBool());
        s.select(other);
        EXPECT_EQ(name.evaluate(env).toString().trimmed(), "zed");
        EXPECT_TRUE(scanned.evaluate(env).toBool());
    }
    int seen = 0;
    // other stays selected while people is scanned, so AGE must mean the scanned area's field: 45
    // and 50 count, where zed's 7 would not.
    s.area(people).scan([&] { return ++seen, true; }, QStringLiteral("AGE > 40"));
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(s.selected(), other);
    s.closeArea(other);
    // The same area gets a table of another structure, with NAME as field 0 where it was field 1.
    s.createCursor("other", {{"NAME", 'C', 10}}, other);
    area().appendValues({Value("again")});
    EXPECT_EQ(name.evaluate(env).toString().trimmed(), "again");
}

// Nested transactions over many records changed several times: an inner
// level that ends hands its changes to the outer one, an inner ROLLBACK
// restores what the inner level found, the outer ROLLBACK the first bytes.
TEST_F(Session, NestedTransactionsRestoreTheRightImages)
{
    DataSession& s = currentSession();
    WorkArea& a = area();
    for (int i = 0; i < 300; ++i)
        a.appendValues({Value(QStringLiteral("n%1").arg(i)), Value("x"), Value(i)});
    const int n = a.table()->recordCount();
    auto ages = [&] {
        QList<int> out;
        for (int r = 1; r <= n; ++r)
            out << int(a.table()->value(r, 2).toInt());
        return out;
    };
    // The step is 1 after a multiple of 3 and 2 after the record following it, so records 1, 3, 4,
    // 6, 7 and so on change and 2, 5, 8 do not. A rollback must restore the first and leave the
    // second alone.
    auto setAll = [&](int add) {
        for (int r = 1; r <= n; r += (r % 3) + 1) {
            a.go(r);
            a.replace(2, Value(a.value(2).toInt() + add));
        }
    };
    const QList<int> first = ages();
    s.beginTransaction();
    // Two passes give each touched record two successive images, and undoing the level must reach
    // the first.
    setAll(1);
    setAll(1);
    const QList<int> outer = ages();
    s.beginTransaction();
    setAll(10);
    a.appendValues({Value("new"), Value("y"), Value(1)});
    s.rollback(); // the inner level only
    EXPECT_EQ(a.table()->recordCount(), n);
    EXPECT_EQ(ages(), outer);
    s.beginTransaction();
    setAll(100);
    setAll(100);
    s.endTransaction(); // into the outer level
    EXPECT_NE(ages(), outer);
    // This also undoes the inner changes of 200 that endTransaction had handed over.
    s.rollback();
    EXPECT_EQ(ages(), first);
    EXPECT_EQ(s.transactionLevel(), 0);
}

// Comparisons of a text field with a constant text and searches in it run on
// the record's bytes when they are ASCII, and comparisons of a date field with
// a date on its digits: every result, under SET EXACT and both collations,
// equals the general path's (the same field read as a value through NAME+''
// or DAY+0).
TEST_F(Session, StoredFieldComparisonsGiveTheGeneralResults)
{
    DataSession& s = currentSession();
    s.createCursor("texts", {{"NAME", 'C', 8}, {"DAY", 'D', 8}}, 0);
    // The rows cover a name that fills all 8 bytes, one outside ASCII, an empty one, and blanks
    // inside and in front.
    const char* rows[] = {"bob", "bo b", "BOB", "", "bobbobbo", "café", "a~\\b", "recall", " bob"};
    QDate day(2007, 12, 30);
    for (const char* r : rows) {
        area().appendValues({Value(QString::fromUtf8(r)), Value(day)});
        day = day.addDays(1);
    }
    area().appendValues({Value("bob"), Value(QDate())}); // an empty date
    struct Form {
        const char* text;
        const char* field;
        const char* general;
        std::vector<const char*> operands;
    };
    // Against the width of 8, the operand of bob with five blanks is just as long as the field and
    // the one with six is longer, as is bobbobbox. CALL is there for recall read through upper.
    const std::vector<const char*> texts = {"bo", "bob", "BOB", "bob     ", "bob      ", "bobbobbo", "bobbobbox", "", " ",
                                            "caf", "CAF", "~\\", "CALL", "ob"};
    const std::vector<const char*> days = {"2007-12-31", "2008-01-01", "2008-01-05", "1999-01-01"};
    const Form forms[] = {
        {"%2 = '%1'", "NAME", "NAME+''", texts},      {"%2 == '%1'", "NAME", "NAME+''", texts},
        {"%2 <> '%1'", "NAME", "NAME+''", texts},     {"'%1' $ %2", "NAME", "NAME+''", texts},
        {"'%1' $ upper(%2)", "NAME", "NAME+''", texts}, {"%2 = {^%1}", "DAY", "DAY+0", days},
        {"%2 == {^%1}", "DAY", "DAY+0", days},        {"%2 <> {^%1}", "DAY", "DAY+0", days},
        {"%2 < {^%1}", "DAY", "DAY+0", days},         {"%2 <= {^%1}", "DAY", "DAY+0", days},
        {"%2 > {^%1}", "DAY", "DAY+0", days},         {"%2 >= {^%1}", "DAY", "DAY+0", days},
    };
    for (const char* collation : {"MACHINE", "GENERAL"})
        for (bool exact : {false, true}) {
            SettingsScope scope;
            langSettings().exact = exact;
            langSettings().collation = QString::fromLatin1(collation);
            for (const Form& form : forms)
                for (const char* operand : form.operands) {
                    // arg fills the lowest marker first, so %1 takes the operand here and %2 takes
                    // the field next: bo gives NAME = 'bo' and NAME+'' = 'bo'.
                    const QString text = QString::fromLatin1(form.text).arg(QString::fromLatin1(operand));
                    const QString fast = QString(text).arg(QString::fromLatin1(form.field));
                    const QString general = QString(text).arg(QString::fromLatin1(form.general));
                    const lang::Expression e(fast), g(general);
                    int fastCount = 0, generalCount = 0;
                    area().scan([&] { return ++fastCount, true; }, fast);
                    area().scan([&] { return ++generalCount, true; }, general);
                    EXPECT_EQ(fastCount, generalCount) << qPrintable(fast) << " exact " << exact << " " << collation;
                    // Starts over after the scans; the loop stops at the end of the file, where
                    // the last check needs to be.
                    area().goTop();
                    for (; !area().eof(); area().skip(1))
                        EXPECT_EQ(e.evaluate().toBool(), g.evaluate().toBool())
                            << qPrintable(fast) << " record " << area().recNo() << " exact " << exact << " " << collation;
                    // At the end of the file the field reads blank.
                    EXPECT_EQ(e.evaluate().toBool(), g.evaluate().toBool()) << qPrintable(fast) << " at the end";
                }
        }
}

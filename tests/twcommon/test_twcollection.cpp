/*
 * Exercises a collection that keeps its items in a two-column array, the object in column 1 and
 * its name in column 2, and finds them by position from 1 or by name. Every fixture test starts
 * with a new collection and a recorder published as oError, which notes the error numbers raised
 * by failed calls. The tests follow the rows through adding, removing, direct writes and clearing,
 * then check how items get their names and how they are created from a class name. Objects are
 * held by reference, so dropping an item does not destroy an object that is still held elsewhere.
 */
#include "twcommon/twcollection.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Has a cName property, so a test can compare the name as given with the object name, which must
// follow stricter rules.
class Named : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cName MEMBER m_cName)
public:
    using TWCustom::TWCustom;
    QString m_cName;
};

// Publishes the recorder before each test and withdraws it afterwards, so the numbers of one test
// never reach the next.
struct Fixture : ::testing::Test {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWCollection> c = xb::create<TWCollection>();
    void SetUp() override { TWSetPublic(QStringLiteral("oError"), recorder); }
    void TearDown() override { TWReleasePublic(QStringLiteral("oError")); }
    // Returns what AddItem returns, which is the earlier object and not the new one when the name
    // is already taken.
    Value add(const QString& name) { return c->AddItem(Value(xb::create<Named>()), Value(name)); }
};

} // namespace

using Collection = Fixture;

TEST_F(Collection, EmptyCollectionHasOneBlankRow)
{
    EXPECT_EQ(c->Count(), 0);
    // The array keeps one row even when empty, so Count() tells whether there are items, not
    // rows().
    EXPECT_EQ(c->aItems().rows(), 1);
    EXPECT_TRUE(c->aItems().at(1, 1).isNull());
    EXPECT_EQ(c->aItems().at(1, 2).toString(), QString());
    // Starts with three elements to show that GetArray also shrinks the array it is given, here to
    // one blank element.
    auto a = xb::Array::make(3);
    EXPECT_EQ(c->GetArray(a), 0);
    EXPECT_EQ(a->count(), 1);
    EXPECT_EQ(a->at(1).toString(), QString());
}

TEST_F(Collection, NamesAreLookedUpWithoutCaseAndBlanks)
{
    const Value first = add(QStringLiteral("Company"));
    const Value again = add(QStringLiteral("COMPANY"));
    EXPECT_EQ(again.toObject(), first.toObject());
    EXPECT_EQ(c->Count(), 1);
    add(QStringLiteral("Contact"));
    add(QStringLiteral("City"));
    EXPECT_EQ(c->Item(Value(QStringLiteral("  company "))).toObject(), first.toObject());
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("con*"))), 2); // first match in the order of adding
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("C*"))), 1);
    // Five characters, the last a zero character, which the lookup must ignore to find City in row
    // 3.
    EXPECT_EQ(c->GetIndex(Value(QString::fromLatin1("city\0", 5))), 3);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("State"))), 0);
    EXPECT_TRUE(recorder->numbers.isEmpty()); // a name that is not there is no error

    auto names = xb::Array::make(1);
    EXPECT_EQ(c->GetArray(names), 3);
    EXPECT_EQ(names->at(3).toString(), QStringLiteral("City"));
}

TEST_F(Collection, PositionsAndWrongIndexTypes)
{
    add(QStringLiteral("A"));
    const Value b = add(QStringLiteral("B"));
    // A fraction is cut off, not rounded: 2.7 means item 2, while 3 would be out of range.
    EXPECT_EQ(c->Item(Value(2.7)).toObject(), b.toObject());
    EXPECT_TRUE(c->Item(Value(0)).isNull());
    EXPECT_TRUE(c->Item(Value(3)).isNull());
    EXPECT_TRUE(c->Item(Value(true)).isNull());
    EXPECT_TRUE(c->Item(Value(QDate(2020, 1, 1))).isNull());
    EXPECT_FALSE(c->RemoveItem(Value(5)));
    // In order of the calls: positions 0 and 3 give 31, the logical and the date give 9, and
    // removing item 5 gives 31 again. The valid 2.7 adds nothing.
    EXPECT_EQ(recorder->numbers, (QList<int>{31, 31, 9, 9, 31}));
}

TEST_F(Collection, RemoveMovesRowsUpAndTheLastLeavesTheBlankRow)
{
    add(QStringLiteral("A"));
    const Value b = add(QStringLiteral("B"));
    const Value cc = add(QStringLiteral("C"));
    EXPECT_TRUE(c->RemoveItem(Value(1)));
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(c->aItems().rows(), 2);
    EXPECT_EQ(c->Item(Value(1)).toObject(), b.toObject());
    // C has moved from row 3 to row 2 and must still be found by its name.
    EXPECT_EQ(c->Item(Value(QStringLiteral("c"))).toObject(), cc.toObject());
    EXPECT_TRUE(c->RemoveItem(Value(QStringLiteral("B"))));
    EXPECT_TRUE(c->RemoveItem(Value(1)));
    EXPECT_EQ(c->Count(), 0);
    EXPECT_TRUE(c->aItems().at(1, 1).isNull());
    EXPECT_EQ(c->aItems().at(1, 2).toString(), QString());
    EXPECT_TRUE(cc.isObject()); // removed items are not released
}

// Names are found the same way after removes, re-adds, a new count and
// names written into the items array directly.
TEST_F(Collection, NameLookupsFollowEveryChangeOfTheItems)
{
    for (const char* n : {"A", "B", "C"})
        add(QLatin1String(n));
    // Looks a name up before the rows change, so that any position remembered from here would be
    // wrong after the remove.
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("c"))), 3);
    EXPECT_TRUE(c->RemoveItem(Value(QStringLiteral("A"))));
    // The rows are now B, C and D, so D takes position 3, which C held before.
    const Value d = add(QStringLiteral("D"));
    EXPECT_EQ(c->Count(), 3);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("C"))), 2);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("D"))), 3);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("A"))), 0);
    EXPECT_EQ(c->AddItem(Value(xb::create<Named>()), Value(QStringLiteral(" d"))).toObject(), d.toObject());
    // Renames row 2 without calling any method of the collection. The next lookups must still miss
    // C and find X.
    c->aItems().at(2, 2) = Value(QStringLiteral("X"));
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("C"))), 0);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("x"))), 2);
    // Lowering the count cuts off row 3, and the name D goes with it.
    c->setCount(2);
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("D"))), 0);
    c->Clear();
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("B"))), 0);
    add(QStringLiteral("B"));
    EXPECT_EQ(c->GetIndex(Value(QStringLiteral("B"))), 1);
    // Many names: each is found at its own row.
    for (int i = 0; i < 2000; ++i)
        add(QStringLiteral("F%1").arg(i));
    // B holds row 1 and F0 row 2, so number i is in row i + 2; F1999 is in row 2001.
    for (const int i : {0, 999, 1999})
        EXPECT_EQ(c->GetIndex(Value(QStringLiteral("f%1").arg(i))), i + 2);
}

TEST_F(Collection, NamesBecomeObjectNamesOnlyWhenValid)
{
    struct Case {
        QString name;
        bool becomesName;
    };
    // A blank, a leading digit, an underscore or a period rules a name out as object name. Other
    // letters such as ß are allowed.
    const Case cases[] = {{QStringLiteral("Last Name"), false}, {QStringLiteral("1st"), false},
                          {QStringLiteral("Field12"), true},    {QStringLiteral("my_field"), false},
                          {QStringLiteral("a.b"), false},       {QStringLiteral("Straße"), true}};
    for (const Case& k : cases) {
        const Value item = add(k.name);
        auto named = qobject_cast<Named*>(item.toObject());
        ASSERT_TRUE(named);
        EXPECT_EQ(named->m_cName, k.name);
        EXPECT_EQ(c->aItems().at(c->Count(), 2).toString(), k.name);
        if (k.becomesName) {
            EXPECT_EQ(named->objectName(), k.name);
        } else {
            // The item then carries some other valid object name, while cName and the array keep
            // the name as given.
            EXPECT_NE(named->objectName(), k.name);
            EXPECT_TRUE(TWCollection::IsValidName(named->objectName())) << named->objectName().toStdString();
        }
    }
    // items without a name keep their own
    auto plain = xb::create<Named>();
    plain->setObjectName(QStringLiteral("Mine"));
    c->AddItem(Value(plain));
    c->AddItem(Value(xb::create<Named>()));
    EXPECT_EQ(plain->objectName(), QStringLiteral("Mine"));
    // Six named items and two without a name make eight: missing names do not count as duplicates
    // of each other.
    EXPECT_EQ(c->Count(), int(std::size(cases)) + 2);
}

TEST_F(Collection, CreatesItemsByClassAndLibrary)
{
    // Text in place of an object is taken as a class name, followed by its library and then the
    // item's name. A class that cannot be created gives null and adds no row.
    const Value made = c->AddItem(Value(QStringLiteral("TWCollection")), Value(QStringLiteral("twcollection")),
                                  Value(QStringLiteral("Inner")));
    EXPECT_TRUE(made.isObject());
    EXPECT_TRUE(c->AddItem(Value(QStringLiteral("NoSuchClass")), Value(QStringLiteral("nolib")),
                           Value(QStringLiteral("X")))
                    .isNull());
    EXPECT_EQ(c->Count(), 1);

    auto one = xb::create<TWCollectionOneClass>();
    // With the class and library fixed here, a single text passed to AddItem is the item's name.
    one->m_cItemClass = QStringLiteral("TWShortcutMenu");
    one->m_cItemLibrary = QStringLiteral("TWMenu");
    one->AddItem(Value(QStringLiteral("Bar1")));
    EXPECT_TRUE(one->Item(Value(QStringLiteral("bar1"))).isObject());
    EXPECT_TRUE(xb::inheritsClass(one->itemObject(1), u"twshortcutmenu"));
    // A finished object is stored as it is, even though its class is not the one set above.
    const Value given = Value(xb::create<Named>());
    EXPECT_EQ(one->AddItem(given, Value(QStringLiteral("Given"))).toObject(), given.toObject());
    EXPECT_EQ(one->Count(), 2);
}

TEST_F(Collection, ReleaseMembersDropsTheItemsButNotTheObjects)
{
    auto keep = xb::create<Named>();
    c->AddItem(Value(keep), Value(QStringLiteral("Keep")));
    add(QStringLiteral("Other"));
    c->Release();
    EXPECT_TRUE(keep); // still held here
    // the collection itself went away with its references' owner; a local one
    TWCollection local;
    local.AddItem(Value(keep), Value(QStringLiteral("Keep")));
    local.ReleaseMembers();
    // Only the reference to the object is cleared; the row stays and is still counted, so code
    // that walks the items afterwards meets nulls.
    EXPECT_EQ(local.Count(), 1);
    EXPECT_TRUE(local.aItems().at(1, 1).isNull());
    EXPECT_TRUE(keep);
}

#include "test_twcollection.moc"

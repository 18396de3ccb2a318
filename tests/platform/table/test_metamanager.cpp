// The data-dictionary manager over the dictionary section of a database
// definition file.

#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/metamanager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace xb;

namespace {

// Checks reading, listing and writing of dictionary entries kept in a JSON database definition.
// The fixture writes the text below to a fresh Shop.tdb before each test; two tests load that file
// into a manager directly, and the last opens it as a database and lets the manager find it. An
// object is addressed as database!name together with its type, and a key then picks one value.
// Changes go through writeKey and then save, after which the file is reopened both as a database
// and by the older manager class.
const char* kDefinition = R"({
  "tables": { "ORDERS": { "file": "orders.dbf", "caption": "Orders" } },
  "dictionary": [
    { "type": "Table", "name": "ORDERS", "keys": { "DXEcDescript": "All orders", "TDTFilter": false } },
    { "type": "Field", "name": "ORDERS.QTY", "keys": { "DXEcDlgCaptn": "Quantity", "CBnSize": 5 } },
    { "type": "User", "name": "ORDERS.TOTAL", "keys": { "CBmExpr": "ORDERS.QTY*ORDERS.PRICE" } },
    { "type": "User", "name": "ORDERS.TWICE", "keys": { "CBmExpr": "ORDERS.QTY*2" } },
    { "type": "User", "name": "ORDERSOLD.GONE", "keys": { "CBmExpr": "1" } },
    { "type": "Field", "name": "NOTES.TEXT", "free": true, "keys": { "CBcCaption": "Note" } },
    { "type": "Field", "keys": { "CBcCaption": "no name: left out" } }
  ]
})";

struct Manager : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    void SetUp() override
    {
        // The last test leaves its database open for managers to find by name, so databases are
        // closed on both sides of a test.
        closeDatabases();
        path = dir.filePath("Shop.tdb");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDefinition);
    }
    void TearDown() override { closeDatabases(); }
};

} // namespace

TEST_F(Manager, ReadsObjectsByNameIdAndPrefix)
{
    MetaManager m;
    ASSERT_TRUE(m.load(path));
    // The database by its name or by its file, names and keys without case.
    EXPECT_EQ(m.readKey("SHOP!ORDERS.QTY", "Field", "DXEcDlgCaptn").toString(), "Quantity");
    // The letter case differs from Shop.tdb on disk, so the path must be compared without case
    // too.
    EXPECT_EQ(m.readKey(dir.filePath("shop.TDB") + "!orders.qty", "field", "cbnsize").toInt(), 5);
    EXPECT_FALSE(m.readKey("SHOP!ORDERS", "Table", "TDTFilter").toBool());
    // The type check shows that the stored false itself came back, not some other value that
    // converts to false.
    EXPECT_TRUE(m.readKey("SHOP!ORDERS", "Table", "TDTFilter").isLogical());
    // Each row spoils one part of a valid address: the type, the key, the database, the missing
    // database prefix, and a free table's object asked for under SHOP.
    for (const auto& [object, type, key] : {std::tuple{"SHOP!ORDERS.QTY", "User", "DXEcDlgCaptn"},
                                            std::tuple{"SHOP!ORDERS.QTY", "Field", "NoSuchKey"},
                                            std::tuple{"OTHER!ORDERS.QTY", "Field", "DXEcDlgCaptn"},
                                            std::tuple{"ORDERS.QTY", "Field", "DXEcDlgCaptn"},
                                            std::tuple{"SHOP!NOTES.TEXT", "Field", "CBcCaption"}})
        EXPECT_TRUE(m.readKey(object, type, key).isNull()) << object << " " << type << " " << key;
    // A free table's objects have no database.
    EXPECT_EQ(m.readKey("!NOTES.TEXT", "Field", "CBcCaption").toString(), "Note");

    const int id = m.objectId("SHOP", "Field", "ORDERS.QTY");
    EXPECT_NE(id, 0);
    EXPECT_EQ(m.readKeyById(id, "DXEcDlgCaptn").toString(), "Quantity");
    EXPECT_TRUE(m.readKeyById(id, "CBcCaption").isNull());
    EXPECT_EQ(m.objectId("SHOP", "Field", "ORDERS.NONE"), 0);
    EXPECT_TRUE(m.readKeyById(9999, "DXEcDlgCaptn").isNull());

    // The listing, in stored order; the prefix is the start of the name.
    auto rows = Array::make(1);
    // The one-element array is resized to a row per object, with the key's value in column 1 and
    // the name in column 2. The dot in the prefix keeps ORDERSOLD.GONE out.
    ASSERT_EQ(m.listObjects("SHOP!User ORDERS.", "CBmExpr", Value(rows)), 2);
    EXPECT_EQ(rows->get(1, 1).toString(), "ORDERS.QTY*ORDERS.PRICE");
    EXPECT_EQ(rows->get(1, 2).toString(), "ORDERS.TOTAL");
    EXPECT_EQ(rows->get(2, 2).toString(), "ORDERS.TWICE");
    // Without the dot ORDERSOLD.GONE matches as well: TOTAL, TWICE and GONE make 3.
    EXPECT_EQ(m.listObjects("SHOP!User ORDERS", "CBmExpr", Value(rows)), 3);
    EXPECT_EQ(m.listObjects("SHOP!User NOTES", "CBmExpr", Value(rows)), 0);
    // An empty database part and an empty prefix list the Field objects of free tables, here just
    // NOTES.TEXT.
    EXPECT_EQ(m.listObjects("!Field ", "CBcCaption", Value(rows)), 1);
    EXPECT_EQ(rows->get(1, 1).toString(), "Note");

    // Unreadable files are refused and leave what was loaded.
    EXPECT_FALSE(m.load(dir.filePath("missing.tdb")));
    QFile bad(dir.filePath("bad.tdb"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
    bad.close();
    EXPECT_FALSE(m.load(bad.fileName()));
    EXPECT_EQ(m.readKey("SHOP!ORDERS.QTY", "Field", "DXEcDlgCaptn").toString(), "Quantity");
}

TEST_F(Manager, WritesBackIntoTheDefinition)
{
    MetaManager m;
    ASSERT_TRUE(m.load(path));
    EXPECT_TRUE(m.writeKey("SHOP!ORDERS.QTY", "Field", "CBmInputMask", Value("9,999")));
    EXPECT_TRUE(m.writeKey("SHOP!ORDERS", "Table", "TDTFilter", Value(true)));
    // ORDERS.NET is not in the definition, so this write has to create the object.
    EXPECT_TRUE(m.writeKey("SHOP!ORDERS.NET", "User", "CBnDecimals", Value(2)));
    EXPECT_TRUE(m.writeKey("!NOTES.TEXT", "Field", "lUpper", Value(true)));
    EXPECT_FALSE(m.writeKey("NOWHERE!ORDERS.QTY", "Field", "CBcCaption", Value("x")));
    ASSERT_TRUE(m.save());

    // The tables of the definition are as they were.
    const DatabasePtr db = Database::open(path);
    ASSERT_TRUE(db->table("ORDERS"));
    EXPECT_EQ(db->table("ORDERS")->caption, "Orders");

    // The older manager reads the same file; values keep their types.
    LegacyMetaManager old;
    ASSERT_TRUE(old.load(path));
    EXPECT_EQ(old.readKey("SHOP!ORDERS.QTY", "Field", "CBmInputMask").toString(), "9,999");
    EXPECT_EQ(old.readKey("SHOP!ORDERS.QTY", "Field", "DXEcDlgCaptn").toString(), "Quantity");
    EXPECT_TRUE(old.readKey("SHOP!ORDERS", "Table", "TDTFilter").toBool());
    EXPECT_EQ(old.readKey("SHOP!ORDERS.NET", "User", "CBnDecimals").toInt(), 2);
    EXPECT_TRUE(old.readKey("!NOTES.TEXT", "Field", "lUpper").isLogical());
    auto rows = Array::make(1);
    // The new ORDERS.NET counts beside TOTAL and TWICE although it has no CBmExpr.
    EXPECT_EQ(old.listObjects("SHOP!User ORDERS.", "CBmExpr", Value(rows)), 3);
}

TEST_F(Manager, ClassesAndOpenDatabases)
{
    // A manager finds the open database of a name by itself.
    openDatabase(path);
    const ObjectRef current = createObject("MetaManager", "metamanager");
    ASSERT_TRUE(current);
    EXPECT_TRUE(isMetaManager(current.get()));
    EXPECT_TRUE(hasProperty(current.get(), u"cVersion"));
    EXPECT_TRUE(hasProperty(current.get(), u"lDebugMode"));
    // No load was called: SHOP is resolved through the database opened above.
    EXPECT_EQ(callMethod(current.get(), u"readKey", {Value("SHOP!ORDERS.QTY"), Value("Field"), Value("DXEcDlgCaptn")})
                  .toString(),
              "Quantity");

    const ObjectRef older = createObject("LegacyMetaManager");
    ASSERT_TRUE(older);
    EXPECT_TRUE(isMetaManager(older.get()));
    // isMetaManager accepts both classes; the missing cVersion property is what tells the older
    // one apart.
    EXPECT_FALSE(hasProperty(older.get(), u"cVersion"));
    QObject plain;
    EXPECT_FALSE(isMetaManager(&plain));
}

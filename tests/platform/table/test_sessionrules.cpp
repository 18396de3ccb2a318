// Rules of work areas that guard the data: record numbers of GO, nested
// transactions and index keys a tag cannot hold.

#include "platform/lang/datacontext.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tableerrors.h"
#include "tablesupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace xb;

namespace {

// A fresh default session with three people in a cursor, selected.
WorkArea& people()
{
    // The session is reached through currentSession(), so open areas and settings left by an
    // earlier test or loop pass would still be there. Closing them and assigning fresh
    // TableSettings lets a test call this repeatedly and start from the same three records.
    installTableEngine();
    DataSession& s = currentSession();
    s.closeAll();
    s.settings = TableSettings();
    s.createCursor("people", {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"NOTE", 'M'}});
    WorkArea& a = s.current();
    const char* names[] = {"ann", "bob", "cy"};
    // The ages come out as ann 20, bob 21 and cy 22, since a braced list is evaluated from left to
    // right. The key expressions further down compare AGE with 20, 21 and 50 and depend on these
    // values.
    int age = 20;
    for (const char* n : names)
        a.appendValues({Value(n), Value(age++), Value(QStringLiteral("note of %1").arg(QLatin1String(n)))});
    return a;
}

using tabletest::errorOf;

} // namespace

TEST(SessionRules, GoReachesBufferedNewRecordsByNegativeNumbers)
{
    // With buffering, negative numbers are the new records not yet written.
    WorkArea& a = people();
    // Table buffering holds both appends back, so dan becomes -1 and eve -2, in the order they
    // were appended.
    a.setBuffering(Buffering::TableOptimistic);
    a.appendValues({Value("dan")});
    a.appendValues({Value("eve")});
    DataContext* d = dataContext();
    ASSERT_TRUE(d);
    d->goRecord(a.number(), Value(-1));
    EXPECT_EQ(a.recNo(), -1);
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("dan"));
    d->goRecord(a.number(), Value(-2));
    EXPECT_EQ(a.value(u"NAME").toString().trimmed(), QStringLiteral("eve"));
    // Two records are buffered, so -3 lies one past the last of them. Zero is neither a written
    // record nor a buffered one and raises the same error.
    EXPECT_EQ(errorOf([&] { d->goRecord(a.number(), Value(-3)); }), err::RecordOutOfRange);
    EXPECT_EQ(errorOf([&] { d->goRecord(a.number(), Value(0)); }), err::RecordOutOfRange);
}

TEST(SessionRules, RollbackUndoesTheInnermostLevelAndLeavesNoAppends)
{
    QTemporaryDir dir;
    // The same steps run on a cursor and then on a shared table file, because rollback has to give
    // the same result for both.
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "table file" : "cursor");
        WorkArea* pa = &people();
        DataSession& s = currentSession();
        if (onDisk) {
            const QString path = dir.filePath("people.dbf");
            // The copy is closed before the session opens it by path. The cursor goes away with
            // closeAll(), so the area pointer has to be taken again after use().
            pa->table()->copyTo(path)->close();
            s.closeAll();
            s.use(path, QString(), 0, OpenMode::Shared);
            pa = &s.current();
        }
        WorkArea& a = *pa;
        // The tag exists before the first transaction begins, so its keys follow every change
        // below and have to be brought back along with the records.
        a.indexOn("NAME", "NAME");
        s.beginTransaction();
        a.go(1);
        a.replace(u"NAME", Value("outer"));
        a.appendValues({Value("outer new")});
        s.beginTransaction();
        a.go(1);
        a.replace(u"NAME", Value("inner"));
        a.go(2);
        a.replace(u"NAME", Value("inner 2"));
        a.appendValues({Value("inner new")});
        // Three original records plus one append on each of the two levels make 5. Undoing the
        // inner level takes one away and leaves 4.
        EXPECT_EQ(a.table()->recordCount(), 5);
        s.rollback(); // the inner level only
        EXPECT_EQ(s.transactionLevel(), 1);
        EXPECT_EQ(a.table()->recordCount(), 4);
        // Record 1 was changed on both levels, so it returns to the outer value "outer" and not to
        // "ann". Record 2 was changed on the inner level alone and returns to "bob".
        EXPECT_EQ(a.table()->value(1, 0).toString().trimmed(), QStringLiteral("outer"));
        EXPECT_EQ(a.table()->value(2, 0).toString().trimmed(), QStringLiteral("bob"));
        EXPECT_FALSE(a.table()->isDeleted(4));
        EXPECT_TRUE(a.eof()); // it stood on the removed record
        // A level that ends hands its changes to the one around it.
        s.beginTransaction();
        a.go(3);
        a.replace(u"NAME", Value("ended"));
        s.endTransaction();
        // One level is still open here. Rolling it back undoes its own changes and also "ended",
        // although the level that wrote that had finished normally.
        s.rollback();
        EXPECT_EQ(s.transactionLevel(), 0);
        EXPECT_EQ(a.table()->recordCount(), 3);
        QStringList names;
        // A key left behind by a rolled-back change or append would show up here as an extra or
        // misplaced name.
        for (a.goTop(); !a.eof(); a.skip(1))
            names.append(a.value(u"NAME").toString().trimmed());
        EXPECT_EQ(names, (QStringList{"ann", "bob", "cy"})); // the tag is in step
        EXPECT_TRUE(a.seek(Value("cy")));
    }
}

TEST(SessionRules, IndexKeysATagCannotHoldAreRefused)
{
    // An error of 0 means that the index must be built.
    struct Case {
        const char* key;
        int error;
    };
    const Case cases[] = {
        {"NOTE", err::MemoOperationInvalid},
        {"IIF(AGE > 20, NAME, AGE)", err::DataTypeMismatch},
        {"IIF(AGE > 21, DATE(), .T.)", err::DataTypeMismatch},
        {"REPLICATE(NAME, 30)", err::InvalidKeyLength}, // 300 bytes
        {"PADR(NAME, 240)", 0},
        {"IIF(AGE > 20, NAME, .NULL.)", 0},
        {"LEFT(NOTE, 8)", 0},
    };
    // Records whose keys differ in type are what make a mix fail: "AGE > 20" gives the number for
    // ann but a name for bob, and "AGE > 21" gives a date for cy alone. A null beside names is
    // accepted, and LEFT() turns the memo into a character key that a tag can hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        WorkArea& a = people();
        EXPECT_EQ(errorOf([&] { a.indexOn(QString::fromUtf8(c.key), "K"); }), c.error);
        // A refused index must not stay behind as the current order.
        EXPECT_EQ(a.order().isEmpty(), c.error != 0);
    }
    // A change whose key the tag refuses is not made; nor is such an append.
    WorkArea& a = people();
    // With ages from 20 to 22 the condition holds for the three records, so every key is a name
    // and the index is built. An age of 50 or more would switch the key to a number.
    a.indexOn("IIF(AGE < 50, NAME, AGE)", "K");
    a.go(2);
    EXPECT_EQ(errorOf([&] { a.replace(u"AGE", Value(60)); }), err::DataTypeMismatch);
    EXPECT_EQ(a.table()->value(2, 1).toInt(), 21);
    EXPECT_EQ(errorOf([&] { a.appendValues({Value("old"), Value(70)}); }), err::DataTypeMismatch);
    // The refused append must leave no half-made fourth record.
    EXPECT_EQ(a.table()->recordCount(), 3);
    // Finding bob at record 2 shows that the refused change did not remove or move his key in the
    // tag.
    EXPECT_TRUE(a.seek(Value("bob")));
    EXPECT_EQ(a.recNo(), 2);
}

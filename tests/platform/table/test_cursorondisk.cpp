// Cursors whose records go on in a nameless temporary file past the memory
// limit: every read and write sees the bytes an in-memory cursor holds.
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

namespace {

using xb::FieldDef;
using xb::Table;
using xb::TablePtr;
using xb::Value;

struct SmallLimit {
    QTemporaryDir folder;
    qint64 before = Table::cursorMemoryLimit();
    SmallLimit()
    {
        Table::setCursorMemoryLimit(4096);
        Table::setCursorFileFolder(folder.path());
    }
    ~SmallLimit()
    {
        Table::setCursorMemoryLimit(before);
        Table::setCursorFileFolder(QString());
    }
    bool folderEmpty() const { return QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
};

const QList<FieldDef> layout{FieldDef(QStringLiteral("CITY"), 'C', 30), FieldDef(QStringLiteral("N"), 'N', 10),
                             FieldDef(QStringLiteral("NOTES"), 'M')};

// Both cursors with the same rows: more than a megabyte of records, so
// that several pieces go to the file after the first.
void fill(Table& a, Table& b, int rows)
{
    for (int r = 1; r <= rows; ++r) {
        const QList<Value> v{Value(QStringLiteral("city %1").arg(r % 977)), Value(r),
                             Value(r % 1000 == 0 ? QStringLiteral("memo %1").arg(r) : QString())};
        a.append(v);
        b.append(v);
    }
}

void expectSame(Table& onDisk, Table& inMemory)
{
    ASSERT_EQ(onDisk.recordCount(), inMemory.recordCount());
    for (int r = 1; r <= onDisk.recordCount(); ++r) {
        ASSERT_EQ(onDisk.record(r), inMemory.record(r)) << "record " << r;
        if (r % 1000 == 0)
            ASSERT_EQ(onDisk.value(r, 2).toString(), inMemory.value(r, 2).toString());
    }
}

TEST(CursorOnDisk, ReadsWritesAndShrinksAsInMemory)
{
    SmallLimit limit;
    const TablePtr disk = Table::createCursor(QStringLiteral("DISK"), layout);
    const TablePtr memory = Table::createCursor(QStringLiteral("MEMORY"), layout);
    disk->allowRecordsOnDisk();
    disk->reserveRecords(40000);
    fill(*disk, *memory, 40000);
    EXPECT_TRUE(disk->recordsOnDisk());
    EXPECT_FALSE(memory->recordsOnDisk());
    // The file has no name: nothing shows in its folder.
    EXPECT_TRUE(limit.folderEmpty());
    expectSame(*disk, *memory);

    // Reads out of order, then writes on disk and in the part still in memory.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const int r = int(random() % 40000) + 1;
        ASSERT_EQ(disk->record(r), memory->record(r)) << "record " << r;
    }
    for (int r : {1, 2, 777, 20000, 39999, 40000}) {
        for (Table* t : {disk.get(), memory.get()}) {
            t->setValue(r, 0, Value(QStringLiteral("changed")));
            t->setValue(r, 2, Value(QStringLiteral("a memo written later")));
            t->setDeleted(r, r % 2 == 0);
        }
    }
    disk->record(3); // the window over the first records, read again below
    expectSame(*disk, *memory);

    // Removing records into the part on disk, packing and changing the
    // structure keep the same records.
    EXPECT_TRUE(disk->removeLastRecords(30001));
    EXPECT_TRUE(memory->removeLastRecords(30001));
    expectSame(*disk, *memory);
    disk->pack();
    memory->pack();
    expectSame(*disk, *memory);
    QList<FieldDef> wider = layout;
    wider[0].width = 40;
    disk->alterStructure(wider);
    memory->alterStructure(wider);
    expectSame(*disk, *memory);
    disk->close();
    EXPECT_TRUE(limit.folderEmpty());
}

TEST(CursorOnDisk, StaysInMemoryUnlessAllowedOrBelowTheLimit)
{
    SmallLimit limit;
    const TablePtr plain = Table::createCursor(QStringLiteral("PLAIN"), layout);
    const TablePtr small = Table::createCursor(QStringLiteral("SMALL"), layout);
    small->allowRecordsOnDisk();
    for (int r = 1; r <= 2000; ++r)
        plain->append({Value(QStringLiteral("x")), Value(r)});
    for (int r = 1; r <= 40; ++r)
        small->append({Value(QStringLiteral("x")), Value(r)});
    EXPECT_FALSE(plain->recordsOnDisk());
    EXPECT_FALSE(small->recordsOnDisk());
    // A zap takes a cursor on disk back into memory, empty.
    for (int r = 41; r <= 2000; ++r)
        small->append({Value(QStringLiteral("x")), Value(r)});
    EXPECT_TRUE(small->recordsOnDisk());
    small->zap();
    EXPECT_FALSE(small->recordsOnDisk());
    EXPECT_EQ(small->recordCount(), 0);
    small->append({Value(QStringLiteral("y")), Value(1)});
    EXPECT_EQ(small->value(1, 0).toString().trimmed(), QStringLiteral("y"));
}

} // namespace

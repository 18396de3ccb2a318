// Buffered edits of a shared table meeting another user's write: the update
// that is not forced is refused with the conflict and keeps the buffers, the
// old, current and buffered values tell who changed what, a forced update
// overwrites; the field states tell changed and appended fields apart.

#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace xb;

namespace {

class BufferConflict : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("people.dbf");
        TablePtr t = Table::create(path, {{"NAME", 'C', 10}, {"CITY", 'C', 8}});
        for (const char* name : {"bob", "alice"}) {
            const int r = t->appendBlank();
            t->setValue(r, 0, Value(name));
            t->setValue(r, 1, Value("Paris"));
        }
        t->close();
        mine = newDataSession();
        theirs = newDataSession();
        for (int s : {mine, theirs}) {
            SessionScope scope(s);
            currentSession().use(path, "PEOPLE");
            currentSession().current().setBuffering(Buffering::RowOptimistic);
        }
    }
    void TearDown() override
    {
        releaseDataSession(mine);
        releaseDataSession(theirs);
    }
    QString stored(int recno, int field)
    {
        TablePtr t = Table::open(path, OpenMode::ReadOnly);
        return t->value(recno, field).toString().trimmed();
    }
    QTemporaryDir dir;
    QString path;
    int mine = 0, theirs = 0;
};

} // namespace

TEST_F(BufferConflict, AnotherUsersWriteRefusesTheUpdateUntilItIsForced)
{
    {
        SessionScope scope(mine);
        WorkArea& a = currentSession().current();
        a.go(1);
        a.replace(u"CITY", Value("Rome"));
        EXPECT_EQ(a.fieldStates(), "112");
    }
    {
        SessionScope scope(theirs);
        WorkArea& a = currentSession().current();
        a.go(1);
        a.replace(u"NAME", Value("robert"));
        EXPECT_TRUE(a.tableUpdate());
    }
    SessionScope scope(mine);
    WorkArea& a = currentSession().current();
    try {
        a.tableUpdate();
        FAIL() << "the update went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::UpdateConflict);
    }
    EXPECT_EQ(stored(1, 0), "robert");
    EXPECT_EQ(stored(1, 1), "Paris");
    ASSERT_TRUE(a.hasPendingChanges());
    EXPECT_EQ(a.oldValue(0).toString().trimmed(), "bob");
    EXPECT_EQ(a.currentValue(0).toString().trimmed(), "robert");
    EXPECT_EQ(a.value(u"CITY").toString().trimmed(), "Rome");
    EXPECT_EQ(a.nextModified(0), 1);
    EXPECT_TRUE(a.tableUpdate(true, true));
    EXPECT_EQ(stored(1, 1), "Rome");
    EXPECT_EQ(a.nextModified(0), 0);
    EXPECT_FALSE(a.hasPendingChanges());
    // Written, the record is the base of the next edit: no conflict.
    a.replace(u"CITY", Value("Oslo"));
    EXPECT_TRUE(a.tableUpdate());
    EXPECT_EQ(stored(1, 1), "Oslo");
}

TEST_F(BufferConflict, AppendedRecordsCountAsUnchangedUntilEdited)
{
    SessionScope scope(mine);
    WorkArea& a = currentSession().current();
    a.appendBlank();
    a.replace(u"CITY", Value("Lyon")); // a default filled in
    a.markAppendedUnchanged();
    EXPECT_EQ(a.fieldStates(), "333");
    a.replace(u"NAME", Value("zoe"));
    EXPECT_EQ(a.fieldStates(), "343");
    a.deleteRecord();
    EXPECT_EQ(a.fieldStates().left(1), "4");
    EXPECT_EQ(a.tableRevert(false), 1);
    EXPECT_FALSE(a.hasPendingChanges());
}

// Index tags under many single changes: inserts, removes and replaces in
// random order keep the same order as a sort of the same entries, through
// the tag itself and through a work area that appends and replaces records;
// walks through a tag across changes and rollbacks; records read out of
// order, fresh in shared use and from pages where nobody else writes.

#include "platform/table/index.h"
#include "platform/table/session.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

using namespace xb;

namespace {

using Model = std::set<std::pair<QByteArray, int>>;

void expectSameOrder(const IndexTag& tag, const Model& model)
{
    ASSERT_EQ(tag.size(), int(model.size()));
    int i = 0;
    for (const auto& [key, recno] : model) {
        ASSERT_EQ(tag.keyAt(i), key) << "position " << i;
        ASSERT_EQ(tag.at(i).recno, recno) << "position " << i;
        ++i;
    }
}

QByteArray keyFor(std::mt19937& rng)
{
    // Short keys and keys past the 24 bytes compared first, with shared heads.
    const int len = int(rng() % 3 == 0 ? 30 + rng() % 10 : 1 + rng() % 6);
    QByteArray k(len, 'A');
    for (int i = 0; i < len; ++i)
        k[i] = char('A' + rng() % (i < 24 && len > 24 ? 1 : 4));
    return k;
}

} // namespace

TEST(IndexTag, SingleChangesKeepTheSortedOrder)
{
    std::mt19937 rng(5);
    IndexTag tag;
    Model model;
    // A built part first, then thousands of changes across many blocks.
    for (int r = 1; r <= 3000; ++r) {
        const QByteArray k = keyFor(rng);
        tag.add(k, r);
        model.insert({k, r});
    }
    tag.sort();
    expectSameOrder(tag, model);
    int next = 3001;
    for (int step = 0; step < 20000; ++step) {
        if (rng() % 3 == 0 && !model.empty()) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            EXPECT_TRUE(tag.remove(it->first, it->second));
            model.erase(it);
        } else {
            const QByteArray k = keyFor(rng);
            tag.insert(k, next);
            model.insert({k, next++});
        }
    }
    expectSameOrder(tag, model);
    // Looking up: each entry where it stands, absent ones not found.
    int i = 0;
    for (const auto& [key, recno] : model) {
        if (i % 97 == 0) {
            EXPECT_EQ(tag.find(key, recno), i);
            EXPECT_LE(tag.lowerBound(key), i);
            EXPECT_TRUE(tag.matches(tag.lowerBound(key), key, true));
        }
        ++i;
    }
    EXPECT_EQ(tag.find(QByteArray("ZZZ"), 1), -1);
    EXPECT_EQ(tag.lowerBound(QByteArray("ZZZ")), tag.size());
    EXPECT_FALSE(tag.remove(QByteArray("ZZZ"), 1));
    // Everything out, then in again.
    for (const auto& [key, recno] : model)
        EXPECT_TRUE(tag.remove(key, recno));
    EXPECT_EQ(tag.size(), 0);
    EXPECT_EQ(tag.lowerBound(QByteArray("A")), 0);
    tag.insert(QByteArray("B"), 2);
    tag.insert(QByteArray("A"), 1);
    EXPECT_EQ(tag.keyAt(0), QByteArray("A"));
    EXPECT_EQ(tag.keyAt(1), QByteArray("B"));
}

TEST(IndexTag, UniqueTagsKeepTheFirstRecordOfAKey)
{
    IndexTag tag;
    tag.unique = true;
    for (int r = 1; r <= 5000; ++r)
        tag.insert(QByteArray::number(r % 1000).rightJustified(4, '0'), r);
    ASSERT_EQ(tag.size(), 1000);
    for (int i = 0; i < 1000; i += 111) {
        EXPECT_EQ(tag.keyAt(i), QByteArray::number(i).rightJustified(4, '0'));
        EXPECT_EQ(tag.at(i).recno, i == 0 ? 1000 : i);
    }
}

// Appends and replaces through a work area with two tags: the walk in tag
// order is the sorted order of what the records hold, and a tag rebuilt
// from the records agrees.
TEST(IndexTag, AppendsAndReplacesThroughAWorkArea)
{
    installTableEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.dbf");
    Table::create(path, {{"KEY", 'C', 12}, {"N", 'N', 8}}, TableFormat::DBase3)->close();
    DataSession& s = currentSession();
    const int n = s.use(path, "KEYS", 0, OpenMode::Exclusive);
    WorkArea& a = s.area(n);
    a.indexOn("N", "N", QString(), true);
    a.indexOn("UPPER(KEY)", "KEY");
    std::mt19937 rng(9);
    const int records = 6000;
    for (int i = 0; i < records; ++i)
        a.appendValues({Value(QStringLiteral("k%1").arg(rng() % 5000)), Value(i)});
    for (int i = 0; i < 1500; ++i) {
        a.go(int(1 + rng() % records));
        a.replace(0, Value(QStringLiteral("K%1").arg(rng() % 5000)));
    }
    auto walk = [&](const QString& order, int field) {
        a.setOrder(order);
        QList<std::pair<QString, int>> seen;
        for (a.goTop(); !a.eof(); a.skip())
            seen.append({a.value(field).toString().trimmed().toUpper(), a.recNo()});
        return seen;
    };
    const auto byKey = walk("KEY", 0);
    ASSERT_EQ(byKey.size(), records);
    auto sorted = byKey;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(byKey, sorted);
    const auto byNumber = walk("N", 1);
    ASSERT_EQ(byNumber.size(), records);
    EXPECT_EQ(byNumber.front().second, records); // descending
    EXPECT_EQ(byNumber.back().second, 1);
    a.indexOn("UPPER(KEY)", "AGAIN");
    EXPECT_EQ(walk("AGAIN", 0), byKey);
    s.closeArea(n);
}

// Records read in any order (backwards, at random, in tag order) hold what
// was written, across the read windows of the file; a replace in the middle
// of a walk moves the walk with the record, as a fresh position would.
TEST(IndexTag, ReadsInAnyOrderAndWalksAfterAReplace)
{
    installTableEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath("walk.dbf");
    const int records = 5000;
    {
        TablePtr t = Table::create(path, {{"NAME", 'C', 90}, {"N", 'N', 8}}, TableFormat::DBase3);
        for (int i = 1; i <= records; ++i)
            t->append({Value(QStringLiteral("name %1").arg((i * 7919) % records, 5, 10, QLatin1Char('0'))), Value(i)});
        t->close();
    }
    TablePtr t = Table::open(path, OpenMode::ReadOnly);
    for (int r = records; r >= 1; r -= 3)
        ASSERT_EQ(t->value(r, 1).toInt(), r);
    std::mt19937 rng(3);
    for (int k = 0; k < 2000; ++k) {
        const int r = int(1 + rng() % records);
        ASSERT_EQ(t->value(r, 1).toInt(), r);
    }
    for (int r = 1; r <= records; ++r)
        ASSERT_EQ(t->value(r, 1).toInt(), r);
    t->close();

    DataSession& s = currentSession();
    const int n = s.use(path, "WALK", 0, OpenMode::Exclusive);
    WorkArea& a = s.area(n);
    a.indexOn("NAME", "NAME");
    a.goTop();
    a.skip(10);
    EXPECT_EQ(a.value(0).toString().trimmed(), "name 00010");
    a.replace(0, Value("name 04000x"));
    a.skip();
    EXPECT_EQ(a.value(0).toString().trimmed(), "name 04001");
    a.skip(-2);
    EXPECT_EQ(a.value(0).toString().trimmed(), "name 04000");
    a.skip();
    EXPECT_EQ(a.value(0).toString().trimmed(), "name 04000x");
    QStringList seen;
    for (a.goTop(); !a.eof(); a.skip())
        seen << a.value(0).toString().trimmed();
    EXPECT_EQ(seen.size(), records);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    s.closeArea(n);
}

// Positions read between changes: bursts of inserts and removes with no
// read between them (the block starts are made again only when a position
// is asked for), then reads by position, by key and at the ends; across
// block splits and blocks emptied.
TEST(IndexTag, PositionsAreRightBetweenBurstsOfChanges)
{
    std::mt19937 rng(11);
    IndexTag tag;
    Model model;
    int next = 1;
    auto positionOf = [&](const std::pair<QByteArray, int>& e) { return int(std::distance(model.begin(), model.find(e))); };
    for (int round = 0; round < 400; ++round) {
        // Mostly growing at first, then mostly shrinking to empty blocks.
        const bool growing = round < 250;
        const int burst = int(1 + rng() % 40);
        for (int k = 0; k < burst; ++k) {
            const bool removing = !model.empty() && rng() % 10 < (growing ? 3u : 8u);
            if (removing) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_TRUE(tag.remove(it->first, it->second));
                model.erase(it);
            } else {
                // Runs of keys in order (appends) and keys anywhere.
                const QByteArray key = rng() % 2 ? QByteArray::number(next).rightJustified(8, '0') : keyFor(rng);
                tag.insert(key, next);
                model.insert({key, next++});
            }
        }
        ASSERT_EQ(tag.size(), int(model.size()));
        if (model.empty()) {
            EXPECT_EQ(tag.lowerBound(QByteArray("A")), 0);
            continue;
        }
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        const int at = positionOf(*it);
        ASSERT_EQ(tag.find(it->first, it->second), at) << "round " << round;
        ASSERT_EQ(tag.at(at).recno, it->second);
        ASSERT_EQ(tag.keyAt(at), it->first);
        ASSERT_EQ(tag.lowerBound(it->first), positionOf(*model.lower_bound({it->first, -2147483647})));
        ASSERT_EQ(tag.at(0).recno, model.begin()->second);
        ASSERT_EQ(tag.at(tag.size() - 1).recno, model.rbegin()->second);
    }
    expectSameOrder(tag, model);
}

namespace {

// The records of a table in the order of (upper-cased KEY, record number)
// and which of them are deleted, read afresh from the file.
struct FreshOrder {
    QList<int> order;
    QSet<int> deleted;
};

FreshOrder freshOrder(const QString& path, int upTo)
{
    TablePtr t = Table::open(path, OpenMode::ReadOnly);
    QList<std::pair<QString, int>> all;
    FreshOrder out;
    for (int r = 1; r <= std::min(upTo, t->recordCount()); ++r) {
        all.append({t->value(r, 0).toString().toUpper(), r});
        if (t->isDeleted(r))
            out.deleted.insert(r);
    }
    std::sort(all.begin(), all.end());
    for (const auto& e : all)
        out.order.append(e.second);
    return out;
}

} // namespace

// A walk through a tag keeps its place from one SKIP to the next; every
// change in between (of the current record, of its neighbours, appends,
// deletes and recalls, by this work area or another on the same file) must
// leave SKIP forwards and backwards where a walk started afresh would go.
TEST(IndexTag, SkipsAfterChangesGoWhereAFreshWalkGoes)
{
    installTableEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath("skips.dbf");
    const int records = 400; // records of 911 bytes: past the read window
    {
        TablePtr t = Table::create(path, {{"KEY", 'C', 10}, {"P1", 'C', 225}, {"P2", 'C', 225}, {"P3", 'C', 225}, {"P4", 'C', 225}}, TableFormat::DBase3);
        for (int i = 1; i <= records; ++i)
            t->append({Value(QStringLiteral("k%1").arg((i * 137) % 1000, 4, 10, QLatin1Char('0')))});
        t->close();
    }
    DataSession& s = currentSession();
    const int n = s.use(path, "SKIPS", 0, OpenMode::Shared);
    const int other = s.use(path, "OTHER", 0, OpenMode::Shared, true);
    WorkArea& a = s.area(n);
    WorkArea& b = s.area(other);
    a.indexOn("UPPER(KEY)", "KEY");
    // change(current, next): next is the record after the current one.
    struct Case {
        const char* name;
        bool hideDeleted;
        std::function<void(int, int)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", false, [](int, int) {}},
        {"the current record's key moves far ahead", false, [&](int, int) { a.replace(0, Value("k9999")); }},
        {"the current record's key moves to the front", false, [&](int, int) { a.replace(0, Value("a")); }},
        {"the next record's key moves to the front", false,
         [&](int current, int next) {
             a.go(next);
             a.replace(0, Value("a0"));
             a.go(current);
         }},
        {"a record with a key just after the current one is appended", false,
         [&](int current, int) {
             a.appendValues({Value(a.value(0).toString().trimmed() + u'0')});
             a.go(current);
         }},
        {"the current record is deleted under SET DELETED", true, [&](int, int) { a.deleteRecord(); }},
        {"the next record is deleted under SET DELETED", true,
         [&](int current, int next) {
             a.go(next);
             a.deleteRecord();
             a.go(current);
         }},
        {"the deleted records are recalled", true,
         [&](int current, int) {
             for (int r = 1; r <= a.recordCount(); ++r) {
                 a.go(r);
                 a.recall();
             }
             a.go(current);
         }},
        {"another work area appends a key just after the current one", false,
         [&](int, int) { b.appendValues({Value(a.value(0).toString().trimmed() + u'1')}); }},
    };
    std::mt19937 rng(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.settings.deleted = c.hideDeleted;
        a.goTop();
        a.skip(int(1 + rng() % 50));
        a.skip(1); // a remembered place
        const int current = a.recNo();
        const int known = a.recordCount(); // another user's records come in at the next GO TOP
        const FreshOrder before = freshOrder(path, known);
        const int at = int(before.order.indexOf(current));
        ASSERT_GE(at, 0);
        c.change(current, before.order.value(at + 1));
        const FreshOrder after = freshOrder(path, a.recordCount());
        auto visible = [&](int r) { return !(c.hideDeleted && after.deleted.contains(r)); };
        const int pos = int(after.order.indexOf(current));
        int expectNext = 0;
        int nextPos = int(after.order.size());
        for (int i = pos + 1; i < after.order.size(); ++i)
            if (visible(after.order[i])) {
                expectNext = after.order[i];
                nextPos = i;
                break;
            }
        a.skip(1);
        EXPECT_EQ(a.eof() ? 0 : a.recNo(), expectNext);
        if (expectNext != 0) {
            int expectBack = 0;
            for (int i = nextPos - 1; i >= 0 && expectBack == 0; --i)
                if (visible(after.order[i]))
                    expectBack = after.order[i];
            a.skip(-1);
            EXPECT_EQ(a.bof() ? 0 : a.recNo(), expectBack);
        }
        // A walk from the top sees every visible record once, in order
        // (another user's appends included now).
        const FreshOrder all = freshOrder(path, 1 << 30);
        QList<int> expected;
        for (int r : all.order)
            if (!(c.hideDeleted && all.deleted.contains(r)))
                expected.append(r);
        QList<int> walked;
        for (a.goTop(); !a.eof(); a.skip())
            walked.append(a.recNo());
        EXPECT_EQ(walked, expected);
    }
    s.settings.deleted = false;
    s.closeArea(other);
    s.closeArea(n);
}

// Reading a record out of order reads that record now: a change another
// user made to it after this handle read its neighbour is seen, also for
// the record right after one read out of order, and for one read again
// after the handle read elsewhere.
TEST(IndexTag, RecordsReadOutOfOrderShowAnotherUsersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fresh.dbf");
    const int records = 1000; // 1001-byte records: four times the read window
    {
        TablePtr t = Table::create(path, {{"N", 'N', 8}, {"P1", 'C', 248}, {"P2", 'C', 248}, {"P3", 'C', 248}, {"P4", 'C', 248}}, TableFormat::DBase3);
        for (int i = 1; i <= records; ++i)
            t->append({Value(i)});
        t->close();
    }
    TablePtr reader = Table::open(path, OpenMode::Shared);
    TablePtr writer = Table::open(path, OpenMode::Shared);
    ASSERT_EQ(reader->value(1, 0).toInt(), 1); // the window at the top
    // (read first, changed by the other user, read then); 0: read nothing
    // first. A record read right after one read out of order is read anew
    // (it used to come from the block read around the first); the same
    // record is read anew once the handle has read elsewhere.
    const std::vector<std::pair<int, int>> steps = {
        {698, 699}, {700, 701}, {500, 499}, {300, 700}, {900, 900}, {0, 650}, {650, 651}, {651, 652},
        {102, 101}, {999, 1000}, {2, 3}};
    int value = 100000;
    for (const auto& [first, changed] : steps) {
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(first).arg(changed).toStdString());
        reader->value(changed > 500 ? 10 : 990, 0); // elsewhere
        if (first > 0)
            reader->value(first, 0);
        writer->setValue(changed, 0, Value(++value));
        if (changed == first)
            reader->value(first > 500 ? 20 : 980, 0); // elsewhere first
        EXPECT_EQ(reader->value(changed, 0).toInt(), value);
    }
}

// A rolled-back run of appends and replaces into an indexed table, with a
// walk through the tag in the middle of it: afterwards the tag holds the
// records as they are again (a fresh walk, seeks of rolled-back keys), and
// appends after it go into their places.
TEST(IndexTag, RollbackOfAppendsAndReplacesLeavesTheTagInStep)
{
    installTableEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath("rollback.dbf");
    Table::create(path, {{"KEY", 'C', 10}, {"N", 'N', 8}}, TableFormat::DBase3)->close();
    DataSession& s = currentSession();
    const int n = s.use(path, "RB", 0, OpenMode::Shared);
    WorkArea& a = s.area(n);
    a.indexOn("KEY", "KEY");
    std::mt19937 rng(8);
    for (int i = 1; i <= 2000; ++i)
        a.appendValues({Value(QStringLiteral("b%1").arg(rng() % 100000, 6, 10, QLatin1Char('0'))), Value(i)});
    auto walk = [&] {
        QList<int> seen;
        for (a.goTop(); !a.eof(); a.skip())
            seen.append(a.recNo());
        return seen;
    };
    const QList<int> before = walk();
    ASSERT_EQ(before, freshOrder(path, 1 << 30).order);
    s.beginTransaction();
    for (int i = 0; i < 1500; ++i)
        a.appendValues({Value(QStringLiteral("a%1").arg(rng() % 100000, 6, 10, QLatin1Char('0'))), Value(-i)});
    for (int i = 0; i < 300; ++i) {
        a.go(int(1 + rng() % 3500));
        a.replace(0, Value(QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0'))));
    }
    a.goTop();
    a.skip(1700);
    EXPECT_TRUE(a.value(0).toString().startsWith(u'b') || a.value(0).toString().startsWith(u'c'));
    s.rollback();
    EXPECT_EQ(a.recordCount(), 2000);
    EXPECT_EQ(walk(), before);
    EXPECT_FALSE(a.seek(Value("a")));
    EXPECT_FALSE(a.seek(Value("c000001")));
    // The area stands where a fresh move puts it, and appends go on.
    a.appendValues({Value("a"), Value(0)});
    a.appendValues({Value("zzz"), Value(0)});
    const QList<int> after = walk();
    EXPECT_EQ(after.front(), 2001);
    EXPECT_EQ(after.back(), 2002);
    EXPECT_EQ(after, freshOrder(path, 1 << 30).order);
    s.closeArea(n);
}

// In exclusive use records read out of order are kept in pages: reads in
// any order, through a tag and straight from the table, give what the
// table's own replaces, appends and rolled-back appends left, also for
// records appended after their page was read.
TEST(IndexTag, PagesOfAnExclusiveTableFollowItsOwnWrites)
{
    installTableEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.dbf");
    const int records = 3000; // 109-byte records: several pages, past the read window
    {
        TablePtr t = Table::create(path, {{"KEY", 'C', 8}, {"N", 'N', 10}, {"PAD", 'C', 90}}, TableFormat::DBase3);
        for (int i = 1; i <= records; ++i)
            t->append({Value(QStringLiteral("%1").arg((i * 7919) % 10007, 6, 10, QLatin1Char('0'))), Value(i)});
        t->close();
    }
    DataSession& s = currentSession();
    const int n = s.use(path, "PAGES", 0, OpenMode::Exclusive);
    WorkArea& a = s.area(n);
    TablePtr t = a.table();
    a.indexOn("KEY", "KEY");
    QList<int> model; // N of each record
    for (int i = 1; i <= records; ++i)
        model.append(i);
    std::mt19937 rng(6);
    auto checkSome = [&](int count) {
        for (int k = 0; k < count; ++k) {
            const int r = int(1 + rng() % model.size());
            ASSERT_EQ(t->value(r, 1).toInt(), model[r - 1]) << "record " << r;
        }
    };
    auto walk = [&] {
        int seen = 0;
        for (a.goTop(); !a.eof(); a.skip(), ++seen)
            EXPECT_EQ(a.value(1).toInt(), model[a.recNo() - 1]);
        EXPECT_EQ(seen, model.size());
    };
    walk();
    for (int round = 0; round < 30; ++round) {
        checkSome(50);
        for (int k = 0; k < 10; ++k) {
            const int r = int(1 + rng() % model.size());
            a.go(r);
            a.replace(1, Value(model[r - 1] = 100000 + round * 100 + k));
        }
        a.appendValues({Value("000000"), Value(200000 + round)}); // first in the tag
        model.append(200000 + round);
        checkSome(50);
        ASSERT_EQ(t->value(int(model.size()), 1).toInt(), model.back());
    }
    walk();
    // Appends rolled back, then other records in their places.
    s.beginTransaction();
    for (int k = 0; k < 700; ++k)
        a.appendValues({Value("999999"), Value(300000 + k)});
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(t->value(int(model.size()) + 1 + int(rng() % 700), 1).toInt() / 1000, 300);
    s.rollback();
    for (int k = 0; k < 700; ++k) {
        a.appendValues({Value("555555"), Value(400000 + k)});
        model.append(400000 + k);
    }
    checkSome(300);
    walk();
    s.closeArea(n);
}

// Under the table lock a shared handle keeps its pages; once the lock is
// given up, another user's change is seen at the next read out of order.
TEST(IndexTag, PagesUnderATableLockEndWithTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.dbf");
    const int records = 3000;
    {
        TablePtr t = Table::create(path, {{"N", 'N', 10}, {"PAD", 'C', 90}}, TableFormat::DBase3);
        for (int i = 1; i <= records; ++i)
            t->append({Value(i)});
        t->close();
    }
    TablePtr reader = Table::open(path, OpenMode::Shared);
    TablePtr writer = Table::open(path, OpenMode::Shared);
    ASSERT_TRUE(reader->lockTable());
    for (int r = records; r >= 1; r -= 7)
        ASSERT_EQ(reader->value(r, 0).toInt(), r);
    EXPECT_FALSE(writer->lockRecord(1500));
    reader->unlockAll();
    writer->setValue(1500, 0, Value(-1));
    writer->setValue(2, 0, Value(-2));
    reader->value(2900, 0);
    EXPECT_EQ(reader->value(1500, 0).toInt(), -1);
    EXPECT_EQ(reader->value(2, 0).toInt(), -2);
}

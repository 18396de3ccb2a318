// Index tags under many single changes: inserts, removes and replaces in
// random order keep the same order as a sort of the same entries, through
// the tag itself and through a work area that appends and replaces records.

#include "platform/table/index.h"
#include "platform/table/session.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

// What the storage layer must never do: store a number as something that
// reads back differently, lose appends of a process that dies, fail to open
// while another user appends, wait forever for a lock, write through a
// planted link, or read a damaged header or memo pointer as data.

#include "platform/table/table.h"
#include "platform/table/tableerrors.h"
#include "tablesupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace xb;

namespace {

using tabletest::errorOf;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDate headerDate(const QString& path)
{
    const QByteArray b = fileBytes(path);
    return b.size() < 4 ? QDate() : QDate(1900 + quint8(b[1]), quint8(b[2]), quint8(b[3]));
}

// Whether this process has the file mapped (the header's page).
bool isMapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
}

// The record count in the file's header, read past the table engine.
quint32 headerCount(const QString& path)
{
    const QByteArray b = fileBytes(path);
    return b.size() < 8 ? 0 : quint32(quint8(b[4])) | quint32(quint8(b[5])) << 8 | quint32(quint8(b[6])) << 16
                                  | quint32(quint8(b[7])) << 24;
}

// Header writes through the mapped page, or with pwrite as where the file
// system cannot map; back to the default at the end of the scope.
struct HeaderMapping {
    explicit HeaderMapping(bool on) { setHeaderMapping(on); }
    ~HeaderMapping() { setHeaderMapping(true); }
};

void patch(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(DbfNumbers, NumbersTheFieldCannotShowAreOverflowAndWriteNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double bad[] = {1234567.0, -123456.0, inf, -inf, std::nan("")};
    QTemporaryDir dir;
    for (const char type : {'N', 'F'}) {
        const QString path = dir.filePath(QStringLiteral("n%1.dbf").arg(QLatin1Char(type)));
        TablePtr t = Table::create(path, {FieldDef("AMOUNT", type, 7, 2), FieldDef("NAME", 'C', 4)});
        t->append({Value(12.5), Value("keep")});
        for (const double d : bad) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1Char(type)).arg(d).toStdString());
            EXPECT_EQ(errorOf([&] { t->setValues(1, {{1, Value("lost")}, {0, Value(d)}}); }), err::NumericOverflow);
            EXPECT_EQ(errorOf([&] { t->append({Value(d)}); }), err::NumericOverflow);
            EXPECT_EQ(t->recordCount(), 1);
        }
        t->close();
        TablePtr again = Table::open(path);
        ASSERT_EQ(again->recordCount(), 1);
        EXPECT_DOUBLE_EQ(again->value(1, 0).toDouble(), 12.5);
        EXPECT_EQ(again->value(1, 1).toString(), QStringLiteral("keep"));
        // The widest value that fits still does.
        again->setValue(1, 0, Value(9999.99));
        EXPECT_DOUBLE_EQ(again->value(1, 0).toDouble(), 9999.99);
    }
}

TEST(DbfShared, OpenWhileAnotherUserAppendsSeesAWholeTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("race.dbf");
    Table::create(path, {FieldDef("N", 'N', 4)})->append({Value(1)});
    TablePtr writer = Table::open(path, OpenMode::Shared);
    // The other user's append lands while open() is between its reads.
    setOpenStepHook([&] {
        setOpenStepHook({});
        writer->append({Value(2)});
    });
    TablePtr reader;
    EXPECT_NO_THROW(reader = Table::open(path, OpenMode::Shared));
    setOpenStepHook({});
    ASSERT_TRUE(reader);
    EXPECT_GE(reader->recordCount(), 1);
    EXPECT_EQ(reader->refresh(), 2);
    EXPECT_EQ(reader->value(2, 0).toInt(), 2);
}

TEST(DbfWrite, ExclusiveAppendsSurviveAProcessThatDies)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dies.dbf");
    Table::create(path, {FieldDef("N", 'N', 4), FieldDef("M", 'M')})->close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            TablePtr t = Table::open(path, OpenMode::Exclusive);
            for (int i = 1; i <= 5; ++i)
                t->append({Value(i), Value(QStringLiteral("memo %1").arg(i))});
        } catch (...) {
            code = 1;
        }
        _exit(code); // no close(), no destructors: as a crash would end it
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TablePtr t = Table::open(path, OpenMode::Exclusive);
    ASSERT_EQ(t->recordCount(), 5);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(t->value(r, 1).toString(), QStringLiteral("memo %1").arg(r));
}

// A process killed in the middle of its appends leaves a table that opens
// with every append that returned counted, and no count past the records.
TEST(DbfWrite, AppendsOfAKilledProcessAreCounted)
{
    struct Case {
        const char* name;
        OpenMode mode;
        bool mapped;
    };
    const Case cases[] = {{"exclusive", OpenMode::Exclusive, true},
                          {"shared", OpenMode::Shared, true},
                          {"exclusive, header by pwrite", OpenMode::Exclusive, false},
                          {"shared, header by pwrite", OpenMode::Shared, false}};
    constexpr int before = 2000; // appended before the parent is told
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("killed.dbf");
        Table::create(path, {FieldDef("N", 'N', 8)}, TableFormat::DBase3)->close();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            HeaderMapping mapping(c.mapped);
            try {
                TablePtr t = Table::open(path, c.mode);
                if (isMapped(path) != c.mapped)
                    _exit(2);
                for (int i = 1; i <= 1000000; ++i) {
                    t->append({Value(i)});
                    const char b = 'x';
                    if (i == before && ::write(ready[1], &b, 1) != 1)
                        _exit(1);
                }
            } catch (...) {
                _exit(1);
            }
            _exit(3); // never killed
        }
        ::close(ready[1]);
        char b = 0;
        const bool told = ::read(ready[0], &b, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(told) << "child exited " << WEXITSTATUS(status);
        ASSERT_TRUE(WIFSIGNALED(status));
        TablePtr t = Table::open(path, OpenMode::Exclusive);
        const int n = t->recordCount();
        EXPECT_GE(n, before);
        // The header itself counts them, and the file holds every one.
        EXPECT_EQ(headerCount(path), quint32(n));
        EXPECT_GE(QFileInfo(path).size(), qint64(t->structure().headerLength) + qint64(n) * t->structure().recordLength);
        for (int r = 1; r <= n; ++r)
            ASSERT_EQ(t->value(r, 0).toInt(), r);
        // It takes appends after them.
        EXPECT_EQ(t->append({Value(n + 1)}), n + 1);
        t->close();
        EXPECT_EQ(Table::open(path, OpenMode::ReadOnly)->value(n + 1, 0).toInt(), n + 1);
    }
}

// Two processes sharing a table take turns appending: each sees the
// other's record the moment its append has returned, whether both map
// the header, one writes it with pwrite, or the other way round.
TEST(DbfShared, EachProcessSeesTheOthersAppendAtOnce)
{
    struct Case {
        const char* name;
        bool parentMaps;
        bool childMaps;
    };
    const Case cases[] = {{"both mapped", true, true}, {"child by pwrite", true, false}, {"parent by pwrite", false, true}};
    constexpr int rounds = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("turns.dbf");
        Table::create(path, {FieldDef("WHO", 'C', 1), FieldDef("N", 'N', 6)}, TableFormat::DBase3)->close();
        int toChild[2], toParent[2];
        ASSERT_EQ(::pipe(toChild), 0);
        ASSERT_EQ(::pipe(toParent), 0);
        // One turn: wait for the other's word, check the table holds its
        // record, append ours, pass the word on.
        const auto turns = [&](Table& t, const char* who, const char* other, int in, int out, bool first) {
            char b = 'x';
            int expected = 0;
            for (int i = 0; i < rounds; ++i) {
                if (!first || i > 0) {
                    if (::read(in, &b, 1) != 1)
                        return false;
                    if (t.refresh() != ++expected || t.value(expected, 0).toString() != QLatin1String(other)
                        || t.value(expected, 1).toInt() != i - (first ? 1 : 0))
                        return false;
                }
                if (t.append({Value(who), Value(i)}) != ++expected || ::write(out, &b, 1) != 1)
                    return false;
            }
            return true;
        };
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            HeaderMapping mapping(c.childMaps);
            try {
                TablePtr t = Table::open(path, OpenMode::Shared);
                _exit(isMapped(path) == c.childMaps && turns(*t, "C", "P", toChild[0], toParent[1], false) ? 0 : 1);
            } catch (...) {
                _exit(1);
            }
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        bool ok = false;
        {
            HeaderMapping mapping(c.parentMaps);
            TablePtr t = Table::open(path, OpenMode::Shared);
            EXPECT_EQ(isMapped(path), c.parentMaps);
            ok = turns(*t, "P", "C", toParent[0], toChild[1], true);
            // The child's last append (when the turns went round).
            char b = 0;
            if (ok) {
                EXPECT_EQ(::read(toParent[0], &b, 1), 1);
                EXPECT_EQ(t->refresh(), 2 * rounds);
            }
        }
        ::close(toChild[1]); // a child still waiting for a turn ends
        ::close(toParent[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(headerCount(path), quint32(2 * rounds));
    }
}

// After changes that put a new file in place of the table, appends are
// counted in that file at once, as another user opening it sees.
TEST(DbfWrite, AppendsAfterTheFileIsReplacedAreCountedInTheNewFile)
{
    struct Case {
        const char* name;
        std::function<void(Table&)> change;
        int left;
    };
    const Case cases[] = {
        {"pack", [](Table& t) { t.pack(); }, 2},
        {"alter table", [](Table& t) { t.alterStructure({FieldDef("N", 'N', 6), FieldDef("X", 'C', 3)}); }, 3},
        {"zap", [](Table& t) { t.zap(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("replaced.dbf");
        TablePtr t = Table::create(path, {FieldDef("N", 'N', 6)});
        for (int i = 1; i <= 3; ++i)
            t->append({Value(i)});
        t->setDeleted(2, true);
        c.change(*t);
        for (int i = 0; i < 3; ++i)
            t->append({Value(10 + i)});
        EXPECT_EQ(headerCount(path), quint32(c.left + 3));
        EXPECT_EQ(t->recordCount(), c.left + 3);
        EXPECT_EQ(t->value(c.left + 3, 0).toInt(), 12);
    }
}

TEST(DbfWrite, EveryKindOfChangeDatesTheHeader)
{
    struct Case {
        const char* name;
        OpenMode mode;
        std::function<void(Table&)> change;
    };
    const Case cases[] = {
        {"replace, shared", OpenMode::Shared, [](Table& t) { t.setValue(1, 0, Value(5)); }},
        {"replace, exclusive", OpenMode::Exclusive, [](Table& t) { t.setValue(2, 0, Value(5)); }},
        {"delete", OpenMode::Shared, [](Table& t) { t.setDeleted(1, true); }},
        {"pack", OpenMode::Exclusive, [](Table& t) { t.pack(); }},
        {"append", OpenMode::Shared, [](Table& t) { t.appendBlank(); }},
    };
    const QDate old(2020, 1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("dated.dbf");
        {
            TablePtr t = Table::create(path, {FieldDef("N", 'N', 4)});
            t->setLastUpdate(old);
            t->append({Value(1)});
            t->append({Value(2)});
            t->setDeleted(2, true);
        }
        ASSERT_EQ(headerDate(path), old);
        TablePtr t = Table::open(path, c.mode);
        const QDate before = QDate::currentDate();
        c.change(*t);
        t->close();
        const QDate stamped = headerDate(path);
        EXPECT_TRUE(stamped == before || stamped == QDate::currentDate()) << stamped.toString().toStdString();
    }
}

TEST(DbfShared, AppendGivesUpOnALockedTableAsReprocessSays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("busy.dbf");
    Table::create(path, {FieldDef("N", 'N', 4)})->append({Value(1)});
    TablePtr holder = Table::open(path, OpenMode::Shared);
    TablePtr other = Table::open(path, OpenMode::Shared);
    ASSERT_TRUE(holder->lockTable());
    struct Case {
        LockWait wait;
        double atLeastSeconds;
    };
    const Case cases[] = {{{3, 0}, 0.05}, {{0, 1}, 0.9}};
    for (const Case& c : cases) {
        setReprocess(c.wait);
        const auto started = std::chrono::steady_clock::now();
        auto attempt = std::async(std::launch::async, [&] { return errorOf([&] { other->appendBlank(); }); });
        if (attempt.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            holder->unlockAll(); // lets the waiting append finish before the test ends
            attempt.wait();
            setReprocess({});
            FAIL() << "the append waited for the lock without end";
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(attempt.get(), err::FileInUseByAnother);
        EXPECT_GE(waited, c.atLeastSeconds);
        EXPECT_LT(waited, 10.0);
    }
    // Once the lock is released the append goes through.
    setReprocess({});
    holder->unlockAll();
    EXPECT_EQ(other->appendBlank(), 2);
    EXPECT_EQ(other->recordCount(), 2);
}

TEST(DbfWrite, PlantedLinksAreReplacedNeverWrittenThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    ASSERT_TRUE(twtest::writeFile(victim, "precious"));
    const QString path = dir.filePath("t.dbf");
    // Links where the table, its memo file and the names of the working
    // files of earlier versions (which were made from the process id) lie.
    const QString pid = QString::number(::getpid());
    const QStringList links{path, dir.filePath("t.fpt"), path + QStringLiteral(".tmp") + pid,
                            dir.filePath(QStringLiteral("t_alt%1.dbf").arg(pid))};
    for (const QString& l : links)
        ASSERT_TRUE(QFile::link(victim, l));
    {
        TablePtr t = Table::create(path, {FieldDef("N", 'N', 4), FieldDef("M", 'M')});
        t->append({Value(1), Value("one")});
        t->append({Value(2), Value("two")});
        t->setDeleted(1, true);
        t->pack();
        t->alterStructure({FieldDef("N", 'N', 6), FieldDef("M", 'M'), FieldDef("X", 'C', 2)});
    }
    EXPECT_EQ(fileBytes(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_FALSE(QFileInfo(dir.filePath("t.fpt")).isSymLink());
    TablePtr t = Table::open(path);
    ASSERT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->value(1, 1).toString(), QStringLiteral("two"));
    // No working file is left behind.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& l : links.mid(2))
        names.removeAll(QFileInfo(l).fileName());
    names.sort();
    EXPECT_EQ(names, (QStringList{"t.dbf", "t.fpt", "victim.txt"}));
}

TEST(DbfRead, HeaderShorterThanItsDescriptorsIsNotATable)
{
    QTemporaryDir dir;
    for (const TableFormat format : {TableFormat::DBase3, TableFormat::VisualFoxPro}) {
        const QString path = dir.filePath(QStringLiteral("h%1.dbf").arg(int(format)));
        {
            TablePtr t = Table::create(path, {FieldDef("A", 'C', 3), FieldDef("B", 'C', 3), FieldDef("C", 'N', 3)}, format);
            t->append({Value("abc"), Value("def"), Value(1)});
        }
        const QByteArray original = fileBytes(path);
        // Cut inside the third descriptor, and just before its start.
        for (const int length : {97, 96, 80}) {
            SCOPED_TRACE(QStringLiteral("format %1, header length %2").arg(int(format)).arg(length).toStdString());
            ASSERT_TRUE(twtest::writeFile(path, original));
            patch(path, 8, QByteArray(1, char(length)) + QByteArray(1, '\0'));
            EXPECT_EQ(errorOf([&] { Table::open(path); }), err::NotATable);
        }
    }
}

TEST(DbfRead, MemoPointerIntoTheMemoHeaderIsAnInvalidMemo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.dbf");
    TablePtr t = Table::create(path, {FieldDef("M", 'M')}, TableFormat::VisualFoxPro);
    t->append({Value("real memo")});
    const FieldDef& f = t->fields().at(0);
    const quint32 real = memoBlockOf(t->structure(), f, t->recordData(1));
    ASSERT_EQ(real, 8u); // 64-byte blocks after the 512-byte header
    for (const quint32 block : {1u, 4u, 7u}) {
        SCOPED_TRACE(block);
        QByteArray rec = t->record(1);
        setMemoBlock(t->structure(), f, rec.data(), block);
        t->writeRecord(1, rec);
        EXPECT_EQ(errorOf([&] { t->value(1, 0); }), err::MemoFileInvalid);
    }
    QByteArray rec = t->record(1);
    setMemoBlock(t->structure(), f, rec.data(), real);
    t->writeRecord(1, rec);
    EXPECT_EQ(t->value(1, 0).toString(), QStringLiteral("real memo"));
}

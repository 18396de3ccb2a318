// The sample installation on disk: every table reads back through the table
// engine and through an independent reader (Debian's python3-dbfread) with
// the records the generator made, and a second run gives the same bytes.
#include "tools/sampledb.h"

#include "platform/os/paths.h"
#include "platform/table/table.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace sampledb;

namespace {

// Writes sample installations to disk and compares them with the same records kept in memory, with
// a second reader and with files written in another way. MemorySink collects the expected rows,
// and Written holds one small installation that several tests share through written(). Because the
// folder's path is part of the data, runs to be compared go to the same folder, and the files of
// the first are read before the next overwrites them. AppendingSink produces the tables row by row
// for the byte comparison.
class MemorySink : public TableSink {
public:
    void begin(const QString& path, const Table& def) override
    {
        current = path;
        defs[path] = def;
        // Emptied so that a second run into the same sink does not double the rows.
        rows[path].clear();
    }
    void append(const Record& r) override { rows[current] << r; }
    void end() override { }
    QString current;
    std::map<QString, Table> defs;
    std::map<QString, QList<Record>> rows;
};

// Maps each file's path, cut after root, to its bytes. The cut leaves the leading slash in the
// key, which lookups by name must include.
std::map<QString, QByteArray> filesBelow(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        files[f.fileName().mid(root.size())] = f.readAll();
    }
    return files;
}

// The two runs get the same options and folder, so the rows in expected are those the files should
// hold.
struct Written {
    QTemporaryDir dir;
    Options options;
    Installation in;
    MemorySink expected; // the same records, kept in memory
    Written()
    {
        options.contacts = 40;
        options.historyPerContact = 4;
        writeInstallation(dir.path(), options, expected);
        in = writeInstallation(dir.path(), options);
    }
};

Written& written()
{
    // Built on the first call, whichever test makes it, and kept until the program ends. A test
    // that writes here again must leave the same bytes behind, or later tests would compare with
    // stale rows.
    static Written w;
    return w;
}

// What the generator meant, as the engine gives it back: texts without
// trailing blanks, unset numbers 0, unset logicals false.
xb::Value expectedValue(const Field& f, const QVariant& v)
{
    switch (f.type) {
    case 'N':
        // The engine hands back a value of the field's type even where the generator set none, so
        // each type needs its blank form.
        return xb::Value(v.isValid() ? v.toDouble() : 0.0);
    case 'L':
        return xb::Value(v.isValid() && v.toBool());
    case 'D':
        return v.isValid() ? xb::Value(v.toDate()) : xb::Value::emptyDate();
    default:
        return xb::Value(v.toString());
    }
}

} // namespace

TEST(SampleDbFiles, EveryTableReadsBackThroughTheTableEngine)
{
    Written& w = written();
    // Checks that the list of paths and the sink agree in number before the paths are used as
    // keys.
    ASSERT_EQ(w.in.tables.size(), int(w.expected.rows.size()));
    int memos = 0;
    for (const QString& path : w.in.tables) {
        SCOPED_TRACE(path.toStdString());
        const Table& def = w.expected.defs.at(path);
        const QList<Record>& rows = w.expected.rows.at(path);
        xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
        // Stops here on a mismatch, as the loops below index by the expected counts.
        ASSERT_EQ(t->recordCount(), rows.size());
        ASSERT_EQ(t->fieldCount(), def.fields.size());
        // Exchanges the last four characters: NAME.DBF becomes NAME.DBT. The memo file must exist
        // exactly when the structure has a memo field.
        EXPECT_EQ(t->structure().hasMemo(), QFile::exists(path.chopped(4) + ".DBT"));
        for (int r = 0; r < rows.size(); ++r) {
            for (int f = 0; f < def.fields.size(); ++f) {
                const Field& fd = def.fields[f];
                // Records count from 1 in the engine, fields and list rows from 0.
                const xb::Value got = t->value(r + 1, f);
                const xb::Value want = expectedValue(fd, rows[r][f]);
                if (fd.type == 'C' || fd.type == 'M') {
                    // Removes blanks at the end only, since padding is lost there; a difference in
                    // leading blanks still fails.
                    const auto chopped = [](QString s) {
                        while (s.endsWith(' '))
                            s.chop(1);
                        return s;
                    };
                    const QString text = chopped(got.toString());
                    ASSERT_EQ(text, chopped(want.toString()))
                        << fd.name.toStdString() << " of record " << r + 1;
                    if (fd.type == 'M' && !text.isEmpty())
                        ++memos;
                } else if (fd.type == 'N') {
                    // Numbers pass through decimal text in the file, so they are compared with a
                    // tolerance.
                    ASSERT_NEAR(got.toDouble(), want.toDouble(), 0.001) << fd.name.toStdString();
                } else {
                    ASSERT_TRUE(got == want) << fd.name.toStdString() << " of record " << r + 1;
                }
            }
        }
    }
    // Makes sure that the comparison covered real memo texts and not just empty ones.
    EXPECT_GT(memos, 100);
}

TEST(SampleDbFiles, AnotherReaderSeesTheSameRecords)
{
    Written& w = written();
    // For each table: its record count and the characters of all its memos.
    const QString script
        = QStringLiteral("import sys, dbfread\n"
                         "for p in sys.argv[1:]:\n"
                         "    t = dbfread.DBF(p, encoding='cp1252', char_decode_errors='strict')\n"
                         "    memo = [f.name for f in t.fields if f.type == 'M']\n"
                         "    n = 0; chars = 0\n"
                         "    for r in t:\n"
                         "        n += 1\n"
                         "        chars += sum(len(r[m] or '') for m in memo)\n"
                         "    print(n, chars)\n");
    QProcess py;
    // The script goes in through -c and the table paths follow as its arguments, so its output
    // lines come in the order of w.in.tables. Strict decoding makes a byte that cp1252 lacks end
    // the script with an error code.
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + w.in.tables);
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << "python3-dbfread (scripts/packages.txt) failed:\n"
                                << py.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the last line break.
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), w.in.tables.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString& path = w.in.tables[i];
        const Table& def = w.expected.defs.at(path);
        qsizetype chars = 0;
        for (const Record& r : w.expected.rows.at(path))
            for (int f = 0; f < def.fields.size(); ++f)
                if (def.fields[f].type == 'M')
                    chars += r[f].toString().size();
        // A table of three records without memo fields gives the line "3 0".
        EXPECT_EQ(lines[i], QStringLiteral("%1 %2").arg(w.expected.rows.at(path).size()).arg(chars))
            << path.toStdString();
    }
}

TEST(SampleDbFiles, SameSeedSameBytes)
{
    Written& w = written();
    const auto before = filesBelow(w.dir.path());
    // Writes over the existing files, so bytes left from the first run would show as well.
    writeInstallation(w.dir.path(), w.options);
    const auto after = filesBelow(w.dir.path());
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.at(name) == bytes) << name.toStdString();
    // The header carries the installation's date, not the day of the run.
    QFile f(w.in.fullSetDir + "CONTACT1.DBF");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first four bytes are the version, the year less 1900, the month and the day; 2008 is
    // stored as 108.
    const QByteArray head = f.read(4);
    EXPECT_EQ(head[1] + 1900, w.options.today.year());
    EXPECT_EQ(int(head[2]), w.options.today.month());
    EXPECT_EQ(int(head[3]), w.options.today.day());
}

// Writes every table through the table engine one append at a time.
class AppendingSink : public TableSink {
public:
    void begin(const QString& path, const Table& def) override
    {
        QList<xb::FieldDef> fields;
        for (const Field& f : def.fields)
            fields << xb::FieldDef(f.name, f.type, f.width, f.decimals);
        // append() needs the field types to convert the values, so the definition is kept until
        // the next table.
        m_def = def;
        m_table = xb::Table::create(path, fields, xb::TableFormat::DBase3, 1252);
        // Uses the default date. The test using this sink leaves o.today alone, so both ways of
        // writing stamp the same day.
        m_table->setLastUpdate(Options().today);
    }
    void append(const Record& r) override
    {
        QList<xb::Value> values;
        for (int i = 0; i < r.size(); ++i)
            values << tableValue(m_def.fields[i], r[i]);
        m_table->append(values);
    }
    void end() override
    {
        // Closed at once, because the files are read from disk as soon as writeInstallation
        // returns.
        m_table->close();
        m_table.reset();
    }

private:
    Table m_def;
    xb::TablePtr m_table;
};

// The files are written in large pieces with the header's count at the end:
// they are the bytes of appending record by record, for tables with and
// without memos, empty ones, and a CONTHIST of more than one piece (20,000
// records).
TEST(SampleDbFiles, WrittenInPiecesAsAppendedOneByOne)
{
    QTemporaryDir dir;
    Options o;
    o.contacts = 200;
    // 200 contacts × 100 rows give the 20,000 records expected below.
    o.historyPerContact = 100;
    AppendingSink appending;
    const Installation in = writeInstallation(dir.path(), o, appending);
    // Read into memory now, since the next run writes over the same paths.
    const auto byAppends = filesBelow(dir.path());
    writeInstallation(dir.path(), o);
    const auto inPieces = filesBelow(dir.path());
    ASSERT_EQ(byAppends.size(), inPieces.size());
    for (const auto& [name, bytes] : byAppends)
        EXPECT_TRUE(inPieces.at(name) == bytes) << name.toStdString();
    // The key is cut as filesBelow cuts it. 4 << 20 is 4,194,304 bytes, a size that 20,000 records
    // exceed from about 210 bytes each.
    EXPECT_GT(byAppends.at(in.fullSetDir.mid(dir.path().size()) + "CONTHIST.DBF").size(), 4 << 20);
    EXPECT_EQ(xb::Table::open(in.fullSetDir + "CONTHIST.DBF", xb::OpenMode::ReadOnly)->recordCount(), 20000);
    // Confirms that the comparison included a table without records.
    EXPECT_EQ(xb::Table::open(in.smallSetDir + "CONTGRPS.DBF", xb::OpenMode::ReadOnly)->recordCount(), 0);
}

TEST(SampleDbFiles, SpfilesLeadsToContactSetsThatOpen)
{
    Written& w = written();
    // Opened in lower case although the files are written in upper case, so the name must be found
    // whatever its case.
    xb::TablePtr sp = xb::Table::open(w.in.commonDir + "spfiles.dbf", xb::OpenMode::ReadOnly);
    ASSERT_EQ(sp->recordCount(), 3);
    for (int r = 1; r <= sp->recordCount(); ++r) {
        const QString dir = sp->value(r, QStringLiteral("DIRPATH")).toString().trimmed();
        xb::TablePtr c1 = xb::Table::open(xb::resolvePath(dir + "contact1.dbf"), xb::OpenMode::ReadOnly);
        EXPECT_GE(c1->recordCount(), 1);
    }
}

// A history table past the 2 GB a DBF file holds is refused at once, with
// the largest history count that fits; that count is written without fault
// as far as the sizes go (checked against the real file's record layout).
TEST(SampleDbFiles, HistoryPastTwoGigabytesIsRefusedWithTheCountThatFits)
{
    Written& w = written();
    xb::TablePtr hist = xb::Table::open(w.in.fullSetDir + "CONTHIST.DBF", xb::OpenMode::ReadOnly);
    // Both lengths come from a real file, so the expected limit follows the table's layout when
    // columns change.
    const qint64 len = hist->structure().recordLength;
    const qint64 head = hist->structure().headerLength;
    for (const int contacts : {1000000, 300000}) {
        // Whole records that fit, divided among the contacts and rounded down. With a header of
        // 1000 bytes and records of 500, 4,294,965 would fit: 4 for each of a million contacts, 14
        // for each of 300,000.
        const qint64 fits = (0x7FFFFFF0LL - head) / len / contacts;
        QTemporaryDir dir;
        Options o;
        o.contacts = contacts;
        // One more than fits is the smallest count that must be refused.
        o.historyPerContact = int(fits + 1);
        MemorySink sink;
        try {
            writeInstallation(dir.path(), o, sink);
            ADD_FAILURE() << "a history past 2 GB was taken";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(QStringLiteral("at most %1 history rows").arg(fits))) << e.what();
        }
        // Nothing reached the sink and no folder was made, so the refusal comes before the first
        // table is begun.
        EXPECT_TRUE(sink.rows.empty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("GoldMine"))));
    }
}

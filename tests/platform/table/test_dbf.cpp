// Reading and writing DBF files: real files of other programs, every header
// form and field type, memo files, bad files, crash consistency and shared
// appends from two processes.

#include "platform/table/table.h"
#include "platform/table/tableerrors.h"
#include "tablesupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xb;

namespace {

QJsonValue toJson(const Value& v)
{
    if (v.isNull())
        return QJsonValue::Null;
    switch (v.type()) {
    case Type::Character: {
        QString s = v.toString();
        while (s.endsWith(u' ') || s.endsWith(QChar(0)))
            s.chop(1);
        return s;
    }
    case Type::Memo: case Type::Varchar:
        return v.toString();
    case Type::Date:
        return v.toDate().isValid() ? QJsonValue(v.toDate().toString(Qt::ISODate)) : QJsonValue::Null;
    case Type::DateTime:
        return v.toDateTime().isValid() ? QJsonValue(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                                        : QJsonValue::Null;
    case Type::Logical:
        return v.toBool();
    case Type::General: case Type::Blob:
        return QString::fromLatin1(v.toBytes().toHex());
    default:
        return v.toDouble();
    }
}

// All records of a table in the independent reader's form.
QJsonArray ourRecords(Table& t, const QSet<int>& blankIsNull = {})
{
    QJsonArray live, deleted;
    for (int r = 1; r <= t.recordCount(); ++r) {
        QJsonArray row;
        for (int f = 0; f < t.fieldCount(); ++f) {
            QJsonValue j = toJson(t.value(r, f));
            if (blankIsNull.contains(f) || std::strchr("NFL", t.fields()[f].type)) {
                const QByteArray raw = QByteArray(t.recordData(r) + t.fields()[f].offset, t.fields()[f].width);
                if (raw.trimmed().replace('\0', "").isEmpty() || raw.contains('*'))
                    j = QJsonValue::Null;
            }
            row.append(j);
        }
        if (t.isDeleted(r)) {
            row.append(QStringLiteral("*"));
            deleted.append(row);
        } else {
            live.append(row);
        }
    }
    for (const auto& d : deleted)
        live.append(d);
    return live;
}

QString fixture(const char* name) { return twtest::sharedFixtures() + QStringLiteral("/dbf/") + QLatin1String(name); }

struct ForeignField {
    const char* name;
    char type;
    int width;
    int decimals = 0;
};

// A dBase III table as another program writes it: the header's code page
// mark, its fields, and whole records (deletion flag first). shortBy makes
// the header count each record that many bytes short.
QByteArray foreignDbf(quint8 mark, const QList<ForeignField>& fields, const QList<QByteArray>& records, int shortBy = 0)
{
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.width;
    QByteArray h(headerLength, '\0');
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 5;
    h[3] = 17;
    const quint32 n = quint32(records.size());
    memcpy(h.data() + 4, &n, 4); // little-endian, as the machines these files come from
    h[8] = char(headerLength & 0xff);
    h[9] = char(headerLength >> 8);
    h[10] = char((recordLength - shortBy) & 0xff);
    h[11] = char((recordLength - shortBy) >> 8);
    h[29] = char(mark);
    for (int i = 0; i < fields.size(); ++i) {
        char* d = h.data() + 32 + 32 * i;
        memcpy(d, fields[i].name, strlen(fields[i].name));
        d[11] = fields[i].type;
        d[16] = char(fields[i].width);
        d[17] = char(fields[i].decimals);
    }
    h[headerLength - 1] = 0x0D;
    QByteArray body;
    for (const auto& r : records)
        body += r.leftJustified(recordLength, ' ', true);
    return h + body + "\x1a";
}


} // namespace

TEST(DbfRead, RealFilesMatchIndependentReader)
{
    TW_REQUIRE_SHARED_FIXTURES("dbf");
    if (!tabletest::haveDbfread())
        GTEST_SKIP() << "python3-dbfread is not installed";
    struct Case {
        const char* file;
        int codePage;      // 0: as the header says
        const char* encoding; // for the reader
        int records;
    };
    const Case cases[] = {
        {"stations.dbf", 0, "cp1252", 86},
        {"contain_none_float.dbf", 0, "cp1252", 1},
        {"contain_null_padded_numeric.dbf", 0, "cp1252", 1},
        {"line.dbf", 0, "cp1252", 1},
        {"cp936.dbf", 0, "", 1},
        {"cp850.dbf", 850, "cp850", 1},
        {"KUNDEN-schema-only.DBF", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TablePtr t = Table::open(fixture(c.file), OpenMode::ReadOnly, c.codePage);
        ASSERT_EQ(t->recordCount(), c.records);
        QSet<int> numeric;
        for (int f = 0; f < t->fieldCount(); ++f)
            if (t->fields()[f].type == 'N' || t->fields()[f].type == 'F')
                numeric.insert(f);
        const QJsonArray theirs = tabletest::dbfreadRecords(fixture(c.file), QLatin1String(c.encoding));
        EXPECT_EQ(ourRecords(*t, numeric), theirs);
    }
    // Spot checks of what the files hold.
    TablePtr cp936 = Table::open(fixture("cp936.dbf"), OpenMode::ReadOnly);
    EXPECT_EQ(cp936->structure().codePage, 936);
    EXPECT_EQ(cp936->value(1, 0).toString().trimmed(), QStringLiteral("测试中文"));
    TablePtr kunden = Table::open(fixture("KUNDEN-schema-only.DBF"), OpenMode::ReadOnly);
    EXPECT_EQ(kunden->structure().codePage, 437);
    EXPECT_GT(kunden->fieldCount(), 20);
    // Its header counts the record one byte short; the records are whole
    // (the independent reader drifts by a byte per record here).
    TablePtr del = Table::open(fixture("stations_with_deleted.dbf"), OpenMode::ReadOnly);
    ASSERT_EQ(del->recordCount(), 6);
    EXPECT_TRUE(del->isDeleted(1));
    EXPECT_FALSE(del->isDeleted(2));
    EXPECT_EQ(del->value(1, 0).toString().trimmed(), QStringLiteral("Van Dorn Street"));
    EXPECT_EQ(del->value(6, 0).toString().trimmed(), QStringLiteral("Metro Center"));
    EXPECT_EQ(del->value(6, 3).toString().trimmed(), QStringLiteral("red"));
}

// What the real files above show, on tables made here, so that a checkout
// without them still tests it: text in the code page the header marks (or
// the one the caller names), deleted records, numbers padded with NULs, and
// a header that counts each record a byte short.
TEST(DbfRead, ForeignCodePagesDeletedRecordsAndPaddedNumbers)
{
    QTemporaryDir dir;
    const bool reader = tabletest::haveDbfread();
    struct Case {
        const char* name;
        quint8 mark;
        int openAs;           // 0: as the header says
        int codePage;         // what the table then reads in
        const char* encoding; // for the independent reader
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"gbk", 0x4D, 0, 936, "", "\xb2\xe2\xca\xd4\xd6\xd0\xce\xc4", QStringLiteral("测试中文")},
        {"oem850", 0x03, 850, 850, "cp850", "\x8e\x94\x81!\xf5$%&/", QStringLiteral("Äöü!§$%&/")},
        {"oem437", 0x1B, 0, 437, "", "\x84\x94\x81\xe1", QStringLiteral("äöüß")},
        {"unmarked", 0x00, 0, 1252, "cp1252", "M\xfcller \x80", QStringLiteral("Müller €")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name) + QStringLiteral(".dbf"));
        ASSERT_TRUE(twtest::writeFile(path, foreignDbf(c.mark, {{"TEXT", 'C', 20}}, {" " + c.bytes})));
        TablePtr t = Table::open(path, OpenMode::ReadOnly, c.openAs);
        EXPECT_EQ(t->structure().codePage, c.codePage);
        ASSERT_EQ(t->recordCount(), 1);
        EXPECT_EQ(t->value(1, 0).toString().trimmed(), c.text);
        if (reader) {
            EXPECT_EQ(ourRecords(*t), tabletest::dbfreadRecords(path, QLatin1String(c.encoding)));
        }
    }

    const QList<ForeignField> fields{{"NAME", 'C', 12}, {"LINE", 'C', 6}, {"NUMBER", 'N', 10, 0}, {"RATE", 'F', 8, 3}};
    const QList<QByteArray> records{
        QByteArray("*Van Dorn    blue      1234   1.250"),
        QByteArray(" King Street blue  ") + QByteArray("5678.", 5) + QByteArray(5, '\0') + "  12.500",
        QByteArray(" Braddock    yellow") + QByteArray(10, ' ') + QByteArray(8, ' '),
        QByteArray("*Metro Centerred   ") + QByteArray("42", 2) + QByteArray(8, '\0') + QByteArray(8, '\0'),
    };
    for (const int shortBy : {0, 1}) {
        SCOPED_TRACE(shortBy ? "record counted a byte short" : "record length as the fields");
        const QString path = dir.filePath(QStringLiteral("stations%1.dbf").arg(shortBy));
        ASSERT_TRUE(twtest::writeFile(path, foreignDbf(0, fields, records, shortBy)));
        TablePtr t = Table::open(path, OpenMode::ReadOnly);
        ASSERT_EQ(t->recordCount(), 4);
        EXPECT_EQ(t->structure().recordLength, 37);
        const bool deleted[] = {true, false, false, true};
        const char* names[] = {"Van Dorn", "King Street", "Braddock", "Metro Center"};
        const char* lines[] = {"blue", "blue", "yellow", "red"};
        for (int r = 1; r <= 4; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(t->isDeleted(r), deleted[r - 1]);
            EXPECT_EQ(t->value(r, 0).toString().trimmed(), QLatin1String(names[r - 1]));
            EXPECT_EQ(t->value(r, 1).toString().trimmed(), QLatin1String(lines[r - 1]));
        }
        EXPECT_DOUBLE_EQ(t->value(1, 2).toDouble(), 1234);
        EXPECT_DOUBLE_EQ(t->value(2, 2).toDouble(), 5678);
        EXPECT_DOUBLE_EQ(t->value(4, 2).toDouble(), 42);
        EXPECT_DOUBLE_EQ(t->value(2, 3).toDouble(), 12.5);
        if (reader && shortBy == 0) {
            EXPECT_EQ(ourRecords(*t, {2, 3}), tabletest::dbfreadRecords(path, QStringLiteral("cp1252")));
        }
    }
}

// Valid tables as other programs write them: dates in fields wider than
// eight bytes, fields of no width, a spreadsheet's text fields with
// decimals beside a long text field with its width's high byte there, and
// dBase 7's doubles.
TEST(DbfRead, FieldsAsOtherWritersLayThemOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("others.dbf"));
    const QList<ForeignField> fields{{"BORN", 'D', 10}, {"NOTHING", 'C', 0}, {"NONUMBER", 'N', 0},
                                     {"NAME", 'C', 12}, {"AMOUNT", 'N', 6, 2}};
    ASSERT_TRUE(twtest::writeFile(path, foreignDbf(0x03, fields,
                                                   {" 19600101  Miller        12.50", "           Smith        -1.00"})));
    {
        TablePtr t = Table::open(path, OpenMode::ReadOnly);
        ASSERT_EQ(t->fieldCount(), 5);
        EXPECT_EQ(t->structure().recordLength, 1 + 10 + 0 + 0 + 12 + 6);
        EXPECT_EQ(t->value(1, 0).toDate(), QDate(1960, 1, 1));
        EXPECT_FALSE(t->value(2, 0).toDate().isValid());
        EXPECT_EQ(t->value(1, 1).toString(), QString());
        EXPECT_DOUBLE_EQ(t->value(1, 2).toDouble(), 0.0);
        EXPECT_EQ(t->value(1, 3).toString().trimmed(), QStringLiteral("Miller"));
        EXPECT_DOUBLE_EQ(t->value(2, 4).toDouble(), -1.0);
        if (tabletest::haveDbfread()) {
            EXPECT_EQ(ourRecords(*t), tabletest::dbfreadRecords(path, QStringLiteral("cp1252")));
        }
    }
    {
        // A date written into the wide field keeps the record's other bytes.
        TablePtr t = Table::open(path, OpenMode::Exclusive);
        t->setValue(2, 0, Value(QDate(2024, 2, 29)));
        EXPECT_EQ(QByteArray(t->recordData(2) + 1, 10), QByteArray("20240229  "));
        EXPECT_EQ(t->value(2, 3).toString().trimmed(), QStringLiteral("Smith"));
    }

    // A spreadsheet gives its text fields decimals: they are only decimals
    // when the widths they would make do not fit the record.
    const QString sheet = dir.filePath(QStringLiteral("sheet.dbf"));
    ASSERT_TRUE(twtest::writeFile(sheet, foreignDbf(0x03, {{"LABEL", 'C', 12, 2}, {"QTY", 'N', 3}},
                                                    {" Bolts        12", " Nuts 5mm     3"})));
    TablePtr sh = Table::open(sheet, OpenMode::ReadOnly);
    EXPECT_EQ(sh->fields()[0].width, 12);
    EXPECT_EQ(sh->value(2, 0).toString().trimmed(), QStringLiteral("Nuts 5mm"));
    EXPECT_DOUBLE_EQ(sh->value(2, 1).toDouble(), 3);

    // Long text fields of FoxPro and Clipper: the width's high byte in the
    // decimals, which the record length confirms.
    const QString wide = dir.filePath(QStringLiteral("wide.dbf"));
    const QByteArray text300 = QByteArray("long text").leftJustified(300, ' ');
    ASSERT_TRUE(twtest::writeFile(wide, foreignDbf(0x03, {{"MEMOISH", 'C', 300, 1}, {"ID", 'N', 3}},
                                                   {" " + text300 + "  7"})));
    TablePtr w = Table::open(wide, OpenMode::ReadOnly);
    EXPECT_EQ(w->fields()[0].width, 300);
    EXPECT_EQ(w->value(1, 0).toString().trimmed(), QStringLiteral("long text"));
    EXPECT_DOUBLE_EQ(w->value(1, 1).toDouble(), 7);

    // dBase 7's double: big-endian with the sign bit set for positive
    // numbers and every bit inverted for negative ones.
    const auto ordered = [](double d) {
        quint64 u;
        memcpy(&u, &d, 8);
        u = (u >> 63) ? ~u : (u | (1ull << 63));
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i)
            b[i] = char(u >> (56 - 8 * i));
        return b;
    };
    const QString doubles = dir.filePath(QStringLiteral("doubles.dbf"));
    ASSERT_TRUE(twtest::writeFile(doubles, foreignDbf(0x03, {{"VALUE", 'O', 8}},
                                                      {" " + ordered(1.0), " " + ordered(-2.5), " " + ordered(1234.5678),
                                                       " " + QByteArray(8, '\0')})));
    {
        TablePtr t = Table::open(doubles, OpenMode::Exclusive);
        EXPECT_EQ(QByteArray(t->recordData(1) + 1, 8).toHex(), QByteArray("bff0000000000000"));
        EXPECT_DOUBLE_EQ(t->value(1, 0).toDouble(), 1.0);
        EXPECT_DOUBLE_EQ(t->value(2, 0).toDouble(), -2.5);
        EXPECT_DOUBLE_EQ(t->value(3, 0).toDouble(), 1234.5678);
        EXPECT_DOUBLE_EQ(t->value(4, 0).toDouble(), 0.0);
        // Written back in the same form.
        t->setValue(4, 0, Value(-0.125));
        EXPECT_EQ(QByteArray(t->recordData(4) + 1, 8), ordered(-0.125));
        EXPECT_DOUBLE_EQ(t->value(4, 0).toDouble(), -0.125);
    }
    TablePtr copied = Table::open(doubles, OpenMode::ReadOnly)->copyTo(dir.filePath(QStringLiteral("copied.dbf")));
    copied->close();
    TablePtr c = Table::open(dir.filePath(QStringLiteral("copied.dbf")), OpenMode::ReadOnly);
    EXPECT_DOUBLE_EQ(c->value(3, 0).toDouble(), 1234.5678);
}

// Field names in the table's code page, trimmed of blanks and NULs only,
// with only ASCII letters in upper case: a copy writes the same bytes back.
TEST(DbfRead, FieldNamesInTheTablesCodePage)
{
    QTemporaryDir dir;
    struct Case {
        const char* label;
        quint8 mark;
        const char* nameBytes;
        QString name;
    };
    const Case cases[] = {
        {"gbk", 0x4D, "\xbf\xcd\xbb\xa7id", QStringLiteral("客户ID")},
        {"nbsp", 0x03, "name\xa0", QStringLiteral("NAME\u00a0")},
        {"ellipsis", 0x03, " n\x85", QStringLiteral("N\u2026")},
        {"accented", 0x03, "stra\xdf" "e", QStringLiteral("STRA\u00dfE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QLatin1String(c.label) + QStringLiteral(".dbf"));
        ASSERT_TRUE(twtest::writeFile(path, foreignDbf(c.mark, {{c.nameBytes, 'C', 4}, {"X", 'C', 1}}, {" abcdy"})));
        TablePtr t = Table::open(path, OpenMode::ReadOnly);
        EXPECT_EQ(t->fields()[0].name, c.name);
        EXPECT_EQ(t->fieldIndex(c.name), 0);
        EXPECT_EQ(t->value(1, 0).toString(), QStringLiteral("abcd"));
        const QString copy = dir.filePath(QLatin1String(c.label) + QStringLiteral("_copy.dbf"));
        t->copyTo(copy)->close();
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray header = f.read(64);
        QByteArray stored(c.nameBytes);
        stored = stored.trimmed();
        for (char& ch : stored)
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 32);
        EXPECT_EQ(header.mid(32, int(strnlen(header.constData() + 32, 11))), stored);
    }
}

// dBase 7 tables (a longer header, 48-byte field descriptors) are a format
// the engine does not read, and it says so.
TEST(DbfRead, DBase7IsSaidToBeAFormatNotRead)
{
    QTemporaryDir dir;
    for (const quint8 version : {quint8(0x04), quint8(0x8C)}) {
        // Header of 68 bytes (language driver name at 32), one 48-byte
        // descriptor, the terminator, one record.
        QByteArray h(68 + 48 + 1, '\0');
        h[0] = char(version);
        h[4] = 1;
        h[8] = char(h.size());
        h[10] = 1 + 10;
        memcpy(h.data() + 32, "DB0 Windows ANSI", 16);
        memcpy(h.data() + 68, "NAME", 4);
        h[68 + 32] = 'C';
        h[68 + 33] = 10;
        h[h.size() - 1] = 0x0D;
        const QString path = dir.filePath(QStringLiteral("dbase7_%1.dbf").arg(version));
        ASSERT_TRUE(twtest::writeFile(path, h + " Ann       \x1a"));
        try {
            Table::open(path, OpenMode::ReadOnly);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::NotATable);
            EXPECT_TRUE(e.message().contains(QStringLiteral("dBase 7"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("width"))) << e.message().toStdString();
        }
    }
}

// One table per header form with every field type the form holds, written,
// read back by us and by the independent reader.
TEST(DbfWrite, EveryFormRoundTripsAndReadsElsewhere)
{
    QTemporaryDir dir;
    const QDate d(2024, 2, 29);
    const QDateTime dt = makeDateTime(QDate(1999, 12, 31), 23, 59, 58);
    struct Form {
        TableFormat format;
        const char* name;
        quint8 version;
    };
    const Form forms[] = {{TableFormat::DBase3, "d3", 0x83}, {TableFormat::DBase4, "d4", 0x8B},
                          {TableFormat::FoxPro2, "fp2", 0xF5}, {TableFormat::VisualFoxPro, "vfp", 0x30}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        QList<FieldDef> defs{{"NAME", 'C', 20}, {"AMOUNT", 'N', 10, 2}, {"WHEN", 'D'}, {"OK", 'L'}, {"NOTES", 'M'}};
        QList<Value> row{Value("Müller & Söhne €"), Value(-1234.5), Value(d), Value(true),
                         Value(QStringLiteral("line one\r\nline two ÄÖÜ"))};
        if (form.format != TableFormat::DBase3) {
            defs.append(FieldDef("RATIO", 'F', 12, 4));
            row.append(Value(0.125, Type::Float));
        }
        if (form.format == TableFormat::VisualFoxPro) {
            defs.append({FieldDef("COUNT", 'I'), FieldDef("BIG", 'B', 8, 3), FieldDef("PRICE", 'Y'),
                         FieldDef("STAMP", 'T'), FieldDef("MAYBE", 'C', 5, 0, true)});
            row.append({Value(qint64(-7)), Value(3.25, Type::Double), Value(Currency::fromDouble(19.99)), Value(dt),
                        Value::null(Type::Character)});
        }
        const QString path = dir.filePath(QLatin1String(form.name) + QStringLiteral(".dbf"));
        {
            TablePtr t = Table::create(path, defs, form.format);
            t->append(row);
            t->appendBlank();
            t->setDeleted(2, true);
            t->append({Value("second")});
            t->close();
        }
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_EQ(quint8(raw.read(1)[0]), form.version);
        TablePtr t = Table::open(path, OpenMode::Exclusive);
        ASSERT_EQ(t->recordCount(), 3);
        EXPECT_EQ(t->value(1, 0).toString(), QStringLiteral("Müller & Söhne €    "));
        EXPECT_DOUBLE_EQ(t->value(1, 1).toDouble(), -1234.5);
        EXPECT_EQ(t->value(1, 1).decimals(), 2);
        EXPECT_EQ(t->value(1, 2).toDate(), d);
        EXPECT_TRUE(t->value(1, 3).toBool());
        EXPECT_EQ(t->value(1, 4).type(), Type::Memo);
        EXPECT_EQ(t->value(1, 4).toString(), row[4].toString());
        EXPECT_EQ(t->value(3, 4).toString(), QString());
        EXPECT_TRUE(t->isDeleted(2));
        if (form.format == TableFormat::VisualFoxPro) {
            EXPECT_EQ(t->value(1, 6).toInt(), -7);
            EXPECT_DOUBLE_EQ(t->value(1, 7).toDouble(), 3.25);
            EXPECT_EQ(t->value(1, 8).toCurrency().units, 199900);
            EXPECT_EQ(t->value(1, 9).toDateTime(), dt);
            EXPECT_TRUE(t->value(1, 10).isNull());
            EXPECT_FALSE(t->value(3, 10).isNull());
        }
        // A changed memo goes to new blocks; the old text is not kept.
        t->setValue(3, 4, Value(QString(3000, u'x')));
        t->setValue(1, 4, Value(QStringLiteral("short")));
        EXPECT_EQ(t->value(3, 4).toString(), QString(3000, u'x'));
        EXPECT_EQ(t->value(1, 4).toString(), QStringLiteral("short"));
        t->close();
        if (tabletest::haveDbfread()) {
            TablePtr again = Table::open(path, OpenMode::ReadOnly);
            QJsonArray ours = ourRecords(*again);
            QJsonArray theirs = tabletest::dbfreadRecords(path, QStringLiteral("cp1252"));
            if (form.format == TableFormat::VisualFoxPro) {
                // The reader knows no null flags: it shows _NullFlags as a
                // column and the null field as text.
                for (auto* a : {&ours, &theirs})
                    for (qsizetype i = 0; i < a->size(); ++i) {
                        QJsonArray row = (*a)[i].toArray();
                        while (row.size() > 10)
                            row.removeLast();
                        a->replace(i, row);
                    }
            }
            EXPECT_EQ(ours, theirs);
        }
    }
}

TEST(DbfWrite, VarcharAndBinaryMemos)
{
    QTemporaryDir dir;
    TablePtr t = Table::create(dir.filePath("v.dbf"),
                               {FieldDef("V", 'V', 10, 0, true), FieldDef("PIC", 'W'), FieldDef("G", 'G'), FieldDef("Q", 'Q', 6)});
    const QByteArray bin("\x00\x01\xff\x1a\x1a", 5);
    t->append({Value("abc", Type::Varchar), Value::blob(bin), Value::blob(bin, Type::General), Value::blob("xy")});
    t->append({Value("0123456789", Type::Varchar)});
    t->append({Value::null(Type::Varchar)});
    EXPECT_EQ(t->value(1, 0).toString(), QStringLiteral("abc"));
    EXPECT_EQ(t->value(1, 1).toBytes(), bin);
    EXPECT_EQ(t->value(1, 2).type(), Type::General);
    EXPECT_EQ(t->value(1, 2).toBytes(), bin);
    EXPECT_EQ(t->value(1, 3).toBytes(), QByteArray("xy"));
    EXPECT_EQ(t->value(2, 0).toString(), QStringLiteral("0123456789"));
    EXPECT_TRUE(t->value(3, 0).isNull());
    const QString path = t->path();
    t->close();
    TablePtr r = Table::open(path);
    EXPECT_EQ(r->value(1, 0).toString(), QStringLiteral("abc"));
    EXPECT_EQ(r->value(1, 1).toBytes(), bin);
}

TEST(DbfWrite, ValuesTheFieldCannotHold)
{
    TablePtr t = Table::createCursor("c", {FieldDef("N", 'N', 5, 2), FieldDef("D", 'D'), FieldDef("C", 'C', 3)});
    t->appendBlank();
    t->setValue(1, 0, Value(1.5));
    // Too wide for the field: an error, and the record keeps its value.
    EXPECT_THROW(t->setValue(1, 0, Value(123456.0)), Error);
    EXPECT_EQ(QByteArray(t->recordData(1) + 1, 5), QByteArray(" 1.50"));
    t->setValue(1, 0, Value(12.345));
    EXPECT_EQ(QByteArray(t->recordData(1) + 1, 5), QByteArray("12.35")); // rounded half up from .345
    t->setValue(1, 0, Value(123.4));
    EXPECT_EQ(QByteArray(t->recordData(1) + 1, 5), QByteArray("123.4")); // fewer decimals before overflow
    const auto errorOf = [&](int field, const Value& v) {
        try {
            t->setValue(1, field, v);
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(1, Value("20240101")), err::DataTypeMismatch);
    EXPECT_EQ(errorOf(0, Value("1")), err::DataTypeMismatch);
    EXPECT_EQ(errorOf(2, Value::null(Type::Character)), err::FieldNotNullable);
    t->setValue(1, 2, Value("abcdef"));
    EXPECT_EQ(t->value(1, 2).toString(), QStringLiteral("abc"));
    EXPECT_THROW(t->value(2, 0), Error);
    EXPECT_THROW(Table::createCursor("bad", {FieldDef("1X", 'C', 3)}), Error);
    EXPECT_THROW(Table::create(QDir::tempPath() + "/tw_never.dbf", {FieldDef("I", 'I')}, TableFormat::DBase3), Error);
}

// Hand-made files of other writers: the reader must not depend on our writer.
TEST(DbfRead, ForeignVisualFoxProAndDBase4Memo)
{
    QTemporaryDir dir;
    // Visual FoxPro: I, T, M (binary block number) and _NullFlags, FPT with 64-byte blocks.
    QByteArray h(32 + 4 * 32 + 1 + 263, '\0');
    h[0] = 0x30;
    h[4] = 1;
    const int hl = h.size();
    h[8] = char(hl & 0xff);
    h[9] = char(hl >> 8);
    const int rl = 1 + 4 + 8 + 4 + 1;
    h[10] = char(rl);
    h[29] = 0x03;
    auto desc = [&](int i, const char* name, char type, int off, int w, quint8 flags) {
        char* d = h.data() + 32 + 32 * i;
        memcpy(d, name, strlen(name));
        d[11] = type;
        d[12] = char(off);
        d[16] = char(w);
        d[18] = char(flags);
    };
    desc(0, "ID", 'I', 1, 4, 0);
    desc(1, "WHEN", 'T', 5, 8, 0x02);
    desc(2, "TEXT", 'M', 13, 4, 0);
    desc(3, "_NullFlags", '0', 17, 1, 0x05);
    h[32 + 4 * 32] = 0x0D;
    QByteArray rec(rl, '\0');
    rec[0] = ' ';
    rec[1] = 42;
    rec[13] = 8; // memo at block 8
    rec[17] = 0x01; // WHEN is null
    QFile f(dir.filePath("VFP.DBF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(h + rec + "\x1a");
    f.close();
    QByteArray memo(512, '\0');
    memo[3] = 10; // next free block
    memo[7] = 64;
    QByteArray block(64, '\0');
    block[3] = 1;
    block[7] = 5;
    memcpy(block.data() + 8, "hello", 5);
    QFile m(dir.filePath("VFP.FPT"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(memo + block + QByteArray(64, '\0'));
    m.close();
    TablePtr t = Table::open(dir.filePath("vfp")); // case and extension resolved
    EXPECT_EQ(t->value(1, 0).toInt(), 42);
    EXPECT_TRUE(t->value(1, 1).isNull());
    EXPECT_EQ(t->value(1, 2).toString(), QStringLiteral("hello"));
    // A memo written here lands after the file's next-free block.
    t->setValue(1, 2, Value("again"));
    EXPECT_EQ(t->value(1, 2).toString(), QStringLiteral("again"));
    EXPECT_EQ(quint8(t->recordData(1)[13]), 10);

    // dBase IV memo blocks carry their length.
    QByteArray h4(32 + 32 + 1, '\0');
    h4[0] = char(0x8B);
    h4[4] = 1;
    h4[8] = char(h4.size());
    h4[10] = 11;
    memcpy(h4.data() + 32, "NOTE", 4);
    h4[32 + 11] = 'M';
    h4[32 + 16] = 10;
    h4[64] = 0x0D;
    QFile f4(dir.filePath("d4.dbf"));
    ASSERT_TRUE(f4.open(QIODevice::WriteOnly));
    f4.write(h4 + " " + "         1" + "\x1a");
    f4.close();
    QByteArray m4(512, '\0');
    m4[0] = 2;
    m4[21] = 2; // block size 512
    QByteArray b4(512, '\0');
    b4[0] = char(0xFF);
    b4[1] = char(0xFF);
    b4[2] = 8;
    b4[4] = 8 + 3;
    memcpy(b4.data() + 8, "abc", 3);
    QFile mf4(dir.filePath("d4.dbt"));
    ASSERT_TRUE(mf4.open(QIODevice::WriteOnly));
    mf4.write(m4 + b4);
    mf4.close();
    TablePtr t4 = Table::open(dir.filePath("d4.dbf"));
    EXPECT_EQ(t4->structure().format, TableFormat::DBase4);
    EXPECT_EQ(t4->value(1, 0).toString(), QStringLiteral("abc"));
}

TEST(DbfRead, OpenAndCreateFailuresGiveTheSystemsReason)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.dbf");
    const auto messageOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    const struct {
        const char* what;
        std::function<void()> step;
        QString file;
        const char* reason;
    } cases[] = {
        {"a folder opened for writing", [&] { Table::open(dir.filePath("folder.dbf"), OpenMode::Shared); },
         dir.filePath("folder.dbf"), "is a directory"},
        {"a table made in a folder that is not there",
         [&] { Table::create(dir.filePath("none/t.dbf"), {{"A", 'C', 1}}); }, dir.filePath("none/t.dbf"),
         "no such file or directory"},
    };
    for (const auto& c : cases) {
        const QString m = messageOf(c.step);
        EXPECT_TRUE(m.contains(c.file)) << c.what << ": " << m.toStdString();
        EXPECT_TRUE(m.contains(QLatin1String(c.reason), Qt::CaseInsensitive)) << c.what << ": " << m.toStdString();
    }
}

TEST(DbfRead, BadFilesAreErrorsNotCrashes)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        return dir.filePath(name);
    };
    const auto errorOf = [](const QString& path) {
        try {
            Table::open(path, OpenMode::ReadOnly);
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    };
    const QByteArray line = foreignDbf(0, {{"name", 'C', 50}}, {" linestring1"});
    ASSERT_FALSE(errorOf(write("line.dbf", line)));
    EXPECT_EQ(errorOf(dir.filePath("missing.dbf")), err::FileNotFound);
    EXPECT_EQ(errorOf(write("text.dbf", "just some text in a file that is long enough to pass")), err::NotATable);
    EXPECT_EQ(errorOf(write("short.dbf", line.left(20))), err::NotATable);
    EXPECT_EQ(errorOf(write("trunc.dbf", line.left(line.size() - 20))), err::NotATable);
    QByteArray badLen = line;
    badLen[8] = char(0xff);
    badLen[9] = char(0x7f);
    EXPECT_EQ(errorOf(write("hlen.dbf", badLen)), err::NotATable);
    QByteArray wide = line;
    wide[32 + 16] = char(200); // field wider than the record
    EXPECT_EQ(errorOf(write("wide.dbf", wide)), err::NotATable);
    QByteArray count = line;
    count[7] = 0x70; // far more records than the file holds
    EXPECT_EQ(errorOf(write("count.dbf", count)), err::NotATable);

    // Memo: missing, and pointing outside the file.
    TablePtr t = Table::create(dir.filePath("m.dbf"), {FieldDef("M", 'M')}, TableFormat::FoxPro2);
    t->append({Value("text")});
    t->close();
    QFile::rename(dir.filePath("m.fpt"), dir.filePath("m.bak"));
    EXPECT_EQ(errorOf(dir.filePath("m.dbf")), err::MemoFileInvalid);
    QFile::rename(dir.filePath("m.bak"), dir.filePath("m.fpt"));
    TablePtr r = Table::open(dir.filePath("m.dbf"));
    QByteArray rec = r->record(1);
    memcpy(rec.data() + 1, "  99999999", 10);
    r->writeRecord(1, rec);
    try {
        r->value(1, 0);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::MemoFileInvalid);
    }
}

TEST(DbfWrite, CrashMidAppendLeavesAnOpenableTable)
{
    // A record written without its header update (the process died in
    // between) is not seen, and the next append takes its place.
    QTemporaryDir dir;
    const QString path = dir.filePath("c.dbf");
    {
        TablePtr t = Table::create(path, {FieldDef("N", 'N', 4)});
        t->append({Value(1)});
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 end = f.size() - 1;
    f.seek(end);
    f.write(" 222\x1a" " 33", 8); // a whole record and half of one
    f.close();
    TablePtr t = Table::open(path);
    EXPECT_EQ(t->recordCount(), 1);
    t->append({Value(4)});
    EXPECT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->value(2, 0).toInt(), 4);
}

// The descriptor this process holds open on a file (-1: none).
static int openDescriptorOf(const QString& path)
{
    const QByteArray target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(QStringLiteral("/proc/self/fd/") + name).constData(), buf, sizeof buf);
        if (n > 0 && QByteArray(buf, int(n)) == target)
            return name.toInt();
    }
    return -1;
}

TEST(DbfWrite, CloseReportsAFailingHeaderWrite)
{
    // A header change left for close() (a new date); the file is made
    // unwritable under the open table, as a full or read-only disk would.
    QTemporaryDir dir;
    const QString path = dir.filePath("h.dbf");
    Table::create(path, {FieldDef("N", 'N', 4)})->close();
    TablePtr t = Table::open(path, OpenMode::Exclusive);
    t->append({Value(1)});
    t->append({Value(2)});
    t->setLastUpdate(QDate(2026, 1, 2));
    const int fd = openDescriptorOf(path);
    ASSERT_GE(fd, 0);
    const int readOnly = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ASSERT_EQ(::dup2(readOnly, fd), fd);
    ::close(readOnly);

    EXPECT_THROW(t->close(), Error);
    EXPECT_FALSE(t->isOpen());
    EXPECT_EQ(openDescriptorOf(path), -1);
    EXPECT_NO_THROW(t->close()); // reported once

    // The count is behind at worst: the file opens, and appends go on.
    TablePtr again = Table::open(path, OpenMode::Exclusive);
    EXPECT_LE(again->recordCount(), 2);
    again->append({Value(3)});
    const int count = again->recordCount();
    again->close();
    EXPECT_EQ(Table::open(path)->recordCount(), count);
}

TEST(DbfWrite, PackZapAlterCopy)
{
    QTemporaryDir dir;
    TablePtr t = Table::create(dir.filePath("p.dbf"), {{"NAME", 'C', 10}, {"NOTE", 'M'}, {"QTY", 'N', 5}},
                               TableFormat::FoxPro2);
    for (int i = 1; i <= 5; ++i)
        t->append({Value(QStringLiteral("n%1").arg(i)), Value(QStringLiteral("memo %1").arg(i)), Value(i)});
    t->setDeleted(2, true);
    t->setDeleted(4, true);
    t->pack();
    ASSERT_EQ(t->recordCount(), 3);
    EXPECT_EQ(t->value(2, 0).toString().trimmed(), QStringLiteral("n3"));
    EXPECT_EQ(t->value(3, 1).toString(), QStringLiteral("memo 5"));

    // Widen, change a type, add and drop fields; values kept by name.
    QList<FieldDef> nf{{"NAME", 'C', 20}, {"QTY", 'C', 6}, {"NOTE", 'M'}, {"EXTRA", 'D'}};
    t->alterStructure(nf);
    ASSERT_EQ(t->fieldCount(), 4);
    EXPECT_EQ(t->value(1, 0).toString(), QStringLiteral("n1").leftJustified(20));
    EXPECT_EQ(t->value(1, 1).toString().trimmed(), QStringLiteral("1"));
    EXPECT_EQ(t->value(3, 2).toString(), QStringLiteral("memo 5"));
    EXPECT_FALSE(t->value(1, 3).toDate().isValid());

    TablePtr copy = t->copyTo(dir.filePath("copy.dbf"));
    EXPECT_EQ(copy->recordCount(), 3);
    EXPECT_EQ(copy->value(2, 2).toString(), QStringLiteral("memo 3"));
    TablePtr cursor = Table::createCursor("cur", {{"NAME", 'C', 20}, {"NOTE", 'M'}});
    copy->copyRecordsTo(*cursor);
    EXPECT_EQ(cursor->value(3, 1).toString(), QStringLiteral("memo 5"));
    TablePtr fromCursor = cursor->copyTo(dir.filePath("fromcursor.dbf"));
    EXPECT_EQ(fromCursor->value(1, 1).toString(), QStringLiteral("memo 1"));

    t->zap();
    EXPECT_EQ(t->recordCount(), 0);
    t->close();
    EXPECT_EQ(Table::open(dir.filePath("p.dbf"))->recordCount(), 0);

    // Rewrites need exclusive use.
    copy->close();
    TablePtr shared = Table::open(dir.filePath("copy.dbf"), OpenMode::Shared);
    EXPECT_THROW(shared->pack(), Error);
}

// A structure change stopped after each of its steps (as a crash would stop
// it) leaves a table that opens with the right memo texts: the old table
// before the new file is in place, the new one after.
TEST(DbfWrite, AlterStoppedAtEachStepKeepsMemos)
{
    struct Case {
        const char* name;
        QList<FieldDef> before;
        QList<FieldDef> after;
    };
    const QList<Case> cases{
        {"memo kept", {{"ID", 'N', 3}, {"NOTE", 'M'}}, {{"NOTE", 'M'}, {"ID", 'N', 5}, {"MORE", 'M'}}},
        {"memo added", {{"ID", 'N', 3}}, {{"ID", 'N', 3}, {"NOTE", 'M'}}},
        {"memo dropped", {{"ID", 'N', 3}, {"NOTE", 'M'}}, {{"ID", 'N', 3}}},
    };
    const QList<TableFormat> formats{TableFormat::FoxPro2, TableFormat::VisualFoxPro, TableFormat::DBase3,
                                     TableFormat::DBase4};
    struct Stop { const char* step; bool newStructure; };
    const QList<Stop> stops{{"written", false}, {"replaced", true}, {nullptr, true}};
    for (const TableFormat format : formats)
        for (const Case& c : cases)
            for (const Stop& stop : stops) {
                SCOPED_TRACE(QStringLiteral("%1, format %2, stop at %3")
                                 .arg(QLatin1String(c.name)).arg(int(format))
                                 .arg(QLatin1String(stop.step ? stop.step : "none")).toStdString());
                QTemporaryDir dir;
                const QString path = dir.filePath("alt.dbf");
                {
                    TablePtr t = Table::create(path, c.before, format);
                    for (int i = 1; i <= 3; ++i) {
                        QList<Value> row{Value(i)};
                        if (c.before.size() > 1)
                            row.append(Value(QStringLiteral("old memo %1").arg(i)));
                        t->append(row);
                    }
                    const QString step = QLatin1String(stop.step ? stop.step : "");
                    setAlterStepHook([step](const char* at) {
                        if (step == QLatin1String(at))
                            throw std::runtime_error("stopped");
                    });
                    if (stop.step)
                        EXPECT_THROW(t->alterStructure(c.after), std::runtime_error);
                    else
                        t->alterStructure(c.after);
                    setAlterStepHook({});
                }
                const QList<FieldDef>& expected = stop.newStructure ? c.after : c.before;
                TablePtr t = Table::open(path);
                ASSERT_EQ(t->fieldCount(), expected.size());
                ASSERT_EQ(t->recordCount(), 3);
                const int id = t->fieldIndex(QStringLiteral("ID"));
                const int note = t->fieldIndex(QStringLiteral("NOTE"));
                const int more = t->fieldIndex(QStringLiteral("MORE"));
                const bool hadNote = c.before.size() > 1;
                for (int r = 1; r <= 3; ++r) {
                    EXPECT_EQ(t->value(r, id).toInt(), r);
                    if (note >= 0) {
                        EXPECT_EQ(t->value(r, note).toString(),
                                  hadNote ? QStringLiteral("old memo %1").arg(r) : QString());
                    }
                    if (more >= 0) {
                        EXPECT_EQ(t->value(r, more).toString(), QString());
                    }
                }
                // The table takes new memos after it.
                if (note >= 0) {
                    t->setValue(2, note, Value(QStringLiteral("new text")));
                    t->close();
                    t = Table::open(path);
                    EXPECT_EQ(t->value(2, note).toString(), QStringLiteral("new text"));
                    EXPECT_EQ(t->value(3, note).toString(), hadNote ? QStringLiteral("old memo 3") : QString());
                }
            }
}

TEST(DbfShared, TwoProcessesAppendWithoutLoss)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.dbf");
    Table::create(path, {FieldDef("WHO", 'C', 1), FieldDef("N", 'N', 6), FieldDef("M", 'M')})->close();
    constexpr int perProcess = 300;
    // Both have the table open before either appends, and then append at
    // once: the appends meet every time, however busy the machine is.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const auto work = [&](const char* who, bool isChild) {
        TablePtr t = Table::open(path, OpenMode::Shared);
        char b = 'x';
        if (isChild) {
            if (::write(ready[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1)
                throw std::runtime_error("barrier");
        } else {
            if (::read(ready[0], &b, 1) != 1 || ::write(go[1], &b, 1) != 1)
                throw std::runtime_error("barrier");
        }
        for (int i = 0; i < perProcess; ++i)
            t->append({Value(who), Value(i), Value(QStringLiteral("%1%2").arg(QLatin1String(who)).arg(i))});
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            work("B", true);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    work("A", false);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TablePtr t = Table::open(path, OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 2 * perProcess);
    int a = 0, b = 0;
    for (int r = 1; r <= t->recordCount(); ++r) {
        const QString who = t->value(r, 0).toString();
        EXPECT_EQ(t->value(r, 2).toString(), who + QString::number(t->value(r, 1).toInt()));
        (who == u"A" ? a : b)++;
    }
    EXPECT_EQ(a, perProcess);
    EXPECT_EQ(b, perProcess);
    // Exclusive use is refused while another user has the file open.
    EXPECT_THROW(Table::open(path, OpenMode::Exclusive), Error);
}

// A reader that has read memos already sees the memos another user adds
// afterwards, short and long, in every memo form.
TEST(DbfShared, MemosAddedByAnotherUserAfterAReadAreSeen)
{
    QTemporaryDir dir;
    const TableFormat forms[] = {TableFormat::DBase3, TableFormat::DBase4, TableFormat::FoxPro2,
                                 TableFormat::VisualFoxPro};
    int i = 0;
    for (const TableFormat form : forms) {
        SCOPED_TRACE(i);
        const QString path = dir.filePath(QStringLiteral("m%1.dbf").arg(i++));
        Table::create(path, {FieldDef("N", 'N', 6), FieldDef("M", 'M')}, form)->close();
        TablePtr writer = Table::open(path, OpenMode::Shared);
        writer->append({Value(1), Value(QStringLiteral("first"))});
        TablePtr reader = Table::open(path, OpenMode::Shared);
        ASSERT_EQ(reader->value(1, 1).toString(), QStringLiteral("first"));
        const int lengths[] = {3, 500, 505, 511, 512, 513, 5000, 70000};
        for (const int n : lengths)
            writer->append({Value(n), Value(QString(n, QChar(u'a' + n % 26)))});
        ASSERT_EQ(reader->refresh(), 1 + int(std::size(lengths)));
        for (int r = 2; r <= reader->recordCount(); ++r) {
            const int n = lengths[r - 2];
            EXPECT_EQ(reader->value(r, 1).toString(), QString(n, QChar(u'a' + n % 26))) << n;
        }
    }
}

// Appended records are read back at once from what was written, and
// another user's appends between two of ours are read from the file.
TEST(DbfShared, AppendsBetweenTwoUsersReadBackInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dbf");
    Table::create(path, {FieldDef("WHO", 'C', 1), FieldDef("N", 'N', 6)}, TableFormat::DBase3)->close();
    TablePtr us = Table::open(path, OpenMode::Shared);
    TablePtr them = Table::open(path, OpenMode::Shared);
    // Ours: every record read back right after its append; theirs now and
    // then, between ours.
    QList<std::pair<QString, int>> expected;
    for (int i = 1; i <= 3000; ++i) {
        const int r = us->append({Value("U"), Value(i)});
        expected.append({QStringLiteral("U"), i});
        ASSERT_EQ(r, int(expected.size()));
        if (r > 1) { // the record before it, ours or theirs
            ASSERT_EQ(us->value(r - 1, 0).toString(), expected[r - 2].first) << r - 1;
        }
        ASSERT_EQ(us->value(r, 1).toInt(), i);
        if (i % 97 == 0) {
            them->append({Value("T"), Value(i)});
            expected.append({QStringLiteral("T"), i});
        }
        if (i % 250 == 0) {
            ASSERT_EQ(us->value(1, 1).toInt(), 1); // a read far back moves the window
        }
    }
    ASSERT_EQ(us->recordCount(), int(expected.size()));
    for (int r = 1; r <= us->recordCount(); ++r) {
        ASSERT_EQ(us->value(r, 0).toString(), expected[r - 1].first) << r;
        ASSERT_EQ(us->value(r, 1).toInt(), expected[r - 1].second) << r;
    }
}

TEST(DbfShared, RecordLocksExcludeOtherUsers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("l.dbf");
    Table::create(path, {FieldDef("N", 'N', 4)})->append({Value(1)});
    TablePtr a = Table::open(path);
    TablePtr b = Table::open(path);
    ASSERT_TRUE(a->lockRecord(1));
    EXPECT_FALSE(b->lockRecord(1));
    EXPECT_THROW(b->setValue(1, 0, Value(2)), Error);
    EXPECT_FALSE(b->lockTable());
    a->unlockRecord(1);
    b->setValue(1, 0, Value(3));
    EXPECT_TRUE(a->lockRecord(1));
    EXPECT_EQ(a->value(1, 0).toInt(), 3); // a lock reads what the last writer left
}

TEST(DbfWrite, TablesWithAnotherProgramsIndexAreNotWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gm.dbf");
    Table::create(path, {FieldDef("N", 'N', 4)})->append({Value(1)});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(28);
        f.write("\x01", 1); // the structural index flag
    }
    TablePtr t = Table::open(path);
    EXPECT_TRUE(t->hasForeignIndex());
    EXPECT_EQ(t->value(1, 0).toInt(), 1);
    EXPECT_THROW(t->append({Value(2)}), Error);
    EXPECT_THROW(t->setValue(1, 0, Value(3)), Error);
    t->close();
    // The same for an index file beside the table.
    const QString other = dir.filePath("other.dbf");
    Table::create(other, {FieldDef("N", 'N', 4)})->close();
    QFile(dir.filePath("OTHER.MDX")).open(QIODevice::WriteOnly);
    EXPECT_THROW(Table::open(other)->appendBlank(), Error);
    EXPECT_EQ(Table::open(other)->copyTo(dir.filePath("copy.dbf"))->hasForeignIndex(), false);
}

// dBase III memos of every length around the block and read sizes read back
// whole, in a file where other memos follow each one.
TEST(DbfRead, MemosOfEveryLengthAroundTheReadSizes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("memos.dbf");
    const QList<int> lengths = {0, 1, 510, 511, 512, 513, 1023, 1024, 4095, 4096, 4097, 4607, 9000};
    auto textOf = [](int n) {
        QString text(n, u'x');
        for (int i = 0; i < n; i += 97)
            text[i] = QChar(char16_t(u'a' + (i / 97) % 26));
        return text;
    };
    {
        TablePtr t = Table::create(path, {{"N", 'N', 5}, {"NOTES", 'M'}}, TableFormat::DBase3);
        for (const int n : lengths)
            t->append({Value(n), Value(textOf(n), Type::Memo)});
        t->close();
    }
    TablePtr t = Table::open(path, OpenMode::ReadOnly);
    for (int r = 1; r <= lengths.size(); ++r)
        EXPECT_TRUE(t->value(r, 1).toString() == textOf(lengths[r - 1])) << "length " << lengths[r - 1];
}

// Report and label definitions are tables whose memos lie in .frt and .lbt
// files; an older copy with its memos in .fpt still opens.
TEST(DbfWrite, LayoutMemosLieInTheirOwnCompanion)
{
    struct Case {
        const char* table;
        const char* memo;
        const char* renameTo; // the memo moved to this name before reading, or null
    };
    for (const Case& c : {Case{"R1.FRX", "R1.FRT", nullptr}, Case{"lab.lbx", "lab.lbt", nullptr},
                          Case{"old.frx", "old.frt", "old.fpt"}, Case{"plain.dbf", "plain.fpt", nullptr}}) {
        QTemporaryDir dir;
        {
            TablePtr t = Table::create(dir.filePath(c.table), {FieldDef("EXPR", 'M')}, TableFormat::VisualFoxPro);
            t->append({Value("loReport.OnEntryDetail()", Type::Memo)});
            t->close();
        }
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(c.memo))) << c.table;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << c.table;
        if (c.renameTo) {
            ASSERT_TRUE(QFile::rename(dir.filePath(c.memo), dir.filePath(c.renameTo)));
        }
        TablePtr r = Table::open(dir.filePath(c.table), OpenMode::ReadOnly);
        EXPECT_EQ(r->value(1, 0).toString(), QStringLiteral("loReport.OnEntryDetail()")) << c.table;
    }
}

// A date's eight digits as the record and the local SQL engine store them,
// for the days of the years 1 to 9999 (leap days, century years), and
// through the calendar for dates outside them.
TEST(DbfWrite, DateDigitsOfTheYearsOneTo9999)
{
    char out[9] = {};
    const qint64 first = QDate(1, 1, 1).toJulianDay(), last = QDate(9999, 12, 31).toJulianDay();
    for (qint64 jd = first; jd <= last;) {
        const QDate d = QDate::fromJulianDay(jd);
        const int y = d.year();
        // Every day of the years around the edges and of two centuries'
        // turns, every 17th day elsewhere.
        jd += y < 3 || (y >= 1896 && y <= 2104) || y % 400 == 0 || y > 9997 ? 1 : 17;
        formatDate(d, out);
        ASSERT_EQ(QByteArray(out, 8), d.toString(QStringLiteral("yyyyMMdd")).toLatin1()) << d.toJulianDay();
        ASSERT_EQ(decodeDay(out), d.toJulianDay()) << out;
    }
    for (const QDate& d : {QDate(1, 1, 1), QDate(9999, 12, 31)})
        EXPECT_TRUE(inFourDigitYears(d)) << d.toString().toStdString();
    for (const QDate& d : {QDate(-1, 12, 31), QDate(10000, 1, 1), QDate()})
        EXPECT_FALSE(inFourDigitYears(d)) << d.toString().toStdString();
    formatDate(QDate(12345, 6, 7), out);
    EXPECT_EQ(QByteArray(out, 8), QByteArray("23450607")) << "the last four digits of the year";
}

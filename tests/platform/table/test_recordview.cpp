// Reading records through a record view: every field type and header form,
// text in several code pages, records on both sides of the table's read
// windows, visited in order and out of order; the view must give what the
// table's values give.

#include "platform/table/recordview.h"
#include "platform/table/tableerrors.h"
#include "tablesupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

using namespace xb;

namespace {

// The view's field against the table's value of it.
void expectSameField(RecordView& v, Table& t, int recno, int f)
{
    // Fields count from zero and records from one. The table's own value is the reference for each
    // getter of the view.
    const FieldDef& d = t.fields()[f];
    const Value expected = t.value(recno, f);
    SCOPED_TRACE(d.name.toStdString() + " of record " + std::to_string(recno));
    EXPECT_EQ(v.isNull(f), expected.isNull());
    EXPECT_EQ(v.value(f), expected);
    // The typed getters raise DataTypeMismatch on a field of another kind, so each type calls its
    // own; a memo falls to the default and is compared through value alone.
    switch (d.type) {
    case 'C': case 'V': {
        const QString text = expected.isNull() ? QString() : expected.toString();
        EXPECT_EQ(v.text(f).toString(), text);
        // The stored bytes give the same text, compare equal to it and to
        // nothing else, and trim as the text trims.
        const StoredText stored = v.storedText(f);
        EXPECT_EQ(stored.toString(), text);
        EXPECT_TRUE(stored == text);
        EXPECT_FALSE(stored == QString(text + u'x'));
        if (!text.isEmpty()) {
            // Changes just the last character and keeps the length, so a comparison by length or
            // by prefix fails here. An ending a becomes b, since a again would change nothing.
            QString changed = text;
            changed.back() = changed.back() == u'a' ? u'b' : u'a';
            EXPECT_FALSE(stored == changed);
        }
        QString trimmed = text;
        while (trimmed.endsWith(u' '))
            trimmed.chop(1);
        EXPECT_EQ(stored.trimmedRight().toString(), trimmed);
        EXPECT_EQ(stored.isAscii(), std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            << "binary fields and the code pages here keep ASCII as ASCII";
        break;
    }
    case 'N': case 'F': case 'I': case 'B': case 'Y':
        EXPECT_DOUBLE_EQ(v.number(f), expected.toDouble());
        break;
    case 'D': case 'T':
        EXPECT_EQ(v.date(f), expected.toDate());
        // day gives the Julian day number, 2451545 for 1 January 2000, and 0 stands for an empty
        // date.
        EXPECT_EQ(v.day(f), expected.toDate().isValid() ? expected.toDate().toJulianDay() : 0);
        break;
    case 'L':
        EXPECT_EQ(v.logical(f), expected.toBool());
        break;
    default:
        break;
    }
}

} // namespace

TEST(RecordView, GivesWhatTheTableGivesForEveryFieldAndCodePage)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        TableFormat format;
        int codePage;
        QString text; // what the C and V fields hold, varied per record
    };
    // The code pages differ in bytes per character: the 936 text has 7 characters but 11 bytes, so
    // offsets counted in characters go wrong there. With up to four digits added, the texts still
    // fit the 30 bytes of NAME.
    const Case cases[] = {
        {"d3-1252", TableFormat::DBase3, 1252, QStringLiteral("Müller & Söhne € „x“")},
        {"fp2-850", TableFormat::FoxPro2, 850, QStringLiteral("Äöü§ straße")},
        {"vfp-936", TableFormat::VisualFoxPro, 936, QStringLiteral("测试中文 ab")},
        {"vfp-1251", TableFormat::VisualFoxPro, 1251, QStringLiteral("Привет, мир")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields grow with the format: 5 for DBase3, 6 for FoxPro2 and 13 for VisualFoxPro.
        // The row built below must add its values in the same order.
        QList<FieldDef> defs{{"NAME", 'C', 30}, {"AMOUNT", 'N', 12, 2}, {"WHEN", 'D'}, {"OK", 'L'}, {"NOTES", 'M'}};
        if (c.format != TableFormat::DBase3)
            defs.append(FieldDef("RATIO", 'F', 12, 4));
        if (c.format == TableFormat::VisualFoxPro)
            defs.append({FieldDef("COUNT", 'I'), FieldDef("BIG", 'B', 8, 3), FieldDef("PRICE", 'Y'),
                         FieldDef("STAMP", 'T'), FieldDef("MAYBE", 'C', 8, 0, true), FieldDef("SHORT", 'V', 20, 0, true),
                         FieldDef("RAW", 'C', 6)});
        // Marks RAW, which has to stay the last field of the list for this to hit it.
        if (c.format == TableFormat::VisualFoxPro)
            defs.last().binary = true;
        const QString path = dir.filePath(QLatin1String(c.name) + QStringLiteral(".dbf"));
        // Enough records that the table reads several windows of them.
        constexpr int kRecords = 3000;
        {
            TablePtr t = Table::create(path, defs, c.format, c.codePage);
            for (int r = 1; r <= kRecords; ++r) {
                // Records 7, 14, 21 and so on hold blanks; the check of shared blanks further down
                // depends on 7 and 14.
                if (r % 7 == 0) {
                    t->appendBlank();
                    continue;
                }
                // The length of the text runs from nothing to all of it, and the record number
                // keeps the names apart: with the 20 characters of the first case, record 22 takes
                // 22 % 21 = 1 character and stores M22. Amounts of records divisible by 5 are
                // negative, and two of three memos are empty.
                QList<Value> row{Value(c.text.left(r % (c.text.size() + 1)) + QString::number(r)),
                                 Value(r % 5 == 0 ? -r * 1.25 : r / 100.0), Value(QDate(2000, 1, 1).addDays(r)),
                                 Value(r % 2 == 0), Value(r % 3 == 0 ? c.text : QString())};
                if (c.format != TableFormat::DBase3)
                    row.append(Value(r / 8.0, Type::Float));
                // Nulls fall on multiples of 4 in MAYBE and of 6 in SHORT, so record 12 has both,
                // record 4 the first and record 6 the second. This covers the null flags singly
                // and together.
                if (c.format == TableFormat::VisualFoxPro)
                    row.append({Value(qint64(-r)), Value(r * 0.5, Type::Double), Value(Currency::fromDouble(r / 4.0)),
                                Value(makeDateTime(QDate(2020, 2, 29), r % 24, r % 60, r % 60)),
                                r % 4 == 0 ? Value::null(Type::Character) : Value(QStringLiteral("m%1").arg(r)),
                                r % 6 == 0 ? Value::null(Type::Varchar) : Value(c.text.left(r % 12), Type::Varchar),
                                Value(QStringLiteral("r\u00e9%1").arg(r % 100))});
                t->append(row);
            }
            t->setDeleted(5, true);
            t->close();
        }
        TablePtr t = Table::open(path, OpenMode::ReadOnly);
        ASSERT_EQ(t->recordCount(), kRecords);
        RecordView v(*t);
        // In order, then back and forth across the windows.
        std::vector<int> order;
        for (int r = 1; r <= kRecords; ++r)
            order.push_back(r);
        // Jumps from the last record to the first and between the middle and the ends, so that
        // records visited one after the other lie far apart in the file.
        for (int r : {kRecords, 1, 2999, 1500, 2, 1501, 7})
            order.push_back(r);
        for (const int r : order) {
            v.moveTo(r);
            EXPECT_EQ(v.recno(), r);
            EXPECT_EQ(v.isDeleted(), t->isDeleted(r));
            for (int f = 0; f < t->fieldCount(); ++f)
                expectSameField(v, *t, r, f);
            EXPECT_EQ(v.bytes(0), QByteArrayView(t->recordData(r) + t->fields()[0].offset, 30));
        }
        // A field of blanks (record 7 was appended blank) gives its own
        // text: changing one copy leaves the next value as it was.
        QString blanks = t->value(7, 0).toString();
        ASSERT_EQ(blanks, QString(30, u' '));
        blanks[0] = u'x';
        EXPECT_EQ(t->value(7, 0).toString(), QString(30, u' '));
        EXPECT_EQ(t->value(14, 0).toString(), QString(30, u' '));
        // Text given by reference stays the record's until the view moves.
        v.moveTo(10);
        // first refers to characters held elsewhere and kept is a copy of them, so the comparison
        // shows whether later reads overwrote them. first must not be used after the next move.
        const QStringView first = v.text(0);
        const QString kept = first.toString();
        v.text(0);
        v.number(1);
        EXPECT_EQ(first.toString(), kept);
        v.moveTo(11);
        EXPECT_EQ(v.text(0).toString(), t->value(11, 0).toString());
    }
}

TEST(RecordView, ErrorsOfRecordsAndFields)
{
    QTemporaryDir dir;
    TablePtr t = Table::create(dir.filePath("e.dbf"), {{"NAME", 'C', 10}, {"N", 'N', 5}}, TableFormat::DBase3);
    t->append({Value("a"), Value(1.0)});
    RecordView v(*t);
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    };
    // The cases share one view and run in order. The first needs a view that has not moved yet, so
    // it must stay in front; the later field cases move to record 1 themselves because a failed
    // move before them leaves no record.
    const Case cases[] = {
        {"a field before any move", [&] { v.text(0); }, err::RecordOutOfRange},
        {"record 0", [&] { v.moveTo(0); }, err::RecordOutOfRange},
        {"past the last record", [&] { v.moveTo(2); }, err::RecordOutOfRange},
        {"a field past the last", [&] { v.moveTo(1), v.text(2); }, err::FieldNotFound},
        {"a negative field", [&] { v.moveTo(1), v.number(-1); }, err::FieldNotFound},
        {"text of a number", [&] { v.moveTo(1), v.text(1); }, err::DataTypeMismatch},
        {"a number of text", [&] { v.moveTo(1), v.number(0); }, err::DataTypeMismatch},
        {"a date of text", [&] { v.moveTo(1), v.date(0); }, err::DataTypeMismatch},
        {"a logical of a number", [&] { v.moveTo(1), v.logical(1); }, err::DataTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tabletest::errorOf(c.call), c.error);
    }
    // A move that fails leaves the view on no record.
    v.moveTo(1);
    EXPECT_EQ(tabletest::errorOf([&] { v.moveTo(5); }), err::RecordOutOfRange);
    EXPECT_EQ(tabletest::errorOf([&] { v.text(0); }), err::RecordOutOfRange);
    t->close();
    // On a closed table the move itself reports TableNotOpen, but as it leaves the view on no
    // record, the field read after it gives RecordOutOfRange.
    EXPECT_EQ(tabletest::errorOf([&] { v.moveTo(1); }), err::TableNotOpen);
    EXPECT_EQ(tabletest::errorOf([&] { v.number(1); }), err::RecordOutOfRange);
}

// A view made before the table's structure changed reads the new fields.
TEST(RecordView, FollowsAChangeOfTheTablesStructure)
{
    QTemporaryDir dir;
    TablePtr t = Table::create(dir.filePath("s.dbf"), {{"NAME", 'C', 4}, {"N", 'N', 5}}, TableFormat::DBase3);
    t->append({Value("abcd"), Value(12.0)});
    RecordView v(*t);
    v.moveTo(1);
    EXPECT_EQ(v.text(0).toString(), QStringLiteral("abcd"));
    // Existing fields are carried over by name: NAME moves from field 0 to field 1 and widens from
    // 4 to 12 bytes, and N gains two decimals.
    t->alterStructure({{"CITY", 'C', 30}, {"NAME", 'C', 12}, {"N", 'N', 8, 2}});
    t->setValue(1, 0, Value(QStringLiteral("a city of thirty characters...")));
    v.moveTo(1);
    for (int f = 0; f < t->fieldCount(); ++f)
        expectSameField(v, *t, 1, f);
    EXPECT_EQ(v.text(1).toString(), QStringLiteral("abcd        "));
}

// Dates as other programs leave them in the file: days that do not exist
// and damaged digits read as empty dates, both through the table's values
// and through a view.
TEST(RecordView, StoredDatesThatAreNoDays)
{
    QTemporaryDir dir;
    // 2000 is a leap year and 1900 is not, as a century must divide by 400. The colon and the
    // slash are the characters next to 9 and 0 in ASCII, which a digit check off by one would let
    // through. The literal with the zero byte is split because a hex escape swallows the hex
    // digits after it.
    const struct {
        const char* stored;
        QDate date; // null: an empty date
    } cases[] = {
        {"20240229", QDate(2024, 2, 29)}, {"20000229", QDate(2000, 2, 29)}, {"19991231", QDate(1999, 12, 31)},
        {"00010101", QDate(1, 1, 1)},     {"99991231", QDate(9999, 12, 31)}, {"20230229", QDate()},
        {"19000229", QDate()},            {"00000101", QDate()},             {"20241301", QDate()},
        {"20240431", QDate()},            {"20240100", QDate()},             {"        ", QDate()},
        {"2024ab01", QDate()},            {"202401:1", QDate()},             {"2024/101", QDate()},
        {"2024011\xb9", QDate()},         {"20240\x00" "01", QDate()},       {"-2024010", QDate()},
    };
    TablePtr t = Table::create(dir.filePath("d.dbf"), {{"WHEN", 'D'}}, TableFormat::DBase3);
    // The records go in as raw bytes, with a blank in front as the flag of a record not deleted.
    // The explicit length keeps the date with the zero byte whole.
    for (const auto& c : cases)
        t->appendRecord(QByteArray(" ") + QByteArray(c.stored, 8));
    RecordView v(*t);
    for (int r = 1; r <= t->recordCount(); ++r) {
        const auto& c = cases[r - 1];
        SCOPED_TRACE(c.stored);
        const Value value = t->value(r, 0);
        EXPECT_EQ(value.type(), Type::Date);
        EXPECT_EQ(value.toDate(), c.date);
        EXPECT_EQ(value.isEmpty(), c.date.isNull());
        v.moveTo(r);
        EXPECT_EQ(v.date(0), c.date);
        EXPECT_EQ(v.day(0), c.date.isValid() ? c.date.toJulianDay() : 0);
    }
}

// Numbers as programs leave them in the digits of N fields: the view and
// the table's values read every shape the same.
TEST(RecordView, StoredNumbersOfEveryShape)
{
    QTemporaryDir dir;
    // Blanks and zero bytes before the number are skipped, and a comma counts as a decimal point.
    // Reading stops at the first character that cannot continue the number: 12abc gives 12, 1.2.3
    // gives 1.2, and - 5 gives 0 because no digit follows the sign. An exponent is taken, so 1e3
    // is 1000.
    const struct {
        const char* stored; // ten bytes
        double number;
    } cases[] = {
        {"        42", 42},          {"42        ", 42},          {"    -12.50", -12.5},
        {"     +3.25", 3.25},        {"      -0.0", 0},           {"0000012.34", 12.34},
        {"       12.", 12},          {"       .25", 0.25},         {"      1,75", 1.75},
        {"          ", 0},           {"**********", 0},           {"\0\0\0\0\0\0\0\0\0\0", 0},
        {"   \0\0\0 7 ", 7},         {"9999999999", 9999999999.0}, {"0.12345678", 0.12345678},
        {"1234567890", 1234567890},  {"  12abc   ", 12},          {"  1 2     ", 1},
        {"    -     ", 0},           {"  1.2.3   ", 1.2},         {"  1e3     ", 1000},
        {"         .", 0},           {"        -.", 0},           {"   1,2.5  ", 1.2},
        {"-123456789", -123456789},  {"1234567.89", 1234567.89},  {"-0.0000001", -0.0000001},
        {"   12 .5  ", 12},          {"  - 5     ", 0},           {"  --5     ", 0},
    };
    // The two decimals declared here do not cut what is stored: 0.12345678 is expected in full.
    TablePtr t = Table::create(dir.filePath("n.dbf"), {{"N", 'N', 10, 2}}, TableFormat::DBase3);
    for (const auto& c : cases)
        t->appendRecord(QByteArray(" ") + QByteArray(c.stored, 10));
    RecordView v(*t);
    for (int r = 1; r <= t->recordCount(); ++r) {
        const auto& c = cases[r - 1];
        SCOPED_TRACE(QByteArray(c.stored, 10).toStdString());
        v.moveTo(r);
        EXPECT_DOUBLE_EQ(t->value(r, 0).toDouble(), c.number);
        EXPECT_DOUBLE_EQ(v.number(0), c.number);
        EXPECT_EQ(v.value(0), t->value(r, 0));
    }
    // Wide fields: up to 15 digits exactly as their decimal, more as the
    // nearest double (both are the literal's double, exactly).
    const struct {
        const char* stored; // twenty bytes
        double number;
    } wide[] = {
        {"       1234567.12345", 1234567.12345},    {"   123456789012345.6", 123456789012345.6},
        {"1234567890123456.789", 1234567890123456.789}, {"-0000000000000012.50", -12.5},
        {"  999999999999999   ", 999999999999999.0}, {" 9999999999999999   ", 9999999999999999.0},
        {"0.000000000000000001", 0.000000000000000001}, {"    -3.3333333333333", -3.3333333333333},
    };
    TablePtr w = Table::create(dir.filePath("w.dbf"), {{"N", 'N', 20, 4}}, TableFormat::DBase3);
    for (const auto& c : wide)
        w->appendRecord(QByteArray(" ") + QByteArray(c.stored, 20));
    RecordView wv(*w);
    for (int r = 1; r <= w->recordCount(); ++r) {
        SCOPED_TRACE(wide[r - 1].stored);
        wv.moveTo(r);
        // Exact equality, as EXPECT_DOUBLE_EQ would accept neighbouring doubles. 999999999999999
        // is held exactly, while 9999999999999999 lies above 2^53 and its nearest double is
        // 10000000000000000.
        EXPECT_EQ(wv.number(0), wide[r - 1].number);
        EXPECT_EQ(w->value(r, 0).toDouble(), wide[r - 1].number);
    }
}

// Trimming the stored bytes on both sides of the eight-byte steps.
TEST(RecordView, StoredTextTrimsItsTrailingBlanks)
{
    const Codec codec(1252);
    // The strings run up to 16 bytes and put the last character before, at and after the eighth
    // byte. A tab and the byte e9 are not blanks and must stop the trimming.
    const char* cases[] = {"",          " ",        "a",         "a ",        "       a",  "a       ",
                           "abcdefgh",  "abcdefgh ", "        ",  "         ", " a       ", "a               ",
                           "abcdefghi", "abcdefg  ", "x        y", "x       y       ", "\xe9       ",
                           "\t       "};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        QByteArray b(c);
        int n = int(b.size());
        while (n > 0 && b[n - 1] == ' ')
            --n;
        // s refers to the bytes of b and is given the address of codec, so both must outlive it.
        const StoredText s(b.constData(), int(b.size()), &codec);
        EXPECT_EQ(s.trimmedRight().size(), n);
        // Trimming shortens the length and leaves the start where it was.
        EXPECT_EQ(s.trimmedRight().data(), b.constData());
        EXPECT_EQ(s.trimmedRight().toString(), codec.decode(b.constData(), n));
    }
}

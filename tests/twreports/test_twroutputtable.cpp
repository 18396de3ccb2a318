// The table and XML writers: a dBASE III table read back by our table
// engine and by another reader (python3-dbfread), and an XML document
// parsed back, from hand-built result cursors.

#include "outputfixture.h"

#include "twreports/twroutputtable.h"

#include "platform/table/table.h"
#include "platform/table/xmlcursor.h"

#include "tests/support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

using twoutput::Column;
using xb::Value;

namespace {

// The memo text holds what a writer is most likely to damage: leading blanks, a line break,
// quotes, markup characters and a NUL in the middle. The table tests expect it back unchanged; the
// XML test expects only the NUL to differ.
const QString kMemo = QStringLiteral("  two lines\r\nwith \"quotes\" & <tags>") + QChar(0) + QStringLiteral("end");

// Fixture for both writers. A test fills a cursor with makeCursor or makeContacts, gets a writer
// for a file name, calls CreateFile and then reads the file back from the fixture's folder. The
// expected values in the tests are those of makeContacts, so a change to its rows or columns has
// to be followed there.
class TableOutput : public twoutput::OutputTest {
protected:
    // Builds a cursor with one column for each of eight field types. The first row has a value in
    // every column; the second has the negative numbers and the empty date, memo and datetime.
    // Without rows the cursor keeps its columns only.
    void makeContacts(bool withRows = true)
    {
        // Values are matched to the columns by position, so each row must keep the order of the
        // column list below.
        QList<QList<Value>> rows;
        if (withRows)
            rows = {{Value(QStringLiteral("Smith & Sons")), Value(12.5), Value(true), Value(QDate(2024, 3, 5)),
                     Value(kMemo, xb::Type::Memo), Value(42), Value(QDateTime(QDate(2024, 1, 2), QTime(13, 14, 15))),
                     Value(2.25, xb::Type::Double)},
                    {Value(QStringLiteral("Zoë")), Value(-7.0), Value(false), Value::emptyDate(),
                     Value(QString(), xb::Type::Memo), Value(-1), Value::emptyDateTime(), Value(0.0, xb::Type::Double)}};
        // The cursor name is one that occurs nowhere else in the data, so the XML test can search
        // the whole document for it.
        makeCursor(QStringLiteral("Q_GENERATED_7"),
                   {{"NAME", 'C', 20, 0, "Name"},
                    {"AMOUNT", 'N', 10, 2, "Amount"},
                    {"ACTIVE", 'L', 1, 0, "Active"},
                    {"SINCE", 'D', 8, 0, "Since"},
                    {"NOTES", 'M', 10, 0, "Notes"},
                    {"VISITS", 'I', 4, 0, "Visits"},
                    {"LASTSEEN", 'T', 8, 0, "Last seen"},
                    {"RATIO", 'B', 8, 2, "Ratio"}},
                   rows);
    }

    // The rows of a table file as another program reads them, or an empty
    // array with the reason when the reader is not there.
    QJsonArray readWithDbfread(const QString& file, std::string* why)
    {
        // The script prints one JSON object with the field names and the rows. Dates go out as ISO
        // text because JSON has no date type, and json.dumps escapes everything outside ASCII, so
        // neither the NUL nor an accented letter depends on the encoding of the pipe. A missing
        // package is told by a marker and exit code 0, which keeps it apart from a failed read.
        // Strict decoding makes a byte that is not valid cp1252 an error instead of a replaced
        // character.
        const QString script = QStringLiteral(
            "import json, sys\n"
            "try:\n    import dbfread\nexcept ImportError:\n    print('NO-DBFREAD'); sys.exit(0)\n"
            "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
            "rows = [{k: (v.isoformat() if hasattr(v, 'isoformat') else v) for k, v in r.items()} for r in t]\n"
            "print(json.dumps({'fields': t.field_names, 'rows': rows}))\n");
        // The Debian package installs into the system's interpreter, which a
        // python3 earlier on the PATH may not be.
        QByteArray out;
        *why = "python3 is not installed";
        // findExecutable gives an empty string when nothing is found. Both lookups may name the
        // same interpreter; it is then simply asked twice when it lacks the package.
        for (const QString& python : {QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}),
                                      QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
            if (python.isEmpty())
                continue;
            QProcess p;
            p.start(python, {QStringLiteral("-c"), script, file});
            // The second interpreter is tried only after an absent executable or the marker. A run
            // that takes over a minute or exits with an error ends the search here.
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                *why = "dbfread failed: " + p.readAllStandardError().toStdString();
                return {};
            }
            out = p.readAllStandardOutput();
            if (!out.startsWith("NO-DBFREAD")) {
                // An empty reason is the only sign of success: it starts out filled and is cleared
                // nowhere else, so the check after the loop can rely on it.
                why->clear();
                break;
            }
            *why = "python3-dbfread is not installed";
        }
        if (!why->empty())
            return {};
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        // The return value carries the rows alone, so the field names are left in the member for
        // the caller to compare.
        fieldNames = QStringList();
        for (const auto& f : o.value(QStringLiteral("fields")).toArray())
            fieldNames << f.toString();
        return o.value(QStringLiteral("rows")).toArray();
    }
    QStringList fieldNames;
};

// The checks through our own engine come first, so they still run on a machine without Python;
// only the second half is skipped there.
TEST_F(TableOutput, TableFileReadsBackEqualThroughBothReaders)
{
    makeContacts();
    auto w = writer<TWROutputTable>(QStringLiteral("out.dbf"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();

    const xb::TablePtr t = xb::Table::open(dir.filePath(QStringLiteral("out.dbf")), xb::OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 2);
    QStringList names;
    for (const auto& f : t->fields())
        names << QStringLiteral("%1%2(%3,%4)").arg(f.name).arg(f.type).arg(f.width).arg(f.decimals);
    // dBASE III has no integer, datetime or double field, so those three columns change type.
    // VISITS becomes N(11,0), room for a sign and the ten digits of a 32-bit number; LASTSEEN
    // becomes C(19,0), the length of "2024-01-02 13:14:15"; RATIO becomes N(20,2) and keeps its
    // two decimals.
    EXPECT_EQ(names.join(u' '), QStringLiteral("NAMEC(20,0) AMOUNTN(10,2) ACTIVEL(1,0) SINCED(8,0) NOTESM(10,0) "
                                               "VISITSN(11,0) LASTSEENC(19,0) RATION(20,2)"));
    // Records count from 1 and fields from 0. A character field is padded with blanks to its width
    // in the file, so names are compared trimmed; the memo below is not, because its leading
    // blanks must survive.
    EXPECT_EQ(t->value(1, 0).toString().trimmed(), QStringLiteral("Smith & Sons"));
    EXPECT_DOUBLE_EQ(t->value(1, 1).toDouble(), 12.5);
    EXPECT_TRUE(t->value(1, 2).toBool());
    EXPECT_EQ(t->value(1, 3).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(t->value(1, 4).toString(), kMemo);
    EXPECT_EQ(t->value(1, 5).toInt(), 42);
    // The column is now character, so the datetime is compared as text.
    EXPECT_EQ(t->value(1, 6).toString(), QStringLiteral("2024-01-02 13:14:15"));
    EXPECT_DOUBLE_EQ(t->value(1, 7).toDouble(), 2.25);
    EXPECT_EQ(t->value(2, 0).toString().trimmed(), QString::fromUtf8("Zoë"));
    EXPECT_FALSE(t->value(2, 2).toBool());
    EXPECT_FALSE(t->value(2, 3).toDate().isValid());
    // Our handle is closed before another process opens the same file.
    t->close();

    std::string why;
    const QJsonArray rows = readWithDbfread(dir.filePath(QStringLiteral("out.dbf")), &why);
    if (!why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(fieldNames, QStringList({"NAME", "AMOUNT", "ACTIVE", "SINCE", "NOTES", "VISITS", "LASTSEEN", "RATIO"}));
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject r1 = rows[0].toObject(), r2 = rows[1].toObject();
    EXPECT_EQ(r1.value(QStringLiteral("NAME")).toString(), QStringLiteral("Smith & Sons"));
    EXPECT_DOUBLE_EQ(r1.value(QStringLiteral("AMOUNT")).toDouble(), 12.5);
    EXPECT_EQ(r1.value(QStringLiteral("ACTIVE")).toBool(), true);
    EXPECT_EQ(r1.value(QStringLiteral("SINCE")).toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(r1.value(QStringLiteral("NOTES")).toString(), kMemo);
    EXPECT_EQ(r1.value(QStringLiteral("VISITS")).toInt(), 42);
    EXPECT_EQ(r1.value(QStringLiteral("LASTSEEN")).toString(), QStringLiteral("2024-01-02 13:14:15"));
    EXPECT_EQ(r2.value(QStringLiteral("NAME")).toString(), QString::fromUtf8("Zoë"));
    EXPECT_DOUBLE_EQ(r2.value(QStringLiteral("AMOUNT")).toDouble(), -7.0);
    // The default of true makes a missing or non-boolean value fail the check instead of passing
    // for false.
    EXPECT_EQ(r2.value(QStringLiteral("ACTIVE")).toBool(true), false);
    // A missing key would give an undefined value, for which isNull is false, so this also proves
    // that the field is there.
    EXPECT_TRUE(r2.value(QStringLiteral("SINCE")).isNull());
}

TEST_F(TableOutput, XmlDocumentParsesBackWithTheRowsAndNoTraceOfTheCursorName)
{
    makeContacts();
    auto w = writer<TWROutputXML>(QStringLiteral("out.xml"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QByteArray raw = bytes(QStringLiteral("out.xml"));
    EXPECT_TRUE(raw.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\""));
    // The writer puts field names in lower case, so the search ignores case to find the cursor
    // name in either form.
    EXPECT_FALSE(raw.toLower().contains("q_generated_7"));
    EXPECT_TRUE(raw.contains("\r\n<QueryData>\r\n\t<xsd:schema id=\"QueryData\""));
    // The exact opening tag counts data rows only, since the schema mentions the name just as an
    // attribute value.
    EXPECT_EQ(raw.count("<resultset>"), 2);
    // One byte, EB, stands for the ë here; UTF-8 would have written the two bytes C3 AB.
    EXPECT_TRUE(raw.contains("Zo\xEB")); // Windows-1252 bytes
    EXPECT_EQ(w->m_nReplacedCharacters, 1); // the NUL of the memo

    QString error;
    const QString text = QStringDecoder(QStringDecoder::System).isValid()
                             ? QStringDecoder("windows-1252").decode(raw)
                             : QString::fromLatin1(raw);
    const xb::TablePtr c = xb::xmlToCursor(text, QStringLiteral("BACK"), &error);
    ASSERT_TRUE(c) << error.toStdString();
    ASSERT_EQ(c->recordCount(), 2);
    QStringList names;
    for (const auto& f : c->fields())
        names << QStringLiteral("%1%2").arg(f.name).arg(f.type);
    // Unlike the table file, the schema carries the integer, datetime and double types, so I, T
    // and B come back as they went in.
    EXPECT_EQ(names.join(u' '), QStringLiteral("NAMEC AMOUNTN ACTIVEL SINCED NOTESM VISITSI LASTSEENT RATIOB"));
    EXPECT_EQ(c->value(1, 0).toString().trimmed(), QStringLiteral("Smith & Sons"));
    EXPECT_DOUBLE_EQ(c->value(1, 1).toDouble(), 12.5);
    EXPECT_TRUE(c->value(1, 2).toBool());
    EXPECT_EQ(c->value(1, 3).toDate(), QDate(2024, 3, 5));
    // XML 1.0 cannot hold a NUL, not even as a character reference, so the writer puts a question
    // mark there and counts it in m_nReplacedCharacters.
    QString memo = kMemo;
    memo.replace(QChar(0), u'?');
    EXPECT_EQ(c->value(1, 4).toString(), memo);
    EXPECT_EQ(c->value(1, 5).toInt(), 42);
    EXPECT_EQ(c->value(1, 6).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(13, 14, 15)));
    EXPECT_DOUBLE_EQ(c->value(1, 7).toDouble(), 2.25);
    EXPECT_EQ(c->value(2, 0).toString().trimmed(), QString::fromUtf8("Zoë"));
    EXPECT_DOUBLE_EQ(c->value(2, 1).toDouble(), -7.0);
    EXPECT_FALSE(c->value(2, 2).toBool());
}

// A result without rows still has to give a usable file: all eight fields in the table, and in the
// XML the schema's declaration of resultset but no resultset element.
TEST_F(TableOutput, EmptyCursorGivesColumnsWithoutRows)
{
    makeContacts(false);
    auto t = writer<TWROutputTable>(QStringLiteral("e.dbf"));
    ASSERT_TRUE(t->CreateFile());
    const xb::TablePtr table = xb::Table::open(dir.filePath(QStringLiteral("e.dbf")), xb::OpenMode::ReadOnly);
    EXPECT_EQ(table->recordCount(), 0);
    EXPECT_EQ(table->fieldCount(), 8);
    table->close();
    auto x = writer<TWROutputXML>(QStringLiteral("e.xml"));
    ASSERT_TRUE(x->CreateFile());
    const QByteArray raw = bytes(QStringLiteral("e.xml"));
    EXPECT_TRUE(raw.contains("<xsd:element name=\"resultset\""));
    EXPECT_FALSE(raw.contains("<resultset>"));
}

TEST_F(TableOutput, SummaryAndCrossTabWriteOnlyTheirDataRowsAndTheCount)
{
    // Of the four rows only the first is data. The others carry a total in COLF, a subtotal in
    // ROWF, and a grand total with sort key 9, and none of them may reach the file.
    makeCursor(QStringLiteral("Q_XTAB"),
               {{"_SORT", 'C', 1, 0, "", 0, 0, false, -1},
                {"ROWF", 'C', 14, 0, "Rep", 14, 2, true},
                {"COLF", 'C', 8, 0, "Month", 8, 3},
                {"VAL", 'N', 6, 0, "Value", 6},
                {"GROUPCOUNT", 'N', 5, 0, "", 0, 0, false, -1}},
               {{Value("1"), Value("Ann"), Value("Jan"), Value(1), Value(2)},
                {Value("1"), Value("Ann"), Value("Totals"), Value(9), Value(2)},
                {Value("1"), Value("Subtotal Ann"), Value("Jan"), Value(9), Value(2)},
                {Value("9"), Value("Totals"), Value("Jan"), Value(4), Value(2)}});
    auto t = writer<TWROutputTable>(QStringLiteral("x.dbf"), true);
    ASSERT_TRUE(t->CreateFile());
    // _SORT and GROUPCOUNT are both set up with -1 at the end, yet only _SORT is left out; the
    // count stays as the last column.
    EXPECT_EQ(t->m_cFields, QStringLiteral("ROWF,COLF,VAL,GROUPCOUNT"));
    const xb::TablePtr table = xb::Table::open(dir.filePath(QStringLiteral("x.dbf")), xb::OpenMode::ReadOnly);
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(table->fields().last().name, QStringLiteral("GROUPCOUNT"));
    table->close();
    t->Release();

    auto x = writer<TWROutputXML>(QStringLiteral("x.xml"), true);
    ASSERT_TRUE(x->CreateFile());
    const QByteArray raw = bytes(QStringLiteral("x.xml"));
    EXPECT_EQ(raw.count("<resultset>"), 1);
    // The closing tag follows at once, which shows that the count is the last element of the row.
    EXPECT_TRUE(raw.contains("<groupcount>2</groupcount>\r\n\t</resultset>"));
    EXPECT_FALSE(raw.contains("Totals"));
}

TEST_F(TableOutput, LongColumnNamesAreCutToWhatATableFileHolds)
{
    // A result keeps the names of GoldMine's referral fields; the table file
    // holds ten characters of each, two that begin alike made unique.
    makeCursor(QStringLiteral("Q_LONG"),
               {{"REFADDRESS1", 'C', 20, 0, "Address 1"},
                {"REFADDRESS2", 'C', 20, 0, "Address 2"},
                {"REFLASTUSER", 'C', 8, 0, "Last user"}},
               {{Value(QStringLiteral("1 Mill Lane")), Value(QStringLiteral("Upton")), Value(QStringLiteral("SALLY"))}});
    auto w = writer<TWROutputTable>(QStringLiteral("long.dbf"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const xb::TablePtr t = xb::Table::open(dir.filePath(QStringLiteral("long.dbf")), xb::OpenMode::ReadOnly);
    QStringList names;
    for (const auto& f : t->fields())
        names << f.name;
    // Each name has eleven characters. REFADDRESS1 is cut to REFADDRESS; REFADDRESS2 would be cut
    // to the same, so its last two characters give way to _A. REFLASTUSER meets no other name and
    // is only cut.
    EXPECT_EQ(names, QStringList({"REFADDRESS", "REFADDRE_A", "REFLASTUSE"}));
    ASSERT_EQ(t->recordCount(), 1);
    // The values must stay with their own columns after the renaming.
    EXPECT_EQ(t->value(1, 1).toString().trimmed(), QStringLiteral("Upton"));
    EXPECT_EQ(t->value(1, 2).toString().trimmed(), QStringLiteral("SALLY"));
    t->close();
}

TEST_F(TableOutput, FileThatCannotBeWrittenFailsTheStep)
{
    makeContacts();
    // The two targets fail at different moments: in a missing folder the file cannot be created,
    // while /dev/full opens normally and refuses the data with a disk full error.
    for (const QString& target : {dir.filePath(QStringLiteral("missing/out.dbf")), QStringLiteral("/dev/full")}) {
        auto t = writer<TWROutputTable>(QString());
        t->m_cOutputFileName = target;
        EXPECT_FALSE(t->CreateFile()) << target.toStdString();
        // The message has to name the file, and only once, even if more than one layer reports the
        // failure.
        EXPECT_EQ(t->m_cErrorMessage.count(target), 1) << t->m_cErrorMessage.toStdString();
        // Neither failure is a matter of permissions, so the text for denied access would mislead
        // the user.
        EXPECT_FALSE(t->m_cErrorMessage.contains(TWROutput::deniedText())) << t->m_cErrorMessage.toStdString();
        auto x = writer<TWROutputXML>(QString());
        x->m_cOutputFileName = target;
        EXPECT_FALSE(x->CreateFile()) << target.toStdString();
        EXPECT_EQ(x->m_cErrorMessage.count(target), 1) << x->m_cErrorMessage.toStdString();
        EXPECT_FALSE(x->m_cErrorMessage.contains(TWROutput::deniedText())) << x->m_cErrorMessage.toStdString();
    }
}

} // namespace

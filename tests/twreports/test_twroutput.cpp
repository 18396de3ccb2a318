// The writer base (column list, cross-tab row filter, failed files, text
// encoding, totals) and the delimited and fixed-width text writers, checked
// byte for byte against files written from a hand-built cursor.

#include "outputfixture.h"

#include "twreports/twroutputtext.h"

#include "twcommon/twbase.h"
#include "twcommon/twlogger.h"

#include "tests/support/testsupport.h"

using twoutput::Column;
using xb::Value;

namespace {

// Runs the text writers over small cursors and compares the resulting files byte for byte. A test
// builds the cursor and its report columns with makeCursor(), adjusts single columns with set() if
// needed, gets a writer for a file in the temporary folder, calls CreateFile() and reads the
// result with bytes(). Columns must therefore exist before set() is called, and writer switches
// must be set before CreateFile(). The totals are tested on their own, without a cursor.
class TextOutput : public twoutput::OutputTest {
protected:
    // Name, amount, flag, date, memo and a picture column last.
    void makeContacts(bool withRows = true)
    {
        QList<QList<Value>> rows;
        if (withRows) {
            // The first row has quotes, trailing blanks, a line break and a zero character; the
            // second an overlong name, an empty date and empty memo; the third only nulls. Both
            // names are cut at the column's 12 characters, giving 'Smith & "Son' and 'A name
            // wider'.
            rows = {
                {Value(QStringLiteral("Smith & \"Sons\"  ")), Value(12.5), Value(true), Value(QDate(2024, 3, 5)),
                 Value(QStringLiteral("  line one\r\nline \"two\"") + QChar(0) + u'x', xb::Type::Memo),
                 Value::blob("img", xb::Type::General)},
                {Value(QStringLiteral("A name wider than its column")), Value(-123456.78), Value(false),
                 Value::emptyDate(), Value(QString(), xb::Type::Memo), Value::blob("", xb::Type::General)},
                {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null()},
            };
        }
        // A caption that starts with an equals sign is an expression and is evaluated: the SINCE
        // column is headed Since in the files.
        makeCursor(QStringLiteral("Q_RESULT"),
                   {{"NAME", 'C', 12, 0, "Company \"name\"", 12},
                    {"AMOUNT", 'N', 10, 2, "Amount", 10},
                    {"ACTIVE", 'L', 1, 0, "On", 2},
                    {"SINCE", 'D', 8, 0, "=\"Si\" + \"nce\"", 8},
                    {"NOTES", 'M', 10, 0, "Notes", 10},
                    {"PIC", 'G', 10, 0, "Picture", 10}},
                   rows);
    }
};

TEST_F(TextOutput, DelimitedFileQuotesTextDoublesQuotesAndEndsLinesWithoutSeparator)
{
    makeContacts();
    auto w = writer<TWROutputDelimited>(QStringLiteral("out.csv"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    // CreateFile() fills the field list itself, and the picture column is missing from it.
    EXPECT_EQ(w->m_cFields, QStringLiteral("NAME,AMOUNT,ACTIVE,SINCE,NOTES"));
    // Text and logicals are quoted, numbers and dates are not. A null text or logical becomes an
    // empty pair of quotes, a null number or date nothing at all, while an empty date keeps its
    // slashes. The zero character is joined on separately because a QByteArray made from a C
    // string ends at the first zero.
    const QByteArray expected = QByteArray("\"Company \"\"name\"\"\",\"Amount\",\"On\",\"Since\",\"Notes\"\r\n"
                                           "\"Smith & \"\"Son\",12.50,\"Y\",03/05/2024,\"line one\r\nline \"\"two\"\"")
                                + QByteArray(1, '\0')
                                + QByteArray("x\"\r\n"
                                             "\"A name wider\",-123456.78,\"N\",  /  /    ,\"\"\r\n"
                                             "\"\",,\"\",,\"\"\r\n");
    EXPECT_EQ(bytes(QStringLiteral("out.csv")), expected);
}

TEST_F(TextOutput, FixedWidthFileGivesEveryColumnTheWidthOfItsPrintedForm)
{
    // Each column is as wide as the widest value it prints (the logical
    // column holds a .NULL.), numbers stand right-aligned, one blank
    // separates the columns and memos are written whole.
    makeContacts();
    auto w = writer<TWROutputText>(QStringLiteral("out.txt"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    // The amount column is 10 wide because of -123456.78, so 12.50 gets five blanks in front
    // besides the separator. The two blanks before "line one" belong to the memo, which is trimmed
    // in the delimited file but not here. The second row ends in the separator, as its memo is
    // empty.
    const QByteArray expected = QByteArray("Smith & \"Son      12.50 .T.    03/05/2024   line one\r\nline \"two\"")
                                + QByteArray(1, '\0')
                                + QByteArray("x\r\n"
                                             "A name wider -123456.78 .F.      /  /     \r\n"
                                             ".NULL.           .NULL. .NULL. .NULL.     .NULL.\r\n");
    EXPECT_EQ(bytes(QStringLiteral("out.txt")), expected);

    // With headings the captions set the widths too.
    auto h = writer<TWROutputText>(QStringLiteral("head.txt"));
    // The caption of the first column has 14 characters, two more than its widest value, so the
    // name is now followed by two more blanks. The heading "On" is padded to the 6 characters of
    // .NULL. as before.
    h->m_lOutputHeadings = true;
    ASSERT_TRUE(h->CreateFile());
    EXPECT_TRUE(bytes(QStringLiteral("head.txt"))
                    .startsWith("Company \"name\" Amount     On     Since      Notes     \r\n"
                                "Smith & \"Son        12.50 .T."))
        << bytes(QStringLiteral("head.txt")).toStdString();
}

TEST_F(TextOutput, FixedWidthDatesAndCountsPrintWhole)
{
    // A date column whose report column names a month bucket, and a count
    // over a text column in a summary: the cursor holds a date and a number
    // where the report columns declare text, and the file prints them so.
    makeCursor(QStringLiteral("Q_MIX"),
               {{"ONDATE", 'D', 8, 0, "Date", 8}, {"PROB", 'N', 3, 0, "Prob", 3}, {"CITY", 'N', 10, 0, "Cities", 10}},
               {{Value(QDate(2008, 7, 26)), Value(90.0), Value(2.0)}, {Value(QDate(2006, 3, 2)), Value(100.0), Value(15.0)}});
    set("ONDATE", u"cOutputType", Value(QStringLiteral("C")));
    set("CITY", u"cFieldType", Value(QStringLiteral("C")));
    auto t = writer<TWROutputText>(QStringLiteral("m.txt"));
    ASSERT_TRUE(t->CreateFile());
    // The date takes 10 characters, not the 8 of its field. The count is right-aligned in its 10
    // characters although its column is declared as text: alignment follows the value.
    EXPECT_EQ(bytes(QStringLiteral("m.txt")), QByteArray("07/26/2008  90          2\r\n03/02/2006 100         15\r\n"));
    auto d = writer<TWROutputDelimited>(QStringLiteral("m.csv"));
    ASSERT_TRUE(d->CreateFile());
    // Quoting follows the value as well, so the date and the count stand without quotes.
    EXPECT_EQ(bytes(QStringLiteral("m.csv")),
              QByteArray("\"Date\",\"Prob\",\"Cities\"\r\n07/26/2008,90,2\r\n03/02/2006,100,15\r\n"));
}

TEST_F(TextOutput, DelimitedTextThatSpreadsheetsWouldRunIsGuarded)
{
    // Text that begins with a formula character gets an apostrophe in front,
    // in text and memo columns alike; numbers and other text stay as they
    // are. The setting, or the report keyword, writes the values unguarded.
    makeCursor(QStringLiteral("Q_CSV"), {{"COMPANY", 'C', 10, 0, "Company", 10}, {"NOTE", 'M', 10, 0, "Note", 10},
                                         {"AMOUNT", 'N', 6, 0, "Amount", 6}},
               {{Value("=40+2"), Value(QStringLiteral("@SUM(A1)"), xb::Type::Memo), Value(-5.0)},
                {Value("  +1"), Value(QStringLiteral("-x"), xb::Type::Memo), Value(1.0)},
                {Value("a=b"), Value(QStringLiteral("\tcmd"), xb::Type::Memo), Value(2.0)}});
    // Leading blanks go first, then the first character is tested: "  +1" becomes '+1 with the
    // apostrophe. A tab at the start counts too, an equals sign inside the text does not, and the
    // number -5 keeps its plain form.
    const QByteArray guarded("\"Company\",\"Note\",\"Amount\"\r\n\"'=40+2\",\"'@SUM(A1)\",-5\r\n"
                             "\"'+1\",\"'-x\",1\r\n\"a=b\",\"'\tcmd\",2\r\n");
    const QByteArray plain("\"Company\",\"Note\",\"Amount\"\r\n\"=40+2\",\"@SUM(A1)\",-5\r\n"
                           "\"+1\",\"-x\",1\r\n\"a=b\",\"\tcmd\",2\r\n");
    auto w = writer<TWROutputDelimited>(QStringLiteral("g.csv"));
    ASSERT_TRUE(w->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("g.csv")), guarded);
    auto off = writer<TWROutputDelimited>(QStringLiteral("p.csv"));
    off->m_lFormulaGuard = false;
    ASSERT_TRUE(off->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("p.csv")), plain);
    auto keyword = writer<TWROutputDelimited>(QStringLiteral("k.csv"));
    // The keyword is found in lower case and on a line of its own among others, while
    // m_lFormulaGuard keeps its default.
    keyword->m_cReportProp = QStringLiteral("SHOWFILTER\r\nnoformulaguard\r\n");
    ASSERT_TRUE(keyword->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("k.csv")), plain);
}

TEST_F(TextOutput, EmptyCursorGivesHeadingOnlyOrEmptyFile)
{
    makeContacts(false);
    auto d = writer<TWROutputDelimited>(QStringLiteral("e.csv"));
    ASSERT_TRUE(d->CreateFile());
    // The delimited writer writes headings unless told otherwise, even with no rows; the
    // fixed-width writer needs m_lOutputHeadings for them, so its file below is empty.
    EXPECT_EQ(bytes(QStringLiteral("e.csv")), QByteArray("\"Company \"\"name\"\"\",\"Amount\",\"On\",\"Since\",\"Notes\"\r\n"));
    auto t = writer<TWROutputText>(QStringLiteral("e.txt"));
    ASSERT_TRUE(t->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("e.txt")), QByteArray());
}

TEST_F(TextOutput, ColumnListLeavesOutHiddenPictureAndUnwantedMemoColumns)
{
    // HIDDEN differs from A only in its 0 for the width and NOTOUT drops out by the 0 in its last
    // place. PIC goes because of its type, and MEMO stays until memos are switched off.
    makeCursor(QStringLiteral("Q_RESULT"),
               {{"A", 'C', 5, 0, "A", 5},
                {"HIDDEN", 'C', 5, 0, "H", 0},
                {"NOTOUT", 'C', 5, 0, "N", 5, 0, false, 0},
                {"PIC", 'G', 4, 0, "P", 5},
                {"MEMO", 'M', 4, 0, "M", 5},
                {"GRP", 'C', 5, 0, "G", 5, 1, true, 2}},
               {});
    // Building the list needs no output file, so the writer gets no name.
    auto w = writer<TWROutput>(QString());
    w->CreateFieldList();
    EXPECT_EQ(w->m_cFields, QStringLiteral("A,MEMO,GRP"));
    w->m_lIncludeMemoFields = false;
    // The list is built anew on each call, not added to, so one writer can serve for all three
    // checks.
    w->CreateFieldList();
    EXPECT_EQ(w->m_cFields, QStringLiteral("A,GRP"));
    w->m_lSummary = true; // a grouped column asks for its count
    w->CreateFieldList();
    // The count is listed by the switch and the grouped column alone; this cursor was built
    // without such a field.
    EXPECT_EQ(w->m_cFields, QStringLiteral("A,GRP,GROUPCOUNT"));
    EXPECT_TRUE(xb::currentSession().current().filter().isEmpty()); // no cross-tab, no filter
}

TEST_F(TextOutput, SummaryWithGroupCountEndsEveryLineWithTheCount)
{
    makeCursor(QStringLiteral("Q_SUMMARY"),
               {{"REGION", 'C', 6, 0, "Region", 6, 1, true}, {"SALES", 'N', 8, 2, "Sales", 8},
                {"GROUPCOUNT", 'N', 5, 0, "", 5, 0, false, -1}},
               {{Value(QStringLiteral("East")), Value(100.25), Value(3.0)},
                {Value(QStringLiteral("West")), Value(7.0), Value(12.0)}});
    auto w = writer<TWROutputDelimited>(QStringLiteral("s.csv"), true);
    ASSERT_TRUE(w->CreateFile());
    // CreateFile() turns this on itself, from the summary flag and the grouped REGION column.
    EXPECT_TRUE(w->m_lShowGroupCount);
    // The count column has no caption of its own, so the heading "Count" comes from the writer.
    EXPECT_EQ(bytes(QStringLiteral("s.csv")),
              QByteArray("\"Region\",\"Sales\",\"Count\"\r\n\"East\",100.25,3\r\n\"West\",7.00,12\r\n"));
    auto t = writer<TWROutputText>(QStringLiteral("s.txt"), true);
    ASSERT_TRUE(t->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("s.txt")), QByteArray("East     100.25     3\r\nWest       7.00    12\r\n"));
    // Without the summary there is no count column.
    auto plain = writer<TWROutputDelimited>(QStringLiteral("p.csv"), false);
    ASSERT_TRUE(plain->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("p.csv")), QByteArray("\"Region\",\"Sales\"\r\n\"East\",100.25\r\n\"West\",7.00\r\n"));
}

TEST_F(TextOutput, CrossTabShowsOnlyDataRowsUntilTheWriterIsReleased)
{
    const auto row = [](const char* sort, const char* r, const char* c, double v) {
        return QList<Value>{Value(QString::fromLatin1(sort)), Value(QString::fromLatin1(r)),
                            Value(QString::fromLatin1(c)), Value(v)};
    };
    // Two of the seven rows are data: Ann in Jan and Bob in Feb. The others are a totals column, a
    // subtotal row, a blank row, the totals row and a column whose name merely begins with
    // "Totals", which is left out as well.
    makeCursor(QStringLiteral("Q_XTAB"),
               {{"_SORT", 'C', 1, 0, "", 0, 0, false, -1},
                {"ROWF", 'C', 14, 0, "Rep", 14, 2},
                {"COLF", 'C', 8, 0, "Month", 8, 3},
                {"VAL", 'N', 6, 0, "Value", 6}},
               {row("1", "Ann", "Jan", 1), row("1", "Ann", "Totals", 9), row("1", "Bob", "Feb", 2),
                row("1", "Bob Subtotal", "Feb", 3), row("8", "", "", 0), row("9", "Totals", "Jan", 4),
                row("1", "Cy", "TotalsX", 5)});
    {
        auto w = writer<TWROutputDelimited>(QStringLiteral("x.csv"));
        ASSERT_TRUE(w->CreateFile());
        EXPECT_EQ(bytes(QStringLiteral("x.csv")), QByteArray("\"Rep\",\"Month\",\"Value\"\r\n\"Ann\",\"Jan\",1\r\n"
                                                             "\"Bob\",\"Feb\",2\r\n"));
        // The filter outlives CreateFile() and is taken off by Release(). Code that reads the
        // cursor in between sees the data rows only.
        EXPECT_FALSE(xb::currentSession().current().filter().isEmpty());
        w->Release();
    }
    xb::WorkArea& a = xb::currentSession().current();
    EXPECT_TRUE(a.filter().isEmpty());
    int visible = 0;
    // The callback returns true to go on to the next row, so the count covers every row the filter
    // lets through.
    a.scan([&] { return ++visible, true; });
    EXPECT_EQ(visible, 7);
}

TEST_F(TextOutput, FileThatCannotBeWrittenFailsTheStep)
{
    makeContacts();
    const QString denied = TWROutput::deniedText();
    // Every string contains the empty string, so the comparison with this text below would tell
    // nothing if it were empty.
    ASSERT_FALSE(denied.isEmpty());
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // The four failures are a missing folder, a folder in place of a file, a device that opens but
    // refuses each write as if the disk were full, and no name at all.
    const QString targets[] = {dir.filePath(QStringLiteral("no/such/folder/out.csv")), dir.filePath(QStringLiteral("folder")),
                               QStringLiteral("/dev/full"), QString()};
    for (const QString& target : targets) {
        for (bool delimited : {true, false}) {
            xb::Ref<TWROutputFile> w = delimited ? xb::Ref<TWROutputFile>(writer<TWROutputDelimited>(QString()))
                                                 : xb::Ref<TWROutputFile>(writer<TWROutputText>(QString()));
            // Set directly, so that the absolute and the empty names reach the writer as they are.
            w->m_cOutputFileName = target;
            EXPECT_FALSE(w->CreateFile()) << target.toStdString();
            // The file and the system's reason; "another program" only for
            // a file the system refuses.
            EXPECT_TRUE(w->m_cErrorMessage.contains(target)) << w->m_cErrorMessage.toStdString();
            // For the empty target the check above holds for any message, so this one has to catch
            // a missing reason.
            EXPECT_FALSE(w->m_cErrorMessage.isEmpty());
            EXPECT_FALSE(w->m_cErrorMessage.contains(denied)) << w->m_cErrorMessage.toStdString();
        }
    }
}

TEST_F(TextOutput, ErrorInsideAStepFailsItWithTheReason)
{
    // A column field that is no name makes the cross-tab filter fail.
    makeCursor(QStringLiteral("Q_XTAB"),
               {{"_SORT", 'C', 1, 0, "", 0, 0, false, -1}, {"COLF", 'C', 8, 0, "Month", 8, 3}},
               {{Value("1"), Value("Jan")}});
    xb::setProperty(fields->Item(Value(1)).toObject(), u"cCursorFieldName", Value("BAD \"NAME"));
    for (bool delimited : {true, false}) {
        xb::Ref<TWROutputCopyTo> w = delimited ? xb::Ref<TWROutputCopyTo>(writer<TWROutputDelimited>(QStringLiteral("b.csv")))
                                               : xb::Ref<TWROutputCopyTo>(writer<TWROutputCopyTo>(QString()));
        EXPECT_FALSE(w->CreateFile());
        EXPECT_FALSE(w->m_cErrorMessage.isEmpty());
        // The filter failed, not the file, so the message must not blame the file access.
        EXPECT_FALSE(w->m_cErrorMessage.startsWith(TWROutput::deniedText()));
    }
}

TEST_F(TextOutput, CharactersOutsideTheCodePageBecomeQuestionMarksAndAreCounted)
{
    // Cursors hold Windows-1252 text; captions come from the dictionary
    // and may hold any character.
    makeCursor(QStringLiteral("Q_TEXT"), {{"NAME", 'C', 12, 0, "Naïve Ω 😀", 12}},
               {{Value(QString::fromUtf8("Zoë €"))}});
    auto logger = xb::create<TWLogger>();
    logger->m_cLogFile = dir.filePath(QStringLiteral("DIAGNOSTIC.TXT"));
    logger->m_lLoggingEnabled = true;
    // The logger is handed over as the public variable oLogger. It is set back to null at the end,
    // as its log file lies in this test's temporary folder.
    TWSetPublic(QStringLiteral("oLogger"), Value(logger));
    auto w = writer<TWROutputDelimited>(QStringLiteral("cp.csv"));
    ASSERT_TRUE(w->CreateFile());
    // In Windows-1252 ï, ë and € are the single bytes EF, EB and 80. Ω and the emoji have no place
    // there; the emoji is two UTF-16 units but gives one question mark and counts once, which
    // makes 2.
    EXPECT_EQ(bytes(QStringLiteral("cp.csv")), QByteArray("\"Na\xEFve ? ?\"\r\n\"Zo\xEB \x80\"\r\n"));
    EXPECT_EQ(w->m_nReplacedCharacters, 2);
    EXPECT_TRUE(bytes(QStringLiteral("DIAGNOSTIC.TXT")).contains("2 characters"));

    auto u = writer<TWROutputDelimited>(QStringLiteral("utf8.csv"));
    u->m_lUTF8 = true;
    ASSERT_TRUE(u->CreateFile());
    EXPECT_EQ(bytes(QStringLiteral("utf8.csv")), QString::fromUtf8("\"Naïve Ω 😀\"\r\n\"Zoë €\"\r\n").toUtf8());
    EXPECT_EQ(u->m_nReplacedCharacters, 0);
    TWSetPublic(QStringLiteral("oLogger"), Value::null());
}

TEST(OutputTotals, LowestAndHighestStartFromTheFirstValue)
{
    // The first two cases fail if the running value starts from 0: the lowest of 5, 3 and 8 would
    // be 0, and so would the highest of -5, -3 and -8. With no values the lowest is null, not 0,
    // and type N stays 0 whatever is added.
    const struct {
        const char* type;
        QList<double> values;
        Value expected;
    } cases[] = {
        {"L", {5, 3, 8}, Value(3.0)},   {"H", {-5, -3, -8}, Value(-3.0)}, {"L", {}, Value::null()},
        {"S", {1, 2, 3.5}, Value(6.5)}, {"A", {1, 2, 6}, Value(3.0)},     {"C", {4, 4}, Value(2.0)},
        {"N", {1}, Value(0.0)},
    };
    for (const auto& c : cases) {
        TWROutputTotal t(QString::fromLatin1(c.type));
        for (double v : c.values)
            t.add(Value(v));
        // Were it counted, the average of 1, 2 and 6 would be 9 / 4 = 2.25 instead of 3, and the
        // count of two values 3.
        t.add(Value::null()); // nulls are not counted
        EXPECT_EQ(t.value().isNull(), c.expected.isNull()) << c.type;
        if (!c.expected.isNull()) {
            EXPECT_DOUBLE_EQ(t.value().toDouble(), c.expected.toDouble()) << c.type;
        }
    }
    // The highest also works on dates and keeps their type; the later date comes first here, so
    // simply taking the last value would fail.
    TWROutputTotal dates(QStringLiteral("H"));
    dates.add(Value(QDate(2020, 1, 2)));
    dates.add(Value(QDate(2019, 5, 5)));
    EXPECT_EQ(dates.value().toDate(), QDate(2020, 1, 2));
}

} // namespace

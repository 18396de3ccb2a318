/*
 * Checks the password cipher against worked codes and round trips, then drives a utility object
 * through value conversions, address checks, shell and disk calls, the wait message and width
 * estimates. The cipher tests call free functions, and one of them sends the stored text through a
 * real table file. Several tests replace program-wide hooks, such as the process launcher, the
 * message presenter and the public error object, with local lambdas or objects. Each of these
 * hooks has to be taken out again before its test ends, because it refers to local variables of
 * that test.
 */
#include "platform/os/system.h"
#include "platform/runtime/cp1252.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twutility.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QCursor>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/lang/settings.h"

using xb::Value;

namespace {
// Builds a text from character codes, so that expected cipher results and raw bytes can be written
// as numbers, zero included.
QString chars(std::initializer_list<int> codes)
{
    QString s;
    for (int c : codes)
        s += QChar(c);
    return s;
}
// Collects the errors raised through the object's chain instead of asking.
class Recorder : public QObject {
    Q_OBJECT
public:
    // The numbers stay in the order in which they were raised, so a test can compare the whole
    // list.
    QList<int> errors;
    // Q_INVOKABLE lets the method be called by its name through Qt's meta-object. It keeps the
    // number only and answers "Continue", so no question is put to a user.
    Q_INVOKABLE QString ErrorHandler(int n, const QString&, int) { errors << n; return QStringLiteral("Continue"); }
};
} // namespace

// Positions count from 1: 'a' under 'k' is 97 + 107 + 1 = 205. A larger sum loses 255, so code 200
// under '~' is 200 + 126 + 1 = 327 and is stored as 72. Reading goes the other way and adds 255 to
// a result below 1: code 10 at position 2 under 'k' is 10 - 107 - 2 = -99, which becomes 156.
TEST(Cipher, StoredFormatVectors)
{
    // code = plain + key + position, cut at 255
    EXPECT_EQ(TWEncrypt("abc", "k"), chars({205, 207, 209}));
    // The key starts over when it is used up: 'c' at position 3 takes 'k' again, 99 + 107 + 3 =
    // 209.
    EXPECT_EQ(TWEncrypt("abcd", "kl"), chars({205, 208, 209, 212}));
    // A key longer than the text is used only as far as the text goes.
    EXPECT_EQ(TWEncrypt("ab", "klmnop"), chars({205, 208}));
    // The last sum is 126 + 126 + 3 = 255, the highest code that is stored without wrapping.
    EXPECT_EQ(TWEncrypt("~~~", "~"), chars({253, 254, 255}));
    // Sums above 255 wrap around into 1..255 instead of being cut at 255.
    EXPECT_EQ(TWEncrypt(chars({200, 201}), "~"), chars({72, 74}));
    const QStringList passwords = {"secret", "Pa55 w0rd", "x", ""};
    for (const QString& p : passwords) {
        EXPECT_EQ(TWDecrypt(TWEncrypt(p, "SUPERVISOR"), "SUPERVISOR"), p) << p.toStdString();
        // The same text and key give the same result each time, so nothing random goes into the
        // cipher.
        EXPECT_EQ(TWEncrypt(p, "SUPERVISOR"), TWEncrypt(p, "SUPERVISOR"));
        // The stored text is as long as the plain one, and an empty password stays empty.
        EXPECT_EQ(TWEncrypt(p, "k").size(), p.size());
    }
    // A cipher character not above key + position was wrapped around.
    EXPECT_EQ(TWDecrypt(chars({'k' + 1, 10}), "k"), QString::fromUtf8("\u00ff\u0153")); // codes 255 and 156
    // An empty key still returns, and the text still reads back.
    EXPECT_EQ(TWDecrypt(TWEncrypt("abc", ""), ""), "abc");
    // Blanks that pad a field decipher to blanks.
    EXPECT_EQ(TWDecrypt(TWEncrypt("pw        ", "USER      "), "USER      ").trimmed(), "pw");
}

TEST(Cipher, EveryTextReadsBackAndStoredValuesStayReadable)
{
    // Every code of the code page, at positions past 255, under keys of high
    // codes, an empty key and user names padded as the users table pads them.
    QString all;
    // Starts at 1 because the cipher works with codes 1 to 255 and zero is not one of them.
    for (int c = 1; c < 256; ++c)
        all += xb::cp1252Char(uchar(c));
    // 255 characters taken 8 times make 2040 positions, so a sum can pass 255 several times over
    // and a single subtraction would not bring it back into range.
    const QString longText = all.repeated(8);
    const QStringList keys = {"", "k", "SUPERVISOR          ", QString(40, QChar(0xFF)), all,
                              QString::fromUtf8("Jürgen €М")};
    for (const QString& key : keys) {
        for (const QString& text : {all, longText, QString::fromUtf8("päss €’ÿ"), QString(60, u' ')}) {
            const QString stored = TWEncrypt(text, key);
            // Stops the test at the first wrong length, which would make the comparisons after it
            // meaningless.
            ASSERT_EQ(stored.size(), text.size());
            EXPECT_EQ(TWDecrypt(stored, key), text) << key.toStdString();
            for (QChar c : stored)
                ASSERT_GT(xb::cp1252Code(c), 0) << "a code the code page and the stores can hold";
        }
    }
    // Values the cipher has always stored (every sum at most 255) are stored
    // and read exactly as before.
    const auto storedBefore = [](const QString& text, const QString& key) {
        // Works out the plain sum without wrapping. An empty result tells the caller that some sum
        // went past 255 and the pair cannot be compared. The key must not be empty, because its
        // size is the divisor for the position.
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int code = text[i].unicode() + key[i % key.size()].unicode() + int(i + 1);
            if (code > 255)
                return QString();
            out += QChar(code);
        }
        return out;
    };
    // Counts the pairs that were really compared. Pairs with a sum above 255 are skipped, so
    // without the check at the end the test could pass having compared next to nothing.
    int compared = 0;
    for (const QString& key : {QString("ADMIN"), QString("SUPERVISOR          "), QString("a"), QString("~~")}) {
        for (const QString& text : {QString("secret"), QString("Pa55 w0rd    "), QString("zzzzzzzzzzzzzzzzzzzz"),
                                    QString(60, u' ')}) {
            const QString before = storedBefore(text, key);
            if (before.isEmpty())
                continue;
            ++compared;
            // TWEncrypt gives the characters of the code page, while storedBefore gives the bare
            // codes. The two differ between 128 and 159, for example code 128 is the euro sign, so
            // each character is turned back into its code first.
            QString viaCodes;
            for (QChar c : TWEncrypt(text, key))
                viaCodes += QChar(xb::cp1252Code(c));
            EXPECT_EQ(viaCodes, before) << text.toStdString();
            // Reading must also accept the bare codes as characters, not only the characters the
            // code page has for them.
            EXPECT_EQ(TWDecrypt(before, key), text) << text.toStdString();
        }
    }
    EXPECT_GT(compared, 8);
    // A character no single byte holds is refused, not stored corrupted.
    EXPECT_THROW(TWEncrypt(QString::fromUtf8("Пароль"), "k"), xb::Error);
}

TEST(Cipher, AStoredPasswordReadsBackThroughATable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users.dbf");
    // The blanks are part of the key. They take part in the sums and set where the key starts
    // over, so writing and reading need the same padded name.
    const QString user = QStringLiteral("SUPERVISOR          ");
    const QStringList passwords = {QString::fromUtf8("ÿþýü high"), QStringLiteral("plain"),
                                   QString::fromUtf8("€’œ and more text to pass position 40")};
    {
        // The inner block lets go of this table before the file is opened again, so the check
        // below reads what was written to disk.
        xb::TablePtr t = xb::Table::create(path, {{"PASSWORD", 'C', 60}});
        // The password is padded to the field width of 60 before it is enciphered. Blanks added
        // afterwards would be read as cipher codes and come back as other characters; this way
        // they come back as blanks and are trimmed.
        for (const QString& p : passwords)
            t->append({Value(TWEncrypt(p.leftJustified(60), user))});
    }
    xb::TablePtr t = xb::Table::open(path);
    // Records count from 1 and fields from 0, hence i + 1 beside field 0.
    for (int i = 0; i < passwords.size(); ++i)
        EXPECT_EQ(TWDecrypt(t->value(i + 1, 0).toString(), user).trimmed(), passwords[i]);
}

// A name that is not among the settings gives back the default passed with it.
TEST(Cipher, KeysAreSettingsWithTheirDefaults)
{
    EXPECT_EQ(TWCipherKey("NoSuchKeySetting", "DEFAULTKEY1"), "DEFAULTKEY1");
}

// Text goes into double quotes unless it holds one, then into single quotes, then into brackets.
// When it holds all three kinds, it is cut at the double quote and joined with plus signs.
// Trailing blanks are dropped. Hours follow the 12-hour clock, so 0:30 becomes 12:30 AM. Currency
// and null have no text form here and give an empty text.
TEST(Utility, DataTypeToString)
{
    TWUtility u;
    struct Case {
        Value v;
        QString text;
    } cases[] = {
        {Value("abc  "), "\"abc\""},
        {Value("it's"), "\"it's\""},
        {Value("say \"hi\""), "'say \"hi\"'"},
        {Value("it's \"x\""), "[it's \"x\"]"},
        {Value("a'b\"c]d"), "\"a'b\"+'\"'+\"c]d\""},
        {Value::emptyDate(), "{//}"},
        {Value::emptyDateTime(), "{//:}"},
        {Value(QDate(2026, 1, 5)), "{^2026-01-05}"},
        {Value(xb::makeDateTime(QDate(2026, 1, 5), 12, 30, 0)), "{^2026-01-05 12:30:00 PM}"},
        {Value(xb::makeDateTime(QDate(2026, 1, 5), 0, 30, 5)), "{^2026-01-05 12:30:05 AM}"},
        {Value(xb::makeDateTime(QDate(2026, 1, 5), 13, 1, 2)), "{^2026-01-05 01:01:02 PM}"},
        {Value(42), "42"},
        {Value(true), ".T."},
        {Value(false), ".F."},
        {Value(xb::Currency::fromDouble(1.5)), ""},
        {Value::null(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u.DataTypeToString(c.v), c.text) << c.text.toStdString();
}

TEST(Utility, StringToDataType)
{
    xb::SettingsScope settings;
    xb::langSettings().century = true;
    TWUtility u;
    EXPECT_TRUE(u.StringToDataType(Value("yes"), Value("L")).toBool());
    EXPECT_TRUE(u.StringToDataType(Value(".t."), Value("L")).toBool());
    EXPECT_FALSE(u.StringToDataType(Value("no"), Value("L")).toBool());
    // Text without a number gives zero and no error; in the next case the number at the start
    // counts and the unit after it is ignored.
    EXPECT_EQ(u.StringToDataType(Value("abc"), Value("N")).toDouble(), 0.0);
    EXPECT_EQ(u.StringToDataType(Value(" 12.5kg"), Value("N")).toDouble(), 12.5);
    // Only the type of the result is checked, so this case does not settle whether 7.9 is cut or
    // rounded.
    EXPECT_EQ(u.StringToDataType(Value("7.9"), Value("I")).typeLetter(), 'I');
    EXPECT_EQ(u.StringToDataType(Value("12/27/2026"), Value("D")).toDate(), QDate(2026, 12, 27));
    // A text that is no date gives the empty date.
    EXPECT_EQ(u.StringToDataType(Value("junk"), Value("D")).toDate(), QDate());
    EXPECT_EQ(u.StringToDataType(Value("12/27/2026 02:05:09 PM"), Value("T")).toDateTime(),
              xb::makeDateTime(QDate(2026, 12, 27), 14, 5, 9));
    EXPECT_EQ(u.StringToDataType(Value(5), Value("N")).toDouble(), 5.0); // already of the type

    Recorder rec;
    // The recorder lives on the stack, so the public name has to be released before this test
    // returns.
    TWSetPublic("oError", Value(&rec));
    // An unknown type letter raises error 11 and gives a false value.
    EXPECT_FALSE(u.StringToDataType(Value("x"), Value("Q")).toBool());
    EXPECT_EQ(rec.errors, QList<int>({11}));
    TWReleasePublic("oError");
}

TEST(Utility, ConversionsAndEmail)
{
    TWUtility u;
    // The lowest byte comes first: 0x10 is 16 and 0x27 is 39, so 16 + 39 * 256 = 10000. The
    // reverse pair below takes the highest byte first.
    EXPECT_EQ(u.Hex2Decimal(Value(chars({0x10, 0x27, 0, 0}))), 10000.0);
    // The fifth byte stands for 256 to the fourth power, 4294967296, which needs more than 32
    // bits. The size 8 is passed because the literal holds zero bytes.
    EXPECT_EQ(u.Hex2Decimal(Value::blob(QByteArray("\0\0\0\0\1\0\0\0", 8))), 4294967296.0);
    EXPECT_EQ(u.Decimal2Hex(Value(10000)), chars({0x10, 0x27, 0, 0}));
    EXPECT_EQ(u.ReverseHex2Decimal(Value(chars({0, 0, 0x27, 0x10}))), 10000.0);
    EXPECT_EQ(u.ReverseDecimal2Hex(Value(10000)), chars({0, 0, 0x27, 0x10}));

    // Encoding leaves the slash and the plus sign as they are; decoding turns a plus sign into a
    // blank.
    EXPECT_EQ(u.URLEncode(Value("a b/c")), "a%20b/c");
    EXPECT_EQ(u.URLEncode(Value("a+b")), "a+b");
    EXPECT_EQ(u.URLDecode(Value("a+b%20c")), "a b c");

    // Endings of two letters and far longer ones pass, and so does a numeric address in brackets.
    for (const char* ok : {"john.doe@example.com", "a_b-c@[10.0.0.1]", "x@mail.example.co", "x@example.info",
                           "x@example.museum", "x@example.photography"})
        EXPECT_TRUE(u.ValidateEmail(Value(ok))) << ok;
    // In turn these lack the at sign, hold a blank, have no point after the at sign, end in a
    // single letter, and have a number of four digits.
    for (const char* bad : {"john.example.com", "john doe@example.com", "x@example", "x@example.c",
                            "x@[1.2.3.4567]"})
        EXPECT_FALSE(u.ValidateEmail(Value(bad))) << bad;

    EXPECT_EQ(u.GetDateTime(Value(QDate(2026, 2, 3)), Value("14:05:06")).toDateTime(),
              xb::makeDateTime(QDate(2026, 2, 3), 14, 5, 6));
}

TEST(Utility, ShellDiskAndUser)
{
    TWUtility u;
    QStringList calls;
    // Notes each command line instead of starting a program, and reports success. It holds a
    // reference to calls, so it is removed again below.
    xb::setProcessLauncher([&](const QString& program, const QStringList& args, const QString&) {
        calls << program + " " + args.join(" ");
        return true;
    });
    QTemporaryDir dir;
    const QString file = dir.filePath("report.pdf");
    QFile(file).open(QIODevice::WriteOnly);
    // An empty file name gives -1 and starts nothing. Success is a value above 32, as with the
    // Windows function of that name.
    EXPECT_EQ(u.ShellExecute(Value("")), -1.0);
    EXPECT_GT(u.ShellExecute(Value(file)), 32.0);
    EXPECT_GT(u.ShellExecute(Value(file), Value("print")), 32.0);
    EXPECT_GT(u.ShellExecute(Value(file), Value("Print")), 32.0);
    // Exactly three launches are expected. The action is matched in any letter case, and the two
    // dashes keep lp from taking a file name that starts with a dash as an option.
    EXPECT_EQ(calls, QStringList({"xdg-open " + file, "lp -- " + file, "lp -- " + file}));
    xb::setProcessLauncher({});

    // For a network path the root is server and share with a closing backslash, whether or not a
    // folder follows.
    EXPECT_EQ(TWUtility::driveSpaceRoot("\\\\server\\share\\folder"), "\\\\server\\share\\");
    EXPECT_EQ(TWUtility::driveSpaceRoot("\\\\server\\share"), "\\\\server\\share\\");
    EXPECT_EQ(TWUtility::driveSpaceRoot("C"), "C:");
    EXPECT_EQ(TWUtility::driveSpaceRoot("c:\\data\\x"), "c:\\");
    EXPECT_GT(u.GetDriveSpace(Value(dir.path())), 0.0);
    EXPECT_GE(u.GetDriveSpace(Value(dir.path()), Value(true)), u.GetDriveSpace(Value(dir.path())));

    EXPECT_EQ(u.GetUserFromWindows(), xb::systemUserName().toUpper());
    // The link is asked for as .url but is made with the ending .lnk, as a symbolic link to the
    // file.
    EXPECT_TRUE(u.CreateShortcut(Value(dir.filePath("Report.url")), Value(file)));
    EXPECT_EQ(QFileInfo(dir.filePath("Report.lnk")).symLinkTarget(), file);
    EXPECT_FALSE(u.CreateShortcut(Value(""), Value(file)));
    xb::takeAssertionMessages();
    EXPECT_TRUE(u.IsDiskIn(Value("C")));
    EXPECT_EQ(u.ShortPath(Value(dir.filePath("missing"))), "");
    EXPECT_EQ(u.GetLongFileName(Value("C:\\no\\tilde")), "C:\\no\\tilde");
    // A number that was not registered as an address gives an empty text.
    EXPECT_EQ(u.GetStringFromPointer(Value(12345.0)), "");
    // The size 13 covers the zero byte and the four letters after it. Reading stops at the zero
    // byte, so those letters must not appear.
    const double address = TWRegisterPointerText(QByteArray("GoldMine\0rest", 13));
    EXPECT_EQ(u.GetStringFromPointer(Value(address)), "GoldMine");
    TWReleasePointerText(address);
}

TEST(Utility, PleaseWaitDoesNotStack)
{
    TWUtility u;
    QStringList shown;
    TWSetTransientMessagePresenter([&](const QString& t) { shown << t; });
    // Qt keeps override cursors on a stack. Starting from an empty one makes sure that the cursor
    // seen below was set by PleaseWait.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    u.PleaseWait(Value("Connecting"));
    u.PleaseWait(Value("Second"));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // One call has to undo both PleaseWait calls. Had the second pushed another cursor, one would
    // still be in force here.
    u.ClearPleaseWait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(u.m_nMousePointer, -1.0);
    u.ClearPleaseWait(); // without PleaseWait: nothing changes
    // The second text was not presented, the first clearing presented an empty text, and the
    // clearing without a wait presented nothing.
    EXPECT_EQ(shown, QStringList({"Connecting", ""}));
    u.PleaseWait();
    u.ClearPleaseWait();
    // Entries 0 and 1 come from the steps above, so 2 is the first text presented after them: the
    // default wording.
    EXPECT_EQ(shown.at(2), "Please wait...");
    TWSetTransientMessagePresenter({});
}

TEST(Utility, ExpressionWidths)
{
    TWUtility u;
    QFont f("Liberation Sans");
    f.setPointSizeF(10);
    const QFontMetricsF fm(f);
    const double avg = fm.averageCharWidth();
    const Value font("Liberation Sans"), size(10);
    // A numeric result that names no field is given room for 20 average characters.
    EXPECT_EQ(u.CalcExprWidth(Value("1+1"), font, size), std::ceil(20 * avg));
    EXPECT_EQ(u.CalcExprWidth(Value(".T."), font, size), std::ceil(fm.horizontalAdvance("N")));
    // A text result is measured as one N for each of its characters, here three.
    EXPECT_EQ(u.CalcExprWidth(Value("'abc'"), font, size), std::ceil(fm.horizontalAdvance("NNN")));
    xb::currentSession().createCursor("WIDTHS", {xb::FieldDef("AMOUNT", 'N', 8, 2)}, 0);
    // Gives the cursor a record, so that the field in the expression has a value to read.
    xb::currentSession().findAlias(u"WIDTHS")->appendBlank();
    // A table field counts with its declared width, 8, and not with the 20 used for other numbers.
    EXPECT_EQ(u.CalcExprWidth(Value("WIDTHS.AMOUNT"), font, size), std::ceil(8 * avg));
    xb::currentSession().closeAlias(u"WIDTHS");
    EXPECT_EQ(u.CalcObjectStyle(Value::null()), "N");
}

#include "test_twutility.moc"

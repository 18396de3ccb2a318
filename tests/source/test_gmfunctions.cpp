// The functions of GoldMine dictionary expressions over the sample
// installation: value lists, code conversions and mail texts.
#include "tests/source/goldminefixture.h"
#include "platform/os/paths.h"
#include "tests/source/dictionaryengine.h"

#include "platform/lang/evaluator.h"
#include "platform/sql/localsql.h"
#include "platform/table/table.h"
#include "programs/executesqlselect.h"
#include "programs/gmfunctions.h"
#include "twreports/twrmeta.h"
#include "twquery/twcondition.h"

#include <QObject>

using twtest::GoldMineFixture;
using xb::Value;

namespace {

// Walks the cursor from the top through its own work area, so the selected area stays as it was,
// but the cursor is left at its end. A cursor that is not open gives one marker entry instead of
// an empty list, so a comparison fails with the missing alias in its message.
QStringList column(const QString& alias, int col = 0)
{
    QStringList out;
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    if (!a)
        return {"<no cursor " + alias + ">"};
    for (a->goTop(); !a->eof(); a->skip(1))
        out << a->value(col).toString().trimmed();
    return out;
}

// An unused work area has no alias to ask for, so it yields an empty string that still compares
// cleanly.
QString selectedAlias() { return xb::currentSession().current().isUsed() ? xb::currentSession().current().alias() : QString(); }

} // namespace

// Connects to the full contact set before each test and gives the application a fresh dictionary
// as its oData. The functions under test take no connection or dictionary as a parameter; they
// find both through this shared state, and leave their results in cursors of the current session.
class GoldMineFunctions : public GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        m = makeConnection();
        // The manager is asked for the set by the value it lists, not by its display name, hence
        // the call to listedValue.
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        // The returned name is kept because dictField needs it to add rows later, even in the
        // middle of a test. An empty one means the dictionary was not made, and nothing after it
        // could work.
        dictionary = data.create(dir.filePath("repmeta.dbf"));
        ASSERT_FALSE(dictionary.isEmpty());
        xb::setProperty(app.get(), u"oData", data.value());
    }
    void dictField(const QString& name, const QList<std::pair<QString, Value>>& columns)
    {
        twtest::addDictionaryField(dictionary, name, columns);
    }
    QString dictionary;
    // The application must let go of oData before the base class takes the installation down,
    // because the engine is a member of this fixture and lives on only until the fixture is
    // destroyed.
    void TearDown() override
    {
        xb::setProperty(app.get(), u"oData", Value::null());
        GoldMineFixture::TearDown();
    }
    // Rows added to the contact set's CONTSUPP (the connection sees them).
    void addSupp(const QList<QList<std::pair<QString, Value>>>& rows)
    {
        // Looked up without regard to case, since the sample's file names need not be in upper
        // case on a case-sensitive file system.
        xb::TablePtr t = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, "CONTSUPP.DBF"));
        // Each row names just the columns it cares about; the others keep the blank that
        // appendBlank gave them.
        for (const auto& row : rows) {
            const int rec = t->appendBlank();
            for (const auto& [name, v] : row)
                t->setValue(rec, t->fieldIndex(name), v);
        }
        // Closed before a function under test reads the table, so this handle does not stay open
        // beside the connection's own.
        t->close();
    }
    // Set by SetUp from makeConnection and not deleted here.
    MyConnectionMgr* m = nullptr;
    twtest::DictionaryEngine data;
};

// These functions work on their arguments alone, so a plain TEST without the sample installation
// is enough.
TEST(GoldMineText, HtmlMailAndNotesBecomePlainText)
{
    // Text that is no HTML document comes back untouched, tags included. A document without a
    // complete body gives an empty string. In the fourth case both the BR and the line break
    // vanish, which joins "Jerry" and "say". Where a DIV has text, as in the fifth, the loose
    // "lead" outside is dropped and BR becomes a line break. The last shows curly quotes made
    // straight and a lone "<" kept as text.
    struct Case {
        QString in, out;
    } html[] = {
        {"plain <b>text</b>", "plain <b>text</b>"},
        {"<HTML><HEAD></HEAD>no body here</HTML>", ""},
        {"<html><head></head><body bgcolor=white>x</html>", ""},
        {"<HTML><HEAD></HEAD><BODY class=\"a\"><P>Tom &amp; Jerry<BR>\r\nsay &lt;hi&gt;</P></BODY></HTML>",
         "Tom & Jerrysay <hi>"},
        {"<HTML><HEAD></HEAD><body><DIV>&nbsp;</DIV>lead<DIV>One<BR>Two</DIV></body></HTML>", "One\r\nTwo"},
        {"<HTML><HEAD></HEAD><BODY>\r\n\r\n<b>a</b> &#8220;q&#8221; 1 &lt; 2 <unclosed</BODY></HTML>", "a \"q\" 1 < 2 <unclosed"},
    };
    for (const Case& c : html)
        EXPECT_EQ(StripHTMLCodes(Value(c.in)), c.out) << c.in.toStdString();
    // Null gives an empty string, not null, so callers can go on joining text.
    EXPECT_EQ(StripHTMLCodes(Value::null()), "");

    // The name stands between "(OC:" and the closing bracket; the marker matches in either case
    // and blanks around the name are dropped.
    EXPECT_EQ(GetContact("Meeting (OC:Ann Lee)"), "Ann Lee");
    EXPECT_EQ(GetContact("call back (oc: Bob)"), "Bob");
    EXPECT_EQ(GetContact("no other contact"), "");
    // Each line has fixed columns: a blank, three characters of code, a blank, then eight
    // characters of name. The flag picks which part is listed. Names keep their padding, so "TOM"
    // comes back followed by five blanks.
    EXPECT_EQ(GetAlerts(" ABC SALLY   x\r\n DEF TOM     y", false), "ABC, DEF");
    EXPECT_EQ(GetAlerts(" ABC SALLY   x\r\n DEF TOM     y", true), "SALLY   , TOM     ");
    // The second argument decides how the text is read. "B" and "Occasion" take the DESCRIPTION
    // line alone, while "A" returns everything. GetCategory likewise finds a category for "Bday"
    // and none for "A".
    const QString notes = "BEGIN:VEVENT\r\nCATEGORIES: Family\r\nBEGIN:X\r\nDESCRIPTION: Ann's birthday\r\nSUMMARY:x";
    EXPECT_EQ(HandleCalNotes(notes, "B"), "Ann's birthday");
    EXPECT_EQ(HandleCalNotes(notes, "Occasion"), "Ann's birthday");
    EXPECT_EQ(HandleCalNotes(notes, "A"), notes);
    EXPECT_EQ(GetCategory(notes, "Bday"), "Family");
    EXPECT_EQ(GetCategory(notes, "A"), "");
}

TEST(GoldMineText, MailboxMessages)
{
    // The body starts after the first empty line; the further blank lines before and after the
    // text are trimmed away.
    const QString plain = "From: a@b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\nHello there\r\n\r\n";
    EXPECT_EQ(GetMessageBody(plain), "Hello there");
    // Of two alternatives the plain part wins, so no tags need to be removed.
    const QString alt = "Content-Type: multipart/alternative; boundary=\"XX\"\r\n\r\n--XX\r\nContent-Type: text/plain\r\n\r\n"
                        "Plain part\r\n--XX\r\nContent-Type: text/html\r\n\r\n<HTML><HEAD></HEAD><BODY>H</BODY></HTML>\r\n--XX--";
    EXPECT_EQ(GetMessageBody(alt), "Plain part");
    // The alternatives are nested one level down under their own boundary. The search must go into
    // the inner parts and must not take the attachment, although that is text/plain too.
    const QString mixed = "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n\r\n--OUT\r\n"
                          "Content-Type: multipart/alternative; boundary=\"IN\"\r\n\r\n--IN\r\nContent-Type: text/plain\r\n\r\n"
                          "Inner plain\r\n--IN\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--IN--\r\n--OUT\r\n"
                          "Content-Type: text/plain; name=\"a.txt\"\r\n\r\nattachment\r\n--OUT--";
    EXPECT_EQ(GetMessageBody(mixed), "Inner plain");
    // With no plain part the HTML goes through tag removal; the TITLE lies outside the body and is
    // lost.
    const QString html = "Content-Type: text/html\r\n\r\n<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><B>Bold</B> news</BODY></HTML>";
    EXPECT_EQ(GetMessageBody(html), "Bold news");
    EXPECT_EQ(GetMessageBody("no headers at all"), "no headers at all");

    // Known mailbox names are translated, and a name without a translation comes back as it is.
    EXPECT_EQ(GetMessageFolder("X-GM-INBOX"), "Inbox");
    EXPECT_EQ(GetMessageFolder("X-GM-TD-SETTINGS"), "MyGoldMine Settings");
    EXPECT_EQ(GetMessageFolder("X-GM-ARCHIVE"), "X-GM-ARCHIVE");
    // The display name is preferred, without its quotes and apostrophes. A bare address stands for
    // itself, and a display name that is really a group marker gives way to the address in
    // brackets.
    EXPECT_EQ(GetMessageAddress("\"Ann O'Lee\" <ann@x.example>"), "Ann OLee");
    EXPECT_EQ(GetMessageAddress("ann@x.example"), "ann@x.example");
    EXPECT_EQ(GetMessageAddress("--X-GM-GROUP <sales@x.example>"), "sales@x.example");
}

// GetHistLookup is given the record type and the field name but not the code, which it reads from
// the current row of the selected cursor. The test therefore appends one row to HIST per case and
// asks at once.
TEST_F(GoldMineFunctions, LookupsTranslateActivityAndResultCodes)
{
    xb::FieldDef type, act, res;
    type.name = "RECTYPE";
    type.width = 3;
    act.name = "ACTVCODE";
    act.width = 3;
    res.name = "RESULTCODE";
    res.width = 3;
    xb::currentSession().createCursor("HIST", {type, act, res}, 0);
    xb::WorkArea& h = xb::currentSession().current();
    // The same field is looked up in different lists depending on the record type. A code that is
    // not listed, such as ZZZ, or a type without a list, such as Q, returns the code itself.
    struct Case {
        const char *rectype, *actv, *result;
        const char *field, *expected;
    } cases[] = {
        {"C", "CAL", "NOA", "ACTVCODE", "Call back"},
        {"C", "CAL", "NOA", "RESULTCODE", "No answer"},
        {"CC", "INF", "", "ACTVCODE", "INF"}, // an entry without "//" comes back whole
        {"C", "ZZZ", "", "ACTVCODE", "ZZZ"},
        {"L", "LIT", "FRM", "ACTVCODE", "Literature request"},
        {"L", "LIT", "FRM", "RESULTCODE", "Form returned"},
        {"S", "SAL", "COM", "RESULTCODE", "Closed"},
        {"Q", "SAL", "", "ACTVCODE", "SAL"},
    };
    for (const Case& c : cases) {
        // The appended row becomes the current one, so this must come before the lookup.
        h.appendValues({Value(c.rectype), Value(c.actv), Value(c.result)});
        EXPECT_EQ(GetHistLookup(c.rectype, c.field).toString(), c.expected) << c.rectype << " " << c.field;
        EXPECT_EQ(selectedAlias(), "HIST") << "the selected work area is kept";
    }
    h.appendValues({Value("C"), Value(""), Value("")});
    const QString blank = GetHistLookup("C", "ACTVCODE").toString();
    EXPECT_EQ(blank.trimmed(), "");
    // The expected width is read from the lookup table itself: a blank code gives blanks as wide
    // as ENTRY, which keeps a result column from shrinking.
    xb::TablePtr lookup = xb::Table::open(xb::findFileNoCase(gm.commonDir, "LOOKUP.DBF"));
    for (const xb::FieldDef& f : lookup->fields())
        if (f.name == "ENTRY") {
            EXPECT_EQ(blank.size(), f.width);
        }

    // Inside the local SQL engine, over every row.
    xb::sql::executeSelect(u"select GetMessageFolder('X-GM-' + 'INBOX') as F, GetContact('x (OC:' + RECTYPE + ')') as C "
                           u"from HIST into cursor OUT");
    EXPECT_EQ(column("OUT", 0).first(), "Inbox");
    // The first row has record type C, so the expression builds an "(OC:" text around it and
    // GetContact takes the C out again.
    EXPECT_EQ(column("OUT", 1).first(), "C");
}

TEST_F(GoldMineFunctions, TheSingleContactSetLooksUpInTheCommonFolder)
{
    ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.smallSetName)), Value(true)));
    EXPECT_EQ(GetLookup("'DEM'", "MAPPTACTCDV").toString(), "Demonstration");
    // An open LOOKUP could still answer, so it is closed to force the next call to open it again.
    xb::currentSession().closeAlias(u"LOOKUP");
    myApp()->setNHandle(-1); // the common folder could not be reached
    EXPECT_EQ(GetLookup("'DEM'", "MAPPTACTCDV").toString(), "DEM") << "no lookup: the code as it was";
}

// The expected companies are read straight from CONTACT1 and compared with what GetReferral
// returns, once for an account number with an apostrophe and once for another.
TEST_F(GoldMineFunctions, ReferralsAreReadOnceAndQuotedSafely)
{
    xb::TablePtr c1 = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, "CONTACT1.DBF"));
    QString quoted, quotedCompany, plainAccount, plainCompany;
    for (int r = 1; r <= c1->recordCount(); ++r) {
        // The account number is a key and stays untrimmed; the company is trimmed because only its
        // text is compared.
        const QString acc = c1->value(r, c1->fieldIndex(u"ACCOUNTNO")).toString();
        const QString company = c1->value(r, c1->fieldIndex(u"COMPANY")).toString().trimmed();
        if (acc.contains('\'') && quoted.isEmpty()) {
            quoted = acc;
            quotedCompany = company;
        } else if (plainAccount.isEmpty()) {
            plainAccount = acc;
            plainCompany = company;
        }
    }
    c1->close();
    ASSERT_FALSE(quoted.isEmpty()) << "the sample has an account number with an apostrophe";
    EXPECT_EQ(GetReferral(quoted, "COMPANY").toString().trimmed(), quotedCompany);
    EXPECT_EQ(GetReferral(plainAccount, "COMPANY").toString().trimmed(), plainCompany);
    EXPECT_EQ(GetReferral(plainAccount, "CITY").isNull(), false);
    // An unknown account gives a blank value, while a second argument that is no field name gives
    // null, so the two outcomes can be told apart.
    EXPECT_EQ(GetReferral("NO SUCH ACCOUNT", "COMPANY").toString().trimmed(), "");
    EXPECT_TRUE(GetReferral(plainAccount, "COMPANY) from X --").isNull());
}

TEST_F(GoldMineFunctions, DetailValuesAndDatesFromContsupp)
{
    // Two equal Mobile rows must collapse into one value. In the Z rows the date follows eight
    // filler characters as year, month and day. 2008063A is not a number and 20081340 has a
    // thirteenth month, so neither is a date.
    addSupp({
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("Phone")}, {"TITLE", Value("Mobile")}},
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("Phone")}, {"TITLE", Value("Mobile")}},
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("Phones")}, {"TITLE", Value("Desk")}},
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("O'Brien")}, {"TITLE", Value("Quoted")}},
        {{"RECTYPE", Value("Z")}, {"CITY", Value("xxxxxxxx20080630")}},
        {{"RECTYPE", Value("Z")}, {"CITY", Value("xxxxxxxx2008063A")}},
        {{"RECTYPE", Value("Z")}, {"CITY", Value("xxxxxxxx20081340")}},
        {{"RECTYPE", Value("Z")}, {"CITY", Value("xxxxxxxx20070101")}},
    });
    EXPECT_TRUE(GetDetailsValue("XXPHONE.TITLE", "Phone"));
    EXPECT_EQ(selectedAlias(), "_VALUES2");
    EXPECT_EQ(column("_VALUES2"), QStringList{"Mobile"}) << "Phones is read on the server and dropped here";
    // The intermediate server result is closed once the final cursor has been made from it.
    EXPECT_FALSE(xb::currentSession().findAlias(u"_VALUES1"));
    EXPECT_TRUE(GetDetailsValue("XXBRIEN.TITLE", "O'Brien"));
    EXPECT_EQ(column("_VALUES2"), QStringList{"Quoted"});

    EXPECT_TRUE(GetContSuppDate("Z", ""));
    EXPECT_EQ(selectedAlias(), "_VALUES1");
    xb::WorkArea& dates = xb::currentSession().current();
    // Kept as values rather than text, so that an empty date can be told from a real one.
    QList<Value> got;
    for (dates.goTop(); !dates.eof(); dates.skip(1))
        got << dates.value(0);
    // Four rows give three values, because both unreadable dates become the same empty date. The
    // indexes below depend on this count.
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(got[0].isEmpty()) << "values that are no date list first as the empty date";
    EXPECT_EQ(got[1].toDate(), QDate(2007, 1, 1));
    EXPECT_EQ(got[2].toDate(), QDate(2008, 6, 30));
    // Pasted in unquoted, this argument would also select the P rows added above.
    EXPECT_TRUE(GetContSuppDate("Z' or RECTYPE='P", ""));
    EXPECT_EQ(xb::currentSession().current().recordCount(), 0) << "the record type stays one literal";
}

TEST_F(GoldMineFunctions, ContsuppValuesWithTheirConversion)
{
    addSupp({
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("Web")}, {"TITLE", Value("b")}},
        {{"RECTYPE", Value("P")}, {"CONTACT", Value("Web")}, {"TITLE", Value("a")}},
    });
    ASSERT_TRUE(GetContSupp("TITLE", "CONTACT = 'Web'"));
    QStringList values = column(selectedAlias());
    // The order of the values is not promised, so they are sorted before comparing.
    values.sort();
    EXPECT_EQ(values, (QStringList{"a", "b"}));
    ASSERT_TRUE(GetContSupp("CONTSUPP.TITLE", "CONTACT = 'Web'"));
    EXPECT_EQ(selectedAlias(), "_VALUES2");
    // An output expression in the dictionary adds one more step and one more cursor: "a" becomes
    // "A!" and is filled with blanks to six characters.
    dictField("CONTSUPP.TITLE", {{"OUTPUTEXPR", Value("upper(trim(CONTSUPP.TITLE)) + '!'")}, {"OUTPUTLEN", Value(6.0)}});
    ASSERT_TRUE(GetContSupp("TITLE", "CONTACT = 'Web'"));
    EXPECT_EQ(selectedAlias(), "_VALUES3");
    values = column("_VALUES3");
    values.sort();
    EXPECT_EQ(values, (QStringList{"A!", "B!"}));
    EXPECT_EQ(xb::currentSession().current().value(0).toString().size(), 6) << "padded to the output length";
    EXPECT_FALSE(xb::currentSession().findAlias(u"_VALUES2"));

    // A field that is no column of CONTSUPP never reaches the statement.
    xb::currentSession().closeAlias(u"_VALUES3");
    // The call still reports success, so only the absence of both cursors shows that nothing was
    // read.
    EXPECT_TRUE(GetContSupp("TITLE from CONTACT1 --", "1=1"));
    EXPECT_FALSE(xb::currentSession().findAlias(u"_VALUES1"));
    EXPECT_FALSE(xb::currentSession().findAlias(u"_VALUES2"));
}

TEST_F(GoldMineFunctions, OpportunityValuesFromTheCommonFolder)
{
    ASSERT_TRUE(GetOPMgrField("STAGE", "OPMGR", "", ""));
    QStringList stages = column("_VALUES");
    EXPECT_FALSE(stages.isEmpty());
    EXPECT_FALSE(stages.contains(""));
    // An expression that blanks a value drops its row.
    const QString first = stages.first();
    // The literal helper quotes the stage for use inside the expression, whatever characters the
    // sample's stage contains.
    ASSERT_TRUE(GetOPMgrField("STAGE", "OPMGR", "", "iif(STAGE = " + TWTextLiteral(first) + ", '', STAGE)"));
    stages = column("_VALUES");
    EXPECT_FALSE(stages.contains(first));
    // A table argument that is not a plain name is refused with false.
    EXPECT_FALSE(GetOPMgrField("STAGE", "OPMGR; drop", "", ""));
    myApp()->setNHandle(0);
    TWReleasePublic("oConnection"); // no manager: the common folder cannot be reached
    EXPECT_FALSE(GetOPMgrField("STAGE", "OPMGR", "", ""));
}

TEST_F(GoldMineFunctions, EnumerationsComeFromTheDictionary)
{
    // Each line holds a code and its description. The second line shows that the split is made at
    // the blank-hyphen-blank and not at the first hyphen, and a line without a separator is its
    // own description.
    dictField("CONTACT1.KEY5", {{"USER", Value("A - Apple\r\n-1 - Minus one\r\nPlain")}});
    ASSERT_TRUE(EnumCursor("CONTACT1.KEY5"));
    EXPECT_EQ(selectedAlias(), "_TEMP");
    EXPECT_EQ(column("_TEMP"), (QStringList{"Apple", "Minus one", "Plain"}));

    dictField("CONTHIST.RECTYPE", {{"USER", Value("CC - Completed call\r\nA - Appointment")}});
    xb::FieldDef r;
    r.name = "RECTYPE";
    r.width = 10;
    xb::currentSession().createCursor("H", {r}, 0);
    xb::currentSession().current().appendValues({Value("CC  extra")});
    // With an empty last argument the code comes from the field of the selected cursor, here "CC"
    // followed by other text; otherwise the argument is evaluated. The number is the exact width
    // of the result: "Appointment" is cut to "Appo", and the unknown X is padded to three.
    EXPECT_EQ(EnumValue("CONTHIST", "RECTYPE", 20, ""), QString("Completed call").leftJustified(20));
    EXPECT_EQ(EnumValue("CONTHIST", "RECTYPE", 4, "'A'"), "Appo");
    EXPECT_EQ(EnumValue("CONTHIST", "RECTYPE", 3, "'X'"), "X  ");
    // The descriptions are cached in ENUMVALUES: a changed dictionary row is
    // not read again.
    xb::WorkArea* cache = xb::currentSession().findAlias(u"ENUMVALUES");
    ASSERT_NE(cache, nullptr);
    const int cached = cache->recordCount();
    EXPECT_EQ(EnumValue("CONTHIST", "RECTYPE", 3, "'A'"), "App");
    // The second lookup of A added no row, so it was answered from the cache.
    EXPECT_EQ(cache->recordCount(), cached);
    EXPECT_EQ(selectedAlias(), "H");
    // Without a dictionary row the code itself comes back, padded as usual.
    EXPECT_EQ(EnumValue("NOPE", "FIELD", 2, "'Q'"), "Q ");
}

TEST_F(GoldMineFunctions, CaptionsWithoutTheTableName)
{
    dictField("CONTACT1.CITY", {{"CAPTION", Value("CONTACT1.CITY (Town)")}});
    EXPECT_EQ(GetFieldCaption("CONTACT1.CITY"), "CONTACT1.CITY (Town)");
    // With this switch on, a caption made of the field name and a bracketed text is reduced to the
    // text in brackets.
    data.setAddAlias(true);
    EXPECT_EQ(GetFieldCaption("CONTACT1.CITY"), "Town");
    // A field the dictionary does not know is captioned by its own name.
    EXPECT_EQ(GetFieldCaption("CONTACT1.NONE"), "CONTACT1.NONE");
}


// The utility object's helpers for tables, expression texts, names, values,
// objects, files and folders.

#include "twcommon/twutility.h"
#include "twcommon/twscripthost.h"

#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using xb::Array;
using xb::Value;

namespace {

// Source and target for copying properties. Three properties can be written through Qt's property
// system; cFixed has only a reader, so a copy cannot set it there. Tests change the members
// directly.
class Props : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cText MEMBER m_cText)
    Q_PROPERTY(int nWidth MEMBER m_nWidth)
    Q_PROPERTY(xb::ArrayPtr aList MEMBER m_aList)
    Q_PROPERTY(QString cFixed READ cFixed)

public:
    QString m_cText;
    int m_nWidth = 0;
    // Each object starts with an array of its own, which lets a test tell filling the target's
    // array from sharing the source's.
    xb::ArrayPtr m_aList = Array::make(1);
    QString m_cFixed = QStringLiteral("fixed");
    QString cFixed() const { return m_cFixed; }
};

// Gives each test a fresh utility object and error recorder. The recorder is published as oError,
// so an error raised inside the utility is noted as a number that the test can compare.
struct Utility : ::testing::Test {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWUtility> u = xb::create<TWUtility>();
    void SetUp() override
    {
        TWSetPublic(QStringLiteral("oError"), recorder);
        xb::installTableEngine();
        // The session outlives a single test, so tables left open by an earlier one are closed
        // before work starts.
        xb::currentSession().closeAll();
    }
    void TearDown() override
    {
        // Tables are closed while oError still holds the recorder.
        xb::currentSession().closeAll();
        TWReleasePublic(QStringLiteral("oError"));
    }
    // Opens and selects a cursor with five rows: bob 30, alice 35, carol 40, dave 45 and eve 50,
    // as records 1 to 5. The tests count on these numbers. The returned reference is of use only
    // while the cursor stays open.
    xb::WorkArea& people()
    {
        xb::DataSession& s = xb::currentSession();
        s.createCursor("people", {{"NAME", 'C', 10}, {"CITY", 'C', 8}, {"AGE", 'N', 3}}, 0);
        s.select(u"people");
        xb::WorkArea& a = s.current();
        const char* names[] = {"bob", "alice", "carol", "dave", "eve"};
        int age = 30;
        for (const char* n : names) {
            a.appendValues({Value(n), Value("Paris"), Value(age)});
            age += 5;
        }
        // Appending leaves the last row current, so go back to record 1.
        a.goTop();
        return a;
    }
    // Runs FieldsInExpr on a new array and reads only as many elements as the returned count says.
    // The array starts with one element, so its own size would be wrong when no field is found.
    QStringList fields(const QString& expression)
    {
        auto a = Array::make(1);
        const int n = u->FieldsInExpr(Value(a), Value(expression));
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << a->get(i).toString();
        return out;
    }
};

} // namespace

TEST_F(Utility, FieldsInExpression)
{
    // Function names and the text in single quotes are passed over, although 'x.y' looks like a
    // field with an alias.
    EXPECT_EQ(fields("UPPER(CONTACT1.COMPANY)+'x.y'+CONTACT1.CITY"),
              (QStringList{"CONTACT1.COMPANY", "CONTACT1.CITY"}));
    // Double quotes mark a name here, while brackets mark a text. The point in 1.5 belongs to a
    // number. Name repeats name in another letter case and is listed once, in its first spelling.
    EXPECT_EQ(fields("\"a.b\" + name + [lit] + 1.5 + Name"), (QStringList{"\"a.b\"", "name"}));
    // A blank before the parenthesis still makes upper a function.
    EXPECT_EQ(fields("upper (city) = 'Paris' + _x - 1"), (QStringList{"city"}));
    EXPECT_EQ(fields("t.\"My Field\" + x"), (QStringList{"t.\"My Field\"", "x"}));
    // A name that ends in a point is not complete and gives no field at all, not even a.b.
    EXPECT_EQ(fields("a.b."), (QStringList{}));
}

TEST_F(Utility, NamesAndAliases)
{
    // With oApp known as a public object, StripAlias leaves oApp.cDataDir whole and takes off only
    // the prefix that is an alias.
    TWSetPublic(QStringLiteral("oApp"), Value(xb::create<TWCustom>()));
    EXPECT_EQ(u->StripAlias(Value("oApp.cDataDir+CONTACT1.CITY")), "oApp.cDataDir+CITY");
    EXPECT_EQ(u->ChangeAlias(Value("CONTACT1.CITY+CONTACT1.KEY1"), Value("C")), "C.CITY+C.KEY1");
    TWReleasePublic(QStringLiteral("oApp"));

    // The word is replaced after an alias too, but not where it is just the start of a longer
    // name.
    EXPECT_EQ(u->WordStrTran(Value("CITY+CONTACT1.CITY+CITYCODE"), Value("city"), Value("TOWN")),
              "TOWN+CONTACT1.TOWN+CITYCODE");
    EXPECT_EQ(u->WordStrTran(Value("a+ab+a"), Value("a"), Value("(a)")), "(a)+ab+(a)");
    // Text that was put in must not be searched again: NAME becomes T.NAME once, and T.NAME
    // becomes T.T.NAME, without going on for ever. The first row guards the search position, since
    // aa occurs inside aaa but is not a whole word there.
    const struct {
        const char *text, *search, *replacement, *result;
    } words[] = {
        {"aaa aa", "aa", "x", "aaa x"},                                  // overlapping, only the whole word
        {"NAME+T.NAME,NAMES", "NAME", "T.NAME", "T.NAME+T.T.NAME,NAMES"}, // the replacement holds the word
        {"a a a", "a", "b", "b b b"},                                    // one after the other
        {"Name(name)", "NAME", "n", "n(n)"},                             // any letter case
        {"x.NAME.NAME", "name", "NAME2", "x.NAME2.NAME2"},               // every whole word, also after one replaced
        {"nothing here", "zz", "y", "nothing here"},
    };
    for (const auto& w : words)
        EXPECT_EQ(u->WordStrTran(Value(w.text), Value(w.search), Value(w.replacement)), QString::fromLatin1(w.result)) << w.text;

    // A blank or a parenthesis turns into an underscore, one for one. Brackets and quotes that
    // only delimit a name are dropped, and the point after an alias stays.
    EXPECT_EQ(u->GetValidName(Value("Last Name")), "Last_Name");
    EXPECT_EQ(u->GetValidName(Value("Sum(x)")), "Sum_x_");
    EXPECT_EQ(u->GetValidName(Value("[a.\"b\"]")), "a.b");
    EXPECT_EQ(u->GetValidNamesInExpr(Value("t.\"My Field\"+1")), "t.My_Field+1");

    // Delimiters are added only to names that need them, such as one with a blank or one that
    // starts with a digit. The second argument holds the opening and the closing character, a name
    // that already has them is left alone, and a true third argument adds them in any case.
    EXPECT_EQ(u->AddDelimitersToName(Value("My Table")), "\"My Table\"");
    EXPECT_EQ(u->AddDelimitersToName(Value("1998SALES"), Value("[]")), "[1998SALES]");
    EXPECT_EQ(u->AddDelimitersToName(Value("[My Table]"), Value("[]")), "[My Table]");
    EXPECT_EQ(u->AddDelimitersToName(Value("plain")), "plain");
    EXPECT_EQ(u->AddDelimitersToName(Value("plain"), Value("``"), Value(true)), "`plain`");

    EXPECT_EQ(u->GetAlias(Value("CONTACT1.CITY")), "CONTACT1");
    // Without a point there is no alias, so the result is empty, while GetFieldName returns the
    // whole name.
    EXPECT_EQ(u->GetAlias(Value("CITY")), "");
    EXPECT_EQ(u->GetFieldName(Value("CONTACT1.CITY")), "CITY");
    EXPECT_EQ(u->GetFieldName(Value("CITY")), "CITY");
    EXPECT_EQ(u->GetMethod(Value("oApp.oForm.Refresh")), "Refresh");
    // The name is matched as a whole word in any letter case, with or without an alias before it.
    EXPECT_TRUE(u->InExpr(Value("CITY"), Value("upper(t.city)")));
    EXPECT_FALSE(u->InExpr(Value("CITY"), Value("CITYCODE+XCITY")));
}

TEST_F(Utility, BlankValuesAndPictures)
{
    // A true second argument asks for the blank value as text. Width 10 with 2 decimals leaves 10
    // - 2 - 1 = 7 digits before the point.
    EXPECT_EQ(u->GetBlankValue(Value("N"), Value(true), Value(10), Value(2)).toString(), "0000000.00");
    EXPECT_EQ(u->GetBlankValue(Value("I"), Value(true), Value(4)).toString(), QString(20, u'0'));
    EXPECT_EQ(u->GetBlankValue(Value("C"), Value(true), Value(3)).toString(), "'   '");
    // Width 3 with 2 decimals leaves 3 - 2 - 1 = 0 digits before the point, yet one zero is kept,
    // so the text is longer than the width.
    EXPECT_EQ(u->GetBlankValue(Value("N"), Value(true), Value(3), Value(2)).toString(), "0.00");
    EXPECT_EQ(u->GetBlankValue(Value("D"), Value(true)).toString(), "{}");
    EXPECT_EQ(u->GetBlankValue(Value("T"), Value(true)).toString(), "{/:}");
    EXPECT_EQ(u->GetBlankValue(Value("L"), Value(true)).toString(), ".F.");
    // Without the second argument the result is a value of the type itself and not its text.
    const Value l = u->GetBlankValue(Value("L"));
    EXPECT_TRUE(l.isLogical() && !l.toBool());
    EXPECT_TRUE(u->GetBlankValue(Value("D")).isDate());
    EXPECT_TRUE(u->GetBlankValue(Value("M")).isText());
    EXPECT_EQ(u->GetBlankValue(Value("Y")).type(), xb::Type::Currency);

    struct Pic {
        int width, dec;
        bool sep;
        const char* picture;
    };
    // The width counts the digits and the point but not the separators: 10 with 2 decimals has 7
    // digits before the point, and its picture is 12 characters long. At least one digit stays
    // before the point, as 3 with 2 decimals shows.
    for (const Pic& p : {Pic{10, 2, true, "9,999,999.99"}, Pic{5, 0, true, "99,999"},
                         Pic{12, 0, true, "999,999,999,999"}, Pic{4, 0, false, "9999"}, Pic{3, 2, false, "9.99"}})
        EXPECT_EQ(u->NumericPicture(Value(p.width), Value(p.dec), Value(p.sep)), p.picture) << p.picture;
}

TEST_F(Utility, ObjectsAndProperties)
{
    auto a = xb::create<Props>();
    auto b = xb::create<Props>();
    a->m_cText = "hello";
    a->m_nWidth = 7;
    // The source array is longer than the target's, so copying has to resize the target as well as
    // fill it.
    a->m_aList = Array::make(2);
    a->m_aList->set(2, Value("x"));
    a->m_cFixed = "source";
    a->setObjectName("first");
    b->setObjectName("second");
    // Keeps the target's array from before the copy, to prove afterwards that it is still the same
    // object. Other holders of that array would lose sight of the values if it were swapped.
    const xb::ArrayPtr list = b->m_aList;
    u->CopyProperties(Value(a), Value(b));
    EXPECT_EQ(b->m_cText, "hello");
    EXPECT_EQ(b->m_nWidth, 7);
    EXPECT_EQ(b->m_aList, list); // the target's own array, filled
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->get(2).toString(), "x");
    // A property without a writer is passed over, and the object keeps its own name too.
    EXPECT_EQ(b->m_cFixed, "fixed");
    EXPECT_EQ(b->objectName(), "second");

    EXPECT_TRUE(u->InheritsFrom(Value(a), Value("twcustom")));
    EXPECT_TRUE(u->InheritsFrom(Value(a), Value("Props")));
    EXPECT_FALSE(u->InheritsFrom(Value(a), Value("TWCollection")));
    // A first argument that is no object, or a class name that is no text, gives false and not an
    // error.
    EXPECT_FALSE(u->InheritsFrom(Value("a"), Value("TWCustom")));
    EXPECT_FALSE(u->InheritsFrom(Value(a), Value(1)));
}

TEST_F(Utility, RunCodeInMemory)
{
    // The folder and its files are noted here and compared at the end, because running code must
    // neither change the current folder nor leave a file behind.
    const QString before = QDir::currentPath();
    const QStringList filesBefore = QDir().entryList(QDir::Files);
    // Without a runner, the call gives null and sets the message instead of throwing.
    TWSetCodeRunner(nullptr);
    EXPECT_TRUE(u->RunCode(Value("RETURN 1")).isNull());
    EXPECT_FALSE(u->m_cErrorMessage.isEmpty());

    QList<Value> seen;
    int sessionSeen = 0;
    // Stands in for the interpreter and notes the arguments and the session that is current during
    // the call. It throws for "fail", to show what RunCode does with an error.
    TWSetCodeRunner([&](const QString& code, const QList<Value>& args) -> Value {
        seen = args;
        sessionSeen = xb::currentSession().id();
        if (code == "fail")
            throw xb::Error(12, "nope", "Variable 'NOPE' is not found.");
        return Value(42);
    });
    const int other = xb::newDataSession();
    // The second argument is the data session to run in. Only what follows it reaches the code, so
    // the runner sees two arguments.
    EXPECT_EQ(u->RunCode(Value("ok"), Value(other), Value(1), Value("two")).toInt(), 42);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(sessionSeen, other);
    // The session is switched for the length of the call only. The same check after the failing
    // call shows that an error does not leave the other session current.
    EXPECT_EQ(xb::currentSession().id(), 1);
    EXPECT_TRUE(u->m_cErrorMessage.isEmpty());
    const Value failed = u->RunCode(Value("fail"), Value(other));
    EXPECT_TRUE(failed.isNull());
    // The thrown error does not reach the caller: RunCode returns null and keeps the error's
    // message text.
    EXPECT_EQ(u->m_cErrorMessage, "Variable 'NOPE' is not found.");
    EXPECT_EQ(xb::currentSession().id(), 1);
    // Through the object model, as program text calls it.
    EXPECT_EQ(xb::callMethod(u.get(), u"RunCode", {Value("ok")}).toInt(), 42);
    xb::releaseDataSession(other);

    // The interpreter's runner, as the program installs it.
    TWScriptHost::install();
    // An empty value in place of a session number leaves the session as it is. Installing the
    // interpreter has also replaced the lambda, which refers to local variables.
    EXPECT_EQ(u->RunCode(Value("LPARAMETERS a, b\nRETURN a + b"), Value(), Value(1), Value(2)).toInt(), 3);
    EXPECT_TRUE(u->m_cErrorMessage.isEmpty());
    EXPECT_TRUE(u->RunCode(Value("RETURN nosuchvariable")).isNull());
    EXPECT_FALSE(u->m_cErrorMessage.isEmpty());
    // Code with an unclosed block fails as a whole, although its RETURN could have been reached.
    EXPECT_TRUE(u->RunCode(Value("IF .T.\nRETURN 1")).isNull());
    EXPECT_FALSE(u->m_cErrorMessage.isEmpty());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(QDir().entryList(QDir::Files), filesBefore);
}

TEST_F(Utility, TemporaryFiles)
{
    const QString folder = u->GetTempDirectory();
    EXPECT_TRUE(folder.endsWith(u'/'));
    const QString plain = u->TempFile();
    // The default name is TEMP and four more characters, without an ending.
    EXPECT_TRUE(plain.startsWith(folder + "TEMP"));
    EXPECT_EQ(QFileInfo(plain).fileName().size(), 8);
    EXPECT_TRUE(QFileInfo(plain).suffix().isEmpty());
    // Made at once, so no other process can take the name first.
    EXPECT_TRUE(QFileInfo::exists(plain));
    // Blanks after the prefix are cut off. The name stays at 8 characters, and ".txt" brings it to
    // 12.
    const QString report = u->TempFile(Value("txt"), Value("R  "));
    EXPECT_TRUE(QFileInfo(report).fileName().startsWith(u'R'));
    EXPECT_EQ(QFileInfo(report).fileName().size(), 12);
    EXPECT_TRUE(report.endsWith(".txt"));
    // An empty prefix still gives a full name of 8 characters.
    const QString bare = u->TempFile(Value("tmp"), Value(""));
    EXPECT_EQ(QFileInfo(bare).completeBaseName().size(), 8);
    const QString second = u->TempFile();
    EXPECT_NE(second, plain);
    // The names stand for real files on disk, so the test has to delete them.
    for (const QString& f : {plain, report, bare, second})
        QFile::remove(f);
}

TEST_F(Utility, Folders)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("Alpha/Beta");
    QDir(root).mkpath("Gamma");
    QDir(root).mkpath(".hidden");
    // Each part of the path takes the spelling found on disk, and the slash at the end is kept.
    EXPECT_EQ(u->GetProperDirectory(Value(root + "/alpha/BETA/")), root + "/Alpha/Beta/");
    // When one part does not exist, the whole path comes back as it was given, so alpha keeps its
    // small letter even though Alpha exists.
    EXPECT_EQ(u->GetProperDirectory(Value(root + "/alpha/missing/")), root + "/alpha/missing/");

    auto tree = Array::make(1);
    tree->set(1, Value(QString()));
    // Counts the three visible folders; .hidden is left out. A folder comes before the ones inside
    // it, and the empty element the array started with is overwritten by the first path.
    EXPECT_EQ(u->GetDirectoryTree(Value(tree), Value(root)), 3);
    EXPECT_EQ(tree->get(1).toString(), root + "/Alpha");
    EXPECT_EQ(tree->get(2).toString(), root + "/Alpha/Beta");
    EXPECT_EQ(tree->get(3).toString(), root + "/Gamma");
    EXPECT_EQ(u->GetDirectoryTree(Value(tree), Value(root + "/"), Value(true)), 5);

    EXPECT_TRUE(u->GetAppDirectory().endsWith(u'/'));
}

TEST_F(Utility, WorkAreas)
{
    xb::WorkArea& a = people();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(xb::currentSession().findAlias(u->CreateUniqueAlias()));
    EXPECT_EQ(u->CreateUniqueAlias().size(), 10);

    u->Reposition(Value(3), Value("people"));
    EXPECT_EQ(a.recNo(), 3);
    // Record 0 means the end of the file. A number beyond the last record, such as 99 with five
    // rows, ends there too.
    u->Reposition(Value(0), Value("people"));
    EXPECT_TRUE(a.eof());
    // Without an alias the current work area is moved.
    u->Reposition(Value(2));
    EXPECT_EQ(a.recNo(), 2);
    u->Reposition(Value(99));
    EXPECT_TRUE(a.eof());
    // An unknown alias raises error 13 and leaves the current area where it was, at the end of the
    // file.
    u->Reposition(Value(1), Value("nosuch"));
    EXPECT_EQ(recorder->numbers, QList<int>{13});
    EXPECT_TRUE(a.eof());

    a.setBuffering(xb::Buffering::TableOptimistic);
    // With table buffering a new row has no final number yet and counts as record -1, so a
    // negative number is a valid target here, unlike 0.
    a.appendBlank();
    u->Reposition(Value(1));
    u->Reposition(Value(-1));
    EXPECT_EQ(a.recNo(), -1);
    // Drops the row that was not saved before buffering is turned off.
    a.tableRevert();
    a.setBuffering(xb::Buffering::None);

    // Skips under a filter, forwards and backwards, with and without order.
    a.setFilter("AGE >= 35");
    a.goTop();
    EXPECT_EQ(a.recNo(), 2);
    // False skips forward and true skips backward.
    u->OptimizedSkip(Value(false));
    EXPECT_EQ(a.recNo(), 3);
    u->OptimizedSkip(Value(true));
    EXPECT_EQ(a.recNo(), 2);
    // Going back from the first visible row ends at the end of the file, not at record 1, which
    // the filter hides.
    u->OptimizedSkip(Value(true));
    EXPECT_TRUE(a.eof());
    a.indexOn("upper(NAME)", "NAME");
    // By name the rows run alice, bob, carol, dave, eve. With bob filtered out, carol follows
    // alice.
    a.setOrder("NAME");
    a.goTop(); // alice
    EXPECT_EQ(a.recNo(), 2);
    u->OptimizedSkip(Value(false), Value("people"));
    EXPECT_EQ(a.recNo(), 3); // carol
    u->OptimizedSkip(Value(true), Value("people"));
    EXPECT_EQ(a.recNo(), 2);
    // Skipping backward must leave the direction of the order as it found it.
    EXPECT_FALSE(a.orderDescending());
    u->OptimizedSkip(Value(true), Value("people"));
    EXPECT_TRUE(a.eof());
    a.setFilter(QString());

    a.indexOn("str(AGE,3)+CITY", "AGECITY");
    // The fields come back as CITY,AGE, the order of the columns in the table and not of the key
    // expression.
    EXPECT_EQ(u->KeyFields(Value("people"), Value("AGECITY")), "CITY,AGE");
    EXPECT_EQ(u->KeyFields(Value("people"), Value("")), "");
    EXPECT_EQ(u->KeyFields(Value("people"), Value("NOSUCH")), "");
    // The tag is found although its key is upper(NAME). For city there is none, because the one
    // key that holds it also holds AGE.
    EXPECT_EQ(u->GetFieldTag(Value("people.name")), "NAME");
    EXPECT_EQ(u->GetFieldTag(Value("people.city")), "");
    EXPECT_EQ(u->ExprFields(Value("people"), Value("age")), "AGE");
    EXPECT_EQ(u->ExprFields(Value("people"), Value("")), "");
}

TEST_F(Utility, ClosingTables)
{
    people();
    xb::DataSession& s = xb::currentSession();
    s.createCursor("keep", {{"X", 'N', 2}}, 0);
    s.createCursor("drop me", {{"X", 'N', 2}}, 0);
    // Only the first column is filled, with the aliases to keep. PEOPLE is in capitals to show
    // that letter case does not matter.
    auto keep = Array::make(2, 2);
    keep->set(1, 1, Value("PEOPLE"));
    keep->set(2, 1, Value("keep"));
    EXPECT_TRUE(u->CloseOpenedTables(Value(keep)));
    EXPECT_TRUE(s.findAlias(u"people"));
    EXPECT_TRUE(s.findAlias(u"keep"));
    EXPECT_FALSE(s.findAlias(u"drop me"));
    // An argument that is no array raises error 230 and gives false.
    EXPECT_FALSE(u->CloseOpenedTables(Value("people")));
    EXPECT_EQ(recorder->numbers, QList<int>{230});

    const int other = xb::newDataSession();
    // The same alias is open in two sessions, and CloseAllAliases has to close it in both, leave
    // other tables open and return to session 1.
    xb::dataSession(other).createCursor("people", {{"X", 'N', 2}}, 0);
    u->CloseAllAliases(Value("people"));
    EXPECT_FALSE(s.findAlias(u"people"));
    EXPECT_FALSE(xb::dataSession(other).findAlias(u"people"));
    EXPECT_TRUE(s.findAlias(u"keep"));
    EXPECT_EQ(xb::currentSession().id(), 1);
    xb::releaseDataSession(other);
}

TEST_F(Utility, Images)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("pic.png");
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    // With an empty table name the picture is read from the file.
    const Value loaded = u->LoadImage(Value(png), Value(""));
    ASSERT_TRUE(loaded.isObject());
    EXPECT_EQ(xb::getProperty(loaded.toObject(), u"Width").toInt(), 4);

    // An images table without the picture: null after one error, and the
    // folders are not searched.
    xb::DataSession& s = xb::currentSession();
    xb::FieldDef graphic("GRAPHIC", 'M');
    graphic.binary = true;
    s.createCursor("images", {{"NAME", 'C', 40}, graphic}, 0);
    s.select(u"images");
    s.current().appendValues({Value("OTHER.PNG"), Value(QString())});
    s.current().indexOn("NAME", "NAME");
    // The file does exist on disk, so a null result proves that a named table is the only place
    // searched. The table must stay open afterwards.
    EXPECT_TRUE(u->LoadImage(Value(png), Value("images")).isNull());
    EXPECT_EQ(recorder->numbers, QList<int>{1});
    EXPECT_TRUE(s.findAlias(u"images"));

    // A picture in the table is found by its file name.
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored name is in capitals and has no folder. The lookup below passes a Windows path in
    // small letters, so the folder has to be cut off and the letter case evened out.
    s.current().appendValues({Value("PIC.PNG"), Value::blob(f.readAll(), xb::Type::Memo)});
    s.current().indexOn("NAME", "NAME");
    const Value fromTable = u->LoadImage(Value("C:\\pictures\\pic.png"), Value("images"));
    ASSERT_TRUE(fromTable.isObject());
    EXPECT_EQ(xb::getProperty(fromTable.toObject(), u"Height").toInt(), 3);
}

#include "test_twutility_data.moc"

/*
 * Clicks the picker buttons, the OK, Cancel and Help buttons, and checks the parsers for file
 * types and font answers. No real dialog opens: a test installs a lambda that stands for the
 * user's choice, clicks the button, then reads what the button offered and what it stored. The
 * installed functions belong to the program, not to a button, and capture locals of the test by
 * reference, so they must be taken out again before another test runs. The folder and file pickers
 * also evaluate expressions such as This.Parent.cDirectory, for which a small container with a
 * property and an invokable method serves as the parent.
 */
#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twfont.h"
#include "twcommon/twform.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A container with a folder property, as the folder box keeps one.
class FolderHolder : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cDirectory MEMBER m_dir)
public:
    QString m_dir;
    int validations = 0;
    // Must stay invokable, because the pickers reach it only through the text of m_cAfterDone. The
    // count tells whether that text was run.
    Q_INVOKABLE bool Validation()
    {
        ++validations;
        return true;
    }
};

// Release only counts and does not call the base class, so the form is still there for the second
// press.
class ReleasingForm : public TWForm {
    Q_OBJECT
public:
    int releases = 0;
    bool Release() override
    {
        ++releases;
        return true;
    }
};

// Empties the dialog functions when a test ends, also when a failed ASSERT returns early. Tests
// declare it first, so it is destroyed last, after the buttons that could still call a function.
// The help viewer is not covered and has to be reset by hand.
struct DialogHooks {
    ~DialogHooks()
    {
        TWSetFontDialog({});
        TWSetColorDialog({});
        TWSetFolderDialog({});
        TWSetFileDialog({});
    }
};

} // namespace

TEST(FileTypes, ParsesDescriptionsPatternsAndBareExtensions)
{
    // A semicolon separates types, the comma after the description starts the patterns, and a bar
    // separates patterns. A comma inside the parentheses stays in the description, as in the
    // Reports case. A bare "txt" serves as its own description and becomes the pattern *.txt, and
    // blank parts give no type.
    struct Case {
        const char* text;
        QStringList descriptions;
        QList<QStringList> patterns;
    } cases[] = {
        {"DuzuvovOdiz Settings File (*.ini),*.ini", {"DuzuvovOdiz Settings File (*.ini)"}, {{"*.ini"}}},
        {"txt", {"txt"}, {{"*.txt"}}},
        {"QuoteWerks Data File (*.mdb),*.mdb;txt", {"QuoteWerks Data File (*.mdb)", "txt"}, {{"*.mdb"}, {"*.txt"}}},
        {"Reports (*.frx, *.lbx),*.frx|*.lbx", {"Reports (*.frx, *.lbx)"}, {{"*.frx", "*.lbx"}}},
        {" ; ", {}, {}},
    };
    for (const Case& c : cases) {
        const QList<TWFileType> types = TWParseFileTypes(QString::fromLatin1(c.text));
        // Stops the test on a wrong count, since the loop below indexes the expected lists with
        // the parsed size.
        ASSERT_EQ(types.size(), c.descriptions.size()) << c.text;
        for (int i = 0; i < types.size(); ++i) {
            EXPECT_EQ(types[i].description, c.descriptions[i]) << c.text;
            EXPECT_EQ(types[i].patterns, c.patterns[i]) << c.text;
        }
    }
}

TEST(FileTypes, APresetSelectsTheLastTypeEndingInItsExtension)
{
    // The indexes are 0 for txt, 1 for Settings and 2 for Text. NOTES.TXT fits both 0 and 2 and
    // must give 2, whatever its case; x.ini fits the second pattern of type 1. Without a match the
    // answer is -1.
    const QList<TWFileType> types = TWParseFileTypes(QStringLiteral("txt;Settings (*.ini),*.cfg|*.ini;Text (*.txt),*.txt"));
    struct Case {
        const char* preset;
        int selected;
    } cases[] = {{"x.ini", 1}, {"C:\\Data\\NOTES.TXT", 2}, {"x.doc", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TWFileTypeForPreset(types, QString::fromLatin1(c.preset)), c.selected) << c.preset;
}

TEST(FontAnswer, StyleLettersSetBoldAndItalic)
{
    struct Case {
        const char* answer;
        const char* name;
        double size;
        bool bold, italic;
    } cases[] = {
        {"Arial,10,BI", "Arial", 10, true, true},
        {"Times New Roman,12,N", "Times New Roman", 12, false, false},
        {"Courier New,9,I", "Courier New", 9, false, true},
        {"Arial,8,b", "Arial", 8, true, false},
    };
    for (const Case& c : cases) {
        QString name;
        double size = 0;
        bool bold = false, italic = false;
        ASSERT_TRUE(TWParseFontAnswer(QString::fromLatin1(c.answer), &name, &size, &bold, &italic));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(bold, c.bold) << c.answer;
        EXPECT_EQ(italic, c.italic) << c.answer;
    }
}

TEST(Buttons, FontButtonTakesTheDialogsChoiceAndACancelChangesNothing)
{
    DialogHooks restore;
    QFont offered;
    // The function gets the button's current font, fills in the chosen one and returns true;
    // returning false means cancel.
    TWSetFontDialog([&](const QFont& current, QFont* chosen) {
        offered = current;
        *chosen = QFont(QStringLiteral("Liberation Serif"));
        chosen->setPointSizeF(12);
        chosen->setItalic(true);
        return true;
    });
    TWGetFont b;
    // Bold is set beforehand to prove two things: it is offered to the dialog, and a choice that
    // is not bold clears it.
    b.m_lFontBold = true;
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(offered.bold());
    // The test sets no size, so 8 is what a new button starts with.
    EXPECT_EQ(offered.pointSizeF(), 8);
    EXPECT_EQ(b.m_cFontName, "Liberation Serif");
    EXPECT_EQ(b.m_nFontSize, 12);
    EXPECT_FALSE(b.m_lFontBold);
    EXPECT_TRUE(b.m_lFontItalic);

    TWSetFontDialog([](const QFont&, QFont*) { return false; });
    EXPECT_FALSE(b.GetFont());
    EXPECT_EQ(b.m_nFontSize, 12);
}

TEST(Buttons, SelectFontShowsSizeAndNameInTheFontAtTheLabelsSize)
{
    DialogHooks restore;
    TWSetFontDialog([](const QFont&, QFont* chosen) {
        *chosen = QFont(QStringLiteral("Arial"));
        chosen->setPointSizeF(12);
        chosen->setBold(true);
        return true;
    });
    TWSelectFont s;
    // Read before the click, because the sample takes family and weight from the choice but must
    // keep this size. The chosen 12 appears only in its text.
    const double labelSize = s.sample()->font().pointSizeF();
    QTest::mouseClick(s.button(), Qt::LeftButton);
    EXPECT_EQ(s.sample()->text(), "12 pt. Arial");
    EXPECT_EQ(s.sample()->font().family(), "Arial");
    EXPECT_TRUE(s.sample()->font().bold());
    EXPECT_EQ(s.sample()->font().pointSizeF(), labelSize);
    // The outer control passes its font properties through to the inner button, for reading here
    // and for writing below.
    EXPECT_EQ(xb::getProperty(&s, u"nFontSize").toDouble(), 12);
    xb::setProperty(&s, u"cFontName", Value("Courier New"));
    EXPECT_EQ(s.button()->m_cFontName, "Courier New");
}

TEST(Buttons, ColourButtonKeepsItsColourOnCancel)
{
    DialogHooks restore;
    // Neither a colour nor the cancel answer -1, so a function that was never called would show.
    int offered = -2;
    // Red is the lowest byte, green counts 256 and blue 65536, so this is 33023 and must appear as
    // QColor(255, 128, 0).
    int answer = 255 + 128 * 256;
    // Captures answer by reference, so setting it to -1 further down turns the same function into
    // a cancel.
    TWSetColorDialog([&](int current) {
        offered = current;
        return answer;
    });
    TWColorButton b;
    b.setNColor(65536 * 200);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(offered, 65536 * 200);
    EXPECT_EQ(b.nColor(), answer);
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(255, 128, 0));
    answer = -1;
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(b.nColor(), 255 + 128 * 256);
}

TEST(Buttons, CancelReleasesTheFormAndEscapePressesIt)
{
    ReleasingForm form;
    auto* cancel = new TWCancelButton(&form);
    auto* box = new TWTextBox(&form);
    box->move(0, 40);
    EXPECT_TRUE(xb::getProperty(cancel, u"lCancel").toBool());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    // The key goes to the text box, not to the button, and must still release the form through the
    // button whose lCancel is true.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(form.releases, 1);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(form.releases, 2);
    EXPECT_EQ(cancel->accessibleName(), "Cancel");
}

TEST(Buttons, EnterPressesOKUnlessTheEditBoxTakesIt)
{
    TWForm form;
    auto* ok = new TWOKButton(&form);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    auto* box = new TWTextBox(&form);
    box->move(0, 40);
    // The edit box uses Return itself, so the key must not travel on to the OK button.
    auto* notes = new QTextEdit(&form);
    notes->move(0, 80);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "a new line in the edit box";
    EXPECT_EQ(notes->toPlainText(), "\n");
}

TEST(Buttons, HelpButtonOpensTheFormsTopic)
{
    TWForm form;
    // The topic is read from the form at each click: the first gives 42, and after the change
    // below the second gives 0, which still reaches the viewer.
    xb::addProperty(&form, QStringLiteral("HelpContextID"), Value(42));
    auto* help = new TWHelpButton(&form);
    QList<int> topics;
    TWSetHelpViewer([&](int topic) { topics << topic; });
    QTest::mouseClick(help, Qt::LeftButton);
    xb::setProperty(&form, u"HelpContextID", Value(0));
    QTest::mouseClick(help, Qt::LeftButton);
    TWSetHelpViewer({});
    EXPECT_EQ(topics, QList<int>({42, 0}));
}

TEST(Buttons, FolderPickerStartsInTheContainersFolderAndStoresTheDisksCase)
{
    DialogHooks restore;
    QTemporaryDir dir;
    // The folders have to exist on disk, since the picker takes the spelling of its result from
    // there.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Reports/Monthly")));
    FolderHolder holder;
    holder.m_dir = dir.path() + QStringLiteral("/Reports/");
    auto* pick = new TWGetDir(&holder);
    // The leading equals sign marks text to be evaluated for the start folder. m_cResult names the
    // place to store into and has none.
    pick->m_cDefaultDir = QStringLiteral("=This.Parent.cDirectory");
    pick->m_cResult = QStringLiteral("This.Parent.cDirectory");
    pick->m_cAfterDone = QStringLiteral("This.Parent.Validation()");
    TWFolderRequest asked;
    // Differs from the disk only in case: REPORTS/monthly is answered and Reports/Monthly must be
    // stored.
    QString answer = dir.path() + QStringLiteral("/REPORTS/monthly");
    TWSetFolderDialog([&](const TWFolderRequest& r) {
        asked = r;
        return answer;
    });
    QTest::mouseClick(pick, Qt::LeftButton);
    EXPECT_EQ(asked.start, dir.path() + QStringLiteral("/Reports/"));
    EXPECT_EQ(asked.flags, 65);
    EXPECT_EQ(holder.m_dir, dir.path() + QStringLiteral("/Reports/Monthly"));
    EXPECT_EQ(holder.validations, 1);
    // A cancel stores nothing but still runs cAfterDone.
    answer.clear();
    QTest::mouseClick(pick, Qt::LeftButton);
    EXPECT_EQ(holder.m_dir, dir.path() + QStringLiteral("/Reports/Monthly"));
    EXPECT_EQ(holder.validations, 2);

    // The flags were 65, that is 64 + 1, with the defaults. With both switches changed they are
    // 49: 16 and 32 come in and 64 goes.
    pick->m_lEditBox = true;
    pick->m_lUseNewUI = false;
    EXPECT_EQ(pick->browseFlags(), 1 | 16 | 32);
}

TEST(Buttons, FilePickerPresetsItsTypeAndACancelStoresNothing)
{
    DialogHooks restore;
    FolderHolder holder;
    auto* pick = new TWGetFile(&holder);
    // The inner quotes make this an expression that yields a string. The default name below is
    // written the same way, and the dialog gets it without quotes.
    pick->m_cExtensions = QStringLiteral("'Text (*.txt),*.txt;Settings (*.ini),*.ini'");
    pick->m_cDefault = QStringLiteral("'report.ini'");
    pick->m_cResult = QStringLiteral("This.Parent.cDirectory");
    pick->m_cAfterDone = QStringLiteral("This.Parent.Validation()");
    TWFileRequest asked;
    QString answer = QStringLiteral("/tmp/chosen.ini");
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        return answer;
    });
    QTest::mouseClick(pick, Qt::LeftButton);
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.preset, "report.ini");
    ASSERT_EQ(asked.types.size(), 2);
    // The preset ends in .ini, which picks the second type, counted from 0.
    EXPECT_EQ(asked.selectedType, 1);
    EXPECT_EQ(holder.m_dir, "/tmp/chosen.ini");
    EXPECT_EQ(holder.validations, 1);
    answer.clear();
    // A marker that would be lost if the cancel stored its empty answer. Unlike the folder picker,
    // this one does not run m_cAfterDone after a cancel either, so the count stays at 1.
    holder.m_dir = QStringLiteral("kept");
    QTest::mouseClick(pick, Qt::LeftButton);
    EXPECT_EQ(holder.m_dir, "kept");
    EXPECT_EQ(holder.validations, 1);

    // The save button sends the same kind of request and differs in the save flag. The empty
    // answer cancels it.
    TWPutFile save;
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        return QString();
    });
    QTest::mouseClick(&save, Qt::LeftButton);
    EXPECT_TRUE(asked.save);
}

#include "test_twbutton.moc"

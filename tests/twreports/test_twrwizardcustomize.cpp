// The customise dialog over a stand-in quick wizard and owner window: the
// five pages take the SELECT and the engine's four scripts, Finish hands
// them back (dropping a SELECT that is the generated one or was reset),
// Cancel changes nothing, and Test Syntax parses the page's text without
// running it, naming the line of the first error.

#include "twreports/twrengine.h"
#include "twreports/twrwizardcustomize.h"

#include "twcommon/tweditbox.h"
#include "twcommon/twmessage.h"

#include "tests/support/messageboxes.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Serves both as the owner's answer to an empty SELECT and as the text the wizard starts with. The
// tests depend on the two being identical, because Finish is expected to drop a SELECT that equals
// the generated one.
const QString kGenerated = QStringLiteral("SELECT CONTACT1.COMPANY FROM CONTACT1");

class OwnerStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oReportEngine MEMBER oReportEngine)
    Q_PROPERTY(QString cHelpFile MEMBER cHelpFile)
public:
    // An empty argument yields the generated SELECT and anything else comes back unchanged. In the
    // tests where the wizard holds a custom SELECT, this is the one place the dialog's
    // m_cDefaultSQL can get kGenerated from.
    Q_INVOKABLE QString GetSQLSelect(const QString& tcSelect) { return tcSelect.isEmpty() ? kGenerated : tcSelect; }
    Q_INVOKABLE int GetContextHelpID(const QString&) { return 0; }
    xb::Value oReportEngine;
    QString cHelpFile;
};

class WizardStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cSQLSelectCommand MEMBER cSQLSelectCommand)
    Q_PROPERTY(xb::Value oWizardObject MEMBER oWizardObject)
public:
    // Records the SELECT at the moment of each call, so the list tells three outcomes apart: no
    // entry means it was never called, an empty string means the custom SELECT was dropped, and
    // text means it was kept.
    Q_INVOKABLE void SetSQLSelectCommand() { applied << cSQLSelectCommand; }
    QString cSQLSelectCommand;
    xb::Value oWizardObject;
    QStringList applied;
};

class Customize : public ::testing::Test {
protected:
    // Builds the chain the dialog walks: the wizard points to the owner, the owner to the engine.
    // Only two of the engine's scripts get text, which leaves page 3 empty for the Test Syntax
    // case.
    void SetUp() override
    {
        engine = xb::create<TWReportEngine>();
        engine->m_cOnSelect = QStringLiteral("loReportEngine.cOutput = 'HTML'");
        engine->m_cAfterData = QStringLiteral("return .t.");
        owner.oReportEngine = Value(engine.get());
        wizard.oWizardObject = Value(static_cast<QObject*>(&owner));
        wizard.cSQLSelectCommand = kGenerated;
    }
    void TearDown() override
    {
        // The QPointer is null when the dialog has already been deleted. Release may only schedule
        // the deletion, so the deferred deletes are flushed here, while the engine, owner and
        // wizard the dialog refers to still exist.
        if (dialog)
            dialog->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TWRWizardCustomize* open(const QString& currentScript)
    {
        dialog = TWCreateFormWith<TWRWizardCustomize>({Value(static_cast<QObject*>(&wizard)), Value(currentScript)});
        if (dialog) {
            dialog->show();
            QApplication::processEvents();
        }
        return dialog;
    }
    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        QApplication::processEvents();
    }
    // With replace the old text is selected and deleted first; without it the keys go in at the
    // cursor. Return is pressed between lines, so three lines take two Returns. An empty text
    // splits into one empty line, which types nothing and leaves the box cleared.
    static void typeInto(TWEditBox* box, const QString& text, bool replace = true)
    {
        box->setFocus();
        if (replace) {
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Delete);
        }
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, lines[i]);
        }
        QApplication::processEvents();
    }

    xb::Ref<TWReportEngine> engine;
    OwnerStandIn owner;
    WizardStandIn wizard;
    QPointer<TWRWizardCustomize> dialog;
    // Must stay declared before boxes and titles: members are initialised in declaration order,
    // and both references bind to lists inside this object.
    twtest::MessageBoxes shown;
    QStringList& boxes = shown.texts;
    QStringList& titles = shown.titles;
    twtest::TestAnswersTheWindows user;
};

} // namespace

TEST(CustomizeSyntax, ParsesWithoutRunningAndNamesTheLine)
{
    const struct {
        const char* text;
        const char* outcome; // the start of the listing; empty: it parses
    } cases[] = {
        {"if .t.\n  x = 1\nendif", ""},
        {"SELECT CONTACT1.COMPANY FROM CONTACT1 WHERE CONTACT1.CITY = 'Leeds'", ""},
        // A loop that would never end, parsed only: nothing runs.
        {"do while .t.\n  lnCount = lnCount + 1\nenddo", ""},
        {"x = 1\nif .t.\n  y = (1 +\nendif", "line 3: "},
        {"x = 1\nendif", "line 2: "},
    };
    for (const auto& c : cases) {
        const QString listing = TWRSyntaxCheck(QString::fromUtf8(c.text));
        if (!*c.outcome)
            EXPECT_TRUE(listing.isEmpty()) << c.text << " -> " << listing.toStdString();
        else
            EXPECT_TRUE(listing.startsWith(QString::fromUtf8(c.outcome))) << c.text << " -> " << listing.toStdString();
    }
}

TEST_F(Customize, PagesHoldTheSelectAndScriptsAndFinishWithoutChangesKeepsThem)
{
    ASSERT_TRUE(open(QString()));
    EXPECT_EQ(dialog->codeText(1), kGenerated);
    EXPECT_EQ(dialog->codeText(2), engine->m_cOnSelect);
    EXPECT_EQ(dialog->codeText(5), engine->m_cAfterData);
    EXPECT_EQ(dialog->m_cDefaultSQL, kGenerated);
    // A font change alters the size hints, so events are processed and the layout activated and
    // resized before the buttons are measured. Without that the check would see the geometry of
    // the previous font.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QApplication::processEvents();
        dialog->layout()->activate();
        dialog->adjustSize();
        QApplication::processEvents();
        twtest::expectButtonsWhole(dialog, {dialog->cmdReset, dialog->cmdTest, dialog->cmdFinish, dialog->cmdCancel});
        twtest::saveWindowPng(dialog, "customize-png", "customize-step1", scale);
    });
    click(dialog->cmdFinish);
    // The generated SELECT is no custom SELECT; the scripts stay as they were.
    ASSERT_EQ(wizard.applied, QStringList({QString()}));
    EXPECT_EQ(engine->m_cOnSelect, "loReportEngine.cOutput = 'HTML'");
    EXPECT_EQ(engine->m_cAfterData, "return .t.");
    EXPECT_TRUE(engine->m_cBeforeData.isEmpty());
}

TEST_F(Customize, ACustomSelectIsKeptUntilItIsTheGeneratedOneOrReset)
{
    // The three rounds below share one wizard, so applied grows by one entry per Finish and is
    // read at index 0, 1 and 2. The SELECT is set again before each round because the previous
    // Finish may have changed it.
    const QString custom = QStringLiteral("SELECT CONTACT1.COMPANY FROM CONTACT1 LEFT JOIN CONTACT2 ON 1=1");
    // Kept as it was.
    wizard.cSQLSelectCommand = custom;
    ASSERT_TRUE(open(QStringLiteral("script")));
    EXPECT_EQ(dialog->m_cDefaultSQL, kGenerated);
    click(dialog->cmdFinish);
    EXPECT_EQ(wizard.applied.value(0), custom);
    // Typed back to exactly the generated SELECT: dropped.
    wizard.cSQLSelectCommand = custom;
    ASSERT_TRUE(open(QStringLiteral("script")));
    typeInto(dialog->edtCode(1), kGenerated);
    click(dialog->cmdFinish);
    EXPECT_EQ(wizard.applied.value(1), QString());
    // Reset, then edited: dropped whatever the box holds.
    wizard.cSQLSelectCommand = custom;
    ASSERT_TRUE(open(QStringLiteral("script")));
    click(dialog->cmdReset);
    EXPECT_EQ(dialog->codeText(1), kGenerated);
    // The added text makes the box differ from the generated SELECT, so a plain comparison would
    // keep it. The empty result therefore shows that the reset itself is remembered until Finish.
    typeInto(dialog->edtCode(1), QStringLiteral(" WHERE 1=1"), false);
    click(dialog->cmdFinish);
    EXPECT_EQ(wizard.applied.value(2), QString());
}

TEST_F(Customize, TestSyntaxFollowsThePageAndReportsTheBrokenLine)
{
    ASSERT_TRUE(open(QString()));
    // The dialog opens on page 1, so two clicks on Next lead to page 3, whose script SetUp left
    // empty.
    click(dialog->cmdNext);
    click(dialog->cmdNext); // AfterRun: empty
    ASSERT_EQ(dialog->m_nCurrentStep, 3);
    EXPECT_FALSE(dialog->cmdTest->isEnabled());
    TWEditBox* box = dialog->edtCode(3);
    typeInto(box, QStringLiteral("x"), false);
    EXPECT_TRUE(dialog->cmdTest->isEnabled());
    // Tab stays in the box as a character.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), "x\t");
    typeInto(box, QStringLiteral("x = 1\nif .t.\n  y = (1 +\nendif"));
    twtest::saveWindowPng(dialog, "customize-png", "customize-step3-broken", "normal");
    click(dialog->cmdTest);
    // The message list is not cleared between the tests of the page, hence one entry after the
    // broken script and two after the good one.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("line 3: ")) << boxes[0].toStdString();
    EXPECT_EQ(titles[0], dialog->windowTitle());
    typeInto(box, QStringLiteral("return .t."));
    click(dialog->cmdTest);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], TWLocalizedText("MSG_CODE_COMPILED_OK", "The code compiled without errors."));
    // Emptied again: nothing to test.
    typeInto(box, QString());
    EXPECT_FALSE(dialog->cmdTest->isEnabled());
}

TEST_F(Customize, CancelAfterEditingEveryPageChangesNothing)
{
    ASSERT_TRUE(open(QString()));
    // Next is clicked after pages 1 to 4 only, so the loop ends on page 5 with all five boxes
    // changed. That gives Cancel an edit to discard on every page.
    for (int n = 1; n <= 5; ++n) {
        typeInto(dialog->edtCode(n), QStringLiteral("return .f."));
        if (n < 5)
            click(dialog->cmdNext);
    }
    click(dialog->cmdCancel);
    EXPECT_TRUE(wizard.applied.isEmpty());
    EXPECT_EQ(wizard.cSQLSelectCommand, kGenerated);
    EXPECT_EQ(engine->m_cOnSelect, "loReportEngine.cOutput = 'HTML'");
    EXPECT_TRUE(engine->m_cAfterRun.isEmpty());
}

#include "test_twrwizardcustomize.moc"

// The report name control and the Copy Report dialog over a report engine
// that knows two reports, driven with real key and mouse events offscreen
// and saved as pictures at the normal and the larger font.

#include "twreports/twrcopyreport.h"

#include "platform/runtime/object.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// What the dialog asks of the main window's report engine.
class Engine : public QObject {
    Q_OBJECT
    Q_PROPERTY(int nReportNameSize MEMBER nReportNameSize)
public:
    // Each question is logged before it is answered, as the name and the flag as a digit, so
    // "contacts" asked with false reads "contacts/0". Both stored names count as taken in any
    // letter case. With allowCurrent true, the name held in current passes again: "contacts" with
    // false is refused, with true accepted.
    Q_INVOKABLE bool CheckUniqueReportName(const QString& name, bool allowCurrent)
    {
        asked << QStringLiteral("%1/%2").arg(name).arg(allowCurrent);
        const bool taken = QStringList{"Contacts", "Sales by region"}.contains(name, Qt::CaseInsensitive);
        return !taken || (allowCurrent && name.compare(current, Qt::CaseInsensitive) == 0);
    }
    // The first test expects this number back as the maxLength of the name box, so the two have to
    // change together.
    int nReportNameSize = 40;
    QString current = QStringLiteral("Contacts");
    QStringList asked;
};

// The dialog holds this object in m_oWizardObject and can reach the engine through the
// oReportEngine property.
class Window : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oReportEngine MEMBER oReportEngine)
public:
    Value oReportEngine;
};

// Takes the place of the public oMessage and keeps the texts in order, so a refusal can be counted
// and read without a message window holding up the test.
class Messages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ErrorMessage(const QString& text) { shown << text; }
    QStringList shown;
};

class Utility : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ErrorSound() { ++sounds; }
    int sounds = 0;
};

// The fakes are plain members, so the publics and the dialog point into the fixture itself. Both
// must be gone before the fixture is destroyed, which is the work of TearDown.
class CopyReport : public ::testing::Test {
protected:
    Engine engine;
    Window window;
    Messages messages;
    Utility utility;
    // Turns null by itself when the dialog is destroyed. CancelReleasesTheDialog relies on this,
    // and it lets TearDown delete without asking whether the dialog is still there.
    QPointer<TWRCopyReport> dialog;

    void SetUp() override
    {
        window.oReportEngine = Value(static_cast<QObject*>(&engine));
        TWSetPublic(QStringLiteral("oMessage"), Value(static_cast<QObject*>(&messages)));
        TWSetPublic(QStringLiteral("oUtility"), Value(static_cast<QObject*>(&utility)));
        dialog = make();
    }
    void TearDown() override
    {
        delete dialog.data();
        // The publics outlive a single test, so they are emptied before the objects they point to
        // go away with the fixture.
        TWSetPublic(QStringLiteral("oMessage"), Value());
        TWSetPublic(QStringLiteral("oUtility"), Value());
        QApplication::processEvents();
    }
    // The dialog as the main window's Copy command sets it up.
    TWRCopyReport* make()
    {
        TWRCopyReport* d = TWCreateForm<TWRCopyReport>();
        d->m_oWizardObject = Value(static_cast<QObject*>(&window));
        d->m_cGroupName = QStringLiteral("Sales");
        // Array elements count from 1, while the combo's items count from 0: "Contacts" is element
        // 1 here and item 0 in the tests below.
        d->m_aGroups = xb::Array::make(2);
        d->m_aGroups->set(1, Value(QStringLiteral("Contacts")));
        d->m_aGroups->set(2, Value(QStringLiteral("Sales")));
        return d;
    }
    // Shows the dialog modally; answer runs once it is up.
    template <class F>
    void showAnd(F answer)
    {
        twtest::TestAnswersTheWindows answers;
        twtest::ModalWatchdog watchdog;
        // The answer has to be arranged before Show, which holds this function until the dialog is
        // finished. For the same reason each answer ends by pressing OK, Cancel or Escape.
        twtest::answerWhenShown<TWRCopyReport>(answer);
        dialog->Show();
        EXPECT_FALSE(watchdog.fired);
    }
    QLineEdit* groupLine() const { return dialog->oReportName->cboGroups->lineEdit(); }
};

} // namespace

TEST_F(CopyReport, ANewNameAndAGroupTypedAreTheAnswer)
{
    showAnd([this](TWRCopyReport* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy Report"));
        EXPECT_EQ(d->oReportName->cboGroups->currentText(), QStringLiteral("Sales")) << "the current group is chosen";
        EXPECT_EQ(d->oReportName->txtDescName->maxLength(), 40);
        EXPECT_FALSE(d->cmdOK->isEnabled()) << "no name yet";
        // Characters that cannot stand in a report name are dropped as typed, with a sound.
        QTest::keyClicks(d->oReportName->txtDescName, "West/East: 2026?");
        // Of the sixteen characters typed, the slash, the colon and the question mark are dropped,
        // which makes the three sounds checked next. The blank stays.
        EXPECT_EQ(d->oReportName->txtDescName->text(), QStringLiteral("WestEast 2026"));
        EXPECT_EQ(utility.sounds, 3);
        EXPECT_TRUE(d->cmdOK->isEnabled());
        // A new nested group is typed into the combo: one item more, changing as it is typed.
        QTest::keyClick(d->oReportName->txtDescName, Qt::Key_Tab);
        QLineEdit* line = groupLine();
        // Selecting everything first makes the typed text replace "Sales" instead of being added
        // to it.
        line->selectAll();
        QTest::keyClicks(line, "Sales/\\East");
        // The slash is dropped here as well, but the backslash stays, since it separates a group
        // from the group nested in it.
        EXPECT_EQ(line->text(), QStringLiteral("Sales\\East"));
        // Two groups come from make(); the ten accepted keystrokes add only one item between them,
        // at index 2.
        EXPECT_EQ(d->oReportName->cboGroups->count(), 3);
        EXPECT_EQ(d->oReportName->cboGroups->itemText(2), QStringLiteral("Sales\\East"));
        QTest::keyClick(line, Qt::Key_Tab);
        QTest::keyClicks(d->edtComments, "Copied for the east");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    ASSERT_TRUE(dialog) << "OK hides the dialog for the caller";
    EXPECT_TRUE(dialog->m_lOK);
    EXPECT_EQ(dialog->m_cReportName.trimmed(), QStringLiteral("WestEast 2026"));
    EXPECT_EQ(dialog->m_cGroupName, QStringLiteral("Sales\\East"));
    EXPECT_EQ(dialog->m_cComments, QStringLiteral("Copied for the east"));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CopyReport, ATakenNameIsRefusedWhateverItsCase)
{
    // The copied report's own name too: a copy needs a name of its own.
    showAnd([this](TWRCopyReport* d) {
        QTest::keyClicks(d->oReportName->txtDescName, "contacts");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // After a refusal the dialog stays open with the cursor back in the name box, ready for
        // another name.
        EXPECT_TRUE(d->oReportName->txtDescName->hasFocus());
        EXPECT_EQ(messages.shown.size(), 1);
        // Typing a group in another letter case picks that group, no new item.
        QLineEdit* line = groupLine();
        line->selectAll();
        QTest::keyClicks(line, "contacts");
        EXPECT_EQ(d->oReportName->cboGroups->currentIndex(), 0);
        d->oReportName->txtDescName->selectAll();
        QTest::keyClicks(d->oReportName->txtDescName, "Contacts 2");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->m_lOK);
    // The flag is 0, so the dialog asks without allowing the current name. That is why "contacts"
    // is refused although it is the engine's current report.
    EXPECT_EQ(engine.asked.first(), QStringLiteral("contacts/0"));
    EXPECT_EQ(messages.shown.value(0), QStringLiteral("A report with this name already exists."));
}

TEST_F(CopyReport, CancelReleasesTheDialog)
{
    showAnd([](TWRCopyReport* d) {
        QTest::keyClicks(d->oReportName->txtDescName, "Anything");
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    QApplication::processEvents();
    // processEvents does not carry out deferred deletions outside a running event loop, so they
    // are sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(CopyReport, OKWaitsForBothTheNameAndTheGroup)
{
    // Undoes what make() set, before the dialog is shown: no current group, and a list whose
    // single element is left unset.
    dialog->m_cGroupName.clear();
    dialog->m_aGroups = xb::Array::make(1);
    showAnd([this](TWRCopyReport* d) {
        QTest::keyClicks(d->oReportName->txtDescName, "Mine");
        EXPECT_FALSE(d->cmdOK->isEnabled()) << "no group";
        QLineEdit* line = groupLine();
        line->setFocus();
        QTest::keyClicks(line, "Own");
        EXPECT_TRUE(d->cmdOK->isEnabled());
        QTest::keyClick(d->oReportName->txtDescName, Qt::Key_Backspace);
        // The backspace only shortens "Mine" to "Min"; it is this call that empties the box and
        // must disable OK.
        d->oReportName->txtDescName->clear();
        EXPECT_FALSE(d->cmdOK->isEnabled()) << "no name";
        QTest::keyClick(d, Qt::Key_Escape);
    });
}

TEST(CopyReportWindow, ShownWholeAtBothFonts)
{
    twtest::atNormalAndLargerFont([](const char* scale) {
        QPointer<TWRCopyReport> d = TWCreateForm<TWRCopyReport>();
        d->m_cGroupName = QStringLiteral("Sales");
        d->m_aGroups->set(1, Value(QStringLiteral("Sales")));
        // The group and the list were set after the form was created, so the control is told to
        // take them up before the window is shown.
        d->oReportName->Refresh();
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel, d->cmdHelp});
        // The ampersand marks the access key and is not drawn, so it is removed before the text is
        // measured against the label.
        for (QLabel* l : {static_cast<QLabel*>(d->oReportName->lblDesc), static_cast<QLabel*>(d->oReportName->lblGroups),
                          static_cast<QLabel*>(d->lblComments)})
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text().remove(u'&'))) << scale;
        EXPECT_TRUE(twtest::saveWindowPng(d, "windows", "copy-report", scale));
        // Each font gets a form of its own, so this one is deleted before the next round.
        delete d.data();
    });
}

#include "test_twrcopyreport.moc"

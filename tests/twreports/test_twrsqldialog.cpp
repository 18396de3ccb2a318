// The SQL dialog and the report-type dialog with real keys: read-only mode
// lets the text be read, selected and copied but never changed; edit mode
// hands the changed text back only on OK; the text fills the window at any
// size with the buttons centred below; the type dialog shows the chosen
// type's description. Rendered to PNG at the normal and the larger font.

#include "twreports/twrsqldialog.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "twcommon/tweditbox.h"
#include "twcommon/twlists.h"

#include "platform/runtime/array.h"

#include <QClipboard>

#include <array>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;
using namespace twtest;

namespace {

// The form a wizard hands the dialog in edit mode.
class SelectHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cSQLSelectCommand MEMBER cSQLSelectCommand)
public:
    // The dialog writes to the form through the property, while the tests read this member
    // directly. Both are the same storage, so a comparison after closing shows exactly what was
    // handed back.
    QString cSQLSelectCommand;
};

// The first line is 23 characters long, so the first line break sits at index 23. The cursor tests
// rely on that line being short enough not to wrap in the box.
const QString kSelect = QStringLiteral("SELECT company, contact\nFROM contact1\nWHERE city = 'Leeds'");

// Shows the dialog modally; while it is up, drive(dialog) plays the user.
// Returns whether the dialog was gone when Show returned.
bool showAnd(TWRShowSQL* d, const std::function<void(TWRShowSQL*)>& drive)
{
    // The dialog may be destroyed while it closes. The guarded pointer turns null in that case, so
    // the check at the end never touches a dead object.
    QPointer<TWRShowSQL> watched = d;
    // Show(1) doesn't return until the dialog closes, so the code that plays the user has to be in
    // place before it. Nothing after Show could press a button.
    answerWhenShown<TWRShowSQL>([drive](TWRShowSQL* shown) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        drive(shown);
    });
    ModalWatchdog watchdog;
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    // A dialog that asked for its own deletion with deleteLater is still waiting for that event
    // here. Delivering it now lets the result below reflect the deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gone means either destroyed or merely hidden. The null test comes first because it guards
    // the call to isVisible.
    return watched.isNull() || !watched->isVisible();
}

// The form is held by plain pointer, so the caller must keep it alive until the dialog has closed.
// Without a form, m_oWizardForm keeps its initial value, which is enough for the read-only mode.
TWRShowSQL* dialogFor(bool edit, SelectHolder* form = nullptr)
{
    auto* d = TWCreateForm<TWRShowSQL>();
    d->m_lEditMode = edit;
    d->m_cSQLSelect = kSelect;
    if (form)
        d->m_oWizardForm = Value(static_cast<QObject*>(form));
    return d;
}

// Report-type rows of the wizards table: name, code, description.
xb::ArrayPtr typeRows(std::initializer_list<std::array<const char*, 3>> types)
{
    // The table has 9 columns, of which just the first three are filled here. Rows and columns
    // count from 1: the code "Q" of the first type lands at row 1, column 2.
    const xb::ArrayPtr rows = xb::Array::make(int(types.size()), 9);
    int r = 0;
    for (const auto& t : types) {
        ++r;
        for (int c = 0; c < 3; ++c)
            rows->set(r, c + 1, Value(QString::fromUtf8(t[c])));
    }
    return rows;
}

} // namespace

TEST(ShowSQLDialog, ReadOnlyTextIsReadSelectedAndCopiedButNeverChanged)
{
    TestAnswersTheWindows answering;
    QString afterTyping, selected, copied;
    // The starting values are ones the checks below reject, so the test also fails if the callback
    // never runs.
    int homeAt = -1, endAt = -1;
    bool cancelShown = true;
    const bool closed = showAnd(dialogFor(false), [&](TWRShowSQL* d) {
        QTextEdit* box = d->edtSQLSelect;
        box->setFocus();
        // The cursor goes to position 0 first. If the box accepted input, "xyz" would stand before
        // SELECT and Delete would take a character from the text, so either would show in the
        // comparison.
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("xyz"));
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Space})
            QTest::keyClick(box, k);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        afterTyping = box->toPlainText();
        QTest::keyClick(box, Qt::Key_End);
        // End stops at the line break, not at the end of the text, so the expected position is 23.
        endAt = box->textCursor().position();
        QTest::keyClick(box, Qt::Key_Home);
        homeAt = box->textCursor().position();
        // From position 0 this selects the first line without its line break. That matters for the
        // comparison, as selectedText would return a line break as a Unicode paragraph separator.
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        selected = box->textCursor().selectedText();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        // This has to be read while the dialog is up: a child of a hidden window reports itself as
        // not visible in any case.
        cancelShown = d->cmdCancel->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(afterTyping, kSelect);
    EXPECT_EQ(endAt, int(kSelect.indexOf(u'\n')));
    EXPECT_EQ(homeAt, 0);
    EXPECT_EQ(selected, QStringLiteral("SELECT company, contact"));
    EXPECT_EQ(copied, selected);
    EXPECT_FALSE(cancelShown);
    EXPECT_TRUE(closed) << "Escape closes the read-only dialog";
}

TEST(ShowSQLDialog, EditModeHandsTheTextBackOnlyOnOK)
{
    TestAnswersTheWindows answering;
    SelectHolder form;
    // Both runs share this form, and Cancel goes first so that the form still holds the original
    // text when OK is tested. The dialog starts from kSelect each time, so the addition appears
    // once.
    form.cSQLSelectCommand = kSelect;
    // Cancel: the form keeps its SELECT.
    EXPECT_TRUE(showAnd(dialogFor(true, &form), [](TWRShowSQL* d) {
        QTest::keyClick(d->edtSQLSelect, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(d->edtSQLSelect, QStringLiteral(" AND x = 1"));
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    }));
    EXPECT_EQ(form.cSQLSelectCommand, kSelect);
    // OK: the changed text goes to the form.
    EXPECT_TRUE(showAnd(dialogFor(true, &form), [](TWRShowSQL* d) {
        QTest::keyClick(d->edtSQLSelect, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(d->edtSQLSelect, QStringLiteral(" AND x = 1"));
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    }));
    EXPECT_EQ(form.cSQLSelectCommand, kSelect + QStringLiteral(" AND x = 1"));
}

TEST(ShowSQLDialog, TheTextFillsTheWindowAndTheButtonsStayCentredBelowIt)
{
    TestAnswersTheWindows answering;
    for (bool edit : {false, true}) {
        SelectHolder form;
        showAnd(dialogFor(edit, &form), [edit](TWRShowSQL* d) {
            for (QSize size : {QSize(500, 300), QSize(900, 600)}) {
                d->resize(size);
                // The layout is applied through the event loop. Without the wait, the geometry
                // read below could still be that of the previous size.
                QTest::qWait(20);
                // Read-only mode centres OK alone, edit mode centres the pair, so the rectangle to
                // measure covers one or two buttons. At a width of 500 its centre must lie within
                // 2 pixels of 250.
                QRect buttons = d->cmdOK->geometry();
                if (edit)
                    buttons = buttons.united(d->cmdCancel->geometry());
                EXPECT_NEAR(buttons.center().x(), d->width() / 2, 2) << "edit " << edit << " width " << size.width();
                EXPECT_GT(buttons.top(), d->edtSQLSelect->geometry().bottom());
                // The allowances are for margins and spacing: at a width of 500 the text must be
                // wider than 460, and at a height of 300 with a button 30 high it must be taller
                // than 220.
                EXPECT_GT(d->edtSQLSelect->width(), d->width() - 40);
                EXPECT_GT(d->edtSQLSelect->height(), d->height() - d->cmdOK->height() - 50);
            }
            d->Release();
        });
    }
}

TEST(ReportTypeDialog, ShowsTheChosenTypesDescriptionAndHandsItsCodeBack)
{
    TestAnswersTheWindows answering;
    const xb::ArrayPtr rows = typeRows({{"Quick report", "Q", "Lists and summaries of chosen fields."},
                                        {"Cross-tab report", "X", "Totals by row and column."}});
    QPointer<TWRWizardTypes> d = TWCreateForm<TWRWizardTypes>();
    d->m_aWizards = rows;
    QString first, second;
    answerWhenShown<TWRWizardTypes>([&](TWRWizardTypes* shown) {
        // Nothing has been pressed yet, so this is the description of the type preselected on
        // opening, the first row.
        first = shown->edtDescription->toPlainText();
        shown->cboWizardTypes->setFocus();
        QTest::keyClick(shown->cboWizardTypes, Qt::Key_Down);
        second = shown->edtDescription->toPlainText();
        QTest::mouseClick(shown->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    // The answers are read from the closed dialog, which therefore has to survive Show. The
    // assertion stops the test before a null pointer is used, and Release follows once everything
    // is read.
    ASSERT_TRUE(d);
    EXPECT_EQ(first, QStringLiteral("Lists and summaries of chosen fields."));
    EXPECT_EQ(second, QStringLiteral("Totals by row and column."));
    EXPECT_TRUE(d->m_lOK);
    EXPECT_EQ(d->m_cRepType, QStringLiteral("X"));
    d->Release();
}

TEST(SmallReportDialogs, RenderWholeAtBothFonts)
{
    TestAnswersTheWindows answering;
    const xb::ArrayPtr one = typeRows({{"Quick report", "Q", "Lists and summaries of chosen fields."}});
    atNormalAndLargerFont([&](const char* scale) {
        for (bool edit : {false, true}) {
            SelectHolder form;
            showAnd(dialogFor(edit, &form), [&](TWRShowSQL* d) {
                expectButtonsWhole(d, {d->cmdOK, d->cmdCancel});
                EXPECT_TRUE(saveWindowPng(d, "sqldialog-png", edit ? "show-sql-edit" : "show-sql-read-only", scale));
                d->Release();
            });
        }
        QPointer<TWRWizardTypes> types = TWCreateForm<TWRWizardTypes>();
        types->m_aWizards = one;
        answerWhenShown<TWRWizardTypes>([&](TWRWizardTypes* shown) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            // One type only: it is shown, with its description.
            EXPECT_EQ(shown->cboWizardTypes->currentText(), QStringLiteral("Quick report"));
            EXPECT_EQ(shown->edtDescription->toPlainText(), QStringLiteral("Lists and summaries of chosen fields."));
            expectButtonsWhole(shown, {shown->cmdOK, shown->cmdCancel, shown->cmdHelp});
            EXPECT_TRUE(saveWindowPng(shown, "sqldialog-png", "report-types", scale));
            QTest::mouseClick(shown->cmdCancel, Qt::LeftButton);
        });
        types->Show(1);
        // After Cancel the dialog may already be destroyed. Both outcomes are accepted, as long as
        // a surviving dialog doesn't report OK.
        EXPECT_TRUE(!types || !types->m_lOK);
    });
}

#include "test_twrsqldialog.moc"

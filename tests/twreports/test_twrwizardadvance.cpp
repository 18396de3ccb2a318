// The quick report wizard's advanced layout and custom SELECT over the
// sample GoldMine database, with real key and mouse events offscreen: the
// shipped contact list opened for editing, its layout edited in the layout
// editor (a column heading moved and renamed), saved with the report and
// printed to PDF by the report's next run; the customised SELECT kept only
// as the query script around a SELECT.

#include "twreports/twrengine.h"
#include "twreports/twrfieldpage.h"
#include "twreports/twrlayouteditor.h"
#include "twreports/twrqueryscript.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardcustomize.h"
#include "twreports/twrwizardquick.h"

#include "twcommon/tweditbox.h"
#include "twcommon/twmessage.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "tests/support/messageboxes.h"
#include "tests/twreports/wizardfixture.h"

#include "platform/report/definition.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using xb::Value;
using namespace xb::report;

namespace {

// Calls answer once with the visible top-level window of that object name.
void answerNamed(const QString& name, std::function<void(QWidget*)> answer)
{
    // The timer has no parent and keeps running after this function returns, so it can fire inside
    // the modal loop of a dialog that the caller opens later. That is why the answer is armed
    // before the step that shows the window.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, answer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == name) {
                // Stopped before the answer runs, because the answer clicks and takes pictures,
                // which can process events and would otherwise let the timer fire a second time.
                // Deletion is deferred since this code is itself running from the timer's signal.
                timer->stop();
                timer->deleteLater();
                answer(w);
                return;
            }
    });
    timer->start();
}

// The place of the first object of a band kind with the given expression.
TWRLayoutRef findObject(const ReportDefinition& d, BandKind kind, const QString& expr)
{
    // Bands and objects are searched in their stored order. The match is on the whole expression
    // without outer blanks, so a literal text is found only with its quotes: "Company" in quotes
    // does not match a field named Company. A miss returns the default place, which the caller
    // recognises by a band below zero.
    for (int b = 0; b < d.bands.size(); ++b)
        if (d.bands[b].kind == kind)
            for (int i = 0; i < d.bands[b].objects.size(); ++i)
                if (d.bands[b].objects[i].expr.trimmed() == expr)
                    return {b, i};
    return {};
}

// Each test starts with the contact list already selected. The usual path is openForEdit, then
// toFieldStep, then changes in the wizard and Finish, and last saveAndRunToPdf, which takes the
// properties from owner and not from the wizard.
class AdvanceLayout : public twtest::WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        owner->m_lAllowLayout = true;
        owner->m_lAllowEditSQLSelect = true;
        // A fatal failure here keeps the test body from running, so the tests can rely on a
        // selected report.
        ASSERT_TRUE(owner->SelectReport(QStringLiteral("Contact list"))) << engine->m_cErrorMessage.toStdString();
    }
    // The quick wizard on the selected report, as the window's Edit opens it.
    TWRWizardQuick* openForEdit()
    {
        const xb::ObjectRef made = xb::createObject(
            QStringLiteral("TWRWizardQuick"), QStringLiteral("TWReports"),
            {Value(TWLocalizedText(QStringLiteral("STR_EDIT"), QStringLiteral("Edit"))), Value(owner.data())});
        // The local reference ends with this function; the fixture's held takes it over for the
        // rest of the test.
        held = made;
        qw = qobject_cast<TWRWizardQuick*>(made.get());
        wizard = qw.data();
        // If creation or the cast fails, qw is null, nothing is shown and null is returned, which
        // the callers' ASSERT_TRUE turns into a failure.
        if (qw) {
            qw->Show(0);
            qw->activateWindow();
            // Offscreen there is no window manager to hand out activation, so it is set by hand;
            // keyboard focus and shortcuts depend on it.
            QApplication::setActiveWindow(qw);
            QApplication::processEvents();
        }
        return qw;
    }
    void toFieldStep()
    {
        // Two clicks on Next must end on step 3. The function returns void because ASSERT_EQ can
        // only be used in such functions.
        click(qw->cmdNext);
        click(qw->cmdNext);
        ASSERT_EQ(qw->m_nCurrentStep, 3);
    }
    // Saves the edited report as the reports window does after Finish, and
    // runs it to a PDF.
    QString saveAndRunToPdf(const QString& name)
    {
        // The order matters: owner's properties go to the engine, the engine saves them, and the
        // report is loaded again by name, so the run shows what was stored. The checks are EXPECT
        // because the function returns a value.
        owner->SetReportEngineProperties(Value(owner.data()));
        EXPECT_TRUE(engine->SaveReportProperties(true)) << engine->m_cErrorMessage.toStdString();
        EXPECT_TRUE(engine->LoadReport(QStringLiteral("Contact list"))) << engine->m_cErrorMessage.toStdString();
        const QString pdf = QDir(out.path()).filePath(name + QStringLiteral(".pdf"));
        EXPECT_TRUE(engine->SetOutputToFile(Value(pdf))) << engine->m_cErrorMessage.toStdString();
        EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
        return pdf;
    }

    QPointer<TWRWizardQuick> qw;
    twtest::MessageBoxes shown;
    // Bound to the texts inside shown, so it must stay declared after shown.
    QStringList& boxes = shown.texts;
};

} // namespace

TEST_F(AdvanceLayout, AHeadingMovedAndRenamedInTheEditorPrintsAtTheReportsNextRun)
{
    // QProcess::execute gives a negative result when the program cannot be started or crashes; any
    // exit code from zero up is enough here.
    if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    // The unedited print is the baseline for the heading's column at the end of the test.
    const QString before = twtest::pdfText(saveAndRunToPdf(QStringLiteral("before")), 1);
    ASSERT_TRUE(before.contains(QStringLiteral("Company"))) << before.toStdString();

    ASSERT_TRUE(openForEdit());
    twtest::ModalWatchdog watchdog(90000);
    toFieldStep();
    EXPECT_FALSE(qw->cmdAdvanceEdit->isEnabled());
    // Clicked close to the left edge, where the check mark is drawn, because the centre of a box
    // wider than its label can miss the clickable part.
    QTest::mouseClick(qw->chkAdvanceLayout, Qt::LeftButton, {}, QPoint(6, qw->chkAdvanceLayout->height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(qw->cmdAdvanceEdit->isEnabled());

    // edited is set only after the save in the handler, so it tells whether the editor was really
    // shown and worked through.
    double movedLeft = -1, startLeft = -1;
    bool edited = false;
    twtest::answerWhenShown<TWRLayoutEditor>([&](TWRLayoutEditor* editor) {
        QApplication::setActiveWindow(editor);
        TWRLayoutCanvas* canvas = editor->canvas;
        twtest::saveWindowPng(editor, "layout-png", "editor-opened", "normal");
        // The column heading: a field of a literal text.
        const TWRLayoutRef heading = findObject(editor->definition(), BandKind::PageHeader, QStringLiteral("\"Company\""));
        // Without the heading every object is listed in the failure output, and the editor is
        // hidden so that the click that opened it can return; edited stays false.
        if (heading.band < 0) {
            for (const Band& b : editor->definition().bands)
                for (const ReportObject& o : b.objects)
                    ADD_FAILURE() << TWRLayoutEditor::bandName(b).toStdString() << ": " << o.type << " " << o.expr.toStdString();
            editor->hide();
            return;
        }
        startLeft = editor->object(heading)->left;
        // Dragged one inch to the right with the mouse.
        const QPoint at = canvas->objectRect(heading).center().toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseMove(canvas, at + QPoint(48, 0));
        QTest::mouseMove(canvas, at + QPoint(96, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(96, 0));
        QApplication::processEvents();
        // The press must have selected just this heading, since the keys below act on the
        // selection. A failed ASSERT leaves only this handler, with edited still false.
        ASSERT_EQ(editor->selection(), QList<TWRLayoutRef>({heading}));
        movedLeft = editor->object(heading)->left;
        EXPECT_NEAR(movedLeft - startLeft, 10000, editor->m_nGrid);
        // An arrow key moves it one grid step more, and Undo takes the step back.
        QTest::keyClick(canvas, Qt::Key_Right);
        EXPECT_NEAR(editor->object(heading)->left, movedLeft + editor->m_nGrid, 1);
        // Only the arrow step is undone: left goes back to movedLeft, not to startLeft from before
        // the drag.
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NEAR(editor->object(heading)->left, movedLeft, 1);
        // Shift and an arrow key make it wider.
        const double width = editor->object(heading)->width;
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_GT(editor->object(heading)->width, width);
        // Its text, changed in the properties dialog opened by a double click.
        answerNamed(QStringLiteral("TWRLayoutObjectProperties"), [&](QWidget* d) {
            auto* text = d->findChild<QLineEdit*>(QStringLiteral("txtExpression"));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), "\"Company\"");
            twtest::saveWindowPng(d, "layout-png", "object-properties", "normal");
            text->setFocus();
            // With the old text selected, typing replaces it instead of adding to it.
            text->selectAll();
            // Single quotes delimit the literal, so the double quotes inside belong to the text
            // and are expected in the print as Firm "Ltd".
            QTest::keyClicks(text, QStringLiteral("'Firm \"Ltd\"'"));
            click(d->findChild<QPushButton*>(QStringLiteral("cmdOK")));
        });
        // Worked out anew, because the heading has moved and grown since the drag began.
        const QPoint now = canvas->objectRect(heading).center().toPoint();
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, now);
        QApplication::processEvents();
        EXPECT_EQ(editor->object(heading)->expr, "'Firm \"Ltd\"'");
        EXPECT_TRUE(editor->isDirty());
        // The dialog had taken the activation; Ctrl+S and Alt+F need the editor to be the active
        // window again.
        editor->activateWindow();
        QApplication::setActiveWindow(editor);
        twtest::saveWindowPng(editor, "layout-png", "editor-edited", "normal");
        // Saved with Ctrl+S; closed from the File pad with the keyboard.
        QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(editor->m_lSaved) << editor->errorText().toStdString();
        EXPECT_FALSE(editor->isDirty());
        edited = true;
        QTest::keyClick(canvas, Qt::Key_F, Qt::AltModifier);
        QApplication::processEvents();
        QWidget* pad = QApplication::activePopupWidget();
        EXPECT_TRUE(pad);
        // Without a menu the editor is closed through its action, so that the test goes on to
        // report the failure instead of waiting in the editor.
        if (!pad) {
            editor->actClose->trigger();
            return;
        }
        twtest::saveWindowPng(pad, "layout-png", "file-pad", "normal");
        QTest::keyClick(pad, Qt::Key_C);
        QApplication::processEvents();
        EXPECT_FALSE(editor->isVisible());
    });
    click(qw->cmdAdvanceEdit);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(qw->m_lAdvance);
    EXPECT_TRUE(qw->m_lHaveFields);
    // Finish carries the layout choice from the wizard to owner, where saveAndRunToPdf picks it
    // up.
    click(qw->cmdFinish);
    ASSERT_TRUE(owner->m_lAdvance);

    const QString pdf = saveAndRunToPdf(QStringLiteral("after"));
    const QString after = twtest::pdfText(pdf, 1);
    EXPECT_TRUE(after.contains(QStringLiteral("Firm \"Ltd\""))) << after.toStdString();
    // The heading stands about an inch further right than before.
    auto column = [](const QString& text, const QString& word) {
        // Gives the character position of the word in the first line holding it, or -1. With
        // Company at 10, Firm must stand at 16 or beyond; a missing Firm gives -1 and fails too.
        for (const QString& line : text.split(u'\n'))
            if (const qsizetype at = line.indexOf(word); at >= 0)
                return at;
        return qsizetype(-1);
    };
    EXPECT_GT(column(after, QStringLiteral("Firm")), column(before, QStringLiteral("Company")) + 5);
    // A picture for viewing only; its result is not checked.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                   QStringLiteral("1"), pdf,
                                                   QDir::current().filePath(QStringLiteral("layout-png/after-run"))});
}

TEST_F(AdvanceLayout, ACustomisedSelectIsKeptOnlyAsTheQueryScriptAroundASelect)
{
    ASSERT_TRUE(openForEdit());
    const QString refused = TWLocalizedText("ERR_ONLY_USE_SELECT", "Only a SELECT statement can be used for a report.");
    const struct {
        const char* typed;
        const char* select; // the SELECT kept; empty: none
    } cases[] = {
        {"SELECT CONTACT1.COMPANY FROM CONTACT1", "SELECT CONTACT1.COMPANY FROM CONTACT1"},
        {"SELECT CONTACT1.COMPANY\r\nFROM CONTACT1", "SELECT CONTACT1.COMPANY\r\nFROM CONTACT1"},
        {"SELECT CONTACT1.COMPANY;\n\tFROM CONTACT1", "SELECT CONTACT1.COMPANY FROM CONTACT1"},
        {"SELECT CONTACT1.COMPANY,\nCONTACT1.CITY\nFROM CONTACT1", "SELECT CONTACT1.COMPANY,\r\nCONTACT1.CITY\r\nFROM CONTACT1"},
        // Refused: the word SELECT alone on the first line, other statements
        // of any length.
        {"SELECT\nCONTACT1.COMPANY FROM CONTACT1", ""},
        {"DELETE FROM CONTACT1", ""},
        {"DELETE FROM CONTACT1\nWHERE 1=1\nAND 2=2", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // A leftover value, so that an empty query afterwards proves it was cleared and not just
        // never set.
        engine->m_cSQLSelect = QStringLiteral("old");
        qw->m_cSQLSelectCommand = QString::fromUtf8(c.typed);
        // Rewrites the wizard's text as well as the engine's query. A semicolon before a line
        // break joins the lines with one blank, while a bare line feed becomes a carriage return
        // and line feed.
        qw->SetSQLSelectCommand();
        EXPECT_EQ(qw->m_cSQLSelectCommand, QString::fromUtf8(c.select)) << c.typed;
        if (*c.select) {
            EXPECT_TRUE(TWRIsQueryScript(engine->m_cSQLSelect)) << c.typed;
            EXPECT_EQ(TWRQueryScriptSelect(engine->m_cSQLSelect), QString::fromUtf8(c.select)) << c.typed;
        } else {
            EXPECT_TRUE(engine->m_cSQLSelect.isEmpty()) << c.typed;
        }
        // The message is expected only for text that was typed and refused: DELETE brings it,
        // whereas an empty command clears the query silently.
        EXPECT_EQ(boxes.contains(refused), *c.typed && !*c.select) << c.typed;
    }
}

TEST_F(AdvanceLayout, TheCustomiseButtonOpensTheDialogOnTheReportsSelect)
{
    ASSERT_TRUE(openForEdit());
    toFieldStep();
    ASSERT_TRUE(qw->cmdShowSQL->isVisible());
    QString shown;
    twtest::answerWhenShown<TWRWizardCustomize>([&](TWRWizardCustomize* d) {
        // Read before typing, so the later check for SELECT concerns the text the dialog opened
        // with. This local shown hides the fixture's member of the same name.
        shown = d->codeText(1);
        TWEditBox* box = d->edtCode(1);
        box->setFocus();
        // Puts the caret behind the last character, so the condition is appended; its leading
        // blank keeps it apart from the last word.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral(" WHERE CONTACT1.CITY > 'M'"));
        click(d->cmdFinish);
    });
    click(qw->cmdShowSQL);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("SELECT "), Qt::CaseInsensitive)) << shown.toStdString();
    EXPECT_TRUE(TWRIsQueryScript(engine->m_cSQLSelect)) << engine->m_cSQLSelect.toStdString();
    EXPECT_TRUE(TWRQueryScriptSelect(engine->m_cSQLSelect).endsWith(QStringLiteral("WHERE CONTACT1.CITY > 'M'")));
}

TEST_F(AdvanceLayout, AQueryScriptHoldingAnotherStatementNeverReachesGoldMinesTables)
{
    const auto contacts = [&] {
        // Opened anew for each count and closed again, so the table is not held open while the
        // report runs.
        const xb::TablePtr t = xb::Table::open(gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
        int live = 0;
        // Records count from 1. Deleting in a DBF only marks the record and leaves recordCount
        // unchanged, so the marks have to be looked at.
        for (int r = 1; r <= t->recordCount(); ++r)
            live += !t->isDeleted(r);
        t->close();
        return live;
    };
    const int before = contacts();
    // With no live records the comparison at the end would prove nothing.
    ASSERT_GT(before, 0);
    // As an imported report could bring it.
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Contact list")));
    // Written straight into the engine after loading, past the wizard's SetSQLSelectCommand, so
    // the refusal has to come from the run itself.
    engine->m_cSQLSelect = TWRWriteQueryScript(QStringLiteral("DELETE FROM CONTACT1"));
    ASSERT_TRUE(engine->SetOutputToFile(Value(QDir(out.path()).filePath("deleted.csv"))));
    EXPECT_FALSE(engine->RunReport());
    // Checked besides the failed run, since a run could report failure after it had already
    // deleted records.
    EXPECT_EQ(contacts(), before);
}

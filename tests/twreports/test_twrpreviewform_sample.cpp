// A shipped sample report previewed in its window the way a user meets it:
// the run opens the window, keys and clicks turn the pages, zoom and pick a
// page from the page list; Print... goes through the print dialog to a CUPS
// queue of the cups-pdf driver that the test starts, Export... through the
// file dialog to a PDF file. The window is saved at the normal and at the
// larger font to look at. (A program of its own: the print client keeps the
// first scheduler it talks to for the rest of the process.)

#include "twreports/twrfrx.h"
#include "twreports/twrpreviewform.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/support/cupsserver.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "tests/twreports/sampleprogram.h"

#include "platform/report/preview.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The title the PDF file's information names.
QString pdfTitle(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(20000))
        return QString();
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Title:")))
            return line.mid(6).trimmed();
    return QString();
}

class SamplePreview : public twtest::SampleProgram {
protected:
    twtest::TestAnswersTheWindows answers;

    // Runs a shipped report to the preview as a user watching the run.
    TWRPreviewForm* preview(const QString& report, bool allowPrint = true)
    {
        EXPECT_TRUE(engine->LoadReport(report)) << engine->m_cErrorMessage.toStdString();
        engine->m_cOutput = QStringLiteral("PREVIEW");
        engine->m_lAllowPrintInPreview = allowPrint;
        engine->m_lQuiet = false;
        EXPECT_TRUE(engine->RunReport()) << report.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        auto* r = qobject_cast<TWReportFRX*>(engine->m_oReport.toObject());
        return r ? r->previewForm() : nullptr;
    }
    template <class T> static T* child(QWidget* in, const char* name)
    {
        return in->findChild<T*>(QString::fromLatin1(name));
    }
    // Clicks the button of the dialog's button box that accepts it (Print,
    // Save); a dialog without one is closed unanswered.
    static void clickAccept(QDialog* d)
    {
        for (auto* box : d->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isEnabled()) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        d->reject();
    }
    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
};

// The program's first print client talks to the scheduler started here,
// before the run reads the printer's paper: it keeps that scheduler.
class SamplePrint : public SamplePreview {
protected:
    twtest::CupsServer cups;
};

TEST_F(SamplePrint, TheContactListPagesZoomsPrintsAndExportsInItsWindow)
{
    TWRPreviewForm* form = preview(QStringLiteral("Contact list"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Contact list"));
    xb::report::ReportPreview* p = form->preview();
    const int pages = p->pageCount();
    ASSERT_GE(pages, 3);
    form->activateWindow();
    p->setFocus();

    // Pages: keys and buttons, the page label following.
    EXPECT_EQ(p->currentPage(), 1);
    QTest::keyClick(p, Qt::Key_PageDown);
    EXPECT_EQ(p->currentPage(), 2);
    QTest::keyClick(p, Qt::Key_End);
    EXPECT_EQ(p->currentPage(), pages);
    EXPECT_FALSE(child<QAbstractButton>(form, "next")->isEnabled());
    click(child<QAbstractButton>(form, "first"));
    EXPECT_EQ(p->currentPage(), 1);
    click(child<QAbstractButton>(form, "next"));
    EXPECT_EQ(child<QWidget>(form, "pageLabel")->property("text").toString(), QStringLiteral("Page 2 of %1").arg(pages));

    // Zoom: the last entry of the list by keyboard, then one step down.
    const double fit = p->scale();
    auto* zoom = child<QComboBox>(form, "zoom");
    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_End);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("200%"));
    EXPECT_GT(p->scale(), fit);
    QTest::keyClick(p, Qt::Key_Minus);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("150%"));
    QTest::keyClick(zoom, Qt::Key_Home);
    EXPECT_EQ(p->scale(), fit);

    // The page list: one picture a page, a click goes to its page.
    QListView* list = p->thumbnails();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), pages);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(p->currentPage(), 3);

    // Print...: the print dialog's choice of the test's queue. cups-pdf
    // names the file after the job, which is the window's title.
    if (cups.ok()) {
        const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
        form->setWindowTitle(QStringLiteral("Contact list ") + token);
        bool chosen = false;
        twtest::answerWhenShown<QPrintDialog>([&](QPrintDialog* d) {
            if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"))) {
                printers->setCurrentIndex(printers->findText(twtest::CupsServer::queue()));
                chosen = printers->currentText() == twtest::CupsServer::queue();
            }
            clickAccept(d);
        });
        twtest::ModalWatchdog watchdog(30000);
        click(child<QAbstractButton>(form, "print"));
        EXPECT_FALSE(watchdog.fired);
        EXPECT_TRUE(chosen) << cups.log().toStdString();
        const QString printed = twtest::CupsServer::waitForPdf(token);
        ASSERT_FALSE(printed.isEmpty()) << cups.log().toStdString();
        EXPECT_EQ(twtest::pdfPages(printed), pages);
        QFile::remove(printed);
        form->setWindowTitle(QStringLiteral("Contact list"));
    } else {
        std::cerr << "not printed: " << cups.error().toStdString() << "\n";
    }

    // Export...: the name typed into the file dialog, the PDF titled with
    // the report's name.
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("exported contacts.pdf"));
    twtest::answerWhenShown<QFileDialog>([&](QFileDialog* d) {
        // Put into the name box whole (typing it would open the completer's
        // list over the dialog), then Save clicked.
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(pdf);
        clickAccept(d);
    });
    twtest::ModalWatchdog watchdog(30000);
    click(child<QAbstractButton>(form, "export"));
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(twtest::pdfPages(pdf), pages);
    const QString text = twtest::pdfText(pdf, 1);
    if (!text.isEmpty()) {
        EXPECT_EQ(pdfTitle(pdf), QStringLiteral("Contact list"));
        EXPECT_TRUE(text.contains(QStringLiteral("Company"))) << text.toStdString();
    }

    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// The window of a run at the normal and at the larger font: every control
// of the bar whole and apart.
TEST_F(SamplePreview, TheWindowShowsItsControlsWholeAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        TWRPreviewForm* form = preview(QStringLiteral("Contact list"));
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->preview()->setCurrentPage(2);
        QApplication::processEvents();
        twtest::expectControlsApartAndWhole(form->preview());
        EXPECT_TRUE(twtest::saveWindowPng(form, "windows", "preview-contact-list", scale));
        form->close();
    });
}

// A run that may not print from its preview offers no Print... button;
// the pages can still be exported.
TEST_F(SamplePreview, ARunThatMayNotPrintOffersOnlyTheExport)
{
    for (bool allowed : {false, true}) {
        TWRPreviewForm* form = preview(QStringLiteral("Contact list"), allowed);
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_EQ(child<QAbstractButton>(form, "print")->isVisible(), allowed);
        EXPECT_TRUE(child<QAbstractButton>(form, "export")->isVisible());
        form->close();
    }
}

} // namespace

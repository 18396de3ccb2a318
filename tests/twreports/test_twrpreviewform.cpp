// The preview window of a layout report: the pages the runner lays out,
// page keys and buttons, zoom, the page list, export, and printing to a
// CUPS queue of the cups-pdf driver started by the test.

#include "twreports/twrfrx.h"
#include "twreports/twrpreviewform.h"

#include "platform/report/preview.h"
#include "platform/runtime/object.h"
#include "tests/platform/report/layoutbuilder.h"
#include "tests/platform/report/reportsupport.h"
#include "tests/support/cupsserver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListView>
#include <QPrinter>
#include <QScrollArea>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using xb::FieldDef;
using xb::Value;
using twtest::Cols;

namespace {

// How far the rows of ink of two pictures of one page differ (0 the same,
// 1 nothing alike): each row's share of dark pixels, compared row by row.
double inkDifference(const QImage& a, const QImage& b)
{
    const int rows = std::min(a.height(), b.height());
    double diff = 0, total = 0;
    auto ink = [](const QImage& img, int y) {
        int dark = 0;
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 160;
        return double(dark) / img.width();
    };
    for (int y = 0; y < rows; ++y) {
        const double ia = ink(a, y), ib = ink(b, y);
        diff += std::abs(ia - ib);
        total += std::max(ia, ib);
    }
    return total > 0 ? diff / total : 1;
}

class PreviewForm : public ::testing::Test {
protected:
    QTemporaryDir dir;
    xb::Ref<TWReportFRX> report = xb::create<TWReportFRX>();

    void SetUp() override
    {
        QList<QList<Value>> rows;
        for (int i = 1; i <= 150; ++i)
            rows << QList<Value>{Value(QStringLiteral("Customer %1").arg(i, 3, 10, QChar(u'0'))), Value(i * 12.5)};
        twtest::makeCursor("SALES", {FieldDef("NAME", 'C', 30), FieldDef("AMOUNT", 'N', 10, 2)}, rows);
        twtest::LayoutBuilder b;
        const int ph = b.band(1, 2200);
        b.text(ph, 0, 0, 20000, 1800, "Customer", Cols{{"fontstyle", 1}});
        const int det = b.band(4, 1800);
        b.field(det, 0, 0, 30000, 1800, "NAME");
        b.field(det, 0, 36000, 12000, 1800, "AMOUNT", Cols{{"offset", 1}, {"picture", "\"99,999.99\""}});
        const int pf = b.band(7, 2000);
        b.field(pf, 200, 0, 50000, 1800, "'Page ' + LTRIM(STR(_PAGENO))", Cols{{"offset", 2}});
        b.save(dir.filePath("sales.frx"));
        report->m_cTempFRXName = dir.filePath("sales.frx");
        report->m_cReportName = QStringLiteral("Customer sales  ");
        report->m_cOutput = QStringLiteral("PREVIEW");
        xb::currentSession().select(QStringLiteral("SALES"));
        ASSERT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
        ASSERT_NE(report->previewForm(), nullptr);
    }
    void TearDown() override { report->Release(); }

    TWRPreviewForm* form() const { return report->previewForm(); }
    xb::report::ReportPreview* preview() const { return report->preview(); }
    template <class T> T* child(const char* name) const { return form()->findChild<T*>(QString::fromLatin1(name)); }
};

TEST_F(PreviewForm, PagesKeysZoomAndPageList)
{
    // Nobody can answer offscreen, so the run kept the pages without a window.
    EXPECT_FALSE(form()->isVisible());
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Customer sales"));
    EXPECT_FALSE(form()->windowFlags() & Qt::WindowMinimizeButtonHint);
    xb::report::ReportPreview* p = preview();
    ASSERT_GE(p->pageCount(), 3);
    form()->resize(900, 700);
    form()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));

    // Every control is named for screen readers.
    for (QWidget* w : form()->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QListView*>(w))
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();

    EXPECT_EQ(p->currentPage(), 1);
    EXPECT_FALSE(child<QAbstractButton>("previous")->isEnabled());
    QTest::keyClick(p, Qt::Key_PageDown);
    EXPECT_EQ(p->currentPage(), 2);
    QTest::keyClick(p, Qt::Key_End);
    EXPECT_EQ(p->currentPage(), p->pageCount());
    EXPECT_FALSE(child<QAbstractButton>("next")->isEnabled());
    QTest::keyClick(p, Qt::Key_Home);
    QTest::mouseClick(child<QAbstractButton>("next"), Qt::LeftButton);
    EXPECT_EQ(p->currentPage(), 2);
    EXPECT_EQ(child<QWidget>("pageLabel")->property("text").toString(),
              QStringLiteral("Page 2 of %1").arg(p->pageCount()));

    // Zoom: fit page is smaller than 200 percent; + and - step through the list.
    const double fit = p->scale();
    auto* zoom = child<QComboBox>("zoom");
    zoom->setCurrentIndex(zoom->findText("200%"));
    EXPECT_NEAR(p->scale(), 2 * p->logicalDpiX() / 10000.0, 1e-9);
    EXPECT_GT(p->scale(), fit);
    QTest::keyClick(p, Qt::Key_Minus);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("150%"));

    // The page list has one picture per page and goes to the page clicked.
    QListView* list = p->thumbnails();
    ASSERT_EQ(list->model()->rowCount(), p->pageCount());
    EXPECT_EQ(list->currentIndex().row(), 1);
    const QImage thumb = list->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(thumb.width(), 96);
    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(p->currentPage(), 3);
    form()->grab().save(QDir::current().filePath("preview-window.png"));
    QTest::mouseClick(child<QAbstractButton>("thumbnails"), Qt::LeftButton);
    EXPECT_FALSE(p->thumbnailsVisible());

    QTest::keyClick(form(), Qt::Key_Escape);
    EXPECT_FALSE(form()->isVisible());
}

// At "Fit page" the whole page fills the view however large the window is
// when it first shows and after it is resized, the page list shown or not.
TEST_F(PreviewForm, ThePageFitsTheViewAtEverySize)
{
    auto* scroll = form()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    auto fits = [&](const char* when) {
        QApplication::processEvents();
        const QSize page = scroll->widget()->size(), room = scroll->viewport()->size();
        // One side as long as the room, the other inside it.
        EXPECT_LE(page.width(), room.width() + 1) << when;
        EXPECT_LE(page.height(), room.height() + 1) << when;
        EXPECT_GE(std::max(page.width() - room.width(), page.height() - room.height()), -1) << when;
    };
    form()->resize(844, 635);
    form()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    fits("shown");
    form()->resize(1200, 900);
    fits("made larger");
    preview()->setThumbnailsVisible(false);
    fits("without the page list");
}

// The preview shows the pages of the start and end page settings, numbered
// as they print; an end page below the start page shows the start page.
TEST_F(PreviewForm, ShowsTheStartToEndPages)
{
    const int all = preview()->pageCount();
    ASSERT_EQ(all, 3);
    auto footers = [this] {
        QStringList out;
        for (int n = 1; n <= preview()->pageCount(); ++n)
            for (const xb::report::DrawItem& item : preview()->pageAt(n)->items)
                if (item.kind == xb::report::DrawItem::Text && item.text.startsWith(u"Page "))
                    out << item.text.trimmed();
        return out;
    };
    struct Case {
        int start, end;
        QStringList shown;
    };
    for (const Case& c : {Case{2, 2, {"Page 2"}}, Case{3, 2, {"Page 3"}}, Case{2, 9999, {"Page 2", "Page 3"}}}) {
        report->m_nStartPage = c.start;
        report->m_nEndPage = c.end;
        ASSERT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
        EXPECT_EQ(footers(), c.shown) << c.start << "-" << c.end;
        EXPECT_EQ(preview()->currentPage(), 1);
    }
}

TEST_F(PreviewForm, ExportsPdfAndPictures)
{
    xb::report::ReportPreview* p = preview();
    QString error;
    ASSERT_TRUE(p->exportTo(dir.filePath("out.pdf"), &error)) << error.toStdString();
    EXPECT_EQ(twtest::pdfPages(dir.filePath("out.pdf")), p->pageCount());
    EXPECT_TRUE(twtest::pdfText(dir.filePath("out.pdf"), 2).contains("Page 2"));
    ASSERT_TRUE(p->exportTo(dir.filePath("page.png"), &error)) << error.toStdString();
    for (int n = 1; n <= p->pageCount(); ++n)
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("page-%1.png").arg(n)))) << n;
    // A folder that is not there is reported, not taken for success.
    EXPECT_FALSE(p->exportTo(dir.filePath("missing/out.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PreviewForm, PrintsAPageRangeToACupsQueue)
{
    twtest::CupsServer cups;
    const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("twpreview") + token);
    QString pdf;
    if (cups.ok()) {
        printer.setPrinterName(twtest::CupsServer::queue());
        ASSERT_EQ(printer.printerName(), twtest::CupsServer::queue()) << cups.log().toStdString();
    } else {
        std::cerr << "printing to a PDF file: " << cups.error().toStdString() << "\n";
        pdf = dir.filePath("printed.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    QString error;
    ASSERT_TRUE(preview()->printTo(printer, 2, 3, &error)) << error.toStdString();
    if (cups.ok()) {
        pdf = twtest::CupsServer::waitForPdf(token);
        ASSERT_FALSE(pdf.isEmpty()) << cups.log().toStdString();
    }
    EXPECT_EQ(twtest::pdfPages(pdf), 2);
    if (cups.ok()) {
        // cups-pdf distils the job again and keeps no text to read back, so
        // the printed pages are compared as pictures with the preview's.
        QProcess ppm;
        ppm.start("pdftoppm", {"-r", "40", "-gray", "-png", pdf, dir.filePath("printed")});
        ASSERT_TRUE(ppm.waitForFinished(30000));
        for (int n : {2, 3}) {
            QImage printed(dir.filePath(QStringLiteral("printed-%1.png").arg(n - 1)));
            ASSERT_FALSE(printed.isNull()) << n;
            const QImage own = preview()->pageImage(n, printed.width());
            EXPECT_LT(inkDifference(printed, own), 0.2) << "printed page " << n - 1;
        }
        QFile::remove(pdf);
    } else {
        const QString text = twtest::pdfText(pdf);
        EXPECT_TRUE(text.contains("Page 2")) << text.toStdString();
        EXPECT_TRUE(text.contains("Page 3"));
        EXPECT_FALSE(text.contains("Page 1 "));
    }
}

} // namespace

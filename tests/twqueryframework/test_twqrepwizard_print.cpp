// Reports run from the product's main reports window to the CUPS queues the
// test starts. A program of its own: the print client keeps the first
// scheduler it talks to for the rest of the process, so its tests share one
// scheduler with two queues of the cups-pdf driver, the first the default.

#include "tests/twqueryframework/repwizardfixture.h"

#include "platform/report/printers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QPrintDialog>

using xb::Value;
using namespace twtest;

namespace {

QString secondQueue()
{
    return QStringLiteral("twpdf2");
}

// The first page's size as pdfinfo gives it ("612 x 792 pts (letter)").
QString pdfPageSize(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    return {};
}

class PrinterRun : public ShippedReportsRun {
protected:
    static void SetUpTestSuite()
    {
        cups = new CupsServer;
        // The second printer has paper of another size than the default's A4.
        if (cups->ok() && cups->addQueue(secondQueue(), {QStringLiteral("PageSize=Letter")}))
            cups->makeDefault(CupsServer::queue());
    }
    static void TearDownTestSuite()
    {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override
    {
        ShippedReportsRun::SetUp();
        if (!cups->ok() || !cups->error().isEmpty())
            GTEST_SKIP() << cups->error().toStdString();
    }
    void TearDown() override
    {
        // The printer chosen in Print setup holds for the process.
        xb::report::setCurrentPrinter(QString());
        ShippedReportsRun::TearDown();
    }
    // Print on the output step; the PDF cups-pdf makes of the job, whose
    // title is the report's name.
    QString print(const QString& report)
    {
        nextTo(5);
        EXPECT_EQ(window->m_cOutput, "PRINTER");
        const QDateTime since = QDateTime::currentDateTime().addMSecs(-100);
        click(window->cmdPrint);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        boxes.clear();
        return CupsServer::waitForPdf(QString(report).replace(u' ', u'_'), 60000, since);
    }
    static CupsServer* cups;
};

CupsServer* PrinterRun::cups = nullptr;

TEST_F(PrinterRun, EachShippedReportPrintsItsPreviewsPagesToTheDefaultQueue)
{
    const qsizetype elsewhere = cups->finishedJobs(secondQueue()).size();
    showWindow();
    for (const ShippedReport& r : shippedReports) {
        SCOPED_TRACE(r.name);
        selectReport(r.name);
        const qsizetype jobs = cups->finishedJobs(CupsServer::queue()).size();
        const QString pdf = print(QString::fromLatin1(r.name));
        ASSERT_FALSE(pdf.isEmpty()) << cups->log().toStdString();
        EXPECT_TRUE(cups->waitForFinishedJobs(CupsServer::queue(), jobs + 1));
        // cups-pdf keeps no text to read back: the job has the preview's
        // pages (whose text the preview runs check).
        const int printed = pdfPages(pdf);
        QFile::remove(pdf);
        click(window->cmdPreview);
        int shown = 0;
        previewText(&shown);
        EXPECT_GE(shown, 1);
        EXPECT_EQ(printed, shown);
        backToTheTree();
    }
    EXPECT_EQ(cups->finishedJobs(secondQueue()).size(), elsewhere);
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(PrinterRun, PrintsToThePrinterChosenInPrintSetup)
{
    showWindow();
    selectReport("Contact list");
    nextTo(5);
    auto* page = qobject_cast<TWROutputOptionsPage*>(window->oOutputPage().toObject());
    ASSERT_TRUE(page);
    QString offered;
    answerWhenShown<QPrintDialog>([&](QPrintDialog* d) {
        // The second queue picked from the printer list with the keys, as a
        // user picks it (the open list takes no click just after opening).
        for (QComboBox* printers : d->findChildren<QComboBox*>()) {
            const int at = printers->findText(secondQueue());
            if (at < 0)
                continue;
            offered = printers->currentText();
            QTest::mouseClick(printers, Qt::LeftButton);
            QAbstractItemView* list = printers->view();
            for (int i = printers->currentIndex(); i < at; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            break;
        }
        auto* buttons = d->findChild<QDialogButtonBox*>();
        QAbstractButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            d->reject();
    });
    click(page->cmdPrintSetup);
    // The dialog opens on the current printer, the default one.
    EXPECT_EQ(offered, CupsServer::queue());
    EXPECT_EQ(xb::report::currentPrinter(), secondQueue());

    const qsizetype chosen = cups->finishedJobs(secondQueue()).size();
    const qsizetype standard = cups->finishedJobs(CupsServer::queue()).size();
    const QString pdf = print("Contact list");
    ASSERT_FALSE(pdf.isEmpty()) << cups->log().toStdString();
    // The layout is made for the chosen printer's paper.
    const QString paper = pdfPageSize(pdf);
    QFile::remove(pdf);
    EXPECT_TRUE(paper.startsWith("612 x 792")) << paper.toStdString();
    EXPECT_TRUE(cups->waitForFinishedJobs(secondQueue(), chosen + 1));
    EXPECT_EQ(cups->finishedJobs(CupsServer::queue()).size(), standard) << "printed to the default printer";
    EXPECT_FALSE(watchdog.fired);
}

} // namespace

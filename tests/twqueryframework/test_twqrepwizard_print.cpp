// A report run from the product's main reports window to a CUPS queue the
// test starts. A program of its own: the print client keeps the first
// scheduler it talks to for the rest of the process.

#include "tests/twqueryframework/repwizardfixture.h"

#include <pwd.h>

using xb::Value;
using namespace twtest;

TEST_F(WindowRun, ToTheCupsQueueTheTestStarts)
{
    CupsServer cups;
    if (!cups.ok())
        GTEST_SKIP() << cups.error().toStdString();
    // The test's queue is the one a run without a printer prompt prints to.
    QProcess admin;
    admin.start("lpadmin", {"-d", CupsServer::queue()});
    ASSERT_TRUE(admin.waitForFinished(20000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    const passwd* pw = getpwuid(geteuid());
    const QDir printed(QString::fromLocal8Bit(pw ? pw->pw_dir : "") + QStringLiteral("/PDF"));
    const QStringList before = printed.entryList({"*Contact_list*.pdf"}, QDir::Files);

    showWindow();
    selectReport("Contact list");
    nextTo(5);
    EXPECT_EQ(window->m_cOutput, "PRINTER");
    click(window->cmdPrint);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // cups-pdf writes the job under its title, the report's name.
    QString pdf;
    QElapsedTimer waited;
    waited.start();
    qint64 size = -1;
    while (pdf.isEmpty() && waited.elapsed() < 30000) {
        for (const QString& f : printed.entryList({"*Contact_list*.pdf"}, QDir::Files))
            if (!before.contains(f)) {
                const qint64 now = QFileInfo(printed.filePath(f)).size();
                if (now > 0 && now == size)
                    pdf = printed.filePath(f);
                size = now;
            }
        QThread::msleep(200);
    }
    ASSERT_FALSE(pdf.isEmpty()) << cups.log().toStdString();
    // cups-pdf keeps no text to read back: the job has the preview's pages
    // (whose text the preview run checks).
    const int pages = pdfPages(pdf);
    QFile::remove(pdf);
    click(window->cmdPreview);
    auto* report = qobject_cast<TWReportFRX*>(window->engine()->m_oReport.toObject());
    ASSERT_TRUE(report && report->preview());
    EXPECT_EQ(pages, report->preview()->pageCount());
    EXPECT_GE(pages, 1);
    EXPECT_FALSE(watchdog.fired);
}

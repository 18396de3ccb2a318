// The label style picker of label reports: the shipped label styles in the
// real combo box on its page, chosen with the keyboard and the mouse
// (offscreen), written into the host form's report keywords.

#include "twreports/twrengine.h"
#include "twreports/twrlabelpage.h"

#include "tests/support/testsupport.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>

using xb::Value;

namespace {

// The report wizard's form as the page sees it.
class HostForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString cReportProp MEMBER cReportProp)
    Q_PROPERTY(bool lStoreLastOptions MEMBER lStoreLastOptions)
public:
    QString cReportProp;
    bool lStoreLastOptions = false;
};

struct LabelPage : ::testing::Test {
    QTemporaryDir dir;
    QString labels;
    HostForm host;
    void SetUp() override
    {
        labels = dir.filePath("LABELS.DBF");
        TWBuildShippedTable(twtest::sourceDir() + "/data/labels.tsv", labels);
        host.resize(420, 120);
        // The page finds the styles table on the table search path, as the
        // program's data folder is on it.
        searchPath = xb::tableSearchPath();
        xb::setTableSearchPath({dir.path()});
    }
    void TearDown() override
    {
        xb::setTableSearchPath(searchPath);
        xb::currentSession().closeAll();
    }
    QStringList searchPath;

    static void click(QWidget* w)
    {
        const QPointF at(8, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    TWRLabelOptionsPage* openPage()
    {
        xb::ObjectRef made = xb::createObject("TWRLabelOptionsPage", "TWRLabel");
        auto* page = qobject_cast<TWRLabelOptionsPage*>(made.get());
        EXPECT_TRUE(page);
        page->setParent(&host);
        page->resize(host.size());
        xb::callMethod(page, u"Refresh"); // as its form refreshes when it is shown
        page->show();
        host.show();
        return page;
    }
};

} // namespace

TEST_F(LabelPage, PickingAStyleWritesItsSevenLinesAndReopeningFindsItAgain)
{
    TWLabelStyle sample;
    ASSERT_TRUE(sample.fromReportProp("Address 1 x 2-5/8 in\r3\r0.1250\r0.1875\r2.6250\r1.0000\r0.5000\r"));
    host.cReportProp = QStringLiteral("Address 1 x 2-5/8 in\r3\r0.1250\r0.1875\r2.6250\r1.0000\r0.5000");
    TWRLabelOptionsPage* page = openPage();
    EXPECT_EQ(page->lblLabelStyle->text(), "Label style");
    EXPECT_EQ(page->txtLastOptions->text(), "Use same options next time report is run");
    TWRLabelStyleCombo* combo = page->cboLabelStyle;
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(0), "A4 address 38.1 x 63.5 mm: 21 address labels an A4 sheet, 3 across");
    ASSERT_EQ(combo->ListIndex(), 2) << "the report's style is selected";
    EXPECT_EQ(combo->currentText(), "Address 1 x 2-5/8 in: 30 address labels a letter sheet, 3 across");
    EXPECT_EQ(combo->m_aItems->cols(), 8);

    // The next style, chosen with the keyboard on the focused combo box.
    combo->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &down);
    EXPECT_EQ(combo->ListIndex(), 3);
    EXPECT_EQ(host.cReportProp, "Address 1 x 4 in\r2\r0.1875\r0.1563\r4.0000\r1.0000\r0.5000\r");
    TWLabelStyle chosen;
    ASSERT_TRUE(chosen.fromReportProp(host.cReportProp));
    EXPECT_EQ(chosen.columns, 2);
    EXPECT_DOUBLE_EQ(chosen.width, 4.0);

    // The check box is the host's setting, clicked with the mouse.
    click(page->txtLastOptions);
    EXPECT_TRUE(host.lStoreLastOptions);
    QDir().mkpath("report-png");
    EXPECT_TRUE(host.grab().save(QDir::current().filePath("report-png/label-style-page.png")));
    delete page;

    // Opened again, the page shows the style chosen before.
    TWRLabelOptionsPage* again = openPage();
    EXPECT_EQ(again->cboLabelStyle->currentText(), "Address 1 x 4 in: 20 address labels a letter sheet, 2 across");
    EXPECT_TRUE(again->txtLastOptions->isChecked());
    delete again;
}

TEST_F(LabelPage, NoStyleIsSelectedForKeywordsThatNameNone)
{
    for (const char* prop : {"", "SHOWFILTER", "Envelope 10\r1\r0\r0.25\r9.5\r4.125\r0\r"}) {
        host.cReportProp = QString::fromLatin1(prop);
        TWRLabelOptionsPage* page = openPage();
        EXPECT_EQ(page->cboLabelStyle->count(), 6);
        EXPECT_EQ(page->cboLabelStyle->ListIndex(), 0) << prop;
        EXPECT_EQ(host.cReportProp, QString::fromLatin1(prop)) << "nothing is written until the user picks";
        delete page;
    }
}

TEST_F(LabelPage, AMissingStylesTableOffersNoStyles)
{
    host.cReportProp = QStringLiteral("Address 1 x 4 in");
    QFile::remove(labels);
    TWRLabelOptionsPage* page = openPage();
    EXPECT_EQ(page->cboLabelStyle->count(), 0);
    EXPECT_EQ(page->cboLabelStyle->ListIndex(), 0);
    delete page;
}

#include "test_twrlabelpage.moc"

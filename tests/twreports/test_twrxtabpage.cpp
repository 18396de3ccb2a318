// The cross-tab report-options page over its host form's settings, driven
// with real mouse and key events offscreen.

#include "twreports/twrxtabpage.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The settings the main reports window offers the page.
class Host : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int nOrientation MEMBER nOrientation)
    Q_PROPERTY(int nMargin MEMBER nMargin)
    Q_PROPERTY(QString cHeader MEMBER cHeader)
    Q_PROPERTY(QString cFooter MEMBER cFooter)
    Q_PROPERTY(bool lDisplayFilter MEMBER lDisplayFilter)
    Q_PROPERTY(QString cReportProp MEMBER cReportProp)
    Q_PROPERTY(bool lStoreLastOptions MEMBER lStoreLastOptions)
    Q_PROPERTY(int nStartPage MEMBER nStartPage)
    Q_PROPERTY(int nEndPage MEMBER nEndPage)
    Q_PROPERTY(xb::Value dReportDate MEMBER dReportDate)
public:
    int nOrientation = 0, nMargin = 0, nStartPage = 1, nEndPage = 9999;
    // Lines and keywords are both separated by a carriage return alone, which the page has to turn
    // into line breaks for the header box and into ticks for the keywords.
    QString cHeader = "Minutes\rby month", cFooter, cReportProp = "ALIGNFIX\rSHOWUSER";
    bool lDisplayFilter = false, lStoreLastOptions = false;
    Value dReportDate = Value(QDate(2004, 3, 1));
};

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    QApplication::processEvents();
}

} // namespace

TEST(XTabOptionsPage, ControlsAreTheHostsSettings)
{
    Host host;
    host.resize(520, 420);
    // Made by class and library name, as a form would load it. An unknown name or a wrong type
    // gives a null cast, and the assertion below stops the test.
    xb::ObjectRef made = xb::createObject("TWRXTabReportOptionsPage", "TWRXTab");
    auto* page = qobject_cast<TWRXTabReportOptionsPage*>(made.get());
    ASSERT_TRUE(page);
    // The parent is set before Refresh() because it is the page's only link to the settings it has
    // to show.
    page->setParent(&host);
    page->resize(host.size());
    page->Refresh();
    host.show();
    QApplication::processEvents();
    // What the host holds is shown.
    EXPECT_EQ(page->edtHeader->toPlainText(), "Minutes\nby month");
    EXPECT_TRUE(page->chkShowUser->isChecked());
    EXPECT_FALSE(page->chkShowTime->isChecked());
    // Only the end of the text is compared, so the test does not depend on day and month order or
    // on a year of two or four digits.
    EXPECT_EQ(page->txtReportDate->text().right(2), "04");

    // Buttons count from 1 and the setting from 0, so the third button stores 2.
    click(qobject_cast<QWidget*>(page->optOrientation->Buttons(3).toObject()));
    EXPECT_EQ(host.nOrientation, 2);
    click(page->chkShowTime);
    click(page->chkShowUser);
    // SHOWUSER goes and SHOWTIME is added, while ALIGNFIX, which has no part in either click,
    // keeps its place in front.
    EXPECT_EQ(host.cReportProp, "ALIGNFIX\rSHOWTIME") << "keywords set and cleared, the others kept";
    click(page->chkIncludeFilter);
    click(page->chkSameOptions);
    EXPECT_TRUE(host.lDisplayFilter);
    EXPECT_TRUE(host.lStoreLastOptions);
    page->edtFooter->setFocus();
    QTest::keyClicks(page->edtFooter, "GoldMine");
    // Checked with the focus still in the box, so the footer must reach the host as it is typed.
    EXPECT_EQ(host.cFooter, "GoldMine");
    page->spnStartPage->setFocus();
    QTest::keyClicks(page->spnStartPage, "3"); // typed after the 1 it shows
    // The start page is confirmed with Return before the host is checked. The 3 lands behind the 1
    // already shown, which makes 13 and not 3.
    QTest::keyClick(page->spnStartPage, Qt::Key_Return);
    EXPECT_EQ(host.nStartPage, 13) << page->spnStartPage->text().toStdString();
    // No summary switch: a cross-tab is always summarised.
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->text().contains("ummary")) << b->text().toStdString();

    QDir().mkpath("report-png");
    // Grabbing the host draws the page with it, as its child.
    EXPECT_TRUE(host.grab().save(QDir::current().filePath("report-png/xtab-options-page.png")));
    // The host lives on the stack and is the page's parent; deleting the page here takes it out of
    // the host's children before the host is destroyed.
    delete page;
    made = xb::ObjectRef();
}

#include "test_twrxtabpage.moc"

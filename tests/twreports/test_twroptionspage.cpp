// The report options pages on a wizard form, driven with real key and mouse
// events offscreen and saved as pictures at the normal and the larger font.

#include "twreports/twroptionspage.h"
#include "twreports/twrpages.h"

#include "tests/support/windowcheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using xb::Value;

namespace {

class EngineStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lReportsTableWritable MEMBER lReportsTableWritable)
    Q_PROPERTY(bool lHaveGroupedFields MEMBER lHaveGroupedFields)
public:
    bool lReportsTableWritable = true;
    bool lHaveGroupedFields = true;
};

class OptionsHost : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(int nOrientation MEMBER nOrientation)
    Q_PROPERTY(int nMargin MEMBER nMargin)
    Q_PROPERTY(QString cHeader MEMBER cHeader)
    Q_PROPERTY(QString cFooter MEMBER cFooter)
    Q_PROPERTY(QString cReportProp MEMBER cReportProp)
    Q_PROPERTY(bool lAdvance MEMBER lAdvance)
    Q_PROPERTY(QString cRepType MEMBER cRepType)
    Q_PROPERTY(xb::Value dReportDate MEMBER dReportDate)
    Q_PROPERTY(bool lStoreLastOptions MEMBER lStoreLastOptions)
    Q_PROPERTY(bool lSummary MEMBER lSummary)
    Q_PROPERTY(int nStartPage MEMBER nStartPage)
    Q_PROPERTY(int nEndPage MEMBER nEndPage)
    Q_PROPERTY(xb::Value oReportEngine MEMBER oReportEngine)
public:
    OptionsHost() : TWWizardForm(1)
    {
        TWPage* p = pgfWizard->stepPage(1);
        auto* v = new QVBoxLayout(p);
        page = new TWRQuickReportOptionsPage(p);
        v->addWidget(page);
        oReportEngine = Value(static_cast<QObject*>(&engine));
    }
    void SetupSteps() override { setStep(1, QStringLiteral("Options")); }
    Q_INVOKABLE void ClearDataEnvironment() { ++cleared; }

    EngineStandIn engine;
    TWRQuickReportOptionsPage* page;
    int nOrientation = 0, nMargin = 0, nStartPage = 1, nEndPage = 9999;
    QString cHeader, cFooter, cReportProp = QStringLiteral("SHOWFILTER"), cRepType = QStringLiteral("Q");
    bool lAdvance = false, lStoreLastOptions = false, lSummary = false;
    Value dReportDate = Value(QDate(2026, 3, 14));
    Value oReportEngine;
    int cleared = 0;
};

class ReportOptionsPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = TWCreateForm<OptionsHost>();
        ASSERT_TRUE(host);
        host->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.data()));
        host->RefreshSteps();
    }
    void TearDown() override
    {
        delete host.data();
        QApplication::processEvents();
    }
    TWRReportOptions* block() const { return host->page->oReportOptions; }
    void refresh()
    {
        host->RefreshSteps();
        QApplication::processEvents();
    }
    QPointer<OptionsHost> host;
};

} // namespace

TEST_F(ReportOptionsPages, KeywordBoxesEditTheirLineOfTheReportKeywords)
{
    TWRReportOptions* o = block();
    // A new report's keywords: the filter is in the header, nothing else.
    EXPECT_TRUE(o->chkIncludeFilter->isChecked());
    EXPECT_FALSE(o->chkShowTime->isChecked());
    EXPECT_FALSE(o->chkShowUser->isChecked());
    EXPECT_FALSE(o->chkDuplicates->isChecked());

    struct Case {
        const char* what;
        QString start;
        std::vector<TWRKeywordCheckBox*> clicks;
        QString result;
    };
    const Case cases[] = {
        {"the first keyword has no line break before it", "", {o->chkShowTime}, "SHOWTIME"},
        {"a second keyword goes on a line of its own", "", {o->chkShowTime, o->chkShowUser}, "SHOWTIME\rSHOWUSER"},
        {"taking out the first keyword leaves the break of the next line", "SHOWFILTER\rSHOWTIME",
         {o->chkIncludeFilter}, "\rSHOWTIME"},
        {"off and on again moves the keyword to the end", "SHOWFILTER\rALLOWDUPE",
         {o->chkIncludeFilter, o->chkIncludeFilter}, "\rALLOWDUPE\rSHOWFILTER"},
        {"other lines are left as they are, a keyword in small letters goes too", "ALIGNFIX\rshowuser", {o->chkShowUser, o->chkDuplicates},
         "ALIGNFIX\rALLOWDUPE"},
    };
    for (const Case& c : cases) {
        host->cReportProp = c.start;
        refresh();
        for (TWRKeywordCheckBox* box : c.clicks)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(host->cReportProp, c.result) << c.what;
    }
    // Keywords are found anywhere: the user box still reads as set when the
    // first line went.
    host->cReportProp = "SHOWFILTER\rSHOWUSER";
    refresh();
    QTest::mouseClick(o->chkIncludeFilter, Qt::LeftButton, {}, QPoint(8, o->chkIncludeFilter->height() / 2));
    refresh();
    EXPECT_TRUE(o->chkShowUser->isChecked());
    EXPECT_FALSE(o->chkIncludeFilter->isChecked());
}

TEST_F(ReportOptionsPages, AdvancedLayoutsAndReportFilesKeepTheirOwnMarginTimeAndUser)
{
    TWRReportOptions* o = block();
    struct Case {
        const char* what;
        bool advance;
        const char* type;
        bool ours;
    };
    const Case cases[] = {
        {"a quick report", false, "Q", true},
        {"an advanced layout", true, "Q", false},
        {"an external report file", false, "e", false},
    };
    for (const Case& c : cases) {
        host->lAdvance = c.advance;
        host->cRepType = QString::fromLatin1(c.type);
        host->cReportProp = "SHOWFILTER";
        refresh();
        EXPECT_EQ(o->spnLeftMargin->isEnabled(), c.ours) << c.what;
        EXPECT_EQ(o->lblLeftMargin->isEnabled(), c.ours) << c.what;
        EXPECT_EQ(o->chkShowTime->isEnabled(), c.ours) << c.what;
        EXPECT_EQ(o->chkShowUser->isEnabled(), c.ours) << c.what;
        EXPECT_TRUE(o->chkIncludeFilter->isEnabled()) << c.what;
        EXPECT_TRUE(o->chkDuplicates->isEnabled()) << c.what;
    }
    // A disabled box is left as it was: the keyword list does not move it.
    host->lAdvance = false;
    host->cRepType = "Q";
    host->cReportProp = "SHOWTIME";
    refresh();
    ASSERT_TRUE(o->chkShowTime->isChecked());
    host->lAdvance = true;
    host->cReportProp = "";
    refresh();
    EXPECT_TRUE(o->chkShowTime->isChecked());
    EXPECT_EQ(host->cReportProp, "");
}

TEST_F(ReportOptionsPages, OrientationMarginAndDateReachTheForm)
{
    TWRReportOptions* o = block();
    auto button = [&](int i) { return qobject_cast<QAbstractButton*>(o->cntOrientation->optLandscape->Buttons(i).toObject()); };
    EXPECT_TRUE(button(1)->isChecked()) << "automatic";
    QTest::mouseClick(button(3), Qt::LeftButton, {}, QPoint(6, button(3)->height() / 2));
    EXPECT_EQ(host->nOrientation, 2);
    host->nOrientation = 1;
    refresh();
    EXPECT_TRUE(button(2)->isChecked());

    // The margin goes to the form when left; past 99 it is refused.
    host->nMargin = 9;
    refresh();
    o->spnLeftMargin->setFocus();
    QTest::keyClick(o->spnLeftMargin, Qt::Key_Up);
    const int margin = int(o->spnLeftMargin->value());
    EXPECT_NE(margin, 9);
    EXPECT_EQ(host->nMargin, 9) << "not while the margin is being changed";
    QTest::keyClick(o->spnLeftMargin, Qt::Key_Tab);
    EXPECT_EQ(host->nMargin, margin);
    host->nMargin = 99;
    refresh();
    o->spnLeftMargin->setFocus();
    QTest::keyClicks(o->spnLeftMargin, "9");
    QTest::keyClick(o->spnLeftMargin, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(o->spnLeftMargin->hasFocus());
    EXPECT_EQ(host->nMargin, 99);
    o->spnLeftMargin->setControlValue(Value(99));

    // The header is typed and reaches the form on leaving.
    o->edtHeader->setFocus();
    QTest::keyClicks(o->edtHeader, "=CITY");
    QTest::keyClick(o->edtHeader, Qt::Key_Tab);
    EXPECT_EQ(host->cHeader, "=CITY");

    // A report date cleared and left is today.
    TWRReportDateBox* date = host->page->txtReportDate;
    EXPECT_EQ(date->text(), "03/14/2026");
    date->setFocus();
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Delete);
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(host->dReportDate.toDate(), QDate::currentDate());
    EXPECT_EQ(date->text(), QDate::currentDate().toString("MM/dd/yyyy"));
}

TEST_F(ReportOptionsPages, LastOptionsAndSummaryOnlyWhereTheyCanWork)
{
    TWRQuickReportOptionsPage* p = host->page;
    EXPECT_TRUE(p->chkLastOptions->isEnabled());
    host->engine.lReportsTableWritable = false;
    refresh();
    EXPECT_FALSE(p->chkLastOptions->isEnabled()) << "a read-only reports table";

    // Summary: only with grouped fields, whatever the form's switch holds.
    host->engine.lHaveGroupedFields = false;
    host->lSummary = true;
    refresh();
    EXPECT_FALSE(p->chkSummary->isEnabled());
    host->engine.lHaveGroupedFields = true;
    host->lSummary = false;
    refresh();
    ASSERT_TRUE(p->chkSummary->isEnabled());
    QTest::mouseClick(p->chkSummary, Qt::LeftButton, {}, QPoint(8, p->chkSummary->height() / 2));
    EXPECT_TRUE(host->lSummary);
    EXPECT_EQ(host->cleared, 1) << "the data set is built again for a summary";

    // The page range is the form's.
    host->nStartPage = 5;
    host->nEndPage = 2;
    refresh();
    EXPECT_EQ(p->oPages->spnStartPage->value(), 5);
    EXPECT_EQ(p->oPages->spnEndPage->value(), 2);
}

TEST_F(ReportOptionsPages, ShownWholeAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QPointer<OptionsHost> h = TWCreateForm<OptionsHost>();
        h->Show();
        h->adjustSize();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.data()));
        h->RefreshSteps();
        TWRReportOptions* o = h->page->oReportOptions;
        for (QWidget* w : std::initializer_list<QWidget*>{o->chkIncludeFilter, o->chkShowTime, o->chkShowUser,
                                                          o->chkDuplicates, h->page->chkLastOptions,
                                                          h->page->chkSummary}) {
            auto* b = static_cast<QAbstractButton*>(w);
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove(u'&'))) << scale;
            EXPECT_TRUE(h->rect().contains(b->mapTo(h.data(), b->rect().bottomRight()))) << scale;
        }
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(h.data(), QPoint()), w->size()); };
        EXPECT_FALSE(inWindow(h->page->chkLastOptions).intersects(inWindow(h->page->oPages))) << scale;
        EXPECT_FALSE(inWindow(h->page->chkSummary).intersects(inWindow(h->page->oPages))) << scale;
        EXPECT_TRUE(twtest::saveWindowPng(h, "windows", "report-options", scale));
        delete h.data();
    });
}

#include "test_twroptionspage.moc"

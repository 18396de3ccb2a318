// The report options pages on a wizard form, driven with real key and mouse
// events offscreen and saved as pictures at the normal and the larger font.

#include "twreports/twroptionspage.h"
#include "twreports/twrpages.h"
#include "twreports/twrwizardpages.h"

#include "tests/support/windowcheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Puts the quick report options page on a one-step wizard form and checks that settings travel
// both ways between the two. A test changes the host's fields or the engine's flags directly and
// calls refresh(), because plain members give no signal and the page takes up new values on
// RefreshSteps(). Mouse clicks go the other way: the page writes the result into the host, where
// the test reads it.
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
    // The page is built while oReportEngine is still unset, so the engine's flags first matter at
    // a later RefreshSteps(). The engine is a member declared before the value that points to it
    // and so is destroyed after it.
    OptionsHost() : TWWizardForm(1)
    {
        TWPage* p = pgfWizard->stepPage(1);
        auto* v = new QVBoxLayout(p);
        page = new TWRQuickReportOptionsPage(p);
        v->addWidget(page);
        oReportEngine = Value(static_cast<QObject*>(&engine));
    }
    void SetupSteps() override { setStep(1, QStringLiteral("Options")); }
    // Invokable, so the page can reach it by name; the count tells how often a data set was thrown
    // away.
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
        // QPointer does not own the form, so it is deleted here. This also runs after a failed
        // SetUp(), when the pointer may be null and the delete does nothing.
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
    // A check box takes clicks on its indicator and label, not over its whole stretched width, so
    // the click goes 8 pixels from the left at half height instead of the centre.
    QTest::mouseClick(p->chkSummary, Qt::LeftButton, {}, QPoint(8, p->chkSummary->height() / 2));
    EXPECT_TRUE(host->lSummary);
    // The earlier refreshes must not have cleared anything, or the count would already be above 1.
    EXPECT_EQ(host->cleared, 1) << "the data set is built again for a summary";
    QTest::mouseClick(p->chkSummary, Qt::LeftButton, {}, QPoint(8, p->chkSummary->height() / 2));
    EXPECT_FALSE(host->lSummary);
    EXPECT_EQ(host->cleared, 2) << "and again for the detail";

    // The page range is the form's.
    host->nStartPage = 5;
    // The range is reversed on purpose: 5 to 2 must be shown as it stands, neither swapped nor
    // limited.
    host->nEndPage = 2;
    refresh();
    EXPECT_EQ(p->oPages->spnStartPage->value(), 5);
    EXPECT_EQ(p->oPages->spnEndPage->value(), 2);
}

TEST_F(ReportOptionsPages, EachKeywordBoxFindsItsKeywordInAnyCaseAndTakesItOutWhereverItStands)
{
    TWRReportOptions* b = block();
    // Keywords are joined by a carriage return. Switching on appends, with a separator only if
    // something stands before; switching off removes the keyword and the separator in front of it,
    // so a keyword at the start leaves "\rSHOWTIME" behind. After a blank the keyword is found
    // too, and the blank stays.
    const struct {
        const char* before;
        QCheckBox* box;
        bool shownOn;
        const char* after; // once the box is clicked
    } cases[] = {
        {"", b->chkShowTime, false, "SHOWTIME"},
        {"SHOWFILTER", b->chkShowUser, false, "SHOWFILTER\rSHOWUSER"},
        {"showuser", b->chkShowUser, true, ""},
        {"SHOWFILTER\rSHOWTIME", b->chkIncludeFilter, true, "\rSHOWTIME"},
        {"ALIGNFIX\rShowFilter\rALLOWDUPE", b->chkIncludeFilter, true, "ALIGNFIX\rALLOWDUPE"},
        {"SHOWFILTER SHOWUSER", b->chkShowUser, true, "SHOWFILTER "},
        {"ALIGNFIX", b->chkDuplicates, false, "ALIGNFIX\rALLOWDUPE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        host->cReportProp = QString::fromLatin1(c.before);
        refresh();
        EXPECT_EQ(c.box->isChecked(), c.shownOn);
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(8, c.box->height() / 2));
        EXPECT_EQ(host->cReportProp.toStdString(), c.after);
        // The second refresh sets the box from the text just written, so the new state must
        // survive the way through cReportProp.
        refresh();
        EXPECT_EQ(c.box->isChecked(), !c.shownOn) << "the box keeps the state it was given";
    }
}

TEST_F(ReportOptionsPages, ShownWholeAtBothFonts)
{
    // Each scale gets a form of its own, since the fixture's host was already laid out in SetUp().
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
            // The ampersand marks the shortcut key and is not drawn, so it is left out of the
            // measured width.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove(u'&'))) << scale;
            EXPECT_TRUE(h->rect().contains(b->mapTo(h.data(), b->rect().bottomRight()))) << scale;
        }
        // The boxes and the page range may have different parents, so their rectangles are
        // compared only after mapping both to the form.
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(h.data(), QPoint()), w->size()); };
        EXPECT_FALSE(inWindow(h->page->chkLastOptions).intersects(inWindow(h->page->oPages))) << scale;
        EXPECT_FALSE(inWindow(h->page->chkSummary).intersects(inWindow(h->page->oPages))) << scale;
        EXPECT_TRUE(twtest::saveWindowPng(h, "windows", "report-options", scale));
        delete h.data();
    });
}

#include "test_twroptionspage.moc"

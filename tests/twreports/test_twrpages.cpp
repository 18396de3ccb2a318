// The start and end page controls and the filter page on a wizard form,
// driven with real key and mouse events offscreen and saved as pictures at
// the normal and the larger font.

#include "twreports/twrfilterpage.h"
#include "twreports/twrpages.h"

#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The query engine as the filter page sees it: Show is the filter dialog,
// which here leaves the filter the test chose.
class QueryStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cFilter MEMBER cFilter)
    Q_PROPERTY(QString cAlias MEMBER cAlias)
    Q_PROPERTY(QString cDisplay MEMBER cDisplay)
    Q_PROPERTY(xb::Value oStatus MEMBER oStatus)
public:
    // Notes the alias and status as they are during the call, because the page puts both back
    // afterwards and the test could not see them any more. Then it takes over the chosen filter
    // and description, as a dialog closed by the user would.
    Q_INVOKABLE void Show()
    {
        aliasSeen = cAlias;
        statusSeen = oStatus.isObject() ? oStatus.toObject() : nullptr;
        cFilter = filterChosen;
        cDisplay = displayChosen;
    }
    QString cFilter = QStringLiteral("CONTACT1.CITY = 'Boston'");
    QString cAlias = QStringLiteral("CONTACT1");
    QString cDisplay = QStringLiteral("City is Boston");
    Value oStatus = Value::null();
    QString filterChosen, displayChosen, aliasSeen;
    QObject* statusSeen = nullptr;
};

// A wizard form of one step that holds both controls. They cannot know this class, so they reach
// its pages, description, query and ClearDataEnvironment by name through Qt's meta-object;
// renaming a property or the invokable method here breaks that link without a compile error.
class Host : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(int nStartPage MEMBER nStartPage)
    Q_PROPERTY(int nEndPage MEMBER nEndPage)
    Q_PROPERTY(QString cDisplay MEMBER cDisplay)
    Q_PROPERTY(xb::Value oQuery MEMBER oQuery)
public:
    Host() : TWWizardForm(1)
    {
        TWPage* page = pgfWizard->stepPage(1);
        auto* v = new QVBoxLayout(page);
        pages = new TWRPages(page);
        filter = new TWRFilterPage(page);
        v->addWidget(pages);
        v->addWidget(filter, 1);
        page->setMinimumSize(360, 220);
        // The value points at a member of this form, so it is good for as long as the form lives.
        oQuery = Value(static_cast<QObject*>(&query));
    }
    void SetupSteps() override { setStep(1, QStringLiteral("Pages")); }
    // Counts the call and still does the real refresh, so the wizard behaves as usual.
    void RefreshSteps() override
    {
        ++stepRefreshes;
        TWWizardForm::RefreshSteps();
    }
    Q_INVOKABLE void ClearDataEnvironment() { ++cleared; }

    QueryStandIn query;
    TWRPages* pages;
    TWRFilterPage* filter;
    int nStartPage = 1, nEndPage = 9999;
    QString cDisplay;
    Value oQuery;
    int stepRefreshes = 0, cleared = 0;
};

class ReportPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = TWCreateForm<Host>();
        ASSERT_TRUE(host);
        host->Show();
        // Key and focus events need a window that is really shown, so the tests start only once it
        // is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.data()));
    }
    void TearDown() override
    {
        // Deleting is harmless when SetUp failed and the pointer is null. The events still queued
        // are handled before the next test makes its form.
        delete host.data();
        QApplication::processEvents();
    }
    QPointer<Host> host;
};

} // namespace

TEST_F(ReportPages, SpinnersAreTheFormsPagesAndRefreshTheStepsOnLeaving)
{
    TWRPages* p = host->pages;
    EXPECT_EQ(p->spnStartPage->value(), 1);
    EXPECT_EQ(p->spnEndPage->value(), 9999);
    EXPECT_EQ(p->spnStartPage->SpinnerLowValue(), 1);
    EXPECT_EQ(p->spnEndPage->SpinnerHighValue(), 9999);
    host->nStartPage = 5;
    host->nEndPage = 9;
    // Writing the members sends no signal, so the spinners take the new pages on Refresh.
    p->Refresh();
    EXPECT_EQ(p->spnEndPage->value(), 9);

    // A typed page reaches the form, and the steps are refreshed, when the
    // spinner is left, not while typing.
    p->spnStartPage->setFocus();
    // Taken after the focus is set, so a refresh caused by entering the spinner is not counted.
    const int before = host->stepRefreshes;
    QTest::keyClicks(p->spnStartPage, "2");
    // The number is read back, not assumed: with the 5 already there, the key may give 25 or 52
    // depending on where the text cursor stands.
    const int typed = int(p->spnStartPage->value());
    EXPECT_NE(typed, 5);
    EXPECT_EQ(host->stepRefreshes, before);
    EXPECT_EQ(host->nStartPage, 5);
    QTest::keyClick(p->spnStartPage, Qt::Key_Tab);
    EXPECT_EQ(host->nStartPage, typed);
    EXPECT_GT(host->stepRefreshes, before);
    EXPECT_TRUE(p->spnEndPage->hasFocus()) << "Tab goes from the start page to the end page";

    // An end page below the start page is taken as entered.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(p->spnEndPage, Qt::Key_Down);
    // The end page starts from the 9 set above, so six steps of one would leave 3.
    const int lower = int(p->spnEndPage->value());
    EXPECT_LT(lower, typed);
    EXPECT_GE(lower, 1) << "the arrows stop at the first page";
    QTest::keyClick(p->spnEndPage, Qt::Key_Backtab);
    EXPECT_EQ(host->nEndPage, lower);

    // A page past 9999 is refused: the spinner keeps the focus and the form its page.
    host->nEndPage = 9999;
    p->Refresh();
    p->spnEndPage->setFocus();
    QTest::keyClicks(p->spnEndPage, "9");
    // A further 9 among the digits of 9999 makes 99999. The spinner holds it while typing; it is
    // refused on leaving.
    EXPECT_GT(p->spnEndPage->value(), 9999);
    QTest::keyClick(p->spnEndPage, Qt::Key_Backtab);
    // Lets a queued focus change take effect before the focus is checked.
    QApplication::processEvents();
    EXPECT_TRUE(p->spnEndPage->hasFocus());
    EXPECT_EQ(host->nEndPage, 9999);
}

TEST_F(ReportPages, FilterButtonClearsTheDataOnlyWhenTheFilterChanged)
{
    TWRFilterPage* f = host->filter;
    QueryStandIn& q = host->query;
    f->Refresh();
    EXPECT_EQ(f->edtFilter->toPlainText(), "City is Boston");
    EXPECT_TRUE(f->edtFilter->isReadOnly());

    struct Case {
        const char* what;
        QString filter, display;
        int cleared;
    };
    // The cases run in this order on one form: each starts from the filter the one before left,
    // and the cleared count is a running total. The first chooses the filter already set and
    // leaves it at 0; the next two raise it to 1 and 2.
    const Case cases[] = {
        {"closed without a change", q.cFilter, q.cDisplay, 0},
        {"a changed filter", "CONTACT1.CITY = 'Salem'", "City is Salem", 1},
        {"a change of letter case is a change", "CONTACT1.CITY = 'SALEM'", "City is SALEM", 2},
    };
    for (const Case& c : cases) {
        q.filterChosen = c.filter;
        q.displayChosen = c.display;
        QTest::mouseClick(f->cmdFilter, Qt::LeftButton);
        EXPECT_EQ(q.aliasSeen, "") << c.what << ": the dialog offers every table";
        EXPECT_EQ(q.statusSeen, host.data()) << c.what;
        // The form is the status object only while the dialog is open; afterwards the query holds
        // no reference to it.
        EXPECT_TRUE(q.oStatus.isNull()) << c.what;
        EXPECT_EQ(q.cAlias, "CONTACT1") << c.what << ": the alias is put back";
        // The description is copied to the form in every case, also when the filter stayed the
        // same.
        EXPECT_EQ(host->cDisplay, c.display) << c.what;
        EXPECT_EQ(f->edtFilter->toPlainText(), c.display) << c.what;
        EXPECT_EQ(host->cleared, c.cleared) << c.what;
    }
    // The description cannot be typed over, and shows no text cursor.
    f->edtFilter->setFocus();
    QTest::keyClicks(f->edtFilter, "x");
    EXPECT_EQ(f->edtFilter->toPlainText(), "City is SALEM");
    EXPECT_EQ(f->edtFilter->cursorWidth(), 0);
}

TEST_F(ReportPages, ShownWholeAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QPointer<Host> h = TWCreateForm<Host>();
        h->Show();
        // Shrinks the form to the size its layout asks for, where a label or button given too
        // little room would show.
        h->adjustSize();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.data()));
        // The ampersand marks the access key and is not drawn, so it is taken out before the text
        // is measured.
        for (QLabel* l : {static_cast<QLabel*>(h->pages->lblStartPage), static_cast<QLabel*>(h->pages->lblEndPage)})
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text().remove(u'&'))) << scale;
        twtest::expectButtonsWhole(h, {h->filter->cmdFilter});
        EXPECT_TRUE(twtest::saveWindowPng(h, "windows", "report-pages", scale));
        // Each scale gets a form of its own, gone before the font changes again.
        delete h.data();
    });
}

#include "test_twrpages.moc"

// The report information page on a new-report wizard: data group, name,
// group and comments over the wizard's properties, with real keys
// offscreen, saved as pictures at the normal and the larger font.

#include "twreports/twrinfopage.h"

#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The page cannot name this type, which is local to the test, so the properties and the invokable
// method offer it the wizard's data by name through the meta-object. Renaming one of them breaks
// that link without a compile error.
class NewReportWizard : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aDataGroups MEMBER aDataGroups)
    Q_PROPERTY(QString cDataGroup MEMBER cDataGroup)
    Q_PROPERTY(bool lUseDataGroups MEMBER lUseDataGroups)
    Q_PROPERTY(QString cComments MEMBER cComments)
    Q_PROPERTY(QString cReportName MEMBER cReportName)
    Q_PROPERTY(QString cGroupName MEMBER cGroupName)
    Q_PROPERTY(xb::ArrayPtr aGroups MEMBER aGroups)
    Q_PROPERTY(QString cCaption MEMBER cCaption)
public:
    // A wizard of a single step, whose step page holds nothing but the page under test.
    NewReportWizard() : TWWizardForm(1)
    {
        TWPage* p = pgfWizard->stepPage(1);
        auto* v = new QVBoxLayout(p);
        page = new TWReportInformationPage(p);
        v->addWidget(page);
        p->setMinimumSize(420, 260);
        // These arrays count from 1, so "All" at position 1 is the first entry of the combo.
        aDataGroups = xb::Array::make(3);
        aDataGroups->set(1, Value(QStringLiteral("All")));
        aDataGroups->set(2, Value(QStringLiteral("Contacts")));
        aDataGroups->set(3, Value(QStringLiteral("History")));
        aGroups = xb::Array::make(1);
        aGroups->set(1, Value(QStringLiteral("Sales")));
    }
    void SetupSteps() override { setStep(1, QStringLiteral("Report information")); }
    // Notes the group as it stands at the time of the call, which shows that the property is
    // written before the wizard is told.
    Q_INVOKABLE void ChangeDataGroup() { changes << cDataGroup; }

    TWReportInformationPage* page;
    xb::ArrayPtr aDataGroups, aGroups;
    QString cDataGroup, cComments = QStringLiteral("Monthly"), cReportName, cGroupName, cCaption = QStringLiteral("New Quick Report Wizard");
    bool lUseDataGroups = true;
    QStringList changes;
};

// The flag is true from construction, so it is set first and Refresh then brings the page in line
// before the window appears. The caller deletes the window, after which the QPointer reads as
// null.
QPointer<NewReportWizard> shown(bool useDataGroups)
{
    QPointer<NewReportWizard> w = TWCreateForm<NewReportWizard>();
    w->lUseDataGroups = useDataGroups;
    w->page->Refresh();
    w->Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    return w;
}

} // namespace

TEST(ReportInformationPage, SeveralDataGroupsStartWithAllAndFollowTheChoice)
{
    QPointer<NewReportWizard> w = shown(true);
    TWReportInformationPage* p = w->page;
    // The wizard's property started out empty; the page has filled it with the first group.
    EXPECT_EQ(w->cDataGroup, QStringLiteral("All"));
    EXPECT_TRUE(p->cboDataGroups->isVisible());
    EXPECT_EQ(p->cboDataGroups->count(), 3);
    EXPECT_EQ(p->cboDataGroups->currentText(), QStringLiteral("All"));
    EXPECT_EQ(p->edtComments->toPlainText(), QStringLiteral("Monthly"));
    EXPECT_EQ(p->oReportName->cboGroups->currentText(), QStringLiteral("Sales"));

    // Down moves from "All" to "Contacts" and Tab leaves the combo. The property is checked only
    // after both keys.
    p->cboDataGroups->setFocus();
    QTest::keyClick(p->cboDataGroups, Qt::Key_Down);
    QTest::keyClick(p->cboDataGroups, Qt::Key_Tab);
    EXPECT_EQ(w->cDataGroup, QStringLiteral("Contacts"));
    // Exactly one entry: the initial "All" is not reported as a change, and leaving the combo does
    // not report the choice twice.
    EXPECT_EQ(w->changes, QStringList{QStringLiteral("Contacts")});
    EXPECT_TRUE(p->oReportName->txtDescName->hasFocus()) << "Tab goes on to the report name";
    delete w.data();
}

TEST(ReportInformationPage, OneDataGroupShowsTheCommentsInItsPlace)
{
    QPointer<NewReportWizard> w = shown(false);
    TWReportInformationPage* p = w->page;
    EXPECT_FALSE(p->cboDataGroups->isVisible());
    EXPECT_FALSE(p->lblGroups->isVisible());
    EXPECT_TRUE(w->cDataGroup.isEmpty()) << "no data group is chosen for the wizard";
    EXPECT_LT(p->edtComments->y(), p->oReportName->y()) << "the comments moved up where the combo was";
    // Label and box share one top edge, so the label has moved up together with the box.
    EXPECT_EQ(p->lblComments->y(), p->edtComments->y());
    delete w.data();
}

TEST(ReportInformationPage, ShownWholeAtBothFonts)
{
    // Two layouts at two fonts make four combinations, each with a window of its own.
    for (bool groups : {true, false})
        twtest::atNormalAndLargerFont([&](const char* scale) {
            QPointer<NewReportWizard> w = shown(groups);
            w->adjustSize();
            // The "&" only marks the shortcut letter and is not drawn, so it is left out when the
            // text is measured against the label's width.
            for (QLabel* l : {static_cast<QLabel*>(w->page->lblComments),
                              static_cast<QLabel*>(w->page->oReportName->lblDesc),
                              static_cast<QLabel*>(w->page->oReportName->lblGroups)})
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text().remove(u'&'))) << scale;
            twtest::expectButtonsWhole(w, {w->cmdFinish, w->cmdCancel});
            // Each layout has its own picture name, so the second one does not overwrite the
            // first.
            EXPECT_TRUE(twtest::saveWindowPng(w, "windows", groups ? "report-information" : "report-information-one-group",
                                              scale));
            delete w.data();
        });
}

#include "test_twrinfopage.moc"

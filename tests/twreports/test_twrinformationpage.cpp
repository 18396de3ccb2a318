// The report information page on a database with several data groups: the
// quick report wizard offers them in the data-group combo above the name,
// starts on the all-groups entry and takes the group chosen by keyboard.

#include "twreports/twrdataengine.h"
#include "twreports/twrreportname.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrwizardquick.h"

#include "tests/twreports/wizardfixture.h"

using xb::Value;

namespace {

class InformationPage : public twtest::WizardFixture {
protected:
    void beforeTheWindow() override { groupTheDictionary(); }
};

} // namespace

TEST_F(InformationPage, OffersTheDataGroupsAboveTheNameAndTakesTheOneChosen)
{
    auto* w = openWizard<TWRWizardQuick>("TWRWizardQuick", "TWReports");
    ASSERT_TRUE(w);
    auto* page = w->findChild<TWReportInformationPage*>();
    ASSERT_TRUE(page);
    QApplication::processEvents();
    ASSERT_TRUE(page->cboDataGroups->isVisible());
    EXPECT_TRUE(page->lblGroups->isVisible());
    EXPECT_EQ(w->m_cDataGroup, QStringLiteral("All"));
    const QStringList groups{"Accounts", "All", "Sales"};
    QStringList offered;
    for (int i = 0; i < page->cboDataGroups->count(); ++i)
        offered << page->cboDataGroups->itemText(i).trimmed(); // groups keep their column's width
    EXPECT_EQ(offered, groups);
    EXPECT_EQ(page->cboDataGroups->currentText(), QStringLiteral("All"));
    EXPECT_LT(page->cboDataGroups->y(), page->oReportName->y());
    // The boxes stand in one column at either font.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QApplication::processEvents();
        const auto left = [w](QWidget* box) { return box->mapTo(w, QPoint()).x(); };
        EXPECT_EQ(left(page->txtDescName), left(page->cboDataGroups)) << scale;
        EXPECT_EQ(left(page->cboGroups), left(page->edtComments)) << scale;
    });
    shoot(QStringLiteral("information-data-groups"));

    page->cboDataGroups->setFocus();
    QTest::keyClick(page->cboDataGroups, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(w->m_cDataGroup.trimmed(), QStringLiteral("Sales"));
    EXPECT_EQ(page->cboDataGroups->currentText().trimmed(), QStringLiteral("Sales"));
}

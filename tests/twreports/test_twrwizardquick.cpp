// The quick report wizard over the sample GoldMine database, driven with
// real key and mouse events offscreen: a new report made of CONTACT1 and
// CONTACT2 fields under GoldMine's captions, grouped by city with a total,
// sorted and filtered, handed back to the owner window at Finish.

#include "twreports/twrfieldpage.h"
#include "twreports/twrfieldprops.h"
#include "twreports/twrfilterpage.h"
#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrpreviewform.h"
#include "twreports/twrsortpage.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrwizardquick.h"

#include "twquery/twcondition.h"
#include "twquery/twgetcondition.h"
#include "twquery/twgetfilter.h"
#include "twquery/twqpickers.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twmenu.h"
#include "twcommon/twmenuview.h"

#include "twcommon/twvaluetext.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "tests/twreports/wizardfixture.h"

#include "platform/table/table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Moves a drop-down list to a row with the arrow keys, as a user does.
void chooseRow(QComboBox* combo, int target)
{
    ASSERT_GE(target, 0);
    combo->setFocus();
    for (int i = 0; i <= combo->count() && combo->currentIndex() != target; ++i)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(combo->currentIndex(), target);
}

// The condition dialog's field list at the row of a "TABLE.FIELD" key.
void chooseField(QComboBox* combo, const QString& key)
{
    const auto& rows = static_cast<TWComboBox*>(combo)->m_aItems;
    for (int r = 1; rows->isTwoDimensional() && r <= rows->rows(); ++r)
        if (rows->get(r, 2).toString().trimmed() == key)
            return chooseRow(combo, r - 1);
    FAIL() << key.toStdString();
}

class QuickWizard : public twtest::WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // As the product's reports window has it: tables go by their
        // captions, in the wizard's lists and in the filter's.
        owner->m_lSelectFieldsByAliasCaption = true;
        query->m_lSelectFieldsByAliasCaption = true;
        query->m_cSavedFilterTable = out.filePath("FILTERS.DBF");
    }
    TWRWizardQuick* open()
    {
        quick = openWizard<TWRWizardQuick>("TWRWizardQuick", "TWReports");
        return quick;
    }
    void chooseTable(const QString& alias) { WizardFixture::chooseTable(quick->oFieldPage, alias); }
    void selectChosen(const QString& key)
    {
        TWListBox* list = quick->oFieldPage->mover()->chosen();
        const int row = TWRFindRow(list, 2, key);
        ASSERT_GT(row, 0) << key.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row - 1)).center());
        QApplication::processEvents();
    }

    QPointer<TWRWizardQuick> quick;
};

} // namespace

TEST_F(QuickWizard, NewReportThroughTheStepsRunsIntoTheRowsOfTheTables)
{
    // The state the user filters on.
    const xb::TablePtr c1 = xb::Table::open(gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    const QString state = c1->value(1, u"STATE").toString().trimmed();
    c1->close();
    ASSERT_FALSE(state.isEmpty());

    ASSERT_TRUE(open());
    twtest::ModalWatchdog watchdog(60000);
    // Step 1: the name, typed; "/" cannot stand in a name.
    auto* name = quick->oInformationPage->txtDescName;
    click(name);
    QTest::keyClicks(name, "City/ revenue");
    EXPECT_EQ(quick->m_cReportName, "City revenue");
    shoot("quick-step1");
    EXPECT_FALSE(quick->m_cGroupName.isEmpty());
    click(quick->cmdNext);
    ASSERT_EQ(quick->m_nCurrentStep, 2);
    shoot("quick-step2");
    click(quick->cmdNext);
    ASSERT_EQ(quick->m_nCurrentStep, 3);
    EXPECT_FALSE(quick->cmdNext->isEnabled())
        << quick->m_lHaveFields << quick->stepResult(3) << quick->m_aTables->rows() << " "
        << quick->m_aTables->cols(); // no field yet

    // Step 3: fields of two tables, offered under GoldMine's captions.
    TWRFieldPage* page = quick->oFieldPage;
    chooseTable("CONTACT1");
    TWListBox* available = page->mover()->available();
    const int companyRow = TWRFindRow(available, 2, "CONTACT1.COMPANY");
    ASSERT_GT(companyRow, 0);
    EXPECT_EQ(available->List(companyRow), "Company");
    ASSERT_TRUE(doubleClickRow(available, "CONTACT1.COMPANY"));
    EXPECT_EQ(page->mover()->chosen()->ListCount(), 1);
    ASSERT_TRUE(doubleClickRow(available, "CONTACT1.CITY"));
    EXPECT_EQ(TWRFindRow(available, 2, "CONTACT1.CITY"),
              0); // it left the available list
    EXPECT_EQ(page->m_joinChecks, 0);
    chooseTable("CONTACT2");
    ASSERT_TRUE(doubleClickRow(page->mover()->available(), "CONTACT2.UREVENUE"));
    EXPECT_EQ(page->m_joinChecks, 1);
    TWListBox* chosen = page->mover()->chosen();
    ASSERT_EQ(chosen->ListCount(), 3);
    EXPECT_EQ(chosen->List(3), "Annual revenue (Contact Details)");
    EXPECT_TRUE(quick->cmdNext->isEnabled());
    shoot("quick-step3");
    TWRFieldCollection* fields = quick->fields();
    ASSERT_EQ(fields->Count(), 3);
    auto* revenueField = qobject_cast<TWRField*>(fields->Item(Value("CONTACT2.UREVENUE")).toObject());
    ASSERT_TRUE(revenueField);
    EXPECT_EQ(revenueField->m_nFontAlign, 1);
    EXPECT_FALSE(revenueField->get_cInputMask().isEmpty());

    // Group on the city, through the field properties dialog.
    selectChosen("CONTACT1.CITY");
    twtest::answerWhenShown<TWFieldProperties>([](TWFieldProperties* d) {
        d->pgfProps->setActivePage(3);
        QApplication::processEvents();
        twtest::saveWindowPng(d, "wizard-png", "field-properties-grouping", "normal");
        QTest::mouseClick(d->chkGroup, Qt::LeftButton, {}, QPoint(6, d->chkGroup->height() / 2));
        EXPECT_TRUE(d->chkGroup->isChecked());
        click(d->cmdOK);
    });
    click(page->cmdFieldProperties);
    auto* city = qobject_cast<TWRField*>(fields->Item(Value("CONTACT1.CITY")).toObject());
    EXPECT_EQ(city->m_nGroup, 1);
    // A sum of the revenue.
    selectChosen("CONTACT2.UREVENUE");
    twtest::answerWhenShown<TWFieldProperties>([](TWFieldProperties* d) {
        d->pgfProps->setActivePage(2);
        QApplication::processEvents();
        d->cboTotalType->setFocus();
        QTest::keyClick(d->cboTotalType, Qt::Key_Down);
        click(d->cmdOK);
    });
    // This time from the selected list's shortcut menu.
    QStringList offered;
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        for (const auto& b : bars)
            offered << b.prompt;
        return QList<int>{0};
    });
    {
        TWListBox* list = page->mover()->chosen();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, list->visualItemRect(list->currentItem()).center());
        QApplication::sendEvent(list->viewport(), &menu);
        QApplication::processEvents();
    }
    TWInstallQtMenuPresenter();
    EXPECT_EQ(offered.size(), 1);
    EXPECT_EQ(revenueField->get_cTotalType(), "S");

    // Values... shows the values of the available field for looking only.
    chooseTable("CONTACT1");
    TWListBox* offeredFields = page->mover()->available();
    const int stateRow = TWRFindRow(offeredFields, 2, "CONTACT1.STATE");
    ASSERT_GT(stateRow, 0);
    QTest::mouseClick(offeredFields->viewport(), Qt::LeftButton, {},
                      offeredFields->visualItemRect(offeredFields->item(stateRow - 1)).center());
    QApplication::processEvents();
    ASSERT_TRUE(page->cmdValues->isEnabled());
    QStringList values;
    twtest::answerWhenShown<TWGetValues>([&](TWGetValues* d) {
        for (int r = 0; r < d->lstValues->count(); ++r)
            values << d->lstValues->item(r)->text().trimmed();
        EXPECT_FALSE(d->cmdCancel->isVisible());
        twtest::saveWindowPng(d, "wizard-png", "field-values", "normal");
        click(d->cmdOK);
    });
    click(page->cmdValues);
    EXPECT_TRUE(values.contains(state)) << values.join(u',').toStdString();

    // Step 4: the filter.
    click(quick->cmdNext);
    ASSERT_EQ(quick->m_nCurrentStep, 4);
    // "State equals <state>" through the filter dialog and its condition
    // dialog, which offer every table's fields.
    QStringList listed;
    twtest::answerWhenShown<TWGetFilter>([&](TWGetFilter* d) {
        d->activateWindow();
        twtest::answerWhenShown<TWGetCondition>([&](TWGetCondition* c) {
            c->activateWindow();
            // The table under GoldMine's caption, then its field.
            chooseRow(c->cboTable, c->cboTable->findText(QStringLiteral("Contact")));
            chooseField(c->cboField, QStringLiteral("CONTACT1.STATE"));
            chooseRow(c->cboOperator, c->cboOperator->findText(TWQueryText(QStringLiteral("STR_EQUALS"))));
            QWidget* box = c->oValues->box(u'C', 1);
            box->setFocus();
            QTest::keyClicks(box, state);
            twtest::saveWindowPng(c, "wizard-png", "quick-filter-condition", "normal");
            click(c->cmdOK);
        });
        click(d->cmdAdd);
        for (int r = 0; r < d->lstQuery->count(); ++r)
            listed << d->lstQuery->item(r)->text();
        twtest::saveWindowPng(d, "wizard-png", "quick-filter", "normal");
        click(d->cmdOK);
    });
    click(quick->oFilterPage->cmdFilter);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().contains(state)) << listed.first().toStdString();
    EXPECT_TRUE(quick->oFilterPage->edtFilter->toPlainText().contains(state))
        << quick->oFilterPage->edtFilter->toPlainText().toStdString();
    shoot("quick-step4");

    // Step 5: the city is named as the group under GoldMine's label; the
    // company is the sort.
    click(quick->cmdNext);
    ASSERT_EQ(quick->m_nCurrentStep, 5);
    TWRSortPage* sort = quick->oSortPage;
    EXPECT_EQ(TWRFindRow(sort->oSortMover->available(), 2, "CONTACT1.CITY"), 0);
    EXPECT_TRUE(quick->m_cGroupString.endsWith("Town")) << quick->m_cGroupString.toStdString(); // GoldMine's label
    ASSERT_TRUE(doubleClickRow(sort->oSortMover->available(), "CONTACT1.COMPANY"));
    EXPECT_EQ(TWRRowColumn(sort->oSortMover->chosen(), 1, 3), "Y");
    shoot("quick-step5");

    // The preview, then Finish: the settings go back to the owner.
    click(quick->cmdPreview);
    bool previewed = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TWRPreviewForm*>(w); p && p->isVisible()) {
            previewed = true;
            p->close();
        }
    EXPECT_TRUE(previewed);
    click(quick->cmdFinish);
    EXPECT_TRUE(quick->m_lOK);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(owner->m_cReportName, "City revenue");
    EXPECT_EQ(owner->m_cRepType, "Q");
    auto* sorts = qobject_cast<TWRSortCollection*>(owner->m_oSortCollection.toObject());
    ASSERT_EQ(sorts->Count(), 2);
    QStringList order;
    for (int i = 1; i <= sorts->Count(); ++i) {
        auto* s = sorts->item<TWRSort>(i);
        order << QStringLiteral("%1 %2%3").arg(s->m_nOrder).arg(s->m_cFieldName, s->m_lGroup ? " group" : "");
    }
    order.sort();
    EXPECT_EQ(order, QStringList({"1 CONTACT1.CITY group", "2 CONTACT1.COMPANY"}));
    EXPECT_EQ(query->nConditions(), 1);

    // Saved as the reports window saves a new report.
    owner->SetReportEngineProperties(Value(owner.data()));
    ASSERT_TRUE(engine->NewReport(owner->m_cReportName)) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->SaveReportProperties(true)) << engine->m_cErrorMessage.toStdString();

    // The saved report, run from the reports table into a delimited file
    // and a PDF: its rows are the contacts of the state an independent
    // reader finds, with their revenue.
    const std::optional<QStringList> theirs = twtest::stateRevenueByReader(gm.fullSetDir, state);
    if (!theirs)
        GTEST_SKIP() << "python3-dbfread is not installed";
    ASSERT_FALSE(theirs->isEmpty());
    ASSERT_TRUE(engine->SelectReport("City revenue", true)) << engine->m_cErrorMessage.toStdString();
    const QString csv = out.filePath("city.csv");
    ASSERT_TRUE(engine->SetOutputToFile(Value(csv), Value("CSV"))) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(twtest::companyCityRevenueRows(csv), *theirs);
    const QString pdf = out.filePath("city.pdf");
    ASSERT_TRUE(engine->SetOutputToFile(Value(pdf), Value("PDF"))) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    QFile made(pdf);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.read(5) == "%PDF-");
}


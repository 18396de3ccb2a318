// The quick report wizard over the sample GoldMine database, driven with
// real key and mouse events offscreen: a new report made of CONTACT1 and
// CONTACT2 fields under GoldMine's captions, grouped by city with a total,
// sorted and filtered, handed back to the owner window at Finish.

#include "twreports/twrfieldpage.h"
#include "twreports/twrfieldprops.h"
#include "twreports/twrfilterpage.h"
#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrsortpage.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrwizardquick.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twvaluetext.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "tests/twreports/sampleprogram.h"
#include "tests/twreports/wizardowner.h"

#include "platform/table/table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The filter dialog as far as the wizard sees it: the user's condition
// "State = <state>" saved into the query.
QString gFilterState;

class StateFilterDialog : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StateFilterDialog(QObject* query) : m_query(qobject_cast<TWQueryEngine*>(query)) {}
    Q_INVOKABLE bool Show(int)
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = c->m_cFieldExpr = QStringLiteral("CONTACT1.STATE");
        c->m_cFieldDesc = QStringLiteral("State");
        c->m_cFieldType = QStringLiteral("C");
        c->m_nFieldLen = 20;
        c->setOperatorClass(QStringLiteral("TWOperatorEquals"));
        c->setValues({Value(gFilterState)});
        c->m_lLocalData = false;
        c->CalcCondition();
        m_query->SaveCondition(Value(xb::ObjectRef(c)));
        m_query->CreateFilter();
        m_query->m_lSaved = true;
        return true;
    }
    Q_INVOKABLE void Release() { deleteLater(); }

private:
    TWQueryEngine* m_query;
};

const xb::ClassRegistrar stateFilterRegistrar("StateFilterDialog", "TWRTests", [](const QList<Value>& a) -> QObject* {
    return new StateFilterDialog(a.value(0).toObject());
});

class QuickWizard : public twtest::SampleProgram {
protected:
    void SetUp() override
    {
        SampleProgram::SetUp();
        owner = twtest::makeWizardOwner(engine.get());
        ASSERT_TRUE(owner);
        // The product's data engine is the one new reports get.
        owner->m_cDefaultDataEngineClass = QStringLiteral("GoldMineDataEngine");
        owner->m_cDefaultDataEngineLibrary = QStringLiteral("GoldMine");
        owner->FinishSetup();
        query = qobject_cast<TWQueryEngine*>(owner->m_oQuery.toObject());
        ASSERT_TRUE(query);
        query->m_cFilterClass = QStringLiteral("StateFilterDialog");
        query->m_cFilterClassLibrary = QStringLiteral("TWRTests");
    }
    void TearDown() override
    {
        twtest::releaseWizardAndOwner(wizard, owner);
        SampleProgram::TearDown();
    }
    TWRWizardQuick* open()
    {
        wizard = TWCreateFormWith<TWRWizardQuick>(
            {Value(TWLocalizedText(QStringLiteral("STR_NEW"), QStringLiteral("New"))), Value(owner.data())});
        if (wizard) {
            wizard->show();
            wizard->activateWindow();
            QApplication::setActiveWindow(wizard);
            QApplication::processEvents();
        }
        return wizard;
    }
    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        QApplication::processEvents();
    }
    // Double-clicks the row of a list whose column 2 holds the key.
    static bool doubleClickRow(TWListBox* list, const QString& key)
    {
        const int row = TWRFindRow(list, 2, key);
        if (row == 0)
            return false;
        list->scrollToItem(list->item(row - 1));
        const QPoint at = list->visualItemRect(list->item(row - 1)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        return true;
    }
    // Picks the table of the field page by keyboard.
    void chooseTable(const QString& alias)
    {
        TWRFieldAndTablePage* page = qobject_cast<TWRFieldAndTablePage*>(wizard->oFieldPage);
        int target = -1;
        for (int r = 1; r <= wizard->m_aTables->rows(); ++r)
            if (wizard->m_aTables->at(r, 2).toString().trimmed() == alias)
                target = r - 1;
        ASSERT_GE(target, 0) << alias.toStdString();
        page->cboTables->setFocus();
        QTest::keyClick(page->cboTables, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(page->cboTables, Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(page->m_cSelectedAlias, alias);
    }
    void selectChosen(const QString& key)
    {
        TWListBox* list = wizard->oFieldPage->mover()->chosen();
        const int row = TWRFindRow(list, 2, key);
        ASSERT_GT(row, 0) << key.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row - 1)).center());
        QApplication::processEvents();
    }

    QPointer<TWRWizard> owner;
    TWQueryEngine* query = nullptr;
    QPointer<TWRWizardQuick> wizard;
    twtest::TestAnswersTheWindows user;
};

} // namespace

TEST_F(QuickWizard, NewReportThroughTheStepsRunsIntoTheRowsOfTheTables)
{
    // The state the user filters on.
    const xb::TablePtr c1 = xb::Table::open(gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    gFilterState = c1->value(1, u"STATE").toString().trimmed();
    c1->close();
    ASSERT_FALSE(gFilterState.isEmpty());

    ASSERT_TRUE(open());
    twtest::ModalWatchdog watchdog(60000);
    // Step 1: the name, typed; "/" cannot stand in a name.
    auto* name = wizard->oInformationPage->txtDescName;
    click(name);
    QTest::keyClicks(name, "City/ revenue");
    EXPECT_EQ(wizard->m_cReportName, "City revenue");
    twtest::saveWindowPng(wizard, "wizard-png", "quick-step1", "normal");
    EXPECT_FALSE(wizard->m_cGroupName.isEmpty());
    click(wizard->cmdNext);
    ASSERT_EQ(wizard->m_nCurrentStep, 2);
    twtest::saveWindowPng(wizard, "wizard-png", "quick-step2", "normal");
    click(wizard->cmdNext);
    ASSERT_EQ(wizard->m_nCurrentStep, 3);
    EXPECT_FALSE(wizard->cmdNext->isEnabled())
        << wizard->m_lHaveFields << wizard->stepResult(3) << wizard->m_aTables->rows() << " "
        << wizard->m_aTables->cols(); // no field yet

    // Step 3: fields of two tables, offered under GoldMine's captions.
    TWRFieldPage* page = wizard->oFieldPage;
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
    EXPECT_TRUE(wizard->cmdNext->isEnabled());
    twtest::saveWindowPng(wizard, "wizard-png", "quick-step3", "normal");
    TWRFieldCollection* fields = wizard->fields();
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
    click(page->cmdFieldProperties);
    EXPECT_EQ(revenueField->get_cTotalType(), "S");

    // Step 4: the filter.
    click(wizard->cmdNext);
    ASSERT_EQ(wizard->m_nCurrentStep, 4);
    click(wizard->oFilterPage->cmdFilter);
    EXPECT_FALSE(wizard->oFilterPage->edtFilter->toPlainText().isEmpty());
    twtest::saveWindowPng(wizard, "wizard-png", "quick-step4", "normal");

    // Step 5: the city is named as the group under GoldMine's label; the
    // company is the sort.
    click(wizard->cmdNext);
    ASSERT_EQ(wizard->m_nCurrentStep, 5);
    TWRSortPage* sort = wizard->oSortPage;
    EXPECT_EQ(TWRFindRow(sort->oSortMover->available(), 2, "CONTACT1.CITY"), 0);
    EXPECT_TRUE(wizard->m_cGroupString.endsWith("Town")) << wizard->m_cGroupString.toStdString(); // GoldMine's label
    ASSERT_TRUE(doubleClickRow(sort->oSortMover->available(), "CONTACT1.COMPANY"));
    EXPECT_EQ(TWRRowColumn(sort->oSortMover->chosen(), 1, 3), "Y");
    twtest::saveWindowPng(wizard, "wizard-png", "quick-step5", "normal");

    // Finish: the settings go back to the owner.
    click(wizard->cmdFinish);
    EXPECT_TRUE(wizard->m_lOK);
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
}

#include "test_twrwizardquick.moc"

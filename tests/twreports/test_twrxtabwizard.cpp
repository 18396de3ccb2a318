// The cross-tab report wizard over the sample GoldMine database, driven
// with real key and mouse events offscreen: fields chosen under GoldMine's
// captions, dragged into the row, column and data lists, previewed, handed
// back to the owner window and saved; the saved report's cells are those
// an independent reading of the tables gives. The role-list rules are a
// table of moves.

#include "twreports/twrfields.h"
#include "twreports/twrpreviewform.h"
#include "twreports/twrxtabfieldprops.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrxtabwizard.h"

#include "tests/twreports/wizardfixture.h"

#include "twcommon/twmenu.h"
#include "twcommon/twmenuview.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using xb::Value;

namespace {

class XTabWizard : public twtest::WizardFixture {
protected:
    TWRXTabWizard* open()
    {
        xtab = openWizard<TWRXTabWizard>("TWRXTabWizard", "TWRXTab");
        return xtab;
    }
    // Steps 1 to 3 with the keyboard and the mouse: the name typed, then the
    // fields double-clicked, table by table.
    void chooseFields(const QString& name, const QList<QString>& keys)
    {
        auto* box = xtab->oInformationPage->txtDescName;
        click(box);
        QTest::keyClicks(box, name);
        click(xtab->cmdNext);
        ASSERT_EQ(xtab->m_nCurrentStep, 2);
        click(xtab->cmdNext);
        ASSERT_EQ(xtab->m_nCurrentStep, 3);
        for (const QString& key : keys) {
            chooseTable(xtab->oFieldPage, key.section(u'.', 0, 0));
            ASSERT_TRUE(doubleClickRow(xtab->oFieldPage->mover()->available(), key)) << key.toStdString();
        }
    }
    // The row of a list showing a caption, 0-based; -1 when none does.
    static int rowOf(QListWidget* list, const QString& caption)
    {
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->text() == caption)
                return r;
        return -1;
    }
    // A drag with the mouse, as a user makes it: press on the row, move
    // past the threshold, move over the target, release there.
    void drag(QListWidget* from, const QString& caption, QListWidget* to)
    {
        const int r = rowOf(from, caption);
        ASSERT_GE(r, 0) << caption.toStdString();
        const QPoint at = from->visualItemRect(from->item(r)).center();
        QTest::mousePress(from->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(from->viewport(), at + QPoint(8, 8));
        const QPoint over = from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(to->viewport()->rect().center()));
        QTest::mouseMove(from->viewport(), over);
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, over);
        QApplication::processEvents();
    }
    TWRField* field(const QString& key) const
    {
        return qobject_cast<TWRField*>(xtab->fields()->Item(Value(key)).toObject());
    }

    QPointer<TWRXTabWizard> xtab;
};

} // namespace

TEST_F(XTabWizard, NewCrossTabDraggedIntoItsRolesPreviewsSavesAndGivesTheCellsOfTheTables)
{
    if (twtest::dbfreadJson(QStringLiteral("."), QStringLiteral("print(json.dumps([]))")).isNull())
        GTEST_SKIP() << "python3-dbfread is not installed";
    ASSERT_TRUE(open());
    twtest::ModalWatchdog watchdog(90000);
    // A new report's keywords, before any option is changed.
    EXPECT_EQ(xtab->m_cReportProp, "SHOWFILTER\rALIGNFIX");
    EXPECT_EQ(xtab->m_cRepType, "X");
    shoot("xtab-step1");
    chooseFields("Revenue by state", {"CONTACT1.STATE", "CONTACT1.KEY1"});
    EXPECT_FALSE(xtab->cmdNext->isEnabled()) << "two fields are too few";
    // Memo fields are never offered.
    chooseTable(xtab->oFieldPage, "CONTSUPP");
    EXPECT_EQ(TWRFindRow(xtab->oFieldPage->mover()->available(), 2, "CONTSUPP.NOTES"), 0);
    EXPECT_GT(TWRFindRow(xtab->oFieldPage->mover()->available(), 2, "CONTSUPP.CONTACT"), 0);
    chooseTable(xtab->oFieldPage, "CONTACT2");
    ASSERT_TRUE(doubleClickRow(xtab->oFieldPage->mover()->available(), "CONTACT2.UREVENUE"));
    EXPECT_TRUE(xtab->cmdNext->isEnabled());
    chooseTable(xtab->oFieldPage, "CONTACT1");
    ASSERT_TRUE(doubleClickRow(xtab->oFieldPage->mover()->available(), "CONTACT1.COMPANY"));
    EXPECT_FALSE(xtab->oFieldPage->cmdFieldProperties->isVisible());
    shoot("xtab-step3");
    // Chosen but in no role yet; a numeric field got its mask of 9s.
    EXPECT_EQ(field("CONTACT1.STATE")->m_nGroup, -1);
    EXPECT_FALSE(field("CONTACT2.UREVENUE")->get_cInputMask().isEmpty());

    click(xtab->cmdNext);
    ASSERT_EQ(xtab->m_nCurrentStep, 4);
    ASSERT_EQ(xtab->lstFields->count(), 4);
    const QString state = xtab->dictionaryCaption(field("CONTACT1.STATE"));
    const QString type = xtab->dictionaryCaption(field("CONTACT1.KEY1"));
    const QString revenue = xtab->dictionaryCaption(field("CONTACT2.UREVENUE"));
    const QString company = xtab->dictionaryCaption(field("CONTACT1.COMPANY"));
    EXPECT_EQ(type, "Customer Type"); // GoldMine's label of the field
    EXPECT_FALSE(xtab->cmdFinish->isEnabled());
    drag(xtab->lstFields, state, xtab->lstRow);
    drag(xtab->lstFields, type, xtab->lstColumn);
    EXPECT_FALSE(xtab->cmdPreview->isEnabled()) << "no data field yet";
    drag(xtab->lstFields, revenue, xtab->lstData);
    drag(xtab->lstFields, company, xtab->lstData);
    EXPECT_EQ(xtab->lstFields->count(), 0);
    EXPECT_EQ(xtab->lstRow->captions(), QStringList{state});
    EXPECT_EQ(xtab->lstData->captions(), QStringList({revenue, company}));
    EXPECT_TRUE(xtab->cmdFinish->isEnabled());
    EXPECT_TRUE(xtab->cmdPreview->isEnabled());
    EXPECT_EQ(field("CONTACT1.COMPANY")->get_cTotalType(), "C");
    EXPECT_EQ(field("CONTACT2.UREVENUE")->get_cTotalType(), "S");
    shoot("xtab-step4");

    // The preview shows the table as it stands.
    click(xtab->cmdPreview);
    TWRPreviewForm* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TWRPreviewForm*>(w); p && p->isVisible())
            preview = p;
    ASSERT_TRUE(preview) << "no preview window";
    QApplication::processEvents();
    twtest::saveWindowPng(preview, "wizard-png", "xtab-preview", "normal");
    preview->close();

    click(xtab->cmdNext);
    ASSERT_EQ(xtab->m_nCurrentStep, 5);
    shoot("xtab-step5");
    click(xtab->cmdFinish);
    EXPECT_TRUE(xtab->m_lOK);
    EXPECT_FALSE(watchdog.fired);

    // Only the placed fields, rows first, then the column, then the data.
    auto* placed = qobject_cast<TWRFieldCollection*>(owner->m_oFieldsCollection.toObject());
    ASSERT_TRUE(placed);
    QStringList order;
    for (int i = 1; i <= placed->Count(); ++i) {
        auto* f = placed->item<TWRField>(i);
        order << QStringLiteral("%1 %2 %3 %4").arg(f->m_nOrder).arg(f->get_cFieldName()).arg(f->m_nGroup).arg(f->get_cTotalType());
    }
    EXPECT_EQ(order, QStringList({"1 CONTACT1.STATE 2 S", "2 CONTACT1.KEY1 3 S", "3 CONTACT2.UREVENUE 0 S",
                                  "4 CONTACT1.COMPANY 0 C"}));
    EXPECT_EQ(owner->m_cRepType, "X");

    // Saved as the reports window saves a new report, then run from the
    // reports table into a delimited file.
    owner->SetReportEngineProperties(Value(owner.data()));
    ASSERT_TRUE(engine->NewReport(owner->m_cReportName)) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->SelectReport("Revenue by state", true)) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(engine->m_cRepType, "X");
    EXPECT_EQ(engine->m_cReportClass, "TWReportXTab");
    const QString csv = out.filePath("revenue.csv");
    ASSERT_TRUE(engine->SetOutputToFile(Value(csv), Value("CSV"))) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    twtest::expectSameCells(twtest::delimitedCrossTabCells(csv), twtest::crossTabCells(gm.fullSetDir));
}

// The role lists' rules, move by move: what each list takes, the role and
// summary a field gets, and the numbering rows, then column, then data.
TEST_F(XTabWizard, RoleListsFollowTheirRulesMoveByMove)
{
    ASSERT_TRUE(open());
    twtest::ModalWatchdog watchdog(60000);
    chooseFields("Rules", {"CONTACT1.STATE", "CONTACT1.KEY1", "CONTACT1.LASTDATE", "CONTACT1.COMPANY"});
    chooseTable(xtab->oFieldPage, "CONTACT2");
    ASSERT_TRUE(doubleClickRow(xtab->oFieldPage->mover()->available(), "CONTACT2.UREVENUE"));
    click(xtab->cmdNext);
    ASSERT_EQ(xtab->m_nCurrentStep, 4);
    const QString count = TWLocalizedText(QStringLiteral("STR_COUNT"), QStringLiteral("Count"));
    QStringList shown;
    for (int r = 0; r < xtab->lstFields->count(); ++r)
        shown << xtab->lstFields->item(r)->text();
    ASSERT_EQ(shown, QStringList({"State", "Customer Type", "Last Touched", "Company", "Annual revenue"}));

    enum List { Available, Row, Column, Data };
    auto list = [&](List l) -> TWListBox* {
        switch (l) {
        case Row: return xtab->lstRow;
        case Column: return xtab->lstColumn;
        case Data: return xtab->lstData;
        default: return xtab->lstFields;
        }
    };
    struct Move {
        const char* what;
        List from;
        const char* caption; // shown in the source list
        List to;             // Available with del: the Delete key in from
        bool del;
        const char* key;     // the field moved
        int group;           // its role afterwards
        const char* total;
        const char* heading; // empty: the dictionary's
        const char* lists;   // row | column | data afterwards
    };
    const Move moves[] = {
        {"a date field makes one column per date", Available, "Last Touched", Column, false, "CONTACT1.LASTDATE", 3,
         "N", "", "|Last Touched|"},
        {"the column list holds one field", Available, "State", Column, false, "CONTACT1.STATE", -1, "S", "",
         "|Last Touched|"},
        {"a row field gets subtotals", Available, "State", Row, false, "CONTACT1.STATE", 2, "S", "",
         "State|Last Touched|"},
        {"a list refuses a caption it shows", Row, "State", Row, false, "CONTACT1.STATE", 2, "S", "",
         "State|Last Touched|"},
        {"a non-numeric data field counts", Available, "Company", Data, false, "CONTACT1.COMPANY", 0, "C", "=count",
         "State|Last Touched|Company"},
        {"a numeric data field sums", Available, "Annual revenue", Data, false, "CONTACT2.UREVENUE", 0, "S", "",
         "State|Last Touched|Company,Annual revenue"},
        {"moving resets the summary; the heading stays", Data, "Company", Row, false, "CONTACT1.COMPANY", 2, "S",
         "=count", "State,Company|Last Touched|Annual revenue"},
        {"the column list refuses a second one from a role list", Row, "Company", Column, false, "CONTACT1.COMPANY",
         2, "S", "=count", "State,Company|Last Touched|Annual revenue"},
        {"back on the available list: out of the report", Column, "Last Touched", Available, false,
         "CONTACT1.LASTDATE", -1, "N", "", "State,Company||Annual revenue"},
        {"an empty column list takes one again", Row, "Company", Column, false, "CONTACT1.COMPANY", 3, "S", "=count",
         "State|Company|Annual revenue"},
        {"the Delete key takes a field out", Data, "Annual revenue", Available, true, "CONTACT2.UREVENUE", -1, "S", "",
         "State|Company|"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        TWListBox* from = list(m.from);
        const int r = rowOf(from, QString::fromLatin1(m.caption));
        ASSERT_GE(r, 0) << m.caption << " in " << xtab->lstFields->count();
        from->setFocus();
        from->setCurrentRow(r);
        from->item(r)->setSelected(true);
        if (m.del)
            QTest::keyClick(from, Qt::Key_Delete);
        else
            xtab->drop(from, list(m.to)->viewport());
        TWRField* f = field(QString::fromLatin1(m.key));
        ASSERT_TRUE(f) << "the field stays selected on the fields step";
        EXPECT_EQ(f->m_nGroup, m.group);
        EXPECT_EQ(f->get_cTotalType(), QString::fromLatin1(m.total));
        if (QByteArray(m.heading) == "=count") {
            EXPECT_EQ(f->get_cCaption(), count);
        }
        EXPECT_EQ(xtab->lstRow->captions().join(u',') + u'|' + xtab->lstColumn->captions().join(u',') + u'|' +
                      xtab->lstData->captions().join(u','),
                  QString::fromLatin1(m.lists));
        // Whatever is in no role list is offered again.
        EXPECT_EQ(xtab->lstFields->count() + xtab->lstRow->m_nCount + xtab->lstColumn->m_nCount + xtab->lstData->m_nCount,
                  5);
    }
    // Rows, then the column, then the data, numbered from 1; Finish waits
    // for all three lists.
    EXPECT_FALSE(xtab->cmdFinish->isEnabled());
    xtab->lstFields->setCurrentRow(rowOf(xtab->lstFields, "Annual revenue"));
    xtab->lstFields->currentItem()->setSelected(true);
    xtab->drop(xtab->lstFields, xtab->lstData);
    EXPECT_TRUE(xtab->cmdFinish->isEnabled());
    QStringList numbered;
    for (int i = 1; i <= xtab->xtabFields()->Count(); ++i) {
        auto* f = xtab->xtabFields()->item<TWRField>(i);
        numbered << QStringLiteral("%1 %2").arg(f->m_nOrder).arg(f->get_cFieldName());
    }
    EXPECT_EQ(numbered, QStringList({"1 CONTACT1.STATE", "2 CONTACT1.COMPANY", "3 CONTACT2.UREVENUE"}));

    // The Properties button follows the focused role list; the list's
    // shortcut menu opens the dialog for its selected field.
    click(xtab->lstRow);
    EXPECT_EQ(xtab->m_cXTabField, "lstRow");
    EXPECT_TRUE(xtab->cmdFieldProperties->isEnabled());
    EXPECT_EQ(xtab->lstData->selectedItems().size(), 0) << "the other lists lose their selection";
    xtab->lstRow->setCurrentRow(0);
    xtab->lstRow->item(0)->setSelected(true);
    QStringList offered;
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        for (const auto& b : bars)
            offered << b.prompt;
        return QList<int>{0};
    });
    QString dialogRole;
    twtest::answerWhenShown<TWRXTabFieldProperties>([&](TWRXTabFieldProperties* d) {
        dialogRole = d->m_cFieldCaption;
        twtest::saveWindowPng(d, "wizard-png", "xtab-field-properties", "normal");
        click(d->cmdCancel);
    });
    // The right mouse button's menu event, as the window system sends it.
    const QPoint at = xtab->lstRow->visualItemRect(xtab->lstRow->item(0)).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, xtab->lstRow->viewport()->mapToGlobal(at));
    QApplication::sendEvent(xtab->lstRow->viewport(), &menu);
    QApplication::processEvents();
    TWInstallQtMenuPresenter();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().contains("roperties")) << offered.first().toStdString();
    EXPECT_EQ(dialogRole, "State");

    // A field taken off the selection on the fields step leaves its role
    // list and the cross-tab field list; the field highlighted before stays.
    click(xtab->cmdBack);
    ASSERT_EQ(xtab->m_nCurrentStep, 3);
    ASSERT_TRUE(doubleClickRow(xtab->oFieldPage->mover()->chosen(), "CONTACT1.COMPANY"));

    EXPECT_FALSE(field("CONTACT1.COMPANY"));
    EXPECT_EQ(xtab->lstColumn->m_nCount, 0);
    EXPECT_FALSE(xtab->xtabFields()->Item(Value("CONTACT1.COMPANY")).isObject());
    QStringList left;
    for (int i = 1; i <= xtab->fields()->Count(); ++i)
        left << xtab->fields()->item<TWRField>(i)->get_cFieldName();
    EXPECT_EQ(left, QStringList({"CONTACT1.STATE", "CONTACT1.KEY1", "CONTACT1.LASTDATE", "CONTACT2.UREVENUE"}));
    EXPECT_EQ(xtab->xtabFields()->Count(), 2) << xtab->lstRow->captions().join(u',').toStdString() << "|"
                                              << xtab->lstData->captions().join(u',').toStdString();
    EXPECT_FALSE(watchdog.fired);
}

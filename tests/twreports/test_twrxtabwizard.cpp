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
#include <QProcess>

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

// The detail cells of a cross-tab of CONTACT2.UREVENUE summed and CONTACT1
// records counted, by CONTACT1.STATE and CONTACT1.KEY1, read from the DBF
// files by an independent reader: "state|key" -> [sum, count].
QMap<QString, QPair<double, int>> independentCells(const QString& folder)
{
    const char* script = R"(
import sys, json, dbfread
folder = sys.argv[1]
def rows(name):
    import os
    for f in os.listdir(folder):
        if f.upper() == name:
            return list(dbfread.DBF(os.path.join(folder, f), encoding='cp1252', char_decode_errors='replace'))
    return []
revenue = {r['ACCOUNTNO'].strip(): r['UREVENUE'] or 0 for r in rows('CONTACT2.DBF')}
cells = {}
for c in rows('CONTACT1.DBF'):
    k = c['STATE'].strip() + '|' + c['KEY1'].strip()
    s, n = cells.get(k, (0.0, 0))
    cells[k] = (s + float(revenue.get(c['ACCOUNTNO'].strip(), 0)), n + 1)
print(json.dumps(cells))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), folder});
    p.waitForFinished(60000);
    QMap<QString, QPair<double, int>> out;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), {it.value().toArray().at(0).toDouble(), it.value().toArray().at(1).toInt()});
    return out;
}

bool haveDbfread()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

} // namespace

TEST_F(XTabWizard, NewCrossTabDraggedIntoItsRolesPreviewsSavesAndGivesTheCellsOfTheTables)
{
    if (!haveDbfread())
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
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QMap<QString, QPair<double, int>> ours;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines.mid(1)) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty())
            continue;
        QStringList cols;
        for (const QString& c : line.split(u','))
            cols << QString(c).remove(u'"').trimmed();
        ASSERT_GE(cols.size(), 4) << line.toStdString();
        ours.insert(cols[0] + u'|' + cols[1], {cols[2].toDouble(), cols[3].toInt()});
    }
    const auto theirs = independentCells(gm.fullSetDir);
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_EQ(ours.keys(), theirs.keys());
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        EXPECT_NEAR(ours[it.key()].first, it.value().first, 0.005) << it.key().toStdString();
        EXPECT_EQ(ours[it.key()].second, it.value().second) << it.key().toStdString();
    }
}

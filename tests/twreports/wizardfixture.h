#pragma once
// The new-report wizards over the sample GoldMine database as the program
// opens them: the reports window as their owner with the product's data
// engine, a wizard of a class made through the class factory with the mode
// and the owner, and the user's clicks and keys on its lists.

#include "twreports/twrfieldpage.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardnew.h"

#include "twquery/twqueryengine.h"

#include "twcommon/twvaluetext.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"
#include "tests/twreports/sampleprogram.h"

#include "platform/table/table.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace twtest {

// What a script over the DBF files prints as JSON, read by an independent
// reader (python3-dbfread); rows(name) in the script gives a table of the
// folder, found without regard to case. Null when the reader is missing.
inline QJsonDocument dbfreadJson(const QString& folder, const QString& body)
{
    const QString script = QStringLiteral(R"(
import sys, os, json, dbfread
folder = sys.argv[1]
def rows(name):
    for f in os.listdir(folder):
        if f.upper() == name:
            return list(dbfread.DBF(os.path.join(folder, f), encoding='cp1252', char_decode_errors='replace'))
    return []
)") + body;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QJsonDocument();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// A cross-tab's detail cells: "row|column" -> [sum, count].
using CrossTabCells = QMap<QString, QPair<double, int>>;

// The detail cells of a cross-tab of CONTACT2.UREVENUE summed and CONTACT1
// records counted, by CONTACT1.STATE and CONTACT1.KEY1, read from the DBF
// files by an independent reader: "state|key" -> [sum, count].
inline CrossTabCells crossTabCells(const QString& folder)
{
    const QJsonDocument doc = dbfreadJson(folder, QStringLiteral(R"(
revenue = {r['ACCOUNTNO'].strip(): r['UREVENUE'] or 0 for r in rows('CONTACT2.DBF')}
cells = {}
for c in rows('CONTACT1.DBF'):
    k = c['STATE'].strip() + '|' + c['KEY1'].strip()
    s, n = cells.get(k, (0.0, 0))
    cells[k] = (s + float(revenue.get(c['ACCOUNTNO'].strip(), 0)), n + 1)
print(json.dumps(cells))
)"));
    CrossTabCells out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), {it.value().toArray().at(0).toDouble(), it.value().toArray().at(1).toInt()});
    return out;
}

// The rows of a delimited file after its heading line, each split at its
// commas with quotes and blanks taken off.
inline QList<QStringList> delimitedRows(const QString& file)
{
    QList<QStringList> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines.mid(1)) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty())
            continue;
        QStringList cols;
        for (const QString& c : line.split(u','))
            cols << QString(c).remove(u'"').trimmed();
        out << cols;
    }
    return out;
}

// The cells of a saved cross-tab's delimited file whose rows are row value,
// column value, sum, count: "row|column" -> [sum, count]; a row of fewer
// columns is kept under "!" with its text, so that a comparison shows it.
inline CrossTabCells delimitedCrossTabCells(const QString& file)
{
    CrossTabCells out;
    for (const QStringList& cols : delimitedRows(file)) {
        if (cols.size() < 4)
            out.insert(u'!' + cols.join(u','), {0, 0});
        else
            out.insert(cols[0] + u'|' + cols[1], {cols[2].toDouble(), cols[3].toInt()});
    }
    return out;
}

// The same cells, the sums to the cent.
inline void expectSameCells(const CrossTabCells& ours, const CrossTabCells& theirs)
{
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_EQ(ours.keys(), theirs.keys());
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        EXPECT_NEAR(ours[it.key()].first, it.value().first, 0.005) << it.key().toStdString();
        EXPECT_EQ(ours[it.key()].second, it.value().second) << it.key().toStdString();
    }
}

// The contacts of one state with their city and revenue as an independent
// reader finds them in CONTACT1 and CONTACT2 of the folder, each
// "company|city|revenue" with two decimals, sorted. Null when the reader is
// missing.
inline std::optional<QStringList> stateRevenueByReader(const QString& folder, const QString& state)
{
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{state}).toJson(QJsonDocument::Compact));
    const QJsonDocument doc = dbfreadJson(folder, QStringLiteral(R"(
state = json.loads(%1)[0]
revenue = {r['ACCOUNTNO'].strip(): r['UREVENUE'] or 0 for r in rows('CONTACT2.DBF')}
out = sorted('%s|%s|%.2f' % (c['COMPANY'].strip(), c['CITY'].strip(), float(revenue.get(c['ACCOUNTNO'].strip(), 0)))
             for c in rows('CONTACT1.DBF') if c['STATE'].strip() == state)
print(json.dumps(out))
)").arg(QString::fromUtf8(QJsonDocument(QJsonArray{literal}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    if (doc.isNull())
        return std::nullopt;
    QStringList out;
    for (const auto& v : doc.array())
        out << v.toString();
    return out;
}

// A delimited file of company, city and revenue in the same form; a row of
// another width is kept whole, so that a comparison shows it.
inline QStringList companyCityRevenueRows(const QString& csv)
{
    QStringList out;
    for (const QStringList& cols : delimitedRows(csv))
        out << (cols.size() == 3 ? QStringLiteral("%1|%2|%3").arg(cols[0], cols[1]).arg(cols[2].toDouble(), 0, 'f', 2)
                                 : cols.join(u','));
    out.sort();
    return out;
}

class WizardFixture : public SampleProgram {
protected:
    void SetUp() override
    {
        SampleProgram::SetUp();
        beforeTheWindow();
        owner = TWCreateForm<TWRWizard>();
        ASSERT_TRUE(owner);
        owner->m_oReportEngine = xb::Value(engine.get());
        owner->m_cReportsTable = engine->m_cReportsTable;
        owner->m_cWizardsTable = engine->m_cWizardsTable;
        owner->m_cUserName = QStringLiteral("MASTER");
        owner->m_cMetaDataTable = engine->m_cMetaDataTable;
        owner->m_cMetaDataFilter = engine->m_cMetaDataFilter;
        // The product's data engine is the one new reports get.
        owner->m_cDefaultDataEngineClass = QStringLiteral("GoldMineDataEngine");
        owner->m_cDefaultDataEngineLibrary = QStringLiteral("GoldMine");
        // and the product's query engine, whose values methods the GoldMine
        // dictionary names.
        owner->m_cQueryClass = QStringLiteral("TWQQueryEngine");
        owner->m_cQueryClassLibrary = QStringLiteral("TWQFramework");
        owner->FinishSetup();
        query = qobject_cast<TWQueryEngine*>(owner->m_oQuery.toObject());
        ASSERT_TRUE(query);
    }
    void TearDown() override
    {
        if (wizard)
            wizard->Release();
        held = xb::ObjectRef();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The engine is the fixture's: the window does not take it along.
        if (owner) {
            owner->m_oReportEngine = xb::Value::null();
            owner->Release();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SampleProgram::TearDown();
    }
    // What a test changes in the program's tables before the window reads them.
    virtual void beforeTheWindow() {}
    // Puts the dictionary's tables in data groups: CONTACT1 in "Accounts"
    // and "Sales", every other table in "Sales".
    void groupTheDictionary()
    {
        const xb::TablePtr t = xb::Table::open(dir.filePath("data/REPMETA.DBF"), xb::OpenMode::Exclusive);
        const int type = t->fieldIndex(u"RECTYPE"), name = t->fieldIndex(u"OBJECTNAME"), group = t->fieldIndex(u"DATAGROUP");
        ASSERT_GE(group, 0);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (t->value(r, type).toString() == u"C")
                t->setValue(r, group,
                            xb::Value(t->value(r, name).toString().trimmed() == u"CONTACT1" ? "Accounts,Sales" : "Sales",
                                      xb::Type::Memo));
        t->close();
    }
    // The wizard of a class, made as the reports window makes it, shown;
    // for a new report unless the mode text says otherwise.
    template <class W>
    W* openWizard(const char* cls, const char* library, const QString& mode = QString())
    {
        const QString newOrEdit = mode.isEmpty() ? TWLocalizedText(QStringLiteral("STR_NEW"), QStringLiteral("New")) : mode;
        const xb::ObjectRef made = xb::createObject(QLatin1String(cls), QLatin1String(library),
                                                    {xb::Value(newOrEdit), xb::Value(owner.data())});
        auto* w = qobject_cast<W*>(made.get());
        held = made; // the window keeps its wizard while it runs
        wizard = w;
        if (w) {
            w->show();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            QApplication::processEvents();
        }
        return w;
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
    // Picks the table of the field page by keyboard, by its alias.
    void chooseTable(TWRFieldPage* fieldPage, const QString& alias)
    {
        auto* page = qobject_cast<TWRFieldAndTablePage*>(fieldPage);
        ASSERT_TRUE(page);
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
        // The page names the table by its caption when the wizard chooses
        // fields by table caption.
        ASSERT_EQ(page->m_cSelectedAlias,
                  wizard->m_lSelectFieldsByAliasCaption ? wizard->m_aTables->at(target + 1, 1).toString().trimmed() : alias);
    }

    // The wizard as it stands, at the normal and at the larger font: its
    // buttons whole, saved to look at.
    void shoot(const QString& name)
    {
        atNormalAndLargerFont([&](const char* scale) {
            QApplication::processEvents();
            expectButtonsWhole(wizard, {wizard->cmdBack, wizard->cmdNext, wizard->cmdFinish, wizard->cmdCancel,
                                        wizard->cmdPreview, wizard->cmdHelp});
            saveWindowPng(wizard, QStringLiteral("wizard-png"), name, scale);
        });
        QApplication::processEvents();
    }

    QPointer<TWRWizard> owner;
    TWQueryEngine* query = nullptr;
    QPointer<TWRWizardNew> wizard;
    xb::ObjectRef held;
    TestAnswersTheWindows user;
};

} // namespace twtest

// The saved reports the program ships run on the sample GoldMine database:
// each is built from data/reports.tsv into a reports table, loaded by the
// product's report engine and run through the GoldMine data engine over
// the sample contact set into files and the preview.

#include "twreports/twrengine.h"
#include "twreports/twrfrx.h"
#include "twreports/twrmeta.h"

#include "twcommon/twcollection.h"

#include "source/goldminemeta.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/source/goldminefixture.h"
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"

#include "platform/report/preview.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tablepath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QTemporaryDir>

using xb::Value;

namespace {

class SampleReports : public twtest::GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        // The program as it starts: the full contact set connected, the
        // shipped tables in its folders, the data folder on the search path.
        MyConnectionMgr* m = makeConnection();
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        const QString data = dir.filePath("data");
        // The shipped dictionary, with the databases of the open contact set
        // and of the common folder.
        const QString dictionary = data + "/REPMETA.DBF";
        const QString alias = GoldMineWriteDictionary(twtest::sourceDir() + "/data/goldminemeta.tsv", dictionary);
        ASSERT_FALSE(alias.isEmpty());
        xb::WorkArea* a = xb::currentSession().findAlias(alias);
        auto addDatabase = [&](const QString& name, const QString& folder, bool main) {
            a->appendBlank();
            a->replace(u"RECTYPE", Value("D"));
            a->replace(u"OBJECTNAME", Value(name));
            a->replace(u"ALIASCAP", Value("ODBC"));
            a->replace(u"FIELDEXPR", Value(folder, xb::Type::Memo));
            a->replace(u"INPUTMASK", Value("Microsoft dBase Driver (*.dbf)", xb::Type::Memo));
            a->replace(u"REPORTABLE", Value(main));
        };
        const int shipped = a->table()->recordCount();
        addDatabase("GoldMine", gm.fullSetDir, true);
        addDatabase("GoldMine common", gm.commonDir, false);
        for (int r = 1; r <= shipped; ++r) {
            if (a->table()->value(r, u"RECTYPE").toString() != u"C")
                continue;
            const QString table = a->table()->value(r, u"OBJECTNAME").toString().trimmed();
            a->table()->setValue(r, a->table()->fieldIndex(u"DATABASE"),
                                 Value(table == u"OPMGR" ? "GoldMine common" : "GoldMine"));
        }
        xb::currentSession().closeAlias(alias);
        searchPath = xb::tableSearchPath();
        xb::setTableSearchPath({data});
        TWBuildReportsTable(twtest::sourceDir() + "/data/reports.tsv", data + "/Reports.dbf");
        TWBuildShippedTable(twtest::sourceDir() + "/data/wizards.tsv", data + "/TWRWizard.dbf");

        // The product's engines; the application's data engine serves every
        // report of its class.
        engine = xb::Ref<TWReportEngine>(xb::createObject("GoldMineReportEngine", "GoldMine"));
        ASSERT_TRUE(engine);
        engine->m_cReportsTable = data + "/Reports.dbf";
        engine->m_cWizardsTable = data + "/TWRWizard.dbf";
        engine->m_cUserName = "MASTER";
        dataEngine = xb::createObject("GoldMineDataEngine", "GoldMine");
        xb::setProperty(app.get(), u"oData", Value(dataEngine));
        engine->m_aDataEngines->set(1, 1, Value(dataEngine));
        engine->m_aDataEngines->set(1, 2, Value("GOLDMINEDATAENGINE"));
        TWReportFRX::setPrinterCheck([] { return false; });
    }
    void TearDown() override
    {
        TWReportFRX::setPrinterCheck({});
        engine->Release();
        engine.reset();
        xb::callMethod(dataEngine.get(), u"Release");
        xb::setProperty(app.get(), u"oData", Value::null());
        dataEngine = xb::ObjectRef();
        xb::setTableSearchPath(searchPath);
        GoldMineFixture::TearDown();
    }

    // Runs a shipped report into a file of the output type its extension names.
    QString runToFile(const QString& report, const QString& extension)
    {
        EXPECT_TRUE(engine->LoadReport(report)) << engine->m_cErrorMessage.toStdString();
        const QString file = QDir(out.path()).filePath(QString(report).replace(u' ', u'_') + u'.' + extension);
        EXPECT_TRUE(engine->SetOutputToFile(Value(file))) << engine->m_cErrorMessage.toStdString();
        EXPECT_TRUE(engine->RunReport()) << report.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        return file;
    }
    // Runs a shipped report to the preview and hands back its pages.
    QList<xb::report::Page> runToPreview(const QString& report)
    {
        EXPECT_TRUE(engine->LoadReport(report)) << engine->m_cErrorMessage.toStdString();
        engine->m_cOutput = "PREVIEW";
        EXPECT_TRUE(engine->RunReport()) << report.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        QList<xb::report::Page> pages;
        auto* r = qobject_cast<TWReportFRX*>(engine->m_oReport.toObject());
        if (r && r->preview())
            for (int p = 1; p <= r->preview()->pageCount(); ++p)
                pages << *r->preview()->pageAt(p);
        return pages;
    }

    // The records of a sample table, read straight from its file.
    static QList<QMap<QString, Value>> records(const QString& file)
    {
        QList<QMap<QString, Value>> out;
        const xb::TablePtr t = xb::Table::open(file, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r))
                continue;
            QMap<QString, Value> row;
            for (int f = 0; f < t->fields().size(); ++f)
                row.insert(t->fields().at(f).name, t->value(r, f));
            out << row;
        }
        t->close();
        return out;
    }
    static QStringList csvLines(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir out;
    QStringList searchPath;
    xb::Ref<TWReportEngine> engine;
    xb::ObjectRef dataEngine;
};

} // namespace

TEST_F(SampleReports, EveryShippedReportIsListedAndLoads)
{
    ASSERT_TRUE(engine->LoadReportTable()) << engine->m_cErrorMessage.toStdString();
    const xb::ArrayPtr names = xb::Array::make(1);
    ASSERT_EQ(engine->GetReports(names), 4);
    QStringList got;
    for (int i = 1; i <= 4; ++i)
        got << names->at(i, 1).toString();
    EXPECT_EQ(got, QStringList({"Contact labels", "Contact list", "History summary", "Opportunity list"}));
    // Each loads with its columns and sort order into the product's engine.
    const QMap<QString, std::pair<int, int>> shape{{"Contact labels", {6, 1}},
                                                   {"Contact list", {4, 2}},
                                                   {"History summary", {3, 2}},
                                                   {"Opportunity list", {7, 2}}};
    for (const QString& n : got) {
        EXPECT_TRUE(engine->LoadReport(n)) << n.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        auto* fields = qobject_cast<TWCollection*>(engine->m_oFieldsCollection.toObject());
        auto* sorts = qobject_cast<TWCollection*>(engine->m_oSortCollection.toObject());
        ASSERT_TRUE(fields && sorts) << n.toStdString();
        EXPECT_EQ(std::pair(fields->Count(), sorts->Count()), shape.value(n)) << n.toStdString();
        EXPECT_EQ(engine->m_lSummary, n == u"History summary") << n.toStdString();
    }
}

TEST_F(SampleReports, ContactListGroupsEveryContactByCity)
{
    const QStringList lines = csvLines(runToFile("Contact list", "csv"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "\"City\",\"Company\",\"Contact\",\"Phone\"");
    QMap<QString, int> perCity;
    for (const auto& c : records(gm.fullSetDir + "CONTACT1.DBF"))
        ++perCity[c["CITY"].toString().trimmed()];
    QMap<QString, int> seen;
    QStringList order;
    for (const QString& l : lines.mid(1)) {
        const QString city = l.section(u',', 0, 0).remove(u'"').trimmed();
        ++seen[city];
        if (order.isEmpty() || order.last() != city)
            order << city;
    }
    EXPECT_EQ(seen, perCity);
    // One run of rows per city, the cities in order: the groups hold together.
    EXPECT_EQ(order, perCity.keys());

    const QString text = twtest::pdfText(runToFile("Contact list", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains("Contact List by City"));
    for (auto it = perCity.cbegin(); it != perCity.cend(); ++it) {
        EXPECT_TRUE(text.contains("City: " + it.key())) << it.key().toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Total for %1: %2 record").arg(it.key()).arg(it.value())))
            << it.key().toStdString();
    }
}

// Minutes of a history entry as the dictionary reads its duration: hh:mm,
// or a number of hours.
int minutes(const QString& duration)
{
    const QString d = duration.trimmed();
    const int colon = int(d.indexOf(u':'));
    if (colon >= 0)
        return d.left(colon).toInt() * 60 + d.mid(colon + 1).toInt();
    return int(std::lround(d.toDouble() * 60));
}

TEST_F(SampleReports, HistorySummaryCountsAndSumsEachUserAndMonth)
{
    QMap<QString, std::pair<int, int>> expected; // "user,month" -> (minutes, entries)
    int allMinutes = 0;
    for (const auto& h : records(gm.fullSetDir + "CONTHIST.DBF")) {
        const QDate on = h["ONDATE"].toDate();
        const QString key = h["USERID"].toString().trimmed() + u',' + (on.isValid() ? on.toString("yyyy-MM") : "");
        const int m = minutes(h["DURATION"].toString());
        expected[key].first += m;
        ++expected[key].second;
        allMinutes += m;
    }
    ASSERT_GT(expected.size(), 10);
    const QStringList lines = csvLines(runToFile("History summary", "csv"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "\"User\",\"Month\",\"Minutes\",\"Count\"");
    QMap<QString, std::pair<int, int>> got;
    QStringList keys;
    for (const QString& l : lines.mid(1)) {
        const QStringList c = l.split(u',');
        ASSERT_EQ(c.size(), 4) << l.toStdString();
        const QString key = QString(c[0]).remove(u'"').trimmed() + u',' + QString(c[1]).remove(u'"').trimmed();
        got[key] = {c[2].toInt(), c[3].toInt()};
        keys << key;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(keys, expected.keys()) << "rows in user and month order";

    const QString text = twtest::pdfText(runToFile("History summary", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains("History Summary by User and Month"));
    EXPECT_TRUE(text.contains("User: MASTER"));
    EXPECT_TRUE(text.contains(QLocale(QLocale::English).toString(allMinutes))) << "the report's total of minutes";
    // The counts are of history entries, not of summary rows.
    QMap<QString, int> perUser;
    int entries = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        perUser[it.key().section(u',', 0, 0)] += it.value().second;
        entries += it.value().second;
    }
    for (auto it = perUser.cbegin(); it != perUser.cend(); ++it)
        EXPECT_TRUE(text.contains(QStringLiteral("Total for %1: %2 records").arg(it.key(), QLocale(QLocale::English).toString(it.value()))))
            << it.key().toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Totals: %1 records printed").arg(QLocale(QLocale::English).toString(entries))))
        << text.right(400).toStdString();
}

TEST_F(SampleReports, OpportunityListTotalsTheForecastOfOpportunitiesOnly)
{
    QMap<QString, double> perManager;
    int count = 0;
    double total = 0;
    for (const auto& o : records(gm.commonDir + "OPMGR.DBF")) {
        if (o["RECTYPE"].toString() != u"O ")
            continue;
        perManager[o["USERID"].toString().trimmed()] += o["FORAMT"].toDouble();
        total += o["FORAMT"].toDouble();
        ++count;
    }
    ASSERT_GT(count, 1);
    const QStringList lines = csvLines(runToFile("Opportunity list", "csv"));
    ASSERT_EQ(lines.size(), count + 1);
    QMap<QString, double> got;
    for (const QString& l : lines.mid(1))
        got[l.section(u',', 0, 0).remove(u'"')] += l.section(u',', -1).toDouble();
    EXPECT_EQ(got, perManager);

    const QString text = twtest::pdfText(runToFile("Opportunity list", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // Totals print in full with the thousands separators of the column's mask.
    EXPECT_TRUE(text.contains(QLocale(QLocale::English).toString(total, 'f', 2)));
    for (auto it = perManager.cbegin(); it != perManager.cend(); ++it)
        EXPECT_TRUE(text.contains(QLocale(QLocale::English).toString(it.value(), 'f', 2))) << it.key().toStdString();
    EXPECT_FALSE(text.contains("***"));
}

TEST_F(SampleReports, LabelSheetPrintsEveryContactThreeAcross)
{
    const auto contacts = records(gm.fullSetDir + "CONTACT1.DBF");
    const QList<xb::report::Page> pages = runToPreview("Contact labels");
    ASSERT_FALSE(pages.isEmpty());
    // Ten rows of three labels a page.
    EXPECT_EQ(pages.size(), (contacts.size() + 29) / 30);
    const QString text = twtest::pdfText(runToFile("Contact labels", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const auto& c : contacts)
        EXPECT_TRUE(text.contains(c["CONTACT"].toString().trimmed())) << c["CONTACT"].toString().toStdString();
}

TEST_F(SampleReports, PreviewPagesRenderToPng)
{
    for (const char* name : {"Contact list", "History summary", "Opportunity list", "Contact labels"}) {
        const QList<xb::report::Page> pages = runToPreview(QString::fromLatin1(name));
        ASSERT_FALSE(pages.isEmpty()) << name;
        EXPECT_FALSE(twtest::renderPng(QString::fromLatin1(name).replace(u' ', u'-'), pages.mid(0, 2), 60).isEmpty());
    }
}

// A mistake in the reports' text source stops the build with its line
// instead of shipping a report that cannot load.
TEST(ReportsSource, MistakesNameTheirLine)
{
    struct Case {
        const char* source;
        const char* says;
    };
    const QList<Case> cases = {
        {"REPORT\tA\tcNoSuchProperty=1\n", "cNoSuchProperty=1"},
        {"REPORT\tA\tcHeader\n", "NAME=VALUE"},
        {"FIELD\tA\tCONTACT1.CITY\n", ":1: fields and sorts follow"},
        {"REPORT\tA\n\nFIELD\tA\tCONTACT1.CITY\tnWidth=5\tnBogus=2\n", "nBogus=2"},
        {"REPORT\tA\nREPORT\ta\n", "named twice"},
        {"REPORT\tA\nSORT\tA\n", ":2: a line is REPORT, FIELD or SORT"},
        {"REPORT\t\n", "names its report"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString source = dir.filePath("reports.tsv"), table = dir.filePath("Reports.dbf");
        ASSERT_TRUE(twtest::writeFile(source, c.source));
        try {
            TWBuildReportsTable(source, table);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const xb::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"reports.tsv"})) << "nothing is left: " << c.source;
        xb::currentSession().closeAll();
    }
}

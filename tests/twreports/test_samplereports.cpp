// The saved reports the program ships run on the sample GoldMine database:
// each is built from data/reports.tsv into a reports table, loaded by the
// product's report engine and run through the GoldMine data engine over
// the sample contact set into files and the preview.

#include "twreports/twrdataengine.h"
#include "twreports/twrengine.h"
#include "twreports/twrfrx.h"
#include "twreports/twrmeta.h"

#include "twcommon/twcollection.h"

#include "source/goldminemeta.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/twreports/zipreader.h"
#include "tests/source/goldminefixture.h"
#include "tests/twreports/sampleprogram.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using xb::Value;

namespace {

// Both run helpers use EXPECT, because gtest's ASSERT macros cannot be used in a function that
// returns a value. After a failed run they still return, and the caller finds the fault as an
// empty file or page list.
class SampleReports : public twtest::SampleProgram {
protected:
    // Runs a shipped report into a file of the output type its extension names.
    QString runToFile(const QString& report, const QString& extension)
    {
        EXPECT_TRUE(engine->LoadReport(report)) << engine->m_cErrorMessage.toStdString();
        // Spaces become underscores: Contact list with csv gives Contact_list.csv in the out
        // folder. A second run with the same report and type has the same path.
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
        // A report object of another class, or one without a preview, gives an empty list. The
        // pages are copied out, so they stay valid after the next report is loaded.
        auto* r = qobject_cast<TWReportFRX*>(engine->m_oReport.toObject());
        if (r && r->preview())
            for (int p = 1; p <= r->preview()->pageCount(); ++p)
                pages << *r->preview()->pageAt(p);
        return pages;
    }

    // The records of a sample table, read straight from its file.
    static QList<QMap<QString, Value>> records(const QString& file)
    {
        // Rows are keyed by field name as the table stores it, and character values keep their
        // padding, so callers trim them. Deleted records are left out because no report should
        // count them.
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
        // Skipping empty parts drops the piece after the last line end, so the list holds the
        // heading line and one entry per row. A file that cannot be opened gives an empty list,
        // which callers check before using the first line.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }

};

} // namespace

TEST_F(SampleReports, EveryShippedReportIsListedAndLoads)
{
    ASSERT_TRUE(engine->LoadReportTable()) << engine->m_cErrorMessage.toStdString();
    const xb::ArrayPtr names = xb::Array::make(1);
    // An ASSERT, because the loop below reads exactly five names from the array.
    ASSERT_EQ(engine->GetReports(names), 5);
    QStringList got;
    for (int i = 1; i <= 5; ++i)
        got << names->at(i, 1).toString();
    EXPECT_EQ(got, QStringList({"Contact labels", "Contact list", "History by user and month", "History summary",
                                "Opportunity list"}));
    // Each loads with its columns and sort order into the product's engine.
    const QMap<QString, std::pair<int, int>> shape{{"Contact labels", {6, 1}},
                                                   {"Contact list", {4, 2}},
                                                   {"History by user and month", {3, 0}},
                                                   {"History summary", {3, 2}},
                                                   {"Opportunity list", {7, 2}}};
    // The pair for each report is its number of columns and its number of sort entries: Contact
    // list has four columns and two sorts. Loading all five into one engine also shows that counts
    // from one report do not carry over to the next.
    for (const QString& n : got) {
        EXPECT_TRUE(engine->LoadReport(n)) << n.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        auto* fields = qobject_cast<TWCollection*>(engine->m_oFieldsCollection.toObject());
        auto* sorts = qobject_cast<TWCollection*>(engine->m_oSortCollection.toObject());
        ASSERT_TRUE(fields && sorts) << n.toStdString();
        EXPECT_EQ(std::pair(fields->Count(), sorts->Count()), shape.value(n)) << n.toStdString();
        // Of the shipped reports, the two whose names begin with History are the summary ones.
        EXPECT_EQ(engine->m_lSummary, n.startsWith(u"History")) << n.toStdString();
    }
}

TEST_F(SampleReports, ContactListGroupsEveryContactByCity)
{
    const QStringList lines = csvLines(runToFile("Contact list", "csv"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "\"City\",\"Company\",\"Contact\",\"Phone\"");
    QMap<QString, int> perCity;
    // The expected counts come straight from the table file, without the report's query.
    for (const auto& c : records(gm.fullSetDir + "CONTACT1.DBF"))
        ++perCity[c["CITY"].toString().trimmed()];
    QMap<QString, int> seen;
    QStringList order;
    for (const QString& l : lines.mid(1)) {
        // City is the first column, and the text up to the first comma is taken, so this relies on
        // no sample city containing a comma.
        const QString city = l.section(u',', 0, 0).remove(u'"').trimmed();
        ++seen[city];
        // A city is added only when it differs from the row before. Rows A, A, B, A give the order
        // A, B, A, which differs from the sorted keys A, B, so a split group is caught even when
        // the counts agree.
        if (order.isEmpty() || order.last() != city)
            order << city;
    }
    EXPECT_EQ(seen, perCity);
    // One run of rows per city, the cities in order: the groups hold together.
    EXPECT_EQ(order, perCity.keys());

    // The CSV checks are already done here, so without pdftotext only the printed part is skipped.
    const QString text = twtest::pdfText(runToFile("Contact list", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains("Contact List by City"));
    for (auto it = perCity.cbegin(); it != perCity.cend(); ++it) {
        EXPECT_TRUE(text.contains("City: " + it.key())) << it.key().toStdString();
        // The searched text stops at "record", so it matches both "1 record" and "2 records".
        EXPECT_TRUE(text.contains(QStringLiteral("Total for %1: %2 record").arg(it.key()).arg(it.value())))
            << it.key().toStdString();
    }
}

// Minutes of a history entry as the dictionary reads its duration: hh:mm,
// or a number of hours.
int minutes(const QString& duration)
{
    // "01:30" gives 1 * 60 + 30 = 90, and "1.5" gives 1.5 * 60 = 90 as well. Empty or unreadable
    // text counts as 0 minutes.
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
        // The key matches the first two CSV columns joined by a comma, such as MASTER,yyyy-MM. An
        // entry without a valid date keeps the comma with nothing after it and forms a group of
        // its own.
        const QString key = h["USERID"].toString().trimmed() + u',' + (on.isValid() ? on.toString("yyyy-MM") : "");
        const int m = minutes(h["DURATION"].toString());
        expected[key].first += m;
        ++expected[key].second;
        allMinutes += m;
    }
    // Guards against a sample too small to prove anything about grouping.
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
        // The map sorts its keys and merges repeats, so the keys are also kept in file order.
        // Comparing that list with the sorted keys catches rows out of order and a user and month
        // printed twice.
        keys << key;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(keys, expected.keys()) << "rows in user and month order";

    const QString text = twtest::pdfText(runToFile("History summary", "pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains("History Summary by User and Month"));
    EXPECT_TRUE(text.contains("User: MASTER"));
    // The report prints thousands separators, so 12345 is looked for as 12,345.
    EXPECT_TRUE(text.contains(QLocale(QLocale::English).toString(allMinutes))) << "the report's total of minutes";
    // The counts are of history entries, not of summary rows.
    QMap<QString, int> perUser;
    int entries = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A user with 2 entries in one month and 1 in another must show 3 records, although the
        // summary has only two rows for that user.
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
        // The type is compared with its padding, so only records whose type is exactly O and a
        // blank count; the table's other record types must not reach the totals.
        if (o["RECTYPE"].toString() != u"O ")
            continue;
        perManager[o["USERID"].toString().trimmed()] += o["FORAMT"].toDouble();
        total += o["FORAMT"].toDouble();
        ++count;
    }
    ASSERT_GT(count, 1);
    const QStringList lines = csvLines(runToFile("Opportunity list", "csv"));
    // One line per opportunity plus the headings; a record of another type in the output would
    // make the count too high.
    ASSERT_EQ(lines.size(), count + 1);
    QMap<QString, double> got;
    // The manager is the first column and the forecast amount the last. Counting from the end
    // keeps commas in the middle columns from shifting the amount.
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
    // A run of asterisks is how a number too wide for its field prints.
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
    // The page count alone would not notice a contact left out or printed twice, so each name is
    // looked for in the text.
    for (const auto& c : contacts)
        EXPECT_TRUE(text.contains(c["CONTACT"].toString().trimmed())) << c["CONTACT"].toString().toStdString();
}

TEST_F(SampleReports, PreviewPagesRenderToPng)
{
    for (const char* name : {"Contact list", "History summary", "Opportunity list", "Contact labels"}) {
        const QList<xb::report::Page> pages = runToPreview(QString::fromLatin1(name));
        ASSERT_FALSE(pages.isEmpty()) << name;
        // Two pages at most are drawn per report, and the dashes make the report's name fit for a
        // picture file.
        EXPECT_FALSE(twtest::renderPng(QString::fromLatin1(name).replace(u' ', u'-'), pages.mid(0, 2), 60).isEmpty());
    }
}

// A mistake in the reports' text source stops the build with its line
// instead of shipping a report that cannot load.
TEST(ReportsSource, MistakesNameTheirLine)
{
    // A faulty source text and a part of the message it must cause.
    struct Case {
        const char* source;
        const char* says;
    };
    // The cases beginning with :1: or :2: pin the line number, while the others pin the words or
    // the setting at fault. REPORT A followed by REPORT a shows that report names are compared
    // without regard to case.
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
            // Reached only when the build accepted the faulty text. An exception of another type
            // is not caught here and fails the test by itself.
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const xb::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        }
        // The source alone may remain, so a build that stops halfway must not leave a table
        // behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"reports.tsv"})) << "nothing is left: " << c.source;
        xb::currentSession().closeAll();
    }
}

namespace {

// Minutes of history by user and month ("yyyy-MM", empty for no date),
// computed from CONTHIST.DBF as Debian's dbfread reads it.
QMap<QString, QMap<QString, int>> historyMinutes(const QString& table)
{
    // A separate reader supplies the expected numbers, so a mistake in the program's own table
    // code cannot appear on both sides of the comparison. dbfread leaves out deleted records by
    // default.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, json, dbfread\n"
                            "t = dbfread.DBF(sys.argv[1], char_decode_errors='replace')\n"
                            "print(json.dumps([[r['USERID'], r['ONDATE'].isoformat() if r['ONDATE'] else '', r['DURATION']]"
                            " for r in t]))\n"),
             table});
    QMap<QString, QMap<QString, int>> out;
    // A missing Python or dbfread fails the test here instead of skipping it, and the empty map
    // then stops the caller at its size check.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return out;
    }
    for (const QJsonValue& r : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        const QJsonArray a = r.toArray();
        // The first seven characters of an ISO date are its year and month; an empty date stays
        // empty. Entries of the same user and month add up.
        out[a[0].toString().trimmed()][a[1].toString().left(7)] += minutes(a[2].toString());
    }
    return out;
}

// The words of each page of a PDF with their boxes (pdftotext -bbox).
struct Word {
    // The left edge, right edge and top of the word's box; y grows down the page.
    double x, right, y;
    QString text;
};
QList<QList<Word>> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<QList<Word>> pages;
    // A tool that is missing, fails or takes longer than a minute gives no pages, which the caller
    // takes as a reason to skip.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"page")
            pages << QList<Word>();
        if (xml.isStartElement() && xml.name() == u"word") {
            const auto at = xml.attributes();
            // The position is taken before readElementText, which moves the reader on to the
            // word's end tag. Words lie inside a page element, so pages already has an entry when
            // one is added.
            Word w{at.value("xMin").toDouble(), at.value("xMax").toDouble(), at.value("yMin").toDouble(), {}};
            w.text = xml.readElementText();
            pages.last() << w;
        }
    }
    return pages;
}

QString monthHeading(const QString& month)
{
    // The month number starts at the sixth character: yyyy-03 gives March and the year. The C
    // locale keeps the names English on every machine, and no month gives an empty heading.
    return month.isEmpty() ? QString()
                           : QLocale::c().monthName(month.mid(5).toInt()) + u' ' + month.left(4);
}

} // namespace

// The shipped cross-tab, against minutes summed straight from the history
// table: every cell in the flat files, and every cell, row total, column
// total and the grand total in the HTML page and the printed pages.
TEST_F(SampleReports, HistoryByUserAndMonthEqualsTheHistoryTable)
{
    const auto expected = historyMinutes(gm.fullSetDir + "CONTHIST.DBF");
    ASSERT_GT(expected.size(), 1);
    QMap<QString, int> perMonth;
    QMap<QString, int> perUser;
    int all = 0;
    // Column totals, row totals and the grand total all come from the same cells, so the printed
    // totals can be checked on their own.
    for (auto u = expected.cbegin(); u != expected.cend(); ++u)
        for (auto m = u->cbegin(); m != u->cend(); ++m) {
            perMonth[m.key()] += m.value();
            perUser[u.key()] += m.value();
            all += m.value();
        }
    ASSERT_GT(perMonth.size(), 4) << "enough months to page across";
    const QLocale english(QLocale::English);

    // Flat files: the data cells alone.
    QMap<QString, QMap<QString, int>> csv;
    const QStringList lines = csvLines(runToFile("History by user and month", "csv"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "\"User\",\"Month\",\"Minutes\"");
    for (const QString& l : lines.mid(1)) {
        const QStringList c = l.split(u',');
        ASSERT_EQ(c.size(), 3) << l.toStdString();
        csv[QString(c[0]).remove(u'"').trimmed()][QString(c[1]).remove(u'"').trimmed()] = c[2].toInt();
    }
    EXPECT_EQ(csv, expected);

    QMap<QString, QMap<QString, int>> xlsx;
    const QJsonObject sheet = twoutput::readSheet(runToFile("History by user and month", "xls"));
    EXPECT_EQ(sheet["A1"].toObject()["v"].toString(), "User");
    // Row 1 holds the headings, and reading stops at the first row without a cell in column A.
    for (int r = 2; sheet.contains(QStringLiteral("A%1").arg(r)); ++r) {
        const auto cell = [&](char c) { return sheet[QStringLiteral("%1%2").arg(c).arg(r)].toObject()["v"].toString(); };
        xlsx[cell('A').trimmed()][cell('B').trimmed()] = int(cell('C').toDouble());
    }
    EXPECT_EQ(xlsx, expected);

    // The HTML page: a row per user, a column per month, the totals.
    QFile page(runToFile("History by user and month", "htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromLatin1(page.readAll());
    QList<QStringList> table;
    // Both patterns take the shortest match and let the dot cross line ends, so each row ends at
    // its own closing tag even when its markup spans several lines.
    static const QRegularExpression rowRe(QStringLiteral("<tr>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (auto m = rowRe.globalMatch(html); m.hasNext();) {
        QStringList cells;
        // Heading and data cells are read alike. Non-breaking spaces are dropped, so a blank cell
        // compares as empty text.
        for (auto c = cellRe.globalMatch(m.next().captured(1)); c.hasNext();)
            cells << c.next().captured(1).replace("&nbsp;", "").trimmed();
        table << cells;
    }
    // An ASSERT, because the rows are indexed by user below.
    ASSERT_EQ(table.size(), expected.size() + 2) << "headings, a row per user, the column totals";
    QStringList headings{"User"};
    // The map's keys are sorted, so a column for entries without a date comes first, with an empty
    // heading.
    for (const QString& m : perMonth.keys())
        headings << monthHeading(m);
    headings << "Totals";
    EXPECT_EQ(table.first(), headings);
    // Builds the whole row as text: 90 minutes in the first of two months and none in the second
    // must read 90, 0, and the total 90. A month the user has no entries in is expected as 0 and
    // not as a blank.
    auto expectRow = [&](const QStringList& got, const QString& label, const std::function<int(const QString&)>& minutesIn, int total) {
        QStringList want{label};
        for (const QString& m : perMonth.keys())
            want << english.toString(minutesIn(m));
        want << english.toString(total);
        EXPECT_EQ(got, want);
    };
    int row = 1;
    for (auto u = expected.cbegin(); u != expected.cend(); ++u, ++row)
        expectRow(table[row], u.key(), [&](const QString& m) { return u->value(m); }, perUser[u.key()]);
    expectRow(table.last(), "Totals:", [&](const QString& m) { return perMonth[m]; }, all);

    // The printed pages: each number under the heading of its column and
    // beside the row it belongs to, across every page.
    const QString pdf = runToFile("History by user and month", "pdf");
    const QList<QList<Word>> pages = pdfWords(pdf);
    if (pages.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // With all months on one page the test would not show that the row labels and headings repeat
    // correctly.
    ASSERT_GT(pages.size(), 1) << "the months page across";
    QMap<QString, QMap<QString, int>> printed; // row label -> heading -> number
    for (const QList<Word>& words : pages) {
        // Row labels stand at the left edge; the headings above the first row.
        double left = 1e9, firstRow = 1e9;
        for (const Word& w : words)
            if (perUser.contains(w.text) || w.text == u"Totals:")
                left = std::min(left, w.x);
        // Only words at the left edge count, so a user's name elsewhere on the page cannot be
        // taken for the first row.
        for (const Word& w : words)
            if (std::abs(w.x - left) < 1 && (perUser.contains(w.text) || w.text == u"Totals:"))
                firstRow = std::min(firstRow, w.y);
        // Words of a heading line closer than a column's gap are one text;
        // headings and numbers are right-aligned, so the lines of a heading
        // that wraps and the numbers below it end at the column's right edge.
        QMap<double, QString> headingAt; // column's right edge -> its heading
        QList<Word> header;
        // Keeps the words above the first row, right of the labels and no more than 80 units up,
        // which leaves out text higher on the page.
        for (const Word& w : words)
            if (w.y < firstRow - 1 && w.x > left + 1 && w.y > firstRow - 80)
                header << w;
        // Line by line from the top, then left to right; tops within 1 of each other count as one
        // line. The joining below depends on this order.
        std::sort(header.begin(), header.end(),
                  [](const Word& a, const Word& b) { return std::abs(a.y - b.y) > 1 ? a.y < b.y : a.x < b.x; });
        QList<Word> pieces;
        // With a word ending at 100, one starting at 103 on the same line joins it, while one
        // starting at 110 begins a new piece. The joined piece takes the right edge of its last
        // word, since that edge identifies the column.
        for (const Word& w : header)
            if (!pieces.isEmpty() && std::abs(pieces.last().y - w.y) <= 1 && w.x - pieces.last().right < 4) {
                pieces.last().text += u' ' + w.text;
                pieces.last().right = w.right;
            } else {
                pieces << w;
            }
        for (const Word& w : pieces) {
            // Finds a column whose right edge is within 1 of this one. With a heading at 200.0, a
            // piece ending at 200.4 searches from 199.4, finds 200.0 and is added to it, so March
            // above a year becomes one heading again.
            auto it = headingAt.lowerBound(w.right - 1);
            if (it != headingAt.end() && std::abs(it.key() - w.right) < 1)
                it.value() += u' ' + w.text;
            else
                headingAt.insert(w.right, w.text);
        }
        for (const Word& label : words) {
            if (std::abs(label.x - left) >= 1 || !(perUser.contains(label.text) || label.text == u"Totals:"))
                continue;
            for (const Word& w : words) {
                // Numbers of a row share the label's line and stand to its right.
                if (std::abs(w.y - label.y) > 1 || w.x <= label.right)
                    continue;
                const auto it = headingAt.lowerBound(w.right - 1);
                // Every number must end under a heading; one that does not ends the test, since it
                // could not be assigned to a month.
                ASSERT_TRUE(it != headingAt.end() && std::abs(it.key() - w.right) < 1) << w.text.toStdString();
                // The English locale reads 1,234 as 1234. Rows are gathered across pages under the
                // same label, so the months of later pages join those of earlier ones.
                printed[label.text][it.value()] = english.toInt(w.text);
            }
        }
    }
    // Months without entries are expected as 0. The column without a date has no heading to find
    // it by, so it is left out on both sides here; the HTML check covers it, and the row total
    // still includes its minutes.
    for (auto u = expected.cbegin(); u != expected.cend(); ++u) {
        QMap<QString, int> want;
        for (auto m = perMonth.cbegin(); m != perMonth.cend(); ++m)
            if (!m.key().isEmpty())
                want[monthHeading(m.key())] = u->value(m.key());
        want["Totals"] = perUser[u.key()];
        QMap<QString, int> got = printed[u.key()];
        got.remove(QString());
        EXPECT_EQ(got, want) << u.key().toStdString();
    }
    QMap<QString, int> want;
    for (auto m = perMonth.cbegin(); m != perMonth.cend(); ++m)
        if (!m.key().isEmpty())
            want[monthHeading(m.key())] = m.value();
    // In the totals row, the number under the Totals heading is the grand total.
    want["Totals"] = all;
    QMap<QString, int> got = printed["Totals:"];
    got.remove(QString());
    EXPECT_EQ(got, want);

    // To look at: the pages as pictures.
    QProcess png;
    png.start("pdftoppm", {"-png", "-r", "60", pdf, QDir::current().filePath("report-png/history-by-user-and-month")});
    png.waitForFinished(60000);
}

// Past the cursors' memory limit the query's result, its copies and the
// processed rows go on on disk: every file of every shipped report holds
// the same bytes (a PDF file the same text), the rows in the same order
// with the same totals.
TEST_F(SampleReports, FilesAreTheSameWithTheCursorsOnDisk)
{
    const qint64 limit = xb::Table::cursorMemoryLimit();
    // Puts the limit back when the test ends, even when an ASSERT leaves early; the setting is
    // static and would otherwise carry over into later tests.
    const struct Restore {
        qint64 limit;
        ~Restore() { xb::Table::setCursorMemoryLimit(limit); }
    } restore{limit};
    auto* data = qobject_cast<TWDataEngine*>(dataEngine.get());
    ASSERT_TRUE(data);
    const auto bytesOf = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const char* report : {"Contact list", "History summary", "Opportunity list", "History by user and month",
                               "Contact labels"}) {
        // Five reports in eight types, each run twice, make 80 runs; the trace names the report
        // and type in any failure.
        for (const char* type : {"csv", "txt", "xml", "htm", "dbf", "rtf", "doc", "pdf"}) {
            SCOPED_TRACE(std::string(report) + " to " + type);
            QByteArray files[2];
            // The first pass uses the normal limit and the second the small one. Both write to the
            // same path, so the content is read into files before the next run.
            for (int onDisk = 0; onDisk < 2; ++onDisk) {
                // Below the sample's smallest result: every cursor that may
                // go to disk does.
                xb::Table::setCursorMemoryLimit(onDisk ? 64 : limit);
                // Set anew before each run, because the cursors have to be built under the limit
                // just chosen.
                data->m_lRefreshData = true;
                const QString file = runToFile(QString::fromLatin1(report), QString::fromLatin1(type));
                // A PDF file by its text: its pages, with "page x of y", as
                // the reader shows them.
                files[onDisk] = qstrcmp(type, "pdf") == 0 ? twtest::pdfText(file).toUtf8() : bytesOf(file);
                xb::WorkArea* raw = xb::currentSession().findAlias(data->m_cCursor);
                xb::WorkArea* processed = xb::currentSession().findAlias(data->m_cCursor2);
                ASSERT_TRUE(raw && raw->table() && processed && processed->table());
                // Checked in both directions: memory in the first pass and disk in the second.
                // Without this, equal files could mean that both runs had kept their records in
                // the same place.
                EXPECT_EQ(raw->table()->recordsOnDisk(), onDisk == 1);
                EXPECT_EQ(processed->table()->recordsOnDisk(), onDisk == 1);
            }
            if (files[0].isEmpty() && qstrcmp(type, "pdf") == 0)
                continue; // pdftotext is not installed
            // A file that could not be opened reads as empty, so this keeps two missing files from
            // passing as equal.
            EXPECT_FALSE(files[0].isEmpty());
            EXPECT_EQ(files[0], files[1]);
        }
    }
}

// Cross-tab reports: the cross-tab cursor built from a summary, the layout
// that pages the table's columns across pages, and the writers.

#include "twreports/twrdataengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrobjects.h"
#include "twreports/twroutput.h"
#include "twreports/twrxtab.h"
#include "twreports/twrxtaboutput.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/support/testsupport.h"

#include "platform/lang/variables.h"
#include "platform/report/definition.h"
#include "platform/report/runner.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using xb::Value;

namespace {

struct Role {
    // The leading members in their order; the rest keep their defaults.
    Role(QString n, int g = 0, QString tot = QStringLiteral("N"), QString t = QStringLiteral("C"), QString cap = {},
         QString m = {}, int w = 10)
        : name(std::move(n)), group(g), total(std::move(tot)), type(std::move(t)), caption(std::move(cap)), mask(std::move(m)),
          width(w)
    {
    }
    QString name;
    int group = 0;             // 2 row, 3 column, 0 data
    QString total = "N";
    QString type = "C";
    QString caption;
    QString mask;
    int width = 10;
};

class XTab : public ::testing::Test {
protected:
    QTemporaryDir dir;
    xb::Ref<TWReportXTab> report = xb::create<TWReportXTab>();
    xb::Ref<TWRFieldCollection> fields = xb::create<TWRFieldCollection>();

    void SetUp() override
    {
        report->m_oFieldsCollection = Value(fields);
        report->m_cCursor = "XSUM";
        report->m_cHeader = "Sales by region";
        report->m_cOutput = "PREVIEW";
        report->m_nOrientation = 1;
        report->m_cReportProp = "ALIGNFIX";
    }
    void TearDown() override
    {
        report->Release();
        fields->Release();
        xb::currentSession().closeAll();
    }
    void add(const Role& r)
    {
        xb::Ref<TWRField> f = xb::create<TWRField>();
        const int order = fields->Count() + 1;
        twr::setProps(Value(f), {{u"cFieldName", Value("SALES." + r.name)},
                                 {u"cCursorFieldName", Value(r.name)},
                                 {u"cCaption", Value(r.caption.isEmpty() ? r.name : r.caption)},
                                 {u"cFieldType", Value(r.type)},
                                 {u"cInputMask", Value(r.mask)},
                                 {u"nWidth", Value(r.width)},
                                 {u"nGroup", Value(r.group)},
                                 {u"cTotalType", Value(r.total)},
                                 {u"nOrder", Value(order)}});
        fields->AddItem(Value(f), Value("SALES." + r.name));
    }
    // The summary the data engine would hand over: one record per row and
    // column with the data fields summed and averaged.
    void summary(const QList<xb::FieldDef>& defs, const QList<QList<Value>>& rows)
    {
        twtest::makeCursor("XSUM", defs, rows);
        xb::currentSession().select(u"XSUM");
    }
    void regionsByMonth()
    {
        add({"REGION", 2, "S"});
        add({"CITY", 2, "S"});
        add({"MONTH", 3, "M", "D", "Month"});
        add({"AMT", 0, "S", "N", "Amount", "99,999"});
        add({"AVGV", 0, "A", "N", "Average", "999.99"});
        summary({xb::FieldDef("REGION", 'C', 10), xb::FieldDef("CITY", 'C', 12), xb::FieldDef("MONTH", 'C', 7),
                 xb::FieldDef("AMT", 'N', 8, 0), xb::FieldDef("AVGV", 'N', 10, 2)},
                {{Value("East"), Value("Boston"), Value("2004-01"), Value(100), Value(10.0)},
                 {Value("East"), Value("Boston"), Value("2004-03"), Value(50), Value(20.0)},
                 {Value("East"), Value("Albany"), Value("2004-03"), Value(7), Value(30.0)},
                 {Value("West"), Value("Denver"), Value("2004-01"), Value(3), Value(100.0)}});
    }

    xb::WorkArea& cursor() { return *xb::currentSession().findAlias(u"XSUM"); }

    // "role|row texts|column" -> the first data field, read from the cursor.
    QMap<QString, double> cells(const QString& field = "AMT")
    {
        QMap<QString, double> out;
        xb::Table& t = *cursor().table();
        for (int r = 1; r <= t.recordCount(); ++r) {
            QStringList rows;
            for (const auto& rf : report->m_rowFields)
                rows << t.value(r, rf.name).toString().remove(QChar(255)).trimmed();
            const QString col = report->m_columnField.field ? t.value(r, report->m_columnField.name).toString().trimmed() : "";
            out.insert(t.value(r, u"_ROLE").toString() + u'|' + rows.join(u'/') + u'|' + col, t.value(r, field).toDouble());
        }
        return out;
    }
    // The records in MAINKEY order as "sort role rows".
    QStringList order()
    {
        QStringList out;
        xb::WorkArea& a = cursor();
        for (a.goTop(); !a.eof(); a.skip(1)) {
            QStringList rows;
            for (const auto& rf : report->m_rowFields)
                rows << a.value(rf.name).toString().remove(QChar(255)).trimmed();
            out << a.value(u"_SORT").toString() + a.value(u"_ROLE").toString() + u' ' + rows.join(u'/');
        }
        return out;
    }
    QList<xb::report::Page> print()
    {
        const auto def = xb::report::readDefinition(report->m_cTempFRXName);
        xb::Bindings names;
        names.bind("loReport", Value(report.get()));
        xb::report::PageCollector pages;
        const auto r = xb::report::runReport(def, "XSUM", pages);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return pages.pages;
    }
    static QStringList texts(const xb::report::Page& p)
    {
        QStringList out;
        for (const auto& it : p.items)
            if (it.kind == xb::report::DrawItem::Text && !it.text.trimmed().isEmpty())
                out << it.text.trimmed();
        return out;
    }
};

} // namespace

TEST_F(XTab, CursorHoldsEveryCellTotalAndSubtotal)
{
    regionsByMonth();
    ASSERT_TRUE(report->CreateTempFRX());
    const auto amount = cells("AMT"), average = cells("AVGV");
    const QMap<QString, double> expected{
        {"D|East/Boston|2004-01", 100}, {"D|East/Boston|2004-03", 50}, {"D|East/Albany|2004-03", 7},
        {"D|West/Denver|2004-01", 3},
        {"R|East/Boston|Totals", 150}, {"R|East/Albany|Totals", 7}, {"R|West/Denver|Totals", 3},
        // The outer row field's subtotals; the innermost never gets any.
        {"S|East/Subtotal|2004-01", 100}, {"S|East/Subtotal|2004-03", 57}, {"U|East/Subtotal|Totals", 157},
        {"S|West/Subtotal|2004-01", 3}, {"U|West/Subtotal|Totals", 3},
        {"C|Totals:/|2004-01", 103}, {"C|Totals:/|2004-03", 57}, {"G|Totals:/|Totals", 160},
        {"B|/|", 0}};
    EXPECT_EQ(amount, expected);
    // An average's totals average the cells below them, each counting once.
    EXPECT_DOUBLE_EQ(average.value("R|East/Boston|Totals"), 15);
    EXPECT_DOUBLE_EQ(average.value("C|Totals:/|2004-01"), 55);
    EXPECT_DOUBLE_EQ(average.value("G|Totals:/|Totals"), 40); // of the column totals 55 and 25

    // Rows with their subtotals after their group, the blank line, the totals.
    EXPECT_EQ(order(), QStringList({"1D East/Albany", "1R East/Albany", "1D East/Boston", "1D East/Boston",
                                    "1R East/Boston", "1S East/Subtotal", "1S East/Subtotal", "1U East/Subtotal",
                                    "1D West/Denver", "1R West/Denver", "1S West/Subtotal", "1U West/Subtotal",
                                    "8B /", "9C Totals:/", "9C Totals:/", "9G Totals:/"}));
    EXPECT_EQ(report->m_nTotColumns, 3);
    EXPECT_EQ(report->m_aColumnHeadings->at(1, 2).toString(), "January 2004");
    EXPECT_EQ(report->m_aColumnHeadings->at(2, 2).toString(), "March 2004");
    EXPECT_EQ(report->m_aColumnHeadings->at(3, 2).toString(), "Totals");

    // A second run over the same cursor adds no second set of totals.
    const int records = cursor().table()->recordCount();
    ASSERT_TRUE(report->CreateTempFRX());
    EXPECT_EQ(cursor().table()->recordCount(), records);
    EXPECT_EQ(cells("AMT"), expected);
}

// Texts that look like the totals or the subtotal label, blank texts and
// texts longer than any index key of a file are all just data.
TEST_F(XTab, CellsKeepTheirPlaceWhateverTheirTexts)
{
    add({"NAME", 2, "N", "C", "Name", "", 200});
    add({"KIND", 3});
    add({"AMT", 0, "S", "N", "Amount", "9,999"});
    const QString longName = QString(190, u'x');
    summary({xb::FieldDef("NAME", 'C', 200), xb::FieldDef("KIND", 'C', 60), xb::FieldDef("AMT", 'N', 8, 0)},
            {{Value(""), Value("Totals of March"), Value(1)},
             {Value("Totals:"), Value(""), Value(2)},
             {Value("Subtotal"), Value("a"), Value(4)},
             {Value(longName + "1"), Value(QString(59, u'k') + "1"), Value(8)},
             {Value(longName + "2"), Value(QString(59, u'k') + "2"), Value(16)}});
    ASSERT_TRUE(report->CreateTempFRX());
    // Every value is a column, the blank one and the one like the totals too.
    EXPECT_EQ(report->m_nTotColumns, 6);
    const auto amount = cells();
    EXPECT_EQ(amount.value("D||Totals of March"), 1);
    EXPECT_EQ(amount.value("D|Totals:|"), 2);
    EXPECT_EQ(amount.value("R|Totals:|Totals"), 2);
    EXPECT_EQ(amount.value("R||Totals"), 1);
    EXPECT_EQ(amount.value("G|Totals:|Totals"), 31);
    EXPECT_EQ(amount.value("D|" + longName + "2|" + QString(59, u'k') + "2"), 16);

    // The flat writers see exactly the data cells.
    xb::Ref<TWROutput> writer = xb::create<TWROutput>();
    writer->m_oFieldsCollection = Value(fields);
    xb::currentSession().select(u"XSUM");
    writer->CreateFieldList();
    int seen = 0;
    for (cursor().goTop(); !cursor().eof(); cursor().skip(1))
        ++seen;
    EXPECT_EQ(seen, 5);
    writer->Release();
    cursor().setFilter(QString());

    // The printed table: the blank-named row and the row named like the
    // totals each print their own cells, then the column totals.
    const QList<xb::report::Page> pages = print();
    ASSERT_FALSE(pages.isEmpty());
    const QStringList first = texts(pages.first());
    EXPECT_EQ(first.count("Totals:"), 2) << first.join(" | ").toStdString(); // the data row and the totals row
    EXPECT_TRUE(first.contains("2"));
    EXPECT_TRUE(texts(pages.last()).contains("31")) << "the grand total";
}

// Eleven columns (ten values and the totals) on a page that holds fewer:
// each block of rows prints once per slice of columns, in order, and the
// next block starts again with the first columns.
TEST_F(XTab, ColumnsPageAcrossPagesBesideTheSameRows)
{
    add({"NAME", 2, "N", "C", "Name"});
    add({"COL", 3, "N", "C", "Column"});
    add({"AMT", 0, "S", "N", "Amount", "99,999,999"});
    QList<QList<Value>> rows;
    for (int r = 1; r <= 70; ++r)
        for (int c = 1; c <= 10; ++c)
            if ((r + c) % 3 != 0) // some cells stay empty
                rows << QList<Value>{Value(QStringLiteral("Row %1").arg(r, 2, 10, QChar(u'0'))),
                                     Value(QStringLiteral("Quantitycolumn%1").arg(c, 2, 10, QChar(u'0'))), Value(r * 100 + c)};
    summary({xb::FieldDef("NAME", 'C', 10), xb::FieldDef("COL", 'C', 20), xb::FieldDef("AMT", 'N', 10, 0)}, rows);
    ASSERT_TRUE(report->CreateTempFRX());
    const int perPage = report->m_nColsPerPage, across = report->m_nTotalHPages;
    ASSERT_GT(perPage, 1);
    ASSERT_LT(perPage, 11) << "the test needs a table wider than the page";
    EXPECT_EQ(across, (11 + perPage - 1) / perPage);

    const QList<xb::report::Page> pages = print();
    ASSERT_GE(pages.size(), 2 * across) << "two blocks of rows";
    QStringList firstRows;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList t = texts(pages[p]);
        const int slice = p % across;
        // The headings of this page's slice, and no others.
        for (int c = 1; c <= 11; ++c) {
            const QString heading = c == 11 ? "Totals" : QStringLiteral("Quantitycolumn%1").arg(c, 2, 10, QChar(u'0'));
            const bool here = (c - 1) / perPage == slice;
            EXPECT_EQ(t.contains(heading), here) << heading.toStdString();
        }
        QStringList rowNames;
        for (const QString& s : t)
            if (s.startsWith("Row "))
                rowNames << s;
        if (slice == 0)
            firstRows = rowNames;
        else
            EXPECT_EQ(rowNames, firstRows) << "the same rows beside the next columns";
        // A cell of the first row on this page, in one of this slice's columns.
        if (!rowNames.isEmpty()) {
            const int r = rowNames.first().mid(4).toInt();
            for (int c = slice * perPage + 1; c <= std::min(10, (slice + 1) * perPage); ++c)
                if ((r + c) % 3 != 0) {
                    EXPECT_TRUE(t.contains(QLocale(QLocale::English).toString(r * 100 + c))) << r << "/" << c;
                }
        }
    }
    // The next block starts where the first ended.
    QStringList secondBlock;
    for (const QString& s : texts(pages[across]))
        if (s.startsWith("Row "))
            secondBlock << s;
    ASSERT_FALSE(secondBlock.isEmpty());
    EXPECT_GT(secondBlock.first(), firstRows.isEmpty() ? QString() : texts(pages[0]).filter("Row ").last());
    // The last page ends with the grand total of every cell.
    qint64 all = 0;
    for (const auto& r : rows)
        all += r[2].toInt();
    QStringList last;
    for (const auto& p : pages)
        last += texts(p);
    EXPECT_TRUE(last.contains(QLocale(QLocale::English).toString(all)));
}

// Row fields wider than the paper leave no room for a column: one slot is
// placed all the same and each column prints on a page of its own.
TEST_F(XTab, RowsWiderThanThePagePrintOneColumnAPage)
{
    add({"NAME", 2, "N", "C", "Name", "", 250});
    add({"COL", 3});
    add({"AMT", 0, "S", "N", "Amount", "9,999"});
    summary({xb::FieldDef("NAME", 'C', 250), xb::FieldDef("COL", 'C', 5), xb::FieldDef("AMT", 'N', 8, 0)},
            {{Value(QString(240, u'w')), Value("a"), Value(1)}, {Value(QString(240, u'w')), Value("b"), Value(2)}});
    ASSERT_TRUE(report->CreateTempFRX());
    EXPECT_EQ(report->m_nColsPerPage, 1);
    EXPECT_EQ(report->m_nTotalHPages, 3);
    EXPECT_EQ(print().size(), 3);
}

TEST_F(XTab, HtmlPageShowsTheTableWithEmptyCellsTotalsAndEscapedTexts)
{
    add({"REGION", 2, "N", "C", "Region"});
    add({"COL", 3, "N", "C", "Quarter"});
    add({"AMT", 0, "S", "N", "Amount", "9,999"});
    add({"QTY", 0, "S", "N", "Qty", "999"});
    summary({xb::FieldDef("REGION", 'C', 12), xb::FieldDef("COL", 'C', 4), xb::FieldDef("AMT", 'N', 8, 0),
             xb::FieldDef("QTY", 'N', 8, 0)},
            {{Value("A&B <East>"), Value("Q1"), Value(1000), Value(1)},
             {Value("A&B <East>"), Value("Q3"), Value(3), Value(2)},
             {Value("West"), Value("Q2"), Value(20), Value(4)}});
    ASSERT_TRUE(report->CreateTempFRX());
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "word processor" : "html");
        xb::Ref<TWROutputHTMLXTab> writer = word ? xb::Ref<TWROutputHTMLXTab>(xb::create<TWROutputWordXTab>())
                                                 : xb::create<TWROutputHTMLXTab>();
        report->SetOutputProperties(Value(writer.get()));
        writer->m_cOutputFileName = dir.filePath(word ? "x.doc" : "x.htm");
        bool ok = false;
        {
            xb::Bindings names;
            names.bind("loReport", Value(report.get()));
            ok = writer->CreateFile();
        }
        ASSERT_TRUE(ok) << writer->m_cErrorMessage.toStdString();
        QFile f(writer->m_cOutputFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromLatin1(f.readAll());
        EXPECT_TRUE(html.contains("A&amp;B &lt;East&gt;")) << html.toStdString();
        EXPECT_FALSE(html.contains("<East>"));
        // Two data fields: the headings span two columns, their captions below.
        EXPECT_EQ(html.count("colspan=2"), 4);
        EXPECT_EQ(html.count(">Amount</th>"), 4);
        // East has nothing in Q2: two formatted zeros between Q1 and Q3.
        const int east = int(html.indexOf("A&amp;B"));
        const QString row = html.mid(east, html.indexOf("</tr>", east) - east);
        QStringList values;
        for (const QString& cell : row.split("</td>").mid(1))
            values << cell.section(u'>', -1).trimmed();
        values.removeAll(QString());
        EXPECT_EQ(values, QStringList({"1,000", "1", "0", "0", "3", "2", "1,003", "3"})) << row.toStdString();
        // The column totals carry the grand total's class in every cell.
        const int totals = int(html.indexOf("Totals:"));
        ASSERT_GT(totals, 0);
        const QString last = html.mid(html.lastIndexOf("<tr>", totals));
        EXPECT_EQ(last.count("<td class=\"grandtotal\""), 1 + 4 * 2) << last.toStdString();
        EXPECT_TRUE(last.contains(">1,023<")) << "the grand total";
        EXPECT_EQ(html.contains("BACKGROUND: Yellow"), !word);
        writer->Release();
    }
}

// A date-time column by day: the data engine's summary groups the records
// of a day together, so one cell holds them all; the column keeps the
// format it was given.
TEST_F(XTab, DayColumnOfDateTimesHoldsEveryRecordOfTheDay)
{
    xb::ObjectRef engineRef = xb::createObject("TWDataEngine", "TWReports");
    auto* engine = qobject_cast<TWDataEngine*>(engineRef.get());
    ASSERT_TRUE(engine);
    engine->m_cCursor = "XRAW";
    engine->m_cCursor2 = "XSUM";
    auto at = [](int day, int hour) { return Value(QDateTime(QDate(2004, 1, day), QTime(hour, 0))); };
    twtest::makeCursor("XRAW", {xb::FieldDef("NAME", 'C', 10), xb::FieldDef("WHEN", 'T', 8), xb::FieldDef("AMT", 'N', 8, 0)},
                       {{Value("A"), at(5, 9), Value(1)},
                        {Value("A"), at(5, 15), Value(2)},
                        {Value("A"), at(6, 10), Value(4)},
                        {Value("B"), at(5, 11), Value(8)}});
    xb::currentSession().select(u"XRAW");
    add({"NAME", 2});
    add({"WHEN", 3, "N", "T", "When"});
    add({"AMT", 0, "S", "N", "Amount", "999"});
    for (int i = 1; i <= fields->Count(); ++i)
        xb::setProperty(fields->Item(Value(i)).toObject(), u"cAlias", Value("SALES"));

    ASSERT_TRUE(report->BeforeCreateCursor(Value()));
    ASSERT_TRUE(engine->ProcessCursor(Value(report.get()))) << engine->m_cErrorMessage.toStdString();
    report->AfterCreateCursor(Value(), true);
    EXPECT_EQ(xb::getProperty(fields->Item(Value(2)).toObject(), u"cFormat").toString(), "");
    xb::currentSession().select(u"XSUM");
    ASSERT_TRUE(report->CreateTempFRX());
    EXPECT_EQ(report->m_nTotColumns, 3) << "two days and the totals";
    const auto amount = cells();
    EXPECT_EQ(amount.value("D|A|20040105"), 3);
    EXPECT_EQ(amount.value("D|A|20040106"), 4);
    EXPECT_EQ(amount.value("C|Totals:|20040105"), 11);
    int cellsOfTheDay = 0;
    for (auto it = amount.cbegin(); it != amount.cend(); ++it)
        cellsOfTheDay += it.key() == "D|A|20040105";
    EXPECT_EQ(cellsOfTheDay, 1);
    engineRef = xb::ObjectRef();
}

// No data: the blank line alone, the totals column alone; the page prints
// and the HTML page has its headings.
TEST_F(XTab, EmptySummaryPrintsTheTotalsColumnAlone)
{
    add({"NAME", 2});
    add({"COL", 3});
    add({"AMT", 0, "S", "N", "Amount", "9,999"});
    summary({xb::FieldDef("NAME", 'C', 10), xb::FieldDef("COL", 'C', 10), xb::FieldDef("AMT", 'N', 8, 0)}, {});
    ASSERT_TRUE(report->CreateTempFRX());
    EXPECT_EQ(report->m_nTotColumns, 1);
    EXPECT_EQ(order(), QStringList({"8B "}));
    const auto pages = print();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(texts(pages[0]).contains("Totals"));
}

// A user's template from the template folder sees the writer and the report.
TEST_F(XTab, UserTemplateFromTheTemplateFolder)
{
    add({"NAME", 2, "N", "C", "Name"});
    add({"COL", 3});
    add({"AMT", 0, "S", "N", "Amount", "9,999"});
    summary({xb::FieldDef("NAME", 'C', 10), xb::FieldDef("COL", 'C', 10), xb::FieldDef("AMT", 'N', 8, 0)},
            {{Value("a"), Value("x"), Value(5)}, {Value("b"), Value("y"), Value(7)}});
    ASSERT_TRUE(report->CreateTempFRX());
    ASSERT_TRUE(twtest::writeFile(dir.filePath("mine.htm"),
                                  "<p><%= loOutput.nRowFields %> row field, <%= loReport.nTotColumns %> columns</p>\n"
                                  "<table><%= loOutput.GetTableRows() %></table>\n"));
    xb::Ref<TWROutputHTMLXTab> writer = xb::create<TWROutputHTMLXTab>();
    report->SetOutputProperties(Value(writer.get()));
    writer->m_cTemplateFolder = dir.path();
    writer->m_cOutputUser = "mine.htm";
    writer->m_cOutputFileName = dir.filePath("out.htm");
    {
        xb::Bindings names;
        names.bind("loReport", Value(report.get()));
        ASSERT_TRUE(writer->CreateFile()) << writer->m_cErrorMessage.toStdString();
    }
    QFile f(writer->m_cOutputFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(html.startsWith("<p>1 row field, 3 columns</p>")) << html.toStdString();
    EXPECT_TRUE(html.contains(">12<")) << "the grand total";
    writer->Release();
}

// Quick and label reports of the reports table run end to end: the engine,
// the stand-in data engine over the sample contacts, the generated layout,
// the runner, the preview and PDF.

#include "tests/twreports/reportfixture.h"

#include "twreports/twrfrx.h"
#include "twreports/twrquick.h"

#include "tests/platform/report/reportsupport.h"

#include "platform/lang/variables.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "platform/report/runner.h"

using xb::Value;

// The stand-in data engine with the cursor in group order.
class ByCityDataEngine : public twtest::RecordingDataEngine {
    Q_OBJECT
public:
    // Invoked by name through the meta-object. Both arguments are ignored: whatever columns the
    // report record lists, the cursor has these four fields, and a test must choose its columns
    // among them.
    Q_INVOKABLE bool CreateCursor(const xb::Value&, const xb::Value&)
    {
        xb::DataSession& s = xb::currentSession();
        // The contacts may be open already, and a second open under the same alias is avoided.
        if (!s.findAlias(u"CONTACT1"))
            s.use(table, QStringLiteral("CONTACT1"), 0, xb::OpenMode::Shared, true);
        const auto r = xb::sql::executeSelect(QStringLiteral(
            "select city, company, contact, phone1 from CONTACT1 where not empty(city) order by city, company "
            "into cursor BYCITY"));
        // The new cursor stays selected and its alias is left in cCursor2 for the report to run
        // over.
        s.select(r.alias);
        cCursor2 = r.alias;
        return true;
    }
};
// The report record names its data engine by text in DATACLS, so the class must be registered to
// be created from that name.
XB_REGISTER_CLASS(ByCityDataEngine, "TWTest");

namespace {

// A column of a stored report. Here the name includes its table, as in CONTACT1.CITY, and the
// group level is 0 for a column outside the groups.
struct Col {
    const char* name;
    const char* caption;
    int width = 20, group = 0;
    bool count = false;
};

// Packs the columns into the saved array that a report record keeps in QUICKFLDS: one row of 26
// values per column, stored under the array name laFieldDef.
QByteArray columnRows(const QList<Col>& cols)
{
    xb::Array a(int(cols.size()), 26);
    int r = 0;
    for (const Col& c : cols) {
        ++r;
        // The position of a value is its meaning. Name, caption, row number and width come first,
        // the group level is the 13th, the total type the 14th and the count flag the 18th; the
        // rest are fixed. The list must keep exactly 26 values, because the loop below reads that
        // many.
        const QList<Value> row{Value(c.name), Value(c.caption), Value(r), Value(c.width), Value(false), Value(false),
                               Value(false), Value(0), Value(QString()), Value(QString()), Value(-1), Value(-1),
                               Value(c.group), Value("N"), Value(-1.0), Value(-1.0), Value(false), Value(c.count),
                               Value(QString()), Value(0), Value(true), Value(false), Value(false), Value(QString()),
                               Value(false), Value(1)};
        // Array elements are counted from 1 and list elements from 0, hence the i - 1.
        for (int i = 1; i <= 26; ++i)
            a.set(r, i, row[i - 1]);
    }
    return xb::saveArrayBytes(QStringLiteral("laFieldDef"), a);
}

// Opens the sample contacts on top of the base fixture, whose set-up has to come first.
class QuickFromTable : public twtest::ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        useSampleContacts();
    }
};

} // namespace

// Starts from a stored record, so the class names, the saved columns and the data engine are all
// resolved as in a normal run. The layout made for the preview is then used again for the PDF.
TEST_F(QuickFromTable, ContactsByCityGoToPreviewAndPdf)
{
    addRecord("Contacts by city",
              {{"REPORTCLS", Value("TWReportQuick")},
               {"REPORTLIB", Value("TWReports", xb::Type::Memo)},
               {"HEADER", Value("Contacts by City", xb::Type::Memo)},
               {"FOOTER", Value("Sample contacts", xb::Type::Memo)},
               {"QUICKFLDS", bytes(columnRows({{"CONTACT1.CITY", "City", 20, 1, true},
                                               {"CONTACT1.COMPANY", "Company"},
                                               {"CONTACT1.CONTACT", "Contact"},
                                               {"CONTACT1.PHONE1", "Phone"}}))},
               {"DATACLS", Value("ByCityDataEngine")}});
    ASSERT_TRUE(engine->LoadReport("Contacts by city"));
    engine->m_cOutput = QStringLiteral("PREVIEW");
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    // The cast gives null if the engine made some other class, and the assertion below then stops
    // the test.
    auto* report = qobject_cast<TWReportQuick*>(engine->m_oReport.toObject());
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->preview());
    EXPECT_GT(report->preview()->pageCount(), 1);

    // The same working copy to PDF over the printed cursor.
    xb::DataSession& s = xb::currentSession();
    // The cursor outlives RunReport, and this is checked before it is rewound for the second pass.
    xb::WorkArea* cursor = s.findAlias(u"BYCITY");
    ASSERT_TRUE(cursor);
    cursor->goTop();
    xb::Bindings names;
    // This second run bypasses the engine, so the test itself has to supply the name the header
    // and footer expressions call.
    names.bind("loReport", engine->m_oReport);
    const QString pdf = dir.filePath("contacts.pdf");
    xb::report::PdfOutput out(pdf, "Contacts by city");
    const auto res = xb::report::runReportFile(report->m_cTempFRXName, "BYCITY", out);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    const QString text = twtest::pdfText(pdf, 1);
    // When no text could be extracted the content checks are skipped, and the successful run above
    // is all that is tested.
    if (!text.isEmpty()) {
        EXPECT_TRUE(text.contains("Contacts by City"));
        EXPECT_TRUE(text.contains("City: "));
        EXPECT_TRUE(text.contains("Company"));
    }
}

TEST_F(QuickFromTable, LabelSheetGoesToPreviewWithoutAPrinter)
{
    // Three labels of 2.625 with two gaps of 0.125 after a left margin of 0.1875 take 8.3125
    // across. The style reaches the report as text in REPORTPROP.
    TWLabelStyle style;
    style.name = "Address";
    style.columns = 3;
    style.spacing = 0.125;
    style.leftMargin = 0.1875;
    style.width = 2.625;
    style.height = 1;
    style.topMargin = 0.5;
    // A static member, because the data engine is created during the run and the test has no
    // object to set it on. The list has to cover the four columns of the label.
    twtest::RecordingDataEngine::columns = QStringLiteral("contact, company, address1, city");
    addRecord("Mailing labels",
              {{"REPORTCLS", Value("TWReportLabel")},
               {"REPORTLIB", Value("TWRLabel", xb::Type::Memo)},
               {"REP_TYPE", Value("L")},
               {"REPORTPROP", Value(style.toReportProp(), xb::Type::Memo)},
               {"QUICKFLDS", bytes(columnRows({{"CONTACT1.CONTACT", "Contact", 30},
                                               {"CONTACT1.COMPANY", "Company", 30},
                                               {"CONTACT1.ADDRESS1", "Address", 30},
                                               {"CONTACT1.CITY", "City", 30}}))}});
    // The check is shared by all reports and is made to answer that there is no printer, which
    // must not keep a preview from working.
    TWReportFRX::setPrinterCheck([] { return false; });
    ASSERT_TRUE(engine->LoadReport("Mailing labels"));
    engine->m_cOutput = QStringLiteral("PREVIEW");
    // The result is kept and tested only after the printer check is put back. An assertion around
    // the call itself would leave the test on failure with the replacement still in place.
    const bool ok = engine->RunReport();
    TWReportFRX::setPrinterCheck({});
    ASSERT_TRUE(ok) << engine->m_cErrorMessage.toStdString();
    auto* report = qobject_cast<TWReportLabel*>(engine->m_oReport.toObject());
    ASSERT_TRUE(report && report->preview());
    EXPECT_GT(report->preview()->pageCount(), 0);
    const xb::report::Page* first = report->preview()->pageAt(1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(twtest::renderPng("labels-from-table", {*first}, 60).isEmpty());
}

#include "moc_reportfixture.cpp"
#include "test_twrquick_engine.moc"

// The report engine's run: the hooks in their order, the script hooks and
// their failures, the data-engine cache, file output by type, imported
// reports whose scripts wait for approval, and a saved report of the sample
// GoldMine database run through to the writer.

#include "tests/twreports/reportfixture.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "twreports/twrapprovescripts.h"
#include "twreports/twrexchange.h"
#include "twreports/twroutputhtml.h"
#include "twreports/twrwizard.h"

#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"

#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using twtest::Columns;
using twtest::RecordingDataEngine;
using twtest::RecordingReport;
using twtest::RecordingWriter;
using twtest::runLog;
using xb::Value;

namespace {

// Each test stores report records through the fixture, loads one with load(), runs the engine and
// then compares runLog() with what should have happened. The log is shared by the recording
// report, data engine and writer and by the scripts, which add to it with loDataEngine.Note(), so
// one joined string shows the order across all of them.
class ReportEngineRun : public twtest::ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // The runs read the sample contacts table; the last sample test counts its records against
        // the rows the writer received.
        useSampleContacts();
    }
    // Loads the report and sends its output to the recording writer.
    bool load(const QString& name)
    {
        // A report that cannot be loaded leaves the output settings and the log as they were;
        // tests that expect the load itself to fail call LoadReport directly.
        if (!engine->LoadReport(name))
            return false;
        engine->m_cOutput = QStringLiteral("FILE");
        engine->m_cOutputClass = QStringLiteral("RecordingWriter");
        engine->m_cOutputLibrary = QStringLiteral("TWTest");
        // Cleared last, so that whatever loading logged is gone and the log holds only what
        // follows. The tests that expect an empty log after a refused run depend on this.
        runLog().clear();
        return true;
    }
    static Value memo(const char* text) { return Value(QString::fromUtf8(text), xb::Type::Memo); }
};

// Every row stores a record of its own, "Run 1", "Run 2" and so on, with up to three hook scripts,
// and checks the result, the exact sequence of calls and the message left in the engine.
// AfterCreateCursor is told whether the data came through, and it is called even when BeforeData
// or the data engine has failed.
TEST_F(ReportEngineRun, HooksRunInOrderAndTheFirstReasonWins)
{
    // The sequence of a run in which nothing fails. A name without a prefix comes from the data
    // engine or from a script's Note() call; "report." and "writer." mark the other two recording
    // objects.
    const QString ok = QStringLiteral("report.BeforeCreateCursor|BeforeData|CreateCursor|report.AfterCreateCursor(true)|"
                                      "AfterData|report.PrepareReport|writer.CreateFile(REPORTDATA)|AfterRun");
    const struct {
        const char* before;
        const char* after;
        const char* afterRun;
        // The reason the recording data engine gives for failing. CreateCursor is still logged in
        // that case, but AfterCreateCursor gets false and AfterData does not run.
        const char* dataFailure;
        bool result;
        // A row that gives no log of its own expects the complete sequence held in ok.
        const char* log;
        const char* message; // a prefix
    } cases[] = {
        {"loDataEngine.Note('BeforeData')", "loDataEngine.Note('AfterData')", "loDataEngine.Note('AfterRun')", "", true,
         "", ""},
        // A script that returns false stops the run without a message of its own.
        {"loDataEngine.Note('BeforeData')\nRETURN .F.", "loDataEngine.Note('AfterData')", "loDataEngine.Note('AfterRun')",
         "", false, "report.BeforeCreateCursor|BeforeData|report.AfterCreateCursor(false)", ""},
        {"loReportEngine.cErrorMessage = 'Not today'\nRETURN .F.", "", "", "", false,
         "report.BeforeCreateCursor|report.AfterCreateCursor(false)", "Not today"},
        // A script error is reported with the hook's name; the first reason stays.
        {"", "loDataEngine.Note('AfterData')\nx = 1 / 0", "loDataEngine.Note('AfterRun')", "", false,
         "report.BeforeCreateCursor|CreateCursor|report.AfterCreateCursor(true)|AfterData",
         "The AfterData script contains an error.\r\n\r\n"},
        {"loReportEngine.cErrorMessage = 'first'\nx = nosuchvariable", "", "", "", false,
         "report.BeforeCreateCursor|report.AfterCreateCursor(false)", "first"},
        {"", "", "", "The server went away", false,
         "report.BeforeCreateCursor|CreateCursor|report.AfterCreateCursor(false)", "The server went away"},
        // AfterRun's result is the run's result.
        {"", "", "loDataEngine.Note('AfterRun')\nRETURN .F.", "", false,
         "report.BeforeCreateCursor|CreateCursor|report.AfterCreateCursor(true)|report.PrepareReport|"
         "writer.CreateFile(REPORTDATA)|AfterRun",
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("Run %1").arg(++n);
        addRecord(name, {{"BEFOREDATA", memo(c.before)}, {"AFTERDATA", memo(c.after)}, {"AFTERRUN", memo(c.afterRun)}});
        // One engine serves all the rows, so the flag left by the previous run is reset before the
        // next report is loaded.
        engine->m_lEnvironmentIsSet = false;
        ASSERT_TRUE(load(name)) << name.toStdString();
        // The reason is static and would carry over to the next row, so it is written for every
        // row, also for those that expect no failure.
        RecordingDataEngine::failWith = QString::fromUtf8(c.dataFailure);
        // Cleared after loading, so that the message checked below can only come from the run.
        engine->m_cErrorMessage.clear();
        EXPECT_EQ(engine->RunReport(), c.result) << name.toStdString();
        // Setting up the environment is not part of the order under test; its entry is dropped
        // wherever it stands, and the expected sequences leave it out.
        runLog().removeAll(QStringLiteral("SetupDataEnvironment"));
        EXPECT_EQ(runLog().join(u'|'), QString::fromUtf8(*c.log ? c.log : "") + (*c.log ? QString() : ok))
            << name.toStdString();
        // Only the beginning is compared, because the text of the script error itself follows the
        // heading with the hook's name.
        if (*c.message)
            EXPECT_TRUE(engine->m_cErrorMessage.startsWith(QString::fromUtf8(c.message)))
                << name.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        else
            EXPECT_EQ(engine->m_cErrorMessage, QString()) << name.toStdString();
        // The data engine's and the report's reasons are taken, not left behind.
        EXPECT_EQ(xb::getProperty(engine->m_oData.toObject(), u"cErrorMessage").toString(), QString());
    }
}

// The loop has no exit of its own, so the run can only come back because the step limit ends the
// script. It is then treated like any other script error: the message names the hook, the cursor
// is not created and the run fails.
TEST_F(ReportEngineRun, AScriptThatNeverEndsIsStoppedByItsLimit)
{
    addRecord("Endless", {{"BEFOREDATA", memo("DO WHILE .T.\nENDDO")}});
    ASSERT_TRUE(load("Endless"));
    // The limit is lowered to 10000 steps so that the test ends quickly.
    engine->scriptLimits.maxSteps = 10000;
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->m_cErrorMessage.startsWith(u"The BeforeData script contains an error.\r\n\r\n"))
        << engine->m_cErrorMessage.toStdString();
    EXPECT_FALSE(runLog().contains(QStringLiteral("CreateCursor")));
    EXPECT_TRUE(engine->m_lErrorOccurred);
}

TEST_F(ReportEngineRun, AScriptReadsAnyTableButChangesOnlyItsWorkingFiles)
{
    // A table the user can write, elsewhere: the script may read it, and
    // emptying it fails the run with the reason; the rows stay.
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath("ledger.dbf");
    // One row in a field of ten characters. The value comes back padded to the field's width,
    // which is why the script uses ALLTRIM and the check below trims.
    xb::Table::create(path, {{"NM", 'C', 10}})->append({Value("keep")});
    // The opening line shared by all four scripts. It asks for exclusive use, which ZAP and PACK
    // require in FoxPro, so a refusal comes from the read-only rule and not from the way the table
    // was opened.
    const QString use = QStringLiteral("USE '%1' ALIAS LEDGER IN 0 EXCLUSIVE\n").arg(path);
    const struct {
        const char* name;
        QString script;
        bool result;
    } cases[] = {
        {"read", use + "loDataEngine.Note(ALLTRIM(LEDGER.NM))\nUSE IN LEDGER", true},
        {"zap", use + "SELECT LEDGER\nZAP", false},
        {"delete and pack", use + "SELECT LEDGER\nDELETE ALL\nPACK", false},
        {"replace", use + "SELECT LEDGER\nREPLACE NM WITH 'gone'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the "read" script closes LEDGER itself; the alias is closed here so that a table
        // left open by the case before cannot get in the way of the next USE.
        xb::currentSession().closeAlias(u"LEDGER");
        const QString name = QStringLiteral("Ledger ") + QString::fromLatin1(c.name);
        addRecord(name, {{"BEFOREDATA", Value(c.script, xb::Type::Memo)}});
        engine->m_lEnvironmentIsSet = false;
        ASSERT_TRUE(load(name));
        engine->m_cErrorMessage.clear();
        EXPECT_EQ(engine->RunReport(), c.result) << engine->m_cErrorMessage.toStdString();
        if (c.result) {
            EXPECT_TRUE(runLog().contains(QStringLiteral("keep"))) << runLog().join(u'|').toStdString();
        } else {
            // The script has to fail for the right reason: any other script error would also make
            // RunReport return false.
            EXPECT_TRUE(engine->m_cErrorMessage.contains("read-only")) << engine->m_cErrorMessage.toStdString();
        }
        // The script opened the file exclusively, so the alias has to go before the test opens the
        // same file to look at it.
        xb::currentSession().closeAlias(u"LEDGER");
        const xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
        // The checks match the scripts: ZAP or PACK would bring the count to 0, DELETE alone would
        // leave record 1 marked, and REPLACE would change its text. The count is asserted because
        // the two checks after it read record 1.
        ASSERT_EQ(t->recordCount(), 1);
        EXPECT_FALSE(t->isDeleted(1));
        // Records are counted from 1 and fields from 0, so this is NM of the only row.
        EXPECT_EQ(t->value(1, 0).toString().trimmed(), QStringLiteral("keep"));
    }
}

// The script does no more than create a cursor, which makes it the current one. The engine has to
// notice this after AfterData, store the alias in m_cCursor and hand it to the writer in place of
// REPORTDATA.
TEST_F(ReportEngineRun, AfterDataMayChooseTheCursorThatIsPrinted)
{
    addRecord("Other cursor", {{"AFTERDATA", memo("CREATE CURSOR EMPTYONE (company C(40))")}});
    ASSERT_TRUE(load("Other cursor"));
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(RecordingWriter::alias, QStringLiteral("EMPTYONE"));
    // The new cursor has no rows, whereas the sample contacts would give many; 0 shows that the
    // writer really read the other cursor.
    EXPECT_EQ(RecordingWriter::rows, 0);
    EXPECT_EQ(engine->m_cCursor, QStringLiteral("EMPTYONE"));
}

// An engine whose hook refuses the output. It logs its own call so that the test can see where in
// the run the hook stands.
class SkippingEngine : public TWReportEngine {
    Q_OBJECT
public:
    bool AfterPrepareReport(const QString&, const QString&, const QString&) override
    {
        runLog() << QStringLiteral("AfterPrepareReport");
        return false;
    }
};
// Registered under its name, because makeEngine() is given only the class name.
XB_REGISTER_CLASS(SkippingEngine, "TWReports");

TEST_F(ReportEngineRun, AfterPrepareReportCanSkipTheOutputOfASuccessfulRun)
{
    // The fixture's engine is released and replaced in the same member, so load() and the checks
    // work on the new one.
    release(engine);
    engine = makeEngine(QStringLiteral("SkippingEngine"));
    addRecord("Skipped", {{"AFTERRUN", memo("loDataEngine.Note('AfterRun')")}});
    ASSERT_TRUE(load("Skipped"));
    EXPECT_TRUE(engine->RunReport());
    // No entry of the writer may appear, but returning false from the hook is not a failure:
    // AfterRun still runs as the last step and RunReport returns true.
    EXPECT_FALSE(runLog().join(u'|').contains(u"writer"));
    EXPECT_TRUE(runLog().join(u'|').endsWith(u"AfterPrepareReport|AfterRun"));
}

// The report's warning is put to the user as a question. With answer 7, which is No, the run ends
// without output; with 6 it goes on to the writer. A quiet run asks nothing and goes on, even
// though the third row has 7 ready as the answer.
TEST_F(ReportEngineRun, PrepareWarningIsAQuestionUnlessQuiet)
{
    addRecord("Wide");
    struct Box {
        QStringList texts;
        int answer = 7;
    } box;
    // The handler replaces the real message box. It holds a reference to the local box, so it has
    // to be removed before box goes out of scope.
    TWSetMessageBox([&box](const QString& text, const QString&, int) {
        box.texts << text;
        return box.answer;
    });
    const xb::ObjectRef message = xb::createObject(QStringLiteral("TWMessageMgr"), QStringLiteral("twmessage"));
    // The message object is made public under the name oMessage for the length of this test and
    // withdrawn at the end.
    TWSetPublic(QStringLiteral("oMessage"), Value(message));
    const struct {
        bool quiet;
        int answer;
        bool result;
        int questions;
    } cases[] = {{false, 7, false, 1}, {false, 6, true, 1}, {true, 7, true, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(load("Wide"));
        RecordingReport::prepareWarning = QStringLiteral("The report is too wide.");
        engine->m_lQuiet = c.quiet;
        // Emptied for each row, so that the number of questions belongs to this run alone.
        box.texts.clear();
        box.answer = c.answer;
        EXPECT_EQ(engine->RunReport(), c.result);
        EXPECT_EQ(box.texts.size(), c.questions);
        EXPECT_EQ(runLog().join(u'|').contains(u"writer"), c.result);
        if (!c.result) {
            EXPECT_EQ(engine->m_cErrorMessage, QString()); // No ends the run without a further message
        }
        engine->m_cErrorMessage.clear();
    }
    // The public variable and the message handler are global and would reach into later tests; the
    // handler would also point to a box that no longer exists.
    TWSetPublic(QStringLiteral("oMessage"), Value());
    TWSetMessageBox(nullptr);
}

// The keyword in REPORTPROP decides whether the query may use DISTINCT: "Dupes" has it, and
// lUseDistinctIfNecessary is false; "Distinct" lacks it, and the flag is true. The second subject
// is the filter, which the data engine changes during the run and the engine puts back in the
// query afterwards.
TEST_F(ReportEngineRun, DistinctFollowsAllowDupeAndTheFilterTextsComeBack)
{
    // Keywords are separated by carriage returns, and this one is written in lower case to show
    // that case does not matter.
    addRecord("Dupes", {{"REPORTPROP", memo("SHOWUSER\rallowdupe")}});
    addRecord("Distinct", {{"REPORTPROP", memo("SHOWUSER")}});
    RecordingDataEngine::changeFilterTo = QStringLiteral("changed by the data engine");
    for (const auto& [name, distinct] : {std::pair{"Dupes", false}, std::pair{"Distinct", true}}) {
        ASSERT_TRUE(load(name));
        // Fetched after each load, so that the texts are set on the query object this run will
        // use.
        QObject* q = engine->m_oQuery.toObject();
        xb::setProperty(q, u"cFilter", Value("old filter"));
        xb::setProperty(q, u"cDisplay", Value("old display"));
        ASSERT_TRUE(engine->RunReport());
        EXPECT_EQ(xb::getProperty(q, u"lUseDistinctIfNecessary").toBool(), distinct) << name;
        // The query has its old filter again, while the report keeps the text the data engine put
        // there, so the page shows the filter that was really used.
        EXPECT_EQ(xb::getProperty(q, u"cFilter").toString(), QStringLiteral("old filter"));
        EXPECT_EQ(xb::getProperty(engine->m_oReport.toObject(), u"cFilter").toString(),
                  QStringLiteral("changed by the data engine"));
    }
}

// SetupDataEngine looks in m_aDataEngines for the class first and creates an object only when it
// finds no row for it. The second call, with the same name in lower case, therefore returns the
// same object and adds no row.
TEST_F(ReportEngineRun, DataEnginesAreSharedByClassAndMadeOnlyByTheFactory)
{
    engine->m_cDataEngineClass = QStringLiteral("RecordingDataEngine");
    engine->m_cDataEngineLibrary = QStringLiteral("TWTest");
    ASSERT_TRUE(engine->SetupDataEngine());
    QObject* first = engine->m_oData.toObject();
    engine->m_cDataEngineClass = QStringLiteral("recordingdataengine");
    ASSERT_TRUE(engine->SetupDataEngine());
    EXPECT_EQ(engine->m_oData.toObject(), first);
    EXPECT_EQ(engine->m_aDataEngines->rows(), 1);
    // The array counts from 1. Column 2 holds the class name in upper case, which is how two
    // spellings of one name come to share a row.
    EXPECT_EQ(engine->m_aDataEngines->at(1, 2), Value("RECORDINGDATAENGINE"));
    engine->m_cDataEngineClass = QStringLiteral("RecordingWriter"); // another class, another row
    ASSERT_TRUE(engine->SetupDataEngine());
    EXPECT_EQ(engine->m_aDataEngines->rows(), 2);

    // Names the factory does not know load nothing, whatever they look like.
    for (const char* cls : {"NoSuchEngine", "../../lib/evil", "RecordingDataEngine; DELETE"}) {
        // The length of the class name tells the records apart: 12, 14 and 27 characters give
        // "Engine 12", "Engine 14" and "Engine 27". Two names of equal length would collide.
        addRecord(QString::fromLatin1("Engine %1").arg(QString::fromLatin1(cls).size()), {{"DATACLS", Value(cls)}});
        engine->m_cErrorMessage.clear();
        EXPECT_FALSE(engine->LoadReport(QString::fromLatin1("Engine %1").arg(QString::fromLatin1(cls).size()))) << cls;
        EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("The data for this report cannot be set up.")) << cls;
    }
}

// A type that is given decides over the extension, so "report.doc" with type "rtf" gets the RTF
// writer; without a type the extension decides, in either case of letters. The file name is needed
// in both situations: a number, or a name with nothing in it, is refused even with a valid type.
TEST_F(ReportEngineRun, OutputToFileByTypeOrExtension)
{
    const struct {
        Value file;
        Value type;
        bool ok;
        const char* cls;
        const char* message;
    } cases[] = {
        {Value("out.csv"), Value(), true, "TWROUTPUTDELIMITED", ""},
        {Value("OUT.PDF"), Value(), true, "TWROUTPUTPDF", ""},
        {Value("report.doc"), Value("rtf"), true, "TWROUTPUTRTF", ""},
        // Of two rows of one extension the later one is the default.
        {Value("out.xls"), Value(), true, "TWROUTPUTEXCEL", ""},
        {Value("out.htm"), Value(), true, "TWROUTPUTHTML", ""},
        {Value(""), Value("csv"), false, "", "The file name is not valid."},
        {Value(3), Value("csv"), false, "", "The file name is not valid."},
        {Value("out.zzz"), Value(), false, "", "The file type is not valid."},
    };
    for (const auto& c : cases) {
        // PREVIEW is set before every call, so that a refused one can be seen to leave the output
        // as it was. Only a call that succeeds turns it into FILE.
        engine->m_cOutput = QStringLiteral("PREVIEW");
        engine->m_cOutputClass.clear();
        engine->m_cErrorMessage.clear();
        EXPECT_EQ(engine->SetOutputToFile(c.file, c.type), c.ok) << c.file.toString().toStdString();
        EXPECT_EQ(engine->m_cOutputClass, QString::fromLatin1(c.cls));
        EXPECT_EQ(engine->m_cErrorMessage, QString::fromLatin1(c.message));
        EXPECT_EQ(engine->m_cOutput, c.ok ? QStringLiteral("FILE") : QStringLiteral("PREVIEW"));
    }
    EXPECT_EQ(engine->m_cOutputLibrary, QStringLiteral("TWREPORTS"));
}

// UNTRUSTED among the keywords holds back every script of a report, including the one that runs on
// loading. Three records are compared: one with hook scripts, one whose only code is its query,
// and one with nothing to run.
TEST_F(ReportEngineRun, ImportedScriptsWaitForApproval)
{
    addRecord("Imported", {{"BEFOREDATA", memo("loDataEngine.Note('BeforeData')")},
                           {"ONSELECT", memo("loReportEngine.cComments = 'selected'")},
                           {"REPORTPROP", memo("SHOWUSER\rUNTRUSTED")}});
    // The query is code as well, so a report with no hook scripts is still refused because of it.
    addRecord("Imported query", {{"DOQUERY", memo("SELECT * FROM CONTACT1 INTO CURSOR X")}, {"REPORTPROP", memo("UNTRUSTED")}});
    // A line that starts with an asterisk is a comment in FoxPro. This query text has nothing to
    // execute, and so the mark does not stop the report.
    addRecord("Imported plain", {{"REPORTPROP", memo("UNTRUSTED")}, {"DOQUERY", memo("*:TWREPORTS NOCURSOR")}});
    ASSERT_TRUE(load("Imported"));
    EXPECT_TRUE(engine->m_lUntrusted);
    EXPECT_EQ(engine->m_cComments, QString()); // OnSelect did not run
    EXPECT_FALSE(engine->RunReport());
    EXPECT_EQ(engine->m_cErrorMessage,
              QStringLiteral("The report Imported was imported and its scripts have not been approved. It was not run."));
    // The refusal comes before the first hook: not even report.BeforeCreateCursor has been logged.
    EXPECT_TRUE(runLog().isEmpty());

    ASSERT_TRUE(load("Imported query"));
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(runLog().isEmpty());

    // A report without scripts runs as any other.
    ASSERT_TRUE(load("Imported plain"));
    engine->m_cErrorMessage.clear();
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();

    // Clearing the mark lets the scripts run and keeps the other keywords.
    ASSERT_TRUE(engine->SetReportTrusted(QStringLiteral("Imported"), true));
    // UNTRUSTED has been replaced by APPROVED and a digest, of which only the beginning is
    // compared.
    EXPECT_TRUE(stored("Imported", "REPORTPROP").toString().startsWith(QStringLiteral("SHOWUSER\rAPPROVED ")));
    ASSERT_TRUE(load("Imported"));
    EXPECT_EQ(engine->m_cComments, QStringLiteral("selected"));
    engine->m_cErrorMessage.clear();
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(runLog().contains(QStringLiteral("BeforeData")));
}

// An approval belongs to the scripts as they were when it was given. The digest stored with it no
// longer matches once a script changes, whether the change is still in memory or already saved.
TEST_F(ReportEngineRun, AnApprovalIsLostWhenTheScriptsChange)
{
    addRecord("Imported", {{"BEFOREDATA", memo("loDataEngine.Note('BeforeData')")}, {"REPORTPROP", memo("UNTRUSTED")}});
    ASSERT_TRUE(engine->SetReportTrusted(QStringLiteral("Imported"), true));
    ASSERT_TRUE(load("Imported"));
    EXPECT_FALSE(engine->m_lUntrusted);
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();

    // Changed in the engine: refused at once.
    engine->m_cBeforeData = QStringLiteral("loDataEngine.Note('Changed')");
    runLog().clear();
    engine->m_cErrorMessage.clear();
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->m_cErrorMessage.contains(QStringLiteral("have not been approved")));
    EXPECT_TRUE(runLog().isEmpty());

    // Saved and loaded again: still waiting for approval.
    ASSERT_TRUE(engine->SaveReportProperties(false, Value()));
    ASSERT_TRUE(load("Imported"));
    EXPECT_TRUE(engine->m_lUntrusted);
    EXPECT_FALSE(engine->RunReport());

    // Approving the changed script lets it run.
    ASSERT_TRUE(engine->SetReportTrusted(QStringLiteral("Imported"), true));
    ASSERT_TRUE(load("Imported"));
    engine->m_cErrorMessage.clear();
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(runLog().contains(QStringLiteral("Changed")));
}

TEST(ReportTrustMarks, ImportedKeywordsAlwaysEndUntrusted)
{
    using twreportstable::withTrustMark;
    // Each row gives the keywords before and after marking as untrusted. The mark goes to the end,
    // lines end in a single carriage return whatever they ended in before, and an existing mark is
    // replaced, so there is one and not two.
    const struct {
        const char* keywords;
        const char* untrusted;
    } cases[] = {
        {"", "UNTRUSTED\r"},
        {"SHOWUSER\r\nUNTRUSTED\r\n", "SHOWUSER\rUNTRUSTED\r"},
        // A line that merely holds the word is no mark.
        {"NOTUNTRUSTED", "NOTUNTRUSTED\rUNTRUSTED\r"},
        // An approval made elsewhere does not come along.
        {"SHOWTIME\rAPPROVED 00ff", "SHOWTIME\rUNTRUSTED\r"},
    };
    for (const auto& c : cases) {
        const QString marked = withTrustMark(QString::fromLatin1(c.keywords), false);
        EXPECT_EQ(marked, QString::fromLatin1(c.untrusted)) << c.keywords;
        // The two reading functions must agree with the writing one: untrusted, and no digest left
        // from an earlier approval.
        EXPECT_TRUE(twreportstable::hasUntrustedMark(marked));
        EXPECT_TRUE(twreportstable::approvedDigest(marked).isEmpty());
    }
    // The mark is compared as a whole line, not searched for as a piece of text.
    EXPECT_FALSE(twreportstable::hasUntrustedMark(QStringLiteral("NOTUNTRUSTED")));
    // In the other direction the untrusted line gives way to APPROVED with the digest, and
    // SHOWUSER keeps its place.
    const QString approved = withTrustMark(QStringLiteral("SHOWUSER\rUNTRUSTED"), true, QStringLiteral("abc123"));
    EXPECT_EQ(approved, QStringLiteral("SHOWUSER\rAPPROVED abc123\r"));
    EXPECT_EQ(twreportstable::approvedDigest(approved), QStringLiteral("abc123"));
}

// The approval window, answered the way a user would.
class ScriptApproval : public ReportEngineRun {
protected:
    // Announces that the test will answer windows itself; without such an object the code under
    // test opens none, as the save dialog test shows.
    twtest::TestAnswersTheWindows answers;
    // Stands in for the signed-in user. A plain object with the property lAdvanced is enough,
    // because the engine reads it through the public variable oUser.
    QObject user;
    int asked = 0;
    // What the last window showed, one entry for each script, as its title, an equals sign and its
    // text.
    QStringList shownScripts;

    void SetUp() override
    {
        ReportEngineRun::SetUp();
        user.setProperty("lAdvanced", true);
        TWSetPublic(QStringLiteral("oUser"), Value(&user));
        addRecord("Imported", {{"BEFOREDATA", memo("loDataEngine.Note('BeforeData')")},
                               {"AFTERRUN", memo("loDataEngine.Note('AfterRun')")},
                               {"REPORTPROP", memo("SHOWUSER\rUNTRUSTED")}});
    }
    void TearDown() override
    {
        // The public variable refers to a member of this fixture, so it is withdrawn before
        // anything is torn down.
        TWSetPublic(QStringLiteral("oUser"), Value());
        ReportEngineRun::TearDown();
    }
    // Loads the report for a run that a user watches.
    bool loadWatched(const QString& name)
    {
        if (!load(name))
            return false;
        // A watched run is one that is not quiet; only then may the engine open the approval
        // window.
        engine->m_lQuiet = false;
        return true;
    }
    // Clicks the named button of the approval window once it is up.
    void answerWith(const char* button, const QString& png = QString())
    {
        // Has to be called before RunReport, which does not return while the modal window is open.
        // The answer is given from within the window's own event loop.
        twtest::answerWhenShown<TWRApproveScripts>([this, button, png](TWRApproveScripts* d) {
            ++asked;
            shownScripts.clear();
            for (int i = 0; i < d->lstScripts->count(); ++i) {
                // The text box shows the script of the current row, so each row is selected in
                // turn to read its text.
                d->lstScripts->setCurrentRow(i);
                shownScripts << d->lstScripts->item(i)->text() + u'=' + d->edtScript->toPlainText();
            }
            // Back to the first row, so that the picture shows the window as it opens.
            d->lstScripts->setCurrentRow(0);
            if (!png.isEmpty())
                d->grab().save(QDir::current().filePath(png));
            QTest::mouseClick(d->findChild<QWidget*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
    }
};

TEST_F(ScriptApproval, ApprovedOnceThenRunsWithoutAsking)
{
    ASSERT_TRUE(loadWatched("Imported"));
    twtest::ModalWatchdog watchdog;
    // One answer is prepared, for the first run only.
    answerWith("cmdApprove", QStringLiteral("approve-scripts.png"));
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(asked, 1);
    // Only hooks that have a script are listed, in the order in which they would run.
    EXPECT_EQ(shownScripts, (QStringList{"Before data=loDataEngine.Note('BeforeData')", "After run=loDataEngine.Note('AfterRun')"}));
    EXPECT_TRUE(runLog().contains(QStringLiteral("BeforeData")));
    EXPECT_FALSE(stored("Imported", "REPORTPROP").toString().contains(QStringLiteral("UNTRUSTED")));

    // Approved: the next run asks nothing (a window left waiting would be
    // closed by the watchdog, which fails the test).
    ASSERT_TRUE(loadWatched("Imported"));
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(ScriptApproval, RefusedRunsWithoutScriptsAndAsksAgain)
{
    ASSERT_TRUE(loadWatched("Imported"));
    twtest::ModalWatchdog watchdog;
    answerWith("cmdWithout");
    // Running without scripts counts as a successful run; the report is printed and only the hooks
    // are left out.
    EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    EXPECT_FALSE(runLog().contains(QStringLiteral("BeforeData")));
    EXPECT_FALSE(runLog().contains(QStringLiteral("AfterRun")));
    // The scripts stay with the report and the mark stays.
    EXPECT_EQ(engine->m_cBeforeData, QStringLiteral("loDataEngine.Note('BeforeData')"));
    EXPECT_TRUE(engine->m_lUntrusted);
    EXPECT_TRUE(stored("Imported", "REPORTPROP").toString().contains(QStringLiteral("UNTRUSTED")));

    // The same loaded report is run again. The refusal was meant for one run, so the window comes
    // back, and cancelling it ends the run with the usual message.
    answerWith("cmdCancel");
    EXPECT_FALSE(engine->RunReport());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(engine->m_cErrorMessage.contains(QStringLiteral("have not been approved")));
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(ScriptApproval, OnlyAnAdvancedUserWatchingIsAsked)
{
    for (bool advanced : {false, true}) {
        user.setProperty("lAdvanced", advanced);
        ASSERT_TRUE(loadWatched("Imported"));
        // Each round lacks exactly one of the two conditions: first a watched run by a user who is
        // not advanced, then an advanced user in a quiet run. Both must be refused without a
        // window.
        engine->m_lQuiet = advanced; // an unattended run
        engine->m_cErrorMessage.clear();
        EXPECT_FALSE(engine->RunReport());
        EXPECT_TRUE(engine->m_cErrorMessage.contains(QStringLiteral("have not been approved")));
        EXPECT_TRUE(runLog().isEmpty());
    }
    EXPECT_EQ(asked, 0);
}

// The whole way of a report that comes from another installation: its
// exchange file is imported, the first run a user watches shows its script
// and asks, and once approved it runs, then and afterwards, without asking.
TEST_F(ScriptApproval, AReportImportedFromItsFileAsksOnceAndThenRuns)
{
    addRecord("Scripted", {{"BEFOREDATA", memo("loDataEngine.Note('BeforeData')")}, {"REPORTPROP", memo("SHOWUSER")}});
    xb::Ref<TWRImport> exchange = xb::create<TWRImport>();
    // Export and import use the same table, so the imported report meets its original there and
    // has to receive another name.
    exchange->m_cReportsTable = reportsTable;
    const QString file = dir.filePath("scripted.twq");
    ASSERT_TRUE(exchange->Export(file, QStringLiteral("Scripted"))) << exchange->m_cErrorMessage.toStdString();
    ASSERT_TRUE(exchange->Import(file)) << exchange->m_cErrorMessage.toStdString();
    // Read before the exchange object is released, and trimmed of the padding of the table field.
    const QString imported = exchange->m_cReportName.trimmed();
    exchange->Release();
    ASSERT_NE(imported, QStringLiteral("Scripted"));
    // The original had no mark; it is the import that adds it.
    EXPECT_TRUE(stored(imported, "REPORTPROP").toString().contains(QStringLiteral("UNTRUSTED")));

    twtest::ModalWatchdog watchdog;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(loadWatched(imported));
        // Only the first run has an answer waiting. If the second one asked as well, the window
        // would stay open until the watchdog closed it, and watchdog.fired would be true.
        if (run == 1)
            answerWith("cmdApprove");
        EXPECT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
        EXPECT_TRUE(runLog().contains(QStringLiteral("BeforeData")));
        EXPECT_EQ(asked, 1);
    }
    EXPECT_EQ(shownScripts, QStringList{"Before data=loDataEngine.Note('BeforeData')"});
    EXPECT_FALSE(stored(imported, "REPORTPROP").toString().contains(QStringLiteral("UNTRUSTED")));
    EXPECT_FALSE(watchdog.fired);
}

// An HTML page's template runs its code with the report's scripts: the
// template the run names is shown with them.
TEST_F(ScriptApproval, TheTemplateOfTheRunIsShownWithTheScripts)
{
    const QString folder = TWROutputHTML::defaultTemplateFolder();
    QDir().mkpath(folder);
    // The process number keeps test programs that run at the same time from using each other's
    // template.
    const QString name = QStringLiteral("approval-%1.html").arg(QCoreApplication::applicationPid());
    QFile t(QDir(folder).filePath(name));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("<html><% loOutput.GetFieldValue(1) %></html>");
    // Closed before the run, so that the text is on disk when the engine reads it.
    t.close();
    ASSERT_TRUE(loadWatched("Imported"));
    engine->m_cOutput = QStringLiteral("FILE");
    // Replaces the recording writer chosen by load(); m_cOutputUser names the template for this
    // writer.
    engine->m_cOutputClass = QStringLiteral("TWROutputHTML");
    engine->m_cOutputUser = name;
    twtest::ModalWatchdog watchdog;
    // Cancelling is enough, since only the content of the window matters here, and no page gets
    // written.
    answerWith("cmdCancel");
    EXPECT_FALSE(engine->RunReport());
    t.remove();
    EXPECT_EQ(asked, 1);
    // The template comes third, after the two scripts of the report. value(2) gives an empty
    // string if it is absent, so the check fails instead of reading past the end.
    EXPECT_EQ(shownScripts.value(2), QStringLiteral("Template %1=<html><% loOutput.GetFieldValue(1) %></html>").arg(name));
    EXPECT_FALSE(watchdog.fired);
}

// The approval window lays itself out by the font: every caption whole at
// the normal and at 1.5 times the font.
TEST(ScriptApprovalWindow, FollowsTheFont)
{
    twtest::atNormalAndLargerFont([](const char* scale) {
        QPointer<TWRApproveScripts> d = TWCreateForm<TWRApproveScripts>();
        ASSERT_TRUE(d);
        d->setScripts(QStringLiteral("Sales by region"),
                      {{QStringLiteral("Before data"), QStringLiteral("loDataEngine.cErrorMessage = ''")},
                       {QStringLiteral("Query"), QStringLiteral("SELECT * FROM contact1 INTO CURSOR q")}});
        d->show();
        // Sizes and positions are final only once the window is on screen, so everything below
        // waits for that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data(), 30000));
        twtest::expectButtonsWhole(d, {d->cmdApprove, d->cmdWithout, d->cmdCancel});
        // The ampersand marks the shortcut key and takes no width of its own, so it is removed
        // before measuring.
        for (QLabel* l : {static_cast<QLabel*>(d->lblScripts), static_cast<QLabel*>(d->lblText)})
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text().remove(u'&'))) << scale;
        // The whole message shows: its wrapped lines fit the label.
        EXPECT_GE(d->lblMessage->height(), d->lblMessage->heightForWidth(d->lblMessage->width())) << scale;
        EXPECT_FALSE(d->lblMessage->geometry().intersects(d->lstScripts->geometry())) << scale;
        EXPECT_TRUE(twtest::saveWindowPng(d, "windows", "approve-scripts", scale));
        d->Release();
    });
}

// The dialog offers the writers as name filters, and the chosen filter sets the writer when the
// name has no extension. Cancelling has to leave the wizard's output settings alone.
TEST_F(ReportEngineRun, TheSaveDialogChoosesTheFileAndTheWriterByItsFilter)
{
    xb::Ref<TWRWizard> wizard = xb::create<TWRWizard>();
    wizard->m_oReportEngine = Value(engine.get());
    wizard->m_lFinishedSetup = true;
    wizard->m_cReportName = QStringLiteral("Sales by rep");
    wizard->m_cOutput = QStringLiteral("PRINTER");

    // Nobody to answer: no dialog, nothing changes.
    EXPECT_EQ(wizard->GetFileName(), QString());
    EXPECT_EQ(wizard->m_cOutput, QStringLiteral("PRINTER"));

    twtest::TestAnswersTheWindows answers;
    twtest::ModalWatchdog watchdog(30000);
    QStringList filters;
    QString proposed;
    auto answer = [&](bool accept) {
        // accept is copied, because the answer runs after this function has returned; filters and
        // proposed are references to locals that live until the end of the test.
        twtest::answerWhenShown<QFileDialog>([&, accept](QFileDialog* d) {
            filters = d->nameFilters();
            proposed = d->selectedFiles().value(0);
            if (!accept) {
                d->reject();
                return;
            }
            d->grab().save(QDir::current().filePath("output-file-dialog.png"));
            // A name without an extension under the delimited-text filter.
            for (const QString& f : filters)
                if (f.endsWith(QLatin1String("(*.csv)")))
                    d->selectNameFilter(f);
            d->selectFile(dir.filePath("sales"));
            // QFileDialog declares accept() as protected, so it is called through QDialog, where
            // it is public; being virtual, it is still the file dialog's version that runs.
            static_cast<QDialog*>(d)->accept();
        });
    };
    answer(false);
    EXPECT_EQ(wizard->GetFileName(), QString());
    EXPECT_EQ(wizard->m_cOutput, QStringLiteral("PRINTER"));
    // The report's name is proposed as the file name.
    EXPECT_TRUE(proposed.endsWith(QLatin1String("/Sales by rep"))) << proposed.toStdString();
    ASSERT_FALSE(filters.isEmpty());

    answer(true);
    const QString file = wizard->GetFileName();
    // The name stays as typed: the filter chooses the writer but adds no extension.
    EXPECT_TRUE(file.endsWith(QLatin1String("/sales"))) << file.toStdString();
    EXPECT_EQ(wizard->m_cOutput, QStringLiteral("FILE"));
    EXPECT_EQ(wizard->m_cOutputFileName, file);
    EXPECT_EQ(wizard->m_cOutputClass, QStringLiteral("TWROUTPUTDELIMITED"));

    // A file output without a file asks first; cancelled, nothing runs.
    wizard->m_cOutputFileName.clear();
    runLog().clear();
    // Emptied so that filters found afterwards prove that the dialog was shown again.
    filters.clear();
    answer(false);
    EXPECT_FALSE(wizard->Finish(Value(false)));
    EXPECT_FALSE(filters.isEmpty());
    EXPECT_TRUE(runLog().isEmpty()) << runLog().join(u'|').toStdString();
    EXPECT_FALSE(watchdog.fired);
    // The engine belongs to the fixture, so the wizard gives up its reference before it is
    // released.
    wizard->m_oReportEngine = Value::null();
    wizard->Release();
}

TEST_F(ReportEngineRun, SavedSampleReportRunsThroughTheDataEngineToTheWriter)
{
    // The fields and the sort order are stored as the binary rows of a saved report, so the run
    // has to unpack them as it would for a user's report.
    addRecord("Contacts by company",
              {{"QUICKFLDS", bytes(fieldRows({{"CONTACT1.COMPANY", 1, 0}, {"CONTACT1.CONTACT", 2, 0}}))},
               {"SORTARRAY", bytes(sortRows({{"CONTACT1.COMPANY", true}}))},
               {"HEADER", memo("Contacts")}});
    ASSERT_TRUE(load("Contacts by company"));
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    const xb::TablePtr contacts = xb::Table::open(RecordingDataEngine::table, xb::OpenMode::ReadOnly);
    // No filter is set, so every record of the contacts table has to arrive at the writer.
    EXPECT_EQ(RecordingWriter::rows, contacts->recordCount());
    // Guards the comparison above, which would also hold if the sample table were empty.
    EXPECT_GE(RecordingWriter::rows, 60);
    EXPECT_EQ(RecordingWriter::alias, QStringLiteral("REPORTDATA"));
    QObject* report = engine->m_oReport.toObject();
    // The stored CONTACT1.COMPANY refers to the source table; the expression for sorting the
    // cursor has just the field name, in lower case.
    EXPECT_EQ(xb::getProperty(report, u"cSortExpr").toString(), QStringLiteral("company"));
    EXPECT_EQ(xb::getProperty(report, u"cHeader").toString(), QStringLiteral("Contacts"));
    // One entry for each of the two rows in QUICKFLDS.
    EXPECT_EQ(xb::getProperty(xb::getProperty(report, u"oFieldsCollection").toObject(), u"Count").toInt(), 2);
    // The status object is only lent to the report for the run and is null again afterwards.
    EXPECT_EQ(xb::getProperty(report, u"oStatus"), Value::null());
}

// No report is loaded here, so the run stops at its first condition and gives a reason the user
// can read.
TEST_F(ReportEngineRun, WithoutAReportObjectNothingRuns)
{
    EXPECT_FALSE(engine->RunReport());
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("No report has been selected."));
}

} // namespace

#include "moc_reportfixture.cpp"
#include "test_twrengine.moc"

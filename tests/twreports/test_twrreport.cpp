// The report object base: where its output goes by output code, the writer
// it makes and what it copies into it, status texts, header and footer.

#include "tests/twreports/reportfixture.h"

using twtest::RecordingWriter;
using twtest::runLog;
using xb::Value;

namespace {

// Stands in for the status display and keeps the ids it is asked to show, empty ones included.
class StatusRecorder : public QObject {
    Q_OBJECT
public:
    QStringList shown;
    Q_INVOKABLE QString ShowStatus(const QString& id)
    {
        shown << id;
        return QString();
    }
};

// Provides a report made by its registered class name, with the file and the e-mail writer both
// set to the recording one, so either route ends up in the same log.
class ReportObject : public twtest::ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        report = xb::Ref<TWReport>(xb::createObject(QStringLiteral("TWReport"), QStringLiteral("TWReports")));
        report->m_cOutputClass = QStringLiteral("RecordingWriter");
        report->m_cOutputLibrary = QStringLiteral("TWTest");
        report->m_cEmailClass = QStringLiteral("RecordingWriter");
        report->m_cEmailLibrary = QStringLiteral("TWTest");
        xb::DataSession& s = xb::currentSession();
        // Two cursors, so that the alias in the writer's log tells which one was current when the
        // file was made.
        s.createCursor(QStringLiteral("RESULT"), {{"NAME", 'C', 10}}, 0);
        s.createCursor(QStringLiteral("OTHER"), {{"NAME", 'C', 10}}, 0);
        s.findAlias(u"RESULT")->appendValues({Value("one")});
    }
    void TearDown() override
    {
        // The report goes before the base fixture clears up what it was working with.
        report->Release();
        ReportFixture::TearDown();
    }
    xb::Ref<TWReport> report;
};

// Runs each output code with OTHER selected and checks the log, the status texts and the selection
// afterwards. NULL and unknown codes succeed without calling a writer, and lower case works like
// upper case.
TEST_F(ReportObject, OutputGoesWhereItsCodeSays)
{
    const struct {
        const char* output;
        const char* cursor;
        bool result;
        const char* log;
        // The ids joined by a bar. The trailing bar in "MSG_OUTPUTTING|" stands for a second call
        // with an empty id, which takes the text away again.
        const char* status;
    } cases[] = {
        {"NULL", "RESULT", true, "", ""},
        {"whatever", "RESULT", true, "", ""},
        {"file", "RESULT", true, "writer.CreateFile(RESULT)", "MSG_OUTPUTTING|"},
        {"EMAIL", "RESULT", true, "writer.CreateFile(RESULT)", "MSG_CREATING_EMAIL|"},
        // A cursor that is not open leaves the current work area as it was.
        {"FILE", "NOTOPEN", true, "writer.CreateFile(OTHER)", "MSG_OUTPUTTING|"},
    };
    auto status = xb::create<StatusRecorder>();
    for (const auto& c : cases) {
        runLog().clear();
        status->shown.clear();
        report->m_cOutput = QString::fromLatin1(c.output);
        report->m_cCursor = QString::fromLatin1(c.cursor);
        report->m_oStatus = Value(status);
        report->m_lQuiet = false;
        // The starting point for the last check: a report that selects RESULT for its writer has
        // to come back to OTHER.
        xb::currentSession().select(u"OTHER");
        EXPECT_EQ(report->RunReport(), c.result) << c.output;
        EXPECT_EQ(runLog().join(u'|'), QString::fromLatin1(c.log)) << c.output;
        EXPECT_EQ(status->shown.join(u'|'), QString::fromLatin1(c.status)) << c.output;
        EXPECT_EQ(xb::currentSession().current().alias(), QStringLiteral("OTHER")) << c.output;
    }
    // Quiet, or without a status object: no status texts, nothing fails.
    for (bool quiet : {true, false}) {
        status->shown.clear();
        report->m_lQuiet = quiet;
        // The quiet pass has a status object that must stay unused; the other pass has none at
        // all.
        report->m_oStatus = quiet ? Value(status) : Value::null();
        report->m_cOutput = QStringLiteral("FILE");
        EXPECT_TRUE(report->RunReport());
        EXPECT_TRUE(status->shown.isEmpty());
    }
}

// Follows success, failure and a writer that cannot be created, each with what is left in the
// error message.
TEST_F(ReportObject, TheWritersAnswerIsTheReportsAnswer)
{
    report->m_cOutput = QStringLiteral("FILE");
    report->m_cReportName = QStringLiteral("Weekly");
    report->m_cHeader = QStringLiteral("= 'not evaluated here'");
    report->m_cErrorMessage = QStringLiteral("an older message");
    EXPECT_TRUE(report->CreateFile());
    EXPECT_EQ(report->m_cErrorMessage, QString()); // cleared by the writer's empty reason

    // The answer and the result are static because the report creates its writer itself, out of
    // the test's reach.
    RecordingWriter::answer = QStringLiteral("Disk full");
    RecordingWriter::result = false;
    EXPECT_FALSE(report->RunReport());
    EXPECT_EQ(report->m_cErrorMessage, QStringLiteral("Disk full"));

    // A writer class the factory does not know is a failure, never a load.
    for (const char* cls : {"", "NoSuchWriter", "../evil"}) {
        report->m_cOutputClass = QString::fromLatin1(cls);
        // Emptied first, so that a message found afterwards belongs to this writer class and is
        // not the earlier "Disk full".
        report->m_cErrorMessage.clear();
        EXPECT_FALSE(report->CreateFile()) << cls;
        EXPECT_FALSE(report->m_cErrorMessage.isEmpty()) << cls;
    }
}

TEST_F(ReportObject, RunSettingsReachTheWriterUnevaluated)
{
    auto writer = xb::create<RecordingWriter>();
    report->m_cReportName = QStringLiteral("Weekly");
    report->m_cHeader = QStringLiteral("= 1 + 1");
    report->m_cOutputFileName = QStringLiteral("out.txt");
    // Called directly with a writer the test owns, since the one made during a run could not be
    // looked at.
    report->SetOutputProperties(Value(writer));
    EXPECT_EQ(writer->cReportName, QStringLiteral("Weekly"));
    EXPECT_EQ(writer->cHeader, QStringLiteral("= 1 + 1")); // writers evaluate it where they print it
    EXPECT_EQ(writer->cOutputFileName, QStringLiteral("out.txt"));
}

// The cases in turn: blanks are trimmed and a filter not asked for is ignored; an empty filter
// adds no line; a filter goes on its own line without its "(ask at runtime)" note; text after an
// equals sign is evaluated; and an expression that cannot be evaluated is printed as it was
// written, trimmed.
TEST_F(ReportObject, HeaderAndFooterAsPrinted)
{
    const struct {
        const char* header;
        bool showFilter;
        const char* display;
        const char* expected;
    } cases[] = {
        {"  Weekly  ", false, "City = 'X'", "Weekly"},
        {"Weekly", true, "", "Weekly"},
        {"Weekly", true, "City = 'X' (ask at runtime)", "Weekly\rCity = 'X'"},
        {"= 'Week ' + '27'", false, "", "Week 27"},
        {"= nosuchname + ", false, "", "= nosuchname +"},
    };
    for (const auto& c : cases) {
        report->m_cHeader = QString::fromLatin1(c.header);
        report->m_lDisplayFilter = c.showFilter;
        report->m_cDisplay = QString::fromLatin1(c.display);
        EXPECT_EQ(report->GetReportHeader(), QString::fromLatin1(c.expected)) << c.header;
    }
    // The footer evaluates a leading equals sign in the same way.
    report->m_cFooter = QStringLiteral("= 'Page ' + '1'");
    EXPECT_EQ(report->GetReportFooter(), QStringLiteral("Page 1"));
}

} // namespace

#include "moc_reportfixture.cpp"
#include "test_twrreport.moc"

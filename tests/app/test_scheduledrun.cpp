// A report scheduled through the real wizard and run as its timer or crontab
// line runs it: the task program started with the task's id, the program's
// unattended run logged in by the task's run token, the report written to
// its file or sent to a local SMTP server.

#include "tests/app/reportrunfixture.h"

#include "tools/sampleusers.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testcrontab.h"
#include "twcommon/twmessage.h"
#include "twschedule/twqschedule.h"

#include <QTest>

using xb::Value;
using namespace twtest;
using namespace twrun;

namespace {

// Drives the schedule wizard inside this process to store a task, then starts the task program as
// a separate process with that task's id and checks its exit status, the report file, the mail
// sent and where the run token turns up. SetUp points the configuration folder and the Scheduler
// settings at the test's own folder, so it must finish before a task is made. Each test then calls
// schedule() first and hands the id it returns to fire() or runToken(). Message boxes are answered
// at once and collected in messages, so a run cannot hang on one.
class ScheduledRun : public ReportRun {
protected:
    static void SetUpTestSuite()
    {
        // The test framework calls only this most derived version, so the base's suite setup has
        // to be called by hand, and first, because the next line already uses run.
        ReportRun::SetUpTestSuite();
        sampledb::addSampleUser(run->data + "USERS.DBF", "PAT", "Secret1", false, 2);
    }
    void SetUp() override
    {
        ReportRun::SetUp();
        // The wizard's tasks go where the runs look for them: the test's
        // config folder, and its own crontab program.
        formerConfig = qgetenv("XDG_CONFIG_HOME");
        // This changes the environment of the whole test process, where the wizard and the Agent
        // run, so TearDown has to put the former value back.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        const QString crontab = writeTestCrontab(dir.path());
        // Writes under the same appKey that schedule() later gives to agentSettings(), so that the
        // Agent works with these values.
        const auto set = [](const char* name, const QString& value) {
            xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Scheduler", QLatin1String(name), value);
        };
        set("Backend", "cron");
        set("Crontab", crontab);
        set("TaskProgram", QStringLiteral(TW_TASK_PROGRAM));
        set("Program", program);
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            messages << text;
            return 1;
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture object, which is destroyed after the test; left
        // installed, it would write into a dead messages list.
        TWSetMessageBox(nullptr);
        qputenv("XDG_CONFIG_HOME", formerConfig);
    }

    // A task made through the wizard with these settings; its id.
    QString schedule(const std::function<void(TWQScheduleWizard*)>& set)
    {
        // The QPointer turns null when the form is deleted, which is how the code below sees that
        // Finish has closed the wizard.
        QPointer<TWQScheduleWizard> w = TWCreateFormWith<TWQScheduleWizard>({Value("Contact list")});
        EXPECT_TRUE(w);
        // A fatal assertion cannot be used in a function that returns a value, so the null case
        // leaves by hand before w is used.
        if (!w)
            return QString();
        w->m_cUserName = "PAT";
        w->m_cDatabase = run->gm.fullSetName;
        w->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        set(w.data());
        // The callback wrote to the members directly, past the controls, so the controls and steps
        // are brought up to date before the Finish button's state is read.
        w->refreshControls();
        w->RefreshSteps();
        EXPECT_TRUE(w->cmdFinish->isEnabled());
        QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
        // A deletion by deleteLater() waits for an event loop, and none runs here; sending the
        // posted deletions makes it happen before w is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w) << messages.join('|').toStdString();
        // A newly made Agent is filled by refresh() from what was stored, not from the wizard's
        // memory. The last task is taken as the one just made; with none the id is empty, which
        // the callers assert against.
        xb::sched::Agent agent(TWQScheduleWizard::agentSettings(appKey, nullptr));
        agent.refresh();
        return agent.tasks().isEmpty() ? QString() : agent.tasks().last().id;
    }
    // The task program as cron or the timer starts it.
    Result fire(const QString& id)
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.remove("QT_QPA_PLATFORM"); // the task program sets it for the run
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TW_TASK_PROGRAM), {id});
        return finishRun(p);
    }
    QString runToken(const QString& id)
    {
        // Takes the file's second line and drops the 6 characters of "TOKEN=": from "TASK=ab" and
        // "TOKEN=12f" on two lines it returns "12f". A file without a second line gives an empty
        // string.
        return fileText(dir.filePath("config/tarnwell-query/tasks/" + id + ".run")).section(u'\n', 1, 1).mid(6);
    }

    QByteArray formerConfig;
    QStringList messages;
};

} // namespace

TEST_F(ScheduledRun, ADueTaskWritesTheReportFileWithoutAPassword)
{
    const QString out = dir.filePath("out/contacts.csv");
    QDir().mkpath(dir.filePath("out"));
    const QString id = schedule([&](TWQScheduleWizard* w) {
        w->m_cOutput = "FILE";
        w->m_cOutputFileName = out;
        w->m_cOutputType = "data";
    });
    ASSERT_FALSE(id.isEmpty());
    // The quote belongs to the text searched for: in the table the program's path stands in single
    // quotes and the id follows after a space.
    EXPECT_TRUE(fileText(dir.filePath("table")).contains(QStringLiteral(TW_TASK_PROGRAM) + "' " + id));

    const Result r = fire(id);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(out)) << r.err.toStdString();
    EXPECT_TRUE(fileText(out).contains(companies().value(0))) << fileText(out).left(300).toStdString();
    // The token reaches neither the output nor the error log.
    const QString token = runToken(id);
    // An empty string counts as contained in every text, so without this length check a token that
    // could not be read would look like a leak below.
    ASSERT_EQ(token.size(), 64);
    EXPECT_FALSE((r.out + r.err + errorLog()).contains(token));
}

TEST_F(ScheduledRun, ADueTaskMailsTheReport)
{
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Registration", "Email", "reports@example.com");
    SmtpSink sink;
    // The sink must exist before this line, since its port becomes part of the setting that the
    // started program reads.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Registration", "MailServer",
                         "127.0.0.1:" + QString::number(sink.port()));
    const QString id = schedule([](TWQScheduleWizard* w) {
        w->m_cOutput = "EMAIL";
        w->m_cEmailAddress = "ann@example.com";
        w->m_cEmailSubject = "Monday's contacts";
        w->m_cEmailBody = "The list, as every week.";
    });
    ASSERT_FALSE(id.isEmpty());
    const Result r = fire(id);
    sink.wait();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(sink.commands.contains("RCPT TO:<ann@example.com>")) << sink.commands.join('|').toStdString();
    EXPECT_TRUE(sink.data.contains("Subject: Monday's contacts")) << sink.data.left(1000).toStdString();
    // The task names no output type, and the report then goes out as a PDF named after the report.
    EXPECT_TRUE(sink.data.contains("Contact list.PDF"));
}

TEST_F(ScheduledRun, ATaskNotDueTodayRunsNothing)
{
    const QString out = dir.filePath("later.csv");
    // Qt counts Monday as 1 to Sunday as 7, and the remainder moves Sunday to bit 0. On a Saturday
    // tomorrow gives 7 % 7 = 0 and the mask 1; on a Sunday it gives 1 and the mask 2. Today's bit
    // stays clear.
    const int tomorrowBit = 1 << (QDate::currentDate().addDays(1).dayOfWeek() % 7);
    const QString id = schedule([&](TWQScheduleWizard* w) {
        w->m_nSchedule = 2;
        w->m_nDaysOfWeek = tomorrowBit;
        w->m_cOutput = "FILE";
        w->m_cOutputFileName = out;
    });
    ASSERT_FALSE(id.isEmpty());
    const Result r = fire(id);
    // Having nothing to do counts as success, so the status alone does not tell this run from one
    // that wrote a report; the missing file does.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ScheduledRun, TheRunTokenLogsInOnlyItsTasksUserAndNeverAPasswordlessStart)
{
    const QString out = dir.filePath("token.csv");
    const QString id = schedule([&](TWQScheduleWizard* w) {
        w->m_cOutput = "FILE";
        w->m_cOutputFileName = out;
    });
    ASSERT_FALSE(id.isEmpty());
    const QString token = runToken(id);
    // A parameters file of the caller's own, private as the reader wants.
    const auto withParameters = [&](const QString& lines) {
        const QString file = dir.filePath("given.par");
        QFile::remove(file);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(lines.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return start({"user=PAT", "database=" + run->gm.fullSetName, "report=Contact list", "filename=" + out, "noshow",
                      "exit", "parameters=" + file},
                     false);
    };
    // Each changed value differs from the real one in its first character only: an "a" becomes
    // "b", anything else becomes "a". So "a1f" turns into "b1f" and "7c2" into "ac2", with the
    // length kept and a difference certain.
    struct Case {
        const char* what;
        QString lines;
    } refused[] = {
        {"no password and no token", ""},
        {"a changed token", "TASK=" + id + "\nTOKEN=" + QString(token).replace(0, 1, token[0] == u'a' ? "b" : "a") + "\n"},
        {"the token of another task id", "TASK=" + QString(id).replace(0, 1, id[0] == u'a' ? "b" : "a") + "\nTOKEN=" + token + "\n"},
    };
    for (const Case& c : refused) {
        const Result r = withParameters(c.lines);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.what;
        // The third case passes the real token, so a message that echoed the parameters would be
        // caught here.
        EXPECT_FALSE(r.err.contains(token)) << c.what;
    }
    // The right token for another user is refused too.
    const Result other = start({"user=MASTER", "database=" + run->gm.fullSetName, "report=Contact list",
                                "filename=" + out, "noshow", "exit",
                                "parameters=" + dir.filePath("config/tarnwell-query/tasks/" + id + ".run")},
                               false);
    EXPECT_EQ(other.status, 2) << other.err.toStdString();
    // Status 2 is also what the other refusals give; the text shows that this one came from
    // comparing the user with the task's.
    EXPECT_TRUE(other.err.contains("not made for the user MASTER")) << other.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(errorLog().contains(token));
}

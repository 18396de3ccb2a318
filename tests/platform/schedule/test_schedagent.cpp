/*
 * Checks when a trigger is due, how a task's command line is split, and what an Agent writes when
 * it saves a task: a record, a run file with a token, and a crontab line or a pair of systemd
 * units. The Agents fixture points every path and program in the settings into a temporary folder,
 * so the crontab and systemctl that get called are the test's own. Most agent tests save a task
 * through saved() and then read the resulting files as text. The systemd test goes on to
 * systemd-analyze when that is installed.
 */
#include "platform/schedule/schedagent.h"

#include "tests/support/testcrontab.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace xb::sched;

namespace {

// The days of the trigger that are due from..to, as "MM-DD".
QStringList dueDays(const Trigger& t, const QDate& from, const QDate& to)
{
    QStringList out;
    // Both end days are included.
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (isDue(t, d))
            out << d.toString(QStringLiteral("MM-dd"));
    return out;
}

// The other fields keep the defaults of Trigger. The calendar test relies on that, for example
// where it leaves months unset and expects every month to count.
Trigger make(int type)
{
    Trigger t;
    t.type = type;
    return t;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed text
// comparison in the test.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Only the permission bits, so the result compares with octal numbers such as 0600. A failed stat
// gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A systemctl of the test's own that notes its arguments and succeeds.
QString writeSystemctl(const QString& folder)
{
    const QString program = folder + QStringLiteral("/systemctl");
    QFile f(program);
    f.open(QIODevice::WriteOnly);
    // Each call appends one line with its arguments, so the log also shows the order of the calls.
    // The script ends with the status of echo, which is success.
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1/systemctl.log'\n").arg(folder).toUtf8());
    f.close();
    // Without the execute permission the script could not be started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own, and QTemporaryDir removes it afterwards.
class Agents : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    AgentSettings settings(AgentSettings::Backend backend)
    {
        AgentSettings s;
        s.taskFolder = dir.filePath("tasks");
        s.unitFolder = dir.filePath("units");
        s.crontab = twtest::writeTestCrontab(dir.path());
        s.systemctl = writeSystemctl(dir.path());
        // The blank in "bin dir" means that the path has to be quoted wherever it is written into
        // a crontab line or a unit file.
        s.taskProgram = dir.filePath("bin dir/tarnwellquery-task");
        s.backend = backend;
        return s;
    }
    // Creates and saves a task that starts at 00:15. A failed save is recorded as a test failure,
    // but the task is still returned.
    Task saved(Agent& agent, const QString& name = QStringLiteral("Run Report Contact list"))
    {
        Task t = agent.createTask(name);
        t.user = QStringLiteral("PAT");
        t.commandLine = QStringLiteral("user=PAT \"report=Contact list\" exit print");
        Trigger tr;
        tr.startHour = 0;
        tr.startMinute = 15;
        t.triggers << tr;
        EXPECT_TRUE(agent.save(t)) << agent.errorString().toStdString();
        return t;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(ScheduleDueDates, EveryTriggerTypeOverACalendar)
{
    // January to March 2027; 1 January 2027 is a Friday.
    const QDate jan1(2027, 1, 1), jan31(2027, 1, 31), mar31(2027, 3, 31);
    struct Case {
        const char* what;
        Trigger trigger;
        QDate from, to;
        QStringList due;
    };
    Trigger every3 = make(1);
    every3.daysInterval = 3;
    every3.beginDay = QDate(2027, 1, 5);
    Trigger daily = make(1);
    daily.beginDay = QDate(2027, 1, 30);
    Trigger weekdays = make(2);
    // 62 is 2 + 4 + 8 + 16 + 32, bits 1 to 5. Bit 0 is Sunday, so these are Monday to Friday.
    weekdays.daysOfWeek = 62;
    Trigger fortnightly = make(2);
    fortnightly.daysOfWeek = (1 << 1) | (1 << 3); // Monday, Wednesday
    // Weeks are counted from the Sunday that starts the week of beginDay. The week of 27 December
    // is number 0, that of 3 January is number 1 and skipped, and that of 10 January is number 2,
    // so the first due days are the 11th and 13th.
    fortnightly.weeksInterval = 2;
    fortnightly.beginDay = QDate(2027, 1, 1); // the week of Sunday 27 December
    Trigger day31 = make(3);
    day31.day = 31;
    // 4095 has the twelve lowest bits set, one for each month, with January as bit 0.
    day31.months = 4095;
    Trigger day15 = make(3);
    day15.day = 15;
    day15.months = 1 << 1; // February only
    Trigger firstMonday = make(4);
    firstMonday.week = 1;
    firstMonday.daysOfWeek = 1 << 1;
    Trigger lastFriday = make(4);
    // Week 5 means the last one, not the fifth. February 2027 has only four Fridays, and the 26th
    // is still due.
    lastFriday.week = 5;
    lastFriday.daysOfWeek = 1 << 5;
    Trigger fourthSunday = make(4);
    // Week 4 is counted from the start of the month: January 2027 has Sundays on the 3rd, 10th,
    // 17th, 24th and 31st, and the 24th is due.
    fourthSunday.week = 4;
    fourthSunday.daysOfWeek = 1;
    fourthSunday.months = (1 << 0) | (1 << 2);
    Trigger once = make(0);

    const Case cases[] = {
        {"every 3 days from the 5th", every3, jan1, jan31, {"01-05", "01-08", "01-11", "01-14", "01-17", "01-20", "01-23", "01-26", "01-29"}},
        {"every day, not before its begin day", daily, jan1, QDate(2027, 2, 2), {"01-30", "01-31", "02-01", "02-02"}},
        {"weekdays", weekdays, jan1, QDate(2027, 1, 11), {"01-01", "01-04", "01-05", "01-06", "01-07", "01-08", "01-11"}},
        {"Monday and Wednesday every other week", fortnightly, jan1, jan31, {"01-11", "01-13", "01-25", "01-27"}},
        {"the 31st: only months that have one", day31, jan1, mar31, {"01-31", "03-31"}},
        {"the 15th of February only", day15, jan1, mar31, {"02-15"}},
        {"first Monday", firstMonday, jan1, mar31, {"01-04", "02-01", "03-01"}},
        {"last Friday", lastFriday, jan1, mar31, {"01-29", "02-26", "03-26"}},
        {"fourth Sunday of January and March", fourthSunday, jan1, mar31, {"01-24", "03-28"}},
        {"a type the scheduler does not offer", once, jan1, jan31, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dueDays(c.trigger, c.from, c.to), c.due) << c.what;
}

TEST(ScheduleCommandLine, ArgumentsSplitAtBlanksOutsideQuotes)
{
    EXPECT_EQ(splitCommandLine(QStringLiteral("user=PAT \"report=Contact list\" exit \"filename=/a b/c.csv\" type=data")),
              QStringList({"user=PAT", "report=Contact list", "exit", "filename=/a b/c.csv", "type=data"}));
    // Several blanks in a row separate only once, but a pair of quotes with nothing between them
    // is an argument of its own, an empty one.
    EXPECT_EQ(splitCommandLine(QStringLiteral("  a  \"\" b ")), QStringList({"a", "", "b"}));
    EXPECT_TRUE(fitsCommandLine(QStringLiteral("Weekly, with 'quotes' & $dollars")));
    // The splitter uses double quotes as delimiters, so text containing one could not be placed
    // between quotes and come back unchanged. Line breaks and tabs are refused too.
    for (const char* bad : {"say \"hi\"", "two\nlines", "tab\there", "cr\r"})
        EXPECT_FALSE(fitsCommandLine(QString::fromLatin1(bad))) << bad;
}

TEST_F(Agents, RecordAndRunFileArePrivateAndTheRecordHoldsNoToken)
{
    Agent agent(settings(AgentSettings::Backend::Cron));
    const Task t = saved(agent);
    EXPECT_EQ(modeOf(dir.filePath("tasks")), 0700);
    EXPECT_EQ(modeOf(agent.recordFile(t.id)), 0600);
    EXPECT_EQ(modeOf(agent.runFile(t.id)), 0600);

    const QString run = readAll(agent.runFile(t.id));
    // The token is cut out of the second line below, so the test stops here if the layout is
    // different.
    ASSERT_TRUE(run.startsWith("TASK=" + t.id + "\nTOKEN=")) << run.toStdString();
    // Section 1 is the second line, as sections count from 0, and mid(6) drops the six characters
    // of "TOKEN=".
    const QString token = run.section(u'\n', 1, 1).mid(6);
    EXPECT_EQ(token.size(), 64);
    EXPECT_FALSE(readAll(agent.recordFile(t.id)).contains(token));

    ASSERT_TRUE(agent.refresh());
    ASSERT_EQ(agent.tasks().size(), 1);
    EXPECT_EQ(agent.tasks().first().name, t.name);
    EXPECT_EQ(agent.tasks().first().triggers, t.triggers);
    EXPECT_EQ(agent.tasks().first().accountName, t.accountName);
    EXPECT_FALSE(t.accountName.isEmpty());
}

TEST_F(Agents, TheRunTokenIsAcceptedOnlyForItsTaskAndUser)
{
    Agent agent(settings(AgentSettings::Backend::Cron));
    const Task t = saved(agent);
    const Task other = saved(agent, QStringLiteral("Another"));
    const QString token = readAll(agent.runFile(t.id)).section(u'\n', 1, 1).mid(6);
    const QString folder = dir.filePath("tasks");
    QString why;
    // The task was saved for PAT, so accepting "pat" shows that the user name is compared without
    // case.
    EXPECT_TRUE(verifyRunToken(t.id, "pat", token, &why, folder)) << why.toStdString();

    // Each row differs from the accepted call in one respect. The changed token swaps only its
    // last character, which keeps the length at 64, so a check of length alone would not refuse
    // it.
    struct Case {
        const char* what;
        QString id, user, token;
    } refused[] = {
        {"another user", t.id, "MASTER", token},
        {"another task's id", other.id, "PAT", token},
        {"a changed token", t.id, "PAT", token.left(63) + (token.endsWith('0') ? "1" : "0")},
        {"no token", t.id, "PAT", QString()},
        {"an id that is a path", "../" + t.id, "PAT", token},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(verifyRunToken(c.id, c.user, c.token, &why, folder)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        // The reason must explain the refusal without repeating the token.
        EXPECT_FALSE(why.contains(token)) << c.what;
    }
    // A record other users may read is no longer trusted.
    QFile::setPermissions(agent.recordFile(t.id), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Id, user and token are still the right ones, so only the new mode, 0604, can be the cause.
    EXPECT_FALSE(verifyRunToken(t.id, "PAT", token, &why, folder));
    EXPECT_TRUE(why.contains("other users")) << why.toStdString();
}

TEST_F(Agents, ACrontabLineIsAddedOnceReplacedOnSaveAndRemovedWithTheTask)
{
    QFile table(dir.filePath("table"));
    table.open(QIODevice::WriteOnly);
    // These two lines belong to the user, not to the agent, and must come through saving and
    // removing unchanged.
    table.write("MAILTO=me@example.com\n30 2 * * * /usr/bin/backup\n");
    table.close();
    AgentSettings s = settings(AgentSettings::Backend::Cron);
    Agent cron(s);
    EXPECT_EQ(cron.backend(), "cron");
    Task t = saved(cron);
    // Cron puts the minute before the hour, so 00:15 becomes "15 0". The id stands both as the
    // argument of the program and in the mark at the end.
    const QString line = "15 0 * * * '" + s.taskProgram + "' " + t.id + " # tarnwell-query-task " + t.id;
    EXPECT_EQ(readAll(dir.filePath("table")), "MAILTO=me@example.com\n30 2 * * * /usr/bin/backup\n" + line + "\n");

    // Saves the same task under the same id with only the hour changed, so the old line must give
    // way to the new one.
    t.triggers.first().startHour = 7;
    ASSERT_TRUE(cron.save(t));
    const QString now = readAll(dir.filePath("table"));
    EXPECT_EQ(now.count(t.id), 2) << now.toStdString(); // one line: the id and its mark
    EXPECT_TRUE(now.contains("15 7 * * * ")) << now.toStdString();

    // The line stays one word for the shell whatever the program's path holds.
    AgentSettings odd = s;
    odd.taskProgram = dir.filePath("it's 100%/task");
    // Inside single quotes the shell needs a quote written as '\'', which closes the string, adds
    // an escaped quote and opens it again. Cron turns a bare % into a line break, hence the
    // backslash before it.
    EXPECT_TRUE(Agent(odd).crontabLine(t).startsWith("15 7 * * * '" + dir.filePath("it'\\''s 100\\%/task") + "' "));

    ASSERT_TRUE(cron.remove(t.id));
    EXPECT_EQ(readAll(dir.filePath("table")), "MAILTO=me@example.com\n30 2 * * * /usr/bin/backup\n");
    EXPECT_FALSE(QFile::exists(cron.recordFile(t.id)));
    EXPECT_FALSE(QFile::exists(cron.runFile(t.id)));
}

TEST_F(Agents, ASystemdTimerFiresTheTaskProgramDailyAndPassesVerify)
{
    Agent agent(settings(AgentSettings::Backend::Automatic));
    EXPECT_EQ(agent.backend(), "systemd"); // the test's systemctl answers for a session
    // Both special characters matter in a unit file: systemd expands % sequences, so a literal one
    // is doubled, and a line break would end the setting, so it is written as a blank.
    Task t = saved(agent, QStringLiteral("Contacts at 100%\nevery day"));
    const QString base = dir.filePath("units/tarnwell-query-task-" + t.id);
    const QString timer = readAll(base + ".timer"), service = readAll(base + ".service");
    EXPECT_TRUE(timer.contains("OnCalendar=*-*-* 00:15:00\n")) << timer.toStdString();
    EXPECT_TRUE(service.contains("ExecStart=\"" + dir.filePath("bin dir/tarnwellquery-task") + "\" " + t.id + "\n"))
        << service.toStdString();
    EXPECT_TRUE(service.contains("Contacts at 100%% every day")) << service.toStdString();
    // The first call finds out whether a user session answers. The reload must come before enable,
    // because systemd has to read the new unit files before it can start the timer.
    EXPECT_EQ(readAll(dir.filePath("systemctl.log")),
              "--user show-environment\n--user daemon-reload\n--user enable --now tarnwell-query-task-" + t.id + ".timer\n");

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    // The checks above have already run by now, so only the verification is skipped.
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The program the service names must be there for verify.
    QDir().mkpath(dir.filePath("bin dir"));
    // Any program will do here, since verify does not run it. QFile::copy takes the permissions
    // along, so the copy can be executed like the original.
    QFile::copy(dir.filePath("crontab"), dir.filePath("bin dir/tarnwellquery-task"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps messages below the warning level out of the output that is searched for the task's id.
    env.insert("SYSTEMD_LOG_LEVEL", "warning");
    p.setProcessEnvironment(env);
    p.start(analyze, {"verify", base + ".timer", base + ".service"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // Verify can also report on other units of the machine, so the output need not be empty, but
    // nothing in it may name this task.
    EXPECT_FALSE(out.contains(t.id)) << out.toStdString();
}

TEST_F(Agents, NeitherSystemdNorCrontabMeansNotInstalled)
{
    AgentSettings s = settings(AgentSettings::Backend::Automatic);
    // Neither path exists, so the automatic choice finds no backend at all.
    s.systemctl = dir.filePath("no-systemctl");
    s.crontab = dir.filePath("no-crontab");
    Agent agent(s);
    EXPECT_FALSE(agent.available());
    Task t = agent.createTask("x");
    // A refused save must leave no record behind, or a task would be stored that nothing ever
    // starts.
    EXPECT_FALSE(agent.save(t));
    EXPECT_FALSE(QFile::exists(agent.recordFile(t.id)));
}

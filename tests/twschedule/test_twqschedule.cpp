/*
 * Drives the schedule wizard as a user would and then checks what it left behind: the saved task,
 * its command line and its crontab line. The fixture sends settings, task files and the crontab to
 * a temporary folder and collects message boxes in a list instead of showing them. A test opens
 * the wizard for a report, changes it by mouse, keys or direct assignment, and presses Finish. The
 * result is read back through a newly built agent, and often by a second wizard for the same
 * report, so that only what was really stored counts.
 */
#include "twschedule/twqschedule.h"

#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testcrontab.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Ends in a backslash because subkey names are appended to it directly. The settings are written
// below this key and the agent's settings are read with the same one, so both must stay in step.
const QString key =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

// A file that cannot be opened reads as empty text.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One wizard at most is open at a time, held by w. The settings must be in place before open(),
// since the wizard looks for its scheduler while it is being made.
class Scheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Tasks go to a config folder of the test's own, their crontab lines
        // to the test's own crontab program, never the machine user's.
        formerConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        // The store files are named before the first setting() below, so that the settings land in
        // the test's folder.
        xb::reg::setStoreFiles(dir.filePath("config/tarnwell-query/registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        const QString crontab = twtest::writeTestCrontab(dir.path());
        // Naming the backend keeps the tests on the crontab program even on a machine that has
        // systemd.
        setting("Backend", "cron");
        setting("Crontab", crontab);
        setting("TaskProgram", dir.filePath("tarnwellquery-task"));
        setting("Program", dir.filePath("tarnwellquery"));
        // The low four bits of the style select the buttons: style 36 gives 36 & 15 = 4, a yes/no
        // question, which gets answerYesNo; other boxes get 1.
        TWSetMessageBox([this](const QString& text, const QString&, int style) {
            messages << text;
            return (style & 15) == 4 ? answerYesNo : 1;
        });
    }
    void TearDown() override
    {
        // The wizard goes first, while the replaced message box still works; deleting a null
        // pointer is harmless when none is open.
        delete w.data();
        QApplication::processEvents();
        // The handler captures this fixture, so it must not outlive it.
        TWSetMessageBox(nullptr);
        qputenv("XDG_CONFIG_HOME", formerConfig);
    }
    void setting(const char* name, const QString& value)
    {
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key + "Scheduler", QLatin1String(name), value);
    }
    // Closes a wizard left from an earlier call and returns null when the new one could not be
    // made. The user name is set before the window shows and later appears in the task as its user
    // and in its command line.
    TWQScheduleWizard* open(const QString& report = QStringLiteral("Contact list"))
    {
        delete w.data();
        w = TWCreateFormWith<TWQScheduleWizard>({Value(report)});
        if (w) {
            w->m_cUserName = QStringLiteral("PAT");
            w->Show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        }
        return w.data();
    }
    // Tests often assign the wizard's members directly, so the steps are worked out again before
    // the button is checked. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void finish()
    {
        w->RefreshSteps();
        ASSERT_TRUE(w->cmdFinish->isEnabled()) << w->stepPrompt(1).toStdString();
        QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
        QApplication::processEvents();
        // A released form is deleted by a deferred event, which processEvents() alone need not
        // deliver. Sending it here makes w null at once when the wizard has closed; after a
        // refusal w still points to it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Built anew on each call from the stored settings, so it shares no state with the wizard
    // under test.
    xb::sched::Agent agent()
    {
        return xb::sched::Agent(TWQScheduleWizard::agentSettings(key, nullptr));
    }
    QList<xb::sched::Task> tasks()
    {
        xb::sched::Agent a = agent();
        a.refresh();
        return a.tasks();
    }
    // Types into a box with real keys and leaves it with Tab.
    void typeInto(QLineEdit* box, const QString& text)
    {
        // Leaving the box is what has the entry checked, hence the Tab at the end. A refused entry
        // keeps the focus in the box.
        box->setFocus();
        QApplication::processEvents();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
    }
    void click(TWWizardOptionGroup* g, int n)
    {
        // Buttons count from 1, and the number is also the value the option takes: button 2 of
        // opgSchedule sets m_nSchedule to 2.
        QTest::mouseClick(qobject_cast<QAbstractButton*>(g->Buttons(n).toObject()), Qt::LeftButton);
    }

    QTemporaryDir dir;
    QByteArray formerConfig;
    // Becomes null by itself when the wizard is deleted, which is how tests see that it closed.
    QPointer<TWQScheduleWizard> w;
    QStringList messages;
    // 6 is yes and 7 is no.
    int answerYesNo = 6;
};

} // namespace

TEST_F(Scheduler, AReportWithoutATaskOpensWithTheDefaults)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(w->m_cScheduleName, "Run Report Contact list");
    EXPECT_EQ(w->txtScheduleName->text(), "Run Report Contact list");
    EXPECT_EQ(w->lblReportName->text(), "Contact list");
    EXPECT_EQ(w->m_cTime, "03:00");
    EXPECT_EQ(w->m_nAMPM, 1);
    EXPECT_EQ(w->m_nSchedule, 1);
    EXPECT_EQ(w->m_nDayType, 1);
    EXPECT_EQ(w->m_dBeginDate.toDate(), QDate::currentDate());
    EXPECT_EQ(w->m_cOutput, "PRINTER");
    // 4095 is 2^12 - 1: one bit for each of the twelve months, all chosen.
    EXPECT_EQ(w->m_nMonths, 4095);
    EXPECT_EQ(w->m_nDaysOfWeek, 0);
    EXPECT_EQ(w->m_cAccount, xb::systemUserName());
    EXPECT_TRUE(w->cmdFinish->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(Scheduler, WithoutSystemdOrCrontabTheWizardIsNotMadeAndSupportIsNamed)
{
    // With no backend named, the wizard has to look for one, and both program paths lead to files
    // that do not exist, so the outcome does not depend on the machine.
    setting("Backend", "");
    setting("Systemctl", dir.filePath("none"));
    setting("Crontab", dir.filePath("none"));
    EXPECT_FALSE(open());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The task scheduler component is not installed. Please contact "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("support@")) << messages[0].toStdString();
}

TEST_F(Scheduler, WeeklyWithoutADayOrMonthlyWithoutAMonthKeepsFinishUnavailable)
{
    ASSERT_TRUE(open());
    click(w->opgSchedule, 2);
    EXPECT_EQ(w->m_nSchedule, 2);
    EXPECT_FALSE(w->oWeekly->isHidden());
    EXPECT_TRUE(w->oDaily->isHidden());
    EXPECT_FALSE(w->cmdFinish->isEnabled());
    // The prompt of a later step carries a leading backslash while the weekly schedule has no day.
    EXPECT_EQ(w->stepPrompt(3), "\\Output");
    // The page with the weekday boxes must be showing before they can be clicked.
    w->SelectStep(2);
    QTest::mouseClick(w->oWeekly->days[0], Qt::LeftButton); // Monday
    QTest::mouseClick(w->oWeekly->days[2], Qt::LeftButton); // Wednesday
    // The bits run from Monday at 1 to Friday at 5, while the boxes count from Monday at 0. Boxes
    // 0 and 2 therefore give 2 + 8 = 10.
    EXPECT_EQ(w->m_nDaysOfWeek, (1 << 1) | (1 << 3));
    EXPECT_TRUE(w->cmdFinish->isEnabled());

    // Monthly on "the first ..." without touching the weekday list keeps both
    // day bits; the list shows the lowest, Monday.
    w->SelectStep(1);
    click(w->opgSchedule, 3);
    w->SelectStep(2);
    click(w->oMonthly->opgMonthType, 2);
    EXPECT_EQ(w->m_nMonthType, 2);
    EXPECT_TRUE(w->oMonthly->cboDays->isEnabled());
    EXPECT_FALSE(w->oMonthly->spnDay->isEnabled());
    // The list position equals the bit number, so of bits 1 and 3 it shows position 1.
    EXPECT_EQ(w->oMonthly->cboDays->currentIndex(), 1);
    EXPECT_EQ(w->m_nDaysOfWeek, (1 << 1) | (1 << 3));
    // A click toggles a month. All twelve start chosen, so one click on each brings the mask from
    // 4095 down to 0.
    for (TWQScheduleMonth* m : w->oMonthly->months)
        QTest::mouseClick(m, Qt::LeftButton);
    EXPECT_EQ(w->m_nMonths, 0);
    EXPECT_FALSE(w->cmdFinish->isEnabled());
    // Months use the same number for box and bit: box 11 is December and gives 2048.
    QTest::mouseClick(w->oMonthly->months[11], Qt::LeftButton);
    EXPECT_EQ(w->m_nMonths, 1 << 11);
    EXPECT_TRUE(w->cmdFinish->isEnabled());
}

TEST_F(Scheduler, TheTimeBoxTakesTheTwelveHourClockOnly)
{
    ASSERT_TRUE(open());
    // An hour above 12 and a minute above 59 are refused. Hour 00 is taken as well as 12, and a
    // lone 7 is filled up to 07:00.
    struct Case {
        const char* typed;
        bool accepted;
        const char* shown;
    } cases[] = {{"1300", false, ""}, {"1260", false, ""}, {"0030", true, "00:30"}, {"1200", true, "12:00"}, {"7", true, "07:00"}};
    for (const Case& c : cases) {
        // Cleared for each case, so that an empty list means this very entry was accepted.
        messages.clear();
        typeInto(w->txtTime, QString::fromLatin1(c.typed));
        EXPECT_EQ(messages.isEmpty(), c.accepted) << c.typed;
        EXPECT_EQ(QApplication::focusWidget() == w->txtTime, !c.accepted) << c.typed;
        if (c.accepted)
            EXPECT_EQ(w->m_cTime, QLatin1String(c.shown)) << c.typed;
        else
            EXPECT_EQ(messages.value(0), "Please enter a valid time.") << c.typed;
    }
}

TEST_F(Scheduler, TwelveHourTimesConvertExactlyBothWays)
{
    // Midnight's hour is stored as 0 and reads back as 00, not 12: 12:15 AM becomes 0:15 and
    // returns as 00:15 AM. In the afternoon 12 is added except at noon, so 01:05 PM is stored as
    // 13:05 and 12:30 PM stays 12:30.
    struct Case {
        const char* time;
        int ampm, hour, minute;
        const char* readBack;
    } cases[] = {{"12:15", 1, 0, 15, "00:15"}, {"12:30", 2, 12, 30, "12:30"}, {"01:05", 2, 13, 5, "01:05"},
                 {"03:00", 1, 3, 0, "03:00"},  {"00:30", 1, 0, 30, "00:30"}};
    ASSERT_TRUE(open());
    for (const Case& c : cases) {
        // Start values outside the clock, so that an output left unset fails the comparison.
        int h = -1, m = -1;
        ASSERT_TRUE(TWQScheduleWizard::startTime(QLatin1String(c.time), c.ampm, &h, &m));
        EXPECT_EQ(h, c.hour) << c.time;
        EXPECT_EQ(m, c.minute) << c.time;
        xb::sched::Trigger t;
        t.startHour = h;
        t.startMinute = m;
        w->readTrigger(t);
        EXPECT_EQ(w->m_cTime, QLatin1String(c.readBack)) << c.time;
        EXPECT_EQ(w->m_nAMPM, c.ampm) << c.time;
    }
}

TEST_F(Scheduler, EveryChoiceIsWrittenAndReadBackByTheNextWizard)
{
    // set changes a new wizard before Finish; check gets the next wizard opened for the same
    // report and the task as it was saved, so a case can test both the stored form and its
    // reading.
    struct Case {
        const char* what;
        std::function<void(TWQScheduleWizard*)> set;
        std::function<void(const TWQScheduleWizard*, const xb::sched::Task&)> check;
    };
    const QDate begin(2027, 2, 3);
    const Case cases[] = {
        {"every 3 days from a date",
         [&](TWQScheduleWizard* x) {
             x->m_nDayType = 3;
             x->m_nDaysInterval = 3;
             x->m_dBeginDate = Value(begin);
         },
         [&](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             EXPECT_EQ(t.triggers[0].type, 1);
             EXPECT_EQ(t.triggers[0].daysInterval, 3);
             EXPECT_EQ(x->m_nDayType, 3);
             EXPECT_EQ(x->m_nDaysInterval, 3);
             EXPECT_EQ(x->m_dBeginDate.toDate(), begin);
         }},
        {"weekdays: a weekly trigger that reads back as daily",
         [](TWQScheduleWizard* x) { x->m_nDayType = 2; },
         [](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             EXPECT_EQ(t.triggers[0].type, 2);
             // 62 = 2 + 4 + 8 + 16 + 32, Monday to Friday. The trigger is a weekly one, yet the
             // wizard must recognise this mask and show its daily page with the weekdays choice.
             EXPECT_EQ(t.triggers[0].daysOfWeek, 62);
             EXPECT_EQ(x->m_nSchedule, 1);
             EXPECT_EQ(x->m_nDayType, 2);
         }},
        {"weekly, every second week",
         [](TWQScheduleWizard* x) {
             x->m_nSchedule = 2;
             x->m_nWeeksInterval = 2;
             x->m_nDaysOfWeek = 1 | (1 << 6);
         },
         [](const TWQScheduleWizard* x, const xb::sched::Task&) {
             EXPECT_EQ(x->m_nSchedule, 2);
             EXPECT_EQ(x->m_nWeeksInterval, 2);
             EXPECT_EQ(x->m_nDaysOfWeek, 1 | (1 << 6));
         }},
        {"monthly on the 31st: the same day numbering both ways",
         [](TWQScheduleWizard* x) {
             x->m_nSchedule = 3;
             x->m_nDay = 31;
             x->m_nMonths = 1 | (1 << 2);
         },
         [](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             EXPECT_EQ(t.triggers[0].type, 3);
             EXPECT_EQ(t.triggers[0].day, 31);
             // Asks the scheduler itself: a day number shifted by one on saving would miss March
             // 31, although the wizard might still read back its own number.
             EXPECT_TRUE(xb::sched::isDue(t.triggers[0], QDate(2027, 3, 31)));
             EXPECT_EQ(x->m_nDay, 31);
             EXPECT_EQ(x->m_nMonths, 1 | (1 << 2));
         }},
        {"monthly on the last Friday, 12:15 AM",
         [](TWQScheduleWizard* x) {
             x->m_nSchedule = 3;
             x->m_nMonthType = 2;
             // Week 5 stands for the last one in the month. The half of the day is left at its
             // default, AM, so 12:15 is stored with hour 0.
             x->m_nWeek = 5;
             x->m_nDaysOfWeek = 1 << 5;
             x->m_cTime = "12:15";
         },
         [](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             EXPECT_EQ(t.triggers[0].type, 4);
             EXPECT_EQ(t.triggers[0].startHour, 0);
             EXPECT_EQ(x->m_nMonthType, 2);
             EXPECT_EQ(x->m_nWeek, 5);
             EXPECT_EQ(x->m_cTime, "00:15");
             EXPECT_EQ(x->m_nAMPM, 1);
         }},
        {"a file with the full variant",
         [](TWQScheduleWizard* x) {
             x->m_cOutput = "FILE";
             x->m_cOutputFileName = "/srv/out/contact list.pdf";
             x->m_cOutputType = "full";
         },
         [](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             // An argument is quoted as a whole, name and value together, so the blank in the file
             // name does not split it.
             EXPECT_TRUE(t.commandLine.endsWith("\"filename=/srv/out/contact list.pdf\" type=full noshow"))
                 << t.commandLine.toStdString();
             EXPECT_EQ(x->m_cOutput, "FILE");
             EXPECT_EQ(x->m_cOutputFileName, "/srv/out/contact list.pdf");
             EXPECT_EQ(x->m_cOutputType, "full");
         }},
        {"e-mail without a subject",
         [](TWQScheduleWizard* x) {
             x->m_cOutput = "EMAIL";
             x->m_cEmailAddress = "ann@example.com";
             x->m_cEmailBody = "The list, as every week.";
         },
         [](const TWQScheduleWizard* x, const xb::sched::Task& t) {
             // An empty subject is left out of the command line rather than written empty, and
             // must still read back as empty.
             EXPECT_FALSE(t.commandLine.contains("subject=")) << t.commandLine.toStdString();
             EXPECT_EQ(x->m_cEmailAddress, "ann@example.com");
             EXPECT_EQ(x->m_cEmailSubject, "");
             EXPECT_EQ(x->m_cEmailBody, "The list, as every week.");
         }},
    };
    for (const Case& c : cases) {
        // A task left from the case before would be opened for editing, and its choices would mix
        // with those of this case.
        for (const xb::sched::Task& t : tasks())
            agent().remove(t.id);
        ASSERT_TRUE(open()) << c.what;
        c.set(w.data());
        finish();
        EXPECT_FALSE(w) << c.what << ": the wizard closes once the task is saved";
        const QList<xb::sched::Task> saved = tasks();
        ASSERT_EQ(saved.size(), 1) << c.what << messages.join('|').toStdString();
        EXPECT_TRUE(saved[0].commandLine.startsWith("user=PAT \"report=Contact list\" exit ")) << c.what;
        ASSERT_TRUE(open()) << c.what;
        // Opening the report again must find the saved task, not start another from the defaults.
        EXPECT_EQ(w->editedTask().id, saved[0].id) << c.what;
        c.check(w.data(), saved[0]);
    }
    // Each task has its one crontab line.
    const QString table = readAll(dir.filePath("table"));
    // Seven cases each saved a task and six were removed again, so a single line also shows that
    // removing a task takes its crontab line along.
    EXPECT_EQ(table.count("# tarnwell-query-task "), 1) << table.toStdString();
}

TEST_F(Scheduler, TheTaskHoldsNoPasswordAndTheAccountIsOnlyShown)
{
    ASSERT_TRUE(open());
    w->SelectStep(4);
    EXPECT_TRUE(w->txtAccount->isReadOnly());
    EXPECT_EQ(w->txtAccount->text(), xb::systemUserName());
    EXPECT_TRUE(w->findChildren<TWPassword*>().isEmpty());
    finish();
    const QList<xb::sched::Task> saved = tasks();
    ASSERT_EQ(saved.size(), 1);
    const QString record = readAll(agent().recordFile(saved[0].id));
    EXPECT_FALSE(record.contains("password", Qt::CaseInsensitive)) << record.toStdString();
    EXPECT_EQ(saved[0].user, "PAT");
    EXPECT_EQ(readAll(agent().runFile(saved[0].id)).count('\n'), 2); // the task and its token only
}

TEST_F(Scheduler, ValuesThatWouldBreakTheCommandLineAreRefused)
{
    // Arguments stand in double quotes on the command line, so a quote inside a value would end
    // its argument early, and a line break would cut the command in two.
    struct Case {
        const char* what;
        const char* subject;
        const char* body;
    } cases[] = {{"quote in the subject", "Say \"hi\"", ""}, {"line break in the message", "", "Two\nlines"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(open());
        w->m_cOutput = "EMAIL";
        w->m_cEmailAddress = "ann@example.com";
        w->m_cEmailSubject = QString::fromLatin1(c.subject);
        w->m_cEmailBody = QString::fromLatin1(c.body);
        messages.clear();
        // Finish is available here; the refusal comes only once it is pressed.
        finish();
        ASSERT_TRUE(w) << c.what << ": the wizard stays open";
        ASSERT_EQ(messages.size(), 1) << c.what;
        EXPECT_TRUE(messages[0].contains("cannot hold double quotes or line breaks")) << messages[0].toStdString();
        EXPECT_TRUE(tasks().isEmpty()) << c.what;
    }
}

TEST_F(Scheduler, TypingAnotherReportsTaskNameAsksBeforeRewritingIt)
{
    ASSERT_TRUE(open(QStringLiteral("Open calls")));
    // Weekly on Friday differs from the defaults, so the test can tell whether the wizard has
    // loaded this task.
    w->m_nSchedule = 2;
    w->m_nDaysOfWeek = 1 << 5;
    finish();
    ASSERT_EQ(tasks().size(), 1);
    const QString otherId = tasks()[0].id;

    // The order matters: no must leave the other task as it was, and yes comes last so that the
    // wizard still edits that task when finish() runs after the loop.
    for (int answer : {7, 6}) {
        answerYesNo = answer;
        ASSERT_TRUE(open());
        messages.clear();
        // Typed in other letter case on purpose: names are matched without regard to case, and
        // after yes the box takes the stored spelling.
        typeInto(w->txtScheduleName, QStringLiteral("run report open CALLS"));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("runs the report Open calls")) << messages[0].toStdString();
        if (answer == 7) {
            EXPECT_EQ(w->m_cScheduleName, "Run Report Contact list");
            EXPECT_EQ(w->txtScheduleName->text(), "Run Report Contact list");
            // An empty id means that the wizard is still making a new task.
            EXPECT_TRUE(w->editedTask().id.isEmpty());
            EXPECT_EQ(w->m_nSchedule, 1);
        } else {
            EXPECT_EQ(w->m_cScheduleName, "Run Report Open calls");
            EXPECT_EQ(w->editedTask().id, otherId);
            EXPECT_EQ(w->m_nSchedule, 2);
            EXPECT_EQ(w->m_nDaysOfWeek, 1 << 5);
        }
    }
    finish();
    const QList<xb::sched::Task> saved = tasks();
    ASSERT_EQ(saved.size(), 1);
    // The same id and a single task show that the existing one was rewritten to run this report,
    // not joined by a second.
    EXPECT_EQ(saved[0].id, otherId);
    EXPECT_TRUE(saved[0].commandLine.contains("\"report=Contact list\"")) << saved[0].commandLine.toStdString();
}

TEST_F(Scheduler, TheStepsAreRenderedAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // Opened anew for each font size; a failure here ends only this pass.
        ASSERT_TRUE(open());
        w->m_nDaysOfWeek = (1 << 1) | (1 << 3);
        w->m_cOutput = "EMAIL";
        w->m_cEmailAddress = "ann@example.com";
        w->refreshControls();
        // Step 2 comes three times because its page depends on the schedule: 1 daily, 2 weekly, 3
        // monthly.
        const struct {
            int step, schedule;
            const char* name;
        } views[] = {{1, 1, "schedule-1-name"}, {2, 1, "schedule-2-daily"},  {2, 2, "schedule-2-weekly"},
                     {2, 3, "schedule-2-monthly"}, {3, 1, "schedule-3-output"}, {4, 1, "schedule-4-account"}};
        for (const auto& v : views) {
            // The schedule is set and the controls refreshed before the step is selected, so that
            // step 2 shows the right page. The window is then sized to it and pending events are
            // handled before the buttons are measured and the picture is taken.
            w->m_nSchedule = v.schedule;
            w->refreshControls();
            w->SelectStep(v.step);
            w->adjustSize();
            QApplication::processEvents();
            twtest::expectButtonsWhole(w.data(), {w->cmdBack, w->cmdNext, w->cmdFinish, w->cmdCancel, w->cmdFile, w->cmdEmail});
            EXPECT_TRUE(twtest::saveWindowPng(w.data(), "schedule-png", QLatin1String(v.name), scale));
        }
    });
}

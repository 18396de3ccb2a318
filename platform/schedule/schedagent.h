#pragma once
// The task scheduler of this machine, as the report scheduler sees it: one
// record per task under the user's config folder (mode 0600), each fired
// once a day at its start time by a systemd user timer where the user has a
// systemd session, else by a line in the user's crontab. Either starts the
// task program with the task's id only; the task program reads the record,
// decides whether the day is due (isDue: what calendar syntax cannot say)
// and starts the program's report run with the stored arguments, never
// through a shell.
//
// No password is kept: each task has a random run token. The token itself
// lies in the task's run file (a parameters file, mode 0600) that the task
// program hands to the run; the record holds only its hash, and the start of
// the run accepts the token only for the task's own user (verifyRunToken).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace xb::sched {

// One trigger. The types are the scheduler's: 1 daily every daysInterval
// days from beginDay, 2 weekly on the daysOfWeek bits (bit 0 Sunday ... bit
// 6 Saturday) every weeksInterval weeks, 3 monthly on day (1 to 31) of the
// months bits (bit 0 January ... bit 11 December), 4 monthly on the week-th
// (1 to 4, 5 the last) weekday of daysOfWeek in the months bits. Another
// type is kept as it was read and is never due.
struct Trigger {
    int type = 1;
    int startHour = 3; // 0 to 23
    int startMinute = 0;
    QDate beginDay;
    int daysInterval = 1;
    int weeksInterval = 1;
    int daysOfWeek = 0;
    int day = 1;
    int week = 1;
    int months = 4095;
    bool operator==(const Trigger&) const = default;
};

// Whether the trigger runs on that day (its start time is the timer's).
bool isDue(const Trigger& trigger, const QDate& day);

struct Task {
    QString id;               // 32 hexadecimal digits, made by createTask
    QString name;             // the name the user gave
    QString applicationName;  // the program the run starts
    QString workingDirectory;
    QString commandLine;      // the run's arguments; see splitCommandLine
    QString comment;
    QString creator;
    QString accountName;      // the system user the task runs as
    QString user;             // the program user the run token is for
    QString tokenHash;        // SHA-256 of the run token, hexadecimal
    qint64 created = 0;       // milliseconds since the epoch; orders the tasks
    QList<Trigger> triggers;
};

// The arguments of a command line: separated by blanks outside double
// quotes; the quotes themselves are not part of an argument.
QStringList splitCommandLine(const QString& line);
// Whether a value can stand in a command line between double quotes (no
// double quote, no line break, no other control character).
bool fitsCommandLine(const QString& value);

struct AgentSettings {
    enum class Backend { Automatic, Systemd, Cron };
    QString taskFolder;     // empty: tarnwell-query/tasks under the XDG config folder
    QString unitFolder;     // empty: systemd/user under the XDG config folder
    QString systemctl = QStringLiteral("systemctl");
    QString crontab = QStringLiteral("crontab");
    QString taskProgram;    // empty: tarnwellquery-task beside this program
    Backend backend = Backend::Automatic;

    QString resolvedTaskFolder() const;
    QString resolvedUnitFolder() const;
    QString resolvedTaskProgram() const;
};

class Agent {
public:
    explicit Agent(AgentSettings settings = {});

    // Which way tasks are fired here: "systemd", "cron", or empty when
    // neither is available (the scheduler is not installed).
    QString backend();
    bool available() { return !backend().isEmpty(); }

    // Reads the task records again, in the order they were made.
    bool refresh();
    const QList<Task>& tasks() const { return m_tasks; }

    // A new task of that name (not saved yet) with a fresh id.
    Task createTask(const QString& name) const;
    // Writes the record and the run file (with a new run token for the
    // task's user) and installs the task's timer or crontab line.
    bool save(Task& task);
    // Removes the task's record, run file, timer or crontab line.
    bool remove(const QString& id);
    // Reads one record; false (with why) when it is not there or may not
    // be trusted (another owner, readable by others).
    bool load(const QString& id, Task* task);

    // The file the task program passes to the run (PARAMETERS=).
    QString runFile(const QString& id) const;
    QString recordFile(const QString& id) const;
    // The unit names of a task's timer (systemd).
    static QString unitName(const QString& id);
    // The unit files and the crontab line, as save writes them.
    QString serviceUnit(const Task& task) const;
    QString timerUnit(const Task& task) const;
    QString crontabLine(const Task& task) const;

    QString errorString() const { return m_error; }
    const AgentSettings& settings() const { return m_settings; }

private:
    bool ensureFolder(const QString& folder);
    bool installSystemd(const Task& task);
    bool installCron(const Task& task, bool add);
    bool run(const QString& program, const QStringList& args, const QByteArray& input = {}, QByteArray* output = nullptr,
             int* status = nullptr);

    AgentSettings m_settings;
    QList<Task> m_tasks;
    QString m_error;
    QString m_backend;
    bool m_probed = false;
};

// A task id as createTask makes them: 32 hexadecimal digits, so it can
// never name a path.
bool isTaskId(const QString& id);

// The check of the run's start: the run token given for the task id is the
// task's and the user named is the one the task was made for. The record
// is read from the default task folder unless one is given.
bool verifyRunToken(const QString& taskId, const QString& user, const QString& token, QString* why,
                    const QString& taskFolder = QString());

} // namespace xb::sched

/*
 * Keeps scheduled report tasks as private JSON records and has systemd or cron start the task
 * program for each of them. Agent::save chooses the backend, makes the task folder private, writes
 * a run file holding a fresh token and a record holding only its hash, and then installs the timer
 * or crontab line. Both backends start the program daily at the trigger's time and pass it the
 * task id; the day rule is not in them but in isDue. verifyRunToken loads the record again and
 * checks user and token against it. The probed backend and the last error text are shared state of
 * the Agent.
 */
#include "platform/schedule/schedagent.h"

#include "platform/os/safefile.h"
#include "platform/os/system.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace xb::sched {

namespace {

// Ends each crontab line made here, followed by the task id. installCron finds a task's old line
// by this text alone, so changing it would orphan lines already installed.
const QString cronMark = QStringLiteral("# tarnwell-query-task ");

// The generic location carries no application name, so the systemd/user folder below it is where
// systemd looks for a user's units.
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Owned by this user and closed to everybody else.
bool privateToUser(const QString& path, mode_t mask, QString* why)
{
    // lstat looks at the link itself, not its target, so a symbolic link is refused below even
    // when it leads to a file of this user.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("%1 cannot be read.").arg(path);
        return false;
    }
    if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 does not belong to this user.").arg(path);
        return false;
    }
    // The mask names the permission bits that must all be clear; callers pass every group and
    // other bit, so 0600 passes and 0640 does not.
    if (st.st_mode & mask) {
        *why = QStringLiteral("%1 may be read or changed by other users.").arg(path);
        return false;
    }
    return true;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not tell how many leading bytes matched. Only a difference in length returns early, and for
    // hashes the length is no secret.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray tokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex();
}

// The buffer is filled in 32-bit words, so the count must be a multiple of 4 or the last bytes
// stay uninitialized. The result has two digits per byte: 16 gives a 32-digit task id, 32 a
// 64-digit token.
QString randomHex(int bytes)
{
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), bytes / 4);
    return QString::fromLatin1(b.toHex());
}

QJsonObject toJson(const Trigger& t)
{
    return QJsonObject{{"type", t.type},
                       {"startTime", QStringLiteral("%1:%2").arg(t.startHour, 2, 10, QChar(u'0')).arg(t.startMinute, 2, 10, QChar(u'0'))},
                       {"beginDay", t.beginDay.isValid() ? t.beginDay.toString(Qt::ISODate) : QString()},
                       {"daysInterval", t.daysInterval},
                       {"weeksInterval", t.weeksInterval},
                       {"daysOfWeek", t.daysOfWeek},
                       {"day", t.day},
                       {"week", t.week},
                       {"months", t.months}};
}

// Missing keys fall back to a trigger that runs daily from midnight: type 1, every interval 1, and
// 4095, which sets all twelve month bits that isDue tests. Times out of range are clamped, so
// "25:70" is read as 23:59.
Trigger triggerFromJson(const QJsonObject& o)
{
    Trigger t;
    t.type = o.value("type").toInt(1);
    const QStringList time = o.value("startTime").toString().split(u':');
    t.startHour = std::clamp(time.value(0).toInt(), 0, 23);
    t.startMinute = std::clamp(time.value(1).toInt(), 0, 59);
    // An empty or malformed text gives an invalid date, which isDue takes as no start day.
    t.beginDay = QDate::fromString(o.value("beginDay").toString(), Qt::ISODate);
    t.daysInterval = o.value("daysInterval").toInt(1);
    t.weeksInterval = o.value("weeksInterval").toInt(1);
    t.daysOfWeek = o.value("daysOfWeek").toInt();
    t.day = o.value("day").toInt(1);
    t.week = o.value("week").toInt(1);
    t.months = o.value("months").toInt(4095);
    return t;
}

QByteArray recordBytes(const Task& t)
{
    QJsonArray triggers;
    for (const Trigger& tr : t.triggers)
        triggers.append(toJson(tr));
    // The creation time is written as text because JSON numbers are doubles, which hold integers
    // exactly only up to 2^53. taskFromBytes reads it back from text and gets 0 if it is no
    // number.
    const QJsonObject o{{"id", t.id},
                        {"name", t.name},
                        {"applicationName", t.applicationName},
                        {"workingDirectory", t.workingDirectory},
                        {"commandLine", t.commandLine},
                        {"comment", t.comment},
                        {"creator", t.creator},
                        {"accountName", t.accountName},
                        {"user", t.user},
                        {"tokenHash", t.tokenHash},
                        {"created", QString::number(t.created)},
                        {"triggers", triggers}};
    return QJsonDocument(o).toJson();
}

// The fields are filled before the id is checked, so on false the task may be partly overwritten
// and must not be used.
bool taskFromBytes(const QByteArray& bytes, Task* t)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    t->id = o.value("id").toString();
    t->name = o.value("name").toString();
    t->applicationName = o.value("applicationName").toString();
    t->workingDirectory = o.value("workingDirectory").toString();
    t->commandLine = o.value("commandLine").toString();
    t->comment = o.value("comment").toString();
    t->creator = o.value("creator").toString();
    t->accountName = o.value("accountName").toString();
    t->user = o.value("user").toString();
    t->tokenHash = o.value("tokenHash").toString();
    t->created = o.value("created").toString().toLongLong();
    t->triggers.clear();
    for (const QJsonValue& v : o.value("triggers").toArray())
        t->triggers << triggerFromJson(v.toObject());
    return isTaskId(t->id);
}

// A private file of the task folder: written whole, then closed to others.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* why)
{
    if (!replaceFileContents(path, bytes, why))
        return false;
    // In save, ensureFolder has already closed the folder to others, which covers the file between
    // its writing and this change of mode.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        *why = QStringLiteral("%1 cannot be made private.").arg(path);
        return false;
    }
    return true;
}

// One argument of a systemd command line, as the unit file's parser reads it.
QString systemdQuoted(const QString& arg)
{
    QString s = arg;
    // Backslashes must be doubled first, or those added for the quotes would be doubled too. "%"
    // and "$" are doubled because systemd would otherwise expand specifiers and environment
    // variables: a"b% becomes "a\"b%%" with its outer quotes.
    s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'%', QStringLiteral("%%"))
        .replace(u'$', QStringLiteral("$$"));
    return u'"' + s + u'"';
}

// One word of a crontab command, which cron hands to /bin/sh: single quotes,
// and "%" (cron's line break) escaped.
QString cronQuoted(const QString& arg)
{
    QString s = arg;
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens the string again: it's becomes 'it'\''s'.
    s.replace(u'\'', QStringLiteral("'\\''")).replace(u'%', QStringLiteral("\\%"));
    return u'\'' + s + u'\'';
}

// Unit files are read line by line, so a line break in a task name would start a new setting; it
// becomes a space. "%" is doubled to keep systemd from expanding it as a specifier.
QString unitText(const QString& text)
{
    QString s = text;
    s.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'%', QStringLiteral("%%"));
    return s;
}

} // namespace

// Tells whether the trigger's day rule includes this day; the time of day plays no part. An
// invalid day, a day before beginDay and an unknown type are never due.
bool isDue(const Trigger& t, const QDate& day)
{
    if (!day.isValid() || (t.beginDay.isValid() && day < t.beginDay))
        return false;
    // Sunday is bit 1, Monday 2 and so on to Saturday 64; January is month bit 1 and December
    // 2048.
    const int weekdayBit = 1 << (day.dayOfWeek() % 7); // Qt: Monday 1 ... Sunday 7
    const int monthBit = 1 << (day.month() - 1);
    switch (t.type) {
    case 1: {
        // Without a start day the distance is 0 and every day is due. Starting on the 1st with an
        // interval of 3, the 1st, 4th and 7th are due. An interval below 1 counts as 1, which also
        // avoids a division by zero.
        const qint64 start = t.beginDay.isValid() ? t.beginDay.toJulianDay() : day.toJulianDay();
        return (day.toJulianDay() - start) % std::max(1, t.daysInterval) == 0;
    }
    case 2: {
        if (!(t.daysOfWeek & weekdayBit))
            return false;
        if (!t.beginDay.isValid())
            return true;
        // Weeks begin on Sunday, as the day bits do.
        const qint64 firstSunday = t.beginDay.toJulianDay() - t.beginDay.dayOfWeek() % 7;
        // Counting from Sunday to Sunday makes the interval go by calendar weeks, not by seven-day
        // spans from beginDay. With a start on Wednesday and an interval of 2, the following
        // Monday is already in week 1 and not due, while the Monday after it is in week 2 and due.
        const qint64 thisSunday = day.toJulianDay() - day.dayOfWeek() % 7;
        return ((thisSunday - firstSunday) / 7) % std::max(1, t.weeksInterval) == 0;
    }
    case 3:
        // A month without that day (the 31st in April) has no run.
        return (t.months & monthBit) && day.day() == t.day;
    case 4: {
        if (!(t.months & monthBit) || !(t.daysOfWeek & weekdayBit))
            return false;
        // Week 5 or more means the last such weekday of the month, even if there are only four. In
        // a month of 30 days this matches the 24th to the 30th: 24 + 7 is past 30, 23 + 7 is not.
        if (t.week >= 5)
            return day.day() + 7 > day.daysInMonth();
        // Days 1 to 7 are week 1 and 8 to 14 week 2: the 9th gives 8 / 7 + 1 = 2. A week below 1
        // counts as the first.
        return (day.day() - 1) / 7 + 1 == std::max(1, t.week);
    }
    default:
        return false;
    }
}

// Splits at blanks outside double quotes; the quotes are dropped and have no escape. An unclosed
// quote runs to the end of the line.
QStringList splitCommandLine(const QString& line)
{
    QStringList out;
    QString current;
    // "any" records that an argument has begun, even with no characters, so a pair of quotes gives
    // an empty argument while a run of blanks gives none. The line a "b c" "" yields three: a, b c
    // and an empty one.
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any)
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out << current;
    return out;
}

// splitCommandLine has no way to escape a double quote, so a value holding one could not be passed
// inside quotes. Control characters are refused too; an empty value fits.
bool fitsCommandLine(const QString& value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c == u'"' || c.category() == QChar::Other_Control; });
}

// The form randomHex(16) produces. Ids become part of file names, unit names and crontab lines, so
// load, save and remove check them before building any of these.
bool isTaskId(const QString& id)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(id).hasMatch();
}

QString AgentSettings::resolvedTaskFolder() const
{
    return taskFolder.isEmpty() ? configFolder() + QStringLiteral("/tarnwell-query/tasks") : taskFolder;
}

QString AgentSettings::resolvedUnitFolder() const
{
    return unitFolder.isEmpty() ? configFolder() + QStringLiteral("/systemd/user") : unitFolder;
}

QString AgentSettings::resolvedTaskProgram() const
{
    return taskProgram.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwellquery-task")
                                 : taskProgram;
}

Agent::Agent(AgentSettings settings) : m_settings(std::move(settings)) {}

// Runs a program to its end, waiting up to 10 seconds for the start and 30 for the finish. A
// non-zero exit is an error only if the caller passes no status; with one, true means just that
// the program ran, and the caller must judge the code.
bool Agent::run(const QString& program, const QStringList& args, const QByteArray& input, QByteArray* output,
                int* status)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 cannot be started: %2").arg(program, p.errorString());
        return false;
    }
    if (!input.isEmpty())
        p.write(input);
    // Closing the input gives the program its end of file; "crontab -" reads until then.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        m_error = QStringLiteral("%1 did not finish.").arg(program);
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    // A crash has no exit code of its own and is reported as -1, so it is never taken for success.
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (status)
        *status = code;
    if (code != 0 && !status) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(program, args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Probes once and keeps the answer, an empty one included, so a backend that appears later is not
// noticed by this Agent. A backend set to Systemd is taken as given, without a probe.
QString Agent::backend()
{
    if (m_probed)
        return m_backend;
    m_probed = true;
    const auto cronThere = [this] {
        // A name with a slash is checked as a path; a bare name is searched for in PATH.
        const QString c = m_settings.crontab;
        return c.contains(u'/') ? QFileInfo(c).isExecutable() : !QStandardPaths::findExecutable(c).isEmpty();
    };
    switch (m_settings.backend) {
    case AgentSettings::Backend::Systemd: m_backend = QStringLiteral("systemd"); break;
    case AgentSettings::Backend::Cron: m_backend = cronThere() ? QStringLiteral("cron") : QString(); break;
    case AgentSettings::Backend::Automatic: {
        int status = -1;
        // This call only succeeds if the user's systemd manager answers, not merely if systemctl
        // is installed. As a status is passed, the exit code has to be tested as well.
        const bool started = run(m_settings.systemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")}, {},
                                 nullptr, &status);
        if (started && status == 0)
            m_backend = QStringLiteral("systemd");
        else if (cronThere())
            m_backend = QStringLiteral("cron");
        // A failed probe is not an error for the caller, since cron may serve instead; save writes
        // its own message if neither is there.
        m_error.clear();
        break;
    }
    }
    return m_backend;
}

bool Agent::ensureFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    // The result is not tested here because the check that follows looks at the actual owner and
    // mode, and fails if the folder is still open to others.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return privateToUser(folder, S_IRWXG | S_IRWXO, &m_error);
}

QString Agent::recordFile(const QString& id) const
{
    return m_settings.resolvedTaskFolder() + u'/' + id + QStringLiteral(".task");
}

QString Agent::runFile(const QString& id) const
{
    return m_settings.resolvedTaskFolder() + u'/' + id + QStringLiteral(".run");
}

QString Agent::unitName(const QString& id)
{
    return QStringLiteral("tarnwell-query-task-") + id;
}

// Reads a record only if the file is private to this user. The id inside must match the one asked
// for, so a record copied under another task's file name is refused.
bool Agent::load(const QString& id, Task* task)
{
    if (!isTaskId(id)) {
        m_error = QStringLiteral("%1 is not a task id.").arg(id);
        return false;
    }
    const QString path = recordFile(id);
    if (!privateToUser(path, S_IRWXG | S_IRWXO, &m_error))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !taskFromBytes(f.readAll(), task) || task->id != id) {
        m_error = QStringLiteral("The task %1 cannot be read.").arg(path);
        return false;
    }
    return true;
}

// Rebuilds the list from the folder. A missing folder means no tasks, and records that load
// refuses are left out with their errors cleared, so one bad file does not hide the others.
bool Agent::refresh()
{
    m_tasks.clear();
    const QDir dir(m_settings.resolvedTaskFolder());
    if (!dir.exists())
        return true;
    for (const QString& file : dir.entryList({QStringLiteral("*.task")}, QDir::Files)) {
        Task t;
        if (load(QFileInfo(file).completeBaseName(), &t))
            m_tasks << t;
    }
    // Oldest first; the id decides between equal creation times, which keeps the order the same
    // from one refresh to the next.
    std::stable_sort(m_tasks.begin(), m_tasks.end(),
                     [](const Task& a, const Task& b) { return a.created != b.created ? a.created < b.created : a.id < b.id; });
    m_error.clear();
    return true;
}

// Only fills a Task in memory; nothing reaches the disk or the scheduler until save.
Task Agent::createTask(const QString& name) const
{
    Task t;
    t.id = randomHex(16);
    t.name = name;
    t.created = QDateTime::currentMSecsSinceEpoch();
    return t;
}

// Only the task id is on the command line. The token stays in the private run file, as unit files
// and process arguments may be seen by others.
QString Agent::serviceUnit(const Task& task) const
{
    return QStringLiteral("[Unit]\nDescription=Tarnwell Query scheduled report: %1\n\n"
                          "[Service]\nType=oneshot\nExecStart=%2 %3\n")
        .arg(unitText(task.name), systemdQuoted(m_settings.resolvedTaskProgram()), task.id);
}

QString Agent::timerUnit(const Task& task) const
{
    // Only the first trigger sets the time; with none, value(0) gives a default Trigger. The
    // calendar text matches every date, so 7:05 becomes *-*-* 07:05:00.
    const Trigger t = task.triggers.value(0);
    return QStringLiteral("[Unit]\nDescription=Tarnwell Query scheduled report: %1\n\n"
                          "[Timer]\nOnCalendar=*-*-* %2:%3:00\nUnit=%4.service\n\n"
                          "[Install]\nWantedBy=timers.target\n")
        .arg(unitText(task.name))
        .arg(t.startHour, 2, 10, QChar(u'0'))
        .arg(t.startMinute, 2, 10, QChar(u'0'))
        .arg(unitName(task.id));
}

QString Agent::crontabLine(const Task& task) const
{
    const Trigger t = task.triggers.value(0);
    // Cron wants the minute before the hour: 7:05 gives "5 7 * * *". The mark and id at the end
    // start with "#", which the shell skips as a comment.
    return QStringLiteral("%1 %2 * * * %3 %4 %5%4")
        .arg(t.startMinute)
        .arg(t.startHour)
        .arg(cronQuoted(m_settings.resolvedTaskProgram()), task.id, cronMark);
}

bool Agent::installSystemd(const Task& task)
{
    const QString folder = m_settings.resolvedUnitFolder();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    const QString base = folder + u'/' + unitName(task.id);
    if (!replaceFileContents(base + QStringLiteral(".service"), serviceUnit(task).toUtf8(), &m_error)
        || !replaceFileContents(base + QStringLiteral(".timer"), timerUnit(task).toUtf8(), &m_error))
        return false;
    // systemd must reload its units before it can enable the new timer. "enable" brings the timer
    // back at later logins, and "--now" starts it at once.
    return run(m_settings.systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")})
           && run(m_settings.systemctl, {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
                                         unitName(task.id) + QStringLiteral(".timer")});
}

// Rewrites the user's whole crontab: other lines are kept, this task's old line is dropped, and a
// new one is added if asked. Saving a task twice therefore leaves one line, and remove uses the
// same path with add false.
bool Agent::installCron(const Task& task, bool add)
{
    QByteArray current;
    int status = 0;
    if (!run(m_settings.crontab, {QStringLiteral("-l")}, {}, &current, &status))
        return false;
    // "crontab -l" fails when the user has no crontab yet: an empty one.
    QStringList lines;
    if (status == 0)
        for (const QString& line : QString::fromLocal8Bit(current).split(u'\n'))
            if (!line.endsWith(cronMark + task.id))
                lines << line;
    // Splitting at line breaks leaves an empty text after the last one. Trailing blank lines are
    // cut so they do not pile up with each rewrite; the final line break, which crontab requires,
    // is added again on writing.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (add)
        lines << crontabLine(task);
    return run(m_settings.crontab, {QStringLiteral("-")}, (lines.join(u'\n') + u'\n').toLocal8Bit());
}

// Changes the caller's task too: account name, start days and token hash are filled in, so that it
// matches the record written.
bool Agent::save(Task& task)
{
    m_error.clear();
    if (!isTaskId(task.id)) {
        m_error = QStringLiteral("The task has no id.");
        return false;
    }
    const QString how = backend();
    if (how.isEmpty()) {
        m_error = QStringLiteral("Neither a systemd user session nor crontab is available.");
        return false;
    }
    if (!ensureFolder(m_settings.resolvedTaskFolder()))
        return false;
    if (task.accountName.isEmpty())
        task.accountName = systemUserName();
    // A fixed start day is needed for intervals: without one isDue would count from the day asked
    // about, and "every 3 days" would be due daily.
    for (Trigger& t : task.triggers)
        if (!t.beginDay.isValid())
            t.beginDay = QDate::currentDate();
    // Each save makes a new token, so one from an earlier save no longer matches. The plain token
    // goes only into the run file; the record keeps its hash.
    const QString token = randomHex(32);
    task.tokenHash = QString::fromLatin1(tokenHash(token));
    const QByteArray runLines = (QStringLiteral("TASK=") + task.id + QStringLiteral("\nTOKEN=") + token + u'\n').toLatin1();
    if (!writePrivate(runFile(task.id), runLines, &m_error) || !writePrivate(recordFile(task.id), recordBytes(task), &m_error))
        return false;
    // Comes last, so that the run file and the record are in place before the scheduler can start
    // the task.
    return how == u"systemd" ? installSystemd(task) : installCron(task, true);
}

bool Agent::remove(const QString& id)
{
    if (!isTaskId(id))
        return false;
    Task t;
    t.id = id;
    bool ok = true;
    if (backend() == u"systemd") {
        // The result is ignored so that a timer already gone does not stop the clean-up. The timer
        // is stopped before its unit files are deleted.
        run(m_settings.systemctl, {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"),
                                   unitName(id) + QStringLiteral(".timer")});
        const QString base = m_settings.resolvedUnitFolder() + u'/' + unitName(id);
        QFile::remove(base + QStringLiteral(".timer"));
        QFile::remove(base + QStringLiteral(".service"));
    } else if (backend() == u"cron") {
        ok = installCron(t, false);
    }
    QFile::remove(runFile(id));
    // The record is deleted even if the crontab could not be rewritten, but the result is true
    // only if both worked. A missing run file does not count as a failure.
    return QFile::remove(recordFile(id)) && ok;
}

bool verifyRunToken(const QString& taskId, const QString& user, const QString& token, QString* why,
                    const QString& taskFolder)
{
    // Only the task folder matters here, since load never asks for a backend; an empty one means
    // the default folder.
    AgentSettings settings;
    settings.taskFolder = taskFolder;
    Agent agent(settings);
    Task task;
    QString reason;
    if (!agent.load(taskId, &task))
        reason = agent.errorString();
    else if (task.user.isEmpty() || task.user.compare(user.trimmed(), Qt::CaseInsensitive) != 0)
        reason = QStringLiteral("The scheduled task was not made for the user %1.").arg(user.trimmed());
    else if (token.isEmpty() || !constantTimeEqual(tokenHash(token), task.tokenHash.toLatin1()))
        reason = QStringLiteral("The run token does not belong to the scheduled task.");
    // An empty reason stands for success, so on a match the caller's text is cleared. The pointer
    // may be null.
    if (why)
        *why = reason;
    return reason.isEmpty();
}

} // namespace xb::sched

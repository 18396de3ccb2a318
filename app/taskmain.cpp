// The task program: started by a scheduled task's timer or crontab line with
// the task's id, it reads the task, decides whether today is due and starts
// the report run with the task's arguments (never through a shell), passing
// the run token in the task's private run file.
#include "platform/schedule/schedagent.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace {

QString unquoted(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 1 || !xb::sched::isTaskId(args[0])) {
        err << "Usage: tarnwellquery-task TASK-ID\n"
            << "Runs the scheduled report of that task when it is due today.\n";
        return 2;
    }
    xb::sched::Agent agent;
    xb::sched::Task task;
    if (!agent.load(args[0], &task)) {
        err << "tarnwellquery-task: " << agent.errorString() << "\n";
        return 2;
    }
    if (task.triggers.isEmpty() || !xb::sched::isDue(task.triggers.first(), QDate::currentDate()))
        return 0;

    const QString program = unquoted(task.applicationName);
    if (!QFileInfo(program).isExecutable()) {
        err << "tarnwellquery-task: the program " << program << " of the task \"" << task.name
            << "\" cannot be run.\n";
        return 1;
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nobody watches a scheduled run: no window may wait for an answer.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    if (const QString dir = unquoted(task.workingDirectory); !dir.isEmpty())
        run.setWorkingDirectory(dir);
    run.start(program, xb::sched::splitCommandLine(task.commandLine)
                           << QStringLiteral("parameters=") + agent.runFile(task.id));
    if (!run.waitForStarted(30000)) {
        err << "tarnwellquery-task: " << program << " cannot be started: " << run.errorString() << "\n";
        return 1;
    }
    run.waitForFinished(-1);
    return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : 1;
}

#pragma once
// A throw-away PostgreSQL server for tests and benchmarks: initdb into a
// temporary folder, the server on a Unix socket in that folder (no TCP), a
// superuser with a password that holds every character a connection string
// treats specially. Started as the postgres system user when the process
// runs as root (initdb refuses root). Stopped and removed by the destructor.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "testsupport.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace twtest {

class PgServer {
public:
    static QString user() { return QStringLiteral("tw"); }
    static QString password() { return QStringLiteral("p;w=d{x}}y"); }
    static QString database() { return QStringLiteral("twtest"); }

    PgServer() : m_dir(serverFolderTemplate(QStringLiteral("twtest-pg")))
    {
        removeDriverLogAtExit();
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_bin = binFolder();
        if (m_bin.isEmpty()) {
            m_error = QStringLiteral("initdb was not found (is the postgresql package installed?)");
            return;
        }
        m_port = 20000 + int(getpid() % 20000);
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw) {
                m_error = QStringLiteral("running as root and there is no postgres system user");
                return;
            }
            m_runAs = QStringLiteral("postgres");
            if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                m_error = QStringLiteral("cannot hand the temporary folder to postgres");
                return;
            }
        }
        const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly)) {
                m_error = QStringLiteral("cannot write the password file");
                return;
            }
            f.write(password().toUtf8() + '\n');
        }
        if (!m_runAs.isEmpty()) {
            const passwd* pw = getpwnam("postgres");
            [[maybe_unused]] int rc = chown(QFile::encodeName(pwfile).constData(), pw->pw_uid, pw->pw_gid);
        }
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), user(),
                                            QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-A"),
                                            QStringLiteral("scram-sha-256"), QStringLiteral("-E"),
                                            QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
                                            QStringLiteral("--locale=C")}))
            return;
        const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses= -F").arg(socketDir()).arg(m_port);
        if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-o"), options,
                                            QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                                            QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                                            QStringLiteral("start")})) {
            QFile log(m_dir.filePath(QStringLiteral("server.log")));
            if (log.open(QIODevice::ReadOnly))
                m_error += QStringLiteral("\n") + QString::fromUtf8(log.readAll());
            return;
        }
        m_started = true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password());
        if (!run(QStringLiteral("createdb"), {QStringLiteral("-h"), socketDir(), QStringLiteral("-p"),
                                              QString::number(m_port), QStringLiteral("-U"), user(), database()},
                 env))
            return;
        m_ok = true;
    }

    ~PgServer()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                                          QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString socketDir() const { return m_dir.path(); }
    int port() const { return m_port; }
    QString binFolder() const
    {
        const QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it)
            if (QFile::exists(lib.filePath(*it + QStringLiteral("/bin/initdb"))))
                return lib.filePath(*it + QStringLiteral("/bin"));
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        return onPath.isEmpty() ? QString() : QFileInfo(onPath).path();
    }
    // The attributes of the PostgreSQL driver's connection string, without
    // the login.
    QString serverAttributes() const
    {
        // CommLog=0: the driver is registered to log every statement to /tmp.
        return QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1;Port=%2;CommLog=0")
            .arg(socketDir())
            .arg(m_port);
    }

private:
    // The PostgreSQL driver writes a line to /tmp/psqlodbc_<program>_<user>
    // <pid>.log when a connection closes, whatever CommLog a connection asks
    // for, while its driver entry has it on (as Debian registers it). The
    // process's own file goes when the process ends.
    static void removeDriverLogAtExit()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        // Its name, made now: the application object is gone at exit.
        const passwd* pw = getpwuid(geteuid());
        static const QString log = QStringLiteral("/tmp/psqlodbc_%1_%2%3.log")
                                       .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                            QString::fromLocal8Bit(pw ? pw->pw_name : ""), QString::number(getpid()));
        std::atexit([] { QFile::remove(log); });
    }

    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    bool run(const QString& tool, const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        const QString program = m_bin + u'/' + tool;
        if (m_runAs.isEmpty()) {
            p.start(program, args);
        } else {
            // runuser keeps the environment (PGPASSWORD) apart from the login variables.
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + args);
        }
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())
                      + QString::fromLocal8Bit(p.readAllStandardOutput());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_runAs;
    QString m_error;
    int m_port = 0;
    bool m_started = false;
    bool m_ok = false;
};

} // namespace twtest

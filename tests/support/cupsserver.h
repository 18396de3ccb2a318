#pragma once
// A throw-away CUPS scheduler for printing tests: cupsd on a Unix socket in
// a temporary folder (no TCP, none of the system's queues) with one queue of
// the cups-pdf driver. CUPS_SERVER points the process's print client at it.
// cups-pdf writes each job as a PDF file into the folder "PDF" in the home
// folder of the job's user, named after the job's title; waitForPdf finds
// it by a part of that title and the test removes it. More queues may be
// added; every queue writes to that one folder, so which queue took a job
// is read from the scheduler's list of finished jobs.
//
// cupsd runs its backends as root only when it is started by root (the
// cups-pdf backend may only be run by root), so a test run by another user
// gets an error and prints to a PDF file instead.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include "testsupport.h"

namespace twtest {

class CupsServer {
public:
    static QString queue() { return QStringLiteral("twpdf"); }

    CupsServer() : m_dir(serverFolderTemplate(QStringLiteral("twcups")))
    {
        if (geteuid() != 0) {
            m_error = QStringLiteral("the cups-pdf backend runs only under a scheduler started by root");
            return;
        }
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFile::exists(cupsd) || !QFile::exists(ppd()) || !QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
            m_error = QStringLiteral("cupsd or the cups-pdf driver is not installed");
            return;
        }
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const passwd* lp = getpwnam("lp");
        const QString root = m_dir.path();
        for (const char* sub : {"spool", "cache", "state", "log"}) {
            QDir(root).mkpath(QString::fromLatin1(sub));
            QFile::setPermissions(root + u'/' + QString::fromLatin1(sub), QFileDevice::Permissions(0x7777));
        }
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                  .arg(socket()));
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "TempDir %1/spool\nUser %2\nGroup %2\n")
                  .arg(root, lp ? QStringLiteral("lp") : QStringLiteral("nobody")));
        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(10000)) {
            m_error = QStringLiteral("cupsd did not start");
            return;
        }
        qputenv("CUPS_SERVER", socket().toLocal8Bit());
        // The scheduler takes requests once its socket is there.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(socket()) && t.elapsed() < 10000)
            QThread::msleep(50);
        m_ok = addQueue(queue());
    }
    ~CupsServer()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
        qunsetenv("CUPS_SERVER");
    }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // One more queue of the cups-pdf driver, with lpadmin's options for it
    // ("PageSize=Letter"); false with error() set when lpadmin refuses it.
    bool addQueue(const QString& name, const QStringList& options = {})
    {
        QStringList arguments{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                              QStringLiteral("-P"), ppd()};
        for (const QString& o : options)
            arguments << QStringLiteral("-o") << o;
        return admin(arguments);
    }
    // The queue a print without a chosen printer goes to.
    bool makeDefault(const QString& name) { return admin({QStringLiteral("-d"), name}); }
    // The ids of the queue's finished jobs ("twpdf-3"), as lpstat lists them.
    QStringList finishedJobs(const QString& name) const
    {
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), name});
        p.waitForFinished(20000);
        QStringList ids;
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n')) {
            const QString id = line.section(u' ', 0, 0);
            if (id.startsWith(name + u'-') && id.mid(name.size() + 1).toInt() > 0)
                ids << id;
        }
        return ids;
    }
    // Waits until the queue has finished count jobs; false after the timeout.
    bool waitForFinishedJobs(const QString& name, qsizetype count, int timeoutMs = 30000) const
    {
        QElapsedTimer t;
        t.start();
        while (finishedJobs(name).size() < count) {
            if (t.elapsed() > timeoutMs)
                return false;
            QThread::msleep(200);
        }
        return true;
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString socket() const { return m_dir.path() + QStringLiteral("/cups.sock"); }
    QString log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // The PDF file cups-pdf made of the job whose title holds token: its
    // path once the file is complete, empty after the timeout.
    // Files written before since (another run's) are passed over.
    static QString waitForPdf(const QString& token, int timeoutMs = 30000, const QDateTime& since = QDateTime())
    {
        const passwd* pw = getpwuid(geteuid());
        const QDir out(QString::fromLocal8Bit(pw ? pw->pw_dir : "") + QStringLiteral("/PDF"));
        QElapsedTimer t;
        t.start();
        qint64 lastSize = -1;
        while (t.elapsed() < timeoutMs) {
            QStringList hits = out.entryList({QStringLiteral("*") + token + QStringLiteral("*.pdf")}, QDir::Files);
            if (since.isValid())
                hits.removeIf([&](const QString& f) { return QFileInfo(out.filePath(f)).lastModified() < since; });
            if (!hits.isEmpty()) {
                const QString path = out.filePath(hits.first());
                const qint64 size = QFileInfo(path).size();
                if (size > 0 && size == lastSize)
                    return path;
                lastSize = size;
            }
            QThread::msleep(200);
        }
        return {};
    }

private:
    static QString ppd() { return QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"); }
    bool admin(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), arguments);
        p.waitForFinished(20000);
        if (p.exitCode() == 0)
            return true;
        m_error = QStringLiteral("lpadmin failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) + log();
        return false;
    }
    void write(const QString& name, const QString& text)
    {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
    bool m_ok = false;
};

} // namespace twtest

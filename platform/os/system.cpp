/*
 * Answers system questions and opens or prints files through helper programs of the desktop.
 * shellExecute() turns a request into a program and its arguments and passes them to the launcher,
 * which setProcessLauncher() can replace; that launcher is the only changeable state kept here.
 * The ODBC functions first work out the ini file paths from the environment, anew on each call,
 * and then build the driver and data source lists from the sections in those files.
 */
#include "platform/os/system.h"

#include "platform/os/inifile.h"
#include "platform/os/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace xb {

namespace {

ProcessLauncher& launcherSlot()
{
    static ProcessLauncher l;
    return l;
}

bool defaultLauncher(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

// Follows the Windows ShellExecute convention, where a result above 32 means success and a lower
// one is an error code.
constexpr int ShellOk = 42;
constexpr int ShellFileNotFound = 2;
constexpr int ShellNoAssociation = 31;

} // namespace

void setProcessLauncher(ProcessLauncher launcher)
{
    launcherSlot() = std::move(launcher);
}

// An empty slot stands for defaultLauncher, so setting an empty launcher brings the default back.
ProcessLauncher processLauncher()
{
    return launcherSlot() ? launcherSlot() : ProcessLauncher(defaultLauncher);
}

bool isUrlText(const QString& text)
{
    // A scheme of two or more letters: "C:\x" is a drive, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // The pattern is anchored at the first character, so text with a leading space does not match;
    // shellExecute() trims before it asks.
    return scheme.match(text).hasMatch();
}

int shellExecute(const QString& file, const QString& operation, const QString& workingFolder,
                 const QString& parameters)
{
    Q_UNUSED(parameters); // programs are not started through here, so there is nothing to pass them to
    const QString f = file.trimmed();
    if (f.isEmpty())
        return ShellFileNotFound;
    // The verb is compared in lower case without outer spaces, so " Print " becomes "print", and a
    // blank one means "open".
    const QString op = operation.trimmed().isEmpty() ? QStringLiteral("open") : operation.trimmed().toLower();
    const QString dir = workingFolder.trimmed().isEmpty() ? QString() : resolvePath(workingFolder);
    QString target = f;
    if (!isUrlText(f)) {
        target = resolvePath(f, dir);
        // Checked before the launch because a detached start reports only whether the helper ran,
        // not whether it found the file.
        if (!QFileInfo::exists(target))
            return ShellFileNotFound;
    }
    const ProcessLauncher launch = processLauncher();
    bool started = false;
    // The prefix test takes "printto" as well as "print". An address has no local file to give to
    // lp, so it is refused.
    if (op.startsWith(QLatin1String("print"))) {
        if (isUrlText(f))
            return ShellNoAssociation;
        // "--" so that no file name can be read as an option.
        started = launch(QStringLiteral("lp"), {QStringLiteral("--"), target}, dir);
    } else if (op == u"open" || op == u"explore" || op == u"edit") {
        // All three verbs give the same result, since xdg-open chooses the application from the
        // target alone.
        started = launch(QStringLiteral("xdg-open"), {target}, dir);
    } else {
        return ShellNoAssociation;
    }
    return started ? ShellOk : ShellNoAssociation;
}

QString systemUserName()
{
    // The name comes from the account database for the effective user. USER is the fallback for an
    // id that has no entry there, as can happen in a container.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString homeFolder()
{
    return withTrailingSlash(QDir::homePath());
}

QString desktopFolder()
{
    return withTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString systemFolder()
{
    return QStringLiteral("/usr/lib/");
}

QString windowsFolder()
{
    return QStringLiteral("/etc/");
}

qint64 diskSpace(const QString& path, bool total)
{
    // For a file still to be written, the search climbs to a folder that exists: "/data/new/x.dbf"
    // becomes "/data/new" and then "/data" if only that is there. At the root the parent equals
    // the path itself, which ends the loop.
    QString p = path.isEmpty() ? QDir::currentPath() : resolvePath(path);
    // The nearest existing folder: statvfs needs a path that exists.
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        if (up == p)
            break;
        p = up;
    }
    struct statvfs st {};
    if (p.isEmpty() || ::statvfs(QFile::encodeName(p).constData(), &st) != 0)
        return -1;
    // Block counts are in units of f_frsize; f_bsize serves when that is zero. With 1,000,000
    // blocks of 4096 bytes the result is 4,096,000,000, which needs the 64-bit type.
    const qint64 unit = qint64(st.f_frsize ? st.f_frsize : st.f_bsize);
    return total ? qint64(st.f_blocks) * unit : qint64(st.f_bfree) * unit;
}

QString odbcUserIniFile()
{
    const QString env = qEnvironmentVariable("ODBCINI");
    return env.isEmpty() ? homeFolder() + QStringLiteral(".odbc.ini") : env;
}

QString odbcSystemIniFile()
{
    // This variable names a folder, unlike ODBCINI, which names the file itself.
    const QString dir = qEnvironmentVariable("ODBCSYSINI");
    return (dir.isEmpty() ? QStringLiteral("/etc") : dir) + QStringLiteral("/odbc.ini");
}

QString odbcDriverIniFile()
{
    const QString file = qEnvironmentVariable("ODBCINSTINI");
    // A relative name is placed in the folder of the system odbc.ini: section() drops the last
    // path part, so "my.ini" becomes "/etc/my.ini" when ODBCSYSINI is not set.
    if (!file.isEmpty())
        return QFileInfo(file).isAbsolute() ? file : odbcSystemIniFile().section(u'/', 0, -2) + u'/' + file;
    const QString dir = qEnvironmentVariable("ODBCSYSINI");
    return (dir.isEmpty() ? QStringLiteral("/etc") : dir) + QStringLiteral("/odbcinst.ini");
}

QString odbcAdministratorProgram()
{
    // The Q5 program is preferred when both are on the PATH; an empty result means that neither
    // was found.
    for (const char* name : {"ODBCManageDataSourcesQ5", "ODBCManageDataSourcesQ4"})
        if (const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name)); !p.isEmpty())
            return p;
    return QString();
}

QStringList odbcDrivers()
{
    QStringList out;
    // The "ODBC" section holds settings of the driver manager and is not a driver.
    for (const QString& s : ini::sections(odbcDriverIniFile()))
        if (s.compare(u"ODBC", Qt::CaseInsensitive) != 0)
            out << s;
    return out;
}

QList<OdbcDataSource> odbcDataSources()
{
    const IniDocument drivers = ini::load(odbcDriverIniFile());
    // A "Driver" entry may name the driver or give the path of its library;
    // the name is what callers compare.
    auto driverName = [&](const QString& entry) {
        if (!entry.contains(u'/'))
            return entry;
        // With a section [TextDriver] whose Driver is "/usr/lib/libtext.so", that path gives
        // "TextDriver". A path that no section lists is returned unchanged.
        for (const QString& s : drivers.sectionNames())
            if (drivers.value(s, QStringLiteral("Driver")).value_or(QString()) == entry)
                return s;
        return entry;
    };
    QList<OdbcDataSource> out;
    QStringList seen;
    // The user's file comes first, so its entry wins over a system entry of the same name.
    const std::pair<QString, bool> files[] = {{odbcUserIniFile(), false}, {odbcSystemIniFile(), true}};
    for (const auto& [file, system] : files) {
        const IniDocument doc = ini::load(file);
        for (const QString& s : doc.sectionNames()) {
            // These two sections hold general settings and the index of sources, not a source of
            // their own.
            if (s.compare(u"ODBC", Qt::CaseInsensitive) == 0 || s.compare(u"ODBC Data Sources", Qt::CaseInsensitive) == 0)
                continue;
            // Names are compared without case: a user's "Sales" hides "SALES" from the system
            // file.
            if (seen.contains(s, Qt::CaseInsensitive))
                continue;
            seen << s;
            out.push_back({s, driverName(doc.value(s, QStringLiteral("Driver")).value_or(QString())), system});
        }
    }
    return out;
}

} // namespace xb

#pragma once
// System calls the program makes: opening and printing files through the
// desktop, the user's name and folders, disk space, ODBC data sources.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace xb {

// --- shell ---------------------------------------------------------------

// Starts a program detached with an argument vector (never through a shell
// command line); true when it started. Replaceable for tests.
using ProcessLauncher =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingFolder)>;
void setProcessLauncher(ProcessLauncher launcher); // empty: the default launcher
ProcessLauncher processLauncher();

// The shell's open and print actions on a file, a folder, a web address or
// a "mailto:" link. Returns a code as the Windows shell does: above 32 on
// success, 2 when the file does not exist, 31 when there is nothing to
// handle the operation. Print operations ("print", "printto") go to the
// print spooler; every other operation goes to the desktop's opener.
int shellExecute(const QString& file, const QString& operation, const QString& workingFolder = QString(),
                 const QString& parameters = QString());
// Is the text a link with a scheme ("http:", "mailto:", ...) rather than a path?
bool isUrlText(const QString& text);

// --- user and folders ----------------------------------------------------

// The login name of the process's user, empty when it cannot be found.
QString systemUserName();
QString homeFolder();    // with a trailing slash
QString desktopFolder(); // with a trailing slash
// Stand-ins of the Windows system and Windows folders (with trailing slash).
QString systemFolder();
QString windowsFolder();

// --- disks ---------------------------------------------------------------

// Free (or, with total, all) bytes of the file system that holds path; -1
// when it cannot be asked.
qint64 diskSpace(const QString& path, bool total = false);

// --- ODBC ----------------------------------------------------------------

struct OdbcDataSource {
    QString name;
    QString driver;
    bool system = false; // from the machine's list rather than the user's
};
// The user's data sources, then the machine's (a name the user defines
// hides the machine's of the same name), from unixODBC's odbc.ini files.
QList<OdbcDataSource> odbcDataSources();
// The installed drivers, from odbcinst.ini.
QStringList odbcDrivers();
// The files unixODBC reads (its environment variables honoured).
QString odbcUserIniFile();
QString odbcSystemIniFile();
QString odbcDriverIniFile();
// The program that sets up the machine's data sources (unixODBC's data
// source administrator, found on the PATH), empty when none is installed.
QString odbcAdministratorProgram();

} // namespace xb

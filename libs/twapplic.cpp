/*
 * Runs the life of an application object: start-up, settings, main window, event loop and exit.
 * Init settles the folders, caption and registry keys that the later steps build on;
 * RestoreAppProperties, EnableScreen and ShowMenu then read settings, restore the window's place
 * and show window and menu. ReadEvents blocks until EndEvents is called. A shutdown file in the
 * application folder keeps Init from succeeding, and makes AppTimerFired warn the user and later
 * close the program through the handler set with TWSetExitAppHandler. CleanupOnExit gives the main
 * window back, whether Init refused or the object is destroyed.
 */
#include "libs/twapplic.h"

#include "libs/twerrorlog.h"
#include "libs/twerrormgr.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/ui/menusystem.h"
#include "twcommon/twscripthost.h"
#include "platform/lang/interpreter.h"
#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>

using xb::Value;

XB_REGISTER_CLASS(TWApplication, "TWApplic");

namespace {

TWExitAppHandler& exitHandler()
{
    // Built on first use, so a handler can be set even while other static objects are still being
    // initialised.
    static TWExitAppHandler h;
    return h;
}

QObject* publicObject(const char* name)
{
    return TWPublicObject(QString::fromLatin1(name));
}

// Looks for the name as it stands first and through resolvePath only if that finds no file. A
// blank name counts as not found, so an application without a shutdown file name is never stopped
// by StartShutdown.
bool fileIn(const QString& folder, const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    const QString path = xb::withTrailingSlash(folder) + name;
    return QFileInfo(path).isFile() || (!xb::resolvePath(path).isEmpty() && QFileInfo(xb::resolvePath(path)).isFile());
}

} // namespace

void TWSetExitAppHandler(TWExitAppHandler handler)
{
    exitHandler() = std::move(handler);
}

// Does nothing while no handler is set; the handler decides how the program really ends.
void TWExitApp(bool tlShutdown)
{
    if (exitHandler())
        exitHandler()(tlShutdown);
}

void TWLogNotice(const QString& method, const QString& text)
{
    auto* manager = qobject_cast<TWErrorMgr*>(publicObject("oError"));
    // Without an error manager under oError, or with its logging turned off, the notice is dropped
    // silently.
    if (!manager || !manager->m_lLogErrors)
        return;
    TWErrorLogEntry entry;
    entry.dateTime = QDateTime::currentDateTime();
    entry.user = manager->m_cUser;
    entry.message = text;
    entry.method = method;
    const QString path = manager->logFilePath();
    if (manager->m_lLogToTable)
        TWTableErrorLog(path).write(entry);
    else
        TWTextErrorLog(path).write(entry);
}

// Failed menu conditions and commands go to the error log, once each.
const bool menuFailuresLogged = [] {
    // Installed during static initialisation. The lambda holds no error manager: TWLogNotice looks
    // it up at each failure, so the manager may be created later.
    xb::ui::setMenuFailureLog([](const QString& what, const QString& text, const QString& message) {
        TWLogNotice(what, text + QStringLiteral(": ") + message);
    });
    return true;
}();

TWApplication::TWApplication(QObject* parent) : TWCustom(parent)
{
    emptyFormRegistry();
}

TWApplication::~TWApplication() = default;

// Gives a folder with a trailing separator, or nothing for a blank one. Absolute paths, and texts
// with a backslash or a drive letter, keep their form; the rest is joined to the base and cleaned:
// "../data" with base "/srv/app" becomes "/srv/data/".
QString TWApplication::fullFolder(const QString& folder, const QString& base)
{
    const QString f = folder.trimmed();
    if (f.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(f) || f.contains(u'\\') || (f.size() >= 2 && f[1] == u':'))
        return f.endsWith(u'\\') ? f : xb::withTrailingSlash(f);
    return xb::withTrailingSlash(QDir::cleanPath(xb::withTrailingSlash(base) + f));
}

bool TWApplication::Init(const Value& tcIniFile)
{
    // The number -1 leaves at once with success: PreInit isn't called, and neither caption nor
    // registry keys are set.
    if (tcIniFile.isNumeric() && tcIniFile.toDouble() == -1)
        return true;
    if (tcIniFile.isText() && !tcIniFile.toString().trimmed().isEmpty())
        m_cIniFile = tcIniFile.toString().trimmed();
    if (!m_cIniFile.isEmpty())
        m_cIniFile = QFileInfo(m_cIniFile).absoluteFilePath();
    bool refused = !PreInit();
    // Must be filled before StartShutdown, which looks for its files in this folder.
    if (m_cAppDir.trimmed().isEmpty())
        m_cAppDir = xb::withTrailingSlash(xb::programFolder());
    if (!refused && StartShutdown()) {
        refused = true;
        if (!m_lCOMMode) {
            const QString text = TWLocalizedText(
                QStringLiteral("MSG_APP_CANT_START"),
                QStringLiteral("The program is being shut down for maintenance and cannot be started now."));
            if (QObject* m = publicObject("oMessage"))
                xb::callMethod(m, u"ErrorMessage", {Value(text)});
        }
    }
    if (!m_lCOMMode) {
        // The old caption is kept before it is replaced, because CleanupOnExit puts it back;
        // m_tookWindow records that there is something to undo.
        m_cCurrCaption = TWMainWindowCaption();
        if (m_cAppName.isEmpty())
            m_cAppName = m_cCurrCaption;
        TWSetMainWindowCaption(m_cAppName);
        m_tookWindow = true;
    }
    // Each key is built from the one before, so the order matters, and the application name must
    // be settled first. For a name "Demo" the first key ends in "Demo\", the options key in
    // "Demo\Options\". Keys set beforehand are kept, the first one with a backslash added if it
    // lacks one.
    if (m_cRegistryKey.isEmpty())
        m_cRegistryKey = companyKey() + m_cAppName + u'\\';
    else if (!m_cRegistryKey.endsWith(u'\\'))
        m_cRegistryKey += u'\\';
    if (m_cOptionsKey.isEmpty())
        m_cOptionsKey = m_cRegistryKey + QStringLiteral("Options\\");
    if (m_cRegistrationKey.isEmpty())
        m_cRegistrationKey = m_cRegistryKey + QStringLiteral("Registration\\");
    // A refusal is acted on only here, so that CleanupOnExit finds the caption saved and can
    // restore it.
    if (refused) {
        CleanupOnExit();
        return false;
    }
    return true;
}

void TWApplication::RestoreAppProperties()
{
    if (!m_cIniFile.isEmpty()) {
        auto read = [this](const char* section, const char* key, const QString& current) {
            // The current value is the default, so an entry missing from the INI file leaves the
            // property as it was.
            return xb::ini::read(m_cIniFile, QString::fromLatin1(section), QString::fromLatin1(key), current);
        };
        m_cAppName = read("Application", "AppName", m_cAppName);
        m_cVersion = read("Application", "Version", m_cVersion);
        m_cCopyright = read("Application", "StatusMessage", m_cCopyright);
        const QString dir = read("Server", "Directory", m_cAppDir);
        if (dir != m_cAppDir)
            m_cAppDir = fullFolder(dir, QDir::currentPath());
    }
    // Comes after the INI file is read, since relative data folders hang on m_cAppDir, which the
    // Directory entry may just have changed.
    m_cDataDir = fullFolder(m_cDataDir, m_cAppDir);
    m_cMetaDataDir = fullFolder(m_cMetaDataDir, m_cAppDir);
    if (!m_cMainDatabase.trimmed().isEmpty()) {
        QString path = m_cDataDir + m_cMainDatabase.trimmed();
        // A name without an extension gets one: "main" is looked for as "main.tdb". A file that
        // doesn't exist is passed over without an error.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".tdb");
        if (QFileInfo(path).isFile()) {
            try {
                xb::openDatabase(path);
                xb::setCurrentDatabase(path);
            } catch (const xb::Error&) {
                // An unreadable database leaves the program without one; the
                // steps that need it report that.
            }
        }
    }
    if (!m_lCOMMode && !m_cHelpFile.trimmed().isEmpty()) {
        const QString f = m_cHelpFile.trimmed();
        m_cHelpFile = QDir::isAbsolutePath(f) ? f : xb::withTrailingSlash(m_cAppDir) + f;
    }
}

// Reads the stored window state into m_window; showMainWindow applies it to the real window. Once
// visible is set, later calls leave m_window alone and only release the splash.
void TWApplication::EnableScreen()
{
    if (m_lMainWindow && !m_window.visible) {
        const QString key = m_cRegistryKey + QStringLiteral("Screen");
        auto number = [&](const char* name, int current) {
            const QString v = xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, QString::fromLatin1(name),
                                                  QString::number(current));
            return v.trimmed().toInt(); // not a number: 0
        };
        const int state = number("WindowState", 2);
        // State 2 is maximized, so the stored position and size aren't read. Otherwise the size is
        // cut to the screen and negative positions become 0: a height of 1200 on a screen 1080
        // high gives 1080, a left of -8 gives 0.
        if (state != 2) {
            QRect g = m_window.geometry;
            const int height = qMin(number("Height", g.height()), m_window.screen.height());
            const int width = qMin(number("Width", g.width()), m_window.screen.width());
            const int left = qMax(number("Left", g.left()), 0);
            const int top = qMax(number("Top", g.top()), 0);
            m_window.geometry = QRect(left, top, width, height);
        }
        m_window.windowState = state;
        m_window.visible = true;
    }
    TWReleaseSplash();
}

void TWApplication::SaveScreen()
{
    if (!m_lMainWindow || !m_window.visible)
        return;
    // With no window on the screen, the values already in m_window are written back. Maximized is
    // tested before minimized, so a window that is both is stored as 2.
    if (mainWindowShown()) {
        const QMainWindow* w = xb::ui::mainWindow();
        m_window.windowState = w->isMaximized() ? 2 : w->isMinimized() ? 1 : 0;
        m_window.geometry = w->geometry();
    }
    const QString key = m_cRegistryKey + QStringLiteral("Screen");
    const QRect& g = m_window.geometry;
    const std::pair<const char*, int> values[] = {{"WindowState", m_window.windowState},
                                                  {"Height", g.height()},
                                                  {"Left", g.left()},
                                                  {"Top", g.top()},
                                                  {"Width", g.width()}};
    for (const auto& [name, v] : values)
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QString::fromLatin1(name), QString::number(v));
}

void TWApplication::ShowMenu()
{
    showMainWindow();
    if (m_cMenuClass.trimmed().isEmpty())
        return;
    const xb::ObjectRef menu = xb::createObject(m_cMenuClass, m_cMenuLibrary, {Value(QStringLiteral("oMenu"))});
    if (!menu)
        return;
    menu->setObjectName(QStringLiteral("oMenu"));
    // Made public before Show is called, so that code run by Show can already find the menu as
    // oMenu.
    TWSetPublic(QStringLiteral("oMenu"), Value(menu));
    xb::tryCallMethod(menu.get(), u"Show", {});
}

void TWApplication::ShowToolsMenu()
{
    // The developer menu is a menu program of its own (registered by name).
    const QString program = m_cToolsMenu.trimmed();
    // The name is pasted into program text below, so only a single plain identifier goes through:
    // "Tools2" runs, while "a b" or "tools.prg" is ignored without a message.
    if (program.isEmpty() || !QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$")).match(program).hasMatch())
        return;
    try {
        TWScriptHost::interpreter().runText(QStringLiteral("do ") + program);
    } catch (const xb::Error& e) {
        TWLogNotice(QStringLiteral("TWApplication.ShowToolsMenu"), program + QStringLiteral(": ") + e.message());
    }
}

bool TWApplication::mainWindowShown() const
{
    return xb::ui::mainWindowExists() && xb::ui::mainWindow()->isVisible();
}

void TWApplication::showMainWindow()
{
    // The main window only where somebody can use it.
    if (!m_lMainWindow || m_lCOMMode || !TWUserCanAnswer())
        return;
    QMainWindow* w = xb::ui::mainWindow();
    w->setWindowTitle(TWMainWindowCaption());
    if (!m_cICOFile.trimmed().isEmpty() && QFileInfo(m_cICOFile).isFile())
        w->setWindowIcon(QIcon(m_cICOFile));
    // The stored state, clamped to the screen the window is on.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window.screen = screen->availableGeometry();
    QRect g = m_window.geometry;
    // Only a window wholly off the screen is moved, for instance one stored on a monitor that is
    // gone; one partly visible stays where it is.
    if (!g.intersects(m_window.screen))
        g.moveTopLeft(m_window.screen.topLeft());
    w->setGeometry(g);
    // Closing the window asks the exit handler first and then answers with m_eventsEnded, which
    // EndEvents sets when it stops the running loop. The handler holds this object, so
    // CleanupOnExit has to remove it.
    xb::ui::setMainWindowCloseHandler([this] {
        TWExitApp(false);
        return m_eventsEnded;
    });
    if (m_window.windowState == 2)
        w->showMaximized();
    else if (m_window.windowState == 1)
        w->showMinimized();
    else
        w->showNormal();
    m_window.visible = true;
}

void TWApplication::ReadEvents()
{
    QEventLoop loop;
    // The loop lives on the stack, so m_loop points to it only while exec runs; outside that time
    // EndEvents does nothing.
    m_loop = &loop;
    m_eventsEnded = false;
    loop.exec();
    m_loop = nullptr;
}

void TWApplication::EndEvents()
{
    if (m_loop) {
        m_eventsEnded = true;
        m_loop->quit();
    }
}

// True when the shutdown file exists and nothing exempts this user. Exempt are a developer
// application, a user whose item has lDeveloper set, and a user with a text file of their own: for
// USER1, a USER1.TXT in the application folder. With no user name known, only the developer flag
// exempts.
bool TWApplication::StartShutdown()
{
    if (!fileIn(m_cAppDir, m_cShutdownFile))
        return false;
    if (m_lDeveloper)
        return false;
    QObject* users = publicObject("oUser");
    const QString userName = users && xb::hasProperty(users, u"cUserName")
                                 ? xb::getProperty(users, u"cUserName").toString().trimmed()
                                 : QString();
    if (!userName.isEmpty()) {
        Value item;
        if (xb::tryCallMethod(users, u"Item", {Value(userName)}, &item) && item.isObject()
            && xb::hasProperty(item.toObject(), u"lDeveloper") && xb::getProperty(item.toObject(), u"lDeveloper").toBool())
            return false;
        if (fileIn(m_cAppDir, userName + QStringLiteral(".TXT")))
            return false;
    }
    return true;
}

// Works in two stages: the first call that finds a shutdown due warns the user and notes the time,
// and later calls only watch the clock. While waiting, the shutdown file isn't looked at again.
void TWApplication::AppTimerFired()
{
    if (m_lWaitingForShutdown) {
        // Strictly more than the interval must have passed: with 60 seconds, a call at 60 still
        // waits and one at 61 closes.
        if (m_tShutdownStart.isValid() && m_tShutdownStart.secsTo(QDateTime::currentDateTime()) > m_nWaitInterval)
            Shutdown();
        return;
    }
    if (!StartShutdown())
        return;
    QString text = TWLocalizedText(QStringLiteral("MSG_APP_SHUTDOWN"),
                                   QStringLiteral("The program has to be shut down for maintenance. Please save "
                                                  "your work: the program will close in <Insert1> seconds."));
    text.replace(QStringLiteral("<Insert1>"), QString::number(m_nWaitInterval));
    if (QObject* m = publicObject("oMessage"))
        xb::callMethod(m, u"MessageDialog", {Value(text), Value(QStringLiteral("OK")), Value(QString()),
                                             Value(QString()), Value(10.0)});
    m_lWaitingForShutdown = true;
    // Taken after the message call returns, so the time spent in that call doesn't count towards
    // the wait.
    m_tShutdownStart = QDateTime::currentDateTime();
}

void TWApplication::Shutdown()
{
    const QString text = TWLocalizedText(QStringLiteral("MSG_APP_SHUTDOWN_NOW"),
                                         QStringLiteral("The program is closing now for maintenance."));
    if (QObject* m = publicObject("oMessage"))
        xb::callMethod(m, u"MessageDialog", {Value(text), Value(TWLocalizedText(QStringLiteral("CMD_CAP_OK"),
                                                                                QStringLiteral("OK"))),
                                             Value(QString()), Value(QString()), Value(10.0)});
    TWExitApp(false);
}

void TWApplication::CleanupOnExit()
{
    if (m_tookWindow) {
        // Cleared first, so a second call, such as Destroy after a refused Init, does nothing.
        m_tookWindow = false;
        CloseAllForms();
        if (xb::ui::mainWindowExists()) {
            xb::ui::setDefaultMenuBar();
            // The close handler captured this object and must not outlive it.
            xb::ui::setMainWindowCloseHandler(nullptr);
            xb::ui::mainWindow()->hide();
        }
        TWSetMainWindowCaption(m_cCurrCaption);
    }
}

void TWApplication::ReleaseMembers()
{
    TWCustom::ReleaseMembers();
}

void TWApplication::Destroy()
{
    CleanupOnExit();
    TWCustom::Destroy();
}

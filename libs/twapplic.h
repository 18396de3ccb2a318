#pragma once
// TWApplication (class library TWApplic): the application object oApp. It
// holds the application's name and version, its folders, its registry keys
// and optional INI file, the main window's stored state, the shutdown-file
// protocol and the start-up steps the main program calls in order (each true
// here; the product fills them).

#include "twcommon/twbase.h"

#include <QDateTime>
#include <QRect>

#include <functional>

class QEventLoop;

// The main window as the application object restores and stores it. The
// program shows its windows through Qt; without one this is what a window
// would be given (tests read it back).
struct TWMainWindowState {
    bool visible = false;
    int windowState = 0; // 0 normal, 1 minimised, 2 maximised
    QRect geometry = QRect(0, 0, 800, 600);
    QRect screen = QRect(0, 0, 1920, 1080);
};

// The way out of the event loop (EXIT_APP of the main program); the
// application object's Shutdown takes it.
using TWExitAppHandler = std::function<void(bool tlShutdown)>;
void TWSetExitAppHandler(TWExitAppHandler handler);
void TWExitApp(bool tlShutdown);

// A notice for the error log (no dialog, no error state): what the program
// chose to do about something it could not use.
void TWLogNotice(const QString& method, const QString& text);

class TWApplication : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cAppName MEMBER m_cAppName)
    Q_PROPERTY(QString cVersion MEMBER m_cVersion)
    Q_PROPERTY(QString cCopyright MEMBER m_cCopyright)
    Q_PROPERTY(QString cAppDir MEMBER m_cAppDir)
    Q_PROPERTY(QString cDataDir MEMBER m_cDataDir)
    Q_PROPERTY(QString cMetaDataDir MEMBER m_cMetaDataDir)
    Q_PROPERTY(QString cMainDatabase MEMBER m_cMainDatabase)
    Q_PROPERTY(QString cIniFile MEMBER m_cIniFile)
    Q_PROPERTY(QString cHelpFile MEMBER m_cHelpFile)
    Q_PROPERTY(QString cICOFile MEMBER m_cICOFile)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(QString cOptionsKey MEMBER m_cOptionsKey)
    Q_PROPERTY(QString cRegistrationKey MEMBER m_cRegistrationKey)
    Q_PROPERTY(QString cMenuClass MEMBER m_cMenuClass)
    Q_PROPERTY(QString cMenuLibrary MEMBER m_cMenuLibrary)
    Q_PROPERTY(QString cMenu MEMBER m_cMenu)
    Q_PROPERTY(QString cToolsMenu MEMBER m_cToolsMenu)
    Q_PROPERTY(QString cShutdownFile MEMBER m_cShutdownFile)
    Q_PROPERTY(double nWaitInterval MEMBER m_nWaitInterval)
    Q_PROPERTY(bool lWaitingForShutdown MEMBER m_lWaitingForShutdown)
    Q_PROPERTY(QDateTime tShutdownStart MEMBER m_tShutdownStart)
    Q_PROPERTY(bool lDeveloper MEMBER m_lDeveloper)
    Q_PROPERTY(bool lCOMMode MEMBER m_lCOMMode)
    Q_PROPERTY(bool lMainWindow MEMBER m_lMainWindow)
    Q_PROPERTY(bool lOpenDataAtStartup MEMBER m_lOpenDataAtStartup)
    Q_PROPERTY(bool lNeedUpdateAtStartup MEMBER m_lNeedUpdateAtStartup)
    Q_PROPERTY(int nExitStatus MEMBER m_nExitStatus)
    Q_PROPERTY(xb::ArrayPtr aForms MEMBER m_aForms)
    Q_PROPERTY(xb::Value oCurrentForm MEMBER m_oCurrentForm)
    Q_PROPERTY(xb::Value oToolbar MEMBER m_oToolbar)
    Q_PROPERTY(QString cStartError MEMBER m_cStartError)

public:
    explicit TWApplication(QObject* parent = nullptr);
    ~TWApplication() override;

    // -1 makes a bare object; anything else is the INI file (may be empty):
    // PreInit, the folder and key defaults, the refusal while the shutdown
    // file stands, the main window's caption. False refuses the object.
    Q_INVOKABLE virtual bool Init(const xb::Value& tcIniFile = xb::Value::undefined());
    Q_INVOKABLE virtual bool PreInit() { return true; }
    Q_INVOKABLE virtual bool PostInit() { return true; }
    Q_INVOKABLE virtual bool BeforeLogin() { return true; }
    Q_INVOKABLE virtual bool BeforeShowMenu() { return true; }
    Q_INVOKABLE virtual bool BeforeReadEvents() { return true; }
    // A command-line report run or a start-up function; nothing here.
    Q_INVOKABLE virtual bool Execute(const xb::Value& tuAction = xb::Value()) { return true; }

    // The INI entries, the data folders made full paths, the main database
    // and the help file.
    Q_INVOKABLE virtual void RestoreAppProperties();
    Q_INVOKABLE virtual void EnableScreen();
    Q_INVOKABLE virtual void SaveScreen();
    Q_INVOKABLE virtual void ShowMenu();
    Q_INVOKABLE virtual void ShowToolsMenu();
    // Runs the event loop until EndEvents (EXIT_APP) ends it.
    Q_INVOKABLE virtual void ReadEvents();
    void EndEvents();
    bool isReadingEvents() const { return m_loop != nullptr; }
    // The platform's main window on the display, with the menu bar: shown
    // by ShowMenu when somebody can use it; closing it runs EXIT_APP.
    void showMainWindow();
    bool mainWindowShown() const;

    // The form registry (forms opened by form-file name) and the Window pad.
    Q_INVOKABLE bool OpenForm(const xb::Value& tcForm = xb::Value(), const xb::Value& tuParm1 = xb::Value::undefined(),
                              const xb::Value& tuParm2 = xb::Value::undefined(),
                              const xb::Value& tuParm3 = xb::Value::undefined(),
                              const xb::Value& tuParm4 = xb::Value::undefined(),
                              const xb::Value& tuParm5 = xb::Value::undefined(),
                              const xb::Value& tuParm6 = xb::Value::undefined(),
                              const xb::Value& tuParm7 = xb::Value::undefined(),
                              const xb::Value& tuParm8 = xb::Value::undefined());
    // Runs a form file without registering it (the menu's "run the form
    // file" commands); false when there is no such form file.
    Q_INVOKABLE bool RunForm(const QString& tcForm);
    Q_INVOKABLE void CloseForm(const QString& tcForm);
    Q_INVOKABLE bool MaxFormsOpen(const QString& tcForm);
    Q_INVOKABLE void CloseAllForms();
    Q_INVOKABLE int GetNewFormInstance(const QString& tcForm);
    Q_INVOKABLE int GetFormInstance(const QString& tcForm, const xb::Value& tnInstance = xb::Value(),
                                    bool tlInstance = false);
    Q_INVOKABLE xb::Value GetFormReference(const QString& tcForm, const xb::Value& tnInstance = xb::Value());
    Q_INVOKABLE int GetNumberForms();
    Q_INVOKABLE void AddToWindowMenu(const QString& tcCaption, const QString& tcName);
    Q_INVOKABLE void RemoveFromWindowMenu(const QString& tcCaption);
    Q_INVOKABLE bool AnyFormsInWindowMenu();
    Q_INVOKABLE bool EnableMenuItem(const QString& tcMenuItem, const QString& tcPad = QString(),
                                    const xb::Value& tnBar = xb::Value());
    // Activates the open form of that Name (the Window pad's bars).
    Q_INVOKABLE void ActivateForm(const QString& tcName);
    Q_INVOKABLE virtual void SetDataDirectory(const xb::Value& toDataEnvironment);
    // True while the registry is the one empty row.
    bool formRegistryEmpty() const;

    // The shutdown-file protocol.
    Q_INVOKABLE bool StartShutdown();
    Q_INVOKABLE void AppTimerFired();
    Q_INVOKABLE void Shutdown();
    Q_INVOKABLE virtual void CleanupOnExit();
    void ReleaseMembers() override;
    void Destroy() override;

    static QString companyKey() { return QStringLiteral("Software\\Tarnwell Systems Group Inc.\\"); }
    // A folder made a full path under base (empty stays empty), with a
    // trailing separator.
    static QString fullFolder(const QString& folder, const QString& base);

    TWMainWindowState& mainWindow() { return m_window; }

    QString m_cAppName;
    QString m_cVersion = QStringLiteral("1.0");
    QString m_cCopyright;
    QString m_cAppDir;
    QString m_cDataDir;
    QString m_cMetaDataDir;
    QString m_cMainDatabase;
    QString m_cIniFile;
    QString m_cHelpFile;
    QString m_cICOFile;
    QString m_cRegistryKey;
    QString m_cOptionsKey;
    QString m_cRegistrationKey;
    QString m_cMenuClass;
    QString m_cMenuLibrary;
    QString m_cMenu;
    QString m_cToolsMenu = QStringLiteral("PROGTOOL");
    QString m_cShutdownFile = QStringLiteral("SHUTDOWN.TXT");
    double m_nWaitInterval = 180;
    bool m_lWaitingForShutdown = false;
    QDateTime m_tShutdownStart;
    bool m_lDeveloper = false;
    bool m_lCOMMode = false;
    bool m_lMainWindow = true;
    bool m_lOpenDataAtStartup = true;
    bool m_lNeedUpdateAtStartup = false;
    // The program's exit status as a run named on the command line left it:
    // 0 written, 1 failed, 2 bad parameters.
    int m_nExitStatus = 0;
    xb::ArrayPtr m_aForms;
    xb::Value m_oCurrentForm = xb::Value::null();
    xb::Value m_oToolbar = xb::Value::null();
    // Why a start-up step returned false, in words for the caller of an
    // unattended run; empty when the step left no words.
    QString m_cStartError;
    // Records the first reason only: later steps do not hide the cause.
    void failStart(int status, const QString& text)
    {
        if (!m_cStartError.isEmpty())
            return;
        m_nExitStatus = status;
        m_cStartError = text;
    }

private:
    void emptyFormRegistry();
    bool m_tookWindow = false;
    QString m_cCurrCaption;
    TWMainWindowState m_window;
    QEventLoop* m_loop = nullptr;
    bool m_eventsEnded = false;
};

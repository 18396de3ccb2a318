#pragma once
// TWErrorMgr: where every run-time error ends up. It records the error,
// logs it with a listing of the program's variables, shows it through an
// error display and acts on the answer, unwinding Cancel and Quit to its
// return point.

#include "twcommon/twbase.h"

#include <QStringList>

#include <functional>

class TWErrorLogWriter;

// Sources of the variable listing of the log: each gives lines in the
// listing's format (name, scope, type, value, owning routine; array
// elements on lines that begin with "("). C++ locals cannot be listed, so
// the state that matters registers itself here.
using TWStateProvider = std::function<QStringList()>;
int TWAddStateProvider(TWStateProvider provider); // returns an id
void TWRemoveStateProvider(int id);
// The listing lines of the language's private and public variables.
QStringList TWLanguageVariableLines();

// Password values never leave in clear: the value of a variable, property
// or element whose name holds "password", and the values after "pwd=" and
// "password=" (braced or up to the next ";"), become asterisks.
QString TWMaskPasswords(const QString& text);

// What the application shell provides to the error manager's answers.
struct TWErrorMgrHooks {
    std::function<void()> endEventLoop;          // CLEAR EVENTS
    std::function<void()> removeShutdownHandler; // ON SHUTDOWN
};
void TWSetErrorMgrHooks(const TWErrorMgrHooks& hooks);

class TWErrorMgr : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cTitle MEMBER m_cTitle)
    Q_PROPERTY(bool lSetOnError MEMBER m_lSetOnError)
    Q_PROPERTY(QString cCurrError MEMBER m_cCurrError)
    Q_PROPERTY(QString cErrorLogFile MEMBER m_cErrorLogFile)
    Q_PROPERTY(bool lLogErrors MEMBER m_lLogErrors)
    Q_PROPERTY(bool lLogToTable MEMBER m_lLogToTable)
    Q_PROPERTY(bool lDisplayErrors MEMBER m_lDisplayErrors)
    Q_PROPERTY(bool lSuppressErrors MEMBER m_lSuppressErrors)
    Q_PROPERTY(QString cMessageClass MEMBER m_cMessageClass)
    Q_PROPERTY(QString cMessageLibrary MEMBER m_cMessageLibrary)
    Q_PROPERTY(QString cUser MEMBER m_cUser)
    Q_PROPERTY(bool lShowDebug MEMBER m_lShowDebug)
    Q_PROPERTY(bool lCanCancel MEMBER m_lCanCancel)
    Q_PROPERTY(bool lQuit MEMBER m_lQuit)
    Q_PROPERTY(QString cReturnToOnCancel MEMBER m_cReturnToOnCancel)
    Q_PROPERTY(QString cDefaultAction MEMBER m_cDefaultAction)
    Q_PROPERTY(bool lErrorInfoSaved MEMBER m_lErrorInfoSaved)
    Q_PROPERTY(double nLastError MEMBER m_nLastError)
    Q_PROPERTY(xb::Value aErrorInfo READ aErrorInfo)
    Q_PROPERTY(QString cAppName MEMBER m_cAppName)
    Q_PROPERTY(QString cVersion MEMBER m_cVersion)
    Q_PROPERTY(QString cAppCompany MEMBER m_cAppCompany)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)

public:
    explicit TWErrorMgr(QObject* parent = nullptr);
    ~TWErrorMgr() override;

    Q_INVOKABLE virtual QString ErrorHandler(int tnError, const QString& tcMethod, int tnLine);
    Q_INVOKABLE bool DidErrorOccur() const { return m_lErrorOccurred; }
    Q_INVOKABLE void ResetError();
    Q_INVOKABLE bool SetSuppressErrors(const xb::Value& tlSuppress);
    Q_INVOKABLE virtual QString DisplayError();
    Q_INVOKABLE virtual void LogError();
    Q_INVOKABLE virtual void CommandShell();
    Q_INVOKABLE virtual void RevertAllTables();
    Q_INVOKABLE virtual void RevertTables();
    Q_INVOKABLE bool IsReturnToOnCallStack() const;
    Q_INVOKABLE virtual void SetError(const QString& tcMethod, int tnLine = 0, const QString& tcSource = QString(),
                                      const xb::Value& tuError = xb::Value::null(),
                                      const xb::Value& tcProperties = xb::Value::null());
    Q_INVOKABLE virtual QString CreateErrorMessage();
    Q_INVOKABLE virtual void SetDialogProperties(const xb::Value& toDialog);
    Q_INVOKABLE virtual QString GetMemVars();
    // The variables as the log wrote them for the latest error (the printed
    // error report shows the same entry).
    Q_INVOKABLE QString GetLoggedMemVars() const { return m_loggedMemVars; }
    Q_INVOKABLE virtual void Init(const xb::Value& tcTitle = xb::Value(), const xb::Value& tlSetOnError = xb::Value(),
                                  const xb::Value& tcErrorObject = xb::Value());
    Q_INVOKABLE void Destroy() override;

    xb::Value aErrorInfo() const { return xb::Value(m_aErrorInfo); }
    // The file the log goes to: cErrorLogFile in the program folder when
    // that is writable, else in the user's data folder.
    QString logFilePath() const;
    // The raw lines of the variable listing (all state providers).
    virtual QStringList memVarLines();
    // The answer the fallback display gives when no display class can be
    // made: the system message box.
    QString fallbackDisplay(const QString& text);

    QString m_cTitle = QStringLiteral("Error");
    bool m_lSetOnError = false;
    QString m_cCurrError;
    QString m_cErrorLogFile = QStringLiteral("ERRORLOG.DBF");
    bool m_lLogErrors = true;
    bool m_lLogToTable = true;
    bool m_lDisplayErrors = true;
    bool m_lSuppressErrors = false;
    QString m_cMessageClass = QStringLiteral("TWErrorMessage");
    QString m_cMessageLibrary = QStringLiteral("twerrormgr");
    QString m_cUser;
    bool m_lShowDebug = false;
    bool m_lCanCancel = false;
    bool m_lQuit = false;
    QString m_cReturnToOnCancel = QStringLiteral("MASTER");
    QString m_cDefaultAction = QStringLiteral("Continue");
    bool m_lErrorInfoSaved = false;
    double m_nLastError = 0;
    QString m_cAppName;
    QString m_cVersion;
    QString m_cAppCompany = QStringLiteral("Tarnwell Systems Group Inc.");
    QString m_cRegistryKey;

protected:
    // The log writer of the current settings (table or text file).
    virtual std::unique_ptr<TWErrorLogWriter> makeLogWriter() const;
    xb::Value cell(int column) const; // of row nLastError

    xb::ArrayPtr m_aErrorInfo;
    bool m_handling = false;

private:
    // An error raised while another is handled: recorded and logged at once,
    // and (showLater) queued to be shown after it.
    void recordWhileHandling(const QString& method, int line, const xb::ErrorInfo& info, const QString& source,
                             bool showLater = true);
    QString showLaterErrors(QString choice);
    QList<int> m_later;     // rows of aErrorInfo still to show
    int m_handledRow = 0;   // the row on display
    bool m_recordingLater = false;

protected:
    QString m_loggedMemVars;
};

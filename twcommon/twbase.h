#pragma once
// TWCustom and TWTimer: the roots of every non-visual class, with the
// release protocol, the error handler and the shortcut-menu protocol.

#include "platform/runtime/object.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The fallback display for an error that nothing else answers: the system
// message box (Yes, No, Cancel and the stop icon). Returns the platform's
// result code: 6 Yes, 7 No, 2 Cancel. Replaceable (widgets install a
// QMessageBox presenter; tests install their own).
using TWErrorMessageBox = std::function<int(const QString& text, const QString& title)>;
void TWSetErrorMessageBox(TWErrorMessageBox box);
TWErrorMessageBox TWCurrentErrorMessageBox();
int TWShowErrorMessageBox(const QString& text, const QString& title);

// Whether anybody can answer a modal window: a real display (not offscreen
// or minimal, which the program picks without one), unless a driver of the
// windows (a test, an automation) says otherwise.
bool TWUserCanAnswer();
void TWSetUserCanAnswer(std::optional<bool> canAnswer); // nullopt: decided by the display
// What a modal display does when nobody can answer: the text goes to the
// diagnostic log (oLogger, when it logs) and the diagnostic output. The
// answer is then the fallback box's: No, go on.
void TWReportUnanswered(const QString& text, const QString& title);

// The global error command (ON ERROR). The runner evaluates an expression
// (asStatement false) or runs a statement (true) and gives the value; the
// script runner installs itself here.
using TWGlobalErrorRunner = std::function<xb::Value(const QString& text, bool asStatement)>;
void TWSetGlobalErrorCommand(const QString& command);
QString TWGlobalErrorCommand();
void TWSetGlobalErrorRunner(TWGlobalErrorRunner runner);

// The public objects the framework looks up by name (oError, oApp,
// oUtility...). Held as references; absent names give null.
void TWSetPublic(const QString& name, const xb::Value& v);
xb::Value TWPublic(const QString& name);
QObject* TWPublicObject(const QString& name);
// Closes the splash window of the start (the public oSplash) and drops it.
void TWReleaseSplash();
// Draws a window that has just been shown or changed while work goes on
// without returning to the event loop (the splash, a transient message):
// waits, at most two seconds, until the display shows it, then paints it.
// Input events stay queued.
class QWidget;
void TWDrawNow(QWidget* window);
void TWReleasePublic(const QString& name);
// The names in use (upper case, sorted), for listings.
QStringList TWPublicNames();
// The caption of the application's main window (title of the fallback box).
void TWSetMainWindowCaption(const QString& caption);
QString TWMainWindowCaption();

// Names that commands of shortcut-menu bars use ("loObject", "loHook",
// "loForm"), bound while a menu is shown.
xb::Value TWBoundName(const QString& name);
class TWBoundNames {
public:
    TWBoundNames(const xb::Value& object, const xb::Value& hook, const xb::Value& form);
    ~TWBoundNames();
    TWBoundNames(const TWBoundNames&) = delete;
    TWBoundNames& operator=(const TWBoundNames&) = delete;

private:
    QList<std::pair<QString, xb::Value>> m_saved;
};

// The form that holds an object: the window of the first widget among its
// parents; nullptr when it lies on no form.
QObject* TWFormOf(const QObject* o);

namespace xb {
class Error;
}
// Records an error with the public error manager and lets it log the error
// without showing it (its display switched off around the call); tcMethod is
// the place the log names.
void TWLogErrorQuietly(const xb::Error& e, const QString& tcMethod);

// The shortcut-menu protocol shared by objects, forms and controls: binds
// "loObject", "loHook" and "loForm" while it runs, makes oMenu on first use,
// fills an empty menu from self's ShortcutMenu, the hook's and, with
// askForm, the form's, and shows it when it has bars.
void TWShowObjectMenu(QObject* self, xb::Value& oMenu, const xb::Value& oHook, bool askForm, QObject* form);

// The answers that no object gives: the global error command (with this
// error's values put in) and the fallback message box.
xb::Value TWGlobalErrorCommandAnswer(const QString& fullMethod, int number, int line, const xb::ErrorInfo& info);
xb::Value TWErrorMessageBoxAnswer(int number, const QString& fullMethod, int line, const xb::ErrorInfo& info,
                                  const QString& source);

// The shared body of the error event of TWCustom, TWTimer and the control
// bases: builds the full method name, records the error, asks the handler
// chain and returns the normalised answer. ownMethodHasDot tells whether the
// error came from another object's handler (the answer then goes back).
struct TWErrorOutcome {
    QString answer;
    QString fullMethod;
    bool passedOn = false; // came from another object: the caller acts on the answer
};
TWErrorOutcome TWHandleError(QObject* self, int tnError, const QString& tcMethod, int tnLine,
                             const QString& properties, xb::Value& oException);
// The shared body of Release(): false while a release is under way; else
// cleanup runs and the object is destroyed when it belongs to its references
// or to a parent (any other owner deletes it itself).
bool TWReleaseObject(QObject* self, bool releasing, const std::function<bool()>& cleanup);
// The full method name rule on its own.
QString TWFullMethodName(const QString& objectName, const QString& tcMethod, bool* passedOn = nullptr);

class TWCustom : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lRelease READ lRelease WRITE setLRelease)
    Q_PROPERTY(xb::Value oHook READ oHook WRITE setOHook)
    Q_PROPERTY(xb::Value oMenu READ oMenu WRITE setOMenu)
    Q_PROPERTY(bool lUseFormShortcutMenu MEMBER m_lUseFormShortcutMenu)
    Q_PROPERTY(bool lErrorOccurred MEMBER m_lErrorOccurred)
    Q_PROPERTY(QString cErrorMessage MEMBER m_cErrorMessage)
    Q_PROPERTY(xb::Value oException MEMBER m_oException)
    Q_PROPERTY(QString Name READ Name WRITE setName)

public:
    explicit TWCustom(QObject* parent = nullptr);
    ~TWCustom() override;

    Q_INVOKABLE virtual bool Release();
    Q_INVOKABLE virtual bool Cleanup();
    Q_INVOKABLE bool CalledFromThisClass() const;
    Q_INVOKABLE virtual void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject);
    Q_INVOKABLE virtual void ShowMenu();
    Q_INVOKABLE virtual QString GetProperties();
    Q_INVOKABLE virtual void Destroy();
    // The error event. Returns the answer (to a caller that passed the error
    // on, or to the statement guard that acts on it).
    Q_INVOKABLE virtual QString Error(int tnError, const QString& tcMethod, int tnLine);
    Q_INVOKABLE virtual void ReleaseMembers();

    bool lRelease() const { return m_lRelease; }
    void setLRelease(bool v) { m_lRelease = v; }
    xb::Value oHook() const { return m_oHook; }
    void setOHook(const xb::Value& v) { m_oHook = v; }
    xb::Value oMenu() const { return m_oMenu; }
    void setOMenu(const xb::Value& v) { m_oMenu = v; }
    QString Name() const { return objectName(); }
    void setName(const QString& n) { setObjectName(n); }

    bool m_lUseFormShortcutMenu = false;
    bool m_lErrorOccurred = false;
    QString m_cErrorMessage;
    xb::Value m_oException = xb::Value::null();

protected:
    // A guarded statement of one of this object's methods.
    bool guard(const QString& method, int line, const std::function<void()>& statement)
    {
        return xb::guard(this, method, line, statement);
    }
    // Raise an error through this object's Error event (argument checks).
    void raise(const QString& method, int number, const QString& parameter = QString())
    {
        xb::raiseError(this, method, number, parameter);
    }
    // Restricted-property helper: true when the caller may set it; raises
    // 1743 with the property's name otherwise.
    bool mayAssignRestricted(const QString& property);

private:
    bool m_lRelease = false;
    xb::Value m_oHook = xb::Value::null();
    xb::Value m_oMenu = xb::Value::null();
};

class TWTimer : public QTimer {
    Q_OBJECT
    Q_PROPERTY(bool lRelease READ lRelease WRITE setLRelease)
    Q_PROPERTY(xb::Value oHook MEMBER m_oHook)
    Q_PROPERTY(xb::Value oException MEMBER m_oException)
    Q_PROPERTY(QString Name READ Name WRITE setName)

public:
    explicit TWTimer(QObject* parent = nullptr);
    ~TWTimer() override;

    Q_INVOKABLE virtual bool Release();
    Q_INVOKABLE bool CalledFromThisClass() const;
    Q_INVOKABLE virtual bool Cleanup();
    Q_INVOKABLE virtual QString Error(int tnError, const QString& tcMethod, int tnLine);
    Q_INVOKABLE virtual void Destroy();
    Q_INVOKABLE virtual void ReleaseMembers();
    // The platform timer's Timer event; runs on every tick.
    Q_INVOKABLE virtual void Timer() {}

    bool lRelease() const { return m_lRelease; }
    void setLRelease(bool v) { m_lRelease = v; }
    QString Name() const { return objectName(); }
    void setName(const QString& n) { setObjectName(n); }

    xb::Value m_oHook = xb::Value::null();
    xb::Value m_oException = xb::Value::null();

private:
    bool m_lRelease = false;
};

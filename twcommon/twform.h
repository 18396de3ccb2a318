/*
 * Declares the bases that windows and toolbars derive from, with the templates and the macro that
 * create forms. A form comes to life in two steps: its constructor builds it, then runCreation
 * decides whether it may stay, so the creating templates delete a refused form and return null.
 * Errors enter through the invokable Error, which hands the owner's HandleError and Release to the
 * shared errorEvent as callbacks, so overrides in a subclass take part. Much of the state is both
 * a C++ member and a Qt property, which lets code that works by name reach it too.
 */
#pragma once
// TWForm and TWToolbar: the window bases with the error collection of their
// members (one 13-column record per error), the answers they act on
// ("Close Form" and the rest), the common start of a form, focus and page
// services, the shortcut menu and the release protocol.

#include "twcommon/twctrlbase.h"

#include <QToolBar>
#include <QWidget>

class QEventLoop;

// Columns of the error record.
namespace twerr {
// Columns count from 1. Those from 4 to 7 have no constant, so the names jump from Parameter (3)
// to Method (8); address a record by these constants and not by counting the names.
constexpr int Number = 1;
constexpr int Message = 2;
constexpr int Parameter = 3;
constexpr int Method = 8;
constexpr int Line = 9;
constexpr int Source = 10;
constexpr int DateTime = 11;
constexpr int User = 12;
constexpr int Properties = 13;
// The width of a record equals its last column, Properties, so a column added behind that one must
// raise this number as well.
constexpr int Columns = 13;
} // namespace twerr

// The answer as a form or toolbar acts on it: one of the five answer words
// (compared without case), anything else "Continue".
QString TWNormalizeFormAnswer(const xb::Value& answer);

// The error collection and the error event shared by forms and toolbars.
class TWErrorCollection {
public:
    explicit TWErrorCollection(QWidget* owner);

    xb::ArrayPtr m_aErrorInfo;
    int m_nLastError = 0;
    bool m_lErrorOccurred = false;
    bool m_lErrorInfoSaved = false;
    xb::Value m_oError = xb::Value::null();
    xb::Value m_oException = xb::Value::null();

    xb::Value findErrorHandler(const xb::Value& toObject) const;
    void setError(const QString& tcMethod, int tnLine, const QString& tcSource, const xb::Value& taError,
                  const xb::Value& tcProperties);
    void resetError();
    // Reached through the owner's HandleError, which forwards here unless a subclass overrides it.
    QString handleError();
    // The error event; handle is the owner's (overridable) HandleError and
    // release its Release.
    QString errorEvent(int tnError, const QString& tcMethod, int tnLine, const std::function<QString()>& handle,
                       const std::function<void()>& release);
    // The return point for "Cancel" and "Close Form".
    QString returnPoint() const;
    QObject* errorManager() const;

private:
    // A plain pointer to the widget given at construction. The collection is no QObject itself,
    // which is why its invokable methods and properties come from the macro below.
    QWidget* m_owner;
};

// Goes into the body of a class that has Q_OBJECT, derives from TWErrorCollection and has a
// Release method. The MEMBER properties read and write the inherited fields directly, with no
// change signal. Error wraps HandleError and Release in lambdas, so the virtual call picks the
// override of the actual class; the result of Release is dropped there. The macro ends in a
// private section, so members declared after it need their own access specifier.
#define TW_ERROR_COLLECTION                                                                                          \
    Q_PROPERTY(xb::ArrayPtr aErrorInfo MEMBER m_aErrorInfo)                                                          \
    Q_PROPERTY(int nLastError MEMBER m_nLastError)                                                                   \
    Q_PROPERTY(bool lErrorOccurred MEMBER m_lErrorOccurred)                                                          \
    Q_PROPERTY(bool lErrorInfoSaved MEMBER m_lErrorInfoSaved)                                                        \
    Q_PROPERTY(xb::Value oError MEMBER m_oError)                                                                     \
    Q_PROPERTY(xb::Value oException MEMBER m_oException)                                                             \
                                                                                                                     \
public:                                                                                                              \
    Q_INVOKABLE xb::Value FindErrorHandler(const xb::Value& toObject) { return findErrorHandler(toObject); }        \
    Q_INVOKABLE void SetError(const QString& tcMethod, int tnLine, const QString& tcSource, const xb::Value& taError, \
                              const xb::Value& tcProperties = xb::Value())                                           \
    {                                                                                                                \
        setError(tcMethod, tnLine, tcSource, taError, tcProperties);                                                 \
    }                                                                                                                \
    Q_INVOKABLE virtual QString HandleError() { return handleError(); }                                             \
    Q_INVOKABLE void ResetError() { resetError(); }                                                                  \
    Q_INVOKABLE virtual QString Error(int tnError, const QString& tcMethod, int tnLine)                              \
    {                                                                                                                \
        return errorEvent(                                                                                           \
            tnError, tcMethod, tnLine, [this] { return HandleError(); }, [this] { Release(); });                     \
    }                                                                                                                \
                                                                                                                     \
private:

// Set-up of a private data session (the table engine installs it).
using TWSessionSetup = std::function<void(QObject* form)>;
// The hook is a plain function taking the form as a QObject, so this header needs no type of the
// table engine.
void TWSetPrivateSessionSetup(TWSessionSetup setup);

// The Tab order of a form's controls by their TabIndex, within each
// container (creation order among equal indexes).
void TWApplyTabOrder(QWidget* root);

// QWidget must stay the first base: moc requires the QObject branch to come first under multiple
// inheritance. The capitalised methods are invokable, so they can be called by name as well as
// from C++.
class TWForm : public QWidget, public TWErrorCollection {
    Q_OBJECT
    TW_ERROR_COLLECTION
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(int nBorderStyle MEMBER m_nBorderStyle)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(xb::Value oUtility MEMBER m_oUtility)
    Q_PROPERTY(xb::Value oMessage MEMBER m_oMessage)
    Q_PROPERTY(xb::Value oMenu MEMBER m_oMenu)
    Q_PROPERTY(xb::Value oHook MEMBER m_oHook)
    Q_PROPERTY(bool lRelease READ lRelease)
    Q_PROPERTY(int ReleaseType READ ReleaseType)
    Q_PROPERTY(int DataSession MEMBER m_nDataSession)
    Q_PROPERTY(xb::Value DataEnvironment MEMBER m_oDataEnvironment)
    Q_PROPERTY(int ShowWindow MEMBER m_nShowWindow)
    Q_PROPERTY(bool LockScreen READ LockScreen WRITE setLockScreen)
    Q_PROPERTY(bool KeyPreview MEMBER m_lKeyPreview)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)

public:
    // A virtual call made during construction stops at the class being built and would miss a
    // subclass's Load or Init. That is why those steps belong to runCreation, which is called on
    // the complete object.
    explicit TWForm(QWidget* parent = nullptr);
    // The subclass part is already gone when this body runs. A subclass whose own Destroy must run
    // on deletion has to call it from its own destructor, as TWMaintFormLookup does.
    ~TWForm() override;

    // Load, the members' Init and the form's Init: false when the form is
    // refused (an error was recorded or Init said no).
    bool runCreation();

    Q_INVOKABLE virtual void ShowMenu();
    Q_INVOKABLE virtual bool SetFocusToFirstObject(const xb::Value& toContainer = xb::Value());
    Q_INVOKABLE virtual void ActivateObjectPage(const xb::Value& toObject);
    Q_INVOKABLE virtual void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject);
    Q_INVOKABLE virtual void RefreshForm();
    Q_INVOKABLE virtual bool Cleanup();
    Q_INVOKABLE bool CalledFromThisClass() const;
    Q_INVOKABLE xb::Value FindActiveControl(const xb::Value& toContainer = xb::Value());
    Q_INVOKABLE virtual void GotFocus();
    // Returning false refuses the form. An override calls its base first and stops when that
    // returns false, as TWFindFieldForm::Init does.
    Q_INVOKABLE virtual bool Init();
    Q_INVOKABLE virtual void Destroy();
    Q_INVOKABLE virtual void Load();
    Q_INVOKABLE virtual void RightClick();
    Q_INVOKABLE virtual void Show(int tnStyle = 0);
    Q_INVOKABLE virtual bool Release();
    Q_INVOKABLE virtual bool KeyPress(int tnKeyCode, int tnShiftAltCtrl);
    // Empty here, so a direct override need not call it; the same holds for BeforeRefresh,
    // AfterRefresh and ReleaseMembers of this class.
    Q_INVOKABLE virtual void Resize() {}
    Q_INVOKABLE virtual void Hide();
    Q_INVOKABLE virtual void BeforeRefresh() {}
    Q_INVOKABLE virtual void AfterRefresh() {}
    Q_INVOKABLE virtual void ReleaseMembers() {}

    bool lRelease() const { return m_lRelease; }
    int ReleaseType() const { return m_nReleaseType; }
    // Reads the applied style, not m_nBorderStyle. The properties BorderStyle and nBorderStyle are
    // thus two values that both start at 2: writing the first goes through setBorderStyle, writing
    // the second only stores a number.
    int BorderStyle() const { return m_nAppliedBorderStyle; }
    void setBorderStyle(int style);
    // The state lives in QWidget's updates flag and is not counted: after two locks a single
    // unlock turns painting on again.
    bool LockScreen() const { return !updatesEnabled(); }
    void setLockScreen(bool lock) { setUpdatesEnabled(!lock); }
    // The client area's place, as the form's geometry sets it.
    int Top() const { return geometry().y(); }
    int Left() const { return geometry().x(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    // Each of these setters changes one value and passes the others on unchanged. A form at x 40
    // sized 300 by 200 gets the geometry (40, 10, 300, 200) from setTop(10).
    void setTop(int v) { setGeometry(geometry().x(), v, width(), height()); }
    void setLeft(int v) { setGeometry(v, geometry().y(), width(), height()); }
    // A negative width becomes 0, so -5 asks for 0; Qt then still keeps the form within its
    // minimum and maximum size.
    void setWidth(int v) { resize(qMax(0, v), height()); }
    void setHeight(int v) { resize(width(), qMax(0, v)); }
    bool Visible() const { return isVisible(); }
    void setVisible(bool v) override { QWidget::setVisible(v); }
    // The loop pointer doubles as the modal flag, so it has to be null again once the loop has
    // ended.
    bool isModalShown() const { return m_modalLoop != nullptr; }
    const QList<xb::Value>& creationArguments() const { return m_creationArgs; }
    // Call this before runCreation, because Init reads the list during that call.
    void setCreationArguments(const QList<xb::Value>& args) { m_creationArgs = args; }

    int m_nBorderStyle = 2;
    xb::Value m_oUtility = xb::Value::null();
    xb::Value m_oMessage = xb::Value::null();
    xb::Value m_oMenu = xb::Value::null();
    xb::Value m_oHook = xb::Value::null();
    int m_nDataSession = 1;
    xb::Value m_oDataEnvironment = xb::Value::null();
    int m_nShowWindow = 0;
    bool m_lKeyPreview = true;

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool m_lRelease = false;
    int m_nReleaseType = 0;
    int m_nAppliedBorderStyle = 2;
    QEventLoop* m_modalLoop = nullptr;
    QList<xb::Value> m_creationArgs;
};

// Make a form as the platform does: construct, Load, Init of the members,
// Init of the form. nullptr when the form refused to be created.
template <class T, class... Args>
T* TWCreateForm(Args&&... args)
{
    T* f = new T(std::forward<Args>(args)...);
    if (!f->runCreation()) {
        // Deleted at once and not through deleteLater: a pointer to the form that Load or Init
        // handed out dangles from here on.
        delete f;
        return nullptr;
    }
    return f;
}

// The same with the creation arguments, which the form's Init reads from
// creationArguments().
template <class T>
T* TWCreateFormWith(const QList<xb::Value>& args)
{
    // T needs a constructor that works without arguments, since the values travel in the list and
    // not as constructor parameters.
    T* f = new T();
    f->setCreationArguments(args);
    if (!f->runCreation()) {
        delete f;
        return nullptr;
    }
    return f;
}

// Defines a static object that registers the class under its own name and library while the
// program starts. The factory marks the form with xbInitDone because runCreation has already run
// Init by then; a refused form comes back as null. Class is pasted into a variable name, so it
// must be a plain identifier without a namespace.
#define TW_REGISTER_FORM(Class, Library)                                                                             \
    static const ::xb::ClassRegistrar xbRegistrar_##Class(#Class, Library,                                           \
                                                          [](const QList<::xb::Value>& args) -> QObject* {            \
                                                              Class* f = TWCreateFormWith<Class>(args);               \
                                                              if (f)                                                  \
                                                                  f->setProperty("xbInitDone", true);                 \
                                                              return f;                                               \
                                                          })

// The modal dialog base: modal, without maximize and minimize buttons.
class TWModalDialog : public TWForm {
    Q_OBJECT

public:
    explicit TWModalDialog(QWidget* parent = nullptr);
    // Default arguments follow the static type: Show() called through a TWForm pointer passes 0
    // even for this dialog, so pass the style explicitly there.
    void Show(int tnStyle = 1) override;
};

// Adds only a constructor; Show with its default of 1 is inherited.
class TWModalDialogNoTitle : public TWModalDialog {
    Q_OBJECT

public:
    explicit TWModalDialogNoTitle(QWidget* parent = nullptr);
};

// Derives from TWForm directly, so its Show() defaults to 0, and its Init can still refuse the
// creation.
class TWSplashScreen : public TWForm {
    Q_OBJECT

public:
    explicit TWSplashScreen(QWidget* parent = nullptr);
    bool Init() override;
};

// QToolBar must stay the first base for moc, as with the form. There is no runCreation, Load or
// Init here, so the creating templates above do not fit a toolbar.
class TWToolbar : public QToolBar, public TWErrorCollection {
    Q_OBJECT
    TW_ERROR_COLLECTION
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(xb::Value oMenu MEMBER m_oMenu)
    Q_PROPERTY(xb::Value oHook MEMBER m_oHook)
    Q_PROPERTY(bool lRelease READ lRelease)

public:
    explicit TWToolbar(QWidget* parent = nullptr);
    ~TWToolbar() override;

    Q_INVOKABLE virtual void ShowMenu();
    Q_INVOKABLE virtual void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject);
    Q_INVOKABLE virtual void RefreshForm();
    Q_INVOKABLE virtual bool Cleanup();
    Q_INVOKABLE virtual bool Release();
    Q_INVOKABLE virtual void DblClick() {}
    Q_INVOKABLE virtual void Destroy();
    Q_INVOKABLE virtual void RightClick();
    Q_INVOKABLE virtual void BeforeRefresh() {}
    Q_INVOKABLE virtual void AfterRefresh() {}
    Q_INVOKABLE virtual void ReleaseMembers() {}

    bool lRelease() const { return m_lRelease; }

    xb::Value m_oMenu = xb::Value::null();
    xb::Value m_oHook = xb::Value::null();

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool m_lRelease = false;
};

// The toolbar separator (style 1).
class TWSeparator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Style MEMBER m_nStyle)

public:
    explicit TWSeparator(QWidget* parent = nullptr);
    // Neither virtual nor returning a result, unlike Release of the form and the toolbar, so a
    // caller working by name cannot count on a bool.
    Q_INVOKABLE void Release();
    int m_nStyle = 1;
};

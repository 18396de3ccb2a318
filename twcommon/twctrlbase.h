#pragma once
// The protocol that every control base shares (class library twctrls): the
// error chain, the shortcut menu, Valid with the Validation hook, the change
// hook, Ctrl+0 swallowed, control sources written back and anchoring to the
// container. TWControl carries the state and the behaviour; the TW_CONTROL_*
// macros give each Qt widget subclass the same properties and methods by
// name, so that the platform's events are methods the widget's events call.

#include "twcommon/twanchor.h"
#include "twcommon/twbase.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmenu.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QWidget>

#include "twcommon/twvaluetext.h"

#include <exception>
#include <functional>

// --- services the controls use --------------------------------------------

// Captions come through TWLocalizedText (twvaluetext.h).

// The standard edit bars (Cut, Copy, Paste, Clear, a separator, Select All;
// Undo, Redo and a separator before them when asked) on toMenu; disabling
// conditions are expressions over the asking object named tcObject.
void TWAddEditBars(const xb::Value& toMenu, const QString& tcObject, bool withUndoRedo = false);
// The disabling condition of the editing bars for the asking object.
QString TWEditBarDisabledCondition(const QString& tcObject);

// Control sources. "alias.field" goes to the table engine when a table is
// open under the alias (the table layer installs the access); anything else
// with a point is a memory item: "thisform.prop", "this.prop", a public
// object's property, or a variable through the installed variable access.
using TWFieldReader = std::function<bool(const QString& alias, const QString& field, xb::Value* value)>;
using TWFieldWriter = std::function<bool(const QString& alias, const QString& field, const xb::Value& value)>;
void TWSetFieldAccess(TWFieldReader reader, TWFieldWriter writer);
using TWVariableReader = std::function<bool(const QString& name, xb::Value* value)>;
using TWVariableWriter = std::function<bool(const QString& name, const xb::Value& value)>;
void TWSetVariableAccess(TWVariableReader reader, TWVariableWriter writer);
bool TWReadControlSource(QObject* control, const QString& source, xb::Value* value);
void TWWriteControlSource(QObject* control, const QString& source, const xb::Value& value);

// The widget under the mouse pointer (replaceable for a display without a
// pointer).
using TWPointerLocator = std::function<QWidget*()>;
void TWSetPointerLocator(TWPointerLocator locator);
QWidget* TWWidgetUnderPointer();

// Event boundary: platform events run inside Qt's event handlers, which
// exceptions must not cross. An error the event raised goes to the object's
// Error; a cancel or an unwind to a return point is kept and carried on by
// the next frame that can (the modal loop of a form rethrows it).
void TWRunEvent(QObject* self, const QString& event, const std::function<void()>& body);
// The same for code that runs on behalf of a caller (creation of a form):
// an error goes to the object's Error, a cancel or unwind goes on up.
void TWCallEvent(QObject* self, const QString& event, const std::function<void()>& body);
// The modal loops of forms, innermost last: an unwind caught at an event
// boundary ends the innermost one, whose form then rethrows it.
void TWPushModalLoop(QEventLoop* loop);
void TWPopModalLoop(QEventLoop* loop);
bool TWHasPendingUnwind();
void TWRethrowPendingUnwind();
void TWDiscardPendingUnwind();

// Refresh of every control below root that has one (forms, toolbars, pages).
void TWRefreshMembers(QObject* root);

// Init of every object below root that has one, members before their
// containers, each once.
void TWInitMembers(QObject* root);

// Can dialogs be shown to a user (TWUserCanAnswer: a display, not offscreen
// or minimal)? Without one, the dialogs answer as if cancelled or with their
// default.
bool TWCanShowDialogs();

// The platform's font properties on a widget's font (a size of 0 or less
// is left alone).
void TWSetFontName(QWidget* w, const QString& name);
void TWSetFontSize(QWidget* w, double size);

// The pointer that a pointer file names ("dragmove.cur", "hand.cur"): the
// file as found on disk (beside the program, or as the stored path says), or
// the desktop's own pointer of the same meaning for the pointer files the
// program itself names. False when the file is neither.
bool TWPointerCursor(const QString& file, QCursor* cursor);

// A control's accessible name: the caption given, else the name of the
// control (screen readers and accessibility-based tests find it by this).
void TWSetAccessibleName(QWidget* w, const QString& caption);

// --- the protocol -----------------------------------------------------------

class TWControl {
public:
    explicit TWControl(QWidget* self);
    virtual ~TWControl();
    TWControl(const TWControl&) = delete;
    TWControl& operator=(const TWControl&) = delete;

    QWidget* controlWidget() const { return m_self; }
    static TWControl* of(QObject* o);

    // Shared properties (reached by name through the macros).
    xb::Value m_oHook = xb::Value::null();
    xb::Value m_oMenu = xb::Value::null();
    xb::Value m_oException = xb::Value::null();
    bool m_lUseFormShortcutMenu = false;
    bool m_lSkipValidOnFormClose = true;
    QString m_cControlSource;
    int m_nTabIndex = 0;
    // The platform's code of the last key pressed in the control.
    int m_lastKey = 0;

    // Anchoring state.
    bool m_lHandleContainerResize = false;
    QString m_cAnchor;
    int m_nContainerHeight = 0;
    int m_nContainerWidth = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;
    int m_nTop = 0;
    int m_nLeft = 0;
    bool m_lResetAnchoring = false;

    // The shared behaviour.
    QString controlError(int tnError, const QString& tcMethod, int tnLine);
    void controlShowMenu();
    // Valid: the shared tests, then Validation.
    xb::Value controlValid();
    // The shared tests alone (cancelling button, closing form, failed field
    // rule): true with the answer when one of them decides.
    bool sharedValidTests(xb::Value* answer);
    bool controlKeyPress(int tnKeyCode, int tnShiftAltCtrl);
    void controlRelease();
    void controlDestroy();
    void controlInit();
    void updateControlSource();

    // Anchoring.
    QWidget* anchorContainer() const;
    void resetAnchoring(QObject* toParent);
    void handleContainerResize(QObject* container = nullptr);
    bool lResetAnchoringValue() const { return m_resetIsTrigger ? false : m_lResetAnchoring; }
    void setLResetAnchoringValue(bool v);

    // Geometry in the platform's names.
    int twTop() const { return m_self->y(); }
    int twLeft() const { return m_self->x(); }
    int twWidth() const { return m_self->width(); }
    int twHeight() const { return m_self->height(); }
    void twSetTop(int v) { m_self->move(m_self->x(), v); }
    void twSetLeft(int v) { m_self->move(v, m_self->y()); }
    void twSetWidth(int v) { m_self->resize(qMax(0, v), m_self->height()); }
    void twSetHeight(int v) { m_self->resize(m_self->width(), qMax(0, v)); }
    // The container or form that holds the control (the widgets Qt puts
    // between them, such as a page frame's stack, passed over).
    xb::Value twParent() const;
    bool twVisible() const { return !m_self->isHidden(); }
    void twSetVisible(bool v) { m_self->setVisible(v); }
    bool twTabStop() const { return m_self->focusPolicy() & Qt::TabFocus; }
    void twSetTabStop(bool v);

    // The value of a data control and its change events.
    virtual xb::Value controlValue() const { return xb::Value(); }
    virtual void setControlValue(const xb::Value&) {}
    // Whether the control's value may be edited (for the edit bars).
    virtual bool controlReadOnly() const { return false; }

    // Hooks behind the macros' methods; subclasses of a base redefine the
    // Q_INVOKABLE methods instead.
    virtual void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject);
    virtual xb::Value validationHook() { return xb::Value(true); }
    virtual xb::Value validHook() { return controlValid(); }
    virtual void beforeChangeHook() {}
    virtual bool keyHook(int tnKeyCode, int tnShiftAltCtrl) { return controlKeyPress(tnKeyCode, tnShiftAltCtrl); }
    virtual void initHook() { controlInit(); }
    virtual void destroyHook() { controlDestroy(); }
    virtual bool anchoringAllowed() const { return true; }

    // Qt event plumbing used by TW_CONTROL_EVENTS.
    bool dispatchKey(QKeyEvent* e);
    void dispatchFocusOut(QFocusEvent* e);
    void dispatchRightClick();
    // A data control shown loads its value from its control source.
    void dispatchShow();
    // Raise InteractiveChange / ProgrammaticChange by name.
    void raiseChange(bool interactive);

    // Init has run (it runs once, whoever calls it first).
    bool m_initDone = false;

protected:
    bool m_resetIsTrigger = false;

private:
    friend void TWInitMembers(QObject* root);
    QWidget* m_self;
    QPointer<QWidget> m_boundContainer;
    QObject* m_anchorFilter = nullptr;
    bool m_inValid = false;
};

// Properties every control base has.
#define TW_CONTROL_PROPERTIES                                                                                        \
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)                                                     \
    Q_PROPERTY(xb::Value oHook MEMBER m_oHook)                                                                       \
    Q_PROPERTY(xb::Value oMenu MEMBER m_oMenu)                                                                       \
    Q_PROPERTY(bool lUseFormShortcutMenu MEMBER m_lUseFormShortcutMenu)                                              \
    Q_PROPERTY(xb::Value oException MEMBER m_oException)                                                             \
    Q_PROPERTY(int Top READ twTop WRITE twSetTop)                                                                    \
    Q_PROPERTY(int Left READ twLeft WRITE twSetLeft)                                                                 \
    Q_PROPERTY(int Width READ twWidth WRITE twSetWidth)                                                              \
    Q_PROPERTY(int Height READ twHeight WRITE twSetHeight)                                                           \
    Q_PROPERTY(bool Visible READ twVisible WRITE twSetVisible)                                                       \
    Q_PROPERTY(bool TabStop READ twTabStop WRITE twSetTabStop)                                                       \
    Q_PROPERTY(int TabIndex MEMBER m_nTabIndex)                                                                      \
    Q_PROPERTY(xb::Value Parent READ twParent)                                                                       \
                                                                                                                     \
public:                                                                                                              \
    Q_INVOKABLE virtual QString Error(int tnError, const QString& tcMethod, int tnLine)                              \
    {                                                                                                                \
        return controlError(tnError, tcMethod, tnLine);                                                              \
    }                                                                                                                \
    Q_INVOKABLE virtual void ShowMenu() { controlShowMenu(); }                                                       \
    Q_INVOKABLE virtual void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject)                          \
    {                                                                                                                \
        shortcutMenuBars(toMenu, tcObject);                                                                          \
    }                                                                                                                \
    Q_INVOKABLE virtual void RightClick() { ShowMenu(); }                                                            \
    Q_INVOKABLE virtual void Release() { controlRelease(); }                                                         \
    Q_INVOKABLE virtual void Destroy() { destroyHook(); }                                                            \
    Q_INVOKABLE virtual void Init()                                                                                  \
    {                                                                                                                \
        if (!m_initDone) {                                                                                           \
            m_initDone = true;                                                                                       \
            initHook();                                                                                              \
        }                                                                                                            \
    }                                                                                                                \
                                                                                                                     \
private:

// Anchoring to the container.
#define TW_CONTROL_ANCHORING                                                                                         \
    Q_PROPERTY(bool lHandleContainerResize MEMBER m_lHandleContainerResize)                                          \
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)                                                                     \
    Q_PROPERTY(int nContainerHeight MEMBER m_nContainerHeight)                                                       \
    Q_PROPERTY(int nContainerWidth MEMBER m_nContainerWidth)                                                         \
    Q_PROPERTY(int nHeight MEMBER m_nHeight)                                                                         \
    Q_PROPERTY(int nWidth MEMBER m_nWidth)                                                                           \
    Q_PROPERTY(int nTop MEMBER m_nTop)                                                                               \
    Q_PROPERTY(int nLeft MEMBER m_nLeft)                                                                             \
    Q_PROPERTY(bool lResetAnchoring READ lResetAnchoringValue WRITE setLResetAnchoringValue)                         \
                                                                                                                     \
public:                                                                                                              \
    Q_INVOKABLE void HandleContainerResize() { handleContainerResize(); }                                            \
    Q_INVOKABLE void ResetAnchoring(const xb::Value& toParent = xb::Value()) { resetAnchoring(toParent.toObject()); } \
                                                                                                                     \
private:

// Data controls: Valid with its hook, the change hook, keys, the control source.
#define TW_CONTROL_DATA                                                                                              \
    Q_PROPERTY(bool lSkipValidOnFormClose MEMBER m_lSkipValidOnFormClose)                                            \
    Q_PROPERTY(QString ControlSource MEMBER m_cControlSource)                                                        \
    Q_PROPERTY(xb::Value Value READ controlValue WRITE setControlValue)                                              \
                                                                                                                     \
public:                                                                                                              \
    Q_INVOKABLE virtual xb::Value Valid() { return validHook(); }                                                    \
    Q_INVOKABLE virtual xb::Value Validation() { return validationHook(); }                                          \
    Q_INVOKABLE virtual void AnyChange() {}                                                                          \
    Q_INVOKABLE virtual void InteractiveChange()                                                                     \
    {                                                                                                                \
        beforeChangeHook();                                                                                          \
        AnyChange();                                                                                                 \
    }                                                                                                                \
    Q_INVOKABLE virtual void ProgrammaticChange()                                                                    \
    {                                                                                                                \
        beforeChangeHook();                                                                                          \
        AnyChange();                                                                                                 \
    }                                                                                                                \
    Q_INVOKABLE virtual bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) { return keyHook(tnKeyCode, tnShiftAltCtrl); } \
    Q_INVOKABLE virtual void UpdateControlSource() { updateControlSource(); }                                        \
                                                                                                                     \
private:

// Change events and keys of controls that are not full data controls.
#define TW_CONTROL_CHANGE                                                                                            \
public:                                                                                                              \
    Q_INVOKABLE virtual void AnyChange() {}                                                                          \
    Q_INVOKABLE virtual void InteractiveChange() { AnyChange(); }                                                    \
    Q_INVOKABLE virtual void ProgrammaticChange() { AnyChange(); }                                                   \
                                                                                                                     \
private:

// The Qt events that raise the platform's events.
#define TW_CONTROL_EVENTS(Base)                                                                                      \
protected:                                                                                                           \
    void contextMenuEvent(QContextMenuEvent* e) override                                                             \
    {                                                                                                                \
        e->accept();                                                                                                 \
        dispatchRightClick();                                                                                        \
    }                                                                                                                \
    void keyPressEvent(QKeyEvent* e) override                                                                        \
    {                                                                                                                \
        if (!dispatchKey(e))                                                                                         \
            Base::keyPressEvent(e);                                                                                  \
    }                                                                                                                \
    void focusOutEvent(QFocusEvent* e) override                                                                      \
    {                                                                                                                \
        Base::focusOutEvent(e);                                                                                      \
        dispatchFocusOut(e);                                                                                         \
    }                                                                                                                \
    void showEvent(QShowEvent* e) override                                                                           \
    {                                                                                                                \
        Base::showEvent(e);                                                                                          \
        dispatchShow();                                                                                              \
    }                                                                                                                \
                                                                                                                     \
private:

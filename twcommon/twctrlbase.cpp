/*
 * Holds what the controls share: the edit bars of menus, access to control sources, the running of
 * events and the following of a container's resize. Key, focus-out and right-click events call the
 * object's own method by name inside TWRunEvent. An error there goes to the object's Error event,
 * while a cancel or a return to a point is parked and carried on from one modal loop to the next.
 * Field, variable and pointer access go through replaceable functions. For anchoring, controlInit
 * must record a baseline before a resize can be worked out from it.
 */
#include "twcommon/twctrlbase.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QPixmap>

#include "platform/os/paths.h"
#include <QTimer>

using xb::Value;

// --- captions and edit bars ---------------------------------------------------

QString TWEditBarDisabledCondition(const QString& tcObject)
{
    // Both places take the same name: oBox gives "!oBox.Enabled .OR. oBox.ReadOnly". The result is
    // text for the menu to evaluate, not a state read now.
    return QStringLiteral("!%1.Enabled .OR. %1.ReadOnly").arg(tcObject);
}

namespace {

// The last member is set for the bars that change the text; Copy and Select All stay usable in a
// read-only control.
struct EditBar {
    const char* id;
    const char* text;
    const char* systemBar;
    bool disabledWhenReadOnly;
};

void addBar(QObject* menu, const EditBar& b, const QString& tcObject)
{
    const QString bar = QString::fromLatin1(b.systemBar);
    // The method is called by name, so the arguments must keep this order. The disabling condition
    // is either text or a plain false, and the system bar is passed in both of the last two
    // places.
    xb::callMethod(menu, u"AddMenuBar",
                   {Value(TWLocalizedText(QString::fromLatin1(b.id), QString::fromLatin1(b.text))), Value(QString()),
                    Value(QString()), Value(0), Value(false),
                    b.disabledWhenReadOnly ? Value(TWEditBarDisabledCondition(tcObject)) : Value(false), Value(false),
                    Value(bar), Value(bar)});
}

} // namespace

// A value that holds no object adds nothing. The object name is used only in the disabling
// conditions.
void TWAddEditBars(const Value& toMenu, const QString& tcObject, bool withUndoRedo)
{
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    static const EditBar undo[] = {
        {"MENU_UNDO", "\\<Undo", "_med_undo", true},
        {"MENU_REDO", "Re\\<do", "_med_redo", true},
    };
    static const EditBar edit[] = {
        {"MENU_CUT", "Cu\\<t", "_med_cut", true},
        {"MENU_COPY", "\\<Copy", "_med_copy", false},
        {"MENU_PASTE", "\\<Paste", "_med_paste", true},
        {"MENU_CLEAR", "Cle\\<ar", "_med_clear", true},
    };
    static const EditBar selectAll = {"MENU_SELECT_ALL", "Se\\<lect All", "_med_slcta", false};
    if (withUndoRedo) {
        for (const EditBar& b : undo)
            addBar(menu, b, tcObject);
        xb::callMethod(menu, u"AddMenuSeparator");
    }
    for (const EditBar& b : edit)
        addBar(menu, b, tcObject);
    xb::callMethod(menu, u"AddMenuSeparator");
    addBar(menu, selectAll, tcObject);
}

// --- control sources --------------------------------------------------------------

namespace {

// These four hold the installed access functions. As function-local statics they are created on
// first use, so installing one early does not depend on the order in which globals are built. They
// are empty until set, and callers test for that.
TWFieldReader& fieldReader()
{
    static TWFieldReader r;
    return r;
}
TWFieldWriter& fieldWriter()
{
    static TWFieldWriter w;
    return w;
}
TWVariableReader& variableReader()
{
    static TWVariableReader r;
    return r;
}
TWVariableWriter& variableWriter()
{
    static TWVariableWriter w;
    return w;
}

QObject* childByName(QObject* parent, const QString& name)
{
    // Direct children only, without regard to case; the first match wins.
    for (QObject* c : parent->children()) {
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// The object that holds the last part of a dotted memory name, or nullptr
// when the name is no object path.
QObject* memoryOwner(QObject* control, const QStringList& parts)
{
    if (parts.size() < 2)
        return nullptr;
    const QString first = parts.first().toLower();
    QObject* o = nullptr;
    if (first == QLatin1String("thisform"))
        o = TWFormOf(control);
    else if (first == QLatin1String("this"))
        o = control;
    else
        o = TWPublicObject(parts.first());
    // Only the middle parts are walked; the last is left to the caller. For "Thisform.oData.cName"
    // the loop runs once and returns oData. A property holding an object goes before a child of
    // the same name, and a step that finds nothing ends the walk with null.
    for (int i = 1; o && i < parts.size() - 1; ++i) {
        if (xb::hasProperty(o, parts[i]) && xb::getProperty(o, parts[i]).isObject())
            o = xb::getProperty(o, parts[i]).toObject();
        else
            o = childByName(o, parts[i]);
    }
    return o;
}

} // namespace

// Both functions are replaced together. Each must return true only for a name it has dealt with,
// since false sends the lookup on to object paths and variables.
void TWSetFieldAccess(TWFieldReader reader, TWFieldWriter writer)
{
    fieldReader() = std::move(reader);
    fieldWriter() = std::move(writer);
}

void TWSetVariableAccess(TWVariableReader reader, TWVariableWriter writer)
{
    variableReader() = std::move(reader);
    variableWriter() = std::move(writer);
}

// Tries a table field, then an object path, then a variable. False means that none of them
// supplied a value.
bool TWReadControlSource(QObject* control, const QString& source, Value* value)
{
    const QString s = source.trimmed();
    // For "customer.name" the dot is at 8, which gives the alias "customer" and the field "name".
    // Only the first dot splits, and a leading dot rules out a field.
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot > 0 && fieldReader() && fieldReader()(s.left(dot), s.mid(dot + 1), value))
        return true;
    const QStringList parts = s.split(QLatin1Char('.'));
    if (QObject* owner = memoryOwner(control, parts); owner && xb::hasProperty(owner, parts.last())) {
        *value = xb::getProperty(owner, parts.last());
        return true;
    }
    return variableReader() && variableReader()(s, value);
}

void TWWriteControlSource(QObject* control, const QString& source, const Value& value)
{
    const QString s = source.trimmed();
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot > 0 && fieldWriter() && fieldWriter()(s.left(dot), s.mid(dot + 1), value))
        return;
    const QStringList parts = s.split(QLatin1Char('.'));
    // Unlike reading, writing does not check that the owner has the property: once an owner is
    // found, the variables are not tried.
    if (QObject* owner = memoryOwner(control, parts)) {
        xb::setProperty(owner, parts.last(), value);
        return;
    }
    if (variableWriter() && variableWriter()(s, value))
        return;
    // A name nobody takes is an error here, where reading just returns false, so callers must
    // expect the throw.
    throw xb::Error(xb::err::VariableNotFound, s);
}

bool TWCanShowDialogs()
{
    return TWUserCanAnswer();
}

// --- fonts ----------------------------------------------------------------------

void TWSetFontName(QWidget* w, const QString& name)
{
    // The current font is copied and changed, so its other attributes survive.
    QFont f = w->font();
    f.setFamily(name);
    w->setFont(f);
}

void TWSetFontSize(QWidget* w, double size)
{
    // Qt accepts only point sizes above zero; other values leave the font as it is.
    if (size <= 0)
        return;
    QFont f = w->font();
    f.setPointSizeF(size);
    w->setFont(f);
}

// --- pointer files ---------------------------------------------------------------

bool TWPointerCursor(const QString& file, QCursor* cursor)
{
    const QString name = file.trimmed();
    if (name.isEmpty())
        return false;
    // The name is looked up as given first, then from the program folder.
    for (const QString& candidate : {xb::resolvePath(name), xb::resolvePath(name, xb::programFolder())}) {
        if (!QFileInfo(candidate).isFile())
            continue;
        // A file that exists but cannot be read as an image still counts as found and gives the
        // drag-move shape.
        const QPixmap image(candidate);
        *cursor = image.isNull() ? QCursor(Qt::DragMoveCursor) : QCursor(image);
        return true;
    }
    struct Known {
        const char* file;
        Qt::CursorShape shape;
    };
    static const Known known[] = {
        {"dragmove.cur", Qt::DragMoveCursor},
        {"nodrop01.cur", Qt::ForbiddenCursor},
        {"hand.cur", Qt::PointingHandCursor},
    };
    for (const Known& k : known) {
        if (name.compare(QLatin1String(k.file), Qt::CaseInsensitive) == 0) {
            *cursor = QCursor(k.shape);
            return true;
        }
    }
    return false;
}

void TWSetAccessibleName(QWidget* w, const QString& caption)
{
    // Hot key marks are taken out, so "\<Save" is announced as "Save". A caption that is blank
    // after that gives way to the object name.
    QString name = caption;
    name.remove(QStringLiteral("\\<"));
    name.remove(QLatin1Char('&'));
    w->setAccessibleName(name.trimmed().isEmpty() ? w->objectName() : name.trimmed());
}

// --- pointer --------------------------------------------------------------------

namespace {
TWPointerLocator& pointerLocator()
{
    static TWPointerLocator l;
    return l;
}
} // namespace

void TWSetPointerLocator(TWPointerLocator locator)
{
    pointerLocator() = std::move(locator);
}

QWidget* TWWidgetUnderPointer()
{
    // An installed locator replaces the real pointer entirely, even when it returns null.
    if (pointerLocator())
        return pointerLocator()();
    return QApplication::widgetAt(QCursor::pos());
}

// --- event boundary ---------------------------------------------------------------

namespace {
// Exceptions must not travel through Qt's event dispatch, so an unwind waits here until code
// outside the loop picks it up. There is one slot: a later unwind replaces an earlier one.
std::exception_ptr& pendingUnwind()
{
    static std::exception_ptr p;
    return p;
}

// Innermost loop last. The guarded pointers turn null when a loop is destroyed without being
// popped, so nulls are cleared before the last entry is used.
QList<QPointer<QEventLoop>>& modalLoops()
{
    static QList<QPointer<QEventLoop>> loops;
    return loops;
}

} // namespace

void TWPushModalLoop(QEventLoop* loop)
{
    modalLoops().append(loop);
}

void TWPopModalLoop(QEventLoop* loop)
{
    modalLoops().removeAll(loop);
    modalLoops().removeAll(nullptr);
}

// Only xb::Error is handled; a cancel or a return to a point passes through to the caller. The
// Error event may itself let an xb::Error out again, which TWRunEvent catches.
void TWCallEvent(QObject* self, const QString& event, const std::function<void()>& body)
{
    try {
        body();
    } catch (const xb::Error& e) {
        xb::sendToErrorEvent(self, e, event, e.line);
    }
}

// The boundary for code called from Qt: a caller gets control back after an error, a cancel or a
// return to a point, and is not told which happened.
void TWRunEvent(QObject* self, const QString& event, const std::function<void()>& body)
{
    try {
        TWCallEvent(self, event, body);
        return;
    } catch (const xb::Error& e) {
        // The object had no Error event to take it.
        qWarning().noquote() << "unhandled error in" << event << ":" << e.message();
        return;
    } catch (const xb::CancelExecution&) {
        // current_exception keeps the exception alive after this handler ends.
        pendingUnwind() = std::current_exception();
    } catch (const xb::ReturnToPoint&) {
        pendingUnwind() = std::current_exception();
    }
    modalLoops().removeAll(nullptr);
    if (!modalLoops().isEmpty()) {
        // Only the innermost loop is ended. If the code that ran it rethrows, the next TWRunEvent
        // further out parks the unwind again and ends the next loop, so two nested dialogs close
        // one after the other.
        modalLoops().last()->quit();
        return;
    }
    // Outside any modal loop the event loop itself is where the unwind
    // ends: a return point goes back to waiting for events, a cancel ends
    // the program.
    std::exception_ptr p = std::exchange(pendingUnwind(), nullptr);
    // An exception pointer cannot be asked for its type, so it is thrown again just to tell a
    // cancel from the rest.
    try {
        std::rethrow_exception(p);
    } catch (const xb::CancelExecution&) {
        QCoreApplication::exit(1);
    } catch (...) {
    }
}

bool TWHasPendingUnwind()
{
    return bool(pendingUnwind());
}

// For use once a modal loop has returned: it carries on the unwind that ended the loop. The slot
// is emptied before the throw, so one unwind is not raised twice; with nothing parked the call
// simply returns.
void TWRethrowPendingUnwind()
{
    if (std::exception_ptr p = std::exchange(pendingUnwind(), nullptr))
        std::rethrow_exception(p);
}

void TWDiscardPendingUnwind()
{
    pendingUnwind() = nullptr;
}

// Works from the inside out and leaves the root itself alone. Each refresh has its own event
// boundary, so a failing member does not keep the others from being refreshed.
void TWRefreshMembers(QObject* root)
{
    for (QObject* c : root->children()) {
        TWRefreshMembers(c);
        if (TWControl::of(c) && xb::hasMethod(c, u"Refresh"))
            TWRunEvent(c, QStringLiteral("Refresh"), [c] { xb::callMethod(c, u"Refresh"); });
    }
}

void TWInitMembers(QObject* root)
{
    if (!root)
        return;
    // The list is copied because an Init may add or remove children; children added meanwhile are
    // not visited by this loop.
    const QObjectList children = root->children();
    for (QObject* c : children) {
        // Depth first, so a container's Init finds its members initialized.
        TWInitMembers(c);
        if (TWControl* ctl = TWControl::of(c)) {
            // Members without an Init of their own (the buttons of an option
            // group) have nothing to run.
            if (!ctl->m_initDone && xb::hasMethod(c, u"Init"))
                TWCallEvent(c, QStringLiteral("Init"), [c] { xb::callMethod(c, u"Init"); });
        } else if (!c->isWidgetType() && c->inherits("TWCustom") && xb::hasMethod(c, u"Init")
                   && !c->property("_twInitDone").toBool()) {
            // Such objects have no TWControl flag, so a dynamic property marks them. It is set
            // before the call, so a nested pass started by Init does not run Init a second time.
            c->setProperty("_twInitDone", true);
            TWCallEvent(c, QStringLiteral("Init"), [c] { xb::callMethod(c, u"Init"); });
        }
    }
}

// --- TWControl ---------------------------------------------------------------------

namespace {

// Forwards the container's resize to the bound control before the
// container's own resize code runs.
class AnchorFilter : public QObject {
public:
    AnchorFilter(TWControl* control, QObject* parent) : QObject(parent), m_control(control) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Qt sends the resize event after the widget has taken its new size, so the handler can
        // read that size from the container.
        if (e->type() == QEvent::Resize)
            m_control->handleContainerResize(watched);
        // False lets the container handle the event as usual.
        return false;
    }

private:
    TWControl* m_control;
};

} // namespace

TWControl::TWControl(QWidget* self) : m_self(self)
{
    // The control takes the place after its sibling controls: with two already in the parent it
    // gets 3. The parent must be set by then, so the Qt base has to be constructed before this
    // one.
    int n = 1;
    if (QObject* p = self->parent()) {
        for (QObject* c : p->children())
            if (c != self && of(c))
                ++n;
    }
    m_nTabIndex = n;
}

TWControl::~TWControl()
{
    if (m_boundContainer && m_anchorFilter)
        m_boundContainer->removeEventFilter(m_anchorFilter);
    // The filter was created without a parent, so the control owns it.
    delete m_anchorFilter;
}

TWControl* TWControl::of(QObject* o)
{
    // Casts sideways from an object's Qt base to its control base. Null or an object that is no
    // control gives null, so the result also serves as a test.
    return dynamic_cast<TWControl*>(o);
}

QString TWControl::controlError(int tnError, const QString& tcMethod, int tnLine)
{
    // A control has no state text: column 13 of the record stays empty.
    return TWHandleError(m_self, tnError, tcMethod, tnLine, QString(), m_oException).answer;
}

void TWControl::controlShowMenu()
{
    QObject* form = TWFormOf(m_self);
    TWShowObjectMenu(m_self, m_oMenu, m_oHook, m_lUseFormShortcutMenu, form);
}

void TWControl::shortcutMenuBars(const Value&, const QString&) {}

Value TWControl::controlValid()
{
    Value answer;
    // The object's own Validation runs only when none of the shared tests has settled the answer.
    if (sharedValidTests(&answer))
        return answer;
    return xb::callMethod(m_self, u"Validation");
}

// Returns true when it has filled in the answer. The tests run in order: a cancelling button under
// the pointer, a form being released, a failed field rule.
bool TWControl::sharedValidTests(Value* answer)
{
    // Leaving towards a cancelling button: no validation.
    for (QWidget* w = TWWidgetUnderPointer(); w; w = w->parentWidget()) {
        const bool isCancel = (xb::hasProperty(w, u"Cancel") && xb::getProperty(w, u"Cancel").isLogical()
                               && xb::getProperty(w, u"Cancel").toBool())
            || (xb::hasProperty(w, u"lCancel") && xb::getProperty(w, u"lCancel").isLogical()
                && xb::getProperty(w, u"lCancel").toBool());
        if (isCancel) {
            *answer = Value(true);
            return true;
        }
        // The climb ends at the first control or window, after that widget has itself been tested.
        // Helper widgets inside a button are thus traced to the button, but no further.
        if (of(w) || w->isWindow())
            break;
    }
    QObject* form = TWFormOf(m_self);
    if (m_lSkipValidOnFormClose && form && xb::hasProperty(form, u"ReleaseType")
        && xb::getProperty(form, u"ReleaseType").toDouble() > 0) {
        *answer = Value(true);
        return true;
    }
    if (form && xb::hasProperty(form, u"lFieldRuleFailed")) {
        const Value failed = xb::getProperty(form, u"lFieldRuleFailed");
        if (failed.isLogical() && failed.toBool()) {
            // The flag works once: it is cleared here, so the next attempt to leave is validated
            // normally. The answer 0 counts as a refusal in dispatchFocusOut.
            xb::setProperty(form, u"lFieldRuleFailed", Value(false));
            *answer = Value(0);
            return true;
        }
    }
    return false;
}

bool TWControl::controlKeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Ctrl+0, whatever Shift and Alt are, is swallowed.
    return tnKeyCode == 48 && (tnShiftAltCtrl & twkey::Ctrl);
}

void TWControl::controlRelease()
{
    // This can be called from one of the control's own methods, so the deletion waits for the
    // event loop. Until then the control is hidden and already gone from its parent's children.
    m_self->hide();
    m_self->setParent(nullptr);
    m_self->deleteLater();
}

void TWControl::controlDestroy()
{
    m_oHook = Value::null();
    m_oMenu = Value::null();
}

void TWControl::controlInit()
{
    // Binds once and may be called again: a control that had no parent at its first call stays
    // unbound, and a later call binds it. TWPage::Activate relies on this.
    if (!m_lHandleContainerResize || !anchoringAllowed() || m_boundContainer)
        return;
    QWidget* container = anchorContainer();
    if (!container)
        return;
    m_boundContainer = container;
    m_anchorFilter = new AnchorFilter(this, nullptr);
    container->installEventFilter(m_anchorFilter);
    // The sizes of this moment become the baseline, so the control must already be in its intended
    // place.
    resetAnchoring(container);
}

void TWControl::updateControlSource()
{
    const QString source = m_cControlSource.trimmed();
    // Names without a dot are not written back from here.
    if (!source.contains(QLatin1Char('.')))
        return;
    const Value value = controlValue();
    Value current;
    // An unchanged value is not written, which spares the source a needless change. When the
    // source cannot be read, the write is still tried.
    if (TWReadControlSource(m_self, source, &current) && current.sameAs(value))
        return;
    TWWriteControlSource(m_self, source, value);
}

QWidget* TWControl::anchorContainer() const
{
    QWidget* p = m_self->parentWidget();
    // A page raises no resize of its own: its members follow the page frame.
    if (p && p->inherits("TWPage")) {
        // The page's direct parent is the inner stacked widget of the tab widget, so the frame is
        // searched for further up.
        for (QWidget* f = p->parentWidget(); f; f = f->parentWidget())
            if (f->inherits("TWPageFrame"))
                return f;
    }
    return p;
}

// Anything that is no widget, null included, means the control's own container. A resize does not
// renew these figures, so successive resizes are measured from the same start and not from each
// other.
void TWControl::resetAnchoring(QObject* toParent)
{
    QWidget* container = qobject_cast<QWidget*>(toParent);
    if (!container)
        container = anchorContainer();
    if (!container)
        return;
    m_nContainerHeight = container->height();
    m_nContainerWidth = container->width();
    m_nWidth = m_self->width();
    m_nHeight = m_self->height();
    m_nLeft = m_self->x();
    m_nTop = m_self->y();
}

void TWControl::handleContainerResize(QObject* container)
{
    QWidget* c = qobject_cast<QWidget*>(container ? container : m_boundContainer.data());
    if (!c)
        return;
    TWAnchorBaseline base;
    base.containerHeight = m_nContainerHeight;
    base.containerWidth = m_nContainerWidth;
    base.height = m_nHeight;
    base.width = m_nWidth;
    base.top = m_nTop;
    base.left = m_nLeft;
    const QRect r = TWAnchorGeometry(m_cAnchor, base, m_self->geometry(), c->height(), c->width());
    // A container moved here gets a resize of its own if its size changes, which carries the
    // adjustment on to the controls bound to it.
    if (r != m_self->geometry())
        m_self->setGeometry(r);
}

void TWControl::setLResetAnchoringValue(bool v)
{
    // In trigger mode an assignment takes a new baseline at once, whatever the value, and nothing
    // is stored; otherwise the value is merely kept.
    if (m_resetIsTrigger)
        resetAnchoring(nullptr);
    else
        m_lResetAnchoring = v;
}

Value TWControl::twParent() const
{
    // Qt's helper widgets are skipped, so the parent of a page is its page frame. With no control,
    // form or toolbar above, the direct parent is returned, or null.
    for (QObject* p = m_self->parent(); p; p = p->parent()) {
        if (of(p) || p->inherits("TWForm") || p->inherits("TWToolbar"))
            return Value(p);
    }
    return m_self->parent() ? Value(m_self->parent()) : Value::null();
}

void TWControl::twSetTabStop(bool v)
{
    // Off also stops a click from giving the control the focus, not just the Tab key.
    m_self->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

bool TWControl::dispatchKey(QKeyEvent* e)
{
    const int code = TWKeyCode(e);
    if (code == 0)
        return false;
    // The key is remembered even when the object has no KeyPress method.
    m_lastKey = code;
    if (!xb::hasMethod(m_self, u"KeyPress"))
        return false;
    // True tells the caller not to process the key further. It stays false when KeyPress ends in
    // an error, so the key then takes its normal course.
    bool swallowed = false;
    TWRunEvent(m_self, QStringLiteral("KeyPress"), [&] {
        swallowed = xb::callMethod(m_self, u"KeyPress", {Value(code), Value(TWShiftAltCtrl(e->modifiers()))})
                        .toBool();
    });
    return swallowed;
}

void TWControl::dispatchFocusOut(QFocusEvent* e)
{
    // Valid may open a dialog or move the focus and so cause another focus-out; the flag keeps it
    // from being run inside itself.
    if (m_inValid || !xb::hasMethod(m_self, u"Valid"))
        return;
    // Opening a popup or switching to another window does not count as leaving the control.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    // If Valid ends in an error this default stands, and the value counts as accepted.
    Value result(true);
    m_inValid = true;
    TWRunEvent(m_self, QStringLiteral("Valid"), [&] { result = xb::callMethod(m_self, u"Valid"); });
    m_inValid = false;
    // False and a numeric 0 refuse; true, 1 or a result of another type accept.
    const bool refused = (result.isLogical() && !result.toBool()) || (result.isNumeric() && result.toDouble() == 0);
    // The platform's binding: an accepted value goes to the control source.
    if (!refused && m_cControlSource.contains(QLatin1Char('.')))
        TWRunEvent(m_self, QStringLiteral("Valid"), [this] { updateControlSource(); });
    if (refused) {
        QPointer<QWidget> self(m_self);
        // The focus change is still under way here, so taking the focus back waits for the next
        // turn of the event loop.
        QTimer::singleShot(0, m_self, [self] {
            if (self)
                self->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TWControl::dispatchShow()
{
    const QString source = m_cControlSource.trimmed();
    // Unlike the write on leaving, reading also takes names without a dot, so a plain variable can
    // fill the control.
    if (source.isEmpty() || !xb::hasProperty(m_self, u"ControlSource"))
        return;
    // A source that cannot be read yet (its table not open) leaves the value.
    try {
        Value v;
        if (TWReadControlSource(m_self, source, &v))
            setControlValue(v);
    } catch (const xb::Error&) {
    }
}

void TWControl::dispatchRightClick()
{
    TWRunEvent(m_self, QStringLiteral("RightClick"), [this] { xb::callMethod(m_self, u"RightClick"); });
}

void TWControl::raiseChange(bool interactive)
{
    const auto name = interactive ? u"InteractiveChange" : u"ProgrammaticChange";
    // An object without the method ignores the change.
    if (!xb::hasMethod(m_self, name))
        return;
    TWRunEvent(m_self, interactive ? QStringLiteral("InteractiveChange") : QStringLiteral("ProgrammaticChange"),
               [&] { xb::callMethod(m_self, name); });
}

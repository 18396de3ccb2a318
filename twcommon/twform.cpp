/*
 * Gives forms, dialogs and toolbars a common life cycle and error record. Creation runs Load, then
 * the members, then Init. A modal Show waits in a nested event loop until the form is hidden or
 * destroyed. Release, closing and the destructor lead to Cleanup, with m_lRelease as their shared
 * flag. An error enters through errorEvent, which records it, obtains an answer and either returns
 * that answer or leaves by an exception.
 */
#include "twcommon/twform.h"
#include "twcommon/twcleanup.h"

#include "twcommon/twcontainers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>

using xb::Value;

TW_REGISTER_FORM(TWForm, "twform");
TW_REGISTER_FORM(TWModalDialog, "twdialog");
TW_REGISTER_FORM(TWModalDialogNoTitle, "twdialog");
TW_REGISTER_FORM(TWSplashScreen, "twdialog");
XB_REGISTER_CLASS(TWToolbar, "twform");
XB_REGISTER_CLASS(TWSeparator, "twdialog");

// Matches without regard to case but returns the constant's own spelling, so callers can compare
// with ==. A value that is not text, or a word not in the list, counts as Continue.
QString TWNormalizeFormAnswer(const Value& answer)
{
    if (answer.isText()) {
        const QString a = answer.toString();
        for (const QString& word : {xb::answer::Continue, xb::answer::Retry, xb::answer::Cancel, xb::answer::CloseForm,
                                    xb::answer::Debug}) {
            if (a.compare(word, Qt::CaseInsensitive) == 0)
                return word;
        }
    }
    return xb::answer::Continue;
}

namespace {

// A local static is built on first use, so a setup can be installed even during static
// initialization.
TWSessionSetup& sessionSetup()
{
    static TWSessionSetup s;
    return s;
}

// One row of empty strings means that no error is recorded yet; setError recognizes it and writes
// over it.
xb::ArrayPtr emptyErrorRecord()
{
    auto a = xb::Array::make(1, twerr::Columns);
    a->fill(Value(QString()));
    return a;
}

// A missing property gives the fallback, so objects that carry only some of the names can be read
// too.
Value propertyOr(QObject* o, const char* name, const Value& fallback = Value::null())
{
    const QString n = QString::fromLatin1(name);
    return xb::hasProperty(o, n) ? xb::getProperty(o, n) : fallback;
}

// Leaves for the return point; without one, execution is cancelled.
[[noreturn]] void unwindTo(const QString& point)
{
    if (point.isEmpty())
        throw xb::CancelExecution();
    xb::returnTo(point);
    // Not on the call stack: the frame of the event loop ends the unwind.
    throw xb::ReturnToPoint(point);
}

} // namespace

// Replaces the setup installed before; Load calls it for forms whose m_nDataSession is 2, and an
// empty function turns it off.
void TWSetPrivateSessionSetup(TWSessionSetup setup)
{
    sessionSetup() = std::move(setup);
}

// --- error collection ---------------------------------------------------------

TWErrorCollection::TWErrorCollection(QWidget* owner) : m_aErrorInfo(emptyErrorRecord()), m_owner(owner) {}

// Climbs from the object's parent, not the object itself, to the nearest ancestor with an Error
// method. The owner is the answer when none has one, when the object is null, or when the climb
// reaches the owner.
Value TWErrorCollection::findErrorHandler(const Value& toObject) const
{
    QObject* o = toObject.toObject();
    for (QObject* p = o ? o->parent() : nullptr; p && p != m_owner; p = p->parent()) {
        if (xb::hasMethod(p, u"Error"))
            return Value(p);
    }
    return Value(static_cast<QObject*>(m_owner));
}

// Records an error once while it travels through several methods. With m_lErrorInfoSaved set, a
// further call adds no row and only puts its method name into the last one; errorEvent clears the
// flag, so the next error gets rows of its own.
void TWErrorCollection::setError(const QString& tcMethod, int tnLine, const QString& tcSource, const Value& taError,
                                 const Value& tcProperties)
{
    xb::Array& info = *m_aErrorInfo;
    if (m_lErrorInfoSaved) {
        if (m_nLastError >= 1 && m_nLastError <= info.rows())
            info.at(m_nLastError, twerr::Method) = Value(tcMethod);
        return;
    }
    m_lErrorOccurred = true;
    m_lErrorInfoSaved = true;

    // Accepts a two-dimensional array with one error per row or a flat array holding a single
    // error. Anything else still yields one blank row, so that method, line and time are kept.
    QList<QList<Value>> rows;
    if (xb::ArrayPtr a = taError.toArray()) {
        if (a->isTwoDimensional()) {
            for (int r = 1; r <= a->rows(); ++r)
                rows.append(a->row(r));
        } else {
            rows.append(a->elements());
        }
    }
    if (rows.isEmpty())
        rows.append(QList<Value>{});

    // Two new errors on a fresh record start at row 1 and leave 2 rows; on a record of 3 rows they
    // start at row 4 and leave 5.
    const bool overwrite = info.at(1, twerr::Number).isEmpty() && info.rows() == 1;
    const int first = overwrite ? 1 : info.rows() + 1;
    info.resizeRows(first - 1 + int(rows.size()));
    const QDateTime now = xb::truncateToSecond(QDateTime::currentDateTime());
    for (int i = 0; i < rows.size(); ++i) {
        const int r = first + i;
        // Blanked first because an input row may be shorter than the record. The values set after
        // the copy win over the copied ones.
        for (int c = 1; c <= twerr::Columns; ++c)
            info.at(r, c) = Value(QString());
        for (int c = 1; c <= 7 && c <= rows[i].size(); ++c)
            info.at(r, c) = rows[i][c - 1];
        info.at(r, twerr::Method) = Value(tcMethod);
        info.at(r, twerr::Line) = Value(tnLine);
        const QString message = info.at(r, twerr::Message).toString();
        // A source text that begins with the message would only repeat it and is stored empty. The
        // message must not be empty here, since every string starts with an empty one and each
        // source would be lost.
        const bool sourceIsMessage = !message.isEmpty() && tcSource.startsWith(message);
        info.at(r, twerr::Source) = Value(sourceIsMessage ? QString() : tcSource);
        info.at(r, twerr::DateTime) = Value(now);
        info.at(r, twerr::Properties) = Value(tcProperties.isText() ? tcProperties.toString() : QString());
    }
    m_nLastError = info.rows();
}

// Puts the single blank row back, so the next recorded error goes into row 1 instead of being
// appended.
void TWErrorCollection::resetError()
{
    m_lErrorOccurred = false;
    m_aErrorInfo = emptyErrorRecord();
    m_nLastError = 1;
    m_oException = Value::null();
}

// The owner's own manager goes before the public one. The result may be null, which handleError
// takes as a sign to answer by itself.
QObject* TWErrorCollection::errorManager() const
{
    if (QObject* own = m_oError.toObject())
        return own;
    return TWPublicObject(QStringLiteral("oError"));
}

// Obtains the answer for the last recorded error from the first of three places: the manager's
// ErrorHandler, the global error command if it is not blank, or the message box. Whatever comes
// back is normalized to one of the known answers.
QString TWErrorCollection::handleError()
{
    const xb::Array& info = *m_aErrorInfo;
    // Kept between 1 and the row count, because the index is 1-based and an access outside the
    // record must not happen while an error is being handled.
    const int row = qBound(1, m_nLastError, info.rows());
    const int number = int(info.at(row, twerr::Number).toInt());
    const int line = int(info.at(row, twerr::Line).toInt());
    const QString source = info.at(row, twerr::Source).toString();
    const QString method = m_owner->objectName() + QLatin1Char('.') + info.at(row, twerr::Method).toString();

    // Errors the platform raises while a form is being drawn or left are
    // answered here and neither logged nor shown.
    if (number == 2012 || number == 1967)
        return xb::answer::Continue;

    Value answer;
    QObject* manager = errorManager();
    if (manager && xb::hasMethod(manager, u"ErrorHandler")) {
        answer = xb::callMethod(manager, u"ErrorHandler", {Value(number), Value(method), Value(line)});
    } else {
        xb::ErrorInfo e;
        e.number = Value(number);
        e.message = info.at(row, twerr::Message);
        e.parameter = info.at(row, twerr::Parameter);
        if (!TWGlobalErrorCommand().trimmed().isEmpty())
            answer = TWGlobalErrorCommandAnswer(method, number, line, e);
        else
            answer = TWErrorMessageBoxAnswer(number, method, line, e, source);
    }
    return TWNormalizeFormAnswer(answer);
}

// The first manager that has the property decides, even with a blank value; a blank point then
// makes unwindTo cancel execution. MASTER is used only when neither manager has the property.
QString TWErrorCollection::returnPoint() const
{
    for (QObject* manager : {m_oError.toObject(), TWPublicObject(QStringLiteral("oError"))}) {
        if (manager && xb::hasProperty(manager, u"cReturnToOnCancel"))
            return xb::getProperty(manager, u"cReturnToOnCancel").toString().trimmed();
    }
    return QStringLiteral("MASTER");
}

// Records the error, asks handle for an answer and acts on it. It returns only if the caller is to
// carry on with the answer; CloseForm, and Cancel for the owner's own code, end in an exception.
QString TWErrorCollection::errorEvent(int tnError, const QString& tcMethod, int tnLine,
                                      const std::function<QString()>& handle, const std::function<void()>& release)
{
    QString method = tcMethod;
    int line = tnLine;
    QString source = xb::lastErrorSource();
    xb::ErrorInfo info = xb::lastErrorFor(tnError);
    // A stored exception describes the error better than the arguments. A missing procedure, line,
    // number or message keeps the value gathered above, while a missing source or parameter
    // becomes empty. It is cleared after use so that it cannot describe the next error.
    if (QObject* ex = m_oException.toObject()) {
        method = propertyOr(ex, "Procedure", Value(method)).toString();
        line = int(propertyOr(ex, "LineNo", Value(line)).toInt());
        source = propertyOr(ex, "LineContents", Value(QString())).toString();
        info.number = propertyOr(ex, "ErrorNo", info.number);
        info.message = propertyOr(ex, "Message", info.message);
        info.parameter = propertyOr(ex, "Details");
        m_oException = Value::null();
    }
    setError(method, line, source, Value(info.toArray()), Value());
    // Cleared before the handler runs, so an error raised inside the handler gets its own row.
    m_lErrorInfoSaved = false;

    const QString answer = handle();
    // Read before release(), which may drop the manager that holds the point.
    const QString point = returnPoint();
    if (answer == xb::answer::CloseForm) {
        release();
        unwindTo(point);
    }
    // For "cmdOK.Click" the object part is "cmdOK". If that is not the owner's name, the answer
    // goes back to the member. A method without a dot, or one of the data environment, is treated
    // as the owner's own.
    const QString objectPart = method.section(QLatin1Char('.'), 0, 0);
    if (method.contains(QLatin1Char('.')) && objectPart.compare(m_owner->objectName(), Qt::CaseInsensitive) != 0
        && !method.contains(QLatin1String("DATAENVIRONMENT"), Qt::CaseInsensitive))
        return answer; // the member that passed it on acts on it
    // Unlike CloseForm, this leaves the running code but releases nothing.
    if (answer == xb::answer::Cancel)
        unwindTo(point);
    // Continue, Retry and Debug: the statement guard of the form's own code
    // acts on them.
    return answer;
}

// --- key preview ----------------------------------------------------------------------

namespace {

// Forms see every key before the control that has the focus.
class KeyPreviewFilter : public QObject {
public:
    // Runs for each event in the application, so the cheap tests come first. Returning true stops
    // the key before the focused control gets it.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto w = static_cast<QWidget*>(watched);
        // Only at the first receiver, not again as the key travels to parents.
        if (w != QApplication::focusWidget() && !(QApplication::focusWidget() == nullptr && w->isWindow()))
            return false;
        auto form = qobject_cast<TWForm*>(w->window());
        if (!form || !form->m_lKeyPreview)
            return false;
        auto k = static_cast<QKeyEvent*>(e);
        const int code = TWKeyCode(k);
        // A key without a code goes straight on to the control, and KeyPress is not called.
        if (code == 0)
            return false;
        bool swallowed = false;
        TWRunEvent(form, QStringLiteral("KeyPress"), [&] {
            swallowed = xb::callMethod(form, u"KeyPress", {Value(code), Value(TWShiftAltCtrl(k->modifiers()))}).toBool();
        });
        return swallowed;
    }
};

// Each form constructor calls this, but one filter serves them all; a second one would report each
// key twice. Before the application object exists nothing is installed, and a later form tries
// again.
void installKeyPreview()
{
    static KeyPreviewFilter* filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new KeyPreviewFilter;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

} // namespace

// --- TWForm -------------------------------------------------------------------------------

TWForm::TWForm(QWidget* parent) : QWidget(parent, Qt::Window), TWErrorCollection(this)
{
    // metaObject() is virtual, but inside this constructor it still gives TWForm, so a subclass
    // also starts with that name.
    setObjectName(QString::fromLatin1(metaObject()->className()));
    setWindowTitle(QStringLiteral("Form"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::ClickFocus);
    installKeyPreview();
}

TWForm::~TWForm()
{
    // A Show still waiting in its loop must wake up; it then finds its guarded pointer null and
    // leaves the members alone.
    if (m_modalLoop)
        m_modalLoop->quit();
    // Qualified because the subclass part is already destroyed at this point.
    if (!m_lRelease)
        TWForm::Cleanup();
}

// Load comes before the members so that the tables it opens are there when the controls start. The
// tab order comes last, since Init may still change a TabIndex. The result is false when Init
// refuses or an error was recorded on the way.
bool TWForm::runCreation()
{
    TWCallEvent(this, QStringLiteral("Load"), [this] { Load(); });
    TWInitMembers(this);
    bool ok = false;
    TWCallEvent(this, QStringLiteral("Init"), [&] { ok = Init(); });
    TWApplyTabOrder(this);
    return ok && !m_lErrorOccurred;
}

namespace {

// The controls below parent, each level in TabIndex order (creation order
// among equals), each container followed by its own members.
void collectTabOrder(QWidget* parent, QList<QWidget*>& out)
{
    QList<QWidget*> level;
    for (QObject* c : parent->children())
        if (auto w = qobject_cast<QWidget*>(c); w && !w->isWindow())
            level << w;
    // A widget that is not a control sorts as index 0. It is not listed itself, yet its children
    // are still collected.
    const auto index = [](QWidget* w) {
        const TWControl* ctl = TWControl::of(w);
        return ctl ? ctl->m_nTabIndex : 0;
    };
    // The sort must be stable to keep creation order among equals: indexes 2, 1, 1 come out as the
    // first 1, the second 1, then the 2.
    std::stable_sort(level.begin(), level.end(), [&](QWidget* a, QWidget* b) { return index(a) < index(b); });
    for (QWidget* w : level) {
        if (TWControl::of(w))
            out << w;
        collectTabOrder(w, out); // the members of containers and pages
    }
}

} // namespace

void TWApplyTabOrder(QWidget* root)
{
    QList<QWidget*> order;
    collectTabOrder(root, order);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TWForm::ShowMenu()
{
    TWShowObjectMenu(this, m_oMenu, m_oHook, false, this);
}

namespace {

bool isLabel(QObject* o)
{
    return o->inherits("TWLabel") || qobject_cast<QLabel*>(o);
}

bool isGroup(QObject* o)
{
    return o->inherits("TWContainer") || o->inherits("TWOptionGroup") || o->inherits("TWCommandGroup")
        || o->inherits("TWPage");
}

} // namespace

// Picks the direct child with the lowest TabIndex and goes down into it if it is a page frame or a
// group. Among equal indexes the first child wins. Only that one candidate is followed: when it
// holds nothing that can take the focus, the result is false and its siblings are not tried.
bool TWForm::SetFocusToFirstObject(const Value& toContainer)
{
    QObject* container = toContainer.toObject() ? toContainer.toObject() : this;
    QWidget* best = nullptr;
    qint64 bestIndex = 99999;
    for (QObject* c : container->children()) {
        auto w = qobject_cast<QWidget*>(c);
        if (!w || !xb::hasProperty(w, u"TabIndex") || isLabel(w))
            continue;
        // A page frame stays a candidate whatever its TabStop says, because the focus goes to a
        // control on one of its pages.
        const bool isFrame = qobject_cast<TWPageFrame*>(w) != nullptr;
        if (!isFrame && xb::hasProperty(w, u"TabStop") && !xb::getProperty(w, u"TabStop").toBool())
            continue;
        // isHidden is asked instead of isVisible, because controls of a window not yet shown are
        // not visible without being hidden.
        if (!w->isEnabled() || w->isHidden())
            continue;
        const qint64 index = xb::getProperty(w, u"TabIndex").toInt();
        if (index < bestIndex) {
            best = w;
            bestIndex = index;
        }
    }
    if (!best)
        return false;
    // The page with the lowest PageOrder is brought to the front before the search continues on
    // it, as a control on a page at the back could not take the focus.
    if (auto frame = qobject_cast<TWPageFrame*>(best)) {
        TWPage* page = nullptr;
        int order = 99999;
        for (TWPage* p : frame->pages()) {
            if (p->PageOrder() < order) {
                page = p;
                order = p->PageOrder();
            }
        }
        if (!page)
            return false;
        if (frame->currentWidget() != page)
            frame->setCurrentWidget(page);
        return SetFocusToFirstObject(Value(page));
    }
    if (isGroup(best))
        return SetFocusToFirstObject(Value(best));
    best->setFocus(Qt::OtherFocusReason);
    return true;
}

// Climbs the whole parent chain, so with nested page frames each enclosing page is brought to the
// front. A null object changes nothing.
void TWForm::ActivateObjectPage(const Value& toObject)
{
    for (QObject* o = toObject.toObject(); o && o != this; o = o->parent()) {
        if (auto page = qobject_cast<TWPage*>(o)) {
            if (TWPageFrame* frame = page->frame())
                frame->setCurrentWidget(page);
        }
    }
}

void TWForm::ShortcutMenu(const Value&, const QString&) {}

void TWForm::RefreshForm()
{
    // Drawing is held back while the controls refresh, then the form is
    // drawn once.
    setUpdatesEnabled(false);
    BeforeRefresh();
    TWRefreshMembers(this);
    AfterRefresh();
    setUpdatesEnabled(true);
    update();
}

bool TWForm::Cleanup()
{
    return TWCleanupOnce(m_lRelease, [this] { ReleaseMembers(); }, m_oHook, m_oMenu, m_oError, m_oUtility, m_oMessage);
}

bool TWForm::CalledFromThisClass() const
{
    return xb::calledFrom(this);
}

// The focus can sit in an inner widget of a compound control, so the search climbs to the nearest
// control. The result is null when the focus lies outside the container or on the container
// itself.
Value TWForm::FindActiveControl(const Value& toContainer)
{
    QWidget* container = qobject_cast<QWidget*>(toContainer.toObject());
    if (!container)
        container = this;
    QWidget* focus = focusWidget();
    if (!focus || !container->isAncestorOf(focus))
        return Value::null();
    for (QWidget* w = focus; w && w != container; w = w->parentWidget()) {
        if (TWControl::of(w))
            return Value(static_cast<QObject*>(w));
    }
    return Value::null();
}

void TWForm::GotFocus()
{
    RefreshForm();
}

bool TWForm::Init()
{
    // A form without an icon of its own borrows that of the active window.
    if (!testAttribute(Qt::WA_SetWindowIcon)) {
        QWidget* other = QApplication::activeWindow();
        if (other && other != this)
            setWindowIcon(other->windowIcon());
    }
    setBorderStyle(m_nBorderStyle);

    // An object already set is kept; otherwise the public one is shared, and a new one is made
    // only if its class is registered. When none of these applies the member stays unset.
    if (!m_oUtility.isObject()) {
        if (QObject* u = TWPublicObject(QStringLiteral("oUtility")))
            m_oUtility = Value(u);
        else if (xb::isClassRegistered(QStringLiteral("TWUtility"), QStringLiteral("twutility")))
            m_oUtility = Value(xb::createObject(QStringLiteral("TWUtility"), QStringLiteral("twutility")));
    }
    // Same order as above, but a new manager receives the window title, so the title should be set
    // before Init.
    if (!m_oMessage.isObject()) {
        if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
            m_oMessage = Value(m);
        else if (xb::isClassRegistered(QStringLiteral("TWMessageMgr"), QStringLiteral("twmessage")))
            m_oMessage = Value(xb::createObject(QStringLiteral("TWMessageMgr"), QStringLiteral("twmessage"),
                                                {Value(windowTitle())}));
    }
    Resize();
    return !m_lErrorOccurred;
}

void TWForm::Destroy()
{
    Cleanup();
}

// Opens the tables only when the data environment does not do so itself; a missing AutoOpenTables
// counts as true. The private session is set up first, so that its settings are in force when
// tables are opened.
void TWForm::Load()
{
    if (m_nDataSession == 2 && sessionSetup())
        sessionSetup()(this);
    QObject* de = m_oDataEnvironment.toObject();
    if (!de)
        return;
    if (propertyOr(de, "AutoOpenTables", Value(true)).toBool())
        return;
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (app && xb::hasMethod(app, u"SetDataDirectory"))
        xb::callMethod(app, u"SetDataDirectory", {Value(de)});
    if (xb::hasMethod(de, u"OpenTables"))
        xb::callMethod(de, u"OpenTables");
}

void TWForm::RightClick()
{
    ShowMenu();
}

// Style 1 blocks the caller until the form is hidden or destroyed; any other style shows the form
// and returns at once.
void TWForm::Show(int tnStyle)
{
    TWApplyTabOrder(this); // TabIndex may have changed since the form was made
    if (tnStyle != 1) {
        show();
        return;
    }
    // Must precede show(), since Qt ignores a change of modality on a visible window.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_modalLoop = &loop;
    TWPushModalLoop(&loop);
    // The form may be deleted while the loop runs, so its members are touched afterwards only
    // through this check.
    QPointer<TWForm> self(this);
    // Code run by show() may already have hidden the form. Entering the loop then would wait for a
    // hide that has already happened.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    TWPopModalLoop(&loop);
    if (self) {
        m_modalLoop = nullptr;
        setWindowModality(Qt::NonModal);
    }
    // Comes last, as it may throw: the loop has been popped and the form's state restored by then.
    TWRethrowPendingUnwind();
}

void TWForm::Hide()
{
    hide();
}

// A second call returns false and does nothing. Hiding also ends a modal loop, by way of
// hideEvent.
bool TWForm::Release()
{
    if (m_lRelease)
        return false;
    Cleanup();
    hide();
    // The form may be on the call stack (a button's Click released it).
    deleteLater();
    return true;
}

// Returning true swallows the key. The menu needs exactly Shift, whereas code 48 is caught
// whenever Ctrl is down, with or without other modifiers.
bool TWForm::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == twkey::ShiftF10 && tnShiftAltCtrl == twkey::Shift) {
        ShowMenu();
        return true;
    }
    return tnKeyCode == 48 && (tnShiftAltCtrl & twkey::Ctrl);
}

// Each style except 3 asks for a fixed-size window. Changing window flags hides a visible window,
// so it is shown again, and nothing happens when the flags stay the same.
void TWForm::setBorderStyle(int style)
{
    m_nAppliedBorderStyle = style;
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::MSWindowsFixedSizeDialogHint, style != 3);
    if (f != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(f);
        if (wasVisible)
            show();
    }
}

// A close request from the window system gives 1, a call to close() from code gives 2. The type is
// set before Cleanup, so that code run there can read it.
void TWForm::closeEvent(QCloseEvent* e)
{
    // Closed by the user or by the end of the application.
    m_nReleaseType = e->spontaneous() ? 1 : 2;
    e->accept();
    Cleanup();
    deleteLater();
}

// Whatever hides the form ends the modal wait: Hide, Release or a close. After Hide the form still
// exists, and the caller of Show can read its values.
void TWForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (m_modalLoop)
        m_modalLoop->quit();
}

void TWForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    TWRunEvent(this, QStringLiteral("Resize"), [this] { Resize(); });
}

void TWForm::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    TWRunEvent(this, QStringLiteral("RightClick"), [this] { RightClick(); });
}

void TWForm::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    TWRunEvent(this, QStringLiteral("GotFocus"), [this] { GotFocus(); });
}

// --- dialogs ---------------------------------------------------------------------------------

TWModalDialog::TWModalDialog(QWidget* parent) : TWForm(parent)
{
    // CustomizeWindowHint turns off the default title bar hints, so the title and close button
    // have to be asked for explicitly.
    setWindowFlags((windowFlags() | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                    | Qt::WindowCloseButtonHint)
                   & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
}

void TWModalDialog::Show(int tnStyle)
{
    Q_UNUSED(tnStyle);
    // The requested style is ignored, so a dialog blocks its caller even when Show is called with
    // 0.
    TWForm::Show(1);
}

TWModalDialogNoTitle::TWModalDialogNoTitle(QWidget* parent) : TWModalDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

TWSplashScreen::TWSplashScreen(QWidget* parent) : TWForm(parent) {}

bool TWSplashScreen::Init()
{
    // Set before the base Init, whose setBorderStyle starts from the current flags and changes
    // just one of them, so the missing frame survives.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    return TWForm::Init();
}

// --- toolbar -----------------------------------------------------------------------------------

TWToolbar::TWToolbar(QWidget* parent) : QToolBar(parent), TWErrorCollection(this)
{
    setObjectName(QString::fromLatin1(metaObject()->className()));
    setWindowTitle(QStringLiteral("Toolbar1"));
}

TWToolbar::~TWToolbar()
{
    if (!m_lRelease)
        TWToolbar::Cleanup();
}

void TWToolbar::ShowMenu()
{
    // A form passes itself as the last argument; a toolbar passes the form it belongs to.
    TWShowObjectMenu(this, m_oMenu, m_oHook, false, TWFormOf(this));
}

void TWToolbar::ShortcutMenu(const Value&, const QString&) {}

void TWToolbar::RefreshForm()
{
    // Drawing is held back for the whole window, not just the toolbar. Enabling it again makes Qt
    // repaint, so no separate update is needed.
    QWidget* w = window();
    w->setUpdatesEnabled(false);
    BeforeRefresh();
    TWRefreshMembers(this);
    AfterRefresh();
    w->setUpdatesEnabled(true);
}

bool TWToolbar::Cleanup()
{
    return TWCleanupOnce(m_lRelease, [this] { ReleaseMembers(); }, m_oHook, m_oError, m_oMenu);
}

// Works like the form's Release: one effective call, and deletion is deferred because a button on
// the toolbar may have started it.
bool TWToolbar::Release()
{
    if (m_lRelease)
        return false;
    Cleanup();
    hide();
    deleteLater();
    return true;
}

void TWToolbar::Destroy()
{
    // Hidden first, so the toolbar is not drawn while its members are being released.
    hide();
    Cleanup();
}

void TWToolbar::RightClick()
{
    ShowMenu();
}

void TWToolbar::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    TWRunEvent(this, QStringLiteral("RightClick"), [this] { RightClick(); });
}

void TWToolbar::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The platform's own action on a double-click is stopped.
    e->accept();
    TWRunEvent(this, QStringLiteral("DblClick"), [this] { DblClick(); });
}

TWSeparator::TWSeparator(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(6);
}

// Deletion waits for the event loop, but detaching takes the separator out of its parent's
// children at once. It is hidden before that, because a widget without a parent counts as a
// window.
void TWSeparator::Release()
{
    hide();
    setParent(nullptr);
    deleteLater();
}

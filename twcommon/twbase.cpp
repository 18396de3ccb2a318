/*
 * Keeps process-wide state (public objects, bound menu names, the error command, its runner and
 * the message box) in one struct, and builds the error, menu and release handling of TWCustom and
 * TWTimer on it. An error enters through an object's Error method and reaches TWHandleError, which
 * takes the answer from the first available of the form's handler, the public oError, the global
 * command and the message box. Release, Destroy and the destructors lead to Cleanup, which hands
 * the m_lRelease flag to TWCleanupOnce. The shared state has no lock, so it must be used from one
 * thread.
 */
#include "twcommon/twbase.h"
#include "twcommon/twcleanup.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtDebug>

using xb::Value;

// --- pluggable displays and hooks ------------------------------------------

namespace {
// An empty function member selects a default: without messageBox the built-in box is used, and
// without globalErrorRunner the global command is answered with Continue. The keys of both hashes
// are upper case, so lookups must fold the name first.
struct Hooks {
    TWErrorMessageBox messageBox;
    QString globalErrorCommand;
    TWGlobalErrorRunner globalErrorRunner;
    QHash<QString, Value> publics;
    QHash<QString, Value> boundNames;
    QString mainWindowCaption;
};
Hooks& hooks()
{
    // Built on the first call, so code that runs during the static initialisation of another
    // source can already register here.
    static Hooks h;
    return h;
}

// Empty leaves the decision to the display; a stored value wins in TWUserCanAnswer, even when it
// is false.
std::optional<bool>& canAnswerOverride()
{
    static std::optional<bool> v;
    return v;
}

// Without a display the question cannot be asked: the error is written to
// the diagnostic output and the program goes on ("No").
int defaultMessageBox(const QString& text, const QString& title)
{
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(text, title);
        return 7;
    }
    // askMessageBox separates its lines with carriage returns; they become line feeds here so that
    // Qt breaks the text.
    QMessageBox box(QMessageBox::Critical, title, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return 6;
    case QMessageBox::Cancel:
        return 2;
    default:
        return 7;
    }
}
} // namespace

bool TWUserCanAnswer()
{
    if (canAnswerOverride())
        return *canAnswerOverride();
    const QString p = QGuiApplication::platformName();
    // Widgets need a QApplication, so a console or plain GUI application, or none at all, makes
    // the cast null and the answer false.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && p != QLatin1String("offscreen")
        && p != QLatin1String("minimal");
}

void TWSetUserCanAnswer(std::optional<bool> canAnswer)
{
    canAnswerOverride() = canAnswer;
}

void TWReportUnanswered(const QString& text, const QString& title)
{
    // The CR LF pairs must go first: replacing single carriage returns before them would turn one
    // line break into two.
    const QString flat = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    qWarning().noquote() << title << ":" << flat;
    // The diagnostic log writes only while it is switched on; its own
    // failure must not hide the error.
    if (QObject* logger = TWPublicObject(QStringLiteral("oLogger")); logger && xb::hasMethod(logger, u"LogToFile")) {
        try {
            xb::callMethod(logger, u"LogToFile", {Value(title + QStringLiteral(": ") + flat)});
        } catch (...) {
        }
    }
}

void TWSetErrorMessageBox(TWErrorMessageBox box)
{
    hooks().messageBox = std::move(box);
}

TWErrorMessageBox TWCurrentErrorMessageBox()
{
    // This is a copy, so a caller can keep the present box, install another and put the first one
    // back later.
    return hooks().messageBox;
}

int TWShowErrorMessageBox(const QString& text, const QString& title)
{
    return hooks().messageBox ? hooks().messageBox(text, title) : defaultMessageBox(text, title);
}

void TWSetGlobalErrorCommand(const QString& command)
{
    hooks().globalErrorCommand = command;
}

QString TWGlobalErrorCommand()
{
    return hooks().globalErrorCommand;
}

void TWSetGlobalErrorRunner(TWGlobalErrorRunner runner)
{
    hooks().globalErrorRunner = std::move(runner);
}

void TWSetPublic(const QString& name, const Value& v)
{
    // Folding the name makes oError and OERROR one entry; setting a name again replaces its value.
    hooks().publics.insert(name.toUpper(), v);
}

Value TWPublic(const QString& name)
{
    return hooks().publics.value(name.toUpper(), Value::null());
}

QObject* TWPublicObject(const QString& name)
{
    return hooks().publics.value(name.toUpper(), Value::null()).toObject();
}

QStringList TWPublicNames()
{
    QStringList names = hooks().publics.keys();
    names.sort();
    return names;
}

void TWReleasePublic(const QString& name)
{
    hooks().publics.remove(name.toUpper());
}

void TWReleaseSplash()
{
    // Release is called before the name is dropped, because the reference held in the registry may
    // be the last one.
    if (QObject* splash = TWPublicObject(QStringLiteral("oSplash")))
        xb::tryCallMethod(splash, u"Release", {});
    TWReleasePublic(QStringLiteral("oSplash"));
}

void TWDrawNow(QWidget* window)
{
    if (!window || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Painting concerns the top-level window, even when a child was passed. Guarded pointers are
    // used because events handled further down can run code that deletes the window.
    QPointer<QWidget> w = window->window();
    if (!w->isVisible())
        return;
    // On a real display a window can be drawn only once the server has
    // mapped and exposed it, which it says by an event.
    QPointer<QWindow> handle = w->windowHandle();
    if (handle && !handle->isExposed()) {
        QEventLoop loop;
        QTimer look;
        QTimer limit;
        // The exposure is polled every 5 ms. The wait also ends when the window is deleted or
        // hidden or loses its handle, so the limit is needed only for a window that stays open but
        // is never exposed.
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (!handle || !w || !w->isVisible() || handle->isExposed())
                loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        look.start(5);
        limit.setSingleShot(true);
        limit.start(2000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!w || !w->isVisible())
        return;
    // repaint() paints at once, where update() would only queue a request that this busy caller
    // might not get round to serving.
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWSetMainWindowCaption(const QString& caption)
{
    hooks().mainWindowCaption = caption;
}

QString TWMainWindowCaption()
{
    return hooks().mainWindowCaption;
}

Value TWBoundName(const QString& name)
{
    return hooks().boundNames.value(name.toUpper(), Value::null());
}

// Each name's former value is saved before it is overwritten, so a menu shown from within another
// gets its own names and the destructor gives the outer ones back. A name that was not bound
// before comes back as null, which TWBoundName reports for an unbound name too.
TWBoundNames::TWBoundNames(const Value& object, const Value& hook, const Value& form)
{
    const std::pair<QString, Value> names[] = {
        {QStringLiteral("LOOBJECT"), object}, {QStringLiteral("LOHOOK"), hook}, {QStringLiteral("LOFORM"), form}};
    for (const auto& [name, value] : names) {
        m_saved.append({name, hooks().boundNames.value(name, Value::null())});
        hooks().boundNames.insert(name, value);
    }
}

TWBoundNames::~TWBoundNames()
{
    for (const auto& [name, value] : m_saved)
        hooks().boundNames.insert(name, value);
}

// A widget answers with its window, or with null when it is itself the window. Any other object
// climbs its parents to the first widget and takes that widget's window, which can be the widget
// itself.
QObject* TWFormOf(const QObject* o)
{
    if (!o)
        return nullptr;
    if (auto w = qobject_cast<const QWidget*>(o)) {
        QWidget* win = w->window();
        return win == w ? nullptr : win;
    }
    for (QObject* p = o->parent(); p; p = p->parent()) {
        if (auto w = qobject_cast<QWidget*>(p))
            return w->window();
    }
    return nullptr;
}

// --- the error handler --------------------------------------------------------

QString TWFullMethodName(const QString& objectName, const QString& tcMethod, bool* passedOn)
{
    // For an object named oCust, "Form1.oCust.Save" contains ".oCust.", is cut after its last dot
    // and gives "oCust.Save". "txtName.Valid" does not name the object, so it stays whole and
    // gives "oCust.txtName.Valid".
    const QString prefix = objectName + QLatin1Char('.');
    QString own = tcMethod;
    if (!objectName.isEmpty()
        && (tcMethod.startsWith(prefix, Qt::CaseInsensitive)
            || tcMethod.contains(QLatin1Char('.') + prefix, Qt::CaseInsensitive))) {
        own = tcMethod.mid(tcMethod.lastIndexOf(QLatin1Char('.')) + 1);
    }
    // A dot that is still there after the cut means that the method belongs to another object,
    // which passed its error on to this one.
    if (passedOn)
        *passedOn = own.contains(QLatin1Char('.'));
    return prefix + own;
}

namespace {

// A text as a literal of the script language that reads back as the same
// text, whatever delimiters it holds.
QString scriptLiteral(const QString& s)
{
    if (!s.contains(QLatin1Char('"')))
        return QLatin1Char('"') + s + QLatin1Char('"');
    if (!s.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    if (!s.contains(QLatin1Char(']')))
        return QLatin1Char('[') + s + QLatin1Char(']');
    // Text that holds a double quote, a single quote and a closing bracket fits none of the
    // delimiters, so it becomes a sum of single characters: the letter A followed by these three
    // gives CHR(65)+CHR(34)+CHR(39)+CHR(93).
    QString out;
    for (QChar c : s)
        out += (out.isEmpty() ? QString() : QStringLiteral("+")) + QStringLiteral("CHR(%1)").arg(c.unicode());
    return out;
}

// The global error command with this error's values put in place of the
// calls that stand for them.
QString expandErrorCommand(QString text, const QString& fullMethod, int number, int line, const xb::ErrorInfo& info)
{
    // Upper-casing must come first: the patterns below are upper case, and the values put in
    // afterwards keep their own case.
    text = text.toUpper();
    text.replace(QLatin1String("PROGRAM()"), QLatin1Char('"') + fullMethod + QLatin1Char('"'));
    text.replace(QLatin1String(",ERROR()"), QLatin1Char(',') + QString::number(number));
    text.replace(QLatin1String(" ERROR()"), QLatin1Char(' ') + QString::number(number));
    text.replace(QLatin1String("LINENO()"), QString::number(line));
    // Message texts can hold anything: they go in as literals, never as code.
    text.replace(QLatin1String("MESSAGE()"), scriptLiteral(info.message.toString()));
    text.replace(QLatin1String("SYS(2018)"),
                 scriptLiteral(info.parameter.isNull() ? QString() : info.parameter.toString()));
    return text;
}

Value runGlobalErrorCommand(const QString& command, const QString& fullMethod, int number, int line,
                            const xb::ErrorInfo& info)
{
    const QString text = expandErrorCommand(command, fullMethod, number, line, info).trimmed();
    // Text that starts with DO or contains an equals sign is run as a statement, and its value is
    // dropped in favour of Continue. Other text is evaluated, and its value is the answer.
    const bool statement = text.startsWith(QLatin1String("DO ")) || text.contains(QLatin1Char('='));
    if (!hooks().globalErrorRunner)
        return Value(xb::answer::Continue);
    const Value result = hooks().globalErrorRunner(text, statement);
    return statement ? Value(xb::answer::Continue) : result;
}

Value askMessageBox(int number, const QString& fullMethod, int line, const xb::ErrorInfo& info, const QString& source)
{
    QStringList lines;
    lines << QStringLiteral("Error #: %1").arg(number);
    lines << QStringLiteral("Message: %1").arg(info.message.toString());
    if (!source.isEmpty())
        lines << QStringLiteral("Code: %1").arg(source);
    if (line != 0)
        lines << QStringLiteral("Line #: %1").arg(line);
    lines << QStringLiteral("Method: %1").arg(fullMethod);
    const QString text = lines.join(QLatin1Char('\r'))
        + QStringLiteral("\r\rChoose Yes to display the debugger, No to continue without the debugger, or Cancel to "
                         "cancel execution");
    switch (TWShowErrorMessageBox(text, TWMainWindowCaption())) {
    case 6:
        return Value(xb::answer::Debug);
    case 2:
        return Value(xb::answer::Cancel);
    // This also covers the case where nobody can answer: defaultMessageBox then returns 7 without
    // showing a box, and the program continues.
    default:
        return Value(xb::answer::Continue);
    }
}

} // namespace

Value TWGlobalErrorCommandAnswer(const QString& fullMethod, int number, int line, const xb::ErrorInfo& info)
{
    return runGlobalErrorCommand(TWGlobalErrorCommand(), fullMethod, number, line, info);
}

Value TWErrorMessageBoxAnswer(int number, const QString& fullMethod, int line, const xb::ErrorInfo& info,
                              const QString& source)
{
    return askMessageBox(number, fullMethod, line, info, source);
}

void TWShowObjectMenu(QObject* self, Value& oMenu, const Value& oHook, bool askForm, QObject* form)
{
    xb::MethodScope scope(self);
    // The names stay bound until this function returns, so they hold both while the bars are added
    // and during the ShowMenu call.
    TWBoundNames names(Value(self), oHook, form ? Value(form) : Value::null());
    // oMenu refers to the caller's own value, so a menu made here is kept and found again at the
    // next call.
    if (!oMenu.isObject())
        oMenu = Value(xb::createObject(QStringLiteral("TWShortcutMenu"), QStringLiteral("TWMenu")));
    QObject* menu = oMenu.toObject();
    if (!menu)
        return;
    // Only an empty menu is filled, since filling it at every showing would repeat the bars. The
    // object adds its bars first, then the hook, then the form.
    if (xb::getProperty(menu, u"nBarCount").toInt() == 0) {
        xb::callMethod(self, u"ShortcutMenu", {oMenu, Value(QStringLiteral("loObject"))});
        if (QObject* hook = oHook.toObject(); hook && xb::hasMethod(hook, u"ShortcutMenu"))
            xb::callMethod(hook, u"ShortcutMenu", {oMenu, Value(QStringLiteral("loHook"))});
        // The comparison with self keeps a form that shows its own menu from adding its bars a
        // second time.
        if (askForm && form && form != self && xb::hasMethod(form, u"ShortcutMenu"))
            xb::callMethod(form, u"ShortcutMenu", {oMenu, Value(QStringLiteral("loForm"))});
    }
    if (xb::getProperty(menu, u"nBarCount").toInt() > 0)
        xb::callMethod(menu, u"ShowMenu");
}

TWErrorOutcome TWHandleError(QObject* self, int tnError, const QString& tcMethod, int tnLine,
                             const QString& properties, Value& oException)
{
    int number = tnError;
    int line = tnLine;
    QString source = xb::lastErrorSource();
    xb::ErrorInfo info = xb::lastErrorFor(number);
    // An exception object takes precedence over the arguments and the last recorded error, and a
    // property it lacks reads as null. The caller's reference is cleared once it has been read, so
    // that the next error is not described with these details.
    if (QObject* ex = oException.toObject()) {
        const auto prop = [ex](const char* name) {
            return xb::hasProperty(ex, QString::fromLatin1(name)) ? xb::getProperty(ex, QString::fromLatin1(name))
                                                               : Value::null();
        };
        number = int(prop("ErrorNo").toInt());
        line = int(prop("LineNo").toInt());
        source = prop("LineContents").toString();
        info.number = Value(number);
        info.message = prop("Message");
        info.parameter = prop("Details");
        oException = Value::null();
    }

    TWErrorOutcome out;
    out.fullMethod = TWFullMethodName(self->objectName(), tcMethod, &out.passedOn);

    QObject* handler = nullptr;
    // The form's SetError is called whether or not FindErrorHandler named a handler. An object
    // that lies on no form goes straight on to oError.
    if (QObject* form = TWFormOf(self)) {
        if (xb::hasMethod(form, u"FindErrorHandler"))
            handler = xb::callMethod(form, u"FindErrorHandler", {Value(self)}).toObject();
        if (xb::hasMethod(form, u"SetError"))
            xb::callMethod(form, u"SetError",
                           {Value(out.fullMethod), Value(line), Value(source), Value(info.toArray()), Value(properties)});
    }

    Value answer;
    QObject* oError = TWPublicObject(QStringLiteral("oError"));
    // The comparison with self matters: an object chosen as its own handler would call its own
    // Error from within Error, without end.
    if (handler && handler != self && xb::hasMethod(handler, u"Error")) {
        // The full name is passed on, so a handler whose Error also ends in this function sees a
        // dotted name that is not its own and gets passedOn set.
        answer = xb::callMethod(handler, u"Error", {Value(number), Value(out.fullMethod), Value(line)});
    } else if (oError && xb::hasMethod(oError, u"ErrorHandler")) {
        if (xb::hasMethod(oError, u"SetError"))
            xb::callMethod(oError, u"SetError",
                           {Value(out.fullMethod), Value(line), Value(source), Value(info.toArray()), Value(properties)});
        answer = xb::callMethod(oError, u"ErrorHandler", {Value(number), Value(out.fullMethod), Value(line)});
    } else if (!TWGlobalErrorCommand().trimmed().isEmpty()) {
        // A command made only of blanks counts as none and leaves the error to the message box.
        answer = runGlobalErrorCommand(TWGlobalErrorCommand(), out.fullMethod, number, line, info);
    } else {
        answer = askMessageBox(number, out.fullMethod, line, info, source);
    }
    out.answer = xb::normalizeObjectAnswer(answer);
    return out;
}

void TWLogErrorQuietly(const xb::Error& e, const QString& tcMethod)
{
    // The error is recorded before the lookup, so it is kept even when no oError is registered.
    xb::setLastError(e.info(), e.source, e.line);
    QObject* error = TWPublicObject(QStringLiteral("oError"));
    if (!error)
        return;
    const bool display = xb::hasProperty(error, u"lDisplayErrors");
    if (display)
        xb::setProperty(error, u"lDisplayErrors", Value(false));
    // SetError must come first: it hands over the source text and the message details, while
    // ErrorHandler receives just the number, the method and the line.
    if (xb::hasMethod(error, u"SetError"))
        xb::callMethod(error, u"SetError",
                       {Value(tcMethod), Value(e.line), Value(e.source), Value(e.info().toArray())});
    if (xb::hasMethod(error, u"ErrorHandler"))
        xb::callMethod(error, u"ErrorHandler", {Value(e.number()), Value(tcMethod), Value(e.line)});
    if (display)
        xb::setProperty(error, u"lDisplayErrors", Value(true));
}

// --- TWCustom -------------------------------------------------------------------

TWCustom::TWCustom(QObject* parent) : QObject(parent) {}

TWCustom::~TWCustom()
{
    // Only the base part is left here; the release through a reference or
    // Release() has run the whole protocol before.
    if (!m_lRelease)
        TWCustom::Cleanup();
}

bool TWReleaseObject(QObject* self, bool releasing, const std::function<bool()>& cleanup)
{
    // A Release() call made while the flag is already up ends here, so neither the cleanup nor the
    // destruction is entered a second time.
    if (releasing)
        return false;
    // The result of cleanup is not looked at: even false leads on to the ownership test. self must
    // still exist after this call, because the test reads it.
    cleanup();
    if (xb::isOwnedByReferences(self) || self->parent())
        xb::destroyObject(self);
    return true;
}

bool TWCustom::Release()
{
    // The object may be gone when this call returns, so nothing after it may touch a member.
    // Cleanup is called virtually, so a subclass's version runs.
    return TWReleaseObject(this, m_lRelease, [this] { return Cleanup(); });
}

bool TWCustom::Cleanup()
{
    // ReleaseMembers is where a subclass drops what it holds. The call is virtual, but from the
    // destructor it reaches only the empty base version.
    return TWCleanupOnce(m_lRelease, [this] { ReleaseMembers(); }, m_oHook, m_oMenu);
}

bool TWCustom::CalledFromThisClass() const
{
    return xb::calledFrom(this);
}

// Adds no bars by default; the hook, and the form when m_lUseFormShortcutMenu is set, can still
// fill the menu.
void TWCustom::ShortcutMenu(const Value&, const QString&) {}

void TWCustom::ShowMenu()
{
    TWShowObjectMenu(this, m_oMenu, m_oHook, m_lUseFormShortcutMenu, TWFormOf(this));
}

QString TWCustom::GetProperties()
{
    return QString();
}

void TWCustom::Destroy()
{
    Cleanup();
}

QString TWCustom::Error(int tnError, const QString& tcMethod, int tnLine)
{
    // m_oException goes in by reference and is null afterwards if it held an object.
    const TWErrorOutcome out = TWHandleError(this, tnError, tcMethod, tnLine, GetProperties(), m_oException);
    return out.answer;
}

void TWCustom::ReleaseMembers() {}

// A setter asks this first and assigns only on true. For an outside caller setting lFoo, the error
// is raised under the method name lFoo_assign, and the result is false.
bool TWCustom::mayAssignRestricted(const QString& property)
{
    if (CalledFromThisClass())
        return true;
    raise(property + QStringLiteral("_assign"), xb::err::PropertyReadOnly, property);
    return false;
}

// --- TWTimer ----------------------------------------------------------------------

TWTimer::TWTimer(QObject* parent) : QTimer(parent)
{
    // Timer() is looked up virtually at each tick, so a subclass's version runs. CancelExecution
    // is caught here because Qt does not support exceptions that leave a slot and pass through its
    // event loop.
    connect(this, &QTimer::timeout, this, [this] {
        try {
            xb::guard(this, QStringLiteral("Timer"), 0, [this] { Timer(); });
        } catch (const xb::CancelExecution&) {
            // exit() only asks the event loop to end, so the timer is stopped first to prevent
            // further ticks.
            stop();
            QCoreApplication::exit(1);
        }
    });
}

TWTimer::~TWTimer()
{
    // The subclass part is already destroyed at this point, so its ReleaseMembers is not reached;
    // only Release(), Destroy() or Cleanup() called before deletion runs it.
    if (!m_lRelease)
        TWTimer::Cleanup();
}

bool TWTimer::Release()
{
    return TWReleaseObject(this, m_lRelease, [this] { return Cleanup(); });
}

bool TWTimer::CalledFromThisClass() const
{
    return xb::calledFrom(this);
}

bool TWTimer::Cleanup()
{
    return TWCleanupOnce(
        m_lRelease,
        [this] {
            // Stopping comes before the members are released, so that no tick runs Timer() on an
            // object that is half taken down.
            stop();
            ReleaseMembers();
        },
        m_oHook);
}

QString TWTimer::Error(int tnError, const QString& tcMethod, int tnLine)
{
    // A timer has no GetProperties, so the handlers receive an empty properties text.
    return TWHandleError(this, tnError, tcMethod, tnLine, QString(), m_oException).answer;
}

void TWTimer::Destroy()
{
    Cleanup();
}

void TWTimer::ReleaseMembers() {}

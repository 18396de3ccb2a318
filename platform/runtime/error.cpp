/*
 * Carries a run-time error from the failing statement to an object's Error method and turns the
 * reply into control flow. guard runs the statement and passes a caught Error to sendToErrorEvent,
 * which records it as the last error, calls the method and normalises the answer; guard then
 * repeats, goes on or throws CancelExecution. raiseError takes the same path for errors without a
 * statement. The last error, the active return points, the debug hook and the collected assertions
 * live in one process-wide state object.
 */
#include "platform/runtime/error.h"

#include "platform/runtime/array.h"
#include "platform/runtime/object.h"

#include <QHash>
#include <QObject>
#include <QtDebug>

namespace xb {

ArrayPtr ErrorInfo::toArray() const
{
    auto a = Array::make(1, 7);
    const Value row[7] = {number, message, parameter, workArea, trigger, detail6, detail7};
    for (int c = 0; c < 7; ++c)
        a->at(1, c + 1) = row[c];
    return a;
}

ErrorInfo ErrorInfo::fromArray(const Array& a)
{
    ErrorInfo info;
    // A two-dimensional array is read along its first row, a one-dimensional one by element
    // number. Positions beyond its size give null instead of a subscript error, so a 1 by 5 array
    // leaves both details null.
    const auto get = [&](int c) {
        return a.isTwoDimensional() ? (c <= a.cols() ? a.at(1, c) : Value::null())
                                    : (c <= a.count() ? a.at(c) : Value::null());
    };
    info.number = get(1);
    info.message = get(2);
    info.parameter = get(3);
    info.workArea = get(4);
    info.trigger = get(5);
    info.detail6 = get(6);
    info.detail7 = get(7);
    return info;
}

QString errorMessageText(int number, const QString& parameter)
{
    static const QHash<int, const char*> texts = {
        {err::FileNotFound, "File '%1' does not exist."},
        {err::DataTypeMismatch, "Data type mismatch."},
        {err::SyntaxError, "Syntax error."},
        {err::InvalidArgument, "Function argument value, type, or count is invalid."},
        {err::VariableNotFound, "Variable '%1' is not found."},
        {err::AliasNotFound, "Alias '%1' is not found."},
        {err::NotATable, "Not a table."},
        {err::InvalidSubscript, "Invalid subscript reference."},
        {err::MemoFileInvalid, "Memo file '%1' is missing or is invalid."},
        {err::TableNotOpen, "No table is open in the current work area."},
        {err::InvalidArray, "Array dimensions are invalid."},
        {err::RowOutOfRange, "Subscript is outside defined range."},
        {err::ClassNotFound, "Class definition %1 is not found."},
        {err::NameNotFound, "Property %1 is not found."},
        {err::PropertyReadOnly, "Property %1 is read-only."},
        {err::UnknownMember, "Unknown member %1."},
    };
    // A user error has no standard text: its parameter is the message itself.
    if (number == err::UserError)
        return parameter;
    const char* t = texts.value(number, nullptr);
    // Numbers without an entry still get a text; UpdateConflict, for example, gives "Error 1585."
    if (!t)
        return QStringLiteral("Error %1.").arg(number);
    QString s = QString::fromLatin1(t);
    // Texts without a placeholder skip arg(), which would print a Qt warning about the missing
    // argument.
    if (s.contains(QLatin1String("%1")))
        s = s.arg(parameter);
    return s;
}

Error::Error(int number, const QString& parameter, const QString& message)
{
    m_info.number = Value(number);
    m_info.message = Value(message.isEmpty() ? errorMessageText(number, parameter) : message);
    m_info.parameter = parameter.isEmpty() ? Value::null() : Value(parameter);
}

const char* Error::what() const noexcept
{
    // The bytes are kept in a member because the returned pointer must outlive this call; it holds
    // until what() is called again or the error is destroyed.
    m_what = QStringLiteral("error %1: %2").arg(number()).arg(message()).toUtf8();
    return m_what.constData();
}

// --- last error -------------------------------------------------------------

namespace {
struct LastError {
    ErrorInfo info;
    QString source;
    int line = 0;
};
struct State {
    LastError last;
    QStringList returnPoints;
    DebugHook debugHook;
    QStringList assertionMessages;
};
State& state()
{
    static State s;
    return s;
}
bool g_developerMode = false;
} // namespace

void setLastError(const ErrorInfo& info, const QString& source, int line)
{
    state().last.info = info;
    state().last.source = source;
    state().last.line = line;
}

const ErrorInfo& lastError()
{
    return state().last.info;
}

ErrorInfo lastErrorFor(int number)
{
    // The recorded error keeps its parameter and details only when the number matches; otherwise a
    // caller would get data belonging to a different error.
    if (lastError().number.toInt() == number)
        return lastError();
    ErrorInfo info;
    info.number = Value(number);
    info.message = Value(errorMessageText(number));
    return info;
}

QString lastErrorSource()
{
    return state().last.source;
}

int lastErrorLine()
{
    return state().last.line;
}

// --- return points ----------------------------------------------------------

ReturnPointScope::ReturnPointScope(const QString& name) : m_name(name.toUpper())
{
    state().returnPoints.append(m_name);
}

ReturnPointScope::~ReturnPointScope()
{
    auto& s = state().returnPoints;
    // Scopes of one name can nest, so only the innermost entry goes: with the name listed twice,
    // the outer frame stays active after the inner one ends.
    const qsizetype i = s.lastIndexOf(m_name);
    if (i >= 0)
        s.removeAt(i);
}

bool isReturnPointActive(const QString& name)
{
    return state().returnPoints.contains(name.toUpper());
}

bool returnTo(const QString& name)
{
    // Checking first keeps the exception from being thrown with no frame to catch it. The function
    // therefore either throws or returns false.
    if (!isReturnPointActive(name))
        return false;
    throw ReturnToPoint(name);
}

// --- answers ----------------------------------------------------------------

QString normalizeObjectAnswer(const Value& a)
{
    if (!a.isText())
        return answer::Continue;
    const QString s = a.toString();
    if (s == answer::Continue || s == answer::Retry || s == answer::Cancel || s == answer::Debug)
        return s;
    // The comparison is exact, so "retry" in lower case and "Close Form" both end up as Continue.
    return answer::Continue;
}

void setDebugHook(DebugHook hook)
{
    state().debugHook = std::move(hook);
}

void openDebugger(const QString& method, int line, const ErrorInfo& info)
{
    // An installed hook is called whether or not developer mode is on; the mode governs only the
    // printed fallback.
    if (state().debugHook) {
        state().debugHook(method, line, info);
        return;
    }
    if (!developerMode())
        return;
    qWarning().noquote() << QStringLiteral("Debug: error %1 (%2) in %3, line %4")
                                .arg(info.number.toInt())
                                .arg(info.message.toString(), method)
                                .arg(line);
}

// --- guards -----------------------------------------------------------------

QString sendToErrorEvent(QObject* self, const Error& e, const QString& method, int line)
{
    // Recorded before the handler runs, so that the handler can already query the last error; it
    // also stays recorded when the error is thrown on. A line of 0 means unknown and falls back to
    // the line in the error.
    setLastError(e.info(), e.source, line ? line : e.line);
    if (!self || !hasMethod(self, u"Error"))
        throw e;
    const Value a = callMethod(self, u"Error", {Value(e.number()), Value(method), Value(line ? line : e.line)});
    return normalizeObjectAnswer(a);
}

// Only Error is caught here. CancelExecution and ReturnToPoint are separate exception types and
// pass straight through, as does anything thrown while the error is being handled. Retry starts
// the statement from its beginning with no limit on the attempts, so effects it had before failing
// happen again.
bool guard(QObject* self, const QString& method, int line, const std::function<void()>& statement)
{
    for (;;) {
        try {
            statement();
            return true;
        } catch (const Error& e) {
            const QString a = sendToErrorEvent(self, e, method, line);
            if (a == answer::Retry)
                continue;
            if (a == answer::Cancel)
                throw CancelExecution();
            if (a == answer::Debug)
                openDebugger(method, line, e.info());
            return false;
        }
    }
}

void raiseError(QObject* self, const QString& method, int number, const QString& parameter, int line)
{
    const Error e(number, parameter);
    const QString a = sendToErrorEvent(self, e, method, line);
    // There is no statement to run again: Retry goes on like Continue.
    if (a == answer::Cancel)
        throw CancelExecution();
    if (a == answer::Debug)
        openDebugger(method, line, e.info());
}

// --- development checks -----------------------------------------------------

void devAssert(bool condition, const QString& message)
{
#ifdef TW_DEVELOPMENT
    if (!condition) {
        state().assertionMessages.append(message);
        qWarning().noquote() << "Assertion:" << message;
    }
#else
    Q_UNUSED(condition);
    Q_UNUSED(message);
#endif
}

QStringList takeAssertionMessages()
{
    // Copied before clearing, so each message is handed out once and a second call returns an
    // empty list.
    QStringList m = state().assertionMessages;
    state().assertionMessages.clear();
    return m;
}

bool developerMode()
{
    return g_developerMode;
}

void setDeveloperMode(bool on)
{
    g_developerMode = on;
}

} // namespace xb

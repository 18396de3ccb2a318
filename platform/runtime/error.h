#pragma once
// The error model of the run time: errors carry the platform's error number
// and its seven-element error information; statement guards hand them to an
// object's Error handler and act on the answer; return points unwind.

#include "platform/runtime/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

class QObject;

namespace xb {

// The platform's error numbers used by the system.
namespace err {
constexpr int FileNotFound = 1;
constexpr int DataTypeMismatch = 9;
constexpr int InvalidArgument = 11;
constexpr int AliasNotFound = 13;
constexpr int TableNotOpen = 52;
constexpr int NotATable = 15;
constexpr int InvalidSubscript = 31;
constexpr int MemoFileInvalid = 41;
constexpr int VariableNotFound = 12;
constexpr int SyntaxError = 10;
constexpr int InvalidArray = 230;
constexpr int RowOutOfRange = 1234;
constexpr int NameNotFound = 1734;
constexpr int PropertyNotFound = 1734;
constexpr int PropertyReadOnly = 1743;
constexpr int UnknownMember = 1925;
constexpr int ClassNotFound = 1733;
constexpr int UserError = 1098;
constexpr int UpdateConflict = 1585;
} // namespace err

// The seven elements of the error information (AERROR row): number, message,
// parameter, work area or server, trigger or field number, two details.
struct ErrorInfo {
    Value number = Value(0);
    Value message = Value(QString());
    Value parameter = Value::null();
    Value workArea = Value::null();
    Value trigger = Value::null();
    Value detail6 = Value::null();
    Value detail7 = Value::null();
    ArrayPtr toArray() const; // a 1 x 7 array
    static ErrorInfo fromArray(const Array& a); // row 1 of an AERROR-shaped array
};

// The standard message of an error number ("File does not exist.").
QString errorMessageText(int number, const QString& parameter = QString());

// A run-time error raised by platform or framework code.
class Error : public std::exception {
public:
    Error(int number, const QString& parameter = QString(), const QString& message = QString());
    int number() const { return m_info.number.toInt(); }
    QString message() const { return m_info.message.toString(); }
    QString parameter() const { return m_info.parameter.isNull() ? QString() : m_info.parameter.toString(); }
    const ErrorInfo& info() const { return m_info; }
    ErrorInfo& info() { return m_info; }
    // The source text of the failing statement, when it is known.
    QString source;
    int line = 0;
    const char* what() const noexcept override;

private:
    ErrorInfo m_info;
    mutable QByteArray m_what;
};

// Runs work; the message of an error it raises is kept in message and the
// result is false, else true. The guard an object with an error message
// puts around the platform calls it makes.
template <class Work>
bool captureError(QString& message, Work&& work)
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const Error& e) {
        message = e.message();
        return false;
    }
}

// The last error's information (AERROR, MESSAGE(), MESSAGE(1)); set whenever
// an error is raised and handed to a handler.
void setLastError(const ErrorInfo& info, const QString& source = QString(), int line = 0);
const ErrorInfo& lastError();
// The last error's information when it is about that error number, else
// fresh information holding the number and its standard message.
ErrorInfo lastErrorFor(int number);
QString lastErrorSource();
int lastErrorLine();

// Execution is cancelled: all running code ends (the answer "Cancel").
class CancelExecution : public std::exception {
public:
    const char* what() const noexcept override { return "execution cancelled"; }
};

// Unwinding to a named return point ("STARTUP", "ReadEvents").
class ReturnToPoint : public std::exception {
public:
    explicit ReturnToPoint(const QString& name) : m_name(name.toUpper()) {}
    const QString& name() const { return m_name; }
    const char* what() const noexcept override { return "return to point"; }

private:
    QString m_name;
};

// A frame that can be returned to. While it lives, isReturnPointActive(name)
// is true; catch(ReturnToPoint) at that frame and compare with matches().
class ReturnPointScope {
public:
    explicit ReturnPointScope(const QString& name);
    ~ReturnPointScope();
    ReturnPointScope(const ReturnPointScope&) = delete;
    ReturnPointScope& operator=(const ReturnPointScope&) = delete;
    bool matches(const ReturnToPoint& r) const { return r.name() == m_name; }

private:
    QString m_name;
};
bool isReturnPointActive(const QString& name);
// Unwind to the point when it is on the call stack; false when it is not.
bool returnTo(const QString& name);

// The answers of the error chain.
namespace answer {
inline const QString Continue = QStringLiteral("Continue");
inline const QString Retry = QStringLiteral("Retry");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QString CloseForm = QStringLiteral("Close Form");
inline const QString Debug = QStringLiteral("Debug");
} // namespace answer

// The answer as an object acts on it: "Continue", "Retry", "Cancel" and
// "Debug" (exactly); anything else, empty or not text is "Continue".
QString normalizeObjectAnswer(const Value& answer);

// What the answer "Debug" does here: in developer mode a backtrace of the
// call is written to the diagnostic output and execution goes on as after
// "Continue". Replaceable, so that the debugger of the script runner can be
// opened instead.
using DebugHook = std::function<void(const QString& method, int line, const ErrorInfo& info)>;
void setDebugHook(DebugHook hook);
void openDebugger(const QString& method, int line, const ErrorInfo& info);

// Statement guard: runs one statement of an object's method; an Error it
// raises goes to the object's Error(number, method, line) event and the
// answer is acted on: Retry runs the statement again, Continue goes on after
// it, Cancel throws CancelExecution, Debug opens the debugger and goes on.
// Returns true when the statement ran without error.
bool guard(QObject* self, const QString& method, int line, const std::function<void()>& statement);

// Raise an error through an object's own Error event without a statement
// to retry (argument checks of framework methods). Returns after the answer
// lets the code go on; the caller then takes its fallback. Cancel throws.
void raiseError(QObject* self, const QString& method, int number, const QString& parameter = QString(),
                int line = 0);

// Hand an error to an object's Error event and return the normalised answer
// (the object may be anything with an "Error" method; without one, the
// error is thrown on).
QString sendToErrorEvent(QObject* self, const Error& e, const QString& method, int line);

// Development-environment assertions ("TWUtility.KeyFields: no table was
// specified"): active in debug builds only; failures are collected so tests
// can see them, and printed.
void devAssert(bool condition, const QString& message);
QStringList takeAssertionMessages();

// Developer mode (DEVELOP.TXT): the error manager offers Debug.
bool developerMode();
void setDeveloperMode(bool on);

} // namespace xb

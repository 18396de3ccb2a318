/*
 * Turns a runtime error into a row of an error record, writes that row to a log, shows it and
 * carries out the user's answer. ErrorHandler drives the chain: SetError fills the row, LogError
 * hands a masked copy to a table or text writer, and DisplayError builds the message and asks. All
 * of them share m_nLastError as the current row, so it must be set before logging or display. An
 * error raised meanwhile goes through recordWhileHandling, is queued in m_later and gets its turn
 * in showLaterErrors. Cancel and Quit end in an exception that unwinds the running code, while the
 * other answers return to the caller.
 */
#include "libs/twerrormgr.h"

#include "libs/twerrorlog.h"
#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/runtime/array.h"
#include "platform/table/session.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

using xb::Value;

XB_REGISTER_CLASS(TWErrorMgr, "twerrormgr");

namespace {

// Columns of the error record.
enum Column {
    // The values are 1-based indexes into the array rows. SetError copies columns 1 to 7 from the
    // error itself and fills 8 to 13 on its own, so a column inserted among the first seven would
    // shift what it copies. RecordWidth must stay equal to the last column.
    Number = 1, Message, Parameter, WorkArea, Trigger, Detail6, Detail7,
    Method, Line, Source, DateTime, User, Properties, RecordWidth = 13
};

// Errors that are passed over: nothing is recorded, logged or shown.
bool isPassedOver(int n)
{
    return n == 1967 || n == 1958 || n == 1915;
}

// Decided when the program is built. It governs three things: whether SetError keeps the source
// line, whether quitting removes the shutdown handler, and whether a Debug answer opens the
// console here or goes back to the caller.
bool developmentEnvironment()
{
#ifdef TW_DEVELOPMENT
    return true;
#else
    return false;
#endif
}

const QString kQuit = QStringLiteral("Quit");

// The extensions of program files: a method text that ends in one names a
// procedure of a program file, not a method of an object.
bool isProgramExtension(const QString& ext)
{
    static const QStringList exts = {QStringLiteral("PRG"), QStringLiteral("FXP"), QStringLiteral("MPR"),
                                     QStringLiteral("MPX")};
    return exts.contains(ext.toUpper());
}

QMap<int, TWStateProvider>& providers()
{
    // Built on first use, so a provider can register during static initialization of another file.
    // The map is ordered by id, which makes memVarLines ask the providers in the order they
    // registered.
    static QMap<int, TWStateProvider> p;
    return p;
}

TWErrorMgrHooks& hooks()
{
    static TWErrorMgrHooks h;
    return h;
}

QString listingValue(const Value& v)
{
    // Null is tested before the type, so a typed null is listed as .NULL. too. Text is quoted but
    // quotes inside it are not doubled, and an object gives only the word, not its contents.
    if (v.isNull())
        return QStringLiteral(".NULL.");
    switch (v.type()) {
    case xb::Type::Character:
    case xb::Type::Memo:
    case xb::Type::Varchar:
        return u'"' + v.toString() + u'"';
    case xb::Type::Object:
        return QStringLiteral("Object");
    default:
        return xb::valueText(v);
    }
}

// Produces the listing layout that TWMaskPasswords and GetMemVars take apart again: name, scope,
// type, value, owner. An array gives a header such as "AITEMS Priv A -" followed by one line per
// element starting with "(", for example "( 2) C "x"". Changing the order of the words, or the
// leading bracket, breaks both readers.
void appendVariable(QStringList& out, const QString& name, const QString& scope, const Value& v)
{
    // The owning routine is not known for C++ frames: "-" stands for it.
    if (v.isArray()) {
        const xb::ArrayPtr a = v.toArray();
        out << QStringLiteral("%1 %2 A -").arg(name, scope);
        for (int i = 1; i <= a->count(); ++i) {
            const Value& e = a->at(i);
            const QString pos = a->isTwoDimensional() ? QStringLiteral("( %1, %2)").arg(a->rowOf(i)).arg(a->colOf(i))
                                                      : QStringLiteral("( %1)").arg(i);
            out << QStringLiteral("%1 %2 %3").arg(pos, QString(e.varType()), listingValue(e));
        }
        return;
    }
    // The texts go into one arg() call on purpose: it replaces all markers in a single pass, so a
    // value that itself contains "%4" is left as it is. Chained calls would substitute inside the
    // value.
    out << QStringLiteral("%1 %2 %3 %4 -").arg(name, scope, QString(v.varType()), listingValue(v));
}

bool isScopeWord(const QString& w)
{
    static const QStringList scopes = {QStringLiteral("pub"), QStringLiteral("priv"), QStringLiteral("local"),
                                       QStringLiteral("hid"), QStringLiteral("public"), QStringLiteral("private")};
    return scopes.contains(w.toLower());
}

const QString kMask = QStringLiteral("********");

// Where a connection-string value that starts at `from` ends (exclusive):
// braces end at a single "}" ("}}" is one "}" inside), quotes at the
// matching quote (doubled inside), a plain value at ";".
qsizetype connectionValueEnd(const QString& s, qsizetype from)
{
    // A key at the very end of the line has an empty value, so there is no opening character to
    // look at.
    if (from >= s.size())
        return from;
    const QChar open = s[from];
    if (open == u'{' || open == u'"' || open == u'\'') {
        const QChar close = open == u'{' ? QChar(u'}') : open;
        for (qsizetype i = from + 1; i < s.size(); ++i) {
            if (s[i] != close)
                continue;
            // Example: in "pwd={a}}b};x=1" the value starts at index 4. The "}" at 6 is followed
            // by another, so both are skipped; the one at 9 is followed by ";" and closes the
            // value, giving 10.
            if (i + 1 < s.size() && s[i + 1] == close) {
                ++i; // doubled: part of the value
                continue;
            }
            return i + 1;
        }
        return s.size(); // unterminated: all of the rest is the value
    }
    const qsizetype semi = s.indexOf(u';', from);
    return semi < 0 ? s.size() : semi;
}

// Every "pwd=" and "password=" value in the line, as a connection string
// reads it, becomes the mask.
QString maskConnectionValues(const QString& line)
{
    // The pattern is not anchored, so longer names that end in one of the words match as well. The
    // blanks after "=" belong to the match because connectionValueEnd must start on the first
    // character of the value to notice a brace or quote.
    static const QRegularExpression key(QStringLiteral(R"((pwd|password)\s*=\s*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const QRegularExpressionMatch m = key.match(line, pos);
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedEnd();
        out += line.mid(pos, start - pos) + kMask;
        // The search resumes behind the value, so a "pwd=" inside a braced value is not taken for
        // a new key. "UID=a;PWD=b;DB=c" becomes "UID=a;PWD=********;DB=c": the separator and what
        // follows are copied by the next round or by the final return.
        pos = connectionValueEnd(line, start);
    }
    return out + line.mid(pos);
}

} // namespace

// --- state providers, masking, hooks ---------------------------------------------------

int TWAddStateProvider(TWStateProvider provider)
{
    static int next = 0;
    // Ids start at 1 and keep rising, so the id of a removed provider is not handed out again and
    // a late second removal cannot hit another provider.
    providers().insert(++next, std::move(provider));
    return next;
}

void TWRemoveStateProvider(int id)
{
    providers().remove(id);
}

QStringList TWLanguageVariableLines()
{
    QStringList out;
    const QList<const xb::VarTable*> frames = xb::dynamicFrames();
    const xb::VarTable* publics = &xb::publicVariables();
    for (const xb::VarTable* frame : frames) {
        // The public table is recognised by its address among the frames; every other frame is
        // listed as private.
        const QString scope = frame == publics ? QStringLiteral("Pub") : QStringLiteral("Priv");
        for (const QString& name : frame->names())
            if (const Value* v = frame->find(name))
                appendVariable(out, name.toUpper(), scope, *v);
    }
    return out;
}

// Works line by line in two passes: first by the name that leads the line, then by
// connection-string keys anywhere in it. Lines are split at CR LF, so callers must join them the
// same way, as GetMemVars does. The only state carried from line to line is whether the elements
// of a password array are being read.
QString TWMaskPasswords(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    bool inPasswordArray = false;
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
        if (trimmed.startsWith(u'(')) {
            if (inPasswordArray) {
                // An element line has no name of its own, so it is masked because of the header
                // before it. The position and the type letter stay: "( 1) C "abc"" becomes "( 1) C
                // ********".
                const qsizetype close = trimmed.indexOf(u')');
                const QString rest = trimmed.mid(close + 1).trimmed();
                line = trimmed.left(close + 1) + u' ' + rest.section(u' ', 0, 0) + u' ' + kMask;
            }
        } else {
            // Any line that does not start with a bracket ends the array, so each header decides
            // afresh for its own elements.
            inPasswordArray = false;
            if (!words.isEmpty() && words[0].contains(QLatin1String("password"), Qt::CaseInsensitive)) {
                if (words.size() >= 3 && isScopeWord(words[1])) {
                    if (words[2] == u"A") {
                        inPasswordArray = true;
                    } else if (words.size() >= 4) {
                        // name scope type value... owner: the value goes, the owner stays.
                        const int last = words.size() >= 5 ? int(words.size()) - 1 : int(words.size());
                        // A text value can contain blanks and so spread over several words.
                        // "cPassword Priv C "my secret" -" splits into six; the first three and
                        // the last are kept, giving "cPassword Priv C ******** -". With exactly
                        // four words there is no owner and the fourth is the value.
                        QStringList kept = words.mid(0, 3);
                        kept << kMask;
                        if (last < words.size())
                            kept << words.last();
                        line = kept.join(u' ');
                    }
                } else {
                    static const QRegularExpression sep(QStringLiteral(R"([=:])"));
                    // Without a scope word the line is read as a label and a value: "Password:
                    // abc" becomes "Password: ********". If there is no separator, or it comes
                    // first, only the first word is kept.
                    const qsizetype at = trimmed.indexOf(sep);
                    line = at > 0 ? trimmed.left(at + 1) + u' ' + kMask : words[0] + u' ' + kMask;
                }
            }
        }
        // Runs on every line, including those already masked by name, because a connection string
        // can sit in a variable whose name says nothing about a password.
        line = maskConnectionValues(line);
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TWSetErrorMgrHooks(const TWErrorMgrHooks& h)
{
    // Replaces the whole set, so hooks from an earlier call are not kept. An empty hook is
    // allowed: ErrorHandler tests each one before calling it and falls back to
    // QCoreApplication::quit() when endEventLoop is empty.
    hooks() = h;
}

// --- TWErrorMgr ------------------------------------------------------------------------------

TWErrorMgr::TWErrorMgr(QObject* parent) : TWCustom(parent), m_aErrorInfo(xb::Array::make(1, RecordWidth)) {}

TWErrorMgr::~TWErrorMgr() = default;

void TWErrorMgr::Init(const Value& tcTitle, const Value& tlSetOnError, const Value& tcErrorObject)
{
    if (tcTitle.isText() && !tcTitle.toString().isEmpty())
        m_cTitle = tcTitle.toString();
    if (tlSetOnError.toBool()) {
        const QString object = tcErrorObject.isText() && !tcErrorObject.toString().trimmed().isEmpty()
            ? tcErrorObject.toString().trimmed()
            : QStringLiteral("oError");
        // The old command has to be read before the new one is set, since Destroy puts it back.
        // With no object name given the command becomes "oError.ErrorHandler(ERROR(), PROGRAM(),
        // LINENO())", so the manager must be reachable under that name.
        m_cCurrError = TWGlobalErrorCommand();
        TWSetGlobalErrorCommand(object + QStringLiteral(".ErrorHandler(ERROR(), PROGRAM(), LINENO())"));
        m_lSetOnError = true;
    }
    m_lErrorOccurred = false;
    m_lErrorInfoSaved = false;
    m_lSuppressErrors = false;
    m_aErrorInfo = xb::Array::make(1, RecordWidth);
    m_nLastError = 0;
    m_cDefaultAction = xb::answer::Continue;
}

void TWErrorMgr::Destroy()
{
    // The flag limits the restore to a manager that installed its command, and clearing it keeps a
    // second call from overwriting a command set since.
    if (m_lSetOnError) {
        TWSetGlobalErrorCommand(m_cCurrError);
        m_lSetOnError = false;
    }
    TWCustom::Destroy();
}

void TWErrorMgr::ResetError()
{
    m_lErrorOccurred = false;
    m_aErrorInfo = xb::Array::make(1, RecordWidth);
    m_nLastError = 0;
}

bool TWErrorMgr::SetSuppressErrors(const Value& tlSuppress)
{
    // Returns the former setting so that a caller can put it back later. An argument that is not
    // logical changes nothing and merely asks. Suppressed errors are still recorded by
    // ErrorHandler; logging and display are what they skip.
    const bool previous = m_lSuppressErrors;
    if (tlSuppress.isLogical())
        m_lSuppressErrors = tlSuppress.toBool();
    return previous;
}

Value TWErrorMgr::cell(int column) const
{
    // With no current error, row 0, the answer is null rather than an access outside the array, so
    // readers must cope with null.
    const int row = int(m_nLastError);
    if (row < 1 || row > m_aErrorInfo->rows())
        return Value::null();
    return m_aErrorInfo->get(row, column);
}

void TWErrorMgr::SetError(const QString& tcMethod, int tnLine, const QString& tcSource, const Value& tuError,
                          const Value& tcProperties)
{
    // An error can be reported twice, first by the code that caught it and then by ErrorHandler.
    // While the flag is set the second report only replaces the method text instead of adding a
    // row. ErrorHandler clears the flag after its own call; without that the next error would be
    // merged into this one.
    if (m_lErrorInfoSaved) {
        if (m_nLastError >= 1)
            m_aErrorInfo->set(int(m_nLastError), Method, Value(tcMethod));
        return;
    }
    m_lErrorOccurred = true;
    m_lErrorInfoSaved = true;

    // Brings the accepted forms of an error to one list of rows: an exception object gives three
    // cells, a two-dimensional array one row per error, a longer one-dimensional array a single
    // row. Anything else still yields a row, with number 0 and an empty message, so a report is
    // never lost for its form.
    QList<QList<Value>> rows;
    if (QObject* ex = tuError.toObject()) {
        auto prop = [ex](const char* n) {
            return xb::hasProperty(ex, QString::fromLatin1(n)) ? xb::getProperty(ex, QString::fromLatin1(n))
                                                               : Value::null();
        };
        rows.append({prop("ErrorNo"), prop("Message"), prop("Details")});
    } else if (const xb::ArrayPtr a = tuError.toArray()) {
        if (a->isTwoDimensional() && a->rows() >= 1) {
            for (int r = 1; r <= a->rows(); ++r)
                rows.append(a->row(r));
        } else if (a->count() > 1) {
            rows.append(a->elements());
        } else {
            rows.append({Value(0), Value(QString())});
        }
    } else {
        rows.append({Value(0), Value(QString())});
    }

    // A fresh record already has one blank row, which is to be filled rather than followed. There
    // row starts at 0 and the first error lands in row 1; with that row filled it starts at 1, and
    // the next error enlarges the array to 2.
    int row = m_aErrorInfo->get(1, Number).isEmpty() && m_aErrorInfo->rows() == 1 ? 0 : m_aErrorInfo->rows();
    const QDateTime now = xb::truncateToSecond(QDateTime::currentDateTime());
    for (const QList<Value>& values : rows) {
        ++row;
        if (row > m_aErrorInfo->rows())
            m_aErrorInfo->resizeRows(row);
        // Every cell is written, so nothing is left over from earlier use of the row. A shorter
        // error is padded with nulls, and cells past the seventh are ignored because those columns
        // are filled below.
        for (int c = 1; c <= RecordWidth; ++c)
            m_aErrorInfo->set(row, c, c <= 7 && c <= values.size() ? values[c - 1] : Value::null());
        const QString message = m_aErrorInfo->get(row, Message).toString();
        // The running program's source is known only in the development build.
        QString source = developmentEnvironment() ? tcSource : QString();
        // Source text that merely repeats the message is dropped. The test for an empty message is
        // needed because every string starts with the empty string, which would clear the source
        // each time.
        if (!message.isEmpty() && source.startsWith(message))
            source.clear();
        m_aErrorInfo->set(row, Method, Value(tcMethod));
        m_aErrorInfo->set(row, Line, Value(tnLine));
        m_aErrorInfo->set(row, Source, Value(source));
        m_aErrorInfo->set(row, DateTime, Value(now));
        m_aErrorInfo->set(row, User, Value(m_cUser));
        m_aErrorInfo->set(row, Properties, Value(tcProperties.isText() ? tcProperties.toString() : QString()));
    }
    // When one report brings several rows, the last one becomes the current error and is the one
    // logged and displayed.
    m_nLastError = m_aErrorInfo->rows();
}

bool TWErrorMgr::IsReturnToOnCallStack() const
{
    return xb::isReturnPointActive(m_cReturnToOnCancel);
}

QString TWErrorMgr::ErrorHandler(int tnError, const QString& tcMethod, int tnLine)
{
    QString choice = m_cDefaultAction;
    // Comes before the test for nested handling, so these numbers are also dropped while another
    // error is on display.
    if (isPassedOver(tnError))
        return choice;
    if (m_handling) {
        // Raised while another error is handled (its display is up): it is
        // recorded and logged now and shown after that one.
        recordWhileHandling(tcMethod, tnLine, xb::lastErrorFor(tnError), xb::lastErrorSource());
        return choice;
    }
    bool toReturnPoint = false;
    bool onStack = false;
    m_handling = true;
    m_later.clear();
    try {
        const xb::ErrorInfo info = xb::lastErrorFor(tnError);
        SetError(tcMethod, tnLine, xb::lastErrorSource(), Value(info.toArray()));
        m_lErrorInfoSaved = false;
        // Remembered because recording a nested error moves m_nLastError; recordWhileHandling uses
        // this row to return to the error on display.
        m_handledRow = int(m_nLastError);
        onStack = IsReturnToOnCallStack();
        if (!m_lSuppressErrors) {
            if (m_lLogErrors) {
                // A log that cannot be written must not keep the error from being shown.
                try {
                    LogError();
                } catch (const std::exception& e) {
                    qWarning("error log not written: %s", e.what());
                }
            }
            if (m_lDisplayErrors)
                choice = DisplayError();
        }
        // Called even when errors are suppressed or not displayed, so that whatever was queued is
        // taken off the list and reported in the diagnostic output.
        choice = showLaterErrors(choice);
        if (choice == xb::answer::Cancel) {
            TWClearTransientMessage();
            // Only noted here. The unwinding happens at the end, after m_handling is cleared,
            // since the exception leaves this method.
            toReturnPoint = true;
        } else if (choice == kQuit) {
            TWClearTransientMessage();
            m_lQuit = true;
            // Open transactions and buffered changes are given up before the event loop is told to
            // end, while the windows that lead to their data sessions still exist.
            RevertAllTables();
            if (!developmentEnvironment() && hooks().removeShutdownHandler)
                hooks().removeShutdownHandler();
            if (hooks().endEventLoop)
                hooks().endEventLoop();
            else
                QCoreApplication::quit();
            toReturnPoint = true;
        } else if (choice == xb::answer::Debug && !developmentEnvironment()) {
            CommandShell();
            choice = xb::answer::Continue;
        }
    } catch (const xb::ReturnToPoint&) {
        // These two exceptions are how running code is unwound, so they must pass and not reach
        // the catch-all below. The flag is cleared first; left set, every later error would be
        // taken for a nested one and never displayed by its own call.
        m_handling = false;
        throw;
    } catch (const xb::CancelExecution&) {
        m_handling = false;
        throw;
    } catch (...) {
        // Swallowed: the handling ends quietly with what it decided so far.
    }
    m_handling = false;
    if (toReturnPoint) {
        // After Cancel or Quit this method does not return normally: it goes to the return point
        // if that was active when handling began, otherwise it ends all running code.
        if (onStack)
            xb::returnTo(m_cReturnToOnCancel);
        throw xb::CancelExecution(); // the outermost routine: all running code ends
    }
    return choice;
}

void TWErrorMgr::recordWhileHandling(const QString& method, int line, const xb::ErrorInfo& info, const QString& source,
                                     bool showLater)
{
    if (m_recordingLater) {
        // Recording or logging that error failed in turn: the diagnostic output is all that is left.
        qWarning().noquote() << "error" << info.number.toInt() << "while an error was being recorded:"
                             << info.message.toString();
        return;
    }
    m_recordingLater = true;
    try {
        // SetError makes the new row current, so LogError writes that one. If row 1 is on display,
        // the new error becomes row 2, is logged, is queued as 2, and the current row then goes
        // back to 1.
        SetError(method, line, source, Value(info.toArray()));
        m_lErrorInfoSaved = false;
        const int row = int(m_nLastError);
        if (m_lLogErrors && !m_lSuppressErrors) {
            try {
                LogError();
            } catch (const std::exception& e) {
                qWarning("error log not written: %s", e.what());
            }
        }
        if (showLater)
            m_later.append(row);
    } catch (const std::exception& e) {
        qWarning("error not recorded: %s", e.what());
    }
    // The error on display stays the current one.
    m_nLastError = m_handledRow;
    m_recordingLater = false;
}

QString TWErrorMgr::showLaterErrors(QString choice)
{
    // Each later error gets its own display, unless the user quit; the
    // strongest answer stands (Quit over Cancel over the rest). A display
    // that keeps failing cannot loop.
    constexpr int kMostShown = 10;
    int shown = 0;
    // A display can fail or raise errors itself and so add to the list while it is being emptied;
    // hence the loop tests the list anew each time and the count of displays is limited.
    while (!m_later.isEmpty()) {
        const int row = m_later.takeFirst();
        const int number = int(m_aErrorInfo->get(row, Number).toInt());
        const QString message = m_aErrorInfo->get(row, Message).toString();
        QString why;
        if (choice == kQuit)
            why = QStringLiteral("the program quits on the answer to the error before it");
        else if (!m_lDisplayErrors || m_lSuppressErrors)
            why = QStringLiteral("errors are not displayed");
        else if (shown >= kMostShown)
            why = QStringLiteral("too many errors came up while errors were shown");
        if (!why.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Error %1 (%2) was recorded and logged, not shown: %3.")
                                        .arg(number)
                                        .arg(message, why);
            continue;
        }
        ++shown;
        // Both are moved: the first so that the message is built from this row, the second so that
        // an error raised during this display returns to it.
        m_nLastError = row;
        m_handledRow = row;
        const QString answer = DisplayError();
        // A Cancel already given survives a later Continue, but Quit replaces it. Between the
        // weaker answers the latest counts, so Retry followed by Continue gives Continue.
        if (answer == kQuit || choice != xb::answer::Cancel)
            choice = answer;
    }
    return choice;
}

QString TWErrorMgr::fallbackDisplay(const QString& text)
{
    const QString question = text
        + QStringLiteral("\r\nChoose Yes to display the debugger, No to continue without the debugger, or Cancel to "
                         "cancel execution");
    // Yes leads to Debug only if m_lShowDebug allows it and otherwise continues. A result that is
    // neither of the two listed codes also continues, so an unexpected one does not end running
    // work.
    switch (TWShowErrorMessageBox(question, m_cTitle)) {
    case 6:
        return m_lShowDebug ? xb::answer::Debug : xb::answer::Continue;
    case 2:
        return xb::answer::Cancel;
    default:
        return xb::answer::Continue;
    }
}

QString TWErrorMgr::DisplayError()
{
    // A window whose painting was switched off when the error struck would stay frozen behind the
    // display.
    if (QWidget* w = QApplication::activeWindow(); w && !w->updatesEnabled())
        w->setUpdatesEnabled(true);
    QString choice;
    try {
        const xb::ObjectRef display = xb::createObject(m_cMessageClass, m_cMessageLibrary, {Value(this)});
        if (!display) {
            // No display class: the error is still shown, in the system box.
            choice = fallbackDisplay(CreateErrorMessage());
        } else {
            // The display runs code of its own and may be destroyed during setup or while shown.
            // The guarded pointer then turns null, and the answer is Continue instead of a read
            // from a dead object.
            QPointer<QObject> d(display.get());
            xb::setProperty(d, u"cTitle", Value(m_cTitle));
            xb::setProperty(d, u"cErrorMessage", Value(CreateErrorMessage()));
            SetDialogProperties(Value(display));
            if (d)
                xb::callMethod(d, u"Show");
            choice = d ? xb::getProperty(d, u"cChoice").toString() : xb::answer::Continue;
        }
    } catch (const xb::ReturnToPoint&) {
        throw;
    } catch (const xb::CancelExecution&) {
        throw;
    } catch (const std::exception& e) {
        // The display failed: its error is recorded and logged, and the
        // error it was to show goes to the system box.
        const xb::Error* err = dynamic_cast<const xb::Error*>(&e);
        // An exception of another kind is wrapped as a user error with its text, so that it fits
        // the same record columns.
        xb::ErrorInfo info = err ? err->info() : xb::Error(xb::err::UserError, QString(), QString::fromUtf8(e.what())).info();
        qWarning().noquote() << "the error display failed:" << info.message.toString();
        // The last argument keeps this error off the later list, as showing it would need the
        // display that has just failed. The call also makes the original error current again,
        // which the message built for the system box depends on.
        recordWhileHandling(m_cMessageClass + QStringLiteral(".Show"), err ? err->line : 0, info,
                            err ? err->source : QString(), false);
        choice = fallbackDisplay(CreateErrorMessage());
    }
    // The answer words stand for themselves; captions are mapped through the
    // localizer's hot-key texts.
    static const QStringList words = {xb::answer::Cancel, kQuit, xb::answer::Debug, xb::answer::Retry,
                                      xb::answer::Continue};
    if (words.contains(choice) || !TWPublicObject(QStringLiteral("oLocalizer")))
        return choice;
    const std::pair<const char*, QString> captions[] = {{"MSG_CANCELHOT", xb::answer::Cancel},
                                                        {"MSG_QUITHOT", kQuit},
                                                        {"MSG_DEBUGHOT", xb::answer::Debug},
                                                        {"MSG_RETRYHOT", xb::answer::Retry}};
    for (const auto& [id, word] : captions) {
        QString caption = TWLocalizedText(QString::fromLatin1(id), QString());
        // "\<" marks the hot key in a caption and is not part of the answer. A localized
        // "\<Abbrechen" thus matches the choice "Abbrechen" and returns the Cancel word, so
        // ErrorHandler compares only fixed words. A choice that matches no caption continues.
        caption.remove(QLatin1String("\\<"));
        if (!caption.isEmpty() && choice == caption)
            return word;
    }
    return xb::answer::Continue;
}

// Does nothing here. DisplayError calls it after the title and message are set and before Show, so
// changes made at this point are visible from the start.
void TWErrorMgr::SetDialogProperties(const Value&) {}

QString TWErrorMgr::CreateErrorMessage()
{
    const QString eol = QStringLiteral("\r\n");
    const QString message = cell(Message).toString();
    const int line = int(cell(Line).toInt());
    const QString source = cell(Source).isText() ? cell(Source).toString() : QString();
    QString out;
    out += QStringLiteral("Error #:\t\t%1").arg(cell(Number).toInt()) + eol;
    out += QStringLiteral("Message:\t") + message + eol;
    if (line != 0)
        out += QStringLiteral("Line #:\t\t%1").arg(line) + eol;
    if (!source.isEmpty() && !source.startsWith(message) && line != 0)
        out += QStringLiteral("Code:\t\t") + source + eol;

    // Splits the recorded method text into its parts. "Procedure form1.ok.click C:\app\main.sct"
    // gives module "main.sct" from the last word, drops the first word, and divides the middle at
    // its last point into object "form1.ok" and method "click". A text without blanks, such as
    // "main.prg", stays whole as the object because its ending is a program extension.
    const QString text = cell(Method).toString().trimmed();
    QString object = text, module, method;
    const qsizetype blank = text.lastIndexOf(u' ');
    if (blank >= 0) {
        module = text.mid(blank + 1);
        module = module.mid(module.lastIndexOf(u'\\') + 1);
        const QString before = text.left(blank).trimmed();
        const qsizetype first = before.indexOf(u' ');
        object = first < 0 ? QString() : before.mid(first + 1).trimmed();
    }
    const qsizetype point = object.lastIndexOf(u'.');
    if (point >= 0 && !isProgramExtension(object.mid(point + 1))) {
        method = object.mid(point + 1);
        object = object.left(point);
    }
    if (!method.isEmpty())
        out += QStringLiteral("Method:\t\t") + method + eol;
    out += QStringLiteral("Object:").leftJustified(12) + u'\t' + object + eol;
    if (!module.isEmpty())
        out += QStringLiteral("Module:").leftJustified(12) + QStringLiteral("\t\t") + module + eol;
    return out;
}

QString TWErrorMgr::logFilePath() const
{
    // Resolved without regard to case: "ERRORLOG.DBF" finds the log that was
    // created as "errorlog.dbf".
    QString file = m_cErrorLogFile.trimmed().isEmpty() ? QStringLiteral("ERRORLOG.DBF") : m_cErrorLogFile.trimmed();
    // Done first so that one test for "/" finds a folder in either notation. A drive letter
    // without a slash, as in "C:log.dbf", counts as a folder too.
    file.replace(u'\\', u'/');
    const bool hasFolder = file.contains(u'/') || (file.size() > 1 && file[1] == u':');
    if (!hasFolder)
        return xb::resolvePath(xb::programFileLocation(file));
    const QString resolved = xb::resolvePath(file);
    const QFileInfo fi(resolved);
    // If the chosen folder cannot be written to, the log keeps its file name but moves to the
    // user's data folder.
    if (xb::isFolderWritable(fi.path()))
        return resolved;
    return xb::resolvePath(xb::userDataFolder() + fi.fileName());
}

std::unique_ptr<TWErrorLogWriter> TWErrorMgr::makeLogWriter() const
{
    // A writer is made for each entry and the path is worked out anew, so a change of log file or
    // kind takes effect with the next error.
    if (m_lLogToTable)
        return std::make_unique<TWTableErrorLog>(logFilePath());
    return std::make_unique<TWTextErrorLog>(logFilePath());
}

void TWErrorMgr::LogError()
{
    if (m_nLastError < 1)
        return;
    TWErrorLogEntry e;
    e.dateTime = cell(DateTime).toDateTime();
    e.user = cell(User).toString();
    e.number = int(cell(Number).toInt());
    e.message = cell(Message).toString();
    e.line = int(cell(Line).toInt());
    e.method = cell(Method).toString();
    e.source = cell(Source).toString();
    e.parameter = cell(Parameter);
    e.workArea = cell(WorkArea);
    e.trigger = cell(Trigger);
    const Value area = e.workArea;
    // The fourth column has several forms: a number from 1 to 32767 is a work area whose alias is
    // looked up, an empty cell means the selected area, and anything else is taken as the name
    // itself. An unused area leaves the alias empty.
    if (area.isNumeric() && area.toDouble() >= 1 && area.toDouble() <= 32767) {
        if (xb::WorkArea* wa = xb::currentSession().areaIfUsed(int(area.toDouble())))
            e.alias = wa->alias();
    } else if (area.isNull() || area.isEmpty()) {
        if (xb::WorkArea* wa = xb::currentSession().areaIfUsed(xb::currentSession().selected()))
            e.alias = wa->alias();
    } else {
        e.alias = area.isText() ? area.toString() : xb::valueText(area);
    }
    if (e.number == 1539 && !e.trigger.isNull() && !e.trigger.isEmpty()) {
        const int type = int(e.trigger.toInt());
        // Trigger type 1 gives "Insert" and 2 gives "Update"; every other value gives "Delete".
        e.triggerText = type == 1 ? QStringLiteral("Insert") : type == 2 ? QStringLiteral("Update") : QStringLiteral("Delete");
    }
    if (const Value o = cell(Detail6); o.isText())
        e.other1 = o.toString();
    if (const Value o = cell(Detail7); o.isText())
        e.other2 = o.toString();
    e.message = TWMaskPasswords(e.message);
    e.source = TWMaskPasswords(e.source);
    e.memvars = GetMemVars();
    m_loggedMemVars = e.memvars;
    // The result is not used: an entry that could not be written does not change how the error is
    // handled.
    makeLogWriter()->write(e);
}

QStringList TWErrorMgr::memVarLines()
{
    QStringList lines = TWLanguageVariableLines();
    for (const TWStateProvider& p : providers())
        lines << p();
    return lines;
}

QString TWErrorMgr::GetMemVars()
{
    const QStringList raw = memVarLines();
    QStringList kept;
    // A huge listing is neither filtered nor joined. The first 499 lines, cut to 254 characters,
    // and one closing line with the total make 500 lines.
    if (raw.size() >= 64000) {
        for (int i = 0; i < 499; ++i)
            kept << raw[i].left(254);
        kept << QStringLiteral("Remainder of variables (%1 total) not displayed").arg(raw.size());
    } else {
        static const QStringList ownRoutines = {
            QStringLiteral("sysmain"),      QStringLiteral("startup"),         QStringLiteral("error"),
            QStringLiteral("errorhandler"), QStringLiteral("logerror"),        QStringLiteral("handleerror"),
            QStringLiteral("displayerror"), QStringLiteral("sendmessage"),     QStringLiteral("getmemvars"),
            QStringLiteral("createattachment"), QStringLiteral("createerrormessage")};
        // Carries the decision made for an array header over to its element lines, which bear no
        // name or scope. Without it the elements of a dropped array would remain as orphans.
        bool dropping = false;
        QString pendingName;
        for (const QString& rawLine : raw) {
            QString line = rawLine.left(1024).trimmed();
            if (!pendingName.isEmpty()) {
                // A name that stood alone is put in front of the next line, so "LONGNAME" and
                // "Priv C "x" -" are judged as one entry.
                line = pendingName + u' ' + line;
                pendingName.clear();
            }
            QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            if (words[0].startsWith(u'(')) {
                if (!dropping)
                    kept << words.join(u' ');
                continue;
            }
            if (words.size() == 1) {
                pendingName = words[0]; // a long name stands on a line of its own
                continue;
            }
            // Reduces a number to its first value and the owner: "NVAL Priv N 5 (5.00) -" becomes
            // "NVAL Priv N 5 -".
            if (words.size() >= 4 && words[2] == u"N")
                words = words.mid(0, 3) + QStringList{words[3], words.last()};
            const bool isPublic = words.size() >= 2 && words[1].startsWith(QLatin1String("Pub"), Qt::CaseInsensitive);
            bool own = false;
            if (words.size() >= 4 && isScopeWord(words[1]))
                for (const QString& r : ownRoutines)
                    own = own || words.last().startsWith(r, Qt::CaseInsensitive);
            // Public variables are left out, and so are those owned by the error handling's own
            // routines. Owners are compared by their beginning. Language variables end in "-" for
            // the owner, so the routine names matter for lines from the state providers.
            dropping = isPublic || own;
            if (!dropping)
                kept << words.join(u' ');
        }
    }
    QString out;
    for (const QString& l : kept)
        if (!l.isEmpty())
            out += l + QStringLiteral("\r\n");
    // The property texts of all recorded errors are added, not just that of the current one.
    for (int r = 1; r <= m_aErrorInfo->rows(); ++r) {
        const Value p = m_aErrorInfo->get(r, Properties);
        if (p.isText() && !p.toString().isEmpty())
            out += p.toString() + QStringLiteral("\r\n");
    }
    // The public objects tell their state through GetProperties.
    for (const QString& name : TWPublicNames()) {
        QObject* o = TWPublicObject(name);
        if (!o || o == this || !xb::hasMethod(o, u"GetProperties"))
            continue;
        try {
            const QString text = xb::callMethod(o, u"GetProperties").toString();
            if (!text.trimmed().isEmpty())
                out += name + QStringLiteral(":\r\n") + text + QStringLiteral("\r\n");
        } catch (const std::exception&) {
            // an object that cannot tell is left out
        }
    }
    // Masking comes last so that it also covers the property texts and what the public objects
    // report about themselves.
    return TWMaskPasswords(out);
}

void TWErrorMgr::CommandShell()
{
    const xb::ObjectRef console = xb::createObject(QStringLiteral("TWConsoleForm"));
    if (console)
        xb::tryCallMethod(console.get(), u"Show", {Value(1)});
}

void TWErrorMgr::RevertTables()
{
    xb::DataSession& s = xb::currentSession();
    // Transactions can be nested, so the rollback repeats until no level is open; it relies on
    // each rollback lowering the level. Buffered rows are reverted only after that.
    while (s.transactionLevel() > 0)
        s.rollback();
    for (const auto& [alias, area] : s.usedAliases()) {
        xb::WorkArea* wa = s.areaIfUsed(area);
        if (wa && int(wa->buffering()) > 1)
            wa->tableRevert(true);
    }
}

void TWErrorMgr::RevertAllTables()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Data sessions are found through the windows that carry their number. A window without
        // the property counts as session 1, which is left for the end.
        const Value id = xb::hasProperty(w, u"DataSessionId") ? xb::getProperty(w, u"DataSessionId") : Value(1);
        if (id.toInt() > 1) {
            try {
                xb::setCurrentSession(int(id.toInt()));
                RevertTables();
            } catch (const xb::Error&) {
                // a session that is gone has nothing to revert
            }
        }
    }
    // Session 1 is handled once, after the others, and stays the current session whatever was
    // selected before.
    xb::setCurrentSession(1);
    RevertTables();
}

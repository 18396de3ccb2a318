/*
 * Implements the script-facing TWUtility object and the free helpers behind it: fonts and text
 * widths, expression and alias names, a reversible text cipher, shortcuts, drives and paths, URL
 * and byte conversions, and values written as expression text and read back. Arguments arrive as
 * loosely typed values, and small helpers such as textOr and isNonEmptyText turn a missing or
 * wrong type into a default before the real work starts. The message presenter, the locked windows
 * and the pointer texts live in function-local statics, so all TWUtility objects share them, while
 * the wait state belongs to one object. PleaseWait must be paired with ClearPleaseWait, a locking
 * LockWindow call with an unlocking one, and TWEncrypt with TWDecrypt under the same key.
 */
#include "twcommon/twutility.h"
#include "twcommon/twutilityparts.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/system.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <optional>

using xb::Type;
using xb::Value;

XB_REGISTER_CLASS(TWUtility, "twutility");

namespace twutility {

// Takes the text only when the value really is text; a number, date or null gives the fallback and
// is never converted.
QString textOr(const Value& v, const QString& fallback)
{
    return v.isText() ? v.toString() : fallback;
}

// Blanks alone count as empty, so callers may trim the text afterwards and still have something
// left.
bool isNonEmptyText(const Value& v)
{
    return v.isText() && !v.toString().trimmed().isEmpty();
}

// Holds the one presenter in use. It starts empty, and empty means that TWShowTransientMessage
// falls back to defaultPresenter.
TWTransientMessagePresenter& presenterSlot()
{
    static TWTransientMessagePresenter p;
    return p;
}

// The default transient message: a small frameless label near the top
// right of the screen, as the platform's wait window.
void defaultPresenter(const QString& text)
{
    // The label is made once and reused. The QPointer turns null if the label is destroyed
    // elsewhere, and the next message then makes a new one.
    static QPointer<QLabel> label;
    // Widgets need a QApplication; under a plain core or gui application object the message is
    // dropped instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // An empty text is the signal to hide, which is how TWClearTransientMessage works. No label is
    // created just to be hidden.
    if (text.isEmpty()) {
        if (label)
            label->hide();
        return;
    }
    if (!label) {
        label = new QLabel();
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setMargin(8);
    }
    label->setText(text);
    // The size must follow the new text before the label is placed, because the position is
    // reckoned from its width. On a 1920 pixel wide screen with its left edge at 0, right() is
    // 1919, so a label 200 wide starts at 1919 - 200 - 16 = 1703.
    label->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        label->move(r.right() - label->width() - 16, r.top() + 16);
    }
    label->show();
}

// Widgets whose updates LockWindow switched off, kept until the unlocking call. The guarded
// pointers let a widget be destroyed while it is locked.
QList<QPointer<QWidget>>& lockedWindows()
{
    static QList<QPointer<QWidget>> w;
    return w;
}

// Maps the numbers handed out by TWRegisterPointerText to their bytes. The numbers are keys of
// this table, not memory addresses.
QHash<quint64, QByteArray>& pointerTexts()
{
    static QHash<quint64, QByteArray> t;
    return t;
}

// The key stream: the key written out again and again up to n characters.
// An empty key gives a stream of code 0, so the call still returns.
QList<int> keyStream(const QString& key, qsizetype n)
{
    // Key "AB" with n = 5 gives 65, 66, 65, 66, 65.
    QList<int> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(key.isEmpty() ? 0 : key[i % key.size()].unicode());
    return out;
}

// Binary values give their bytes unchanged; text gives one byte per character, so it should hold
// no character above code 255.
QByteArray bytesOf(const Value& v)
{
    return v.isBinary() ? v.toBytes() : v.toString().toLatin1();
}

// The reverse of bytesOf for text: each byte becomes the character of the same code, so byte n
// stays at position n.
QString bytesText(const QByteArray& b)
{
    return QString::fromLatin1(b);
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Builds a font from script arguments: Arial and 9 points stand in for a missing name or a size
// that is not positive. The style is a set of letters in any order and case, so "bi" gives bold
// italic, and "N" matches none of them and leaves the font plain.
QFont fontOf(const Value& name, const Value& size, const Value& style)
{
    QFont f(textOr(name, QStringLiteral("Arial")));
    const double pt = size.isNumeric() && size.toDouble() > 0 ? size.toDouble() : 9.0;
    f.setPointSizeF(pt);
    const QString s = textOr(style).toUpper();
    f.setBold(s.contains(u'B'));
    f.setItalic(s.contains(u'I'));
    f.setUnderline(s.contains(u'U'));
    f.setStrikeOut(s.contains(u'-'));
    return f;
}

// The font of an object: its font properties when it has them, else the
// widget's own font.
QFont objectFont(QObject* o)
{
    QFont f = QApplication::font();
    if (auto* w = qobject_cast<QWidget*>(o))
        f = w->font();
    // Without an object the application font is the answer; the property lookups below need a real
    // object.
    if (!o)
        return f;
    // Asks whether the property exists before reading it. Undefined fails every type test below,
    // so a missing property leaves the widget's setting alone, as does one of the wrong type.
    auto prop = [o](const char* name) -> Value {
        const QString n = QString::fromLatin1(name);
        return xb::hasProperty(o, n) ? xb::getProperty(o, n) : Value::undefined();
    };
    if (const Value v = prop("FontName"); v.isText() && !v.toString().isEmpty())
        f.setFamily(v.toString());
    if (const Value v = prop("FontSize"); v.isNumeric() && v.toDouble() > 0)
        f.setPointSizeF(v.toDouble());
    if (const Value v = prop("FontBold"); v.isLogical())
        f.setBold(v.toBool());
    if (const Value v = prop("FontItalic"); v.isLogical())
        f.setItalic(v.toBool());
    if (const Value v = prop("FontUnderline"); v.isLogical())
        f.setUnderline(v.toBool());
    if (const Value v = prop("FontStrikethru"); v.isLogical())
        f.setStrikeOut(v.toBool());
    return f;
}


// The width of "alias.field" when the alias is open and has that field.
std::optional<int> fieldWidth(const QString& expr)
{
    const qsizetype dot = expr.indexOf(u'.');
    // A dot at position 0 has no alias before it and is refused like no dot at all.
    if (dot <= 0)
        return std::nullopt;
    const xb::WorkArea* wa = xb::currentSession().findAlias(expr.left(dot).trimmed());
    if (!wa || !wa->table())
        return std::nullopt;
    // Everything after the first dot is taken as the field name, so "cust.total + 1" looks for a
    // field "total + 1", finds none and gives no width.
    const int f = wa->table()->fieldIndex(expr.mid(dot + 1).trimmed());
    if (f < 0)
        return std::nullopt;
    return wa->table()->fields()[f].width;
}


// Word delimiters of FieldsInExpr and WordStrTran, and the characters that
// make a name need delimiters or a replacement.
extern const QString kExprDelimiters = QStringLiteral(" !#%^*()-+/,<>[]{}=");
// Differs from kExprDelimiters only by the ".": there "alias.field" stays one word, here it splits
// in two. The extern is needed because a const at namespace scope is otherwise private to its
// source file.
extern const QString kWordDelimiters = QStringLiteral(" !#%^*()-+/.,<>[]{}=");
extern const QString kNameCharacters = QStringLiteral(" ~!@#$%^&*()-+=-/?");

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The work area of an alias argument: the selected one for no alias; null
// (after error 13 through the object's error chain) for one not in use.
xb::WorkArea* areaOf(TWCustom* self, const QString& method, const Value& alias, bool* raised)
{
    xb::DataSession& s = xb::currentSession();
    // A missing or blank alias is not an error: this path never sets *raised, so a caller can tell
    // a null from here from the one after error 13.
    if (!alias.isText() || alias.toString().trimmed().isEmpty())
        return s.areaIfUsed(s.selected());
    if (xb::WorkArea* a = s.findAlias(alias.toString().trimmed()))
        return a;
    // Set before the error is raised, so the flag already holds while the error chain runs. The
    // caller may pass null when it does not need it.
    if (raised)
        *raised = true;
    xb::raiseError(self, method, 13, alias.toString().trimmed());
    return nullptr;
}

// Makes a text usable as a name, working on its own copy. Listed characters become underscores one
// for one, while double quotes and square brackets vanish: "Net-total [x]" becomes "Net_total_x".
// The result can be empty when the text held nothing but quotes and brackets.
QString validName(QString name)
{
    for (QChar& c : name) {
        if (kNameCharacters.contains(c))
            c = u'_';
    }
    name.remove(u'"');
    name.remove(u'[');
    name.remove(u']');
    return name;
}

// A name as the first thing before a "." that the expression language
// reaches as an object (oApp, oUtility, a variable holding one).
bool namesObject(const QString& prefix)
{
    if (TWPublicObject(prefix))
        return true;
    // A variable of that name settles the question either way: if it holds no object, the system
    // names are not asked.
    if (const Value* v = xb::findDynamicVariable(prefix))
        return v->isObject();
    Value out;
    return xb::resolveSystemName(prefix.toUpper(), &out) && out.isObject();
}

// Swaps the alias in front of field names for another one, or drops it when alias is null. If
// FieldsInExpr reports cust.name and cust.city, then "cust.name + cust.city" becomes "c.name +
// c.city" with alias "c", and "name + city" with null. Prefixes that reach an object are kept,
// since what follows them is a property and not a field.
QString replaceAliases(TWUtility* self, const QString& expression, const QString* alias)
{
    QString result = expression;
    // FieldsInExpr puts the names it finds into this array, which is read back afterwards.
    auto names = xb::Array::make(1);
    self->FieldsInExpr(Value(names), Value(expression));
    for (const Value& n : names->elements()) {
        const QString name = n.toString();
        const int dot = int(name.indexOf(u'.'));
        if (dot <= 0)
            continue;
        const QString prefix = name.left(dot);
        if (namesObject(prefix))
            continue;
        // Replaces every occurrence of the prefix at once, so a later name with the same prefix
        // finds nothing left to do.
        result.replace(prefix + u'.', alias ? *alias + u'.' : QString());
    }
    return result;
}

} // namespace twutility

using namespace twutility;

// --- free functions -----------------------------------------------------------

// The cipher's arithmetic on the codes of the code page: code = plain +
// key + position. A sum above 255 wraps around into 1..255 instead of being
// cut at 255, so every text comes back; sums that fit are stored as they
// always were, and those are the only ones that decipher to a code of 1 or
// more without wrapping, so stored values read back unchanged.
QString TWEncrypt(const QString& text, const QString& key)
{
    const QList<int> k = keyStream(key, text.size());
    QString out(text.size(), QChar());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A negative code means the code page has no such character. Throwing here keeps a text
        // that could not be deciphered again from being stored.
        int plain = xb::cp1252Code(text[i]);
        if (plain < 0)
            throw xb::Error(xb::err::InvalidArgument, QString(),
                            QStringLiteral("The password holds a character that cannot be stored: %1").arg(text[i]));
        if (plain == 0)
            plain = ' '; // code 0 has always deciphered to a blank
        int code = plain + k[i] + int(i + 1);
        // With 'z' (122) in both text and key at position 12, the sum is 122 + 122 + 12 = 256, and
        // (256 - 1) % 255 + 1 = 1. Code 0 never results, so TWDecrypt can treat anything below 1
        // as wrapped.
        if (code > 255)
            code = (code - 1) % 255 + 1;
        out[i] = xb::cp1252Char(uchar(code));
    }
    return out;
}

QString TWDecrypt(const QString& text, const QString& key)
{
    const QList<int> k = keyStream(key, text.size());
    QString out(text.size(), QChar());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A value read through a table's code page holds the code page's
        // characters, one kept elsewhere the character of the code.
        const int stored = xb::cp1252Code(text[i]);
        const int code = stored < 0 ? text[i].unicode() : stored;
        int plain = code - k[i] - int(i + 1);
        if (plain < 1) { // wrapped around when enciphered
            // The remainder of a negative number is negative in C++, hence the correction on the
            // next line. Code 1 with key 'z' at position 12 gives 1 - 122 - 12 = -133; then -134 %
            // 255 = -134, plus 255 is 121, plus 1 is 122, the 'z' that went in.
            plain = (plain - 1) % 255;
            plain = (plain < 0 ? plain + 255 : plain) + 1;
        }
        // Only a character outside the code page can leave a value above 255 here; it is kept as a
        // character of that number rather than cut to a byte.
        out[i] = plain <= 255 ? xb::cp1252Char(uchar(plain)) : QChar(plain);
    }
    return out;
}

// Reads the field's bytes straight from the record and gives one character per byte, so the result
// is always as long as the field, with any padding blanks included. No table or an unknown field
// gives an empty text; recno is not checked here.
QString TWStoredCipher(const xb::TablePtr& t, int recno, QStringView field)
{
    const int i = t ? t->fieldIndex(field) : -1;
    if (i < 0)
        return QString();
    const xb::FieldDef& f = t->fields()[i];
    const char* bytes = t->recordData(recno) + f.offset;
    QString out(f.width, QChar());
    for (int k = 0; k < f.width; ++k)
        out[k] = xb::cp1252Char(uchar(bytes[k]));
    return out;
}

void TWStoreCipher(const xb::TablePtr& t, int recno, QStringView field, const QString& cipher)
{
    const int i = t ? t->fieldIndex(field) : -1;
    if (i < 0)
        return;
    const xb::FieldDef& f = t->fields()[i];
    // The whole record is read, patched and written back, so the other fields keep their bytes.
    QByteArray rec = t->record(recno);
    // Starts as all blanks: a cipher of 4 characters in a field of 10 is followed by 6 blanks, and
    // one longer than the field is cut at its width.
    QByteArray bytes(f.width, ' ');
    for (int k = 0; k < f.width && k < cipher.size(); ++k) {
        const int code = xb::cp1252Code(cipher[k]);
        // A character outside the code page is stored as the low byte of its own code, so every
        // position still takes exactly one byte.
        bytes[k] = char(code < 0 ? cipher[k].unicode() & 0xFF : code);
    }
    rec.replace(f.offset, f.width, bytes);
    t->writeRecord(recno, rec);
}

// A value in the registry wins over the built-in default; an empty or missing one counts as not
// set. Text enciphered under one key does not come back under another, so changing the setting
// affects what is already stored.
QString TWCipherKey(const QString& name, const QString& builtInDefault)
{
    const QString v = xb::reg::readString(xb::reg::HKEY_LOCAL_MACHINE,
                                          QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Settings"), name);
    return v.isEmpty() ? builtInDefault : v;
}

QString TWMailPasswordKey()
{
    return TWCipherKey(QStringLiteral("MailPasswordKey"), QStringLiteral("CopperFinch"));
}

// Replaces the presenter for the whole program; an empty one brings back defaultPresenter. A
// presenter must take an empty text as the order to remove its message.
void TWSetTransientMessagePresenter(TWTransientMessagePresenter presenter)
{
    presenterSlot() = std::move(presenter);
}

TWTransientMessagePresenter TWCurrentTransientMessagePresenter()
{
    return presenterSlot();
}

void TWShowTransientMessage(const QString& text)
{
    (presenterSlot() ? presenterSlot() : TWTransientMessagePresenter(defaultPresenter))(text);
}

void TWClearTransientMessage()
{
    TWShowTransientMessage(QString());
}

// Stores a copy of the text under a fresh number that a script can hold as a plain numeric. The
// first is 0x10010 = 65552 and each later one is 16 higher, so none is used twice. The entry stays
// until TWReleasePointerText is called with the same number.
double TWRegisterPointerText(const QByteArray& text)
{
    static quint64 next = 0x10000;
    next += 0x10;
    pointerTexts().insert(next, text);
    return double(next);
}

void TWReleasePointerText(double address)
{
    pointerTexts().remove(quint64(address));
}

// --- TWUtility ---------------------------------------------------------------------

TWUtility::TWUtility(QObject* parent) : TWCustom(parent) {}

// Returns -1 without starting anything when no file is named; otherwise the result of the platform
// call is passed on. The operation defaults to "Open".
double TWUtility::ShellExecute(const Value& tcFile, const Value& tcOperation, const Value& tcWorkDir,
                               const Value& tcParameters)
{
    if (!isNonEmptyText(tcFile))
        return -1;
    const QString op = isNonEmptyText(tcOperation) ? tcOperation.toString().trimmed() : QStringLiteral("Open");
    return xb::shellExecute(tcFile.toString().trimmed(), op, textOr(tcWorkDir).trimmed(),
                            textOr(tcParameters).trimmed());
}

QString TWUtility::GetSystemDirectory()
{
    return xb::systemFolder();
}

QString TWUtility::GetWindowsDirectory()
{
    return xb::windowsFolder();
}

QString TWUtility::GetDesktopDirectory()
{
    return xb::desktopFolder();
}

bool TWUtility::CreateShortcut(const Value& tcShortcutFile, const Value& tcTargetFile)
{
    xb::devAssert(isNonEmptyText(tcShortcutFile), QStringLiteral("TWUtility.CreateShortcut: invalid shortcut filename specified"));
    xb::devAssert(isNonEmptyText(tcTargetFile), QStringLiteral("TWUtility.CreateShortcut: invalid link filename specified"));
    if (!isNonEmptyText(tcShortcutFile) || !isNonEmptyText(tcTargetFile))
        return false;
    // A shortcut here is a symbolic link, under the name with "lnk" forced.
    QString link = xb::resolvePath(tcShortcutFile.toString());
    const QFileInfo li(link);
    // Only the last extension is exchanged: "report.txt" becomes "report.lnk", and "a.b.lnk" keeps
    // its name.
    link = li.path() + u'/' + li.completeBaseName() + QStringLiteral(".lnk");
    const QString target = QFileInfo(xb::resolvePath(tcTargetFile.toString())).absoluteFilePath();
    // QFile::link does not overwrite an existing file, so an earlier shortcut of that name has to
    // go first.
    QFile::remove(link);
    return QFile::link(target, link);
}

bool TWUtility::CreateDesktopShortcut(const Value& tcTargetFile)
{
    if (!isNonEmptyText(tcTargetFile))
        return false;
    const QString stem = QFileInfo(xb::resolvePath(tcTargetFile.toString())).completeBaseName();
    // The ".lnk" is needed although CreateShortcut forces it, because that method first cuts the
    // last extension: for "tool.v2.exe" the stem "tool.v2" alone would lose its ".v2". The path is
    // simply joined, which relies on the desktop folder ending in a separator.
    return CreateShortcut(Value(GetDesktopDirectory() + stem + QStringLiteral(".lnk")), tcTargetFile);
}

void TWUtility::PleaseWait(const Value& tcMessage)
{
    if (m_nMousePointer != -1)
        return; // nested calls do not stack; the first message stays
    const QCursor* current = QGuiApplication::overrideCursor();
    // Any value other than -1 marks the wait state as active. The saved shape serves as that mark
    // only; the cursor itself comes back from Qt's own stack of override cursors.
    m_nMousePointer = current ? double(current->shape()) : 0;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString text = isNonEmptyText(tcMessage) ? tcMessage.toString()
                                                   : TWLocalizedText(QStringLiteral("MSG_PLEASE_WAIT"), QStringLiteral("Please wait..."));
    TWShowTransientMessage(text);
}

// One call ends the wait state however many PleaseWait calls came before it, and without an active
// one it does nothing.
void TWUtility::ClearPleaseWait()
{
    if (m_nMousePointer == -1)
        return;
    QGuiApplication::restoreOverrideCursor();
    // Reset before the events are processed, so a handler that runs during processEvents can start
    // a new wait of its own.
    m_nMousePointer = -1;
    TWClearTransientMessage();
    QCoreApplication::processEvents();
}

// Locks one widget, given as an object or a window handle, or unlocks all of them. Any call that
// is not a lock with an object or number takes the unlocking path, where the handle plays no part,
// so a single widget cannot be released alone.
void TWUtility::LockWindow(const Value& tlLock, const Value& tnHandle)
{
    if (tlLock.toBool() && (tnHandle.isObject() || tnHandle.isNumeric())) {
        // QWidget::find knows only widgets of this process; for any other handle it gives null and
        // nothing is locked.
        QWidget* w = tnHandle.isObject() ? qobject_cast<QWidget*>(tnHandle.toObject())
                                         : QWidget::find(WId(tnHandle.toDouble()));
        if (w) {
            w->setUpdatesEnabled(false);
            lockedWindows().append(w);
        }
        return;
    }
    // Updates are a plain on/off flag, so a widget listed twice is still released by this one
    // pass.
    for (const QPointer<QWidget>& w : lockedWindows())
        if (w)
            w->setUpdatesEnabled(true);
    lockedWindows().clear();
}

QString TWUtility::GetUserFromWindows()
{
    QString name = xb::systemUserName();
    name.remove(QChar(0));
    if (name.size() >= 64)
        return QString(); // does not fit the call's buffer
    return name.toUpper();
}

QString TWUtility::driveSpaceRoot(const QString& folder)
{
    if (folder.isEmpty())
        return xb::withTrailingSlash(QDir::currentPath());
    if (folder.startsWith(QLatin1String("\\\\"))) {
        // The added backslash makes sure there is a fourth one to find: "\\server\share" and
        // "\\server\share\dir" both give "\\server\share\".
        QString p = folder.endsWith(u'\\') ? folder : folder + u'\\';
        int seen = 0;
        for (qsizetype i = 0; i < p.size(); ++i)
            if (p[i] == u'\\' && ++seen == 4)
                return p.left(i + 1);
        return p;
    }
    // A lone letter gets only its colon, "C" giving "C:", while "C:\data" gives "C:\". Callers
    // must add the backslash in the first case.
    if (folder.size() == 1)
        return folder + u':';
    if (folder.size() >= 2 && folder[1] == u':')
        return folder.left(2) + u'\\';
    return folder; // a path of this machine: its own file system is asked
}

double TWUtility::GetDriveSpace(const Value& tcFolder, const Value& tlTotal)
{
    // A missing or blank folder becomes an empty one, for which driveSpaceRoot answers with the
    // current directory.
    const QString root = driveSpaceRoot(isNonEmptyText(tcFolder) ? tcFolder.toString().trimmed() : QString());
    QString path = root;
    if (path.endsWith(u':'))
        path += u'\\';
    return double(xb::diskSpace(xb::resolvePath(path), tlTotal.toBool()));
}

QString TWUtility::ShortPath(const Value& tcPath)
{
    // There are no short names here: an existing path is its own short form.
    if (!isNonEmptyText(tcPath))
        return QString();
    const QString p = xb::resolvePath(tcPath.toString());
    return QFileInfo::exists(p) ? p : QString();
}

// A name without "~" is returned untouched, whether or not the file exists. One with "~" is
// resolved and comes back empty when nothing is found there.
QString TWUtility::GetLongFileName(const Value& tcPath)
{
    const QString path = textOr(tcPath);
    if (!path.contains(u'~'))
        return path;
    const QString p = xb::resolvePath(path);
    return QFileInfo::exists(p) ? p : QString();
}

bool TWUtility::IsDiskIn(const Value& tcDrive)
{
    if (!isNonEmptyText(tcDrive))
        return false;
    const QString root = xb::resolvePath(driveSpaceRoot(tcDrive.toString().trimmed()) + u'\\');
    // A folder that exists but cannot be read counts as no disk.
    return QFileInfo(root).isDir() && QFileInfo(root).isReadable();
}

void TWUtility::ErrorSound()
{
    QApplication::beep();
}

QString TWUtility::GetStringFromPointer(const Value& tnAddress)
{
    // Only addresses handed out by TWRegisterPointerText are read: a number
    // from a script is never taken as a memory address.
    const QByteArray b = pointerTexts().value(quint64(tnAddress.toDouble()));
    // Reading stops at the first zero byte, as for a C string. An unknown number gives empty bytes
    // and so an empty text.
    const qsizetype zero = b.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? b : b.left(zero));
}

QString TWUtility::GetRuntimeVersion()
{
    const QString version = QString::fromLatin1(qVersion()) + QStringLiteral(".0");
    return version.section(u'.', 3);
}

// Reads bytes as an unsigned number, lowest byte first: bytes 1 and 2 give 1 + 2 * 256 = 513, and
// no bytes give 0. The sum is a double, so it is exact only up to 2^53.
double TWUtility::Hex2Decimal(const Value& tcBytes)
{
    const QByteArray b = bytesOf(tcBytes);
    double sum = 0, scale = 1;
    for (const char c : b) {
        // The cast matters where char is signed: byte 0xFF must add 255, not -1.
        sum += double(quint8(c)) * scale;
        scale *= 256;
    }
    return sum;
}

QString TWUtility::Decimal2Hex(const Value& tnNumber)
{
    // Four bytes for what fits 32 bits, else eight, lowest first.
    const double d = std::floor(std::fabs(tnNumber.toDouble()));
    // As a double this limit is 2^64, which no longer fits the integer; converting it would be
    // undefined, so such values become the largest one instead.
    quint64 n = d >= 18446744073709551615.0 ? ~quint64(0) : quint64(d);
    // Must be settled before the loop, which shifts n down to nothing. 513 gives the bytes 1, 2,
    // 0, 0.
    const int size = n > 0xFFFFFFFFull ? 8 : 4;
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) {
        b[i] = char(n & 0xFF);
        n >>= 8;
    }
    return bytesText(b);
}

double TWUtility::ReverseHex2Decimal(const Value& tcBytes)
{
    QByteArray b = bytesOf(tcBytes);
    std::reverse(b.begin(), b.end());
    // Passed on as binary so that bytesOf hands the bytes over as they are. Highest byte first,
    // bytes 2 and 1 give 513.
    return Hex2Decimal(Value::blob(b));
}

QString TWUtility::ReverseDecimal2Hex(const Value& tnNumber)
{
    QString s = Decimal2Hex(tnNumber);
    // Reversing characters reverses the bytes, since Decimal2Hex gives one character per byte: 513
    // becomes 0, 0, 2, 1.
    std::reverse(s.begin(), s.end());
    return s;
}

QString TWUtility::URLEncode(const Value& tcText)
{
    // As the shell's URL escaping: characters that may not stand in a URL
    // are escaped; reserved characters and "%" stay, and so does the text
    // from the first "?" or "#" on.
    const QByteArray in = textOr(tcText).toUtf8();
    static const QByteArray keep = "-._~:/?#[]@!$&'()*+,;=%";
    QByteArray out;
    bool tail = false;
    for (const char c : in) {
        const auto u = quint8(c);
        if (c == '?' || c == '#')
            tail = true;
        // Tested on the UTF-8 bytes, so a letter outside ASCII is escaped byte by byte, "é" as
        // "%C3%A9". "a b?c d" gives "a%20b?c d", the second blank standing after the "?".
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || keep.contains(c);
        if (tail || plain)
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(out);
}

QString TWUtility::URLDecode(const Value& tcText)
{
    QByteArray in = textOr(tcText).toUtf8();
    // Must come before the percent decoding, or an escaped plus would turn into a blank too:
    // "a+b%2Bc" gives "a b+c".
    in.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(in);
    QString s = QString::fromUtf8(bytes);
    // The replacement character shows that the bytes were not valid UTF-8, so they are read as
    // Latin-1 instead: "%E9" alone gives "é".
    if (s.contains(QChar::ReplacementCharacter))
        s = QString::fromLatin1(bytes);
    return s;
}

// Checks the form only. The part after the "@" needs at least one dot, and the text is not
// trimmed, so a leading or trailing blank makes it fail.
bool TWUtility::ValidateEmail(const Value& tcAddress)
{
    // Top-level domains of 2 to 63 letters, as they are named today.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,63}|[0-9]{1,3})(\]?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(textOr(tcAddress)).hasMatch();
}

// A key that is not text counts as empty, here and in Decrypt alike. A character outside the code
// page makes TWEncrypt throw.
QString TWUtility::Encrypt(const Value& tcText, const Value& tcKey)
{
    return TWEncrypt(textOr(tcText), textOr(tcKey));
}

QString TWUtility::Decrypt(const Value& tcText, const Value& tcKey)
{
    return TWDecrypt(textOr(tcText), textOr(tcKey));
}

Value TWUtility::GetDateTime(const Value& tdDate, const Value& tcTime)
{
    const QDate d = tdDate.type() == Type::DateTime ? tdDate.toDateTime().date() : tdDate.toDate();
    if (!d.isValid())
        return Value::emptyDateTime();
    // Missing parts and parts that are not plain numbers count as 0: "14:30" gives 14:30:00. An
    // impossible time such as "25:00" falls back to midnight of the date, while an invalid date
    // has already given an empty value.
    const QStringList parts = textOr(tcTime).trimmed().split(u':');
    const int h = parts.value(0).trimmed().toInt();
    const int m = parts.value(1).trimmed().toInt();
    const int s = parts.value(2).trimmed().toInt();
    if (!QTime::isValid(h, m, s))
        return Value(xb::makeDateTime(d, 0, 0, 0));
    return Value(xb::makeDateTime(d, h, m, s));
}

// Writes a value as a constant of the expression language, so that evaluating the text gives the
// value again. Text loses its trailing blanks on the way, and null gives an empty string.
QString TWUtility::DataTypeToString(const Value& tuValue)
{
    if (tuValue.isNull())
        return QString();
    if (tuValue.isText()) {
        QString t = tuValue.toString();
        while (t.endsWith(u' '))
            t.chop(1);
        // The delimiter must not occur in the text: double quotes by default, single quotes around
        // a text with double ones, and square brackets when both kinds occur.
        const bool dq = t.contains(u'"'), sq = t.contains(u'\'');
        if (dq && sq) {
            if (!t.contains(u']'))
                return u'[' + t + u']';
            // No one delimiter can hold this text: pieces in double quotes
            // joined with the double quote given in single quotes.
            QStringList pieces;
            // For a"b'c]d the parts are a and b'c]d, and the result is "a"+'"'+"b'c]d". Empty
            // parts are skipped, so a quote at either end adds no empty piece.
            const QStringList parts = t.split(u'"');
            for (int i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    pieces << QStringLiteral("'\"'");
                if (!parts[i].isEmpty())
                    pieces << u'"' + parts[i] + u'"';
            }
            return pieces.join(u'+');
        }
        if (dq)
            return u'\'' + t + u'\'';
        return u'"' + t + u'"';
    }
    switch (tuValue.type()) {
    case Type::Date: {
        const QDate d = tuValue.toDate();
        if (!d.isValid())
            return QStringLiteral("{//}");
        return QStringLiteral("{^%1-%2-%3}").arg(d.year(), 4, 10, QLatin1Char('0')).arg(twoDigits(d.month()), twoDigits(d.day()));
    }
    case Type::DateTime: {
        const QDateTime dt = tuValue.toDateTime();
        if (!dt.isValid())
            return QStringLiteral("{//:}");
        const QDate d = dt.date();
        const QTime t = dt.time();
        // Hours 0 and 12 are both written as 12, told apart by AM and PM: 0:05 is 12:05 AM and
        // 13:05 is 01:05 PM.
        const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        return QStringLiteral("{^%1-%2-%3 %4:%5:%6 %7}")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(twoDigits(d.month()), twoDigits(d.day()), twoDigits(h12), twoDigits(t.minute()),
                 twoDigits(t.second()), t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
    case Type::Logical:
        return tuValue.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case Type::Currency:
        return QString();
    default:
        break;
    }
    if (tuValue.isNumeric())
        return TWNumberText(tuValue);
    return QString();
}

Value TWUtility::StringToDataType(const Value& tcText, const Value& tcType)
{
    const QString letter = textOr(tcType).trimmed().toUpper();
    const QChar type = letter.isEmpty() ? QChar() : letter[0];
    // A value that already has the wanted type is returned as it is, without a detour through
    // text. Null never takes this way.
    if (!tcText.isNull() && QChar(QLatin1Char(tcText.typeLetter())) == type && !type.isNull())
        return tcText;
    Value out;
    // Only a single letter from this list is converted. An unlisted type and a text that
    // TWStoredTextToValue rejects both end in the error below, with .F. as the result.
    if (letter.size() == 1 && QStringLiteral("NFIBYLDT").contains(type) && TWStoredTextToValue(tcText, type, &out))
        return out;
    raise(QStringLiteral("StringToDataType"), xb::err::InvalidArgument);
    return Value(false);
}

// Estimates the pixels needed to show an expression's value, choosing by the type of the result
// and not by the text of the expression. The expression is really evaluated, so functions it calls
// do run.
double TWUtility::CalcExprWidth(const Value& tcExpression, const Value& tcFontName, const Value& tnFontSize,
                                const Value& tcFontStyle)
{
    const QString expr = textOr(tcExpression);
    Value v(expr);
    try {
        v = xb::lang::evaluate(expr);
    } catch (const std::exception&) {
        v = Value(expr); // not an expression: measured as its own text
    }
    const QFontMetricsF fm(fontOf(tcFontName, tnFontSize, tcFontStyle));
    // Kept at 1 or more because the widths below are divided by it.
    const double avg = std::max(1.0, fm.averageCharWidth());
    // Measures in average characters, the unit of the fixed widths below. The final multiplication
    // cancels the division, so sample texts end at their pixel width, while an integer at an
    // average of 6 pixels takes 10 * 6 = 60.
    auto chars = [&](const QString& s) { return fm.horizontalAdvance(s) / avg; };
    double width = 0;
    switch (v.type()) {
    case Type::Date:
        width = chars(QStringLiteral("00/00/0000"));
        break;
    case Type::DateTime:
        width = chars(QStringLiteral("00/00/0000 00:00:00 PM"));
        break;
    case Type::Numeric:
    case Type::Float:
        // A plain "alias.field" uses the width of the field; any other numeric expression is given
        // 20 characters.
        width = fieldWidth(expr).value_or(20);
        break;
    case Type::Currency:
    case Type::Double:
        width = 20;
        break;
    case Type::Integer:
        width = 10;
        break;
    case Type::Logical:
        width = chars(QStringLiteral("N"));
        break;
    default:
        // Counts the characters of the current value and measures as many capital N, so the result
        // depends on the length of the value but not on its letters.
        width = chars(QString(v.toString().size(), u'N'));
        break;
    }
    return std::ceil(width * avg);
}

// Gives the style letters that fontOf understands, always in the order B, I, U, "-": a bold
// underlined font is "BU". "N" stands for a plain font, so the result is never empty.
QString TWUtility::CalcObjectStyle(const Value& toObject)
{
    const QFont f = objectFont(toObject.toObject());
    QString style;
    if (f.bold())
        style += u'B';
    if (f.italic())
        style += u'I';
    if (f.underline())
        style += u'U';
    if (f.strikeOut())
        style += u'-';
    return style.isEmpty() ? QStringLiteral("N") : style;
}

// Picks a font measure by number and rounds it up to whole pixels, so a height of 14.2 is reported
// as 15. Numbers outside 1 to 7 give 0.
double TWUtility::CalcFontMetric(const Value& toObject, const Value& tnMetric)
{
    const QFontMetricsF fm(objectFont(toObject.toObject()));
    switch (int(tnMetric.toInt())) {
    case 1: return std::ceil(fm.height());
    case 2: return std::ceil(fm.ascent());
    case 3: return std::ceil(fm.descent());
    case 4: return std::ceil(fm.leading());
    case 5: return std::ceil(fm.lineSpacing() - fm.height());
    case 6: return std::ceil(fm.averageCharWidth());
    case 7: return std::ceil(fm.maxWidth());
    default: return 0;
    }
}

// ============================================================================
// Tables and work areas, expression texts and names, values and objects,
// files and folders.
// ============================================================================

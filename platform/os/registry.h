#pragma once
// The registry, emulated per user: a store in the registry-export text
// format under the XDG config folder (mode 0600), with the semantics of the
// Windows registry calls: keys are backslash paths under a root, key and
// value names are compared without case, values are strings or 32-bit
// numbers, the empty name is the key's default value, parents are created
// on write, and every call returns a Windows result code.
//
// HKEY_CURRENT_USER lives in the user's store. HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT are a system file (read only) with the user's overlay
// in the user's store above it. The keys "Software\ODBC\ODBC.INI" of the
// current user and of the machine show unixODBC's odbc.ini files (read only).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace xb::reg {

// Predefined roots, as the signed 32-bit numbers Windows uses.
constexpr qint32 HKEY_CLASSES_ROOT = qint32(0x80000000u);
constexpr qint32 HKEY_CURRENT_USER = qint32(0x80000001u);
constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);

// Result codes.
constexpr int Success = 0;
constexpr int FileNotFound = 2;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int InvalidParameter = 87;
constexpr int MoreData = 234;
constexpr int NoMoreItems = 259;

// Value types.
constexpr int TypeNone = 0;
constexpr int TypeString = 1;
constexpr int TypeNumber = 4;

struct Value {
    int type = TypeString;
    QString text;        // TypeString
    quint32 number = 0;  // TypeNumber
    // The bytes Windows would return: a string with its zero byte (in the
    // 8-bit code page), a number as 4 bytes, lowest first.
    QByteArray data() const;
    static Value string(const QString& s) { return Value{TypeString, s, 0}; }
    static Value dword(quint32 n) { return Value{TypeNumber, QString(), n}; }
};

using Handle = qint64;

// Is the number one of the three roots?
bool isRoot(qint64 root);

int openKey(qint64 root, const QString& subkey, bool create, Handle* handle);
int closeKey(Handle handle);
// dataCapacity: the size of the caller's buffer in bytes; a value whose data
// is longer gives MoreData (negative: no limit).
int queryValue(Handle handle, const QString& name, Value* value, int dataCapacity = -1);
int setValue(Handle handle, const QString& name, const Value& value);
int deleteValue(Handle handle, const QString& name);
// Enumeration by index from 0; NoMoreItems past the end. Subkeys come in
// alphabetical order, values in the order they were first written.
int enumKey(Handle handle, int index, QString* name, int nameCapacity = -1);
int enumValue(Handle handle, int index, QString* name, Value* value, int nameCapacity = -1,
              int dataCapacity = -1);
// Deletes a key that has no subkeys (AccessDenied when it has some, as on
// Windows NT).
int deleteKey(qint64 root, const QString& subkey);

// Convenience for platform code.
bool keyExists(qint64 root, const QString& subkey);
QString readString(qint64 root, const QString& subkey, const QString& name, const QString& fallback = QString());
bool writeString(qint64 root, const QString& subkey, const QString& name, const QString& value);

// Where the stores live. Defaults: the user's "tarnwell-query/registry.reg"
// under the XDG config folder; the machine's
// "/etc/xdg/tarnwell-query/registry.reg". Tests point them elsewhere.
void setStoreFiles(const QString& userFile, const QString& systemFile);
QString userStoreFile();
QString systemStoreFile();
// Forget what is loaded (the next call reads the files again).
void reload();

// While a batch is open, changes to the user's store are made in memory
// (every call of this process sees them) and go to the file together when
// the outermost batch ends: one rewrite under the file's lock, on the file
// as it is then, so that what other copies wrote in between stays. The
// calls inside a batch return Success for changes the file takes later; a
// process that ends through exit() writes them too, one that is killed
// leaves the file as it was before the batch. A rewrite that would give
// the same text leaves the file alone.
class WriteBatch {
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
};

// The store's text format on its own (for the parser's fuzz target):
// parses the text into a tree and writes it back out.
QByteArray normalizeStoreText(const QByteArray& text);

} // namespace xb::reg

/*
 * Emulates the registry on text files: a writable user store, a read-only system store, and keys
 * built from the two odbc.ini files. Calls that read or change keys go through store(), which
 * first rereads files that changed into trees of Node. Reads search the layers of a root, the
 * user's first; changes reach only the user's tree, as functions given to modify(). These run at
 * once under the file's lock, or wait in a WriteBatch and are replayed on the newest file when it
 * ends. Handles stand for a root and path, not for nodes, so they outlast a reread.
 */
#include "platform/os/registry.h"

#include "platform/os/filelock.h"
#include "platform/os/inifile.h"
#include "platform/os/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace xb::reg {

// The bytes whose count the capacity checks compare. The number 0x01020304 gives 04 03 02 01,
// lowest byte first; the text "abc" gives four bytes, its terminating zero included.
QByteArray Value::data() const
{
    if (type == TypeNumber) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((number >> (8 * i)) & 0xFF);
        return b;
    }
    QByteArray b = text.toLatin1();
    b.append('\0');
    return b;
}

namespace {

// One key with its subkeys and values. A node owns its children, so assigning a fresh Node to a
// tree frees everything below it, and pointers into that tree must not be kept across a refresh.
struct Node {
    QString name;
    std::map<QString, std::unique_ptr<Node>> children; // by lower-case name
    // Kept in the order of arrival; the default value has an empty name.
    QList<std::pair<QString, Value>> values;

    Node* child(const QString& n) const
    {
        const auto it = children.find(n.toLower());
        return it == children.end() ? nullptr : it->second.get();
    }
    Node* ensureChild(const QString& n)
    {
        // The first spelling stays: after "Software", asking for "SOFTWARE" returns the same node,
        // still named "Software".
        auto& slot = children[n.toLower()];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = n;
        }
        return slot.get();
    }
    int valueIndex(const QString& n) const
    {
        for (int i = 0; i < values.size(); ++i)
            if (values[i].first.compare(n, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// rootName() and refreshOdbc() use these by position, so the order is fixed.
const QString kRootNames[] = {QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_CURRENT_USER"),
                              QStringLiteral("HKEY_LOCAL_MACHINE")};

QString rootName(qint64 root)
{
    // Only the low 32 bits count, so a root passed as a positive 64-bit number and the same root
    // sign-extended are equal here.
    switch (qint32(root)) {
    case HKEY_CLASSES_ROOT: return kRootNames[0];
    case HKEY_CURRENT_USER: return kRootNames[1];
    case HKEY_LOCAL_MACHINE: return kRootNames[2];
    default: return QString();
    }
}

// Empty and blank parts are dropped: "\Software\\Shop\" gives "Software" and "Shop". An empty list
// stands for the root itself.
QStringList splitPath(const QString& subkey)
{
    QStringList parts;
    for (const QString& p : subkey.split(u'\\', Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    return parts;
}

// --- the text format -------------------------------------------------------

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (const QChar c : s) {
        // parseStore() splits the text at line feeds before it looks at quotes, so a raw line
        // break in a value would cut its line in two. Backslashes are doubled because "C:\new"
        // would otherwise read back with a line feed in the middle.
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted string starting at pos (on the opening quote); pos ends
// after the closing quote. False when it is not closed.
bool readQuoted(const QString& line, qsizetype& pos, QString* out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    ++pos;
    out->clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == u'"')
            return true;
        if (c == u'\\' && pos < line.size()) {
            const QChar e = line[pos++];
            switch (e.unicode()) {
            case 'n': *out += u'\n'; break;
            case 'r': *out += u'\r'; break;
            case 't': *out += u'\t'; break;
            // Covers the escaped backslash and quote; an unknown escape gives its character
            // without the backslash.
            default: *out += e;
            }
            continue;
        }
        *out += c;
    }
    return false;
}

// Fills the tree from the text and passes over lines it cannot use, so one bad line does not cost
// the rest. Comments and skipped lines do not enter the tree and are therefore gone once the file
// is written from it.
void parseStore(const QByteArray& bytes, Node& top)
{
    const QString text = QString::fromUtf8(bytes);
    Node* current = nullptr;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        if (t.startsWith(u'[')) {
            // The last bracket ends the header, so a key name may itself contain "]". An index
            // below 2 means "[]" or no closing bracket at all.
            const qsizetype close = t.lastIndexOf(u']');
            // Cleared before the header is checked, so the values under a refused header are
            // dropped instead of landing in the key before it.
            current = nullptr;
            if (close < 2 || t.startsWith(QLatin1String("[-")))
                continue;
            const QStringList parts = splitPath(t.mid(1, close - 1));
            if (parts.isEmpty())
                continue;
            bool known = false;
            for (const QString& r : kRootNames)
                known = known || parts[0].compare(r, Qt::CaseInsensitive) == 0;
            if (!known)
                continue;
            // Upper case gives the root the spelling of kRootNames, whatever the file used.
            current = top.ensureChild(parts[0].toUpper());
            for (int i = 1; i < parts.size(); ++i)
                current = current->ensureChild(parts[i]);
            continue;
        }
        // Lines ahead of the first key, such as the "Windows Registry Editor" title, end here.
        if (!current)
            continue;
        QString name;
        qsizetype pos = 0;
        // "@" marks the default value, so name stays empty.
        if (t.startsWith(u'@')) {
            pos = 1;
        } else if (!readQuoted(t, pos, &name)) {
            continue;
        }
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos >= t.size() || t[pos] != u'=')
            continue;
        ++pos;
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        Value v;
        if (pos < t.size() && t[pos] == u'"') {
            QString s;
            if (!readQuoted(t, pos, &s))
                continue;
            v = Value::string(s);
        } else if (t.mid(pos, 6).compare(QLatin1String("dword:"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            // The digits are hexadecimal: "dword:0000001f" gives 31. Text that is no number or
            // exceeds 32 bits fails the conversion, and the line is skipped.
            const quint32 n = t.mid(pos + 6).trimmed().toUInt(&ok, 16);
            if (!ok)
                continue;
            v = Value::dword(n);
        } else {
            continue;
        }
        // A name that occurs twice keeps its first position and takes the later value.
        const int at = current->valueIndex(name);
        if (at >= 0)
            current->values[at].second = v;
        else
            current->values.append({name, v});
    }
}

void writeNode(const Node& n, const QString& path, QString& out, bool isRoot)
{
    // A key without values still gets its header, or it would be lost on the next read. A root
    // without values needs none, because its subkeys carry the full path.
    if (!isRoot || !n.values.isEmpty()) {
        out += u'[' + path + QLatin1String("]\n");
        for (const auto& [name, v] : n.values) {
            out += name.isEmpty() ? QStringLiteral("@") : u'"' + escape(name) + u'"';
            // Padded to eight hexadecimal digits, so 31 is written as 0000001f.
            if (v.type == TypeNumber)
                out += QStringLiteral("=dword:%1\n").arg(v.number, 8, 16, QLatin1Char('0'));
            else
                out += QLatin1String("=\"") + escape(v.text) + QLatin1String("\"\n");
        }
        out += u'\n';
    }
    for (const auto& [key, child] : n.children)
        writeNode(*child, path + u'\\' + child->name, out, false);
}

QByteArray serializeStore(const Node& top)
{
    QString out = QStringLiteral("Windows Registry Editor Version 5.00\n\n");
    // Children are visited by lower-case name, so the same tree gives the same bytes each time.
    // commit() relies on this when it compares with the file's content.
    for (const auto& [key, root] : top.children)
        writeNode(*root, root->name, out, true);
    return out.toUtf8();
}

// --- the store --------------------------------------------------------------

// What a file was when it was read, from one stat() call: its inode (a
// file replaced by a rename is a new one), modification time to the
// nanosecond and size (-1: no file).
struct FileStamp {
    quint64 inode = 0;
    qint64 seconds = 0, nanoseconds = 0, size = -1;
    bool operator==(const FileStamp&) const = default;
    static FileStamp of(const QString& path)
    {
        struct stat st {};
        // A missing file gives the default stamp. Two such stamps are equal, so a file that stays
        // absent is not tried again on each refresh.
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
            return FileStamp();
        return FileStamp{quint64(st.st_ino), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_size)};
    }
};

struct FileState {
    QString path;
    FileStamp stamp;
    bool loadedOnce = false;
    // loadedOnce is false after a reset, which forces a read even when the stamps would match.
    bool changedOnDisk() const { return !loadedOnce || !(FileStamp::of(path) == stamp); }
    void remember()
    {
        stamp = FileStamp::of(path);
        loadedOnce = true;
    }
};

struct Layer {
    const Node* node = nullptr; // the root's node in this layer
    bool writable = false;
};

class Store {
public:
    static Store& instance()
    {
        static Store s;
        return s;
    }

    QString userFile;
    QString systemFile;

    void setFiles(const QString& user, const QString& system)
    {
        // Waiting changes belong to the old user file, so they are written before its name is
        // replaced.
        flush();
        userFile = user;
        systemFile = system;
        forget();
    }

    void forget()
    {
        // Fresh states make the next refresh read the files again. The file names, the waiting
        // changes and the open handles are kept.
        m_user = Node();
        m_system = Node();
        m_userState = FileState();
        m_userBytes.reset();
        m_systemState = FileState();
        m_odbcUser = Node();
        m_odbcSystem = Node();
        m_odbcUserState = FileState();
        m_odbcSystemState = FileState();
    }

    void refresh()
    {
        // What a batch has changed stays on top of the file read again.
        if (refreshFile(m_userState, userFile, m_user, &m_userBytes))
            for (const Change& c : std::as_const(m_pending)) {
                bool changed = false;
                // The result is ignored: a change that no longer fits the new file, such as
                // deleting a value that is already gone, simply does nothing.
                c(m_user, changed);
            }
        refreshFile(m_systemState, systemFile, m_system);
        refreshOdbc(m_odbcUserState, odbcUserIniFile(), m_odbcUser);
        refreshOdbc(m_odbcSystemState, odbcSystemIniFile(), m_odbcSystem);
    }

    // The read layers of a root, the writable overlay first.
    QList<Layer> layers(qint64 root) const
    {
        // The order decides who wins: for a value present in several layers, the first one listed
        // supplies it. For HKEY_LOCAL_MACHINE that is the user's store, then odbc.ini, then the
        // system store.
        const QString name = rootName(root);
        QList<Layer> out;
        out.append({m_user.child(name), true});
        if (qint32(root) == HKEY_CURRENT_USER)
            out.append({m_odbcUser.child(name), false});
        if (qint32(root) == HKEY_LOCAL_MACHINE) {
            out.append({m_odbcSystem.child(name), false});
            out.append({m_system.child(name), false});
        }
        if (qint32(root) == HKEY_CLASSES_ROOT)
            out.append({m_system.child(name), false});
        return out;
    }

    static const Node* walk(const Node* n, const QStringList& parts)
    {
        // Accepts a null start, as layers() gives for a root its tree lacks; an empty path returns
        // the start itself.
        for (const QString& p : parts) {
            if (!n)
                return nullptr;
            n = n->child(p);
        }
        return n;
    }

    // The nodes of the key in each layer (null where the layer lacks it).
    QList<std::pair<const Node*, bool>> nodes(qint64 root, const QStringList& parts) const
    {
        // The pointers lead into the trees, so they hold only until the next refresh or change.
        QList<std::pair<const Node*, bool>> out;
        for (const Layer& l : layers(root))
            out.append({walk(l.node, parts), l.writable});
        return out;
    }

    bool exists(qint64 root, const QStringList& parts) const
    {
        for (const auto& [n, w] : nodes(root, parts))
            if (n)
                return true;
        return false;
    }

    // Keys shown from odbc.ini cannot be changed through the registry.
    static bool isOdbcPath(qint64 root, const QStringList& parts)
    {
        if (qint32(root) != HKEY_CURRENT_USER && qint32(root) != HKEY_LOCAL_MACHINE)
            return false;
        static const QStringList mount = {QStringLiteral("software"), QStringLiteral("odbc"),
                                          QStringLiteral("odbc.ini")};
        // The mount key itself and everything below it count; "Software\ODBC" alone is too short
        // and stays writable.
        if (parts.size() < mount.size())
            return false;
        for (int i = 0; i < mount.size(); ++i)
            if (parts[i].toLower() != mount[i])
                return false;
        return true;
    }

    // A change of the user's tree: its result code, and whether it changed
    // anything. Kept by value, so that a batch can apply it again to the
    // latest file.
    using Change = std::function<int(Node&, bool&)>;

    // Changes the user's store. Outside a batch the change is written at
    // once; inside one it is made in memory (later calls see it) and written
    // with the batch's other changes when the outermost batch ends.
    int modify(Change change)
    {
        // Without a user file there is nowhere to write, so every change is refused.
        if (userFile.isEmpty())
            return AccessDenied;
        if (m_batchDepth == 0)
            return commit({std::move(change)});
        bool changed = false;
        const int rc = change(m_user, changed);
        // Changes that failed or altered nothing are not queued. The code returned inside a batch
        // tells how the change went in memory and says nothing about the later write.
        if (rc == Success && changed)
            m_pending.append(std::move(change));
        return rc;
    }

    void beginBatch()
    {
        if (m_batchDepth++ == 0 && !m_exitFlushRegistered) {
            // A run that ends through exit() inside a batch still writes
            // what it saved.
            m_exitFlushRegistered = true;
            // Registered from a member of the store, hence after its construction; exit() runs
            // handlers and static destructors in reverse order, so the store still exists when
            // this flush runs.
            std::atexit([] { Store::instance().flush(); });
        }
    }

    int endBatch()
    {
        // An inner batch only lowers the depth. The outermost end, or a call with no batch open,
        // goes on to flush().
        if (m_batchDepth > 0 && --m_batchDepth > 0)
            return Success;
        return flush();
    }

    // Writes the changes of the batch (if any) in one rewrite of the file.
    int flush()
    {
        if (m_pending.isEmpty())
            return Success;
        // The queue is emptied before the write, so changes whose write failed are not tried again
        // by a later flush.
        const QList<Change> changes = std::move(m_pending);
        m_pending.clear();
        return commit(changes);
    }

private:
    // Applies changes to the latest file under its lock and writes it once,
    // so that other copies of the program keep what they wrote. The result
    // is the first change's; a file that would stay the same is not
    // rewritten.
    int commit(const QList<Change>& changes)
    {
        const QString folder = QFileInfo(userFile).absolutePath();
        // The folder has to be there before the lock, which is taken on a file inside it.
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The kernel's lock on the store itself ends with its process, so a
        // crash cannot leave the store locked.
        const FileLock lock(userFile, 0600);
        if (!lock.isLocked())
            return AccessDenied;
        // Forces a reread even when the stamp matches, because the tree in memory may already hold
        // the batch's changes. Without it, replaying a deletion would find the value gone, return
        // FileNotFound and count as no change, and the file would keep the value.
        m_userState.loadedOnce = false;
        refreshFile(m_userState, userFile, m_user, &m_userBytes);
        int rc = Success;
        bool changed = false;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            bool one = false;
            const int r = changes[i](m_user, one);
            if (i == 0)
                rc = r;
            // In a batch, one failed replay does not stop the others; a single success is enough
            // to write the file.
            changed = changed || (r == Success && one);
        }
        if ((changes.size() == 1 && rc != Success) || !changed)
            return rc;
        const QByteArray bytes = serializeStore(m_user);
        // The file already says the same, so only its mode is brought back to the owner's alone.
        if (m_userBytes && *m_userBytes == bytes) {
            QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return rc;
        }
        QSaveFile f(userFile);
        if (!f.open(QIODevice::WriteOnly))
            return AccessDenied;
        // Set on the temporary file before any content goes in, so the renamed file never appears
        // with a wider mode.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(bytes);
        // QSaveFile remembers a failed write and makes commit() return false; the old file then
        // stays in place.
        if (!f.commit())
            return AccessDenied;
        QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The rename gave the file a new inode. Taking its stamp here keeps the next refresh from
        // reading back what was just written.
        m_userState.remember();
        m_userBytes = bytes;
        return rc;
    }

    // Reads the file again when it changed on disk (true then); bytes gets
    // what was read (nullopt: no file).
    static bool refreshFile(FileState& state, const QString& path, Node& tree,
                            std::optional<QByteArray>* bytes = nullptr)
    {
        // A state describes one path; under another path its stamp means nothing and is dropped.
        if (state.path != path) {
            state = FileState();
            state.path = path;
        }
        if (!state.changedOnDisk())
            return false;
        tree = Node();
        QFile f(path);
        // Stays empty when the file cannot be opened, which differs from an empty file's zero
        // bytes. The tree is empty in both cases.
        std::optional<QByteArray> read;
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly)) {
            read = f.readAll();
            parseStore(*read, tree);
        }
        if (bytes)
            *bytes = std::move(read);
        state.remember();
        return true;
    }

    static void refreshOdbc(FileState& state, const QString& path, Node& tree)
    {
        if (state.path != path) {
            state = FileState();
            state.path = path;
        }
        if (!state.changedOnDisk())
            return;
        tree = Node();
        // Stamped before the load, so a change made while the file is read shows up as a new stamp
        // next time.
        state.remember();
        const IniDocument doc = ini::load(path);
        const QStringList sections = doc.sectionNames();
        if (sections.isEmpty())
            return;
        // Both roots are filled from the file; layers() then takes HKEY_CURRENT_USER from the
        // user's odbc.ini and HKEY_LOCAL_MACHINE from the system's.
        for (const QString& rootKey : {kRootNames[1], kRootNames[2]}) {
            Node* odbc = tree.ensureChild(rootKey)
                             ->ensureChild(QStringLiteral("Software"))
                             ->ensureChild(QStringLiteral("ODBC"))
                             ->ensureChild(QStringLiteral("ODBC.INI"));
            Node* list = odbc->ensureChild(QStringLiteral("ODBC Data Sources"));
            // A section [Shop] with Driver=SQLite becomes a key "Shop" holding its entries, and
            // also a value "Shop" with the text "SQLite" under "ODBC Data Sources". That list is
            // built from the sections, so the file's own section of that name is skipped.
            for (const QString& s : sections) {
                if (s.compare(u"ODBC", Qt::CaseInsensitive) == 0 || s.compare(u"ODBC Data Sources", Qt::CaseInsensitive) == 0)
                    continue;
                Node* dsn = odbc->ensureChild(s);
                for (const QString& k : doc.keys(s))
                    dsn->values.append({k, Value::string(doc.value(s, k).value_or(QString()))});
                list->values.append({s, Value::string(doc.value(s, QStringLiteral("Driver")).value_or(QString()))});
            }
        }
    }

    Node m_user, m_system, m_odbcUser, m_odbcSystem;
    FileState m_userState, m_systemState, m_odbcUserState, m_odbcSystemState;
    std::optional<QByteArray> m_userBytes; // the user's file as last read or written
    QList<Change> m_pending;               // the open batch's changes
    int m_batchDepth = 0;
    bool m_exitFlushRegistered = false;
};

QString defaultUserFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/tarnwell-query/registry.reg");
}

// What a handle stands for. The key may be deleted while the handle is open: queries then find
// nothing, and setValue() creates the path again.
struct OpenKey {
    qint64 root = 0;
    QStringList parts;
};

QHash<Handle, OpenKey>& handles()
{
    static QHash<Handle, OpenKey> h;
    return h;
}
// Only counted upwards, so a closed handle's number is not given to another key; openKey() reports
// 0 on failure.
Handle nextHandle = 0x100;

// The way in for reads and changes. Defaults fill only names still empty at the first call; a user
// file set to empty later stays so and makes the store read-only. The refresh may rebuild the
// trees, so nodes from an earlier call must not be used after this one.
Store& store()
{
    Store& s = Store::instance();
    static bool configured = false;
    if (!configured) {
        configured = true;
        if (s.userFile.isEmpty())
            s.userFile = defaultUserFile();
        if (s.systemFile.isEmpty())
            s.systemFile = QStringLiteral("/etc/xdg/tarnwell-query/registry.reg");
    }
    s.refresh();
    return s;
}

const OpenKey* lookup(Handle h)
{
    // The pointer leads into the hash and goes stale when a handle is opened or closed.
    const auto it = handles().constFind(h);
    return it == handles().cend() ? nullptr : &it.value();
}

} // namespace

bool isRoot(qint64 root)
{
    return !rootName(root).isEmpty();
}

int openKey(qint64 root, const QString& subkey, bool create, Handle* handle)
{
    if (handle)
        *handle = 0;
    if (!isRoot(root))
        return InvalidHandle;
    const QStringList parts = splitPath(subkey);
    Store& s = store();
    if (!s.exists(root, parts)) {
        if (!create)
            return FileNotFound;
        if (Store::isOdbcPath(root, parts))
            return AccessDenied;
        // Names with line breaks would not read back as one key.
        for (const QString& p : parts)
            if (p.contains(u'\n') || p.contains(u'\r'))
                return InvalidParameter;
        // Captured by value, because a batch runs this again after openKey() has returned.
        // ensureChild() makes the replay harmless when another process has created the key
        // meanwhile.
        const int rc = s.modify([=](Node& user, bool& changed) {
            Node* n = user.ensureChild(rootName(root));
            for (const QString& p : parts)
                n = n->ensureChild(p);
            changed = true;
            return Success;
        });
        if (rc != Success)
            return rc;
    }
    const Handle h = nextHandle++;
    handles().insert(h, {root, parts});
    if (handle)
        *handle = h;
    return Success;
}

int closeKey(Handle handle)
{
    return handles().remove(handle) ? Success : InvalidHandle;
}

int queryValue(Handle handle, const QString& name, Value* value, int dataCapacity)
{
    const OpenKey* k = lookup(handle);
    if (!k)
        return InvalidHandle;
    // A layer that has the key but not the value does not end the search, so a user key with one
    // value still lets the system's other values through.
    for (const auto& [n, w] : store().nodes(k->root, k->parts)) {
        if (!n)
            continue;
        const int at = n->valueIndex(name);
        if (at < 0)
            continue;
        const Value& v = n->values[at].second;
        // Filled before the size check, so the caller gets the value even with MoreData. A
        // negative capacity means no limit.
        if (value)
            *value = v;
        if (dataCapacity >= 0 && v.data().size() > dataCapacity)
            return MoreData;
        return Success;
    }
    return FileNotFound;
}

int setValue(Handle handle, const QString& name, const Value& value)
{
    const OpenKey* k = lookup(handle);
    if (!k)
        return InvalidHandle;
    if (Store::isOdbcPath(k->root, k->parts))
        return AccessDenied;
    // Copied because in a batch the change runs again at the end, when the handle may be closed
    // already, as writeString() does.
    const OpenKey key = *k;
    return store().modify([=](Node& user, bool& changed) {
        // The path is created in the user's tree when only a read-only layer has it; from then on
        // this value hides the one below.
        Node* n = user.ensureChild(rootName(key.root));
        for (const QString& p : key.parts)
            n = n->ensureChild(p);
        const int at = n->valueIndex(name);
        if (at >= 0)
            n->values[at].second = value;
        else
            n->values.append({name, value});
        changed = true;
        return Success;
    });
}

int deleteValue(Handle handle, const QString& name)
{
    const OpenKey* k = lookup(handle);
    if (!k)
        return InvalidHandle;
    const OpenKey key = *k;
    bool inOverlay = false, elsewhere = false;
    for (const auto& [n, w] : store().nodes(key.root, key.parts))
        if (n && n->valueIndex(name) >= 0)
            (w ? inOverlay : elsewhere) = true;
    // A value that only a read-only layer holds cannot be removed. When both have it, the user's
    // goes and the lower one shows through again.
    if (!inOverlay)
        return elsewhere ? AccessDenied : FileNotFound;
    return store().modify([=](Node& user, bool& changed) {
        // Looked up anew because the change may run on a freshly read tree, where the value can be
        // gone. The cast is sound since user is not const; walk() is shared with the reading side.
        Node* n = const_cast<Node*>(Store::walk(user.child(rootName(key.root)), key.parts));
        const int at = n ? n->valueIndex(name) : -1;
        if (at < 0)
            return FileNotFound;
        n->values.removeAt(at);
        changed = true;
        return Success;
    });
}

int enumKey(Handle handle, int index, QString* name, int nameCapacity)
{
    const OpenKey* k = lookup(handle);
    if (!k)
        return InvalidHandle;
    // Merges the layers' subkeys under their lower-case names. emplace() keeps the first entry, so
    // the user's spelling wins, and the sorted order gives each index its meaning. Adding or
    // deleting keys during an enumeration shifts the indexes.
    std::map<QString, QString> names;
    for (const auto& [n, w] : store().nodes(k->root, k->parts))
        if (n)
            for (const auto& [lower, child] : n->children)
                names.emplace(lower, child->name);
    if (index < 0 || index >= int(names.size()))
        return NoMoreItems;
    auto it = names.begin();
    std::advance(it, index);
    if (name)
        *name = it->second;
    // Room for a terminating zero is counted: a name of eight characters needs a capacity of nine.
    if (nameCapacity >= 0 && it->second.size() >= nameCapacity)
        return MoreData;
    return Success;
}

int enumValue(Handle handle, int index, QString* name, Value* value, int nameCapacity, int dataCapacity)
{
    const OpenKey* k = lookup(handle);
    if (!k)
        return InvalidHandle;
    QList<std::pair<QString, Value>> all;
    for (const auto& [n, w] : store().nodes(k->root, k->parts)) {
        if (!n)
            continue;
        for (const auto& entry : n->values) {
            // A value already listed from an earlier layer hides later ones of that name. With
            // Driver in the user's store and Driver and Port in the system's, the result is the
            // user's Driver, then Port.
            bool shadowed = false;
            for (const auto& e : all)
                shadowed = shadowed || e.first.compare(entry.first, Qt::CaseInsensitive) == 0;
            if (!shadowed)
                all.append(entry);
        }
    }
    if (index < 0 || index >= all.size())
        return NoMoreItems;
    const auto& [n, v] = all[index];
    if (name)
        *name = n;
    if (value)
        *value = v;
    if ((nameCapacity >= 0 && n.size() >= nameCapacity) || (dataCapacity >= 0 && v.data().size() > dataCapacity))
        return MoreData;
    return Success;
}

int deleteKey(qint64 root, const QString& subkey)
{
    if (!isRoot(root))
        return InvalidHandle;
    const QStringList parts = splitPath(subkey);
    if (parts.isEmpty())
        return AccessDenied;
    Store& s = store();
    bool inOverlay = false, elsewhere = false, hasChildren = false;
    for (const auto& [n, w] : s.nodes(root, parts)) {
        if (!n)
            continue;
        (w ? inOverlay : elsewhere) = true;
        hasChildren = hasChildren || !n->children.empty();
    }
    if (!inOverlay && !elsewhere)
        return FileNotFound;
    // A key that a read-only layer also has would still be visible afterwards, so deletion is
    // refused; subkeys have to be deleted first.
    if (elsewhere || hasChildren)
        return AccessDenied;
    return s.modify([=](Node& user, bool& changed) {
        // The path without its last part; for a single part this is the root's own node.
        Node* parent = const_cast<Node*>(Store::walk(user.child(rootName(root)), parts.mid(0, parts.size() - 1)));
        if (!parent || !parent->child(parts.last()))
            return FileNotFound;
        parent->children.erase(parts.last().toLower());
        changed = true;
        return Success;
    });
}

bool keyExists(qint64 root, const QString& subkey)
{
    return isRoot(root) && store().exists(root, splitPath(subkey));
}

QString readString(qint64 root, const QString& subkey, const QString& name, const QString& fallback)
{
    Handle h = 0;
    if (openKey(root, subkey, false, &h) != Success)
        return fallback;
    Value v;
    const int rc = queryValue(h, name, &v);
    closeKey(h);
    // A value of another type counts as absent: a number gives the fallback.
    return rc == Success && v.type == TypeString ? v.text : fallback;
}

bool writeString(qint64 root, const QString& subkey, const QString& name, const QString& value)
{
    Handle h = 0;
    // Outside a batch a missing key costs two rewrites of the file, one to create it and one for
    // the value; a WriteBatch joins them.
    if (openKey(root, subkey, true, &h) != Success)
        return false;
    const int rc = setValue(h, name, Value::string(value));
    closeKey(h);
    return rc == Success;
}

void setStoreFiles(const QString& userFile, const QString& systemFile)
{
    Store::instance().setFiles(userFile, systemFile);
    // Loads the new files at once. If this is the first use, names passed as empty get their
    // defaults here.
    store();
}

QString userStoreFile()
{
    return store().userFile;
}

QString systemStoreFile()
{
    return store().systemFile;
}

void reload()
{
    // Goes past store(), so nothing is read until the next access.
    Store::instance().forget();
}

WriteBatch::WriteBatch()
{
    // Taken through store() so that the file names are set before the first change is queued.
    store().beginBatch();
}

WriteBatch::~WriteBatch()
{
    // No refresh is needed, since commit() rereads the file under the lock. The result is dropped,
    // so a failed write goes unreported here.
    Store::instance().endBatch();
}

QByteArray normalizeStoreText(const QByteArray& text)
{
    // A round trip through a tree of its own, which leaves the live store untouched. Keys come out
    // sorted and comments are gone, while values keep their order.
    Node top;
    parseStore(text, top);
    return serializeStore(top);
}

} // namespace xb::reg

#include "platform/table/table.h"

#include "platform/table/fileio.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb {

namespace {

// Lock bytes lie past any real file end, where the platform's own programs
// place them: record n at base - n, the header at base, the use lock above.
constexpr off_t kLockBase = 0x7FFFFFFE;
constexpr off_t kUseLock = 0x7FFFFFFF;
// What SET REPROCESS TO 0 (the default) and AUTOMATIC wait for a lock: no
// one is there to cancel an endless wait.
constexpr int kDefaultLockWaitSeconds = 10;

bool ofdLock(int fd, short type, off_t start, off_t len, bool wait)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool preadAll(int fd, char* buf, qint64 n, qint64 off) { return fileio::readAt(fd, buf, n, off); }

// The system's reason for the last failed call, for messages that name
// the file: "permission denied", "no space left on device".
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno)).toLower();
}

void pwriteAll(int fd, const char* buf, qint64 n, qint64 off, const QString& path)
{
    if (!fileio::writeAt(fd, buf, n, off))
        throw Error(err::FileAccessDenied, path, QStringLiteral("Cannot write file \"%1\": %2.").arg(path, systemReason()));
}

qint64 fileSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : 0;
}

bool g_mapHeaders = true;

std::function<void()>& openStepHook()
{
    static std::function<void()> hook;
    return hook;
}

// SET REPROCESS: how long a write waits for a lock another user holds.
LockWait& lockWait()
{
    static LockWait wait;
    return wait;
}

// Tries a lock until it is had or the reprocess setting gives up.
bool lockWithRetry(int fd, short type, off_t start, off_t len)
{
    using Clock = std::chrono::steady_clock;
    const LockWait w = lockWait();
    const bool byAttempts = w.attempts > 0 && w.seconds <= 0;
    const auto deadline = Clock::now() + std::chrono::seconds(w.seconds > 0 ? w.seconds : kDefaultLockWaitSeconds);
    int pause = 1;
    for (int attempt = 1;; ++attempt) {
        if (ofdLock(fd, type, start, len, false))
            return true;
        if (byAttempts ? attempt >= w.attempts : Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(byAttempts ? 50 : pause));
        pause = qMin(pause * 2, 20);
    }
}

MemoFile::Kind memoKind(TableFormat f)
{
    switch (f) {
    case TableFormat::DBase3: return MemoFile::DBase3;
    case TableFormat::DBase4: return MemoFile::DBase4;
    default: return MemoFile::FoxPro;
    }
}

QString memoPathFor(const QString& path, const TableStructure& s)
{
    const QFileInfo fi(path);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    // Report and label definitions keep their memos in .frt and .lbt files.
    const QString suffix = fi.suffix().toLower();
    if (suffix == u"frx" || suffix == u"lbx") {
        const QString own = suffix == u"frx" ? QStringLiteral(".frt") : QStringLiteral(".lbt");
        const QString found = resolveExistingPath(stem + own);
        if (!found.isEmpty())
            return found;
        if (resolveExistingPath(stem + s.memoExtension()).isEmpty())
            return stem + (fi.suffix() == fi.suffix().toUpper() ? own.toUpper() : own);
    }
    const QString ext = s.memoExtension();
    const QString found = resolveExistingPath(stem + ext);
    if (!found.isEmpty())
        return found;
    // A dBase III header with FoxPro memos (and the reverse) exists in the wild.
    const QString other = resolveExistingPath(stem + (ext == u".fpt" ? QStringLiteral(".dbt") : QStringLiteral(".fpt")));
    if (!other.isEmpty())
        return other;
    const bool upper = fi.fileName() == fi.fileName().toUpper();
    return stem + (upper ? ext.toUpper() : ext);
}

// A value converted to what a field holds (structure changes, copies
// between different layouts); what cannot convert becomes blank.
Value convertForField(const Value& v, const FieldDef& f, const Codec& codec)
{
    if (v.isNull())
        return f.nullable ? v : Value::undefined();
    switch (f.type) {
    case 'C': case 'V': case 'M':
        if (v.isText())
            return v;
        if (v.isNumeric()) {
            const int dec = qMax(0, v.decimals());
            return Value(QString::number(v.toDouble(), 'f', dec));
        }
        if (v.isDate())
            return Value(v.toDate().isValid() ? v.toDate().toString(QStringLiteral("MM/dd/yy")) : QString());
        if (v.isLogical())
            return Value(v.toBool() ? QStringLiteral("T") : QStringLiteral("F"));
        if (v.isBinary())
            return Value(codec.decode(v.toBytes().constData(), int(v.toBytes().size())));
        return Value::undefined();
    case 'N': case 'F': case 'I': case 'B': case 'Y':
        if (v.isNumeric())
            return v;
        if (v.isText())
            return Value(v.toString().trimmed().toDouble());
        if (v.isLogical())
            return Value(v.toBool() ? 1.0 : 0.0);
        return Value::undefined();
    case 'D': case 'T':
        if (v.isDate() || v.isDateTime())
            return v;
        return Value::undefined();
    case 'L':
        if (v.isLogical())
            return v;
        if (v.isText())
            return Value(v.toString().trimmed().startsWith(u'T', Qt::CaseInsensitive));
        return Value::undefined();
    default:
        return v;
    }
}

} // namespace

Table::~Table()
{
    try {
        close();
    } catch (const Error&) {
        // A destructor cannot report; callers that care close() first.
    }
    unmapHeader();
}

void Table::mapHeader()
{
    unmapHeader();
    if (m_fd < 0 || m_mode == OpenMode::ReadOnly || !g_mapHeaders)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t len = size_t(page > 0 ? page : 4096);
    void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED)
        return; // the header is written with pwrite
    m_head = static_cast<char*>(p);
    m_headLength = len;
}

void Table::unmapHeader()
{
    if (m_head)
        ::munmap(m_head, m_headLength);
    m_head = nullptr;
    m_headLength = 0;
}

void Table::writeHeaderBytes(const char* bytes, int n, bool justWritten)
{
    // A store to the page is only made right after a write past the header:
    // the page is then surely in the file, even if another program had cut
    // the file short (a store past its end would stop the process).
    if (!m_head || !justWritten) {
        pwriteAll(m_fd, bytes, n, 1, m_path);
        return;
    }
    // Whoever reads the count sees the record written before it.
    std::atomic_thread_fence(std::memory_order_release);
    volatile char* h = m_head + 1;
    for (int i = 0; i < n; ++i)
        h[i] = bytes[i];
}

QString Table::memoPath() const { return m_memo ? m_memo->path() : QString(); }

bool Table::memoCutShort() const { return m_memo && m_memo->cutShort(); }

TablePtr Table::withStructure(const QList<FieldDef>& fields, TableFormat format, int codePage, int nameLimit)
{
    TablePtr t(new Table);
    t->m_s.format = format;
    t->m_s.codePage = codePage;
    t->m_s.fields = fields;
    t->m_s.layout(nameLimit);
    t->m_codec = Codec(codePage);
    return t;
}

TablePtr Table::create(const QString& path, const QList<FieldDef>& fields, TableFormat format, int codePage)
{
    TablePtr t = withStructure(fieldsForFile(fields), format, codePage, MaxFileFieldName);
    QString p = QDir::fromNativeSeparators(path);
    if (QFileInfo(p).suffix().isEmpty())
        p += QStringLiteral(".dbf");
    const QString existing = resolveExistingPath(p);
    if (!existing.isEmpty())
        p = existing;
    else
        p = resolveForCreate(p);
    t->m_path = QFileInfo(p).absoluteFilePath();
    t->m_mode = OpenMode::Exclusive;
    if (existing.isEmpty()) {
        // A table file gone while its memo or index file is still there is a
        // loss to be looked at, never a table to make anew over those files.
        const QFileInfo fi(t->m_path);
        const QString stem = fi.path() + u'/' + fi.completeBaseName();
        QStringList others{stem + QStringLiteral(".cdx")};
        if (t->m_s.hasMemo())
            others.prepend(memoPathFor(t->m_path, t->m_s));
        for (const QString& other : std::as_const(others))
            if (const QString found = resolveExistingPath(other); !found.isEmpty())
                throw Error(err::FileExists, t->m_path,
                            QStringLiteral("The table file \"%1\" is missing while its file \"%2\" is still there; "
                                           "no new table is made over it.")
                                .arg(QDir::toNativeSeparators(t->m_path), QDir::toNativeSeparators(found)));
    }
    // Written under a temporary name and renamed: an existing file is
    // replaced whole or not at all.
    QString tmp;
    const int fd = fileio::createBeside(t->m_path, &tmp);
    if (fd < 0)
        throw Error(err::FileAccessDenied, path,
                    QStringLiteral("Cannot create file \"%1\": %2.").arg(path, systemReason()));
    QByteArray h = t->m_s.headerBytes(0);
    h.append('\x1A');
    try {
        pwriteAll(fd, h.constData(), h.size(), 0, tmp);
        if (t->m_s.hasMemo())
            t->m_memo = MemoFile::create(memoPathFor(t->m_path, t->m_s), memoKind(format));
    } catch (...) {
        ::close(fd);
        QFile::remove(tmp);
        throw;
    }
    if (!fileio::replaceWith(tmp, t->m_path)) {
        ::close(fd);
        QFile::remove(tmp);
        throw Error(err::FileAccessDenied, path, QStringLiteral("Cannot create file \"%1\".").arg(path));
    }
    t->m_fd = fd;
    ofdLock(fd, F_WRLCK, kUseLock, 1, false);
    t->mapHeader();
    return t;
}

TablePtr Table::createCursor(const QString& name, const QList<FieldDef>& fields, TableFormat format, int codePage)
{
    TablePtr t = withStructure(fields, format, codePage, MaxCursorFieldName);
    t->m_path = name;
    t->m_mode = OpenMode::Exclusive;
    if (t->m_s.hasMemo())
        t->m_memo = MemoFile::memory(memoKind(format));
    return t;
}

TablePtr Table::open(const QString& path, OpenMode mode, int codePage)
{
    QString p = QDir::fromNativeSeparators(path);
    QString found = resolveExistingPath(p);
    if (found.isEmpty() && QFileInfo(p).suffix().isEmpty())
        found = resolveExistingPath(p + QStringLiteral(".dbf"));
    if (found.isEmpty())
        throw Error(err::FileNotFound, path, QStringLiteral("File \"%1\" does not exist.").arg(path));
    TablePtr t(new Table);
    t->m_path = QFileInfo(found).absoluteFilePath();
    t->m_mode = mode;
    const QByteArray fn = QFile::encodeName(t->m_path);
    int fd = ::open(fn.constData(), (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && mode == OpenMode::Shared && (errno == EACCES || errno == EROFS)) {
        fd = ::open(fn.constData(), O_RDONLY | O_CLOEXEC);
        t->m_mode = OpenMode::ReadOnly;
    }
    if (fd < 0)
        throw Error(errno == ENOENT ? err::FileNotFound : err::FileAccessDenied, path,
                    QStringLiteral("Cannot open file \"%1\": %2.").arg(path, systemReason()));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(err::NotATable, path, QStringLiteral("File \"%1\" is not a table.").arg(path));
    }
    t->m_fd = fd;
    const bool exclusive = t->m_mode == OpenMode::Exclusive;
    if (!ofdLock(fd, exclusive ? F_WRLCK : F_RDLCK, kUseLock, 1, false))
        throw Error(err::FileInUseByAnother, path, QStringLiteral("File is in use by another user."));
    const auto notATable = [&]() {
        return Error(err::NotATable, path, QStringLiteral("File \"%1\" is not a table.").arg(QFileInfo(path).fileName()));
    };
    QByteArray head(32, '\0');
    if (fileSize(fd) < 32 || !preadAll(fd, head.data(), 32, 0))
        throw notATable();
    const int hlen = TableStructure::headerSizeFromPrefix(head);
    if (hlen > fileSize(fd))
        throw notATable();
    head.resize(hlen);
    if (!preadAll(fd, head.data(), hlen, 0))
        throw notATable();
    // The size is taken after the count: another user's append writes its
    // record before the count, so the file always holds what was counted.
    if (const auto hook = openStepHook()) // a copy: the hook may replace itself
        hook();
    t->m_s = TableStructure::parse(head, fileSize(fd), &t->m_count, path, codePage);
    const QFileInfo fi(t->m_path);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    t->m_foreignIndex = t->m_s.structuralIndex || !resolveExistingPath(stem + QStringLiteral(".cdx")).isEmpty()
                        || !resolveExistingPath(stem + QStringLiteral(".mdx")).isEmpty();
    t->m_codec = Codec(t->m_s.codePage);
    if (t->m_s.hasMemo())
        t->openMemo(false);
    t->mapHeader();
    return t;
}

void Table::openMemo(bool createIfMissing)
{
    const QString mp = memoPathFor(m_path, m_s);
    MemoFile::Kind kind = memoKind(m_s.format);
    if (mp.endsWith(QLatin1String(".fpt"), Qt::CaseInsensitive) || mp.endsWith(QLatin1String(".frt"), Qt::CaseInsensitive)
        || mp.endsWith(QLatin1String(".lbt"), Qt::CaseInsensitive))
        kind = MemoFile::FoxPro;
    else if (kind == MemoFile::FoxPro)
        kind = MemoFile::DBase3;
    if (createIfMissing && !QFileInfo::exists(mp)) {
        m_memo = MemoFile::create(mp, kind);
        return;
    }
    m_memo = MemoFile::open(mp, kind, m_mode == OpenMode::ReadOnly);
}

void Table::close()
{
    if (!m_open)
        return;
    // The table is released even when the header write fails (the count is
    // behind at worst, the file stays openable); the failure is then reported.
    std::exception_ptr failure;
    try {
        flush();
    } catch (const Error&) {
        failure = std::current_exception();
        m_headerDirty = false;
    }
    m_memo.reset();
    unmapHeader();
    if (m_fd >= 0)
        ::close(m_fd); // releases this description's locks
    if (m_spillFd >= 0)
        ::close(m_spillFd); // the file has no name: its room goes with it
    m_spillFd = -1;
    m_fd = -1;
    m_open = false;
    m_recordLocks.clear();
    m_tableLocked = false;
    if (failure)
        std::rethrow_exception(failure);
}

void Table::setLastUpdate(const QDate& date)
{
    m_s.lastUpdate = date;
    if (m_fd >= 0)
        m_headerDirty = true;
}

void Table::flush()
{
    if (m_fd >= 0 && m_headerDirty) {
        writeHeaderCount();
        m_headerDirty = false;
    }
}

void Table::checkRecno(int recno) const
{
    if (!m_open)
        throw Error(err::TableNotOpen, m_path, QStringLiteral("The table is closed."));
    if (recno < 1 || quint32(recno) > m_count)
        throw Error(err::RecordOutOfRange, QString::number(recno), QStringLiteral("Record is out of range."));
}

void Table::requireWritable() const
{
    if (!m_open)
        throw Error(err::TableNotOpen, m_path, QStringLiteral("The table is closed."));
    if (m_mode == OpenMode::ReadOnly)
        throw Error(err::CannotUpdateCursor, m_path,
                    QStringLiteral("Cannot update the cursor %1, since it is read-only.").arg(QFileInfo(m_path).fileName()));
    // Writing would leave the other program's index out of step with the records.
    if (m_foreignIndex)
        throw Error(err::FileAccessDenied, m_path,
                    QStringLiteral("Table %1 has an index file of another program; it is not changed here.")
                        .arg(QFileInfo(m_path).fileName()));
}

void Table::invalidateCache()
{
    if (m_fd >= 0) {
        m_cacheFirst = 0;
        m_cacheCount = 0;
        m_pages.clear();
    }
}

quint32 Table::readCountFromFile(bool underHeaderLock)
{
    char b[4];
    if (!preadAll(m_fd, b, 4, 4))
        return m_count;
    const quint32 c = quint32(quint8(b[0])) | (quint32(quint8(b[1])) << 8) | (quint32(quint8(b[2])) << 16)
                      | (quint32(quint8(b[3])) << 24);
    // The count is checked against the file's size (a header of another
    // program may count more than the file holds); under the header lock
    // a count within the size last seen needs no new look.
    if (underHeaderLock && c <= m_room)
        return c;
    const qint64 room = qMax<qint64>(0, (fileSize(m_fd) - m_s.headerLength) / m_s.recordLength);
    m_room = quint32(qMin<qint64>(room, 0xFFFFFFFFLL));
    return quint32(qMin<qint64>(c, room));
}

int Table::refresh()
{
    if (m_fd >= 0 && m_mode != OpenMode::Exclusive) {
        const quint32 before = m_count;
        m_count = readCountFromFile();
        if (m_count != before)
            ++m_changes; // index tags take in the new records
        invalidateCache();
    }
    return int(m_count);
}

void Table::readRecordAt(int recno, char* out)
{
    const qint64 off = m_s.headerLength + qint64(recno - 1) * m_s.recordLength;
    if (!preadAll(m_fd, out, m_s.recordLength, off))
        throw Error(err::TableCorrupted, m_path, QStringLiteral("Table \"%1\" cannot be read.").arg(m_path));
}

const char* Table::readRecordData(int recno)
{
    checkRecno(recno);
    const int len = m_s.recordLength;
    if (m_fd < 0)
        return quint32(recno) > m_spilled ? m_data.constData() + qint64(recno - 1 - qint64(m_spilled)) * len
                                          : spilledRecord(recno);
    if (m_cacheFirst > 0 && recno >= m_cacheFirst && recno < m_cacheFirst + m_cacheCount)
        return m_data.constData() + qint64(recno - m_cacheFirst) * len;
    // Scans (the first read, or the record after the window) read ahead a
    // large window; a read elsewhere (index order, relations, seeks) reads
    // the record asked for and nothing around it: a walk in another order
    // seldom wants the neighbours, and every byte read is copied. Reading
    // on after such a record starts small and doubles up to the large
    // window, so that a walk which happens to meet the next record does not
    // read 256 KB for it.
    const int large = qMax(1, (256 * 1024) / len);
    if (m_cacheFirst > 0 && recno != m_cacheFirst + m_cacheCount && pagesAllowed())
        return pagedRecord(recno);
    const int first = recno;
    int window = 1;
    if (m_cacheFirst == 0)
        window = large;
    else if (recno == m_cacheFirst + m_cacheCount)
        window = qMin(large, qMax(2 * m_cacheCount, qMax(1, (4 * 1024) / len)));
    window = qMax(1, qMin(int(m_count) - first + 1, window));
    m_data.resize(qint64(window) * len);
    const qint64 off = m_s.headerLength + qint64(first - 1) * len;
    if (!preadAll(m_fd, m_data.data(), qint64(window) * len, off))
        throw Error(err::TableCorrupted, m_path, QStringLiteral("Table \"%1\" cannot be read.").arg(m_path));
    m_cacheFirst = first;
    m_cacheCount = window;
    return m_data.constData() + qint64(recno - first) * len;
}

// Nobody else writes the file in exclusive use or while this handle holds
// the table lock, so records read out of order are kept in pages of 64 KB
// for a small table (up to 16 MB of records): a walk in tag order reads each
// page once, and walks again read nothing. Own writes go into the pages; a
// page read before an append is read again for the new records. In shared
// use without the table lock every such read goes to the file, as another
// user may have changed the record since.
namespace {
constexpr qint64 kPagedTableBytes = 16 * 1024 * 1024;
constexpr int kPageBytes = 64 * 1024;
} // namespace

bool Table::pagesAllowed() const
{
    return m_fd >= 0 && (m_mode == OpenMode::Exclusive || m_tableLocked)
           && qint64(m_count) * m_s.recordLength <= kPagedTableBytes;
}

const char* Table::pagedRecord(int recno)
{
    const int len = m_s.recordLength;
    const int per = qMax(1, kPageBytes / len);
    const size_t page = size_t((recno - 1) / per);
    const int first = int(page) * per + 1;
    if (m_pages.size() <= page)
        m_pages.resize(page + 1);
    QByteArray& p = m_pages[page];
    if (first + p.size() / len <= recno) {
        const int n = qMin(per, int(m_count) - first + 1);
        p.resize(qint64(n) * len);
        if (!preadAll(m_fd, p.data(), p.size(), m_s.headerLength + qint64(first - 1) * len)) {
            p.clear();
            throw Error(err::TableCorrupted, m_path, QStringLiteral("Table \"%1\" cannot be read.").arg(m_path));
        }
    }
    return p.constData() + qint64(recno - first) * len;
}

Value Table::value(int recno, int field)
{
    if (field < 0 || field >= m_s.fields.size())
        throw Error(err::FieldNotFound, QString::number(field + 1), QStringLiteral("Field not found."));
    const char* rec = recordData(recno);
    const FieldDef& f = m_s.fields[field];
    return f.isMemo() ? valueFromRecord(rec, field) : decodeField(m_s, f, rec, m_codec);
}

QByteArray Table::blankRecordBytes() const
{
    QByteArray rec(m_s.recordLength, ' ');
    blankRecord(m_s, rec.data());
    return rec;
}

Value Table::valueFromRecord(const char* rec, int field)
{
    if (field < 0 || field >= m_s.fields.size())
        throw Error(err::FieldNotFound, QString::number(field + 1), QStringLiteral("Field not found."));
    const FieldDef& f = m_s.fields[field];
    if (!f.isMemo())
        return decodeField(m_s, f, rec, m_codec);
    if (fieldIsNull(m_s, f, rec))
        return Value::null(Type(f.type));
    const quint32 block = memoBlockOf(m_s, f, rec);
    if (block == 0 || !m_memo)
        return f.type == 'M' ? Value(QString(), Type::Memo) : Value::blob(QByteArray(), f.type == 'G' ? Type::General : Type::Blob);
    const QByteArray bytes = m_memo->read(block);
    if (f.type == 'M')
        return Value(f.binary ? QString::fromLatin1(bytes) : m_codec.decode(bytes.constData(), int(bytes.size())),
                     Type::Memo);
    return Value::blob(bytes, f.type == 'G' ? Type::General : Type::Blob);
}

Value Table::value(int recno, QStringView field)
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw Error(err::FieldNotFound, field.toString(),
                    QStringLiteral("Variable '%1' is not found.").arg(field.toString().toUpper()));
    return value(recno, i);
}

bool Table::isNull(int recno, int field)
{
    return fieldIsNull(m_s, m_s.fields.at(field), recordData(recno));
}

QByteArray Table::memoBytes(int recno, int field)
{
    const FieldDef& f = m_s.fields.at(field);
    if (!f.isMemo())
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Field %1 is not a memo.").arg(f.name));
    const quint32 block = memoBlockOf(m_s, f, recordData(recno));
    if (block == 0 || !m_memo)
        return QByteArray();
    return m_memo->read(block);
}

void Table::encodeInto(char* rec, int field, const Value& v, int recno)
{
    if (field < 0 || field >= m_s.fields.size())
        throw Error(err::FieldNotFound, QString::number(field + 1), QStringLiteral("Field not found."));
    const FieldDef& f = m_s.fields[field];
    if (!f.isMemo()) {
        encodeField(m_s, f, rec, v, m_codec);
        return;
    }
    QByteArray bytes;
    bool isText = f.type == 'M';
    if (v.isNull()) {
        if (f.nullBit < 0)
            throw Error(err::FieldNotNullable, f.name, QStringLiteral("Field %1 does not accept null values.").arg(f.name));
        setMemoBlock(m_s, f, rec, 0);
        rec[m_s.nullFlagsOffset + f.nullBit / 8] |= char(1 << (f.nullBit % 8));
        return;
    }
    if (v.isText())
        bytes = f.binary ? v.toString().toLatin1() : m_codec.encode(v.toString());
    else if (v.isBinary())
        bytes = v.toBytes();
    else
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Data type mismatch (%1).").arg(f.name));
    Q_UNUSED(recno);
    if (!m_memo)
        throw Error(err::MemoFileInvalid, m_path, QStringLiteral("Memo file is missing or is invalid."));
    const bool shared = m_fd >= 0 && m_mode == OpenMode::Shared;
    quint32 block = 0;
    {
        HeaderLockScope lock(*this, shared);
        if (shared)
            m_memo->reload();
        block = m_memo->write(bytes, isText);
    }
    setMemoBlock(m_s, f, rec, block);
    if (f.nullBit >= 0)
        rec[m_s.nullFlagsOffset + f.nullBit / 8] &= char(~(1 << (f.nullBit % 8)));
}

// ---------------------------------------------------------------- cursor records on disk

namespace {
qint64 g_cursorLimit = 32 * 1024 * 1024;
qint64 cursorLimit() { return g_cursorLimit; }
// Records on disk go there in pieces of about a megabyte, and are read
// back in windows of up to 256 KB; less under a smaller limit.
qint64 spillChunk(int recordLength) { return qBound(qint64(recordLength), g_cursorLimit, qint64(1024 * 1024)); }
int windowRecords(int recordLength) { return int(qMax<qint64>(1, qMin<qint64>(256 * 1024, g_cursorLimit) / recordLength)); }
QString& cursorFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void Table::setCursorMemoryLimit(qint64 bytes) { g_cursorLimit = qMax<qint64>(0, bytes); }
qint64 Table::cursorMemoryLimit() { return g_cursorLimit; }
void Table::setCursorFileFolder(const QString& folder) { cursorFolder() = folder; }

int openNamelessFile()
{
    const QString folder = cursorFolder().isEmpty() ? QDir::tempPath() : cursorFolder();
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    QString tmp;
    fd = fileio::createBeside(folder + QStringLiteral("/cursor"), &tmp);
    if (fd >= 0)
        ::unlink(QFile::encodeName(tmp).constData());
    return fd;
}

void Table::spillTail()
{
    if (m_spillFd < 0) {
        m_spillFd = openNamelessFile();
        if (m_spillFd < 0) {
            // No room on disk to be had: the cursor stays in memory.
            m_spillAllowed = false;
            return;
        }
    }
    pwriteAll(m_spillFd, m_data.constData(), m_data.size(), qint64(m_spilled) * m_s.recordLength, m_path);
    m_spilled = m_count;
    m_data.resize(0);
    const qint64 chunk = spillChunk(m_s.recordLength);
    if (m_data.capacity() > chunk + m_s.recordLength) {
        m_data = QByteArray();
        m_data.reserve(chunk + m_s.recordLength);
    }
}

void Table::takeBackFromDisk()
{
    if (m_spillFd < 0)
        return;
    const qint64 len = m_s.recordLength;
    QByteArray all(qint64(m_count) * len, Qt::Uninitialized);
    if (!preadAll(m_spillFd, all.data(), qint64(m_spilled) * len, 0))
        throw Error(err::TableCorrupted, m_path, QStringLiteral("Table \"%1\" cannot be read.").arg(m_path));
    memcpy(all.data() + qint64(m_spilled) * len, m_data.constData(), size_t(m_data.size()));
    m_data = all;
    ::close(m_spillFd);
    m_spillFd = -1;
    m_spilled = 0;
    m_spillAllowed = false;
    m_window = QByteArray();
    m_windowFirst = m_windowCount = 0;
}

// Records on disk are read as a file's are: a scan reads ahead a window of
// 256 KB, a read elsewhere the record alone.
const char* Table::spilledRecord(int recno)
{
    const int len = m_s.recordLength;
    if (recno >= m_windowFirst && recno < m_windowFirst + m_windowCount)
        return m_window.constData() + qint64(recno - m_windowFirst) * len;
    const bool onward = m_windowCount > 0 && recno == m_windowFirst + m_windowCount;
    int window = m_windowCount == 0 || onward ? windowRecords(len) : 1;
    window = qMax(1, qMin(int(m_spilled) - recno + 1, window));
    m_window.resize(qint64(window) * len);
    if (!preadAll(m_spillFd, m_window.data(), qint64(window) * len, qint64(recno - 1) * len)) {
        m_windowCount = 0;
        throw Error(err::TableCorrupted, m_path, QStringLiteral("Table \"%1\" cannot be read.").arg(m_path));
    }
    m_windowFirst = recno;
    m_windowCount = window;
    return m_window.constData();
}

void Table::storeRecord(int recno, const char* bytes)
{
    const int len = m_s.recordLength;
    ++m_changes;
    if (m_fd < 0) {
        if (quint32(recno) > m_spilled) {
            memcpy(m_data.data() + qint64(recno - 1 - qint64(m_spilled)) * len, bytes, size_t(len));
            return;
        }
        pwriteAll(m_spillFd, bytes, len, qint64(recno - 1) * len, m_path);
        if (recno >= m_windowFirst && recno < m_windowFirst + m_windowCount)
            memcpy(m_window.data() + qint64(recno - m_windowFirst) * len, bytes, size_t(len));
        return;
    }
    pwriteAll(m_fd, bytes, len, m_s.headerLength + qint64(recno - 1) * len, m_path);
    if (!m_dateStamped)
        stampHeaderDate();
    if (m_cacheFirst > 0 && recno >= m_cacheFirst && recno < m_cacheFirst + m_cacheCount)
        memcpy(m_data.data() + qint64(recno - m_cacheFirst) * len, bytes, size_t(len));
    if (!m_pages.empty()) {
        const int per = qMax(1, kPageBytes / len);
        const size_t page = size_t((recno - 1) / per);
        const int first = int(page) * per + 1;
        if (page < m_pages.size() && recno < first + m_pages[page].size() / len)
            memcpy(m_pages[page].data() + qint64(recno - first) * len, bytes, size_t(len));
    }
}

void Table::setValues(int recno, const QList<std::pair<int, Value>>& values)
{
    requireWritable();
    checkRecno(recno);
    const bool autoLock = m_fd >= 0 && m_mode == OpenMode::Shared && !m_tableLocked && !isRecordLocked(recno);
    if (autoLock && !lockRecord(recno))
        throw Error(err::RecordInUseByAnother, QString::number(recno), QStringLiteral("Record is in use by another user."));
    try {
        QByteArray rec = record(recno);
        for (const auto& [field, v] : values)
            encodeInto(rec.data(), field, v, recno);
        storeRecord(recno, rec.constData());
    } catch (...) {
        if (autoLock)
            unlockRecord(recno);
        throw;
    }
    if (autoLock)
        unlockRecord(recno);
}

void Table::setValue(int recno, int field, const Value& v) { setValues(recno, {{field, v}}); }

void Table::setMemoBytes(int recno, int field, const QByteArray& bytes, bool isText)
{
    const FieldDef& f = m_s.fields.at(field);
    if (!f.isMemo())
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Field %1 is not a memo.").arg(f.name));
    Q_UNUSED(isText);
    setValues(recno, {{field, Value::blob(bytes)}});
}

void Table::setDeleted(int recno, bool deleted)
{
    requireWritable();
    QByteArray rec = record(recno);
    rec[0] = deleted ? '*' : ' ';
    writeRecord(recno, rec);
}

void Table::writeRecord(int recno, const QByteArray& bytes)
{
    requireWritable();
    checkRecno(recno);
    if (bytes.size() != m_s.recordLength)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("Record length mismatch."));
    const bool autoLock = m_fd >= 0 && m_mode == OpenMode::Shared && !m_tableLocked && !isRecordLocked(recno);
    if (autoLock && !lockRecord(recno))
        throw Error(err::RecordInUseByAnother, QString::number(recno), QStringLiteral("Record is in use by another user."));
    storeRecord(recno, bytes.constData());
    if (autoLock)
        unlockRecord(recno);
}

void Table::headerDateBytes(char* b)
{
    // The local date is asked for at most once a second: appends write it
    // with every record.
    const time_t now = ::time(nullptr);
    if (now != m_todayAt) {
        m_today = QDate::currentDate();
        m_todayAt = now;
    }
    const QDate today = m_s.lastUpdate.isValid() ? m_s.lastUpdate : m_today;
    int y = 0, m = 0, d = 0;
    today.getDate(&y, &m, &d); // one calendar look-up, not three
    b[0] = char(y - 1900);
    b[1] = char(m);
    b[2] = char(d);
}

void Table::writeHeaderCount(bool justWritten)
{
    char b[8];
    headerDateBytes(b);
    for (int i = 0; i < 4; ++i)
        b[3 + i] = char((m_count >> (8 * i)) & 0xff);
    writeHeaderBytes(b, 7, justWritten);
}

void Table::stampHeaderDate()
{
    // Only the date: in shared use the count belongs to whoever appends.
    char b[3];
    headerDateBytes(b);
    writeHeaderBytes(b, 3, true); // called after a record's write
    m_dateStamped = true;
}

Table::HeaderLockScope::HeaderLockScope(Table& t, bool on) : table(t), active(on)
{
    if (active && !table.headerLock())
        throw Error(err::FileInUseByAnother, table.m_path, QStringLiteral("File is in use by another user."));
}

Table::HeaderLockScope::~HeaderLockScope()
{
    if (active)
        table.headerUnlock();
}

bool Table::headerLock()
{
    if (m_fd < 0 || m_mode == OpenMode::Exclusive)
        return true;
    if (m_headerLockDepth++ > 0)
        return true;
    if (!lockWithRetry(m_fd, F_WRLCK, kLockBase, 1)) {
        m_headerLockDepth = 0;
        return false;
    }
    return true;
}

void Table::headerUnlock()
{
    if (m_fd < 0 || m_mode == OpenMode::Exclusive)
        return;
    if (--m_headerLockDepth > 0)
        return;
    m_headerLockDepth = 0;
    if (!m_tableLocked)
        ofdLock(m_fd, F_UNLCK, kLockBase, 1, false);
}

int Table::appendRecord(const QByteArray& bytes)
{
    requireWritable();
    const int len = m_s.recordLength;
    if (bytes.size() != len)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("Record length mismatch."));
    ++m_changes;
    if (m_fd < 0) {
        m_data.append(bytes);
        ++m_count;
        if (m_spillAllowed && m_data.size() >= (m_spillFd >= 0 ? spillChunk(m_s.recordLength) : cursorLimit()))
            spillTail();
        return int(m_count);
    }
    const bool shared = m_mode == OpenMode::Shared;
    // Serialise appends of all users: count, record and header under the header lock.
    HeaderLockScope lock(*this, shared);
    if (shared) {
        const quint32 before = m_count;
        m_count = readCountFromFile(true);
        if (m_count != before)
            ++m_changes; // other users appended: tags are rebuilt
    }
    if (m_count >= 0x7FFFFFF0u || m_s.headerLength + qint64(m_count + 1) * len > 0x7FFFFFF0LL)
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("The table is full."));
    // The record first, then the count: a crash leaves the header behind
    // the records, which reads as a whole table.
    // One write of the record and the end-of-file mark (a plain write costs
    // the system less than one of two pieces).
    const qint64 at = m_s.headerLength + qint64(m_count) * len;
    static const char eof = '\x1A';
    char buf[4096];
    if (len < int(sizeof buf)) {
        memcpy(buf, bytes.constData(), size_t(len));
        buf[len] = eof;
    }
    if (!(len < int(sizeof buf) ? fileio::writeAt(m_fd, buf, len + 1, at)
                                : fileio::writeTwoAt(m_fd, bytes.constData(), len, &eof, 1, at)))
        throw Error(err::FileAccessDenied, m_path,
                    QStringLiteral("Cannot write file \"%1\": %2.").arg(m_path, systemReason()));
    ++m_count;
    m_room = qMax(m_room, m_count);
    // The new record joins the read window (or starts a new one): what
    // follows an append, its index keys and the record pointer on it, reads
    // it without reading the file.
    if (m_cacheFirst > 0 && qint64(m_cacheFirst) + m_cacheCount == qint64(m_count)
        && m_data.size() + len <= 256 * 1024) {
        m_data.append(bytes);
        ++m_cacheCount;
    } else {
        m_data = bytes;
        m_cacheFirst = int(m_count);
        m_cacheCount = 1;
    }
    // Every append counts itself at once, in exclusive use too: a process
    // that dies before closing keeps what it appended.
    writeHeaderCount(true);
    m_dateStamped = true;
    return int(m_count);
}

void Table::reserveRecords(int count)
{
    if (m_fd < 0 && count > 0)
        m_data.reserve(m_spillAllowed ? qMin(qint64(count) * m_s.recordLength, cursorLimit() + m_s.recordLength)
                                      : qint64(count) * m_s.recordLength);
}

int Table::appendBlank()
{
    QByteArray rec(m_s.recordLength, ' ');
    blankRecord(m_s, rec.data());
    return appendRecord(rec);
}

int Table::append(const QList<Value>& values)
{
    requireWritable();
    QByteArray rec(m_s.recordLength, ' ');
    blankRecord(m_s, rec.data());
    const int n = int(qMin<qsizetype>(values.size(), m_s.fields.size()));
    for (int i = 0; i < n; ++i)
        if (!values[i].isUndefined())
            encodeInto(rec.data(), i, values[i], 0);
    return appendRecord(rec);
}

bool Table::removeLastRecords(int first)
{
    requireWritable();
    if (first < 1 || quint32(first) > m_count)
        return false;
    if (quint32(first) <= m_spilled)
        takeBackFromDisk();
    const bool shared = m_fd >= 0 && m_mode == OpenMode::Shared;
    HeaderLockScope lock(*this, shared);
    if (shared && readCountFromFile(true) != m_count)
        return false;
    ++m_changes;
    m_count = quint32(first - 1);
    for (int i = int(m_recordLocks.size()) - 1; i >= 0; --i)
        if (m_recordLocks[i] >= first)
            unlockRecord(m_recordLocks[i]);
    if (m_fd < 0) {
        m_data.truncate(qint64(m_count - m_spilled) * m_s.recordLength);
        return true;
    }
    // The count first: a crash in between leaves records past it, which
    // reads as a whole table.
    writeHeaderCount();
    const qint64 end = m_s.headerLength + qint64(m_count) * m_s.recordLength;
    const char eof = '\x1A';
    pwriteAll(m_fd, &eof, 1, end, m_path);
    if (::ftruncate(m_fd, end + 1) != 0)
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot write file \"%1\".").arg(m_path));
    m_room = m_count;
    invalidateCache();
    return true;
}

// ---------------------------------------------------------------- locks

bool Table::lockRecord(int recno)
{
    checkRecno(recno);
    if (m_fd < 0 || m_mode != OpenMode::Shared)
        return true;
    if (m_recordLocks.contains(recno) || m_tableLocked)
        return true;
    if (!ofdLock(m_fd, F_WRLCK, kLockBase - recno, 1, false))
        return false;
    m_recordLocks.append(recno);
    invalidateCache(); // read what the last writer left
    return true;
}

bool Table::lockRecordWaiting(int recno)
{
    checkRecno(recno);
    if (m_fd < 0 || m_mode != OpenMode::Shared || m_recordLocks.contains(recno) || m_tableLocked)
        return true;
    if (!lockWithRetry(m_fd, F_WRLCK, kLockBase - recno, 1))
        return false;
    m_recordLocks.append(recno);
    invalidateCache();
    return true;
}

void Table::unlockRecord(int recno)
{
    if (m_fd < 0 || !m_recordLocks.removeOne(recno))
        return;
    if (!m_tableLocked)
        ofdLock(m_fd, F_UNLCK, kLockBase - recno, 1, false);
}

bool Table::lockTable()
{
    if (m_fd < 0 || m_mode != OpenMode::Shared)
        return true;
    if (m_tableLocked)
        return true;
    if (!ofdLock(m_fd, F_WRLCK, 1, kLockBase, false))
        return false;
    m_tableLocked = true;
    refresh();
    return true;
}

void Table::unlockAll()
{
    if (m_fd >= 0 && m_mode == OpenMode::Shared) {
        ofdLock(m_fd, F_UNLCK, 1, kLockBase, false);
        m_pages.clear(); // other users may write again
    }
    m_recordLocks.clear();
    m_tableLocked = false;
}

// ---------------------------------------------------------------- rewrites

namespace {
std::function<void(const char*)>& alterHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void alterStep(const char* step)
{
    if (alterHook())
        alterHook()(step);
}

void requireExclusive(const Table& t, const char* what)
{
    t.requireWritable();
    if (!t.isExclusive())
        throw Error(err::FileAccessDenied + 0, t.path(),
                    QStringLiteral("%1 needs the table opened exclusively.").arg(QLatin1String(what)));
}
} // namespace

void setAlterStepHook(std::function<void(const char*)> hook) { alterHook() = std::move(hook); }
void setOpenStepHook(std::function<void()> hook) { openStepHook() = std::move(hook); }
void setHeaderMapping(bool on) { g_mapHeaders = on; }
void setReprocess(const LockWait& wait) { lockWait() = wait; }
LockWait reprocess() { return lockWait(); }

void Table::zap()
{
    requireExclusive(*this, "ZAP");
    takeBackFromDisk();
    ++m_changes;
    m_count = 0;
    m_recordLocks.clear();
    if (m_fd < 0) {
        m_data.clear();
    } else {
        writeHeaderCount(); // the count first: the longer file still opens
        m_headerDirty = false;
        const char eof = '\x1A';
        pwriteAll(m_fd, &eof, 1, m_s.headerLength, m_path);
        if (::ftruncate(m_fd, m_s.headerLength + 1) != 0)
            throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot write file \"%1\".").arg(m_path));
        m_room = 0;
        invalidateCache();
    }
    if (m_memo)
        m_memo->clear();
}

void Table::pack()
{
    requireExclusive(*this, "PACK");
    takeBackFromDisk();
    QByteArray kept;
    int n = 0;
    for (int r = 1; r <= int(m_count); ++r) {
        const char* rec = recordData(r);
        if (rec[0] == '*')
            continue;
        kept.append(rec, m_s.recordLength);
        ++n;
    }
    ++m_changes;
    if (m_fd < 0) {
        m_data = kept;
        m_count = quint32(n);
        return;
    }
    // The memo file is kept as it is: the kept records' blocks stay valid.
    QString tmp;
    const int fd = fileio::createBeside(m_path, &tmp);
    if (fd < 0)
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot create a file beside \"%1\".").arg(m_path));
    QByteArray head(m_s.headerLength, '\0');
    preadAll(m_fd, head.data(), m_s.headerLength, 0);
    headerDateBytes(head.data() + 1);
    for (int i = 0; i < 4; ++i)
        head[4 + i] = char((quint32(n) >> (8 * i)) & 0xff);
    kept.prepend(head);
    kept.append('\x1A');
    try {
        pwriteAll(fd, kept.constData(), kept.size(), 0, tmp);
        ::fdatasync(fd);
    } catch (...) {
        ::close(fd);
        QFile::remove(tmp);
        throw;
    }
    if (!fileio::replaceWith(tmp, m_path)) {
        ::close(fd);
        QFile::remove(tmp);
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot replace file \"%1\".").arg(m_path));
    }
    unmapHeader(); // the old file's
    ::close(m_fd);
    m_fd = fd;
    ofdLock(m_fd, F_WRLCK, kUseLock, 1, false);
    mapHeader();
    m_count = quint32(n);
    m_room = m_count;
    m_headerDirty = false;
    invalidateCache();
}

void Table::copyRecordsTo(Table& target, bool skipDeleted)
{
    const auto& tf = target.fields();
    QList<int> map; // target field -> source field
    bool sameLayout = target.m_s.recordLength == m_s.recordLength && tf.size() == m_s.fields.size()
                      && target.m_s.format == m_s.format && target.m_s.codePage == m_s.codePage;
    // A file made from these fields holds their names cut (fieldsForFile).
    const QList<FieldDef> cut = fieldsForFile(m_s.fields);
    for (int i = 0; i < tf.size(); ++i) {
        int si = fieldIndex(tf[i].name);
        if (si < 0 && i < cut.size() && cut[i].name == tf[i].name)
            si = i;
        map.append(si);
        if (si != i || m_s.fields[si].type != tf[i].type || m_s.fields[si].width != tf[i].width
            || m_s.fields[si].decimals != tf[i].decimals || m_s.fields[si].offset != tf[i].offset
            || m_s.fields[si].nullBit != tf[i].nullBit || m_s.fields[si].varBit != tf[i].varBit)
            sameLayout = false;
    }
    QByteArray out(target.m_s.recordLength, ' ');
    for (int r = 1; r <= int(m_count); ++r) {
        QByteArray rec = record(r);
        if (skipDeleted && rec[0] == '*')
            continue;
        if (sameLayout) {
            // Same bytes; only memo blocks move to the target's memo file.
            for (int i = 0; i < tf.size(); ++i)
                if (tf[i].isMemo()) {
                    const quint32 b = memoBlockOf(m_s, m_s.fields[i], rec.constData());
                    if (b == 0 || !m_memo)
                        continue;
                    bool isText = true;
                    const QByteArray data = m_memo->read(b, &isText);
                    setMemoBlock(target.m_s, tf[i], rec.data(), target.m_memo->write(data, isText));
                }
            target.appendRecord(rec);
            continue;
        }
        blankRecord(target.m_s, out.data());
        out[0] = rec[0];
        for (int i = 0; i < tf.size(); ++i) {
            const int si = map[i];
            if (si < 0)
                continue;
            Value v = value(r, si);
            if (tf[i].isMemo() && m_s.fields[si].isMemo() && !v.isNull()) {
                const QByteArray data = memoBytes(r, si);
                if (!data.isEmpty())
                    setMemoBlock(target.m_s, tf[i], out.data(), target.m_memo->write(data, tf[i].type == 'M'));
                continue;
            }
            v = convertForField(v, tf[i], m_codec);
            if (v.isUndefined())
                continue;
            try {
                target.encodeInto(out.data(), i, v, 0);
            } catch (const Error&) {
                // A value the new type cannot hold stays blank.
            }
        }
        target.appendRecord(out);
    }
    target.flush();
}

TablePtr Table::copyTo(const QString& path, bool skipDeleted, int format) const
{
    Table& self = const_cast<Table&>(*this);
    QList<FieldDef> defs = m_s.fields;
    const TableFormat f = format < 0 ? m_s.format : TableFormat(format);
    TablePtr t = create(path, defs, f, m_s.codePage);
    self.copyRecordsTo(*t, skipDeleted);
    return t;
}

namespace {
quint64 g_layoutChanges = 0;
}

quint64 Table::layoutChanges() { return g_layoutChanges; }

void Table::alterStructure(const QList<FieldDef>& newFields)
{
    requireExclusive(*this, "ALTER TABLE");
    takeBackFromDisk();
    TableStructure ns;
    ns.format = m_s.format;
    ns.codePage = m_s.codePage;
    ns.fields = newFields;
    ns.layout(m_fd < 0 ? MaxCursorFieldName : MaxFileFieldName);
    if (m_fd < 0) {
        TablePtr t = createCursor(m_path, newFields, m_s.format, m_s.codePage);
        copyRecordsTo(*t, false);
        m_s = t->m_s;
        m_data = t->m_data;
        m_count = t->m_count;
        m_memo = std::move(t->m_memo);
        ++m_changes;
        ++g_layoutChanges;
        return;
    }
    // The new records go to a temporary table file whose memos are new
    // blocks of the existing memo file (the old table's blocks stay valid),
    // then one rename puts the table in place: every state in between opens
    // with the right memo texts. A memo file the old table lacks is made
    // first (the old table ignores it); one the new table no longer needs is
    // removed last.
    QString tmp;
    const int tmpFd = fileio::createBeside(m_path, &tmp);
    if (tmpFd < 0)
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot create a file beside \"%1\".").arg(m_path));
    const QString oldMemo = memoPath();
    TablePtr t = withStructure(newFields, m_s.format, m_s.codePage, MaxFileFieldName);
    t->m_path = tmp;
    t->m_mode = OpenMode::Exclusive;
    t->m_fd = tmpFd;
    try {
        if (ns.hasMemo()) {
            if (m_memo) {
                m_memo->flush();
                t->m_memo = MemoFile::open(oldMemo, m_memo->kind(), false);
            } else {
                t->m_memo = MemoFile::create(memoPathFor(m_path, ns), memoKind(m_s.format));
            }
        }
        QByteArray h = t->m_s.headerBytes(0);
        h.append('\x1A');
        pwriteAll(t->m_fd, h.constData(), h.size(), 0, tmp);
        copyRecordsTo(*t, false);
        t->flush();
        if (t->m_memo)
            t->m_memo->flush();
        ::fdatasync(t->m_fd);
        t->m_memo.reset();
        t->close();
    } catch (...) {
        t->m_memo.reset();
        try {
            t->close();
        } catch (const Error&) {
            // The first failure is the one reported.
        }
        QFile::remove(tmp);
        if (m_memo)
            m_memo->reload(); // the next-free block moved on
        throw;
    }
    alterStep("written");
    if (!fileio::replaceWith(tmp, m_path)) {
        QFile::remove(tmp);
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot replace file \"%1\".").arg(m_path));
    }
    alterStep("replaced");
    m_memo.reset();
    if (!ns.hasMemo() && !oldMemo.isEmpty())
        QFile::remove(oldMemo);
    unmapHeader(); // the old file's
    ::close(m_fd);
    m_fd = -1;
    m_open = false;
    TablePtr re = open(m_path, OpenMode::Exclusive);
    m_fd = re->m_fd;
    re->m_fd = -1;
    std::swap(m_head, re->m_head);
    std::swap(m_headLength, re->m_headLength);
    m_room = 0;
    re->m_open = false;
    m_open = true;
    m_s = re->m_s;
    m_count = re->m_count;
    m_memo = std::move(re->m_memo);
    m_headerDirty = false;
    ++m_changes;
    ++g_layoutChanges;
    invalidateCache();
}

} // namespace xb

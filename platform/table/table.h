#pragma once
// A table: a DBF file with its memo file, or a cursor that keeps the same
// record layout in memory. Records are numbered from 1. This is the storage
// layer; record pointers, index tags and filters belong to work areas.

#include "platform/table/dbf.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace xb {

class Table;
using TablePtr = std::shared_ptr<Table>;

enum class OpenMode {
    Shared,    // other users may read and write; writes take record/header locks
    Exclusive, // no other user may have the file open
    ReadOnly,  // shared, never written
};

class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Create a table file (and its memo file when a field needs one), open
    // exclusively. An existing file is replaced.
    static TablePtr create(const QString& path, const QList<FieldDef>& fields,
                           TableFormat format = TableFormat::VisualFoxPro, int codePage = 1252);
    // A cursor: the same layout, in memory. name is what DBF() gives.
    static TablePtr createCursor(const QString& name, const QList<FieldDef>& fields,
                                 TableFormat format = TableFormat::VisualFoxPro, int codePage = 1252);
    // Open a table file. Throws Error 1 (missing), 15 (not a table), 41
    // (memo file missing or invalid), 108 (in use exclusively elsewhere).
    // codePage overrides the header's mark (files written with a wrong one).
    static TablePtr open(const QString& path, OpenMode mode = OpenMode::Shared, int codePage = 0);

    const TableStructure& structure() const { return m_s; }
    const QList<FieldDef>& fields() const { return m_s.fields; }
    int fieldCount() const { return int(m_s.fields.size()); }
    int fieldIndex(QStringView name) const { return m_s.fieldIndex(name); }
    const Codec& codec() const { return m_codec; }
    bool isCursor() const { return m_fd < 0; }
    bool isReadOnly() const { return m_mode == OpenMode::ReadOnly; }
    bool isExclusive() const { return m_mode == OpenMode::Exclusive; }
    OpenMode mode() const { return m_mode; }
    QString path() const { return m_path; } // the file, or the cursor's name
    // A cursor's new name (what DBF() gives); nothing for a file.
    void renameCursor(const QString& name)
    {
        if (m_fd < 0)
            m_path = name;
    }
    QString memoPath() const;
    // The memo file was cut short (its header promises more than it holds).
    bool memoCutShort() const;
    // The file has a structural index of another program (header flag, or a
    // .cdx/.mdx beside it): it is read, never written.
    bool hasForeignIndex() const { return m_foreignIndex; }
    void requireWritable() const; // throws when the table may not be written
    // Changes with every write through this object (index tags compare it).
    quint64 changeCount() const { return m_changes; }
    // Changes whenever any table's fields change in place (ALTER TABLE on an
    // open table): what was found by a field's name may mean another field.
    static quint64 layoutChanges();

    int recordCount() const { return int(m_count); }
    // Shared tables: take in records other users appended. Returns the count.
    int refresh();

    // The record's bytes (deleted flag first); valid until the next call on
    // this table. Throws Error 5 for a record number out of range.
    // The record's bytes; a record of the read window is found here, without
    // a call (scans read every field of every record through this).
    const char* recordData(int recno)
    {
        if (m_open && m_fd >= 0 && m_cacheFirst > 0 && recno >= m_cacheFirst && recno < m_cacheFirst + m_cacheCount
            && quint32(recno) <= m_count)
            return m_data.constData() + qint64(recno - m_cacheFirst) * m_s.recordLength;
        return readRecordData(recno);
    }
    QByteArray record(int recno) { return QByteArray(recordData(recno), m_s.recordLength); }
    Value value(int recno, int field);
    Value value(int recno, QStringView field);
    bool isDeleted(int recno) { return recordData(recno)[0] == '*'; }
    bool isNull(int recno, int field);

    // Writes. Each writes the whole record once; memo data goes to new blocks
    // before the record points to it.
    void setValue(int recno, int field, const Value& v);
    void setValues(int recno, const QList<std::pair<int, Value>>& values);
    void setDeleted(int recno, bool deleted);
    void writeRecord(int recno, const QByteArray& bytes); // raw, memo blocks as they are
    int appendBlank();
    // Append with the values of the first fields in order; the rest blank.
    int append(const QList<Value>& values);
    int appendRecord(const QByteArray& bytes); // raw bytes of the record length
    // Cursors: room for this many records in all, so that appends up to
    // there do not move the records (nothing for files).
    void reserveRecords(int count);
    // Cursors: past the cursor memory limit, the records go on in a
    // temporary file of their own that has no name (it goes with the cursor,
    // or with the process), and only a read window of them stays in memory.
    // Taken on by the result cursors that may hold whole tables; the bytes
    // read and written are the same either way.
    void allowRecordsOnDisk() { m_spillAllowed = m_fd < 0; }
    bool recordsOnDisk() const { return m_spillFd >= 0; }
    // The bytes of records a cursor that allows it keeps in memory
    // (32 MB unless set), and the folder of its file (the temporary folder
    // unless set).
    static void setCursorMemoryLimit(qint64 bytes);
    static qint64 cursorMemoryLimit();
    static void setCursorFileFolder(const QString& folder);

    // Decode a field of record bytes held elsewhere (buffered edits), and
    // encode a value into such bytes (memo data is written to the memo file
    // at once; the record then points to it).
    Value valueFromRecord(const char* rec, int field);
    void encodeValue(char* rec, int field, const Value& v) { encodeInto(rec, field, v, 0); }
    // A record of blank values.
    QByteArray blankRecordBytes() const;

    // A memo field's stored bytes (untranslated), and storing bytes as they
    // are (APPEND MEMO / COPY MEMO of a file's content).
    QByteArray memoBytes(int recno, int field);
    void setMemoBytes(int recno, int field, const QByteArray& bytes, bool isText = true);

    // Remove records first..recordCount() from the end (a rolled-back or
    // refused append). False, and nothing removed, when another user has
    // appended after them.
    bool removeLastRecords(int first);
    // Remove deleted records (the file is rewritten and replaced in one step).
    void pack();
    // Remove all records.
    void zap();
    // Write pending header changes to disk (a date given by setLastUpdate;
    // every append writes the record count at once).
    void flush();
    // The date the header gives as the last change (a null date: the day of
    // the write); fixed dates make files written twice byte-identical.
    void setLastUpdate(const QDate& date);
    // Releases the file and its locks; a failing header write is raised
    // afterwards (the table is closed either way).
    void close();
    bool isOpen() const { return m_open; }

    // A new structure: fields kept by name (values converted where their
    // type changes), new ones blank. Needs exclusive use; the file is
    // replaced in one step.
    void alterStructure(const QList<FieldDef>& newFields);
    // Copy all records (deleted ones too unless skipDeleted) to a new file.
    TablePtr copyTo(const QString& path, bool skipDeleted = false, int format = -1) const;
    // Copy records and memos to another open table with the same layout, or
    // field by field by name when the layouts differ.
    void copyRecordsTo(Table& target, bool skipDeleted = false);

    // Locks (shared mode; always granted in exclusive mode and for cursors).
    bool lockRecord(int recno);
    // The same, trying again as the reprocess setting says while another
    // user holds the record.
    bool lockRecordWaiting(int recno);
    void unlockRecord(int recno);
    bool lockTable();   // FLOCK
    void unlockAll();
    bool isRecordLocked(int recno) const { return m_recordLocks.contains(recno); }
    bool isTableLocked() const { return m_tableLocked; }

private:
    Table() = default;
    static TablePtr withStructure(const QList<FieldDef>& fields, TableFormat format, int codePage, int nameLimit);
    void openMemo(bool createIfMissing);
    void readRecordAt(int recno, char* out);
    void storeRecord(int recno, const char* bytes);
    // justWritten: a record was just written past the header (appends and
    // replaces), so the header's page is in the file for a mapped store.
    void writeHeaderCount(bool justWritten = false);
    void checkRecno(int recno) const;
    const char* readRecordData(int recno);
    void encodeInto(char* rec, int field, const Value& v, int recno);
    bool headerLock(); // waits as the reprocess setting says
    void headerDateBytes(char* b);
    void stampHeaderDate();
    void headerUnlock();
    // Holds the header lock for a scope (shared files only); throws 108
    // when it cannot be had.
    struct HeaderLockScope {
        HeaderLockScope(Table& t, bool active);
        ~HeaderLockScope();
        Table& table;
        bool active;
    };
    void invalidateCache();
    bool pagesAllowed() const;
    const char* pagedRecord(int recno);
    // underHeaderLock: the file's size last seen is trusted for a count
    // within it (nobody cuts the file short while the lock is held).
    quint32 readCountFromFile(bool underHeaderLock = false);
    // The header's first page mapped shared, where the file system allows:
    // the count and date an append or replace writes are then stores to
    // memory (the page cache is the same one pread and pwrite use, so other
    // users see them at once, and the kernel writes back the page of a
    // process that died). Reads of the header stay preads.
    void mapHeader();
    void unmapHeader();
    void writeHeaderBytes(const char* bytes, int n, bool justWritten); // at offset 1: date, then count
    void spillTail();
    void takeBackFromDisk();
    const char* spilledRecord(int recno);

    TableStructure m_s;
    Codec m_codec;
    QString m_path;
    OpenMode m_mode = OpenMode::Exclusive;
    int m_fd = -1;
    char* m_head = nullptr; // the mapped first page (nullptr: header writes go by pwrite)
    size_t m_headLength = 0;
    quint32 m_room = 0;     // records the file held when its size was last seen
    bool m_open = true;
    std::unique_ptr<MemoFile> m_memo;
    quint32 m_count = 0;
    bool m_headerDirty = false;
    bool m_foreignIndex = false;
    quint64 m_changes = 0;
    // Cursors: all records. Files: a window of records read ahead.
    QByteArray m_data;
    int m_cacheFirst = 0; // first recno in m_data for files (0: empty)
    int m_cacheCount = 0;
    std::vector<QByteArray> m_pages; // records read out of order when nobody else writes
    QByteArray m_current;
    // Cursors with records on disk: records 1..m_spilled are in the file
    // m_spillFd, the later ones in m_data; m_window holds some of the first.
    bool m_spillAllowed = false;
    int m_spillFd = -1;
    quint32 m_spilled = 0;
    QByteArray m_window;
    int m_windowFirst = 0;
    int m_windowCount = 0;
    QList<int> m_recordLocks;
    bool m_tableLocked = false;
    int m_headerLockDepth = 0;
    bool m_dateStamped = false; // the header's date was set by a write of this object
    QDate m_today;              // the local date, taken at m_todayAt
    time_t m_todayAt = 0;
};

// For tests: called between the steps of a structure change ("written": the
// new file is complete; "replaced": it is in place), so a test can stop there
// as a crash would.
void setAlterStepHook(std::function<void(const char*)> hook);
// For tests: called by open() between reading the header and the file's
// size, where another user's append may come.
void setOpenStepHook(std::function<void()> hook);

// For tests: whether tables opened or made afterwards map their header
// (on by default); off, the header is written with pwrite, as on a file
// system that cannot map files.
void setHeaderMapping(bool on);

// SET REPROCESS: how long a write waits for the header or table lock that
// another user holds before it gives error 108. attempts > 0: that many
// tries; seconds > 0: that long; neither: a default of some seconds.
struct LockWait {
    int attempts = 0;
    int seconds = 0;
};
void setReprocess(const LockWait& wait);

// A new file that never has a name, in the folder of the cursors' files
// (O_TMPFILE; where the file system cannot make one, a new file unlinked at
// once): it goes when its descriptor is closed or the process ends. -1
// when none can be had.
int openNamelessFile();
LockWait reprocess();

} // namespace xb

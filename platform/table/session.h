#pragma once
// Data sessions and their work areas: the record pointer, index tags and
// the controlling tag, filters, the visible-field list, buffered edits,
// relations. The expression language reads fields and record functions
// through the data context this engine installs.

#include "platform/table/index.h"
#include "platform/table/table.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace xb {

namespace lang {
class Expression;
}

class DataSession;
class RecordView;

// Buffering modes of CURSORSETPROP("Buffering").
enum class Buffering { None = 1, RowPessimistic = 2, RowOptimistic = 3, TablePessimistic = 4, TableOptimistic = 5 };

class WorkArea {
public:
    WorkArea(DataSession* session, int number);
    ~WorkArea();
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    int number() const { return m_number; }
    DataSession* session() const { return m_session; }
    bool isUsed() const { return bool(m_table); }
    QString alias() const { return m_alias; }
    TablePtr table() const { return m_table; }
    void attach(const TablePtr& table, const QString& alias);
    void close();

    // ---- navigation (every move honours SET DELETED and the filter) ----
    // RECNO(): the current record; RecordCount+1 at the end of the file;
    // negative for buffered appended records.
    int recNo() const { return m_recno; }
    int recordCount() const;
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool found() const { return m_found; }
    void goTop();
    void goBottom();
    void go(int recno); // a record number as it stands (not filtered); error 5 out of range
    void skip(int n = 1);
    // LOCATE FOR / CONTINUE: from the top (or after the current record).
    bool locate(const QString& forExpression, bool continueSearch = false);
    // SCAN: calls body for each visible record in order from the top, with
    // the record current; body returns false to stop (EXIT).
    void scan(const std::function<bool()>& body, const QString& forExpression = QString());
    bool isVisible(int recno); // passes SET DELETED and the filter

    // ---- fields of the current record ----
    Value value(int field);
    Value value(QStringView name);
    void replace(int field, const Value& v);
    void replace(QStringView name, const Value& v);
    // Several fields of the current record in one write.
    void replaceValues(const QList<std::pair<int, Value>>& values);
    bool isDeleted();
    void deleteRecord();
    void recall();
    void appendBlank();
    // INSERT INTO ... VALUES: a new record with the values by field order.
    void appendValues(const QList<Value>& values);

    // ---- index tags ----
    // INDEX ON expression TAG name [FOR] [DESCENDING] [UNIQUE]; becomes the
    // controlling tag, the record pointer moves to the top. maxKeyBytes 0
    // takes keys of any length (a cursor's own tag; never written to a file).
    IndexTag& indexOn(const QString& expression, const QString& tagName, const QString& forExpression = QString(),
                      bool descending = false, bool unique = false, int maxKeyBytes = kMaxIndexKeyBytes);
    QStringList tagNames() const;
    // The same tags on another area (COPY TO ... WITH CDX of a table whose
    // tags live in memory); the controlling tag is carried over too.
    void copyTagsTo(WorkArea& other) const;
    IndexTag* tag(const QString& name);
    void deleteTag(const QString& name);
    // SET ORDER TO: an empty name for record order; error 1683 for an unknown tag.
    void setOrder(const QString& tagName, bool descending = false);
    QString order() const; // the controlling tag's name, empty for none
    bool orderDescending() const { return m_orderDescending; }
    // KEY(): the normalized expression of the controlling tag.
    QString keyExpression() const;
    // SEEK: on the controlling tag or a named one; sets found() and, when
    // not found, leaves the pointer at EOF (or, with SET NEAR, at the next key).
    bool seek(const Value& key, const QString& tagName = QString());

    // ---- filter and field list ----
    void setFilter(const QString& expression); // SET FILTER TO; empty clears
    QString filter() const { return m_filterText; }
    void setFieldList(const QStringList& fields); // SET FIELDS TO
    QStringList fieldList() const;                // the visible fields (all when none set)

    // ---- buffering ----
    void setBuffering(Buffering mode);
    Buffering buffering() const { return m_buffering; }
    bool hasPendingChanges() const;
    // TABLEUPDATE / TABLEREVERT: all rows (or only the current one). An
    // update that is not forced checks first that no other user changed a
    // buffered record since it was buffered (error 1585, nothing written,
    // the buffers kept); a forced one overwrites.
    bool tableUpdate(bool allRows = true, bool force = false);
    int tableRevert(bool allRows = true);
    Value oldValue(int field); // OLDVAL: as the record was when it was buffered
    Value currentValue(int field); // CURVAL: as stored now on disk
    // GETFLDSTATE(-1): the deletion mark's state and one per field, "1"
    // unchanged, "2" changed, "3" appended and unchanged, "4" appended and
    // changed; empty at the end of the file.
    QString fieldStates();
    // GETNEXTMODIFIED: the next buffered record after recno (0 from the
    // start; appended records last, as negative numbers), 0 when none.
    int nextModified(int recno) const;
    // The current record as it stands now is what this user read: a write
    // of another user after this counts as a conflict even before this user
    // buffered an edit (a form calls it when it shows the record).
    void keepOriginal();
    // Marks every field of the current appended record unchanged (state 3),
    // so that a record nobody touched after its defaults counts as new.
    void markAppendedUnchanged();
    // GETFLDSTATE(-1) style: 1 unchanged, 2 changed, 3 appended and unchanged, 4 appended and changed.
    int recordState();

    // ---- relations ----
    // SET RELATION TO expression INTO child: the child follows each move.
    void setRelation(const QString& expression, int childArea, bool additive = true);
    void clearRelations();
    struct Relation {
        QString expression;
        int child;
        std::shared_ptr<lang::Expression> parsed; // made once, evaluated on every move
    };
    QList<Relation> relations() const;
    void refreshRelations();

    // Evaluate an expression with this area's record current and this area
    // selected (index keys and filters read their own table's fields).
    Value evaluate(const lang::Expression& e);

    // The current record's fields read from its stored bytes, the view moved
    // only when the record or the table changed (so text is decoded once per
    // record); nullptr at the end of the file and for a buffered record
    // (appended, or edited and not yet written), which the caller reads
    // through value().
    RecordView* view();

private:
    friend class DataSession;
    friend class TableDataContext;
    struct TagState;
    const char* currentRecord();
    Value evaluateAt(int recno, const lang::Expression& e);
    int fieldOrError(QStringView name) const;
    void setDeletedFlag(bool deleted);
    void requireUsed() const;
    void settle(int direction); // move to the nearest visible record
    void setPosition(int recno);
    void atEof();
    void goEnd(int direction);
    QByteArray keyOf(TagState& t, int recno);
    bool passesFor(TagState& t, int recno);
    void rebuild(TagState& t);
    void rebuildAfterRefusedKey();
    TagState* controlling();
    void ensureInStep(TagState& t);
    void writeRecord(int recno, const QByteArray& bytes);
    QByteArray recordBytes(int recno);
    Value valueAt(int recno, int field);
    int tagPosition(TagState& t, int recno);
    int orderedFirst(int direction);
    void moveOrdered(int from, int n);
    void journal(int recno);
    void journalAppend(int recno);

    DataSession* m_session;
    int m_number;
    QString m_alias;
    TablePtr m_table;
    int m_recno = 1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_found = false;
    std::vector<std::unique_ptr<TagState>> m_tags;
    int m_order = -1;
    bool m_orderDescending = false;
    QString m_filterText;
    std::shared_ptr<lang::Expression> m_filter;
    QStringList m_fieldList;
    Buffering m_buffering = Buffering::None;
    std::map<int, QByteArray> m_pending;   // recno -> edited record bytes
    std::vector<QByteArray> m_appended;     // buffered new records (recno -1, -2...)
    std::map<int, QByteArray> m_original;  // recno -> the record as it was when buffered
    std::vector<QByteArray> m_appendedBase; // the new records as appended (their "unchanged")
    QList<Relation> m_relations;
    // After m_table: destroyed first, as it refers to the table.
    std::unique_ptr<RecordView> m_view;
    quint64 m_viewChanges = 0; // the table's change count the view was moved at
};

struct TableSettings {
    bool deleted = false; // SET DELETED: deleted records are hidden when on
    bool near = false;    // SET NEAR
    bool exact = false;   // SET EXACT for seeks (the language's setting is used when not set here)
    bool talk = false;    // SET TALK: table commands report their progress and result
};

class DataSession {
public:
    explicit DataSession(int id);
    ~DataSession();
    int id() const { return m_id; }

    // The work area of a number (1..32767), made on first use.
    WorkArea& area(int n);
    WorkArea* areaIfUsed(int n);
    WorkArea* findAlias(QStringView alias); // nullptr when not in use
    int selected() const { return m_selected; }
    WorkArea& current() { return area(m_selected); }
    // SELECT n / SELECT alias / SELECT 0 (the lowest free area).
    void select(int n);
    void select(QStringView alias); // error 13 for an alias not in use
    // Selects a number that is known to be valid (an area of this session,
    // or the number selected before): no check and no look-up, for an
    // evaluation in another area and back.
    void selectKnown(int n) { m_selected = n; }
    int freeArea() const;

    // USE: opens a table in an area (0: the lowest free one; -1: the
    // selected one) under an alias (empty: the file's stem). again allows
    // the same file to be open under another alias. Returns the area.
    int use(const QString& path, const QString& alias = QString(), int area = -1,
            OpenMode mode = OpenMode::Shared, bool again = false);
    // CREATE CURSOR: a new cursor in an area, selected afterwards.
    int createCursor(const QString& alias, const QList<FieldDef>& fields, int area = -1);
    // Put an open table or cursor in an area (results of other engines).
    int attach(const TablePtr& table, const QString& alias, int area = -1);
    void closeArea(int n);
    void closeAlias(QStringView alias);
    void closeAll(); // CLOSE TABLES ALL / CLOSE DATABASES ALL
    // AUSED(): the aliases in use with their areas, highest area first.
    QList<std::pair<QString, int>> usedAliases() const;

    TableSettings settings;

    // Transactions: BEGIN TRANSACTION / END TRANSACTION / ROLLBACK.
    void beginTransaction();
    void endTransaction();
    void rollback();
    int transactionLevel() const { return m_txLevel; }

    // Changes when a table is opened in or closed from an area (field
    // handles of parsed expressions are found again). Unique in the process:
    // no two sessions, nor one session at two times, share a value, so
    // anything found in a session can be kept by it.
    quint64 generation() const { return m_generation; }
    void bumpGeneration();

private:
    void replaceHolder(WorkArea& holder, const QString& alias);
    friend class WorkArea;
    int m_id;
    int m_selected = 1;
    std::map<int, std::unique_ptr<WorkArea>> m_areas;
    quint64 m_generation;
    int m_txLevel = 0;
    struct JournalEntry {
        TablePtr table;
        int recno;
        QByteArray before; // empty: the record was appended
        int level;         // the transaction level that made the change
    };
    std::vector<JournalEntry> m_journal;
    // (level, table, recno) of the journal's entries, for "is this record
    // journaled at this level already": made again after any change of the
    // journal other than an entry added at its end.
    std::set<std::tuple<int, const Table*, int>> m_journaled;
    size_t m_journaledCount = 0;
    bool m_journaledValid = false;
    bool isJournaled(int level, const Table* table, int recno);
};

// The sessions: number 1 is the default session; forms with a private data
// session make their own.
DataSession& currentSession();
DataSession& dataSession(int id); // error 11 for a session that does not exist
int newDataSession();
// The numbers of the data sessions that exist, in ascending order.
QList<int> dataSessionIds();
void setCurrentSession(int id);
void releaseDataSession(int id);

// Keeps the selected area of the current session and restores it.
class SelectScope {
public:
    SelectScope();
    ~SelectScope();
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    int m_session;
    int m_area;
};

// Works in another data session and returns to the one before, also when the
// work fails. An id below 1 keeps the current session.
class SessionScope {
public:
    explicit SessionScope(int id) : m_saved(currentSession().id())
    {
        if (id >= 1 && id != m_saved) {
            setCurrentSession(id);
            m_switched = true;
        }
    }
    ~SessionScope()
    {
        if (m_switched)
            setCurrentSession(m_saved);
    }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    int m_saved;
    bool m_switched = false;
};

// Names made from the clock: "_" and nine letters and digits (unique within
// the process), and an eight-character stem for temporary files.
QString uniqueAlias();
QString tempFileStem();

// Install the engine as the expression language's data context (done when
// the library loads; again after a test replaced it).
void installTableEngine();

} // namespace xb

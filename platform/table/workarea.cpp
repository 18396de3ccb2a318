// Work areas: a table opened under an alias, with its record pointer,
// index orders, filter, buffered changes and relations to other areas.
#include "platform/table/session.h"

#include "platform/lang/datacontext.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/table/currentsession.h"
#include "platform/table/recordview.h"
#include "platform/table/tableerrors.h"

#include <algorithm>
#include <exception>

namespace xb {

namespace err {
// Raised by seek() when no tag is named and none controls the area.
constexpr int NoOrderSet = 26;
}

struct WorkArea::TagState {
    IndexTag tag;
    std::shared_ptr<lang::Expression> key;
    std::shared_ptr<lang::Expression> forExpr;
    char keyKind = 0; // the kind of value the keys hold: C N D T L Q (0: none yet)
    // Where the last move through this tag left the pointer, so that the
    // next SKIP need not make the key again and search for it.
    int lastRecno = 0;
    // Counted in the tag's ascending order, not in travel order, so it stays usable when the
    // direction is switched. skip() trusts it only while lastSync still equals the tag's
    // syncedWith, which moves on with each write.
    int lastPos = -1;
    quint64 lastSync = ~0ull;
};

namespace {

using detail::g_currentSession;

// Selects an area of a session for the span of an evaluation, so that
// names without an alias are that area's fields.
class AreaContext {
public:
    // m_prevArea is the area selected in the session of the given area, which need not be the
    // current session; both selections are therefore saved and put back separately.
    explicit AreaContext(WorkArea& a)
        : m_prevSession(g_currentSession), m_session(a.session()), m_prevArea(a.session()->selected())
    {
        // Inside a loop that already holds a context for this area, the inner contexts find
        // nothing to change, and their destructors do nothing either.
        const bool sameSession = m_session->id() == g_currentSession;
        m_changed = !sameSession || m_prevArea != a.number();
        if (!m_changed)
            return;
        g_currentSession = m_session->id();
        m_session->selectKnown(a.number());
    }
    ~AreaContext()
    {
        if (!m_changed)
            return;
        m_session->selectKnown(m_prevArea);
        g_currentSession = m_prevSession;
    }

private:
    int m_prevSession;
    DataSession* m_session;
    int m_prevArea;
    bool m_changed = false;
};

// Read when a tag is made and then kept in the tag, so a later change of the setting does not mix
// two collations within one tag.
Collation currentCollation()
{
    return langSettings().generalCollation() ? Collation::General : Collation::Machine;
}

// Blank text gives a null pointer, which callers take as "no condition": locate() and scan()
// accept each visible record, passesFor() lets each record in, setFilter() removes the filter.
std::shared_ptr<lang::Expression> compile(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    return std::make_shared<lang::Expression>(text);
}

} // namespace

WorkArea::WorkArea(DataSession* session, int number) : m_session(session), m_number(number) {}
WorkArea::~WorkArea() = default;

// The pointer ends on the first visible record. close() runs first, so order, filter, relations
// and buffers of the former table do not carry over.
void WorkArea::attach(const TablePtr& table, const QString& alias)
{
    close();
    m_table = table;
    m_alias = alias.toUpper();
    m_view.reset();
    m_session->bumpGeneration();
    goTop();
}

// Buffered edits and new rows are dropped here, not written; a caller that wants them stored must
// call tableUpdate() first.
void WorkArea::close()
{
    if (!m_table)
        return;
    // A local reference keeps the table alive while the members are cleared. Once only this one is
    // left (a use count of 1), no one else holds the table and it can be closed.
    const TablePtr t = m_table;
    m_view.reset();
    m_table.reset();
    m_alias.clear();
    m_tags.clear();
    m_order = -1;
    m_orderDescending = false;
    m_filter.reset();
    m_filterText.clear();
    m_fieldList.clear();
    m_pending.clear();
    m_appended.clear();
    m_original.clear();
    m_appendedBase.clear();
    m_relations.clear();
    m_buffering = Buffering::None;
    m_recno = 1;
    m_eof = m_bof = true;
    m_found = false;
    m_session->bumpGeneration();
    if (t.use_count() == 1)
        t->close(); // the area is free even when this reports a failed write
}

void WorkArea::requireUsed() const
{
    if (!m_table)
        throw Error(err::TableNotOpen, QString(), QStringLiteral("No table is open in the current work area."));
}

// Stored records only; new rows still in the buffer are not counted.
int WorkArea::recordCount() const { return m_table ? m_table->recordCount() : 0; }

// The bytes as this area sees them: a buffered new row, else a buffered edit, else the stored
// record. A record number below zero names a new row: -1 is m_appended[0], -3 is m_appended[2].
QByteArray WorkArea::recordBytes(int recno)
{
    if (recno < 0) {
        const size_t i = size_t(-recno - 1);
        if (i >= m_appended.size())
            throw Error(err::RecordOutOfRange, QString::number(recno), QStringLiteral("Record is out of range."));
        return m_appended[i];
    }
    const auto it = m_pending.find(recno);
    if (it != m_pending.end())
        return it->second;
    return m_table->record(recno);
}

// The pointer is good for short use only. With buffered edits or on a new row it points into one
// buffer per thread, shared by all areas, which the next such call overwrites. At the end of the
// file it is null.
const char* WorkArea::currentRecord()
{
    static thread_local QByteArray held;
    if (m_eof || !m_table)
        return nullptr;
    // With nothing buffered, the table's own bytes are handed out without a copy.
    if (m_recno > 0 && m_pending.empty())
        return m_table->recordData(m_recno);
    held = recordBytes(m_recno);
    return held.constData();
}

// A decoded view exists only for a record whose valid bytes are the stored ones. At the end of the
// file, on a new row or on a record with a buffered edit the result is null. The view is kept and
// moved along with the pointer, and made anew when it belongs to another table.
RecordView* WorkArea::view()
{
    if (m_eof || !m_table || m_recno <= 0 || (!m_pending.empty() && m_pending.count(m_recno)))
        return nullptr;
    if (!m_view || &m_view->table() != m_table.get()) {
        m_view = std::make_unique<RecordView>(*m_table);
        m_view->moveTo(m_recno);
        m_viewChanges = m_table->changeCount();
        return m_view.get();
    }
    // Another record, a write, or the record's bytes elsewhere (the read
    // window was read again): moved, its fields decoded again on demand.
    if (m_view->recno() != m_recno || m_viewChanges != m_table->changeCount()
        || m_view->data() != m_table->recordData(m_recno)) {
        m_view->moveTo(m_recno);
        m_viewChanges = m_table->changeCount();
    }
    return m_view.get();
}

// A stored record without a buffered edit is decoded straight from the table; the others go
// through a copy from recordBytes().
Value WorkArea::valueAt(int recno, int field)
{
    if (recno > 0 && (m_pending.empty() || m_pending.find(recno) == m_pending.end()))
        return m_table->value(recno, field);
    const QByteArray rec = recordBytes(recno);
    return m_table->valueFromRecord(rec.constData(), field);
}

Value WorkArea::value(int field)
{
    requireUsed();
    if (m_eof) {
        // At the end of the file fields read as blank values of their type.
        const QByteArray blank = m_table->blankRecordBytes();
        return m_table->valueFromRecord(blank.constData(), field);
    }
    return valueAt(m_recno, field);
}

int WorkArea::fieldOrError(QStringView name) const
{
    requireUsed();
    const int i = m_table->fieldIndex(name);
    if (i < 0)
        throw Error(err::VariableNotFound, name.toString(),
                    QStringLiteral("Variable '%1' is not found.").arg(name.toString().toUpper()));
    return i;
}

Value WorkArea::value(QStringView name) { return value(fieldOrError(name)); }

// The first byte of a record is its deletion flag, '*' when marked. At the end of the file there
// is no record, so the answer is false.
bool WorkArea::isDeleted()
{
    const char* rec = currentRecord();
    return rec && rec[0] == '*';
}

// ---- visibility and positions

bool WorkArea::isVisible(int recno)
{
    // The flag is tested before the filter because it costs one byte, while the filter evaluates
    // an expression with the pointer moved to the record.
    if (m_session->settings.deleted) {
        // The deleted flag only: a stored record is not copied for it.
        const bool stored = recno > 0 && m_pending.find(recno) == m_pending.end();
        if ((stored ? m_table->recordData(recno)[0] : recordBytes(recno)[0]) == '*')
            return false;
    }
    if (m_filter)
        return evaluateAt(recno, *m_filter).toBool();
    return true;
}

Value WorkArea::evaluate(const lang::Expression& e)
{
    AreaContext ctx(*this);
    return e.evaluate();
}

// Expressions read fields through the record pointer, so the pointer is moved to the record for
// the evaluation. Restore puts it back even when the expression throws; without that a failed
// filter or key would leave the area on another record.
Value WorkArea::evaluateAt(int recno, const lang::Expression& e)
{
    const int savedRecno = m_recno;
    const bool savedEof = m_eof;
    // Set directly, not through go(): child areas must not follow this passing move, and BOF stays
    // as it was.
    m_recno = recno;
    m_eof = false;
    struct Restore {
        WorkArea* a;
        int recno;
        bool eof;
        ~Restore()
        {
            a->m_recno = recno;
            a->m_eof = eof;
        }
    } restore{this, savedRecno, savedEof};
    return evaluate(e);
}

// Null means record order. Otherwise the tag is brought up to date before it is returned, so a
// caller may index its entries at once; making the keys again can throw.
WorkArea::TagState* WorkArea::controlling()
{
    if (m_order < 0 || m_order >= int(m_tags.size()))
        return nullptr;
    TagState* t = m_tags[size_t(m_order)].get();
    ensureInStep(*t);
    return t;
}

// One number decides: if the tag was synced at change 7 and the table is now at 8, all its keys
// are made again.
void WorkArea::ensureInStep(TagState& t)
{
    if (t.tag.syncedWith != m_table->changeCount())
        rebuild(t);
}

// Makes the key of one record and checks that the tag may hold it. A null value returns before the
// checks, so it neither fixes the tag's key kind nor clashes with it.
QByteArray WorkArea::keyOf(TagState& t, int recno)
{
    const Value v = evaluateAt(recno, *t.key);
    QByteArray key = indexKey(v, m_table->codec(), t.tag.collation);
    if (v.isNull())
        return key;
    if (v.type() == Type::Memo || v.type() == Type::General || v.type() == Type::Blob)
        throw Error(err::MemoOperationInvalid, t.tag.expression,
                    QStringLiteral("Operation is invalid for a Memo, General or Picture field."));
    const char kind = v.isText() ? 'C' : v.isNumeric() ? 'N' : v.isDate() ? 'D' : v.isDateTime() ? 'T'
                                     : v.isLogical() ? 'L' : 'Q';
    // The first key that is not null fixes the kind for the whole tag; rebuild() sets it back to
    // 0. An expression giving text for one record and a number for the next is refused here.
    if (t.keyKind == 0)
        t.keyKind = kind;
    else if (kind != t.keyKind)
        throw Error(err::DataTypeMismatch, t.tag.expression, QStringLiteral("Data type mismatch."));
    // A folded key may take more bytes than the text does in the code page:
    // the limit is on the text as stored. A tag of our own cursors may have none.
    const int limit = t.tag.maxKeyBytes;
    // One byte of the key is not counted against the limit. With a limit of 10, a key of 12 bytes
    // counts as 11: under the machine collation it is refused, under the general one it still
    // passes if the text takes at most 10 bytes in the code page.
    if (limit > 0 && key.size() - 1 > limit
        && (t.tag.collation != Collation::General || !v.isText()
            || m_table->codec().encode(v.toString()).size() > limit))
        throw Error(err::InvalidKeyLength, t.tag.expression, QStringLiteral("Invalid key length."));
    return key;
}

bool WorkArea::passesFor(TagState& t, int recno)
{
    return !t.forExpr || evaluateAt(recno, *t.forExpr).toBool();
}

// The records are as they were before the refused change; the tags are
// made from them again (or when next used, should that fail too).
void WorkArea::rebuildAfterRefusedKey()
{
    for (auto& t : m_tags) {
        try {
            rebuild(*t);
        } catch (const Error&) {
            // This value matches no real change count, so ensureInStep() tries again at the next
            // use. The error is swallowed because the caller is about to rethrow the first one.
            t->tag.syncedWith = ~0ull;
        }
    }
}

// Makes all keys from the stored record numbers 1 to n. New rows in the buffer have negative
// numbers and so are never in a tag.
void WorkArea::rebuild(TagState& t)
{
    t.tag.clear();
    t.keyKind = 0;
    // Held for the whole loop, so that the evaluations for each record need not switch areas back
    // and forth.
    AreaContext ctx(*this);
    const int n = m_table->recordCount();
    for (int r = 1; r <= n; ++r) {
        if (!passesFor(t, r))
            continue;
        const QByteArray key = keyOf(t, r);
        // The first key's size serves as the estimate: 1000 records with a key of 11 bytes reserve
        // 11000 bytes. If the FOR condition leaves out record 1, nothing is reserved and the tag
        // simply grows.
        if (r == 1)
            t.tag.reserve(n, qsizetype(n) * key.size());
        t.tag.add(key, r);
    }
    // Keys are added unsorted and sorted once at the end; the tag is marked as in step only after
    // that.
    t.tag.sort();
    t.tag.syncedWith = m_table->changeCount();
}

// The record's own entry in ascending order. A record the tag does not hold, say because of its
// FOR condition, gets the place where its key would stand.
int WorkArea::tagPosition(TagState& t, int recno)
{
    const QByteArray k = keyOf(t, recno);
    const int i = t.tag.find(k, recno);
    return i >= 0 ? i : t.tag.lowerBound(k);
}

// Neither checks the number nor moves child areas; callers see to the range and call
// refreshRelations() afterwards.
void WorkArea::setPosition(int recno)
{
    m_recno = recno;
    m_eof = false;
    m_bof = false;
}

// The pointer stands one past the last stored record: with 5 records, at 6. m_bof is left alone,
// so the caller must set it where it matters.
void WorkArea::atEof()
{
    m_recno = m_table ? m_table->recordCount() + 1 : 1;
    m_eof = true;
}

// Walks from one end and returns the number of the first visible record, or 0, which is no valid
// record number, when there is none.
int WorkArea::orderedFirst(int direction)
{
    // First visible record from one end: direction 1 from the top, -1 from the bottom.
    TagState* t = controlling();
    // The two flags cancel out: a descending tag under a descending order is read in ascending
    // order.
    const bool desc = t && (t->tag.descending != m_orderDescending);
    const int count = m_table->recordCount();
    const int size = t ? t->tag.size() : count + int(m_appended.size());
    for (int k = 0; k < size; ++k) {
        // i is the position in travel order. With 5 entries and direction -1 the walk starts at i
        // = 4, which is entry 4 of an ascending tag and entry 0 of a descending one.
        const int i = direction > 0 ? k : size - 1 - k;
        // In record order the buffered new rows follow the stored ones: with 3 stored records, i =
        // 3 gives -1 and i = 4 gives -2.
        int recno;
        if (t)
            recno = t->tag.at(desc ? size - 1 - i : i).recno;
        else
            recno = i < count ? i + 1 : -(i - count + 1);
        if (isVisible(recno))
            return recno;
    }
    return 0;
}

void WorkArea::goTop() { goEnd(1); }
void WorkArea::goBottom() { goEnd(-1); }

// The table is refreshed before the order is consulted, so that records taken in here make
// controlling() rebuild the tag. With no visible record both EOF and BOF are set.
void WorkArea::goEnd(int direction)
{
    requireUsed();
    m_table->refresh(); // a shared table takes in other users' appends here
    const int r = orderedFirst(direction);
    if (r == 0) {
        atEof();
        m_bof = true;
    } else {
        setPosition(r);
    }
    refreshRelations();
}

// Takes 1 up to the record count, and -1 down to the last buffered new row: with two new rows -2
// is valid and -3 is not; 0 is refused. Visibility is not tested, so a filtered or deleted record
// can be reached by number.
void WorkArea::go(int recno)
{
    requireUsed();
    const int count = m_table->recordCount();
    if ((recno < 1 && -recno > int(m_appended.size())) || recno == 0 || recno > count)
        throw Error(err::RecordOutOfRange, QString::number(recno), QStringLiteral("Record is out of range."));
    setPosition(recno);
    refreshRelations();
}

// Moves by n visible records in the order in force. The general path turns the current record into
// a position in travel order and steps that position; records that are not visible are passed
// without being counted.
void WorkArea::skip(int n)
{
    requireUsed();
    if (n == 0) {
        refreshRelations();
        return;
    }
    // One step in record order (every SCAN and LOCATE step): straight to the
    // next visible record number.
    if (n == 1 && m_order < 0 && m_appended.empty() && !m_eof && m_recno > 0) {
        const int count = m_table->recordCount();
        int r = m_recno + 1;
        while (r <= count && !isVisible(r))
            ++r;
        if (r <= count) {
            setPosition(r);
        } else {
            atEof();
            m_bof = false;
        }
        if (!m_relations.isEmpty())
            refreshRelations();
        return;
    }
    // From here on positions run from 0 to size - 1 in travel order, whatever the direction of the
    // tag.
    TagState* t = controlling();
    const bool desc = t && (t->tag.descending != m_orderDescending);
    const int count = m_table->recordCount();
    const int size = t ? t->tag.size() : count + int(m_appended.size());
    auto recnoAt = [&](int i) {
        if (t)
            return t->tag.at(desc ? size - 1 - i : i).recno;
        return i < count ? i + 1 : -(i - count + 1);
    };
    // The position of the current record in travel order.
    int pos;
    if (m_eof) {
        // At the end of the file the position is one past the last entry, so SKIP -1 first tries
        // the last one.
        pos = size;
    } else if (t) {
        // The remembered place is used only if tag and pointer are unchanged since, nothing is
        // buffered, and the entry there still belongs to this record. Otherwise the key is made
        // and searched for.
        const bool remembered = t->lastRecno == m_recno && t->lastSync == t->tag.syncedWith && t->lastPos >= 0
                                && t->lastPos < size && m_pending.empty() && m_appended.empty()
                                && t->tag.at(t->lastPos).recno == m_recno;
        const int p = remembered ? t->lastPos : tagPosition(*t, m_recno);
        // Turns a tag position into a travel position: with 10 entries read in descending order,
        // entry 3 is position 6.
        pos = desc ? size - 1 - p : p;
    } else {
        // New rows come after the stored records: with 8 stored, record -2 is at position 8 + 1 =
        // 9.
        pos = m_recno > 0 ? m_recno - 1 : count + (-m_recno - 1);
    }
    const int step = n > 0 ? 1 : -1;
    int remaining = n > 0 ? n : -n;
    // The fallback when the top is passed. Starting from the end of the file there is none yet,
    // hence 0.
    int lastVisible = m_eof ? 0 : m_recno;
    int lastVisiblePos = -1;
    while (remaining > 0) {
        pos += step;
        // Running off the end gives EOF even if some of the steps had already found visible
        // records.
        if (pos >= size) {
            atEof();
            m_bof = false;
            refreshRelations();
            return;
        }
        if (pos < 0) {
            // Before the first record: BOF, on the first visible record.
            if (lastVisible != 0)
                setPosition(lastVisible);
            else
                goTop();
            // Must come after the move, because setPosition() clears the flag.
            m_bof = true;
            refreshRelations();
            return;
        }
        const int r = recnoAt(pos);
        if (isVisible(r)) {
            lastVisible = r;
            lastVisiblePos = pos;
            --remaining;
        }
    }
    setPosition(lastVisible);
    // Stored in the tag's ascending order, so a descending position is turned back first.
    if (t && lastVisiblePos >= 0) {
        t->lastRecno = lastVisible;
        t->lastPos = desc ? size - 1 - lastVisiblePos : lastVisiblePos;
        t->lastSync = t->tag.syncedWith;
    }
    refreshRelations();
}

// Stops on the first visible record that meets the condition and leaves the pointer there; without
// a match it ends at EOF. Continuing starts one record further on, since the current one was the
// last match; at EOF there is nothing left to search. A blank condition accepts the first record.
bool WorkArea::locate(const QString& forExpression, bool continueSearch)
{
    requireUsed();
    const auto cond = compile(forExpression);
    if (!continueSearch)
        goTop();
    else if (!m_eof)
        skip(1);
    AreaContext ctx(*this);
    while (!m_eof) {
        if (!cond || evaluate(*cond).toBool()) {
            m_found = true;
            return true;
        }
        skip(1);
    }
    m_found = false;
    return false;
}

// Calls the body with the pointer on each matching record; false from the body ends the scan with
// the pointer where it is. The next step starts from wherever the body left the pointer.
void WorkArea::scan(const std::function<bool()>& body, const QString& forExpression)
{
    requireUsed();
    const auto cond = compile(forExpression);
    goTop();
    while (!m_eof) {
        if (!cond || evaluate(*cond).toBool())
            if (!body())
                return;
        // The body may have closed the table, and skip() would then throw.
        if (!m_table)
            return;
        skip(1);
    }
}

// ---- writes

void WorkArea::journal(int recno)
{
    // Must run before the write, because it reads the stored record as the before-image. Outside a
    // transaction (level 0) and for buffered new rows there is nothing to keep.
    const int level = m_session->m_txLevel;
    if (level == 0 || recno <= 0)
        return;
    // The first before-image in this level is the one its ROLLBACK restores.
    if (m_session->isJournaled(level, m_table.get(), recno))
        return;
    m_session->m_journal.push_back({m_table, recno, m_table->record(recno), level});
}

// Runs after the append, when the record number is known. The before-image is empty, since the
// record did not exist.
void WorkArea::journalAppend(int recno)
{
    if (m_session->m_txLevel > 0)
        m_session->m_journal.push_back({m_table, recno, QByteArray(), m_session->m_txLevel});
}

// Bytes go to one of three places: the slot of a buffered new row, the edit buffer when buffering
// is on, or the table itself. Only the last touches the journal and the tags.
void WorkArea::writeRecord(int recno, const QByteArray& bytes)
{
    if (recno < 0) {
        m_appended[size_t(-recno - 1)] = bytes;
        return;
    }
    if (m_buffering != Buffering::None) {
        // Saved at the first edit only. Later edits must not replace it, as tableUpdate() compares
        // it with the stored record to detect another user's write.
        if (m_original.find(recno) == m_original.end())
            m_original[recno] = m_table->record(recno);
        m_pending[recno] = bytes;
        return;
    }
    // Tags that are in step are kept so: old key out, new key in.
    struct Change {
        TagState* t;
        QByteArray oldKey;
        bool wasIn;
    };
    std::vector<Change> changes;
    // The old keys must be made before the write, while the record still has its old bytes. Tags
    // already out of step are left out; they are rebuilt when next used.
    for (auto& t : m_tags)
        if (t->tag.syncedWith == m_table->changeCount())
            changes.push_back({t.get(), keyOf(*t, recno), passesFor(*t, recno)});
    journal(recno);
    const QByteArray before = m_table->record(recno);
    m_table->writeRecord(recno, bytes);
    try {
        for (auto& c : changes) {
            // Leaving and entering are judged separately: a record that met the FOR condition only
            // after the change is inserted without a removal, and the reverse.
            if (c.wasIn)
                c.t->tag.remove(c.oldKey, recno);
            if (passesFor(*c.t, recno))
                c.t->tag.insert(keyOf(*c.t, recno), recno);
            c.t->tag.syncedWith = m_table->changeCount();
        }
    } catch (const Error&) {
        // A key a tag refuses: the record keeps what it had.
        m_table->writeRecord(recno, before);
        // Tags handled before the refusal already hold the new key, and the refusing one may have
        // lost the old key, so all are made again from the restored record.
        rebuildAfterRefusedKey();
        throw;
    }
}

// The field is encoded into a copy of the record, and writeRecord() then decides where the whole
// record goes.
void WorkArea::replace(int field, const Value& v)
{
    requireUsed();
    if (m_eof)
        return; // REPLACE at the end of the file changes nothing
    if (m_table->isReadOnly())
        throw Error(err::CannotUpdateCursor, m_alias, QStringLiteral("Cannot update the cursor %1, since it is read-only.").arg(m_alias));
    QByteArray rec = recordBytes(m_recno);
    m_table->encodeValue(rec.data(), field, v);
    writeRecord(m_recno, rec);
    refreshRelations();
}

void WorkArea::replace(QStringView name, const Value& v) { replace(fieldOrError(name), v); }

// All fields go into one copy and one write, so a key built from several fields is never made from
// a half-changed record, and child areas move once.
void WorkArea::replaceValues(const QList<std::pair<int, Value>>& values)
{
    requireUsed();
    if (m_eof || values.isEmpty())
        return;
    if (m_table->isReadOnly())
        throw Error(err::CannotUpdateCursor, m_alias, QStringLiteral("Cannot update the cursor %1, since it is read-only.").arg(m_alias));
    QByteArray rec = recordBytes(m_recno);
    for (const auto& [field, v] : values)
        m_table->encodeValue(rec.data(), field, v);
    writeRecord(m_recno, rec);
    refreshRelations();
}

void WorkArea::deleteRecord() { setDeletedFlag(true); }
void WorkArea::recall() { setDeletedFlag(false); }

// Only the flag byte changes. The pointer stays on the record even if the deleted setting now
// hides it.
void WorkArea::setDeletedFlag(bool deleted)
{
    requireUsed();
    if (m_eof)
        return;
    QByteArray rec = recordBytes(m_recno);
    rec[0] = deleted ? '*' : ' ';
    writeRecord(m_recno, rec);
}

void WorkArea::appendBlank() { appendValues({}); }

// Values are matched to fields by position. Surplus ones are ignored, and undefined or missing
// ones leave the field blank: 5 values for 3 fields use the first 3.
void WorkArea::appendValues(const QList<Value>& values)
{
    requireUsed();
    if (m_table->isReadOnly())
        throw Error(err::CannotUpdateCursor, m_alias, QStringLiteral("Cannot update the cursor %1, since it is read-only.").arg(m_alias));
    QByteArray rec = m_table->blankRecordBytes();
    const int n = int(qMin<qsizetype>(values.size(), m_table->fieldCount()));
    for (int i = 0; i < n; ++i)
        if (!values[i].isUndefined())
            m_table->encodeValue(rec.data(), i, values[i]);
    if (m_buffering == Buffering::TablePessimistic || m_buffering == Buffering::TableOptimistic
        || m_buffering == Buffering::RowPessimistic || m_buffering == Buffering::RowOptimistic) {
        m_appended.push_back(rec);
        // Keeps m_appendedBase parallel to m_appended: if the new row is the third, the list is
        // brought to 2 entries before its base is added as number 3.
        m_appendedBase.resize(m_appended.size() - 1);
        m_appendedBase.push_back(rec);
        setPosition(-int(m_appended.size()));
        return;
    }
    const quint64 changesBefore = m_table->changeCount();
    // Has to be found out before the append, which changes the count the tags are compared with.
    const bool tagsInStep = std::all_of(m_tags.begin(), m_tags.end(), [&](const auto& t) {
        return t->tag.syncedWith == changesBefore;
    });
    const int recno = m_table->appendRecord(rec);
    // Only our own record was added (no other user's appends came in with it).
    const bool inStepBefore = tagsInStep && m_table->changeCount() == changesBefore + 1;
    journalAppend(recno);
    setPosition(recno);
    // If the tags were behind, or other records came in too, they are left as they are and rebuilt
    // at their next use.
    if (inStepBefore) {
        try {
            for (auto& t : m_tags) {
                if (passesFor(*t, recno))
                    t->tag.insert(keyOf(*t, recno), recno);
                t->tag.syncedWith = m_table->changeCount();
            }
        } catch (const Error&) {
            // A key the tag refuses: the record goes again (or is marked
            // deleted when another user appended after it).
            if (m_session->m_txLevel > 0 && !m_session->m_journal.empty()) {
                // The entry that journalAppend() has just added goes together with its record.
                m_session->m_journal.pop_back();
                m_session->m_journaledValid = false;
            }
            if (!m_table->removeLastRecords(recno))
                m_table->setDeleted(recno, true);
            rebuildAfterRefusedKey();
            // The pointer stood on the refused record; the end position is worked out after the
            // removal.
            atEof();
            throw;
        }
    }
    refreshRelations();
}

// ---- tags

IndexTag& WorkArea::indexOn(const QString& expression, const QString& tagName, const QString& forExpression,
                            bool descending, bool unique, int maxKeyBytes)
{
    // Makes a tag and puts it in control. An existing tag of the same name is replaced, and the
    // pointer goes to the top of the new order.
    requireUsed();
    auto t = std::make_unique<TagState>();
    t->key = compile(expression);
    if (!t->key)
        throw Error(err::SyntaxError, expression, QStringLiteral("Command contains unrecognized phrase/keyword."));
    t->forExpr = compile(forExpression);
    t->tag.name = tagName.trimmed().toUpper();
    t->tag.expression = expression;
    t->tag.normalized = t->key->normalized();
    t->tag.forExpression = forExpression;
    t->tag.descending = descending;
    t->tag.unique = unique;
    t->tag.maxKeyBytes = maxKeyBytes;
    t->tag.collation = currentCollation();
    // The keys are made before the old tag is deleted: if one is refused, the area keeps its tags
    // and its order.
    rebuild(*t);
    deleteTag(t->tag.name);
    m_tags.push_back(std::move(t));
    m_order = int(m_tags.size()) - 1;
    m_orderDescending = false;
    goTop();
    // The reference stays good when more tags are added, and ends when this tag is deleted or
    // replaced or the area is closed.
    return m_tags.back()->tag;
}

void WorkArea::copyTagsTo(WorkArea& other) const
{
    const QString controllingTag = order();
    for (const auto& t : m_tags) {
        SettingsScope keep;
        // indexOn() takes the collation from the settings, so the tag's own is set there before
        // each call.
        langSettings().collation = t->tag.collation == Collation::General ? QStringLiteral("GENERAL") : QStringLiteral("MACHINE");
        other.indexOn(t->tag.expression, t->tag.name, t->tag.forExpression, t->tag.descending, t->tag.unique,
                      t->tag.maxKeyBytes);
    }
    // Each indexOn() puts its new tag in control, so the order is set once all are made; an empty
    // name goes back to record order.
    other.setOrder(controllingTag);
    other.goTop();
}

QStringList WorkArea::tagNames() const
{
    QStringList out;
    for (const auto& t : m_tags)
        out.append(t->tag.name);
    return out;
}

// The name is compared without regard to case or outer blanks. The tag is brought up to date
// before it is handed out; an unknown name gives null.
IndexTag* WorkArea::tag(const QString& name)
{
    for (auto& t : m_tags)
        if (t->tag.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            ensureInStep(*t);
            return &t->tag;
        }
    return nullptr;
}

void WorkArea::deleteTag(const QString& name)
{
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i]->tag.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            // m_order is an index into m_tags and must follow the removal: with tag 2 in control,
            // deleting tag 0 makes it 1. Deleting the controlling tag itself returns to record
            // order. An unknown name changes nothing.
            if (m_order == int(i))
                m_order = -1;
            else if (m_order > int(i))
                --m_order;
            m_tags.erase(m_tags.begin() + long(i));
            return;
        }
}

// Changes the order only: the pointer stays on its record, and the keys are checked when the order
// is next used. A blank name means record order.
void WorkArea::setOrder(const QString& tagName, bool descending)
{
    requireUsed();
    if (tagName.trimmed().isEmpty()) {
        m_order = -1;
        m_orderDescending = false;
        return;
    }
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i]->tag.name.compare(tagName.trimmed(), Qt::CaseInsensitive) == 0) {
            m_order = int(i);
            m_orderDescending = descending;
            return;
        }
    throw Error(err::TagNotFound, tagName, QStringLiteral("Index tag is not found."));
}

QString WorkArea::order() const
{
    return m_order >= 0 ? m_tags[size_t(m_order)]->tag.name : QString();
}

QString WorkArea::keyExpression() const
{
    return m_order >= 0 ? m_tags[size_t(m_order)]->tag.normalized : QString();
}

// Looks the key up in the named tag, or in the controlling one, and goes to the first visible
// match. A named tag is searched without becoming the order of the area.
bool WorkArea::seek(const Value& key, const QString& tagName)
{
    requireUsed();
    TagState* t = nullptr;
    if (!tagName.trimmed().isEmpty()) {
        for (auto& s : m_tags)
            if (s->tag.name.compare(tagName.trimmed(), Qt::CaseInsensitive) == 0)
                t = s.get();
        if (!t)
            throw Error(err::TagNotFound, tagName, QStringLiteral("Index tag is not found."));
        ensureInStep(*t);
    } else {
        t = controlling();
        if (!t)
            throw Error(err::NoOrderSet, m_alias, QStringLiteral("Table has no index order set."));
    }
    // Either setting, the session's or the language's, asks for exact matches, and for text keys
    // only.
    const bool exact = key.isText() && (m_session->settings.exact || langSettings().exact);
    const QByteArray k = indexKey(key, m_table->codec(), t->tag.collation);
    // Entries lo to hi - 1 match at least inexactly. With lo = 4 and hi = 7 the loop below tries
    // 4, 5, 6, or 6, 5, 4 when descending; hidden records are passed over in favour of the next
    // match.
    const int lo = t->tag.lowerBound(k);
    int hi = lo;
    while (hi < t->tag.size() && t->tag.matches(hi, k, false))
        ++hi;
    const bool desc = (t->tag.descending != m_orderDescending) && t == controlling();
    for (int k2 = 0; k2 < hi - lo; ++k2) {
        const int i = desc ? hi - 1 - k2 : lo + k2;
        if (exact && !t->tag.matches(i, k, true))
            continue;
        const int r = t->tag.at(i).recno;
        if (isVisible(r)) {
            setPosition(r);
            m_found = true;
            refreshRelations();
            return true;
        }
    }
    m_found = false;
    // With the near setting a failed search stops on the first visible record after the matching
    // run instead of at EOF. It still returns false and leaves m_found false.
    if (m_session->settings.near) {
        for (int i = hi; i < t->tag.size(); ++i) {
            const int r = t->tag.at(i).recno;
            if (isVisible(r)) {
                setPosition(r);
                refreshRelations();
                return false;
            }
        }
    }
    atEof();
    refreshRelations();
    return false;
}

// ---- filter and fields

void WorkArea::setFilter(const QString& expression)
{
    // The pointer is not moved, even if the current record fails the new filter. Tags are not
    // affected, as visibility is tested record by record during moves.
    requireUsed();
    m_filter = compile(expression);
    m_filterText = m_filter ? m_filter->normalized() : QString();
}

void WorkArea::setFieldList(const QStringList& fields)
{
    requireUsed();
    // Built aside and assigned at the end, so an unknown name throws with the former list still in
    // place.
    QStringList out;
    for (const QString& f : fields) {
        const QString n = f.trimmed();
        if (n.isEmpty())
            continue;
        fieldOrError(n);
        out.append(n.toUpper());
    }
    m_fieldList = out;
}

// An empty list stands for all fields of the table.
QStringList WorkArea::fieldList() const
{
    if (!m_fieldList.isEmpty() || !m_table)
        return m_fieldList;
    QStringList out;
    for (const auto& f : m_table->fields())
        out.append(f.name);
    return out;
}

// ---- buffering

void WorkArea::setBuffering(Buffering mode)
{
    requireUsed();
    // Buffered rows are written before the mode changes. If that throws, for a conflict say, the
    // old mode stays in force.
    if (mode != m_buffering && hasPendingChanges())
        tableUpdate(true);
    m_buffering = mode;
}

bool WorkArea::hasPendingChanges() const { return !m_pending.empty() || !m_appended.empty(); }

// Works in steps: compare with the saved originals, take the rows out of the buffers, write them,
// then forget their originals. With allRows false only the current row is handled.
bool WorkArea::tableUpdate(bool allRows, bool force)
{
    requireUsed();
    if (!force) {
        // Another user's write since the record was buffered is a conflict:
        // nothing is written and the buffers stay for the caller to merge.
        bool refreshed = false;
        for (const auto& [recno, bytes] : m_pending) {
            Q_UNUSED(bytes);
            if (!allRows && recno != m_recno)
                continue;
            const auto original = m_original.find(recno);
            if (original == m_original.end())
                continue;
            // One refresh serves all comparisons, and none is made when there is nothing to
            // compare.
            if (!refreshed) {
                m_table->refresh();
                refreshed = true;
            }
            if (m_table->record(recno) != original->second)
                throw Error(err::UpdateConflict, m_alias,
                            QStringLiteral("Update conflict: another user changed record %1 of %2.").arg(recno).arg(m_alias));
        }
    }
    const Buffering mode = m_buffering;
    m_buffering = Buffering::None; // writes below go to the table
    std::map<int, QByteArray> pending;
    std::vector<QByteArray> appended;
    // The rows must leave m_pending before they are written: valueAt() and recordBytes() look
    // there first, so an entry left behind would make writeRecord() take the old key from the
    // edited bytes.
    if (allRows) {
        pending.swap(m_pending);
        appended.swap(m_appended);
    } else if (m_recno > 0) {
        auto it = m_pending.find(m_recno);
        if (it != m_pending.end()) {
            pending.insert(*it);
            m_pending.erase(it);
        }
    } else if (m_recno < 0) {
        appended.push_back(m_appended[size_t(-m_recno - 1)]);
        m_appended.erase(m_appended.begin() + (-m_recno - 1));
    }
    const int current = m_recno;
    try {
        for (const auto& [recno, bytes] : pending)
            writeRecord(recno, bytes);
        int lastNew = 0;
        for (const auto& bytes : appended) {
            // The tags are not updated here; the append moves the change count on and they are
            // rebuilt when next used.
            lastNew = m_table->appendRecord(bytes);
            journalAppend(lastNew);
        }
        if (current < 0 && lastNew > 0)
            setPosition(lastNew - int(appended.size()) + (-current));
    } catch (...) {
        m_buffering = mode;
        throw;
    }
    m_buffering = mode;
    // The stored records are now the new base, so the next edit saves a fresh original.
    for (const auto& [recno, bytes] : pending) {
        Q_UNUSED(bytes);
        m_original.erase(recno);
    }
    if (allRows)
        m_appendedBase.clear();
    else if (current < 0 && size_t(-current - 1) < m_appendedBase.size())
        m_appendedBase.erase(m_appendedBase.begin() + (-current - 1));
    return true;
}

// Returns how many buffered rows were dropped. For a stored record that is 0 or 1, and the pointer
// stays where it is.
int WorkArea::tableRevert(bool allRows)
{
    requireUsed();
    int n = 0;
    if (allRows) {
        n = int(m_pending.size() + m_appended.size());
        m_pending.clear();
        m_appended.clear();
        m_original.clear();
        m_appendedBase.clear();
    } else if (m_recno > 0) {
        n = int(m_pending.erase(m_recno));
        m_original.erase(m_recno);
    } else if (m_recno < 0) {
        m_appended.erase(m_appended.begin() + (-m_recno - 1));
        if (size_t(-m_recno - 1) < m_appendedBase.size())
            m_appendedBase.erase(m_appendedBase.begin() + (-m_recno - 1));
        n = 1;
    }
    // A pointer on a new row would name a row that is gone or has another number, so it goes to
    // the top.
    if (m_recno < 0 || m_eof)
        goTop();
    return n;
}

// The value before buffered edits: from the saved original, or from the table when none is held. A
// new row has no earlier value, so it gives a null of the field's type, as does the end of the
// file.
Value WorkArea::oldValue(int field)
{
    requireUsed();
    if (m_eof || m_recno < 0)
        return Value::null(Type(m_table->fields().at(field).type));
    if (const auto it = m_original.find(m_recno); it != m_original.end())
        return m_table->valueFromRecord(it->second.constData(), field);
    return m_table->value(m_recno, field);
}

// One character for the deletion flag, then one for each field, found by comparing bytes with the
// base. An edit to the second of three fields of a stored record gives "1121"; on a new row it is
// "3343".
QString WorkArea::fieldStates()
{
    requireUsed();
    if (m_eof)
        return QString();
    const QByteArray now = recordBytes(m_recno);
    QByteArray base;
    QChar same = u'1', changed = u'2';
    if (m_recno < 0) {
        const size_t i = size_t(-m_recno - 1);
        base = i < m_appendedBase.size() ? m_appendedBase[i] : m_table->blankRecordBytes();
        same = u'3';
        changed = u'4';
    } else if (const auto it = m_original.find(m_recno); it != m_original.end()) {
        base = it->second;
    } else {
        // Without a saved original nothing was edited, so the record is compared with itself and
        // each character is '1'.
        base = now;
    }
    QString states;
    states += now.left(1) == base.left(1) ? same : changed;
    for (const FieldDef& f : m_table->fields())
        states += now.mid(f.offset, f.width) == base.mid(f.offset, f.width) ? same : changed;
    return states;
}

// Start with 0 and pass each result back in; 0 ends the walk. With records 3 and 7 edited and two
// new rows the results are 3, 7, -1, -2, 0. Edits that left the bytes as they were are passed
// over. Each record in m_pending must have its entry in m_original.
int WorkArea::nextModified(int recno) const
{
    if (recno >= 0) {
        for (const auto& [r, bytes] : m_pending)
            if (r > recno && bytes != m_original.at(r))
                return r;
        return m_appended.empty() ? 0 : -1;
    }
    return size_t(-recno) < m_appended.size() ? recno - 1 : 0;
}

void WorkArea::keepOriginal()
{
    requireUsed();
    // Records shown before and never edited need no base any longer.
    for (auto it = m_original.begin(); it != m_original.end();)
        it = m_pending.count(it->first) ? std::next(it) : m_original.erase(it);
    // A record with a buffered edit keeps the base of its first edit, or a write by another user
    // since then would go unnoticed.
    if (m_eof || m_recno < 0 || m_pending.count(m_recno))
        return;
    m_table->refresh();
    // writeRecord() does not overwrite an original already held, so a later edit is checked
    // against the record as it was now.
    m_original[m_recno] = m_table->record(m_recno);
}

// Takes the row's present bytes as its base, so that fieldStates() reports only what is changed
// from here on. Stored records and the end of the file are left alone.
void WorkArea::markAppendedUnchanged()
{
    requireUsed();
    if (m_recno >= 0)
        return;
    const size_t i = size_t(-m_recno - 1);
    if (m_appendedBase.size() <= i)
        m_appendedBase.resize(i + 1);
    m_appendedBase[i] = m_appended[i];
}

// What the table holds now, past any buffered edit: value() gives the edited value, oldValue() the
// one before the edit.
Value WorkArea::currentValue(int field)
{
    requireUsed();
    if (m_eof || m_recno < 0)
        return Value::null(Type(m_table->fields().at(field).type));
    m_table->refresh();
    return m_table->value(m_recno, field);
}

// 4 for a buffered new row, 2 for a stored record whose buffered bytes differ from the table,
// otherwise 1. An edit that was put back to the stored bytes counts as 1.
int WorkArea::recordState()
{
    requireUsed();
    if (m_recno < 0)
        return 4;
    return m_pending.find(m_recno) != m_pending.end() && m_pending[m_recno] != m_table->record(m_recno) ? 2 : 1;
}

// ---- relations

void WorkArea::setRelation(const QString& expression, int childArea, bool additive)
{
    requireUsed();
    if (!additive)
        m_relations.clear();
    // A syntax error is raised here, not on the next move.
    m_relations.append({expression, childArea, compile(expression)});
    // The child area is moved at once, not only at the parent's next move.
    refreshRelations();
}

void WorkArea::clearRelations() { m_relations.clear(); }

QList<WorkArea::Relation> WorkArea::relations() const { return m_relations; }

// Runs after the parent's pointer has settled. The child's seek() or go() calls this for its own
// relations, so a chain of areas follows along.
void WorkArea::refreshRelations()
{
    for (const auto& rel : std::as_const(m_relations)) { // an empty list is not made anew on every move
        // A child area with no open table is passed over, but its relation stays in the list.
        WorkArea* child = m_session->areaIfUsed(rel.child);
        if (!child || child == this)
            continue;
        if (m_eof) {
            child->atEof();
            continue;
        }
        const Value key = rel.parsed ? evaluate(*rel.parsed) : evaluate(lang::Expression(rel.expression));
        // With an order set in the child the value is a key to search for; without one it is a
        // record number.
        if (child->m_order >= 0) {
            child->seek(key);
        } else {
            // Compared in 64 bits before it is narrowed, so a number too large for an int sends
            // the child to EOF instead of wrapping round to some record.
            const qint64 r = key.toInt();
            if (r >= 1 && r <= child->recordCount())
                child->go(int(r));
            else
                child->atEof();
        }
    }
}

} // namespace xb

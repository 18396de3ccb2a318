#include "platform/sql/servedtable.h"

#include "platform/lang/settings.h"
#include "platform/runtime/error.h"
#include "platform/sql/workcolumns.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace xb::sql::detail {

namespace {

std::atomic<quint64> g_statement{1};
std::atomic<quint64> g_served{0};
bool g_serve = true;

// Keys of a column's values: a hash of the text's bytes, or of a number.
// Equal values give equal keys; unequal values rarely do, and SQLite checks
// every row it is given against the constraint again.
// The hash's bits mixed, so that its top bits spread keys over the
// index's directory.
quint64 mixed(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}
quint64 hashBytes(const char* p, int n)
{
    quint64 h = 1469598103934665603ull;
    for (int i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 1099511628211ull;
    return mixed(h);
}
// Under the general collation ASCII text compares with its letters folded
// (as the collation compares it); any other text may equal text of other
// bytes, so it has one key of its own that every look-up takes in too.
constexpr quint64 kUnsureKey = 0;
bool foldedKey(const char* p, int n, quint64* key)
{
    quint64 h = 1469598103934665603ull;
    for (int i = 0; i < n; ++i) {
        quint8 c = quint8(p[i]);
        if (c & 0x80)
            return false;
        if (c >= 'A' && c <= 'Z')
            c = quint8(c + 32);
        h = (h ^ c) * 1099511628211ull;
    }
    *key = mixed(h);
    return true;
}
quint64 hashNumber(double d)
{
    if (d == 0)
        d = 0; // -0.0 and 0.0 are equal
    quint64 bits;
    memcpy(&bits, &d, sizeof bits);
    return mixed(bits ^ 0x9e3779b97f4a7c15ull);
}

// How a column's values compare: as text, as numbers, or not at all by key.
enum class KeyKind : char { Text, Number, None };

KeyKind keyKind(const FieldDef& fd)
{
    if (fd.type == 'M' || fd.type == 'G' || fd.type == 'W' || fd.type == 'Q')
        return KeyKind::None; // memos and binary data: no index
    const char* t = declaredType(fd.type);
    if (std::strcmp(t, "TEXT") == 0)
        return KeyKind::Text;
    if (std::strcmp(t, "REAL") == 0 || std::strcmp(t, "INTEGER") == 0)
        return KeyKind::Number;
    return KeyKind::None;
}

// A field's value as SQLite gets it from the column: the loaded tables'
// column affinity applied (a REAL column gives doubles, an INTEGER column
// integers), logicals as 0 and 1.
struct Cell {
    enum Kind { Null, Text, Integer, Real, Blob } kind = Null;
    const char* p = nullptr;
    int n = 0;
    qint64 i = 0;
    double d = 0;
    char small[32]; // short text that does not lie in the record
    QByteArray held;
};

struct CellSink {
    Cell& c;
    char affinity; // 'R', 'I', 'T', 'B'
    void null() { c.kind = Cell::Null; }
    void text(const char* p, int n, bool inRecord)
    {
        c.kind = Cell::Text;
        c.n = n;
        if (inRecord) {
            c.p = p;
        } else if (n <= int(sizeof c.small)) {
            memcpy(c.small, p, size_t(n));
            c.p = c.small;
        } else {
            c.held = QByteArray(p, n);
            c.p = c.held.constData();
        }
    }
    void value(const Value& v)
    {
        if (v.isNull() || v.isUndefined()) {
            c.kind = Cell::Null;
        } else if (v.isNumeric() || v.isLogical()) {
            const bool integer = v.isLogical() || v.type() == Type::Integer;
            const qint64 i = v.isLogical() ? (v.toBool() ? 1 : 0) : (integer ? v.toInt() : 0);
            const double d = integer ? double(i) : v.toDouble();
            if (affinity == 'R') {
                c.kind = Cell::Real, c.d = d;
            } else if (integer) {
                c.kind = Cell::Integer, c.i = i;
            } else if (affinity == 'I' && d == std::floor(d) && std::fabs(d) < 9.2e18) {
                c.kind = Cell::Integer, c.i = qint64(d);
            } else {
                c.kind = Cell::Real, c.d = d;
            }
        } else if (v.isBinary()) {
            c.held = v.toBytes();
            c.kind = Cell::Blob, c.p = c.held.constData(), c.n = int(c.held.size());
        } else {
            // Dates, date-times and text as the loaded tables hold them.
            c.held = valueText(v);
            c.kind = Cell::Text, c.p = c.held.constData(), c.n = int(c.held.size());
        }
    }
};

char affinityOf(const FieldDef& fd)
{
    const char* t = declaredType(fd.type);
    return t[0]; // REAL, INTEGER, TEXT, BLOB
}

// A column's key index: (key, record number) sorted, every record that
// holds a value (deleted records too; they are left out as they are read).
struct KeyIndex {
    using Entry = std::pair<quint64, int>;
    std::vector<Entry> entries;
    // Where the entries of each value of the key's top bits begin, so that a
    // look-up searches a few entries instead of all.
    std::vector<quint32> starts;
    int shift = 63;

    void sortAndDirect()
    {
        std::sort(entries.begin(), entries.end());
        int bits = 1;
        while ((size_t(1) << bits) < entries.size() && bits < 24)
            ++bits;
        shift = 64 - bits;
        const size_t buckets = size_t(1) << bits;
        starts.assign(buckets + 1, quint32(entries.size()));
        size_t e = 0;
        for (size_t b = 0; b < buckets; ++b) {
            starts[b] = quint32(e);
            while (e < entries.size() && (entries[e].first >> shift) == b)
                ++e;
        }
    }
    // The entries of a key, in record order.
    std::pair<const Entry*, const Entry*> find(quint64 key) const
    {
        const size_t b = size_t(key >> shift);
        const Entry* from = entries.data() + starts[b];
        const Entry* to = entries.data() + starts[b + 1];
        const Entry* lo = std::lower_bound(from, to, Entry{key, 0});
        const Entry* hi = lo;
        while (hi != to && hi->first == key)
            ++hi;
        return {lo, hi};
    }
};

struct Served {
    TablePtr held;
    std::weak_ptr<Table> ref;
    bool skipDeleted = false;
    QByteArray schema;    // the CREATE TABLE the virtual table declares
    std::vector<char> affinity;
    std::vector<KeyKind> kinds;
    // What the indexes and estimates were made for.
    quint64 changes = 0;
    int count = -1;
    quint64 statement = 0;
    std::map<int, KeyIndex> indexes;
    std::map<int, double> perKey;

    TablePtr table() const
    {
        TablePtr t = held ? held : ref.lock();
        if (!t || !t->isOpen())
            throw Error(err::TableNotOpen, QString(), QStringLiteral("The table of the statement is no longer open."));
        return t;
    }

    // Indexes of a table another user may change last one statement.
    void checkCurrent(const Table& t)
    {
        const bool perStatement = !held && !t.isCursor() && !t.isExclusive();
        const quint64 now = g_statement.load();
        if (t.changeCount() == changes && t.recordCount() == count && (!perStatement || statement == now))
            return;
        indexes.clear();
        perKey.clear();
        changes = t.changeCount();
        count = t.recordCount();
        statement = now;
    }

    // A field's key; `folded`: text compared under the general collation.
    bool cellKey(Table& t, int field, bool folded, int recno, quint64* key)
    {
        Cell c;
        CellSink sink{c, affinity[size_t(field)]};
        fieldForSql(sink, t, field, recno, t.recordData(recno));
        if (kinds[size_t(field)] == KeyKind::Text && c.kind == Cell::Text) {
            if (!folded)
                *key = hashBytes(c.p, c.n);
            else if (!foldedKey(c.p, c.n, key))
                *key = kUnsureKey;
            return true;
        }
        if (kinds[size_t(field)] == KeyKind::Number && (c.kind == Cell::Integer || c.kind == Cell::Real)) {
            *key = hashNumber(c.kind == Cell::Integer ? double(c.i) : c.d);
            return true;
        }
        return false;
    }

    // Indexes and estimates are kept by field and collation.
    static int slot(int field, bool folded) { return field * 2 + (folded ? 1 : 0); }

    const KeyIndex& index(Table& t, int field, bool folded)
    {
        checkCurrent(t);
        auto it = indexes.find(slot(field, folded));
        if (it != indexes.end())
            return it->second;
        KeyIndex& x = indexes[slot(field, folded)];
        const int n = t.recordCount();
        x.entries.reserve(size_t(n));
        quint64 key;
        for (int r = 1; r <= n; ++r)
            if (cellKey(t, field, folded, r, &key))
                x.entries.push_back({key, r});
        x.sortAndDirect();
        return x;
    }

    // About how many records one value of the field has: from the index
    // when it is made, else from a sample of 16 runs of 64 records spread
    // over the table (runs, since records are read in windows). A value
    // met in several runs belongs to a field of few values (a type), one
    // that stays in its run to a key of many (records of one account lie
    // together).
    double rowsPerKey(Table& t, int field, bool folded)
    {
        checkCurrent(t);
        if (const auto it = perKey.find(slot(field, folded)); it != perKey.end())
            return it->second;
        const int n = t.recordCount();
        std::vector<quint64> keys;
        qsizetype inRuns = 0; // the distinct values of each run, summed
        const auto made = indexes.find(slot(field, folded));
        const auto distinct = [](std::vector<quint64>& k, size_t from) {
            std::sort(k.begin() + long(from), k.end());
            return qsizetype(std::unique(k.begin() + long(from), k.end()) - k.begin()) - qsizetype(from);
        };
        if (made != indexes.end()) {
            for (const auto& e : made->second.entries)
                keys.push_back(e.first);
        } else {
            constexpr int kRuns = 16, kRun = 64;
            quint64 key;
            const int runs = n <= kRuns * kRun ? 1 : kRuns;
            for (int i = 0; i < runs; ++i) {
                const int from = runs == 1 ? 1 : 1 + int(qint64(n - kRun) * i / (kRuns - 1));
                const int to = runs == 1 ? n : from + kRun - 1;
                const size_t start = keys.size();
                for (int r = from; r <= to; ++r)
                    if (cellKey(t, field, folded, r, &key))
                        keys.push_back(key);
                std::vector<quint64> run(keys.begin() + long(start), keys.end());
                inRuns += distinct(run, 0);
            }
        }
        const qsizetype sampled = qsizetype(keys.size());
        const qsizetype values = distinct(keys, 0);
        double rows = 1;
        if (values > 0) {
            const bool few = made == indexes.end() && sampled < n && values * 2 < inRuns;
            rows = std::max(1.0, few ? double(n) / double(values) : double(sampled) / double(values));
        }
        perKey[slot(field, folded)] = rows;
        return rows;
    }
};

struct ServedVtab : sqlite3_vtab {
    Served* served = nullptr;
};

// A column's value for the cursor's current record, kept once read: a
// statement that reads a column several times per row (in the select list,
// the GROUP BY and a function's arguments) decodes the field once. Text is
// copied into the column's own buffer, which keeps its room from row to
// row, since the record's bytes may move when another cursor over the
// same table reads elsewhere.
struct KeptCell {
    quint64 row = 0; // the cursor's row it was read on; 0: none
    Cell::Kind kind = Cell::Null;
    qint64 i = 0;
    double d = 0;
    std::string bytes;
    bool hasNul = false; // text with a NUL byte in it
};

struct KeptSink {
    KeptCell& c;
    char affinity;
    void null() { c.kind = Cell::Null; }
    void text(const char* p, int n, bool)
    {
        c.kind = Cell::Text;
        c.bytes.assign(p, size_t(n));
        c.hasNul = memchr(p, 0, size_t(n)) != nullptr;
    }
    void value(const Value& v)
    {
        Cell cell;
        CellSink{cell, affinity}.value(v);
        c.kind = cell.kind;
        c.i = cell.i;
        c.d = cell.d;
        if (cell.kind == Cell::Text || cell.kind == Cell::Blob) {
            c.bytes.assign(cell.p, size_t(cell.n));
            c.hasNul = memchr(cell.p, 0, size_t(cell.n)) != nullptr;
        }
    }
};

struct ServedCursor : sqlite3_vtab_cursor {
    TablePtr table;
    std::vector<int> rows; // the candidates of a key, in record order
    bool listed = false;
    size_t at = 0;
    int recno = 0;
    int last = 0;
    bool eof = true;
    quint64 row = 0; // counts the records given, for the kept cells
    std::vector<KeptCell> kept;
};

// idxNum: the field of the key (plus one), and whether its text is folded.
constexpr int kFolded = 1 << 20;

Served& servedOf(sqlite3_vtab* v) { return *static_cast<ServedVtab*>(v)->served; }

// Errors leave as the engine's "number, separator, message" text, which
// the statement's error turns back into the error.
int fail(sqlite3_vtab* v, const Error& e)
{
    sqlite3_free(v->zErrMsg);
    const QByteArray m = QStringLiteral("%1\x1f%2").arg(e.number()).arg(e.message()).toUtf8();
    v->zErrMsg = sqlite3_mprintf("%s", m.constData());
    return SQLITE_ERROR;
}

template <typename F>
int guarded(sqlite3_vtab* v, F f)
{
    try {
        return f();
    } catch (const Error& e) {
        return fail(v, e);
    } catch (const std::exception& e) {
        return fail(v, Error(err::UserError, QString(), QString::fromUtf8(e.what())));
    }
}

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err)
{
    auto* s = static_cast<Served*>(aux);
    // SQLite may connect again at any time (to drop the table, after a
    // schema change), when the table itself may be closed or gone: the
    // columns are those it was served with.
    const int rc = sqlite3_declare_vtab(db, s->schema.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* v = new ServedVtab();
    v->served = s;
    *out = v;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* v)
{
    sqlite3_free(v->zErrMsg);
    delete static_cast<ServedVtab*>(v);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* v, sqlite3_index_info* info)
{
    return guarded(v, [&] {
        Served& s = servedOf(v);
        const TablePtr t = s.table();
        const double n = std::max(1, t->recordCount());
        int best = -1, bestField = -1;
        bool bestFolded = false;
        double bestRows = n;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0 || c.iColumn >= t->fieldCount())
                continue;
            const KeyKind kind = s.kinds[size_t(c.iColumn)];
            if (kind == KeyKind::None)
                continue;
            bool folded = false;
            if (kind == KeyKind::Text) {
                const char* coll = sqlite3_vtab_collation(info, i);
                folded = coll && sqlite3_stricmp(coll, "XBGENERAL") == 0;
                if (coll && !folded && sqlite3_stricmp(coll, "BINARY") != 0)
                    continue;
            }
            const double rows = s.rowsPerKey(*t, c.iColumn, folded);
            // A value of a large share of the records: a scan serves as well.
            if (n > 1024 && rows * 16 > n)
                continue;
            if (rows < bestRows) {
                best = i, bestField = c.iColumn, bestFolded = folded, bestRows = rows;
            }
        }
        if (best >= 0) {
            info->aConstraintUsage[best].argvIndex = 1;
            info->aConstraintUsage[best].omit = 0; // SQLite checks the rows again
            info->idxNum = (bestField + 1) | (bestFolded ? kFolded : 0);
            info->estimatedRows = sqlite3_int64(bestRows);
            info->estimatedCost = bestRows + std::log2(n + 1);
        } else {
            info->idxNum = 0;
            info->estimatedRows = sqlite3_int64(n);
            info->estimatedCost = n + 1;
        }
        return SQLITE_OK;
    });
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = new ServedCursor();
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c)
{
    delete static_cast<ServedCursor*>(c);
    return SQLITE_OK;
}

// To the next record to give: the next candidate or record, deleted ones
// left out when the statement does not see them.
void advance(ServedCursor& c, const Served& s)
{
    Table& t = *c.table;
    for (;;) {
        int r;
        if (c.listed) {
            if (c.at >= c.rows.size())
                break;
            r = c.rows[c.at++];
        } else {
            r = c.recno + 1;
        }
        if (r > c.last) {
            if (c.listed)
                continue;
            break;
        }
        c.recno = r;
        if (s.skipDeleted && t.recordData(r)[0] == '*')
            continue;
        c.eof = false;
        ++c.row;
        return;
    }
    c.eof = true;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto& c = *static_cast<ServedCursor*>(cur);
    return guarded(cur->pVtab, [&] {
        Served& s = servedOf(cur->pVtab);
        c.table = s.table();
        Table& t = *c.table;
        s.checkCurrent(t);
        c.last = t.recordCount();
        c.recno = 0;
        c.at = 0;
        c.rows.clear();
        c.listed = false;
        c.eof = false;
        if (idxNum > 0 && argc > 0) {
            const int field = (idxNum & ~kFolded) - 1;
            const bool folded = idxNum & kFolded;
            sqlite3_value* v = argv[0];
            const int type = sqlite3_value_type(v);
            bool keyed = false;
            quint64 key = 0;
            if (type == SQLITE_NULL) {
                c.listed = true; // "=" with NULL holds for no row
            } else if (s.kinds[size_t(field)] == KeyKind::Text && type == SQLITE_TEXT) {
                const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int n = sqlite3_value_bytes(v);
                if (!folded) {
                    key = hashBytes(p, n);
                    keyed = true;
                } else {
                    keyed = foldedKey(p, n, &key);
                }
            } else if (s.kinds[size_t(field)] == KeyKind::Number && (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
                key = hashNumber(type == SQLITE_INTEGER ? double(sqlite3_value_int64(v)) : sqlite3_value_double(v));
                keyed = true;
            }
            // Any other value (a number against text...) compares as SQLite's
            // conversions say: every record is given and SQLite decides.
            if (keyed) {
                const KeyIndex& x = s.index(t, field, folded);
                const auto [lo, hi] = x.find(key);
                for (auto it = lo; it != hi; ++it)
                    c.rows.push_back(it->second);
                if (folded && key != kUnsureKey) {
                    // Text beyond ASCII may equal the value: it is given too,
                    // the records kept in their order.
                    const auto [ulo, uhi] = x.find(kUnsureKey);
                    const size_t mid = c.rows.size();
                    for (auto it = ulo; it != uhi; ++it)
                        c.rows.push_back(it->second);
                    std::inplace_merge(c.rows.begin(), c.rows.begin() + long(mid), c.rows.end());
                }
                c.listed = true;
            }
        }
        advance(c, s);
        return SQLITE_OK;
    });
}

int xNext(sqlite3_vtab_cursor* cur)
{
    auto& c = *static_cast<ServedCursor*>(cur);
    return guarded(cur->pVtab, [&] {
        advance(c, servedOf(cur->pVtab));
        return SQLITE_OK;
    });
}

int xEof(sqlite3_vtab_cursor* cur) { return static_cast<ServedCursor*>(cur)->eof ? 1 : 0; }

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int field)
{
    auto& c = *static_cast<ServedCursor*>(cur);
    return guarded(cur->pVtab, [&] {
        Served& s = servedOf(cur->pVtab);
        Table& t = *c.table;
        if (field < 0 || field >= t.fieldCount()) {
            sqlite3_result_null(ctx);
            return SQLITE_OK;
        }
        if (c.kept.size() != size_t(t.fieldCount()))
            c.kept.assign(size_t(t.fieldCount()), KeptCell());
        KeptCell& v = c.kept[size_t(field)];
        if (v.row != c.row) {
            KeptSink sink{v, s.affinity[size_t(field)]};
            fieldForSql(sink, t, field, c.recno, t.recordData(c.recno));
            v.row = c.row;
        }
        const int n = int(v.bytes.size());
        switch (v.kind) {
        case Cell::Null: sqlite3_result_null(ctx); break;
        case Cell::Text:
            // Given as NUL-terminated text where it can be, SQLite's copy keeps
            // the terminator, so that functions reading the text do not have
            // to make room for one again.
            sqlite3_result_text(ctx, v.bytes.c_str(), v.hasNul ? n : -1, SQLITE_TRANSIENT);
            break;
        case Cell::Integer: sqlite3_result_int64(ctx, v.i); break;
        case Cell::Real: sqlite3_result_double(ctx, v.d); break;
        case Cell::Blob: sqlite3_result_blob(ctx, v.bytes.data(), n, SQLITE_TRANSIENT); break;
        }
        return SQLITE_OK;
    });
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = static_cast<ServedCursor*>(cur)->recno;
    return SQLITE_OK;
}

const sqlite3_module kModule = {
    /* iVersion */ 0,
    /* xCreate */ xConnect,
    /* xConnect */ xConnect,
    xBestIndex,
    /* xDisconnect */ xDisconnect,
    /* xDestroy */ xDisconnect,
    xOpen,
    xClose,
    xFilter,
    xNext,
    xEof,
    xColumn,
    xRowid,
    nullptr, // xUpdate: read only
    nullptr, nullptr, nullptr, nullptr, // transactions
    nullptr, // xFindFunction
    nullptr, // xRename
    nullptr, nullptr, nullptr, nullptr, // savepoints, shadow names
};

} // namespace

bool canServe(const Table& table)
{
    if (!g_serve)
        return false;
    // Fields of a type the work database does not know are loaded as before.
    for (const FieldDef& fd : table.fields())
        if (!std::strchr("CNFDLMGIBYTVQW", fd.type) || fd.type == 0)
            return false;
    return true;
}

void serveInPlace(bool on) { g_serve = on; }

void statementBegins() { ++g_statement; }

QString serveTable(sqlite3* db, const QString& name, const TablePtr& table, bool skipDeleted, bool hold)
{
    auto* s = new Served();
    if (hold)
        s->held = table;
    s->ref = table;
    s->skipDeleted = skipDeleted;
    // Text columns are declared with the collation of the moment.
    const bool general = langSettings().generalCollation();
    QStringList cols;
    for (const FieldDef& fd : table->fields()) {
        s->affinity.push_back(affinityOf(fd));
        s->kinds.push_back(keyKind(fd));
        cols.append(columnDeclaration(fd, general));
    }
    s->schema = (QStringLiteral("CREATE TABLE x(") + cols.join(u',') + u')').toUtf8();
    const QString module = QStringLiteral("xbserved%1").arg(++g_served);
    const QByteArray moduleName = module.toUtf8();
    // The module owns the table's state; it goes when the module is dropped.
    sqlite3_create_module_v2(db, moduleName.constData(), &kModule, s, [](void* p) { delete static_cast<Served*>(p); });
    const QByteArray create = QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2").arg(quoteId(name), module).toUtf8();
    char* msg = nullptr;
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString m = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_create_module_v2(db, moduleName.constData(), nullptr, nullptr, nullptr);
        throw Error(err::SyntaxError, name, QStringLiteral("SQL: %1").arg(m));
    }
    return module;
}

void dropServed(sqlite3* db, const QString& name, const QString& served)
{
    if (served.isEmpty())
        return;
    sqlite3_exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteId(name)).toUtf8().constData(), nullptr, nullptr,
                 nullptr);
    sqlite3_create_module_v2(db, served.toUtf8().constData(), nullptr, nullptr, nullptr);
}

} // namespace xb::sql::detail

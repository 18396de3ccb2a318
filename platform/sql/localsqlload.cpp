// Tables loaded into the work database: the fields a statement names,
// in batches of rows inside one transaction.
#include "platform/sql/localsqlparts.h"

#include "platform/lang/settings.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/tableerrors.h"

#include <QSet>

#include <sqlite3.h>

namespace xb::sql {

using namespace detail;

namespace detail {

sqlite3* openDatabase()
{
    sqlite3* db = nullptr;
    // SQLite's allocation counts (which take a global lock per allocation)
    // are not used: they are turned off before SQLite starts, where the
    // process has not used it already.
    static const bool noStats = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(noStats);
    // One thread uses a work database at a time: no locking inside SQLite.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("SQL: cannot open the work database."));
    registerFunctions(db);
    return db;
}

bool ColumnNeed::covers(const ColumnNeed& other) const
{
    if (all)
        return true;
    if (other.all)
        return false;
    return names.contains(other.names);
}

ColumnNeed ColumnNeed::with(const ColumnNeed& other) const
{
    if (all || other.all)
        return ColumnNeed();
    ColumnNeed out = *this;
    out.names.unite(other.names);
    return out;
}

ColumnNeed columnsUsed(QStringView statement, const Table& table)
{
    // A "*" other than COUNT(*)'s (a product, alias.*, SELECT *) takes
    // every field: a wider load, never a narrower one.
    QSet<QString> words;
    bool star = false;
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = statement[i];
        if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            while (j < n && (statement[j].isLetterOrNumber() || statement[j] == u'_'))
                ++j;
            words.insert(statement.mid(i, j - i).toString().toUpper());
            i = j;
            continue;
        }
        if (c == u'*') {
            qsizetype before = i - 1, after = i + 1;
            while (before >= 0 && statement[before].isSpace())
                --before;
            while (after < n && statement[after].isSpace())
                ++after;
            if (!(before >= 0 && statement[before] == u'(' && after < n && statement[after] == u')'))
                star = true;
        }
        ++i;
    }
    ColumnNeed need;
    if (star)
        return need;
    need.all = false;
    for (const FieldDef& f : table.fields())
        if (words.contains(f.name.toUpper()))
            need.names.insert(f.name.toUpper());
    return need;
}

void loadTable(sqlite3* db, const QString& name, Table& table, bool skipDeleted, const ColumnNeed& columns)
{
    const bool general = langSettings().generalCollation();
    const auto& fields = table.fields();
    std::vector<bool> loaded(size_t(fields.size()), true);
    for (int f = 0; f < fields.size(); ++f)
        loaded[size_t(f)] = columns.all || columns.names.contains(fields[f].name.toUpper());
    // The fields a statement uses make the table and its rows; the others
    // are added afterwards, so the rows hold nothing for them (they read as
    // NULL) and cost neither a bound value nor a byte per row.
    QStringList cols, later;
    // The rowid is the record number (DELETE marks records by it).
    QStringList names{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
    std::vector<int> bindAt(size_t(fields.size()), 0);
    for (int f = 0; f < fields.size(); ++f) {
        const FieldDef& fd = fields[f];
        const QString c = columnDeclaration(fd, general);
        if (!loaded[size_t(f)]) {
            later.append(c);
            continue;
        }
        cols.append(c);
        names.append(quoteId(fd.name));
        marks.append(QStringLiteral("?"));
        bindAt[size_t(f)] = int(names.size());
    }
    if (cols.isEmpty()) // a table needs a column; the first field then
        for (int f = 0; f < fields.size() && cols.isEmpty(); ++f) {
            loaded[size_t(f)] = true;
            cols.append(later.takeFirst());
            names.append(quoteId(fields[f].name));
            marks.append(QStringLiteral("?"));
            bindAt[size_t(f)] = int(names.size());
        }
    exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteId(name), cols.join(u',')));
    // Whatever a record throws (a damaged memo), the insert statement is
    // finalized and the transaction rolled back, and the half-loaded table
    // goes, so that the next statement starts clean.
    struct Load {
        sqlite3* db;
        QString name;
        sqlite3_stmt* ins = nullptr;
        sqlite3_stmt* one = nullptr;
        bool begun = false;
        bool done = false;
        ~Load()
        {
            sqlite3_finalize(ins);
            sqlite3_finalize(one);
            if (done)
                return;
            if (begun)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteId(name)).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
        }
    } load{db, name};
    // Rows go in by batches of one INSERT with many rows: SQLite then opens
    // the table, seeks its end and halts once per batch instead of once per
    // row. Each row's record is copied into the batch's buffer, so that its
    // text is bound in place while later records move the read window; the
    // rows after the last full batch go in one by one.
    const int perRow = int(names.size());
    const int kBatch = std::clamp(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / perRow, 1, 64);
    const TableStructure& st = table.structure();
    const qsizetype recLen = st.recordLength;
    std::vector<char> batchRecords(size_t(recLen) * kBatch);
    std::vector<int> batchRows;
    batchRows.reserve(kBatch);
    const QString row = u'(' + marks.join(u',') + u')';
    QStringList manyRows;
    for (int i = 0; i < kBatch; ++i)
        manyRows.append(row);
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoteId(name), names.join(u','));
    const QByteArray batchSql = (head + manyRows.join(u',')).toUtf8(), oneSql = (head + row).toUtf8();
    if (sqlite3_prepare_v2(db, batchSql.constData(), -1, &load.ins, nullptr) != SQLITE_OK)
        sqliteError(db, QString::fromUtf8(batchSql));
    if (sqlite3_prepare_v2(db, oneSql.constData(), -1, &load.one, nullptr) != SQLITE_OK)
        sqliteError(db, QString::fromUtf8(oneSql));
    exec(db, QStringLiteral("BEGIN"));
    load.begun = true;
    struct Bind {
        sqlite3_stmt* st;
        int at;
        void null() { sqlite3_bind_null(st, at); }
        // The batch's copy of the record stays until the batch is stepped.
        void text(const char* p, int n, bool inRecord) { sqlite3_bind_text(st, at, p, n, inRecord ? SQLITE_STATIC : SQLITE_TRANSIENT); }
        void value(const Value& v) { bindValue(st, at, v); }
    };
    const auto bindRow = [&](sqlite3_stmt* ins, int base, int r, const char* rec) {
        for (int f = 0; f < fields.size(); ++f) {
            if (!loaded[size_t(f)])
                continue;
            Bind b{ins, base + bindAt[size_t(f)]};
            fieldForSql(b, table, f, r, rec);
        }
        sqlite3_bind_int(ins, base + 1, r);
    };
    const auto step = [&](sqlite3_stmt* ins, const QByteArray& sql) {
        if (sqlite3_step(ins) != SQLITE_DONE)
            sqliteError(db, QString::fromUtf8(sql));
        sqlite3_reset(ins);
    };
    const int n = table.recordCount();
    for (int r = 1; r <= n; ++r) {
        if (skipDeleted && table.isDeleted(r))
            continue;
        memcpy(batchRecords.data() + recLen * qsizetype(batchRows.size()), table.recordData(r), size_t(recLen));
        batchRows.push_back(r);
        if (int(batchRows.size()) < kBatch)
            continue;
        for (int i = 0; i < kBatch; ++i)
            bindRow(load.ins, i * perRow, batchRows[size_t(i)], batchRecords.data() + recLen * i);
        step(load.ins, batchSql);
        batchRows.clear();
    }
    for (size_t i = 0; i < batchRows.size(); ++i) {
        bindRow(load.one, 0, batchRows[i], batchRecords.data() + recLen * qsizetype(i));
        step(load.one, oneSql);
    }
    for (const QString& c : later)
        exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteId(name), c));
    exec(db, QStringLiteral("COMMIT"));
    load.done = true;
}

} // namespace detail

} // namespace xb::sql

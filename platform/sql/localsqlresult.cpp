// A translated SELECT run in the work database and its rows made into a
// cursor, an array or a table file: result columns typed from their
// fields or from the values they hold.
#include "platform/sql/localsqlparts.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/runtime/array.h"
#include "platform/runtime/userstop.h"
#include "platform/sql/servedtable.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/fileio.h"
#include "platform/table/table.h"
#include "platform/table/tableerrors.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <optional>

namespace xb::sql {

using lang::Op;
using namespace detail;

namespace {

int g_lastCount = 0;

// A select's result rows between SQLite and the cursor, packed: a tag
// byte per value and its bytes (text as SQLite's UTF-8), in pieces of about
// a megabyte that go as soon as their rows are in the cursor. Value objects
// of every row would take several times the cursor's own size. Past the
// cursors' memory limit, the full pieces wait in a file without a name.
class PackedRows {
public:
    PackedRows() = default;
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;
    ~PackedRows()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    enum Tag : char { Null, False, True, Number, Integer, Date, EmptyDate, DateTime, EmptyDateTime, Text, Bytes };

    void add(const Value& v, const char* utf8 = nullptr, int utf8Size = 0)
    {
        if (v.isNull() || v.isUndefined()) {
            put(Null);
        } else if (v.isLogical()) {
            put(v.toBool() ? True : False);
        } else if (v.type() == Type::Integer) {
            put(Integer, v.toInt());
        } else if (v.isNumeric()) {
            const double d = v.toDouble();
            put(Number, &d, sizeof d);
        } else if (v.type() == Type::Date) {
            const QDate d = v.toDate();
            d.isValid() ? put(Date, d.toJulianDay()) : put(EmptyDate);
        } else if (v.type() == Type::DateTime) {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) {
                put(EmptyDateTime);
            } else {
                put(DateTime, dt.date().toJulianDay());
                const qint64 secs = dt.time().msecsSinceStartOfDay() / 1000;
                append(&secs, sizeof secs);
            }
        } else if (v.isBinary()) {
            const QByteArray b = v.toBytes();
            putSized(Bytes, b.constData(), b.size());
        } else if (utf8) {
            putSized(Text, utf8, utf8Size);
        } else {
            const QByteArray b = v.toString().toUtf8();
            putSized(Text, b.constData(), b.size());
        }
    }
    // Text as SQLite holds it, and a valid date by its Julian day: what add()
    // stores for their values.
    void addText(const char* utf8, int size) { putSized(Text, utf8, size); }
    void addDay(qint64 julianDay) { put(Date, julianDay); }
    void endRow() { ++m_rows; }
    qsizetype rows() const { return m_rows; }

    // The next row written into `rec`, a blank record of `out`, as
    // Table::append writes its values (a value of the wrong kind for a
    // number column left blank); ASCII text for a character field of the
    // Windows code page goes in as its bytes. Each piece is freed once read.
    bool nextInto(Table& out, const QList<FieldDef>& defs, char* rec)
    {
        while (m_read < m_pieces.size() && m_at >= load(m_read).size()) {
            m_pieces[m_read] = QByteArray();
            ++m_read, m_at = 0;
        }
        if (m_read >= m_pieces.size())
            return false;
        const QByteArray& piece = m_pieces[m_read];
        const bool windows = out.codec().decoderName().isEmpty();
        for (int c = 0; c < defs.size(); ++c) {
            const FieldDef& d = defs[c];
            const char tag = piece[m_at++];
            if (tag == Text && d.type == 'C' && windows) {
                const qint32 n = take<qint32>(piece);
                const char* p = piece.constData() + m_at;
                m_at += n;
                if (asciiBytes(p, n)) {
                    const int kept = qMin(int(n), d.width);
                    memcpy(rec + d.offset, p, size_t(kept));
                    memset(rec + d.offset + kept, ' ', size_t(d.width - kept));
                } else {
                    out.encodeValue(rec, c, Value(QString::fromUtf8(p, n)));
                }
                continue;
            }
            const Value v = valueAt(tag, piece);
            if (!v.isNull() && (d.type == 'N' || d.type == 'F') && !v.isNumeric())
                continue;
            if (!v.isUndefined())
                out.encodeValue(rec, c, v);
        }
        return true;
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    void put(Tag t) { append(&t, 1); }
    void put(Tag t, qint64 n) { put(t), append(&n, sizeof n); }
    void put(Tag t, const void* p, qsizetype n) { put(t), append(p, n); }
    void putSized(Tag t, const char* p, qsizetype n)
    {
        const qint32 size = qint32(n);
        put(t, &size, sizeof size);
        append(p, n);
    }
    // A row stays in one piece: a row is begun in a new piece when the
    // current one is full.
    void append(const void* p, qsizetype n)
    {
        if (m_pieces.isEmpty() || (m_rowStart && m_pieces.last().size() >= kPiece)) {
            if (!m_pieces.isEmpty())
                held(m_pieces.size() - 1);
            m_pieces.append(QByteArray());
            m_pieces.last().reserve(kPiece + 256);
        }
        m_rowStart = false;
        m_pieces.last().append(static_cast<const char*>(p), n);
    }
    template <typename T> T take(const QByteArray& piece)
    {
        T v;
        memcpy(&v, piece.constData() + m_at, sizeof v);
        m_at += qsizetype(sizeof v);
        return v;
    }
    // The value of a tag read from the piece, and its bytes after it.
    Value valueAt(char tag, const QByteArray& piece)
    {
        switch (tag) {
        case Null: return Value::null();
        case False: return Value(false);
        case True: return Value(true);
        case Number: return Value(take<double>(piece));
        case Integer: return Value(take<qint64>(piece));
        case Date: return Value(QDate::fromJulianDay(take<qint64>(piece)));
        case EmptyDate: return Value::emptyDate();
        case DateTime: {
            const QDate d = QDate::fromJulianDay(take<qint64>(piece));
            const qint64 secs = take<qint64>(piece);
            return Value(makeDateTime(d, int(secs / 3600), int(secs / 60 % 60), int(secs % 60)));
        }
        case EmptyDateTime: return Value::emptyDateTime();
        case Text: {
            const qint32 n = take<qint32>(piece);
            const Value v(QString::fromUtf8(piece.constData() + m_at, n));
            m_at += n;
            return v;
        }
        default: {
            const qint32 n = take<qint32>(piece);
            const Value v = Value::blob(QByteArray(piece.constData() + m_at, n));
            m_at += n;
            return v;
        }
        }
    }

    // A full piece counts against the limit; past it, it goes to the file.
    void held(qsizetype piece)
    {
        m_held += m_pieces[piece].size();
        if (m_held <= Table::cursorMemoryLimit() || m_noFile)
            return;
        if (m_fd < 0 && (m_fd = openNamelessFile()) < 0) {
            m_noFile = true; // no room on disk to be had: the rows stay in memory
            return;
        }
        QByteArray& bytes = m_pieces[piece];
        if (!fileio::writeAt(m_fd, bytes.constData(), bytes.size(), m_fileEnd))
            throw Error(err::FileAccessDenied, QString(),
                        QStringLiteral("SQL: the result's rows cannot be written to a temporary file: %1.")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)).toLower()));
        m_onDisk.resize(m_pieces.size());
        m_onDisk[piece] = {m_fileEnd, bytes.size()};
        m_fileEnd += bytes.size();
        m_held -= bytes.size();
        bytes = QByteArray();
    }
    // A piece, read back from the file when it waits there.
    const QByteArray& load(qsizetype piece)
    {
        if (piece < m_onDisk.size() && m_onDisk[piece].at >= 0) {
            Stored& at = m_onDisk[piece];
            QByteArray& bytes = m_pieces[piece];
            bytes.resize(at.size);
            if (!fileio::readAt(m_fd, bytes.data(), at.size, at.at))
                throw Error(err::TableCorrupted, QString(),
                            QStringLiteral("SQL: the result's rows cannot be read back from their temporary file."));
            at.at = -1;
        }
        return m_pieces[piece];
    }

    struct Stored {
        qint64 at = -1;
        qsizetype size = 0;
    };
    QList<QByteArray> m_pieces;
    QList<Stored> m_onDisk;
    int m_fd = -1;
    bool m_noFile = false;
    qint64 m_fileEnd = 0;
    qint64 m_held = 0;
    qsizetype m_rows = 0;
    bool m_rowStart = true;
    qsizetype m_read = 0, m_at = 0;

public:
    void beginRow() { m_rowStart = true; }
};

// Plain ASCII text and valid dates, the most of a result's values, packed
// from SQLite's bytes as add() packs their values, without making them;
// false for anything else, which goes through its value.
bool packedAsStored(OutColumn& oc, PackedRows& rows, const char* p, int n)
{
    if (n > 0 && p[0] == '\x01') {
        const qint64 day = n == 10 && p[1] == kDateMark[1] ? decodeDay(p + 2) : 0;
        if (day == 0)
            return false;
        if (!oc.firstType)
            oc.firstType = 'D';
        rows.addDay(day);
        return true;
    }
    if (!asciiBytes(p, n))
        return false;
    if (!oc.firstType)
        oc.firstType = 'C';
    oc.maxText = qMax(oc.maxText, n);
    rows.addText(p, n);
    return true;
}
// While a SELECT runs, SQLite asks every thousand steps whether a script
// that runs it is past its time limit or the user stopped the run; only the
// statement itself is stopped, never the loading and clean-up around it.
int stopAtScriptTimeLimit(void*) { return lang::scriptTimeExceeded() || xb::userstop::poll() ? 1 : 0; }

struct ScriptTimeLimit {
    explicit ScriptTimeLimit(sqlite3* db) : db(db) { sqlite3_progress_handler(db, 1000, stopAtScriptTimeLimit, nullptr); }
    ~ScriptTimeLimit() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    sqlite3* db;
};

} // namespace

int lastSelectCount() { return g_lastCount; }

namespace detail {

std::vector<int> matchingRecords(sqlite3* db, const QString& sqliteTable, Table& table, const QString& alias,
                                 const lang::Node* where)
{
    statementBegins();
    std::vector<Source> sources{{alias.toUpper(), TablePtr(&table, [](Table*) {})}};
    std::vector<Value> params;
    QString sql = QStringLiteral("SELECT rowid FROM %1 AS %2").arg(quoteId(sqliteTable), quoteId(alias.toUpper()));
    if (where)
        sql += QStringLiteral(" WHERE ") + translateCondition(sources, *where, params);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        sqliteError(db, sql);
    for (size_t i = 0; i < params.size(); ++i)
        bindValue(st, int(i + 1), params[i]);
    std::vector<int> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        sqliteError(db, sql);
    return out;
}

SelectResult runSelect(const SelectStatement& statement, QStringView text, sqlite3* db, DataSession& session,
                       const SourceLoader& load, const QString& defaultCursor)
{
    const SelectStatement* s = &statement;
    statementBegins();
    // SQLite takes a bounded number of parts in one compound statement.
    int parts = 0;
    for (const SelectStatement* part = s; part; part = part->unionWith.get())
        ++parts;
    if (const int most = sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, -1); parts > most)
        throw Error(err::SyntaxError, QString(),
                    QStringLiteral("SQL: a statement joins at most %1 SELECTs with UNION; this one has %2.").arg(most).arg(parts));
    // Every table of every part, loaded once under its alias.
    std::vector<Source> sources;
    for (const SelectStatement* part = s; part; part = part->unionWith.get()) {
        for (const TableRef& r : part->from) {
            const QString alias = refAlias(r);
            bool known = false;
            for (const auto& src : sources)
                known = known || src.alias == alias;
            if (!known)
                sources.push_back({alias, load(r, alias)});
        }
    }

    Compiled c = compileStatement(*s, sources);
    sqlite3_stmt* st = nullptr;
    const QByteArray sqlText = c.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sqlText.constData(), -1, &st, nullptr) != SQLITE_OK)
        sqliteError(db, text.toString());
    for (size_t i = 0; i < c.params.size(); ++i)
        bindValue(st, int(i + 1), c.params[i]);
    const int ncols = sqlite3_column_count(st);
    if (ncols != int(c.columns.size())) {
        sqlite3_finalize(st);
        throw Error(err::SyntaxError, text.toString(), QStringLiteral("SQL: the parts of the UNION differ in their columns."));
    }
    PackedRows rows;
    int rc;
    std::optional<ScriptTimeLimit> timeLimit(db);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        rows.beginRow();
        for (int i = 0; i < ncols; ++i) {
            OutColumn& oc = c.columns[size_t(i)];
            sqlite3_value* v = sqlite3_column_value(st, i);
            if (sqlite3_value_type(v) == SQLITE_TEXT && !(oc.fixed && (oc.def.type == 'L' || oc.def.type == 'I'))
                && packedAsStored(oc, rows, reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)))
                continue;
            Value val = fromSqlite(v);
            if (oc.fixed && !val.isNull()) {
                // Back to the column's own type.
                if (oc.def.type == 'L')
                    val = Value(val.toDouble() != 0);
                else if (oc.def.type == 'I')
                    val = Value(wholeInt64(val.toDouble()));
            }
            if (val.isNull())
                oc.sawNull = true;
            else if (!oc.firstType)
                oc.firstType = val.isDate() ? 'D' : val.isDateTime() ? 'T' : val.isLogical() ? 'L' : val.isNumeric() ? 'N' : val.isBinary() ? 'W' : 'C';
            if (val.isText()) {
                oc.maxText = qMax(oc.maxText, int(val.toString().size()));
                // The text as SQLite holds it, not encoded again.
                rows.add(val, reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
                continue;
            }
            if (val.isNumeric()) {
                const double d = val.toDouble();
                oc.maxAbs = qMax(oc.maxAbs, std::fabs(d));
                if (d != std::floor(d))
                    oc.allIntegral = false;
            }
            rows.add(val);
        }
        rows.endRow();
    }
    timeLimit.reset();
    sqlite3_finalize(st);
    if (rc == SQLITE_INTERRUPT)
        lang::checkScriptTime();
    if (rc != SQLITE_DONE)
        sqliteError(db, text.toString());
    qsizetype rowCount = rows.rows();
    if (s->top >= 0 && s->topPercent)
        rowCount = std::min(rowCount, qsizetype(std::ceil(double(rowCount) * s->top / 100.0)));

    // Column types: fields keep theirs; computed columns take the type and
    // width of their values.
    QList<FieldDef> defs;
    QStringList usedNames;
    for (size_t i = 0; i < c.columns.size(); ++i) {
        OutColumn& oc = c.columns[i];
        FieldDef d = oc.def;
        if (!oc.fixed) {
            const char type = oc.firstType ? oc.firstType : 'C';
            if (type == 'N') {
                // Decimals as the expression gives them, else as the values
                // need; the width holds sign, digits, point and decimals.
                const int intDigits = oc.maxAbs >= 1 ? int(std::floor(std::log10(oc.maxAbs))) + 1 : 1;
                int dec = oc.decimals >= 0 ? oc.decimals : (oc.allIntegral ? 0 : qMax(2, langSettings().decimals));
                dec = qMax(0, qMin(dec, qMin(18, 20 - intDigits - 2)));
                d = FieldDef(oc.name, 'N', qMin(20, qMax(10, intDigits + 1 + (dec ? dec + 1 : 0))), dec);
            } else if (type == 'C') {
                d = FieldDef(oc.name, oc.maxText > 254 ? 'M' : 'C', qMax(1, qMin(254, oc.maxText)));
            } else {
                d = FieldDef(oc.name, type);
            }
        }
        // Unique names: a second KEY becomes KEY_B and so on. A cursor keeps
        // long names; a table file made from it cuts them (fieldsForFile).
        QString n = oc.name.left(MaxCursorFieldName).toUpper();
        if (n.isEmpty() || !(n[0].isLetter() || n[0] == u'_'))
            n = QStringLiteral("EXP_%1").arg(i + 1);
        for (QChar& ch : n)
            if (!(ch.isLetterOrNumber() || ch == u'_'))
                ch = u'_';
        const QString base = n;
        for (char suffix = 'A'; usedNames.contains(n); ++suffix)
            n = (base.size() > MaxFileFieldName ? base.left(MaxCursorFieldName - 2) : base.left(8)) + u'_'
                + QLatin1Char(suffix);
        usedNames.append(n);
        d.name = n;
        d.nullable = oc.sawNull || d.nullable;
        defs.append(d);
    }
    const QString into = (s->intoCursor.isEmpty() ? (defaultCursor.isEmpty() ? QStringLiteral("QUERY") : defaultCursor)
                                                  : s->intoCursor).toUpper();
    TablePtr out = Table::createCursor(into, defs);
    // A result as large as a whole table goes on in a file past the limit.
    out->allowRecordsOnDisk();
    out->reserveRecords(int(rowCount));
    const QByteArray blank = out->blankRecordBytes();
    QByteArray record = blank;
    const QList<FieldDef>& laidOut = out->fields();
    for (qsizetype r = 0; r < rowCount; ++r) {
        memcpy(record.data(), blank.constData(), size_t(blank.size()));
        if (!rows.nextInto(*out, laidOut, record.data()))
            break;
        out->appendRecord(record);
    }
    SelectResult result;
    result.alias = into;
    result.count = int(rowCount);
    g_lastCount = result.count;
    if (!s->intoArray.isEmpty()) {
        // INTO ARRAY: the typed values, no cursor; no rows leave no array.
        result.alias.clear();
        result.arrayName = s->intoArray;
        if (out->recordCount() > 0) {
            result.array = Array::make(out->recordCount(), out->fieldCount());
            for (int r = 1; r <= out->recordCount(); ++r)
                for (int f = 0; f < out->fieldCount(); ++f)
                    result.array->set(r, f + 1, out->value(r, f));
        }
        return result;
    }
    if (!s->intoTable.isEmpty()) {
        QString path = s->intoTable;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".dbf");
        out = out->copyTo(path);
        result.alias = QFileInfo(out->path()).completeBaseName().toUpper();
    }
    result.table = out;
    const QString alias = result.alias;
    const int area = session.attach(out, alias, session.findAlias(alias) ? session.findAlias(alias)->number() : 0);
    session.select(area);
    return result;
}

} // namespace detail

} // namespace xb::sql

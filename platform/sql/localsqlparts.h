#pragma once
// The local SQL engine's own pieces, shared between its source files:
// values between the dialect and SQLite (localsqlvalues.cpp), the
// translation of a SELECT (localsqltranslate.cpp), its run into a result
// (localsqlresult.cpp) and the loading of tables (localsqlload.cpp).

#include "platform/sql/localsql.h"
#include "platform/sql/sqlselect.h"
#include "platform/table/table.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace xb::sql::detail {

// A table of a statement's FROM lists, under its alias.
struct Source {
    QString alias;  // upper case
    TablePtr table;
};

// ---- values (inline: every value bound and read goes through them)
// In SQLite, text is kept without trailing blanks; dates and date-times are
// text behind a marker so that they sort, compare and come back as such;
// logicals are 0 and 1.
inline constexpr char kDateMark[] = "\x01" "D";
inline constexpr char kDateTimeMark[] = "\x01" "T";

// A date or date-time as its marked text, held on the stack (values are
// bound and returned by the hundred thousand); a year outside 1..9999 gets
// its digits through the calendar.
struct StampText {
    char buf[16];
    int size = 0;
    QByteArray other;
    const char* data() const { return other.isEmpty() ? buf : other.constData(); }
};

inline StampText dateText(const QDate& d)
{
    StampText t;
    memcpy(t.buf, kDateMark, 2);
    t.size = 2;
    if (inFourDigitYears(d)) {
        formatDate(d, t.buf + 2);
        t.size = 10;
    } else if (d.isValid()) {
        t.other = QByteArray(kDateMark) + d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        t.size = int(t.other.size());
    }
    return t;
}
inline StampText dateTimeText(const QDateTime& dt)
{
    StampText t;
    memcpy(t.buf, kDateTimeMark, 2);
    t.size = 2;
    const QDate d = dt.date();
    if (dt.isValid() && inFourDigitYears(d)) {
        formatDate(d, t.buf + 2);
        const QTime tm = dt.time();
        const int parts[] = {tm.hour() / 10, tm.hour() % 10, tm.minute() / 10, tm.minute() % 10, tm.second() / 10, tm.second() % 10};
        for (int i = 0; i < 6; ++i)
            t.buf[10 + i] = char('0' + parts[i]);
        t.size = 16;
    } else if (dt.isValid()) {
        t.other = QByteArray(kDateTimeMark) + dt.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        t.size = int(t.other.size());
    }
    return t;
}

// Text as UTF-8 for SQLite: short ASCII text (most of it) through a stack
// buffer instead of a converted copy on the heap.
template <typename Give>
inline void withUtf8(const QString& s, Give give)
{
    char buf[256];
    const qsizetype n = s.size();
    if (n <= qsizetype(sizeof buf)) {
        const ushort* u = s.utf16();
        qsizetype i = 0;
        for (; i < n && u[i] < 0x80; ++i)
            buf[i] = char(u[i]);
        if (i == n) {
            give(buf, int(n));
            return;
        }
    }
    const QByteArray b = s.toUtf8();
    give(b.constData(), int(b.size()));
}

inline void bindValue(sqlite3_stmt* st, int i, const Value& v)
{
    if (v.isNull() || v.isUndefined()) {
        sqlite3_bind_null(st, i);
        return;
    }
    if (v.isText()) {
        withUtf8(v.toString(), [&](const char* p, int n) { sqlite3_bind_text(st, i, p, n, SQLITE_TRANSIENT); });
    } else if (v.isNumeric()) {
        if (v.type() == Type::Integer)
            sqlite3_bind_int64(st, i, v.toInt());
        else
            sqlite3_bind_double(st, i, v.toDouble());
    } else if (v.isLogical()) {
        sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    } else if (v.isDate()) {
        const StampText b = dateText(v.toDate());
        sqlite3_bind_text(st, i, b.data(), b.size, SQLITE_TRANSIENT);
    } else if (v.isDateTime()) {
        const StampText b = dateTimeText(v.toDateTime());
        sqlite3_bind_text(st, i, b.data(), b.size, SQLITE_TRANSIENT);
    } else if (v.isBinary()) {
        const QByteArray b = v.toBytes();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(st, i);
    }
}

inline int digitsAt(const char* p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

inline Value fromText(const char* p, int n)
{
    if (n == 3 && p[0] == '\x01' && p[1] == 'L')
        return Value(p[2] == '1');
    if (n >= 2 && p[0] == '\x01' && p[1] == 'D') {
        if (n != 10)
            return Value::emptyDate();
        const QDate d(digitsAt(p + 2, 4), digitsAt(p + 6, 2), digitsAt(p + 8, 2));
        return d.isValid() ? Value(d) : Value::emptyDate();
    }
    if (n >= 2 && p[0] == '\x01' && p[1] == 'T') {
        if (n != 16)
            return Value::emptyDateTime();
        const QDate d(digitsAt(p + 2, 4), digitsAt(p + 6, 2), digitsAt(p + 8, 2));
        const int h = digitsAt(p + 10, 2), m = digitsAt(p + 12, 2), sec = digitsAt(p + 14, 2);
        if (!d.isValid() || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
            return Value::emptyDateTime();
        return Value(makeDateTime(d, h, m, sec));
    }
    return Value(QString::fromUtf8(p, n));
}

inline Value fromSqlite(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Value::null();
    case SQLITE_INTEGER:
        if (sqlite3_value_subtype(v) == 'L')
            return Value(sqlite3_value_int(v) != 0);
        return Value(double(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return Value::blob(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return fromText(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

QString rtrimmed(const QString& s);
// The dialect's functions, operators and the general collation.
void registerFunctions(sqlite3* db);
void exec(sqlite3* db, const QString& sql);
// SQLite's last error as the platform's: an error a function raised keeps
// its own number and message.
[[noreturn]] void sqliteError(sqlite3* db, const QString& statement);

// ---- translation
// A result column: a field's definition, or what its values showed.
struct OutColumn {
    QString name;
    FieldDef def;   // type 'U' until known from the values
    bool fixed = false;
    int maxText = 0;
    int maxDecimals = 0;
    int decimals = -1; // of a computed number, where the expression tells
    bool sawNull = false;
    bool allIntegral = true;
    double maxAbs = 0;
    char firstType = 0; // the type letter the first value that is not null gives
};
// SQLite's statement, its parameters in order and the result columns.
struct Compiled {
    QString sql;
    std::vector<Value> params;
    std::vector<OutColumn> columns;
};
QString refAlias(const TableRef& r);
// A whole SELECT (its UNION parts, ORDER BY and TOP) over loaded sources.
Compiled compileStatement(const SelectStatement& statement, std::vector<Source>& sources);
// A condition over the first source; its parameters go to `params`.
QString translateCondition(std::vector<Source>& sources, const lang::Node& where, std::vector<Value>& params);

} // namespace xb::sql::detail

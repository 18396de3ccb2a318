#include "platform/sql/localsql.h"

#include "platform/lang/collation.h"
#include "platform/lang/evaluator.h"
#include "platform/runtime/array.h"
#include "platform/lang/functions.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/parser.h"
#include "platform/lang/settings.h"
#include "platform/sql/servedtable.h"
#include "platform/sql/sqlselect.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

namespace xb::sql {

using lang::Node;
using lang::Op;

namespace {

int g_lastCount = 0;

// ---------------------------------------------------------------- values
// In SQLite, text is kept without trailing blanks; dates and date-times are
// text behind a marker so that they sort, compare and come back as such;
// logicals are 0 and 1.
const char kDateMark[] = "\x01" "D";
const char kDateTimeMark[] = "\x01" "T";

// A date or date-time as its marked text, held on the stack (values are
// bound and returned by the hundred thousand); a year outside 1..9999 gets
// its digits through the calendar.
struct StampText {
    char buf[16];
    int size = 0;
    QByteArray other;
    const char* data() const { return other.isEmpty() ? buf : other.constData(); }
};

StampText dateText(const QDate& d)
{
    StampText t;
    memcpy(t.buf, kDateMark, 2);
    t.size = 2;
    if (d.isValid() && d.year() >= 1 && d.year() <= 9999) {
        formatDate(d, t.buf + 2);
        t.size = 10;
    } else if (d.isValid()) {
        t.other = QByteArray(kDateMark) + d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        t.size = int(t.other.size());
    }
    return t;
}
StampText dateTimeText(const QDateTime& dt)
{
    StampText t;
    memcpy(t.buf, kDateTimeMark, 2);
    t.size = 2;
    const QDate d = dt.date();
    if (dt.isValid() && d.year() >= 1 && d.year() <= 9999) {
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
void withUtf8(const QString& s, Give give)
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

QString rtrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

void bindValue(sqlite3_stmt* st, int i, const Value& v)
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

void resultValue(sqlite3_context* ctx, const Value& v)
{
    if (v.isNull() || v.isUndefined()) {
        sqlite3_result_null(ctx);
    } else if (v.isText()) {
        withUtf8(v.toString(), [&](const char* p, int n) { sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT); });
    } else if (v.isNumeric()) {
        if (v.type() == Type::Integer)
            sqlite3_result_int64(ctx, v.toInt());
        else
            sqlite3_result_double(ctx, v.toDouble());
    } else if (v.isLogical()) {
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        sqlite3_result_subtype(ctx, 'L');
    } else if (v.isDate()) {
        const StampText b = dateText(v.toDate());
        sqlite3_result_text(ctx, b.data(), b.size, SQLITE_TRANSIENT);
    } else if (v.isDateTime()) {
        const StampText b = dateTimeText(v.toDateTime());
        sqlite3_result_text(ctx, b.data(), b.size, SQLITE_TRANSIENT);
    } else if (v.isBinary()) {
        const QByteArray b = v.toBytes();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(ctx);
    }
}

int digitsAt(const char* p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

Value fromText(const char* p, int n)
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

Value fromSqlite(sqlite3_value* v)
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

void resultError(sqlite3_context* ctx, const Error& e)
{
    const QByteArray m = QStringLiteral("%1\x1f%2").arg(e.number()).arg(e.message()).toUtf8();
    sqlite3_result_error(ctx, m.constData(), int(m.size()));
}

// ---------------------------------------------------------------- functions

// xbcall(name, args...): a function of the expression language.
void xbCall(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The name is a constant of the statement: the function is looked up on
    // the first row and SQLite keeps it for the rows after.
    const auto* fn = static_cast<const lang::FunctionDef*>(sqlite3_get_auxdata(ctx, 0));
    if (!fn) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        fn = lang::findFunction(name);
        if (!fn || (fn->flags & lang::ProgramOnly)) {
            resultError(ctx, Error(err::VariableNotFound, name, QStringLiteral("Function %1 is not known.").arg(name)));
            return;
        }
        sqlite3_set_auxdata(ctx, 0, const_cast<lang::FunctionDef*>(fn), nullptr);
    }
    std::vector<Value> args;
    args.reserve(size_t(argc - 1));
    for (int i = 1; i < argc; ++i)
        args.push_back(fromSqlite(argv[i]));
    try {
        lang::Env env;
        resultValue(ctx, fn->fn(env, lang::Args(args.data(), int(args.size()))));
    } catch (const Error& e) {
        resultError(ctx, e);
    } catch (const std::exception& e) {
        // Nothing may leave through SQLite's C code: any other failure of a
        // function is the statement's error.
        resultError(ctx, Error(err::UserError, QString(), QString::fromUtf8(e.what())));
    }
}

// xbout(value): a function's result as a result column. SQLite drops the
// logical mark of a value that leaves the statement, so it goes out as
// marked text.
void xbOut(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_subtype(argv[0]) == 'L')
        sqlite3_result_text(ctx, sqlite3_value_int(argv[0]) ? "\x01L1" : "\x01L0", 3, SQLITE_STATIC);
    else
        sqlite3_result_value(ctx, argv[0]);
}

// xbtype(value, letter, width): a column handed to a function with its type
// (logicals as such, text padded to its width).
void xbType(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char t = char(sqlite3_value_int(argv[1]));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
    } else if (t == 'L') {
        sqlite3_result_int(ctx, sqlite3_value_int(argv[0]));
        sqlite3_result_subtype(ctx, 'L');
    } else if (t == 'C') {
        const int width = sqlite3_value_int(argv[2]);
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        if (s.size() < width)
            s = s.leftJustified(width);
        const QByteArray b = s.toUtf8();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_value(ctx, argv[0]);
    }
}

// xbop(op, a, b): an operator of the language on values whose types the
// translation does not know (text + text concatenates...).
void xbOp(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const Op op = Op(sqlite3_value_int(argv[0]));
    try {
        resultValue(ctx, lang::applyBinary(op, fromSqlite(argv[1]), fromSqlite(argv[2])));
    } catch (const Error& e) {
        resultError(ctx, e);
    } catch (const std::exception& e) {
        resultError(ctx, Error(err::UserError, QString(), QString::fromUtf8(e.what())));
    }
}

// xbeq(field, literal): the inexact "=" of the dialect against a text
// literal, as the expression language compares: the field with its trailing
// blanks as stored (SQLite holds them cut, so it counts as padded with
// blanks) equals the literal when it begins with it, blanks included. An
// empty literal matches everything; a blank field no literal but a blank one.
void xbEq(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        const char* a = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const char* b = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        const int na = sqlite3_value_bytes(argv[0]), nb = sqlite3_value_bytes(argv[1]);
        bool eq;
        if (langSettings().generalCollation()) {
            // The field padded with blanks begins with the literal.
            const QString field = QString::fromUtf8(a, na), literal = QString::fromUtf8(b, nb);
            eq = generalCompare(QStringView(field).left(literal.size()), literal) == 0;
        } else {
            // By bytes: UTF-8 prefixes are character prefixes.
            const int n = qMin(na, nb);
            eq = memcmp(a, b, size_t(n)) == 0;
            for (int i = n; eq && i < nb; ++i)
                eq = b[i] == ' ';
        }
        sqlite3_result_int(ctx, eq ? 1 : 0);
        return;
    }
    const Value a = fromSqlite(argv[0]), b = fromSqlite(argv[1]);
    sqlite3_result_int(ctx, lang::valuesEqual(a, b, false) ? 1 : 0);
}

// xbrtrim(value): text without its trailing blanks, anything else as it is
// (ODBC comparisons ignore trailing blanks on both sides).
void xbRtrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const char* a = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int n = sqlite3_value_bytes(argv[0]);
    while (n > 0 && a[n - 1] == ' ')
        --n;
    sqlite3_result_text(ctx, a, n, SQLITE_TRANSIENT);
}

// xblike(value, pattern, escape): LIKE with % and _, letter case as the
// collation says; after the escape character (when not null) % and _ and
// the escape itself stand for themselves.
void xbLike(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool general = langSettings().generalCollation();
    QString s = rtrimmed(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))));
    QString p = rtrimmed(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))));
    if (general) {
        s = generalFold(s);
        p = generalFold(p);
    }
    // The pattern as characters, each with whether it is a wildcard.
    QChar escape;
    if (sqlite3_value_type(argv[2]) == SQLITE_TEXT) {
        const QString e = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = general ? QChar(generalFoldChar(e[0].unicode())) : e[0];
    }
    std::vector<QChar> chars;
    std::vector<bool> literal;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const bool escaped = !escape.isNull() && p[i] == escape && i + 1 < p.size();
        if (escaped)
            ++i;
        chars.push_back(p[i]);
        literal.push_back(escaped);
    }
    const auto wild = [&](size_t i, char16_t w) { return !literal[i] && chars[i] == w; };
    // Iterative matching with backtracking on the last %.
    size_t si = 0, pi = 0, mark = 0;
    qsizetype star = -1;
    const size_t sn = size_t(s.size()), pn = chars.size();
    while (si < sn) {
        if (pi < pn && !wild(pi, u'%') && (wild(pi, u'_') || chars[pi] == s[qsizetype(si)])) {
            ++si;
            ++pi;
        } else if (pi < pn && wild(pi, u'%')) {
            star = qsizetype(pi++);
            mark = si;
        } else if (star >= 0) {
            pi = size_t(star) + 1;
            si = ++mark;
        } else {
            sqlite3_result_int(ctx, 0);
            return;
        }
    }
    while (pi < pn && wild(pi, u'%'))
        ++pi;
    sqlite3_result_int(ctx, pi == pn ? 1 : 0);
}

int generalCollation(void*, int na, const void* a, int nb, const void* b)
{
    return generalCompareUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

// ---------------------------------------------------------------- sources

struct Source {
    QString alias;  // upper case
    TablePtr table;
};

} // namespace

namespace detail {

QString quoteId(const QString& id)
{
    QString q = id;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

const char* declaredType(char t)
{
    switch (t) {
    case 'N': case 'F': case 'B': case 'Y': return "REAL";
    case 'I': case 'L': return "INTEGER";
    case 'G': case 'W': case 'Q': return "BLOB";
    default: return "TEXT";
    }
}

QByteArray valueText(const Value& v)
{
    if (v.isDate() || v.isDateTime()) {
        const StampText t = v.isDate() ? dateText(v.toDate()) : dateTimeText(v.toDateTime());
        return QByteArray(t.data(), t.size);
    }
    return v.toString().toUtf8();
}

QString columnDeclaration(const FieldDef& fd, bool general)
{
    QString c = quoteId(fd.name) + u' ' + QLatin1String(declaredType(fd.type));
    if (general && std::strcmp(declaredType(fd.type), "TEXT") == 0 && fd.type != 'D' && fd.type != 'T')
        c += QStringLiteral(" COLLATE XBGENERAL");
    return c;
}

} // namespace detail

namespace {

using detail::quoteId;

void exec(sqlite3* db, const QString& sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString m = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        throw Error(err::SyntaxError, sql, m);
    }
}

// ---------------------------------------------------------------- translation

struct Translator {
    std::vector<Source>& sources;
    std::vector<Value> params;
    std::vector<int> scope; // the sources of the SELECT being translated

    struct Column {
        int source = -1;
        int field = -1;
    };

    const FieldDef* fieldOf(const Column& c) const { return &sources[size_t(c.source)].table->fields()[c.field]; }

    int sourceOf(const QString& alias) const
    {
        for (int i : scope)
            if (sources[size_t(i)].alias.compare(alias, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // A node that names a column of a source, or {-1, -1}.
    Column column(const Node& n) const
    {
        if (n.op == Op::Name) {
            for (int i : scope) {
                const int f = sources[size_t(i)].table->fieldIndex(n.key);
                if (f >= 0)
                    return {i, f};
            }
        } else if ((n.op == Op::Field || n.op == Op::Member) && n.kids.size() == 1 && n.kids[0]->op == Op::Name) {
            const int s = sourceOf(n.kids[0]->key);
            if (s >= 0) {
                const int f = sources[size_t(s)].table->fieldIndex(n.key);
                if (f < 0)
                    throw Error(err::VariableNotFound, n.kids[0]->name + u'.' + n.name,
                                QStringLiteral("SQL: Column '%1' is not found.").arg(n.name.toUpper()));
                return {s, f};
            }
        }
        return {};
    }

    QString columnSql(const Column& c) const
    {
        return quoteId(sources[size_t(c.source)].alias) + u'.' + quoteId(fieldOf(c)->name);
    }

    QString param(const Value& v)
    {
        params.push_back(v);
        return QStringLiteral("?%1").arg(params.size());
    }

    // The letter of a node's type where the translation can tell it.
    char staticType(const Node& n) const
    {
        const Column c = column(n);
        if (c.source >= 0)
            return fieldOf(c)->type == 'M' || fieldOf(c)->type == 'V' ? 'C' : fieldOf(c)->type;
        if (n.op == Op::Literal)
            return n.value.isText() ? 'C' : (n.value.isNumeric() ? 'N' : n.value.typeLetter());
        switch (n.op) {
        case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow: case Op::Neg:
            return 'N';
        case Op::Add:
            return chainType(n);
        case Op::Not: case Op::And: case Op::Or: case Op::Contains:
        case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
            return 'L';
        case Op::Call: {
            const QString& k = n.key;
            if (k == kIn || k == kNotIn || k == kBetween || k == kLike || k == kIsNull || k == kIsNotNull)
                return 'L';
            if (k == u"IIF" && n.kids.size() == 3) {
                const char a = staticType(*n.kids[1]), b = staticType(*n.kids[2]);
                return a == b ? a : 'U';
            }
            return 'U';
        }
        default:
            return 'U';
        }
    }

    // A column as the argument of a function or operator that needs its
    // full value (padding, logical type).
    QString typedArg(const Node& n)
    {
        const Column c = column(n);
        if (c.source >= 0) {
            const FieldDef* f = fieldOf(c);
            if (f->type == 'L')
                return QStringLiteral("xbtype(%1,%2,0)").arg(columnSql(c)).arg(int('L'));
            if (f->type == 'C')
                return QStringLiteral("xbtype(%1,%2,%3)").arg(columnSql(c)).arg(int('C')).arg(f->width);
        }
        return sql(n);
    }

    Value evaluateHere(const Node& n)
    {
        lang::Env env;
        return lang::evalNode(n, env);
    }

    // A date-time literal against a date column (ODBC's {ts ...} on a dBase
    // date) compares as its date, and a date literal against a date-time
    // column as that day's midnight: the stored forms differ otherwise.
    QString operand(const Node& side, const Node& other)
    {
        if (side.op == Op::Literal && !side.value.isNull()) {
            const char t = staticType(other);
            if (t == 'D' && side.value.isDateTime())
                return param(Value(side.value.toDateTime().date()));
            if (t == 'T' && side.value.isDate())
                return param(side.value.toDate().isValid() ? Value(makeDateTime(side.value.toDate(), 0, 0, 0))
                                                           : Value::emptyDateTime());
        }
        return sql(side);
    }

    // A text literal keeps its blanks when it is joined to another text
    // ('a' + ' ' + 'b'); only comparisons ignore trailing blanks.
    QString concatArg(const Node& n)
    {
        if (n.op == Op::Literal && n.value.isText())
            return param(n.value);
        return typedArg(n);
    }

    QString binary(const char* op, const Node& n)
    {
        return u'(' + operand(*n.kids[0], *n.kids[1]) + u' ' + QLatin1String(op) + u' ' + operand(*n.kids[1], *n.kids[0])
               + u')';
    }

    // One side of a comparison. Under ODBC's rules text compares without
    // trailing blanks on both sides; columns and literals are kept without
    // them, anything else (a function of a padded column) loses them here.
    QString compared(const Node& side, const Node& other)
    {
        const QString s = operand(side, other);
        if (!langSettings().ansi || column(side).source >= 0 || side.op == Op::Literal)
            return s;
        const char t = staticType(side);
        return t == 'N' || t == 'D' || t == 'T' || t == 'L' ? s : QStringLiteral("xbrtrim(") + s + u')';
    }

    QString comparison(const char* op, const Node& n)
    {
        return u'(' + compared(*n.kids[0], *n.kids[1]) + u' ' + QLatin1String(op) + u' ' + compared(*n.kids[1], *n.kids[0])
               + u')';
    }

    // The inexact "=" against a text literal, the field side first.
    QString inexactEquals(const Node& n)
    {
        const bool rightLiteral = textConstant(*n.kids[1]);
        const Node& field = rightLiteral ? *n.kids[0] : *n.kids[1];
        const Node& literal = rightLiteral ? *n.kids[1] : *n.kids[0];
        QString text;
        textConstant(literal, &text);
        return QStringLiteral("xbeq(%1,%2)").arg(sql(field), param(Value(text))); // the literal keeps its blanks
    }

    bool inexactText(const Node& n) const
    {
        return !langSettings().ansi && (textConstant(*n.kids[0]) || textConstant(*n.kids[1]));
    }

    // A text literal, or text literals joined with "+" (as a text that holds
    // every kind of quote is written); its text in `out`.
    bool textConstant(const Node& n, QString* out = nullptr) const
    {
        if (n.op == Op::Literal) {
            if (out && n.value.isText())
                *out = n.value.toString();
            return n.value.isText();
        }
        if (n.op != Op::Add)
            return false;
        QString text;
        for (const Node* t : chainTerms(n)) {
            if (t->op != Op::Literal || !t->value.isText())
                return false;
            text += t->value.toString();
        }
        if (out)
            *out = text;
        return true;
    }

    // The terms of a chain of one associative operator (a OR b OR c...),
    // found without recursion: the parser builds such chains as deep trees.
    std::vector<const Node*> chainTerms(const Node& n) const
    {
        std::vector<const Node*> terms, stack{&n};
        while (!stack.empty()) {
            const Node* x = stack.back();
            stack.pop_back();
            if (x->op == n.op && x->kids.size() == 2 && column(*x).source < 0) {
                stack.push_back(x->kids[1].get());
                stack.push_back(x->kids[0].get());
            } else {
                terms.push_back(x);
            }
        }
        return terms;
    }

    // A chain written flat in short runs, the runs grouped as a balanced
    // tree, so that neither SQLite's parser nor its expression depth limit
    // meets thousands of terms in a row.
    static QString joinChain(const QStringList& parts, qsizetype from, qsizetype to, const QString& op)
    {
        constexpr qsizetype kRun = 32;
        if (to - from <= kRun)
            return u'(' + parts.mid(from, to - from).join(op) + u')';
        const qsizetype mid = from + (to - from) / 2;
        return u'(' + joinChain(parts, from, mid, op) + op + joinChain(parts, mid, to, op) + u')';
    }

    template <typename F>
    QString chain(const Node& n, const char* op, F term)
    {
        QStringList parts;
        for (const Node* t : chainTerms(n))
            parts.append(term(*t));
        return joinChain(parts, 0, parts.size(), u' ' + QLatin1String(op) + u' ');
    }

    // The type shared by every term of a chain of "+", else 'U'.
    char chainType(const Node& n) const
    {
        char type = 0;
        for (const Node* t : chainTerms(n)) {
            const char x = staticType(*t);
            if (type && x != type)
                return 'U';
            type = x;
        }
        return type == 'L' ? 'U' : type;
    }

    // Decimals of a numeric expression as the language gives them (a sum
    // keeps the larger count, a product the sum of both); -1 where the
    // translation cannot tell.
    int staticDecimals(const Node& n) const
    {
        const Column c = column(n);
        if (c.source >= 0) {
            const FieldDef* f = fieldOf(c);
            switch (f->type) {
            case 'N': case 'F': case 'B': return f->decimals;
            case 'Y': return 4;
            case 'I': return 0;
            default: return -1;
            }
        }
        switch (n.op) {
        case Op::Literal:
            return n.value.isNumeric() ? qMax(0, int(n.value.decimals())) : -1;
        case Op::Neg: case Op::Plus1:
            return staticDecimals(*n.kids[0]);
        case Op::Add: case Op::Mul: {
            int d = 0;
            for (const Node* t : chainTerms(n)) {
                const int x = staticDecimals(*t);
                if (x < 0)
                    return -1;
                d = n.op == Op::Mul ? d + x : qMax(d, x);
            }
            return d;
        }
        case Op::Sub: {
            const int a = staticDecimals(*n.kids[0]), b = staticDecimals(*n.kids[1]);
            return a < 0 || b < 0 ? -1 : qMax(a, b);
        }
        case Op::Div: {
            const int a = staticDecimals(*n.kids[0]);
            return a < 0 ? -1 : qMax(langSettings().decimals, a);
        }
        default:
            return -1;
        }
    }

    int depth = 0;
    struct Nesting {
        explicit Nesting(int& d) : m_d(d)
        {
            // Deeper trees only come from long chains of mixed operators.
            if (++m_d > lang::MaxNesting)
                throw Error(err::SyntaxError, QString(), QStringLiteral("SQL: the expression is nested too deeply."));
        }
        ~Nesting() { --m_d; }
        int& m_d;
    };

    // Output columns by their AS names, for HAVING and ORDER BY.
    std::map<QString, const Node*> outputs;
    std::vector<QString> expanding;

    QString outputSql(const Node& n)
    {
        const auto it = outputs.find(n.key);
        if (it == outputs.end() || std::find(expanding.begin(), expanding.end(), n.key) != expanding.end())
            return QString();
        expanding.push_back(n.key);
        const QString out = u'(' + sql(*it->second) + u')';
        expanding.pop_back();
        return out;
    }

    QString sql(const Node& n)
    {
        const Column c = column(n);
        if (c.source >= 0)
            return columnSql(c);
        const Nesting nesting(depth);
        switch (n.op) {
        case Op::Literal:
            return param(n.value.isText() ? Value(rtrimmed(n.value.toString())) : n.value);
        case Op::Name: {
            if (n.key == kStar)
                return QStringLiteral("*");
            const QString output = outputSql(n);
            if (!output.isEmpty())
                return output;
            return param(evaluateHere(n)); // a variable
        }
        case Op::MemVar: case Op::Field: case Op::Member: case Op::SelfMember: case Op::Index: case Op::Method:
        case Op::Macro:
            return param(evaluateHere(n)); // host values: read once, bound as a value
        case Op::Not:
            return QStringLiteral("(NOT ") + sql(*n.kids[0]) + u')';
        case Op::Neg:
            return QStringLiteral("(-") + sql(*n.kids[0]) + u')';
        case Op::Plus1:
            return sql(*n.kids[0]);
        case Op::And: return chain(n, "AND", [this](const Node& t) { return sql(t); });
        case Op::Or: return chain(n, "OR", [this](const Node& t) { return sql(t); });
        case Op::Lt: return comparison("<", n);
        case Op::Le: return comparison("<=", n);
        case Op::Gt: return comparison(">", n);
        case Op::Ge: return comparison(">=", n);
        case Op::EqEq: return comparison("=", n);
        case Op::Ne:
            // The negation of the inexact "=", so that x <> 'a' and !(x = 'a') agree.
            if (inexactText(n))
                return QStringLiteral("(NOT ") + inexactEquals(n) + u')';
            return comparison("<>", n);
        case Op::Eq:
            if (inexactText(n))
                return inexactEquals(n);
            return comparison("=", n); // columns: stored without trailing blanks
        case Op::Contains:
            return QStringLiteral("(instr(%1,%2) > 0)").arg(sql(*n.kids[1]), sql(*n.kids[0]));
        case Op::Add: {
            QString constant;
            if (textConstant(n, &constant))
                return param(Value(constant));
            const char all = chainType(n);
            if (all == 'N')
                return chain(n, "+", [this](const Node& t) { return sql(t); });
            if (all == 'C')
                return chain(n, "||", [this](const Node& t) { return concatArg(t); });
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(Op::Add)).arg(concatArg(*n.kids[0]), concatArg(*n.kids[1]));
        }
        case Op::Sub:
            if (staticType(*n.kids[0]) == 'N' && staticType(*n.kids[1]) == 'N')
                return binary("-", n);
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(Op::Sub)).arg(concatArg(*n.kids[0]), concatArg(*n.kids[1]));
        case Op::Mul: return chain(n, "*", [this](const Node& t) { return sql(t); });
        case Op::Div: return u'(' + sql(*n.kids[0]) + QStringLiteral(" * 1.0 / ") + sql(*n.kids[1]) + u')';
        case Op::Mod: case Op::Pow:
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(n.op)).arg(sql(*n.kids[0]), sql(*n.kids[1]));
        case Op::Call:
            return callSql(n);
        default:
            throw Error(err::SyntaxError, n.name, QStringLiteral("SQL: this expression cannot be used here."));
        }
    }

    QString list(const Node& n, size_t from, bool typed = false)
    {
        QStringList parts;
        for (size_t i = from; i < n.kids.size(); ++i)
            parts.append(typed ? typedArg(*n.kids[i]) : sql(*n.kids[i]));
        return parts.join(u',');
    }

    QString callSql(const Node& n)
    {
        const QString& k = n.key;
        const size_t argc = n.kids.size();
        if (k == kIn || k == kNotIn)
            return QStringLiteral("(%1 %2 (%3))").arg(compared(*n.kids[0], *n.kids[0]), k == kIn ? QStringLiteral("IN") : QStringLiteral("NOT IN"), list(n, 1));
        if (k == kBetween)
            return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(compared(*n.kids[0], *n.kids[0]), sql(*n.kids[1]), sql(*n.kids[2]));
        if (k == kLike)
            return QStringLiteral("xblike(%1,%2,%3)")
                .arg(sql(*n.kids[0]), sql(*n.kids[1]), argc > 2 ? sql(*n.kids[2]) : QStringLiteral("NULL"));
        if (k == kIsNull)
            return QStringLiteral("(%1 IS NULL)").arg(sql(*n.kids[0]));
        if (k == kIsNotNull)
            return QStringLiteral("(%1 IS NOT NULL)").arg(sql(*n.kids[0]));
        if (k == kCountDistinct)
            return QStringLiteral("COUNT(DISTINCT %1)").arg(sql(*n.kids[0]));
        if (argc == 1 && (k == u"COUNT" || k == u"SUM" || k == u"AVG" || k == u"MIN" || k == u"MAX"))
            return QStringLiteral("%1(%2)").arg(k, sql(*n.kids[0]));
        if (k == u"CNT" && argc == 1)
            return QStringLiteral("COUNT(%1)").arg(sql(*n.kids[0]));
        if (k == u"IIF" && argc == 3)
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(sql(*n.kids[0]), sql(*n.kids[1]), sql(*n.kids[2]));
        const lang::FunctionDef* fn = lang::findFunction(k);
        if (!fn)
            throw Error(err::VariableNotFound, n.name, QStringLiteral("SQL: Function '%1' is not known.").arg(n.name.toUpper()));
        // Statements are data: functions with effects of program text are not theirs.
        if (fn->flags & lang::ProgramOnly)
            throw Error(err::SyntaxError, n.name, QStringLiteral("SQL: Function '%1' cannot be used here.").arg(n.name.toUpper()));
        QString args = list(n, 0, true);
        return QStringLiteral("xbcall(%1%2%3)").arg(param(Value(k)), args.isEmpty() ? QString() : QStringLiteral(","), args);
    }
};

bool isAggregate(const Node& n)
{
    if (n.op == Op::Call && n.kids.size() == 1
        && (n.key == u"COUNT" || n.key == u"SUM" || n.key == u"AVG" || n.key == u"MIN" || n.key == u"MAX"
            || n.key == kCountDistinct || n.key == u"CNT"))
        return true;
    return false;
}

// ---------------------------------------------------------------- result columns

// A select's result rows between SQLite and the cursor, packed: a tag
// byte per value and its bytes (text as SQLite's UTF-8), in pieces of about
// a megabyte that go as soon as their rows are in the cursor. Value objects
// of every row would take several times the cursor's own size.
class PackedRows {
public:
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
    void endRow() { ++m_rows; }
    qsizetype rows() const { return m_rows; }

    // Reads the rows in order, each piece freed once read.
    bool next(int columns, QList<Value>& row)
    {
        row.clear();
        while (m_read < m_pieces.size() && m_at >= m_pieces[m_read].size()) {
            m_pieces[m_read] = QByteArray();
            ++m_read, m_at = 0;
        }
        if (m_read >= m_pieces.size())
            return false;
        const QByteArray& piece = m_pieces[m_read];
        for (int c = 0; c < columns; ++c) {
            const char tag = piece[m_at++];
            switch (tag) {
            case Null: row.append(Value::null()); break;
            case False: row.append(Value(false)); break;
            case True: row.append(Value(true)); break;
            case Number: row.append(Value(take<double>(piece))); break;
            case Integer: row.append(Value(take<qint64>(piece))); break;
            case Date: row.append(Value(QDate::fromJulianDay(take<qint64>(piece)))); break;
            case EmptyDate: row.append(Value::emptyDate()); break;
            case DateTime: {
                const QDate d = QDate::fromJulianDay(take<qint64>(piece));
                const qint64 secs = take<qint64>(piece);
                row.append(Value(makeDateTime(d, int(secs / 3600), int(secs / 60 % 60), int(secs % 60))));
                break;
            }
            case EmptyDateTime: row.append(Value::emptyDateTime()); break;
            case Text: {
                const qint32 n = take<qint32>(piece);
                row.append(Value(QString::fromUtf8(piece.constData() + m_at, n)));
                m_at += n;
                break;
            }
            default: {
                const qint32 n = take<qint32>(piece);
                row.append(Value::blob(QByteArray(piece.constData() + m_at, n)));
                m_at += n;
                break;
            }
            }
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

    QList<QByteArray> m_pieces;
    qsizetype m_rows = 0;
    bool m_rowStart = true;
    qsizetype m_read = 0, m_at = 0;

public:
    void beginRow() { m_rowStart = true; }
};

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

QString refAlias(const TableRef& r)
{
    return (r.alias.isEmpty() ? QFileInfo(QString(r.table).replace(u'\\', u'/')).completeBaseName() : r.alias).toUpper();
}

QString derivedName(const SelectItem& it, const Translator& tr, int index)
{
    if (!it.name.isEmpty())
        return it.name.toUpper();
    if (it.expr) {
        const Translator::Column c = tr.column(*it.expr);
        if (c.source >= 0)
            return tr.fieldOf(c)->name;
        if (isAggregate(*it.expr)) {
            const Node& arg = *it.expr->kids[0];
            const QString fn = it.expr->key == kCountDistinct ? QStringLiteral("CNT") : it.expr->key.left(3);
            const Translator::Column ac = tr.column(arg);
            return ac.source >= 0 ? fn + u'_' + tr.fieldOf(ac)->name : fn;
        }
    }
    return QStringLiteral("EXP_%1").arg(index);
}

struct Compiled {
    QString sql;
    std::vector<Value> params;
    std::vector<OutColumn> columns;
};

// The output columns named with AS, by name: HAVING and ORDER BY may use them.
std::map<QString, const Node*> outputNames(const SelectStatement& s)
{
    std::map<QString, const Node*> names;
    for (const SelectItem& it : s.items)
        if (it.expr && !it.name.isEmpty())
            names.emplace(it.name.toUpper(), it.expr.get());
    return names;
}

void compileSelect(const SelectStatement& s, std::vector<Source>& sources, Translator& tr, Compiled& out, bool first)
{
    tr.scope.clear();
    for (const TableRef& r : s.from)
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].alias == refAlias(r))
                tr.scope.push_back(int(i));
    QStringList items;
    int index = 0;
    for (const SelectItem& it : s.items) {
        if (!it.expr) {
            for (int scoped : tr.scope) {
                const size_t si = size_t(scoped);
                if (!it.starAlias.isEmpty() && sources[si].alias.compare(it.starAlias, Qt::CaseInsensitive) != 0)
                    continue;
                for (int f = 0; f < sources[si].table->fieldCount(); ++f) {
                    const Translator::Column c{int(si), f};
                    items.append(tr.columnSql(c));
                    if (first) {
                        OutColumn oc;
                        oc.def = *tr.fieldOf(c);
                        oc.name = oc.def.name;
                        oc.fixed = true;
                        out.columns.push_back(oc);
                    }
                }
            }
            continue;
        }
        ++index;
        if (it.expr->op == Op::Call && tr.column(*it.expr).source < 0 && !isAggregate(*it.expr)
            && tr.staticType(*it.expr) == 'U')
            items.append(QStringLiteral("xbout(%1)").arg(tr.sql(*it.expr)));
        else
            items.append(tr.sql(*it.expr));
        if (!first)
            continue;
        OutColumn oc;
        oc.name = derivedName(it, tr, index);
        const Translator::Column c = tr.column(*it.expr);
        if (c.source >= 0) {
            oc.def = *tr.fieldOf(c);
            oc.fixed = true;
        } else if (isAggregate(*it.expr)) {
            const QString& k = it.expr->key;
            const Translator::Column ac = tr.column(*it.expr->kids[0]);
            if (k == u"COUNT" || k == u"CNT" || k == kCountDistinct) {
                oc.def = FieldDef(oc.name, 'N', 10, 0);
                oc.fixed = true;
            } else if ((k == u"MIN" || k == u"MAX") && ac.source >= 0) {
                oc.def = *tr.fieldOf(ac);
                oc.fixed = true;
            } else if (ac.source >= 0 && (k == u"SUM" || k == u"AVG")) {
                const FieldDef* f = tr.fieldOf(ac);
                const int dec = k == u"AVG" ? qMax(f->decimals, 4) : f->decimals;
                oc.def = FieldDef(oc.name, 'N', 20, qMin(dec, 18));
                oc.fixed = true;
            } else {
                oc.def.type = 'U';
            }
        } else if (tr.staticType(*it.expr) == 'L') {
            // SQLite gives 0/1; the column is a logical.
            oc.def = FieldDef(oc.name, 'L');
            oc.fixed = true;
        } else {
            oc.def.type = 'U';
            oc.decimals = tr.staticDecimals(*it.expr);
        }
        out.columns.push_back(oc);
    }
    QString sql = QStringLiteral("SELECT ");
    if (s.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    if (!s.from.empty()) {
        sql += QStringLiteral(" FROM ");
        for (size_t i = 0; i < s.from.size(); ++i) {
            const TableRef& r = s.from[i];
            const QString alias = quoteId(refAlias(r));
            if (i == 0)
                sql += alias;
            else if (!r.on)
                sql += QStringLiteral(", ") + alias;
            else
                sql += QStringLiteral(" %1 JOIN %2 ON %3").arg(r.joinType == u"INNER" ? QStringLiteral("INNER") : r.joinType + QStringLiteral(" OUTER"), alias, tr.sql(*r.on));
        }
    }
    if (s.where)
        sql += QStringLiteral(" WHERE ") + tr.sql(*s.where);
    if (!s.groupBy.empty()) {
        QStringList g;
        for (const auto& e : s.groupBy)
            g.append(e->op == Op::Literal && e->value.isNumeric() ? QString::number(e->value.toInt()) : tr.sql(*e));
        sql += QStringLiteral(" GROUP BY ") + g.join(u',');
    }
    if (s.having) {
        tr.outputs = outputNames(s);
        sql += QStringLiteral(" HAVING ") + tr.sql(*s.having);
        tr.outputs.clear();
    }
    if (s.unionWith) {
        const std::vector<int> mine = tr.scope;
        Compiled rest;
        compileSelect(*s.unionWith, sources, tr, rest, false);
        sql += (s.unionAll ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + rest.sql;
        tr.scope = mine; // ORDER BY belongs to the first part's names
    }
    out.sql = sql;
}

void registerFunctions(sqlite3* db)
{
    const int flags = SQLITE_UTF8;
    sqlite3_create_function_v2(db, "xbcall", -1, flags, nullptr, xbCall, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbout", 1, flags | SQLITE_DETERMINISTIC, nullptr, xbOut, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbtype", 3, flags | SQLITE_DETERMINISTIC, nullptr, xbType, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbop", 3, flags | SQLITE_DETERMINISTIC, nullptr, xbOp, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbeq", 2, flags | SQLITE_DETERMINISTIC, nullptr, xbEq, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbrtrim", 1, flags | SQLITE_DETERMINISTIC, nullptr, xbRtrim, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xblike", 3, flags | SQLITE_DETERMINISTIC, nullptr, xbLike, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "XBGENERAL", SQLITE_UTF8, nullptr, generalCollation, nullptr);
}

// While a SELECT runs, SQLite asks every thousand steps whether a script
// that runs it is past its time limit; only the statement itself is
// stopped, never the loading and clean-up around it.
int stopAtScriptTimeLimit(void*) { return lang::scriptTimeExceeded() ? 1 : 0; }

struct ScriptTimeLimit {
    explicit ScriptTimeLimit(sqlite3* db) : db(db) { sqlite3_progress_handler(db, 1000, stopAtScriptTimeLimit, nullptr); }
    ~ScriptTimeLimit() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    sqlite3* db;
};

[[noreturn]] void sqliteError(sqlite3* db, const QString& statement)
{
    const QString m = QString::fromUtf8(sqlite3_errmsg(db));
    const int sep = int(m.indexOf(QChar(0x1f)));
    if (sep > 0) {
        Error e(m.left(sep).toInt(), QString(), m.mid(sep + 1));
        e.source = statement;
        throw e;
    }
    Error e(err::SyntaxError, statement, QStringLiteral("SQL: %1").arg(m));
    e.source = statement;
    throw e;
}

} // namespace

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

SelectResult executeSelect(QStringView statement) { return executeSelect(statement, currentSession()); }

int lastSelectCount() { return g_lastCount; }

namespace {

// The local engine's work database keeps every table it loaded until the
// table changes or goes away, so that a series of selects over the same
// cursors loads each only once.
struct LocalCache {
    struct Entry {
        std::weak_ptr<Table> table;
        const Table* key = nullptr;
        quint64 changes = 0;
        int count = 0;
        bool skipDeleted = false;
        bool general = false;
        QString name;
        detail::ColumnNeed columns;
        QString served; // a table served in place: not loaded, never stale
        QString layout; // of a served table: its columns are the fields it had
    };
    static QString layoutOf(const Table& t)
    {
        QString out;
        for (const FieldDef& f : t.fields())
            out += f.name + u' ' + QLatin1Char(f.type) + QString::number(f.width) + u',';
        return out;
    }
    sqlite3* db = nullptr;
    std::vector<Entry> entries;
    int next = 1;

    ~LocalCache()
    {
        if (db)
            sqlite3_close(db);
    }
    void drop(const Entry& e)
    {
        if (!e.served.isEmpty())
            detail::dropServed(db, e.name, e.served);
        else
            exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteId(e.name)));
    }
    // `joined`: the statement reads more than one table.
    QString load(const TablePtr& t, bool skipDeleted, detail::ColumnNeed need, bool joined)
    {
        if (!db)
            db = detail::openDatabase();
        // Forget tables that are gone.
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].table.expired()) {
                drop(entries[i]);
                entries.erase(entries.begin() + long(i));
            }
        if (!t->isCursor() && !t->isExclusive())
            t->refresh(); // other users' appends
        const bool general = langSettings().generalCollation();
        // Tables are served in place: a join's keys are looked up from them,
        // and a statement over one table reads the records once, with no
        // copy made first. A table that statements over it alone read again
        // unchanged is loaded on the second read, and the loaded rows serve
        // the reads after: SQLite reads its own rows at less cost than a
        // served table's, which pays for the load from the third read on.
        bool serve = detail::canServe(*t);
        for (const Entry& e : entries)
            if (serve && !joined && e.key == t.get() && e.skipDeleted == skipDeleted && e.general == general &&
                e.changes == t->changeCount() && e.count == t->recordCount())
                serve = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (e.key != t.get() || e.skipDeleted != skipDeleted || e.general != general)
                continue;
            if (serve && !e.served.isEmpty() && e.layout == layoutOf(*t)) {
                e.changes = t->changeCount(); // what it was last read as
                e.count = t->recordCount();
                return e.name;
            }
            if (!serve && e.served.isEmpty() && e.changes == t->changeCount() && e.count == t->recordCount()) {
                if (e.columns.covers(need))
                    return e.name;
                need = e.columns.with(need); // what earlier statements used stays loaded
            }
            drop(e);
            entries.erase(entries.begin() + long(i));
            break;
        }
        Entry e{t, t.get(), t->changeCount(), t->recordCount(), skipDeleted, general,
                QStringLiteral("__xb_t%1").arg(next++), need, QString(), QString()};
        if (serve) {
            e.served = detail::serveTable(db, e.name, t, skipDeleted, false);
            e.layout = layoutOf(*t);
        } else {
            detail::loadTable(db, e.name, *t, skipDeleted, need);
        }
        entries.push_back(e);
        return e.name;
    }
};

LocalCache& localCache()
{
    static LocalCache c;
    return c;
}

} // namespace

SelectResult executeSelect(QStringView statement, DataSession& session)
{
    const auto s = parseSelect(statement);
    size_t tables = 0;
    for (const SelectStatement* part = s.get(); part; part = part->unionWith.get())
        tables += part->from.size();
    LocalCache& cache = localCache();
    if (!cache.db)
        cache.db = detail::openDatabase();
    const bool skipDeleted = session.settings.deleted;
    std::vector<QString> views;
    const auto dropViews = [&] {
        for (const QString& v : views)
            sqlite3_exec(cache.db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteId(v)).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
    };
    try {
        SelectResult r = detail::runSelect(*s, statement, cache.db, session, [&](const TableRef& ref, const QString& alias) {
            TablePtr t;
            if (WorkArea* a = session.findAlias(ref.table)) {
                t = a->table();
            } else {
                QString file = findTableFile(ref.table);
                if (file.isEmpty())
                    file = findTableFile(ref.table + QStringLiteral(".dbf"));
                if (file.isEmpty())
                    throw Error(err::FileNotFound, ref.table, QStringLiteral("File '%1' does not exist.").arg(ref.table));
                t = Table::open(file, OpenMode::ReadOnly);
            }
            const QString stored = cache.load(t, skipDeleted, detail::columnsUsed(statement, *t), tables > 1);
            exec(cache.db, QStringLiteral("CREATE TEMP VIEW %1 AS SELECT rowid, * FROM %2").arg(quoteId(alias), quoteId(stored)));
            views.push_back(alias);
            return t;
        });
        dropViews();
        return r;
    } catch (...) {
        dropViews();
        throw;
    }
}

namespace detail {

std::vector<int> matchingRecords(sqlite3* db, const QString& sqliteTable, Table& table, const QString& alias,
                                 const lang::Node* where)
{
    statementBegins();
    std::vector<Source> sources{{alias.toUpper(), TablePtr(&table, [](Table*) {})}};
    Translator tr{sources, {}, {0}, 0, {}, {}};
    QString sql = QStringLiteral("SELECT rowid FROM %1 AS %2").arg(quoteId(sqliteTable), quoteId(alias.toUpper()));
    if (where)
        sql += QStringLiteral(" WHERE ") + tr.sql(*where);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        sqliteError(db, sql);
    for (size_t i = 0; i < tr.params.size(); ++i)
        bindValue(st, int(i + 1), tr.params[i]);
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

    Translator tr{sources, {}, {}, 0, {}, {}};
    Compiled c;
    compileSelect(*s, sources, tr, c, true);
    if (!s->orderBy.empty()) {
        QStringList o;
        for (const auto& item : s->orderBy) {
            QString e;
            if (item.position > 0) {
                if (item.position > int(c.columns.size()))
                    throw Error(err::SyntaxError, QString::number(item.position),
                                QStringLiteral("SQL: ORDER BY position %1 is out of range.").arg(item.position));
                e = QString::number(item.position);
            } else {
                // A result column's AS name sorts by that column, before any
                // field or variable of that name; after a UNION any result
                // column's name does.
                int found = -1;
                if (item.expr->op == Op::Name) {
                    for (size_t i = 0, k = 0; i < s->items.size(); ++i) {
                        if (!s->items[i].expr)
                            break; // "*" expands to a number of columns
                        if (s->items[i].name.compare(item.expr->key, Qt::CaseInsensitive) == 0) {
                            found = int(k);
                            break;
                        }
                        ++k;
                    }
                    if (found < 0 && s->unionWith)
                        for (size_t i = 0; i < c.columns.size(); ++i)
                            if (c.columns[i].name == item.expr->key)
                                found = int(i);
                }
                tr.outputs = outputNames(*s);
                e = found >= 0 ? QString::number(found + 1) : tr.sql(*item.expr);
                tr.outputs.clear();
            }
            o.append(e + (item.descending ? QStringLiteral(" DESC") : QString()));
        }
        c.sql += QStringLiteral(" ORDER BY ") + o.join(u',');
    }
    if (s->top >= 0 && !s->topPercent)
        c.sql += QStringLiteral(" LIMIT %1").arg(qint64(std::ceil(s->top)));

    sqlite3_stmt* st = nullptr;
    const QByteArray sqlText = c.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sqlText.constData(), -1, &st, nullptr) != SQLITE_OK)
        sqliteError(db, text.toString());
    for (size_t i = 0; i < tr.params.size(); ++i)
        bindValue(st, int(i + 1), tr.params[i]);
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
    out->reserveRecords(int(rowCount));
    QList<Value> values;
    for (qsizetype r = 0; r < rowCount && rows.next(ncols, values); ++r) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            const FieldDef& d = defs[int(i)];
            Value& v = values[i];
            if (!v.isNull() && (d.type == 'N' || d.type == 'F') && !v.isNumeric())
                v = Value::undefined();
        }
        out->append(values);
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

int compareUnderGeneralCollation(QStringView a, QStringView b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return generalCollation(nullptr, int(ua.size()), ua.constData(), int(ub.size()), ub.constData());
}

} // namespace xb::sql

// Values between the dialect and SQLite: text without trailing blanks,
// dates behind their markers, logicals as 0 and 1; the dialect's functions,
// operators and the general collation registered in SQLite.
#include "platform/sql/localsqlparts.h"

#include "platform/lang/collation.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/functions.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/tableerrors.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace xb::sql {

using lang::Node;
using lang::Op;
using namespace detail;

namespace detail {

QString rtrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

} // namespace detail

namespace {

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

void exec(sqlite3* db, const QString& sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString m = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        throw Error(err::SyntaxError, sql, m);
    }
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

} // namespace detail

int compareUnderGeneralCollation(QStringView a, QStringView b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return generalCollation(nullptr, int(ua.size()), ua.constData(), int(ub.size()), ub.constData());
}

} // namespace xb::sql

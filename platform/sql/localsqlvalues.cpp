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

// Direct forms of the language's most used functions on SQLite's values:
// each answers only the arguments it can take as they stand (ASCII text,
// numbers, marked dates) and returns false for anything else, which the
// language's own function then answers. Their results are the ones the
// language's function gives through resultValue (numbers as reals, text
// as it is, logicals marked).
namespace direct {

using Fast = bool (*)(sqlite3_context*, int, sqlite3_value**);

// ASCII text without control characters: no marked value, one byte a
// character.
bool plainText(sqlite3_value* v, const char*& p, int& n)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    n = sqlite3_value_bytes(v);
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) < 0x20 || static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// A number without a logical mark whose value is a whole int.
bool wholeNumber(sqlite3_value* v, int& out)
{
    const int t = sqlite3_value_type(v);
    if ((t != SQLITE_INTEGER && t != SQLITE_FLOAT) || sqlite3_value_subtype(v) == 'L')
        return false;
    const double d = sqlite3_value_double(v);
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d))
        return false;
    out = int(d);
    return true;
}

bool number(sqlite3_value* v, double& out)
{
    const int t = sqlite3_value_type(v);
    if ((t != SQLITE_INTEGER && t != SQLITE_FLOAT) || sqlite3_value_subtype(v) == 'L')
        return false;
    out = sqlite3_value_double(v);
    return true;
}

// A valid date as stored: its marker and eight digits.
bool validDate(sqlite3_value* v, const char*& digits)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 10)
        return false;
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (p[0] != kDateMark[0] || p[1] != kDateMark[1])
        return false;
    const int y = digitsAt(p + 2, 4), m = digitsAt(p + 6, 2), d = digitsAt(p + 8, 2);
    if (y < 0 || m < 0 || d < 0 || !QDate::isValid(y, m, d))
        return false;
    digits = p + 2;
    return true;
}

void text(sqlite3_context* ctx, const char* p, int n) { sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT); }

bool left(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* p;
    int n, count;
    if (argc != 2 || !plainText(argv[0], p, n) || !wholeNumber(argv[1], count))
        return false;
    text(ctx, p, std::clamp(count, 0, n));
    return true;
}

bool substr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* p;
    int n, start, count = 0;
    if ((argc != 2 && argc != 3) || !plainText(argv[0], p, n) || !wholeNumber(argv[1], start) || start < 1)
        return false;
    if (argc == 3 && (!wholeNumber(argv[2], count) || count < 0))
        return false;
    if (start > n) {
        text(ctx, "", 0);
        return true;
    }
    const int rest = n - (start - 1);
    text(ctx, p + start - 1, argc == 3 ? std::min(count, rest) : rest);
    return true;
}

bool at(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char *needle, *hay;
    int nn, nh;
    if (argc != 2 || !plainText(argv[0], needle, nn) || !plainText(argv[1], hay, nh) || nn == 0)
        return false;
    int found = 0;
    for (int i = 0; i + nn <= nh && !found; ++i)
        if (memcmp(hay + i, needle, size_t(nn)) == 0)
            found = i + 1;
    sqlite3_result_double(ctx, found);
    return true;
}

bool stuff(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char *p, *repl;
    int n, nr, start, count;
    if (argc != 4 || !plainText(argv[0], p, n) || !wholeNumber(argv[1], start) || !wholeNumber(argv[2], count)
        || !plainText(argv[3], repl, nr) || start < 1 || count < 0)
        return false;
    const int before = std::min(start - 1, n);
    const int after = int(std::min<qint64>(qint64(before) + count, n));
    QByteArray out;
    out.reserve(before + nr + (n - after));
    out.append(p, before).append(repl, nr).append(p + after, n - after);
    text(ctx, out.constData(), int(out.size()));
    return true;
}

bool space(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    int n;
    if (argc != 1 || !wholeNumber(argv[0], n) || n < 0 || n > 4096)
        return false;
    const QByteArray blanks(n, ' ');
    text(ctx, blanks.constData(), n);
    return true;
}

bool dtos(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* digits;
    if (argc != 1 || !validDate(argv[0], digits))
        return false;
    text(ctx, digits, 8);
    return true;
}

bool empty(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* digits;
    if (argc != 1 || !validDate(argv[0], digits))
        return false;
    sqlite3_result_int(ctx, 0);
    sqlite3_result_subtype(ctx, 'L');
    return true;
}

bool vartype(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1)
        return false;
    const char* digits;
    double d;
    if (validDate(argv[0], digits))
        text(ctx, "D", 1);
    else if (number(argv[0], d))
        text(ctx, "N", 1);
    else
        return false;
    return true;
}

bool nvl(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double d;
    const char* digits;
    if (argc != 2)
        return false;
    if (number(argv[0], d))
        sqlite3_result_double(ctx, d);
    else if (validDate(argv[0], digits))
        sqlite3_result_value(ctx, argv[0]);
    else
        return false;
    return true;
}

// ROUND's value of a number to a count of decimals.
double rounded(double d, int decimals)
{
    const double f = std::pow(10.0, std::clamp(decimals, -18, 18));
    double r = std::round(std::fabs(d) * f) / f;
    if (d < 0)
        r = -r;
    return r;
}

bool round(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double d;
    int decimals;
    if (argc != 2 || !number(argv[0], d) || !wholeNumber(argv[1], decimals))
        return false;
    sqlite3_result_double(ctx, rounded(d, decimals));
    return true;
}

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number an ASCII text begins with, as VAL reads it: an optional sign,
// digits with the decimal point of SET POINT, and an exponent; false where
// the language's own function must read it (an exponent, whose digits may
// run long; a decimal point beyond ASCII).
bool textNumber(const char* p, int n, double& out)
{
    const QChar point = langSettings().point;
    if (point.unicode() >= 0x80)
        return false;
    const char dot = char(point.unicode());
    int i = 0;
    while (i < n && blank(p[i]))
        ++i;
    while (n > i && blank(p[n - 1]))
        --n;
    char digitsOut[128];
    int o = 0;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        digitsOut[o++] = p[i++];
    bool digits = false, seenDot = false;
    for (; i < n && o < int(sizeof digitsOut) - 8; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            digitsOut[o++] = c;
            digits = true;
        } else if (c == dot && !seenDot) {
            digitsOut[o++] = '.';
            seenDot = true;
        } else if ((c == 'e' || c == 'E') && digits && i + 1 < n
                   && ((p[i + 1] >= '0' && p[i + 1] <= '9')
                       || ((p[i + 1] == '-' || p[i + 1] == '+') && i + 2 < n && p[i + 2] >= '0' && p[i + 2] <= '9'))) {
            return false;
        } else {
            break;
        }
    }
    if (i < n && o >= int(sizeof digitsOut) - 8)
        return false;
    out = digits ? QByteArray::fromRawData(digitsOut, o).toDouble() : 0.0;
    return true;
}

bool val(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* p;
    int n;
    double d;
    if (argc != 1 || !plainText(argv[0], p, n) || !textNumber(p, n, d))
        return false;
    sqlite3_result_double(ctx, d);
    return true;
}

Fast find(const QString& name)
{
    static const struct {
        const char16_t* name;
        Fast fast;
    } table[] = {{u"LEFT", left},   {u"SUBSTR", substr}, {u"AT", at},   {u"STUFF", stuff},
                 {u"SPACE", space}, {u"DTOS", dtos},     {u"EMPTY", empty}, {u"VARTYPE", vartype},
                 {u"NVL", nvl},     {u"ROUND", round},   {u"VAL", val}};
    for (const auto& e : table)
        if (name == e.name)
            return e.fast;
    return nullptr;
}

} // namespace direct

// Native forms of expressions the dictionary writes for its columns, which
// a summary evaluates on every row (the translation recognises them by their
// shape, localsqltranslate.cpp). Each gives the value the expression's
// general translation gives, of the same type, or null for a value it does
// not take as it stands, which the general translation then answers.
namespace shaped {

// iif(empty(d), space(7), stuff(left(dtos(d), 6), 5, 0, '-')) of a date
// column: "YYYY-MM", or seven blanks for the empty date.
void month(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* digits;
    if (direct::validDate(argv[0], digits)) {
        const char out[7] = {digits[0], digits[1], digits[2], digits[3], '-', digits[4], digits[5]};
        sqlite3_result_text(ctx, out, 7, SQLITE_TRANSIENT);
    } else if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) == 2
               && std::memcmp(sqlite3_value_text(argv[0]), kDateMark, 2) == 0) {
        sqlite3_result_text(ctx, "       ", 7, SQLITE_STATIC);
    } else {
        sqlite3_result_null(ctx);
    }
}

// iif(':' $ t, val(left(t, at(':', t) - 1)) * 60 + val(substr(t, at(':', t) + 1)),
// round(val(t) * 60, 0)) of a text column: minutes from "hh:mm" or from
// hours.
void minutes(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* p;
    int n;
    double hours, rest;
    if (!direct::plainText(argv[0], p, n)) {
        sqlite3_result_null(ctx);
        return;
    }
    const void* colon = std::memchr(p, ':', size_t(n));
    if (!colon) {
        if (direct::textNumber(p, n, hours))
            sqlite3_result_double(ctx, direct::rounded(hours * 60, 0));
        else
            sqlite3_result_null(ctx);
        return;
    }
    const int at = int(static_cast<const char*>(colon) - p);
    if (direct::textNumber(p, at, hours) && direct::textNumber(p + at + 1, n - at - 1, rest))
        sqlite3_result_double(ctx, hours * 60 + rest);
    else
        sqlite3_result_null(ctx);
}

} // namespace shaped

// What a call's name stands for, kept by SQLite for the statement's rows.
struct CallTarget {
    const lang::FunctionDef* fn;
    direct::Fast fast;
};

// xbcall(name, args...): a function of the expression language.
void xbCall(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The name is a constant of the statement: the function is looked up on
    // the first row and SQLite keeps it for the rows after.
    const auto* target = static_cast<const CallTarget*>(sqlite3_get_auxdata(ctx, 0));
    CallTarget first{};
    if (!target) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        first.fn = lang::findFunction(name);
        if (!first.fn || (first.fn->flags & lang::ProgramOnly)) {
            resultError(ctx, Error(err::VariableNotFound, name, QStringLiteral("Function %1 is not known.").arg(name)));
            return;
        }
        first.fast = direct::find(first.fn->name);
        target = &first;
        sqlite3_set_auxdata(ctx, 0, new CallTarget(first), [](void* p) { delete static_cast<CallTarget*>(p); });
    }
    if (target->fast && target->fast(ctx, argc - 1, argv + 1))
        return;
    const lang::FunctionDef* fn = target->fn;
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
        const char* p;
        int n;
        if (direct::plainText(argv[0], p, n)) {
            // One byte a character: padded with blanks on its bytes.
            if (n >= width) {
                sqlite3_result_value(ctx, argv[0]);
            } else {
                QByteArray padded(p, n);
                padded.append(width - n, ' ');
                sqlite3_result_text(ctx, padded.constData(), width, SQLITE_TRANSIENT);
            }
            return;
        }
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
    double a, b;
    if ((op == Op::Add || op == Op::Sub) && direct::number(argv[1], a) && direct::number(argv[2], b)) {
        // Two numbers, as the language adds them; an overflow takes the
        // language's own road to its error.
        const double r = op == Op::Add ? a + b : a - b;
        if (!std::isinf(r)) {
            sqlite3_result_double(ctx, r);
            return;
        }
    }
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
        const auto ascii = [](const char* p, int n) {
            for (int i = 0; i < n; ++i)
                if (static_cast<unsigned char>(p[i]) >= 0x80)
                    return false;
            return true;
        };
        if (langSettings().generalCollation() && ascii(a, na) && ascii(b, nb)) {
            // ASCII folds to upper case one byte for one; past the
            // field's end the literal must be blanks.
            eq = true;
            for (int i = 0; eq && i < nb; ++i)
                eq = i < na ? generalFoldChar(char16_t(a[i])) == generalFoldChar(char16_t(b[i])) : b[i] == ' ';
        } else if (langSettings().generalCollation()) {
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

// xbgroupkey(value): a text's key under the general collation, whose bytes
// compare as the collation compares the texts: each folded UTF-16 unit as a
// UTF-8 sequence of its own, so that the bytes order as the units do. A
// grouping by the key makes the collation's groups in its order, with
// SQLite's sorter comparing plain bytes instead of calling the collation.
// Other values are their own key.
void xbGroupKey(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    char small[256];
    QByteArray large;
    char* out = small;
    int i = 0;
    if (n > int(sizeof small)) {
        large.resize(n);
        out = large.data();
    }
    for (; i < n && static_cast<unsigned char>(p[i]) < 0x80; ++i)
        out[i] = char(generalFoldChar(char16_t(p[i])));
    if (i == n) {
        sqlite3_result_text(ctx, out, n, SQLITE_TRANSIENT);
        return;
    }
    QByteArray key(out, i);
    const QString rest = QString::fromUtf8(p + i, n - i);
    for (const QChar ch : rest) {
        const char16_t c = generalFoldChar(ch.unicode());
        if (c < 0x80) {
            key.append(char(c));
        } else if (c < 0x800) {
            key.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
        } else {
            key.append(char(0xE0 | (c >> 12))).append(char(0x80 | ((c >> 6) & 0x3F))).append(char(0x80 | (c & 0x3F)));
        }
    }
    sqlite3_result_text(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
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

bool collatedGenerally(const FieldDef& fd, bool general)
{
    return general && std::strcmp(declaredType(fd.type), "TEXT") == 0 && fd.type != 'D' && fd.type != 'T';
}

QString columnDeclaration(const FieldDef& fd, bool general)
{
    QString c = quoteId(fd.name) + u' ' + QLatin1String(declaredType(fd.type));
    if (collatedGenerally(fd, general))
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
    sqlite3_create_function_v2(db, "xbgroupkey", 1, flags | SQLITE_DETERMINISTIC, nullptr, xbGroupKey, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbmonth", 1, flags | SQLITE_DETERMINISTIC, nullptr, shaped::month, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "xbminutes", 1, flags | SQLITE_DETERMINISTIC, nullptr, shaped::minutes, nullptr, nullptr, nullptr);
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

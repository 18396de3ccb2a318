/*
 * Evaluates expression trees against fields, variables, objects and functions. Text is parsed into
 * a Node tree, kept in a cache or in an Expression, and evalNode() walks it; text with macros is
 * expanded, parsed again and evaluated by evalWithMacros(). Comparisons of a field with a literal
 * first try shortcuts on the field's stored form and otherwise reach applyBinary(), so both routes
 * must agree on every rule. Nodes keep field handles and the form of their literals from the first
 * evaluation on, and neither these nor the parse cache are locked. One Env carries the data
 * context, local variables, procedure host and nesting depth through the whole walk.
 */
#include "platform/lang/evaluator.h"

#include "platform/lang/builtins.h"
#include "platform/lang/collation.h"
#include "platform/lang/datacontext.h"
#include "platform/lang/format.h"
#include "platform/lang/functions.h"
#include "platform/lang/lexer.h"
#include "platform/lang/parser.h"
#include "platform/lang/runstack.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/array.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>

namespace xb::lang {

namespace {

constexpr int OperandMismatch = 107;
constexpr int DivisionByZero = 1307;
constexpr int NotAnObject = 1924;
constexpr int TooFewArguments = 1229;
constexpr int TooManyArguments = 1230;
// Not an error number like its neighbours but the limit that DepthCount sets on nested
// evaluations.
constexpr int MaxEvalDepth = 64;
constexpr int NumericOverflow = 39;

[[noreturn]] void overflow()
{
    throw Error(NumericOverflow, QString(), QStringLiteral("Numeric overflow. Data was lost."));
}

[[noreturn]] void mismatch()
{
    throw Error(OperandMismatch, QString(), QStringLiteral("Operator/operand type mismatch."));
}

// An arithmetic result; one beyond the range of a double is an error, never
// an infinity that later reads as a number.
Value number(double d, int decimals = -1, Type t = Type::Numeric)
{
    // std::isinf() is false for NaN, so Op::Pow tests for that itself before it calls here.
    if (std::isinf(d))
        overflow();
    Value v(d, t);
    v.setDecimals(decimals);
    return v;
}

// Arrays used as operands stand for their first element, as in the platform.
const Value& operand(const Value& v)
{
    // The result is a reference, so when a temporary is passed in, the caller must copy the result
    // within the same statement, as evalCall() does.
    if (v.type() == Type::ArrayRef && v.isArray())
        return v.toArray()->at(1);
    return v;
}

// A static inside the function exists from its first use on, whatever the order in which other
// static objects are built. An empty function means the system clock.
std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> c;
    return c;
}

QString& programName()
{
    static QString p;
    return p;
}

// Compares UTF-16 code units without regard to language, so "Z" (90) sorts before "a" (97). "ab"
// and "ab  " give 0, but "ab" against "ab" with a tab gives 1, because the padding blank (32) is
// above the tab (9).
int compareChars(QStringView a, QStringView b)
{
    // The shorter side counts as padded with blanks.
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort ca = i < a.size() ? a[i].unicode() : u' ';
        const ushort cb = i < b.size() ? b[i].unicode() : u' ';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

double julian(const QDate& d) { return double(d.toJulianDay()); }

// Dates run from the year 1 to 9999: a day number outside, or one that is
// not a number at all, is an overflow (and never reaches an integer cast).
double checkedDay(double day)
{
    static const double first = julian(QDate(1, 1, 1));
    static const double last = julian(QDate(9999, 12, 31));
    // Written as a negated range so that NaN, for which both comparisons are false, ends in the
    // error too.
    if (!(day >= first && day <= last))
        overflow();
    return day;
}

// Seconds on a scale where each Julian day takes 86400, so fromSeconds() gets the day back with
// floor(s / 86400). Milliseconds stay as a fraction. Callers test that the value is valid first.
double secondsOf(const QDateTime& dt)
{
    return double(dt.date().toJulianDay()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
}

// The way back from secondsOf(), rounded to the nearest second: a rest of 3661.4 becomes 3661,
// which is 1:01:01. The day is cast to an integer here, so it must have passed checkedDay()
// before.
QDateTime fromSeconds(double s)
{
    const double days = std::floor(s / 86400.0);
    const double rest = s - days * 86400.0;
    const QDate d = QDate::fromJulianDay(qint64(days));
    const int secs = int(std::llround(rest));
    // Rounding can reach midnight: 86399.6 becomes 86400, which is no time of day, so the result
    // is 0:00:00 of the next day.
    if (secs >= 86400)
        return makeDateTime(d.addDays(1), 0, 0, 0);
    return makeDateTime(d, secs / 3600, (secs / 60) % 60, secs % 60);
}

// One currency operand is enough to make the result currency.
Type numericResultType(const Value& a, const Value& b)
{
    return (a.type() == Type::Currency || b.type() == Type::Currency) ? Type::Currency : Type::Numeric;
}

// A side without a known count carries -1, the default of number(), and so loses to a side that
// has one.
int addDecimals(const Value& a, const Value& b) { return std::max(a.decimals(), b.decimals()); }

bool isDateLike(const Value& v) { return v.type() == Type::Date || v.type() == Type::DateTime; }

// Tries the pairs of types in turn. A number to the left of a date or datetime is handled by
// swapping the sides, so each rule is written once. Nulls do not get this far, since applyBinary()
// answers them first.
Value add(const Value& a, const Value& b)
{
    if (a.isText() && b.isText()) {
        // The sum is taken in 64 bits and handed to checkLength() before the joined text is built.
        builtins::checkLength(qint64(a.toString().size()) + b.toString().size());
        return Value(a.toString() + b.toString());
    }
    if (a.isNumeric() && b.isNumeric())
        return number(a.toDouble() + b.toDouble(), addDecimals(a, b), numericResultType(a, b));
    if (a.isDate() && b.isNumeric()) {
        // An empty date stays empty whatever is added to it.
        if (!a.toDate().isValid())
            return a;
        // std::floor() rounds downwards, so adding 1.9 moves one day ahead and adding -0.5 moves
        // one day back.
        return Value(QDate::fromJulianDay(qint64(checkedDay(julian(a.toDate()) + std::floor(b.toDouble())))));
    }
    if (a.isNumeric() && b.isDate())
        return add(b, a);
    if (a.isDateTime() && b.isNumeric()) {
        if (!a.toDateTime().isValid())
            return a;
        const double s = secondsOf(a.toDateTime()) + b.toDouble();
        // The day is checked before fromSeconds() casts it to an integer; the returned value is
        // not needed.
        checkedDay(std::floor(s / 86400.0));
        return Value(fromSeconds(s));
    }
    if (a.isNumeric() && b.isDateTime())
        return add(b, a);
    mismatch();
}

Value subtract(const Value& a, const Value& b)
{
    if (a.isText() && b.isText()) {
        // The blanks at the end of the left side move to the end of the result.
        const QString s = a.toString();
        builtins::checkLength(qint64(s.size()) + b.toString().size());
        // For "ab  " - "cd" the loop leaves end at 2 and the result is "abcd" followed by two
        // blanks, as long as plain joining would make it.
        qsizetype end = s.size();
        while (end > 0 && s[end - 1] == u' ')
            --end;
        return Value(s.left(end) + b.toString() + QString(s.size() - end, u' '));
    }
    if (a.isNumeric() && b.isNumeric())
        return number(a.toDouble() - b.toDouble(), addDecimals(a, b), numericResultType(a, b));
    if (a.isDate() && b.isDate()) {
        const QDate x = a.toDate(), y = b.toDate();
        // An empty date on either side gives a difference of 0, not an error.
        if (!x.isValid() || !y.isValid())
            return number(0, 0);
        return number(julian(x) - julian(y), 0);
    }
    if (a.isDateTime() && b.isDateTime()) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (!x.isValid() || !y.isValid())
            return number(0, 0);
        return number(secondsOf(x) - secondsOf(y), 0);
    }
    // Subtracting adds the negated number, which leaves the empty and range checks to add(). Its
    // floor comes after the change of sign, so a date - 1.5 moves back two days.
    if ((a.isDate() || a.isDateTime()) && b.isNumeric())
        return add(a, number(-b.toDouble(), b.decimals()));
    mismatch();
}

Value arithmetic(Op op, const Value& a, const Value& b)
{
    if (!a.isNumeric() || !b.isNumeric())
        mismatch();
    const double x = a.toDouble(), y = b.toDouble();
    switch (op) {
    case Op::Mul:
        // Decimals add up as in multiplication by hand: 1.25 * 0.5 has 2 + 1 = 3. An unset count
        // of -1 is raised to 0 so that it does not lower the sum.
        return number(x * y, std::max(0, a.decimals()) + std::max(0, b.decimals()), numericResultType(a, b));
    case Op::Div:
        if (y == 0)
            throw Error(DivisionByZero, QString(), QStringLiteral("Division by zero."));
        // The quotient carries at least the decimals of the settings, and more when an operand has
        // more.
        return number(x / y, std::max(langSettings().decimals, addDecimals(a, b)), numericResultType(a, b));
    case Op::Mod: {
        if (y == 0)
            throw Error(DivisionByZero, QString(), QStringLiteral("Division by zero."));
        // The result takes the sign of the divisor.
        double r = std::fmod(x, y);
        // fmod() follows the dividend: fmod(-7, 3) is -1, whose sign differs from that of 3, so 3
        // is added and the result is 2. A zero remainder must be left alone, or 6 % -3 would give
        // -3.
        if (r != 0 && ((r < 0) != (y < 0)))
            r += y;
        return number(r, addDecimals(a, b));
    }
    case Op::Pow: {
        const double r = std::pow(x, y);
        // An infinity from a finite base other than 0 is an overflow. One from 0 to the power -1,
        // or the NaN from -1 to the power 0.5, counts as an invalid argument below.
        if (std::isinf(r) && std::isfinite(x) && x != 0)
            overflow();
        if (std::isnan(r) || std::isinf(r))
            throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
        return number(r, std::max(langSettings().decimals, a.decimals()));
    }
    default:
        mismatch();
    }
}

// -1, 0, 1 for comparable operands; throws for others.
int compareValues(const Value& a, const Value& b, bool inexact)
{
    if (a.isText() && b.isText())
        return compareText(a.toString(), b.toString(), inexact);
    if (a.isNumeric() && b.isNumeric()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Dates and datetimes meet on one scale of seconds: a date counts as its midnight, and an
    // empty one as 0, which is below the dates from year 1 on.
    if (isDateLike(a) && isDateLike(b) && !a.isNull() && !b.isNull()) {
        const auto key = [](const Value& v) -> double {
            if (v.type() == Type::Date) {
                const QDate d = v.toDate();
                return d.isValid() ? julian(d) * 86400.0 : 0.0;
            }
            const QDateTime t = v.toDateTime();
            return t.isValid() ? secondsOf(t) : 0.0;
        };
        const double x = key(a), y = key(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.isLogical() && b.isLogical())
        return int(a.toBool()) - int(b.toBool());
    if (a.isBinary() && b.isBinary()) {
        const QByteArray x = a.toBytes(), y = b.toBytes();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    mismatch();
}

Value logicalNull() { return Value::null(Type::Logical); }

// What a text from data meets when it calls what only program text may.
[[noreturn]] void reservedForPrograms(const QString& name)
{
    // Raises the same error as evalCall() does for a name that is no function, array or procedure.
    throw Error(err::FileNotFound, name.toLower() + QStringLiteral(".prg"),
                QStringLiteral("File '%1.prg' does not exist.").arg(name.toLower()));
}

} // namespace

// The inexact rule is not symmetric, so the sides must not be swapped: "Smith" equals "Sm", but
// "Sm" does not equal "Smith". An empty right side equals any left side.
int compareText(const QString& a0, const QString& b0, bool inexact)
{
    // Both functions pad with blanks and share one signature, so the cutting below works the same
    // under either collation.
    const auto compare = langSettings().generalCollation() ? generalCompare : compareChars;
    const QStringView a(a0), b(b0);
    if (!inexact)
        return compare(a, b); // the shorter side padded with blanks
    // Inexact: as far as the right side reaches; a shorter left side never
    // equals, it sorts first.
    if (a.size() >= b.size())
        return compare(a.left(b.size()), b);
    // "AB" against "ABC" agrees over two characters and gives -1; an earlier difference decides by
    // itself. Padding does not help here, so "AB" is also below "AB  ".
    const int c = compare(a, b.left(a.size()));
    return c != 0 ? c : -1;
}

// Objects are equal only when they are the same object, and an object against another type is a
// mismatch. With exactOperator two texts must agree in every character, trailing blanks included,
// whatever the collation; for other types the flag changes nothing.
bool valuesEqual(const Value& a0, const Value& b0, bool exactOperator)
{
    const Value& a = operand(a0);
    const Value& b = operand(b0);
    if (a.type() == Type::Object || b.type() == Type::Object) {
        if (a.type() != b.type())
            mismatch();
        return a.toObject() == b.toObject();
    }
    if (exactOperator && a.isText() && b.isText())
        return a.toString() == b.toString();
    return compareValues(a, b, !langSettings().exact) == 0;
}

Value applyBinary(Op op, const Value& a0, const Value& b0)
{
    const Value& a = operand(a0);
    const Value& b = operand(b0);
    // Null is answered before any type check: null plus a date is a null of type date, and a
    // comparison with null is a logical null, not false.
    if (a.isNull() || b.isNull()) {
        switch (op) {
        case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
        case Op::Contains:
            return logicalNull();
        default:
            // The result is null of the type the other side gives.
            return Value::null(a.isNull() ? (b.isNull() ? Type::Null : b.type()) : a.type());
        }
    }
    switch (op) {
    case Op::Add: return add(a, b);
    case Op::Sub: return subtract(a, b);
    case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow: return arithmetic(op, a, b);
    case Op::Eq: return Value(valuesEqual(a, b, false));
    case Op::EqEq: return Value(valuesEqual(a, b, true));
    case Op::Ne: return Value(!valuesEqual(a, b, false));
    // The order operators follow the same inexact rule as =, so with it "Smith" <= "Sm" is true
    // and "Smith" > "Sm" is false.
    case Op::Lt: return Value(compareValues(a, b, !langSettings().exact) < 0);
    case Op::Le: return Value(compareValues(a, b, !langSettings().exact) <= 0);
    case Op::Gt: return Value(compareValues(a, b, !langSettings().exact) > 0);
    case Op::Ge: return Value(compareValues(a, b, !langSettings().exact) >= 0);
    case Op::Contains: {
        if (!a.isText() || !b.isText())
            mismatch();
        const QString x = a.toString();
        // The left text is sought in the right one. An empty text counts as found nowhere,
        // although contains() alone would find it.
        return Value(!x.isEmpty() && b.toString().contains(x));
    }
    default:
        mismatch();
    }
}

// An installed clock answers both this and nowPrecise() as it is; only the system time is cut to
// whole seconds.
QDateTime now()
{
    if (clock())
        return clock()();
    return truncateToSecond(QDateTime::currentDateTime());
}

QDateTime nowPrecise()
{
    if (clock())
        return clock()();
    return QDateTime::currentDateTime();
}

// Passing an empty function brings back the system clock.
void setClock(std::function<QDateTime()> c) { clock() = std::move(c); }

void setCurrentProgram(const QString& name) { programName() = name; }
QString currentProgram() { return programName(); }

// The context is taken once, at construction: one installed later is not seen by an Env that
// already exists.
Env::Env() : data(dataContext()) {}

namespace {

// Looked up once; comparing a node's fn with this pointer marks a call whose arguments must not
// all be evaluated. That rests on findFunction() giving one address for each function.
const FunctionDef* iifFunction()
{
    static const FunctionDef* f = findFunction(u"IIF");
    return f;
}

const FunctionDef* icaseFunction()
{
    static const FunctionDef* f = findFunction(u"ICASE");
    return f;
}

// Looks the field up again only when the context or its generation has changed. A miss is kept as
// well, so a name that is a variable costs no search on each record; -2 forces a look-up. The
// alias is not part of what is checked, so a node must be asked with the same alias each time.
int cachedField(const Node& n, DataContext* d, QStringView alias)
{
    const quint64 g = d->generation();
    if (n.cacheHandle == -2 || n.cacheContext != d || n.cacheGeneration != g) {
        n.cacheHandle = d->findField(alias, n.name);
        n.cacheContext = d;
        n.cacheGeneration = g;
    }
    return n.cacheHandle;
}

// A variable (not a field) of that name.
Value* findVariable(const QString& key, Env& env)
{
    // Locals hide dynamic variables. Neither look-up changes the case of the key, so it must
    // arrive in upper case.
    if (env.locals)
        if (Value* v = env.locals->findUpper(key))
            return v;
    return findDynamicUpper(key);
}

// The order decides: a variable named THIS hides the object, and system names come last. Fields
// are left out, and Op::Name tries them before it calls here.
bool lookupName(const Node& n, Env& env, Value* out)
{
    if (Value* v = findVariable(n.key, env)) {
        *out = *v;
        return true;
    }
    if (n.key == u"THIS" && env.self) {
        *out = Value(env.self);
        return true;
    }
    return resolveSystemName(n.key, out);
}

[[noreturn]] void variableNotFound(const QString& name)
{
    throw Error(err::VariableNotFound, name.toUpper(),
                QStringLiteral("Variable '%1' is not found.").arg(name.toUpper()));
}

// The result is not null: a value without an object ends in the error, which carries the name
// given in what.
QObject* objectOf(const Value& v, const QString& what)
{
    QObject* o = v.isObject() ? v.toObject() : nullptr;
    if (!o)
        throw Error(NotAnObject, what.toUpper(), QStringLiteral("%1 is not an object.").arg(what.toUpper()));
    return o;
}

// Subscripts start at kids[firstSub]: 0 when name(...) was parsed as a call, 1 for an Index node,
// whose first kid is the array itself.
Value element(const Value& arr, const Node& n, Env& env, int firstSub, const QString& name)
{
    if (!arr.isArray())
        throw Error(err::InvalidArray, name, QStringLiteral("'%1' is not an array.").arg(name.toUpper()));
    const ArrayPtr a = arr.toArray();
    const int subs = int(n.kids.size()) - firstSub;
    auto sub = [&](int i) {
        const Value v = evalNode(*n.kids[firstSub + i], env);
        if (!v.isNumeric())
            throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
        // The cast drops the fraction, so a subscript of 2.9 means element 2.
        return int(v.toDouble());
    };
    if (subs == 1)
        return a->at(sub(0));
    if (subs == 2)
        return a->at(sub(0), sub(1));
    throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
}

// An object set as withObject takes precedence over self; with neither there is an error.
QObject* withTarget(Env& env)
{
    QObject* o = env.withObject ? env.withObject : env.self;
    if (!o)
        throw Error(NotAnObject, QStringLiteral("THIS"), QStringLiteral("THIS is not an object."));
    return o;
}

// Resolves name(...) in a fixed order: a built-in function with a fitting argument count, an array
// of that name, a procedure of the host, and then an error. Functions that choose among their
// arguments are handled before the general path, which evaluates them all.
Value evalCall(const Node& n, Env& env)
{
    const FunctionDef* fn = n.fn;
    const int argc = int(n.kids.size());
    // A maxArgs below 0 sets no upper limit.
    if (fn && (argc < fn->minArgs || (fn->maxArgs >= 0 && argc > fn->maxArgs))) {
        // An array of that name takes the place of a function called with
        // the wrong number of arguments.
        if (Value* v = findVariable(n.key, env); v && v->isArray())
            return element(*v, n, env, 0, n.name);
        throw Error(argc < fn->minArgs ? TooFewArguments : TooManyArguments, QString(),
                    argc < fn->minArgs ? QStringLiteral("Too few arguments.") : QStringLiteral("Too many arguments."));
    }
    if (!fn) {
        if (Value* v = findVariable(n.key, env); v && v->isArray())
            return element(*v, n, env, 0, n.name);
        if (env.host && env.host->hasProcedure(n.key)) {
            // This flag stops procedures here and methods in evalNode(), while built-in functions
            // still run.
            if (env.noCalls)
                throw Error(err::UnknownMember, n.name, QStringLiteral("Calls are not allowed here."));
            QList<Value> args;
            for (const auto& k : n.kids)
                args.append(k->op == Op::Empty ? Value() : evalNode(*k, env));
            if (env.tick)
                env.tick();
            return env.host->callProcedure(n.key, args);
        }
        throw Error(err::FileNotFound, n.name.toLower() + QStringLiteral(".prg"),
                    QStringLiteral("File '%1.prg' does not exist.").arg(n.name.toLower()));
    }
    // Tested before any argument is evaluated, so a refused call leaves no effects of its
    // arguments behind.
    if ((fn->flags & ProgramOnly) && !env.program)
        reservedForPrograms(n.name);
    if (fn == iifFunction()) {
        const Value c = operand(evalNode(*n.kids[0], env));
        if (!c.isLogical() && !c.isNull())
            throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
        // Only the chosen branch is evaluated, so iif(x = 0, 0, 1 / x) does not divide by zero. A
        // null condition has passed the type test and goes by its toBool().
        return evalNode(*n.kids[c.toBool() ? 1 : 2], env);
    }
    if (fn == icaseFunction()) {
        // Arguments come as pairs of condition and value, with an optional default at the end.
        // Five of them make the pairs 0-1 and 2-3 and leave i at 4, the default; with four, i ends
        // at 4 = argc and the result is null.
        int i = 0;
        for (; i + 1 < argc; i += 2) {
            const Value c = operand(evalNode(*n.kids[i], env));
            if (!c.isLogical() && !c.isNull())
                throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
            if (c.toBool())
                return evalNode(*n.kids[i + 1], env);
        }
        return i < argc ? evalNode(*n.kids[i], env) : Value::null();
    }
    // Up to six values live on the stack, so a call with few arguments allocates no array for
    // them.
    QVarLengthArray<Value, 6> args(argc);
    for (int i = 0; i < argc; ++i)
        args[i] = n.kids[i]->op == Op::Empty ? Value::undefined() : evalNode(*n.kids[i], env);
    if (env.tick)
        env.tick();
    return fn->fn(env, Args(args.data(), argc));
}

const FunctionDef* upperFunction()
{
    static const FunctionDef* f = findFunction(u"UPPER");
    return f;
}

// The answer depends only on the shape of the tree, so it is worked out once; a negative
// upperLiteral means not yet. The node must have two sides, so test the operator before calling.
bool isUpperLiteral(const Node& n)
{
    if (n.upperLiteral < 0) {
        const Node& l = *n.kids[0];
        const Node& r = *n.kids[1];
        n.upperLiteral = l.op == Op::Call && l.fn == upperFunction() && l.kids.size() == 1 && l.kids[0]->op != Op::Empty
                         && r.op == Op::Literal && r.value.isText();
    }
    return n.upperLiteral == 1;
}

// upper(x) = 'TEXT' (or <>) compared character by character: the local
// filters are written in this form. Falls back to the general path for text
// beyond ASCII, where upper-casing may change the length.
Value upperLiteralCompare(const Node& n, Env& env)
{
    const Node& arg = *n.kids[0]->kids[0];
    const Value& lit = n.kids[1]->value;
    // A field's text is read by reference, without making its value.
    QStringView fieldText;
    bool byReference = false;
    if (arg.op == Op::Name && env.data) {
        const int h = cachedField(arg, env.data, QStringView());
        // Without such a field, or when its text cannot be had by reference, the argument is
        // evaluated in the ordinary way and may turn out to be a variable.
        byReference = h >= 0 && env.data->fieldText(h, &fieldText);
    }
    Value x;
    if (!byReference)
        x = evalNode(arg, env);
    // The loop below compares single characters as compareChars() does, so it cannot stand in for
    // the GENERAL collation.
    if ((byReference || x.isText()) && !langSettings().generalCollation()) {
        const QString held = byReference ? QString() : x.toString();
        const QStringView ls = byReference ? fieldText : QStringView(held);
        const QString rs = lit.toString();
        const bool inexact = !langSettings().exact;
        bool ascii = true;
        for (QChar c : ls)
            if (c.unicode() > 127) {
                ascii = false;
                break;
            }
        if (ascii) {
            const qsizetype len = inexact ? std::min(ls.size(), rs.size()) : ls.size();
            const qsizetype m = std::max(len, rs.size());
            // A left side shorter than the literal is unequal at once, as in compareText().
            bool equal = !(inexact && ls.size() < rs.size());
            for (qsizetype i = 0; i < m && equal; ++i) {
                ushort a = i < len ? ls[i].unicode() : u' ';
                if (a >= 'a' && a <= 'z')
                    a = ushort(a - 32);
                const ushort b = i < rs.size() ? rs[i].unicode() : u' ';
                equal = a == b;
            }
            return Value(n.op == Op::Eq ? equal : !equal);
        }
    }
    // With byReference set, no value has been made so far; otherwise x already holds it, and
    // evaluating the argument again would repeat its effects.
    if (byReference)
        x = evalNode(arg, env);
    const Value up = upperFunction()->fn(env, Args(&x, 1));
    return applyBinary(n.op, up, lit);
}

// field = 'TEXT' (also == and <>) and 'TEXT' $ field or 'TEXT' $ upper(field)
// with ASCII text, run on the field's stored bytes while they are printable
// ASCII (one character to a byte, as the decoded text would be): a filter
// over a table builds no string per record. Anything else, or a record whose
// field holds other bytes, takes the general path.
// Also field op {^date} for the comparison operators, on the field's digits.
enum StoredForm : signed char { NotStored = 0, AsciiCompare, AsciiContains, AsciiContainsUpper, DateCompare };

// Relies on the operators from Op::Eq to Op::Contains standing together in the enumeration; one
// inserted between them would be taken for a stored comparison.
bool isStoredOperator(Op op) { return op >= Op::Eq && op <= Op::Contains; }

// Classifies the shape of the node once and keeps the answer in it, a negative value meaning not
// yet done. Whether a given record can use the shortcut is decided each time by storedCompare().
StoredForm storedForm(const Node& n)
{
    if (n.storedForm < 0) {
        n.storedForm = NotStored;
        const bool contains = n.op == Op::Contains;
        // The literal is expected on the left for $ and on the right for the other operators;
        // 'TEXT' = field therefore takes the general path.
        const Node& lit = *n.kids[contains ? 0 : 1];
        const Node* field = n.kids[contains ? 1 : 0].get();
        bool upper = false;
        if (contains && field->op == Op::Call && field->fn == upperFunction() && field->kids.size() == 1) {
            upper = true;
            field = field->kids[0].get();
        }
        // A literal with dateSettings of 0 or more gets its value from literalValue() at each
        // evaluation, so the value in the node cannot be relied on. Empty dates stay out because
        // compareValues() ranks them by a rule of its own.
        if (!contains && lit.op == Op::Literal && lit.dateSettings < 0 && lit.value.isDate()
            && lit.value.toDate().isValid() && field->op == Op::Name) {
            n.storedForm = DateCompare;
        } else if ((contains || n.op == Op::Eq || n.op == Op::EqEq || n.op == Op::Ne) && lit.op == Op::Literal
                   && lit.value.isText() && field->op == Op::Name) {
            const QString text = lit.value.toString();
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 128;
            if (ascii) {
                n.asciiLiteral = text.toLatin1();
                n.storedForm = !contains ? AsciiCompare : upper ? AsciiContainsUpper : AsciiContains;
            }
        }
    }
    return StoredForm(n.storedForm);
}

// An empty view counts as blank, which lets texts of equal length pass the exact comparison in
// storedCompare().
bool allBlank(QByteArrayView b)
{
    for (char c : b)
        if (c != ' ')
            return false;
    return true;
}

// The comparison's result when the field's bytes allow it; false: take the
// general path.
bool storedCompare(const Node& n, StoredForm form, Env& env, bool* result)
{
    if (!env.data)
        return false;
    const Node* field = n.kids[form == AsciiCompare || form == DateCompare ? 0 : 1].get();
    if (form == AsciiContainsUpper)
        field = field->kids[0].get();
    const int h = cachedField(*field, env.data, QStringView());
    if (form == DateCompare) {
        // As compareValues: dates by their day.
        QDate d;
        // A null or empty date, or a name that is no field, is left to the general path and its
        // rules.
        if (h < 0 || !env.data->fieldDate(h, &d))
            return false;
        const qint64 x = d.toJulianDay(), y = n.kids[1]->value.toDate().toJulianDay();
        bool r = false;
        switch (n.op) {
        case Op::Eq: case Op::EqEq: r = x == y; break;
        case Op::Ne: r = x != y; break;
        case Op::Lt: r = x < y; break;
        case Op::Le: r = x <= y; break;
        case Op::Gt: r = x > y; break;
        case Op::Ge: r = x >= y; break;
        default: return false;
        }
        *result = r;
        return true;
    }
    QByteArrayView a;
    if (h < 0 || !env.data->fieldAscii(h, &a))
        return false;
    const QByteArrayView lit(n.asciiLiteral);
    if (form == AsciiCompare) {
        // Under the GENERAL collation "a" equals "A", which a comparison of bytes would miss.
        if (langSettings().generalCollation())
            return false;
        bool equal;
        if (n.op == Op::EqEq) {
            // Length and trailing blanks count for ==, as they do in valuesEqual().
            equal = a == lit;
        } else {
            // As compareText: inexact compares as far as the text reaches;
            // exact pads the shorter side with blanks.
            const qsizetype common = std::min(a.size(), lit.size());
            // For the bytes "Smith   " and the literal 'Smith', common is 5 and these bytes agree.
            // Inexact then asks only that the field is not the shorter side; exact asks that the
            // three bytes left over are blanks.
            equal = memcmp(a.data(), lit.data(), size_t(common)) == 0;
            if (!langSettings().exact)
                equal = equal && a.size() >= lit.size();
            else
                equal = equal && allBlank(a.size() > common ? a.sliced(common) : lit.sliced(common));
        }
        *result = n.op == Op::Ne ? !equal : equal;
        return true;
    }
    // indexOf() would find an empty text at 0, but applyBinary() counts it as contained in
    // nothing.
    if (lit.isEmpty()) {
        *result = false;
        return true;
    }
    if (form == AsciiContains) {
        *result = a.indexOf(lit) >= 0;
        return true;
    }
    // A fixed buffer avoids an allocation for each record; fields of more than 256 bytes take the
    // general path.
    char upper[256];
    if (a.size() > qsizetype(sizeof upper))
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char c = a[i];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    *result = QByteArrayView(upper, a.size()).indexOf(lit) >= 0;
    return true;
}

// A comparison on a field's stored bytes as a truth value: -1 when it is not
// of that form or the record's bytes do not allow it (the general path then
// gives its value).
int storedTruth(const Node& n, Env& env)
{
    // evalNode() also looks for the upper(x) form before the stored ones, and the two must choose
    // alike.
    if (!isStoredOperator(n.op) || ((n.op == Op::Eq || n.op == Op::Ne) && isUpperLiteral(n)))
        return -1;
    const StoredForm form = storedForm(n);
    bool r = false;
    if (form == NotStored || !storedCompare(n, form, env, &r))
        return -1;
    return r;
}

// Counts one nested evaluation of text for as long as the object lives, bounded both by
// MaxEvalDepth and by the stack space left.
struct DepthCount {
    explicit DepthCount(Env& e) : env(e)
    {
        if (++env.depth > MaxEvalDepth || stackNearlyFull(StackReserve)) {
            // A constructor that throws gets no destructor call, so the count is put back by hand
            // before the error.
            --env.depth;
            throw Error(err::SyntaxError, QString(), QStringLiteral("Expression is nested too deeply."));
        }
    }
    ~DepthCount() { --env.depth; }
    Env& env;
};

// Uses a list of its own instead of recursion, because a long chain of operators is a deep tree
// and could exhaust the stack.
bool containsMacro(const Node& root)
{
    QVarLengthArray<const Node*, 32> pending{&root};
    while (!pending.isEmpty()) {
        const Node* n = pending.back();
        pending.removeLast();
        if (n->op == Op::Macro)
            return true;
        for (const auto& k : n->kids)
            pending.append(k.get());
    }
    return false;
}

// One operator applied to the value of its left side, which is already known.
Value applyToLeft(const Node& n, const Value& left, Env& env)
{
    if (n.op == Op::And || n.op == Op::Or) {
        // Short-circuit, with three-valued logic for .NULL.
        const bool isAnd = n.op == Op::And;
        const Value a = operand(left);
        if (!a.isLogical() && !a.isNull())
            mismatch();
        // One test serves both operators: a false side settles AND and a true side settles OR,
        // each being the value that differs from isAnd. The right side is then not evaluated.
        if (!a.isNull() && a.toBool() != isAnd)
            return a;
        const Value b = operand(evalNode(*n.kids[1], env));
        if (!b.isLogical() && !b.isNull())
            mismatch();
        // A null left side does not settle the result, so the right side is still asked: null AND
        // false is false, while null AND true is null.
        if (!b.isNull() && b.toBool() != isAnd)
            return b;
        if (a.isNull() || b.isNull())
            return logicalNull();
        // Both sides are known and neither settled the result, so both equal isAnd: true for AND,
        // false for OR.
        return Value(isAnd);
    }
    const Value b = evalNode(*n.kids[1], env);
    return applyBinary(n.op, left, b);
}

// AND and OR whose left side is a comparison on stored bytes: its truth
// decides without making a value, and so does the right side's when it is
// one too. False: the general path.
bool storedLogical(const Node& n, Env& env, Value* out)
{
    // A negative answer leaves the general path free to evaluate the left side, since only the
    // field's stored bytes were looked at and no operand was evaluated.
    const int a = storedTruth(*n.kids[0], env);
    if (a < 0)
        return false;
    const bool isAnd = n.op == Op::And;
    if (bool(a) != isAnd) {
        *out = Value(bool(a)); // short-circuit
        return true;
    }
    // The left side is neutral: the result is the right side's (a logical
    // value, or .NULL., or the mismatch the general path raises).
    const int b = storedTruth(*n.kids[1], env);
    *out = b >= 0 ? Value(bool(b)) : applyToLeft(n, Value(bool(a)), env);
    return true;
}

// Operators chain on their left side (a AND b AND c is (a AND b) AND c), so
// a long chain is a deep tree: its left spine is walked in a loop, and only
// the right sides, whose depth the parser bounds, recurse.
Value evalChain(const Node& top, Env& env)
{
    // For a + b + c the spine holds the outer operator, then the inner one, and the walk ends at
    // a. It also ends at a node for which evalNode() has a shortcut, so that the shortcut is still
    // taken there.
    QVarLengthArray<const Node*, 16> spine;
    const Node* n = &top;
    while (isBinary(n->op) && !((n->op == Op::Eq || n->op == Op::Ne) && isUpperLiteral(*n))
           && !(isStoredOperator(n->op) && storedForm(*n) != NotStored)
           && !((n->op == Op::And || n->op == Op::Or) && isStoredOperator(n->kids[0]->op)
                && storedForm(*n->kids[0]) != NotStored)) {
        spine.append(n);
        n = n->kids[0].get();
    }
    // This cannot lead back here with the same node: evalNode() sends on only nodes whose left
    // side is binary and starts with another binary one, which no shortcut form does, so the spine
    // holds at least the top node.
    Value acc = evalNode(*n, env);
    // The innermost operator was appended last, so going backwards applies them from left to
    // right.
    for (qsizetype i = spine.size() - 1; i >= 0; --i)
        acc = applyToLeft(*spine[i], acc, env);
    return acc;
}

// The tree is shared, so an evaluation under way keeps its tree even when a nested one clears the
// cache.
struct Parsed {
    std::shared_ptr<Node> root;
    bool macro = false;
};

Parsed parsedText(QStringView text)
{
    // A small cache of parsed texts: the same filters and captions come back.
    static QHash<QString, Parsed> cache;
    // The exact text is the key, letter case and blanks included. Text whose parsing raises an
    // error never reaches the insert and is parsed anew each time.
    const QString key = text.toString();
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return it.value();
    Parser p(text);
    Parsed parsed;
    parsed.root.reset(p.parseAll().release());
    parsed.macro = containsMacro(*parsed.root);
    // Long texts are built at run time and seldom come back: not kept.
    if (key.size() > 2000)
        return parsed;
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, parsed);
    return parsed;
}

// Macro substitution is textual: "&lcExpr * 10" with lcExpr "a + 1" is
// "a + 1 * 10". The text is substituted, then parsed and evaluated.
Value evalWithMacros(QStringView text, Env& env)
{
    // Each round of substitution counts as a level, so variables whose texts keep naming each
    // other end in the nesting error instead of running on.
    DepthCount depth(env);
    const QString expanded = substituteMacros(text, env);
    const Parsed parsed = parsedText(expanded);
    if (parsed.macro)
        return evalWithMacros(expanded, env);
    return evalNode(*parsed.root, env);
}

} // namespace

// Leaves read their value directly; comparisons and logical operators try their shortcuts and then
// fall through to the general code in the last case. Recursion into operands does not raise
// env.depth, which counts evaluations of text only.
Value evalNode(const Node& n, Env& env)
{
    switch (n.op) {
    case Op::Literal:
        if (n.dateSettings >= 0) [[unlikely]]
            return literalValue(n);
        return n.value;
    case Op::Empty:
        return Value();
    case Op::Name: {
        // A field of the current work area hides a variable of the same name; Op::MemVar is the
        // form that reads the variable.
        if (env.data) {
            const int h = cachedField(n, env.data, QStringView());
            if (h >= 0)
                return env.data->fieldValue(h);
        }
        Value out;
        if (lookupName(n, env, &out))
            return out;
        variableNotFound(n.name);
    }
    case Op::MemVar: {
        if (Value* v = findVariable(n.key, env))
            return *v;
        variableNotFound(n.name);
    }
    case Op::Field: {
        const Node& alias = *n.kids[0];
        // Found in this generation: the alias is in use and names that area.
        if (env.data && n.cacheHandle >= 0 && n.cacheContext == env.data
            && n.cacheGeneration == env.data->generation())
            return env.data->fieldValue(n.cacheHandle);
        // Separates an alias that is not in use from a missing field, since each has its own
        // error.
        if (!env.data || env.data->areaOf(alias.name) == 0)
            builtins::aliasNotFound(alias.key);
        const int h = cachedField(n, env.data, alias.name);
        if (h < 0)
            variableNotFound(n.name);
        return env.data->fieldValue(h);
    }
    case Op::Member: {
        const Node& base = *n.kids[0];
        if (base.op == Op::Name) {
            // A field whose handle is known needs no further look-up.
            if (env.data && n.cacheHandle >= 0 && n.cacheContext == env.data
                && n.cacheGeneration == env.data->generation())
                return env.data->fieldValue(n.cacheHandle);
            Value obj;
            // In x.name, x is first taken as a variable, THIS or a system name that must hold an
            // object, and only then as the alias of a work area.
            if (lookupName(base, env, &obj))
                return getProperty(objectOf(obj, base.name), n.name);
            if (env.data && env.data->areaOf(base.name) > 0) {
                const int h = cachedField(n, env.data, base.name);
                if (h < 0)
                    variableNotFound(n.name);
                return env.data->fieldValue(h);
            }
            builtins::aliasNotFound(base.key);
        }
        const Value obj = evalNode(base, env);
        // The name serves the error message only; a base without one, such as the result of an
        // operator, borrows the member's name.
        return getProperty(objectOf(obj, base.name.isEmpty() ? n.name : base.name), n.name);
    }
    case Op::SelfMember: {
        QObject* o = withTarget(env);
        if (n.name.isEmpty())
            return Value(o);
        return getProperty(o, n.name);
    }
    case Op::Method: {
        if (env.noCalls)
            throw Error(err::UnknownMember, n.name, QStringLiteral("Calls are not allowed here."));
        const Value target = evalNode(*n.kids[0], env);
        QObject* o = objectOf(target, n.kids[0]->name.isEmpty() ? n.name : n.kids[0]->name);
        // Expressions from data call only the methods that change nothing,
        // refused as the functions reserved for program text are.
        if (!env.program && !isSideEffectFree(o, n.name))
            reservedForPrograms(n.name);
        QList<Value> args;
        args.reserve(int(n.kids.size()) - 1);
        // The first kid is the target object, so the arguments begin at 1.
        for (size_t i = 1; i < n.kids.size(); ++i)
            args.append(n.kids[i]->op == Op::Empty ? Value() : evalNode(*n.kids[i], env));
        if (env.tick)
            env.tick();
        return callMethod(o, n.name, args);
    }
    case Op::Call:
        return evalCall(n, env);
    case Op::Index: {
        const Node& base = *n.kids[0];
        Value arr;
        // A plain name goes past the fields, which Op::Name would try first, so a field cannot
        // hide an array of the same name.
        if (base.op == Op::Name) {
            if (!lookupName(base, env, &arr))
                variableNotFound(base.name);
        } else {
            arr = evalNode(base, env);
        }
        return element(arr, n, env, 1, base.name);
    }
    case Op::Macro: {
        // Here the variable's text is evaluated as one operand, unlike textual substitution: with
        // "a + 1" in it, a multiplication by 10 applies to the whole sum.
        Value* v = findVariable(n.key, env);
        if (!v)
            variableNotFound(n.name);
        if (!v->isText())
            mismatch();
        DepthCount depth(env);
        const Parsed parsed = parsedText(v->toString());
        return parsed.macro ? evalWithMacros(v->toString(), env) : evalNode(*parsed.root, env);
    }
    case Op::Neg:
    case Op::Plus1: {
        const Value v = operand(evalNode(*n.kids[0], env));
        if (v.isNull())
            return v;
        if (!v.isNumeric())
            mismatch();
        if (n.op == Op::Plus1)
            return v;
        return number(-v.toDouble(), v.decimals(), v.type() == Type::Currency ? Type::Currency : Type::Numeric);
    }
    case Op::Not: {
        const Value v = operand(evalNode(*n.kids[0], env));
        if (v.isNull())
            return logicalNull();
        if (!v.isLogical())
            mismatch();
        return Value(!v.toBool());
    }
    case Op::Eq:
    case Op::Ne:
        if (isUpperLiteral(n))
            return upperLiteralCompare(n, env);
        [[fallthrough]];
    case Op::EqEq:
    case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Contains:
        // False from storedCompare() says only that the stored bytes gave no answer, not that the
        // comparison fails, so control goes on to the general path.
        if (const StoredForm form = storedForm(n); form != NotStored) {
            bool r;
            if (storedCompare(n, form, env, &r))
                return Value(r);
        }
        [[fallthrough]];
    case Op::And:
    case Op::Or:
        // Comparisons fall through into this case as well, so the operator has to be tested again.
        if (n.op == Op::And || n.op == Op::Or) {
            Value v;
            if (storedLogical(n, env, &v))
                return v;
        }
        [[fallthrough]];
    default:
        // Guards the reads of kids[0] and kids[1] that follow, which only a binary operator is
        // sure to have.
        if (!isBinary(n.op))
            mismatch();
        // Short chains, the common case, recurse once; longer ones loop.
        if (const Node& left = *n.kids[0]; !isBinary(left.op) || !isBinary(left.kids[0]->op))
            return applyToLeft(n, evalNode(left, env), env);
        return evalChain(n, env);
    }
}

// Parsing happens here, so a syntax error shows at construction. The text is kept because macros
// are substituted into it anew at each evaluation.
Expression::Expression(QStringView text) : m_text(text.toString())
{
    Parser p(text);
    m_root.reset(p.parseAll().release());
    m_macro = containsMacro(*m_root);
}

Value Expression::evaluate() const
{
    Env env;
    return evaluate(env);
}

Value Expression::evaluate(Env& env) const
{
    if (!m_root)
        throw Error(err::SyntaxError, QString(), QStringLiteral("Syntax error."));
    if (m_macro)
        return evalWithMacros(m_text, env);
    return evalNode(*m_root, env);
}

QString Expression::normalized() const { return m_root ? normalize(*m_root) : QString(); }

Value evaluate(QStringView text)
{
    Env env;
    return evaluate(text, env);
}

Value evaluate(QStringView text, Env& env)
{
    // An evaluation may start another with the same Env, as mergeText() does for its parts, so
    // each one counts as a level.
    DepthCount depth(env);
    const Parsed parsed = parsedText(text);
    if (parsed.macro)
        return evalWithMacros(text, env);
    return evalNode(*parsed.root, env);
}

// Copies the text and puts the value of each <<expression>> in its place; "a<<1 + 1>>b" yields the
// text of 2 between a and b. An opening mark without a closing one is copied as it stands, and
// inserted values are not searched for further marks.
QString mergeText(QStringView s, Env& env)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype open = s.indexOf(QLatin1StringView("<<"), i);
        // The first >> after the opening mark ends the expression, even when it stands inside a
        // quoted text.
        const qsizetype close = open < 0 ? -1 : s.indexOf(QLatin1StringView(">>"), open + 2);
        if (open < 0 || close < 0) {
            out += s.mid(i);
            break;
        }
        out += s.mid(i, open - i);
        out += valueText(evaluate(s.mid(open + 2, close - open - 2), env));
        builtins::checkLength(out.size());
        i = close + 2;
    }
    return out;
}

// Makes one pass and does not look into the text it inserts; evalWithMacros() starts another round
// when the result still holds a macro.
QString substituteMacros(QStringView text, Env& env)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || (c == u'[' && bracketOpensText(text, i))) { // texts are copied as they stand
            const qsizetype j = text.indexOf(c == u'[' ? QChar(u']') : c, i + 1);
            // A quote that is never closed takes the rest of the text unchanged, macros included.
            const qsizetype end = j < 0 ? n : j + 1;
            out += text.mid(i, end - i);
            // Set to the last character used, because the loop adds one before the next turn; the
            // same holds after a macro name below.
            i = end - 1;
            continue;
        }
        if (c == u'&' && i + 1 < n && isNameStart(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1).toString().toUpper();
            Value* v = findVariable(name, env);
            if (!v)
                variableNotFound(name);
            if (!v->isText())
                mismatch();
            out += v->toString();
            // A macro that names itself grows the text with each round.
            if (out.size() > 65536)
                throw Error(1903, QString(), QStringLiteral("String is too long to fit."));
            // The dot is dropped, which lets a name be joined to what follows: with "cust" in
            // lcName, "&lcName.01" becomes "cust01".
            if (j < n && text[j] == u'.')
                ++j; // "&name." ends the name
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QString typeOfExpression(QStringView text, Env& env)
{
    try {
        const Value v = evaluate(text, env);
        // Tested first, so that a null gives X whatever type it carries.
        if (v.isNull())
            return QStringLiteral("X");
        if (v.type() == Type::ArrayRef)
            return QStringLiteral("A");
        if (v.type() == Type::Object)
            return v.isObject() ? QStringLiteral("O") : QStringLiteral("X");
        return QString(QChar(QLatin1Char(v.typeLetter())));
    } catch (const Error&) {
        // Any error raised by parsing or evaluation ends here, so an unknown name and a failing
        // operator look the same to the caller.
        return QStringLiteral("U");
    }
}

// Works on a copy, so the flag never reaches the caller's Env. A procedure or method call then
// raises an error, which typeOfExpression() turns into U.
QString typeWithoutCalls(QStringView text, const Env& env)
{
    Env dry = env;
    dry.noCalls = true;
    return typeOfExpression(text, dry);
}

QString normalizeExpression(QStringView text)
{
    Parser p(text);
    const NodePtr root = p.parseAll();
    return normalize(*root);
}

Value evalExprText(const Value& v)
{
    Env env;
    return evalExprText(v, env);
}

// Values other than text come back unchanged. Text is an expression only when = is its very first
// character; other text, even with a blank before the =, stands for itself with the blanks at both
// ends removed.
Value evalExprText(const Value& v, Env& env)
{
    if (!v.isText())
        return v;
    const QString s = v.toString();
    if (s.startsWith(u'=')) {
        try {
            return evaluate(QStringView(s).mid(1).trimmed(), env);
        } catch (const Error&) {
            // Text that fails to evaluate is given back whole, with its =, instead of raising the
            // error.
            return Value(s.trimmed());
        }
    }
    return Value(s.trimmed());
}

} // namespace xb::lang

/*
 * Keeps the table of functions that expressions can call and gives their implementations
 * type-checked access to arguments. Registration stores each definition under its upper-case name,
 * and findFunction looks it up by full name or abbreviation. The typed Args readers raise the same
 * invalid-argument error on a mismatch instead of converting.
 */
#include "platform/lang/functions.h"

#include "platform/runtime/error.h"

#include <QHash>

#include <deque>

namespace xb::lang {

namespace {

struct Registry {
    std::deque<FunctionDef> defs; // stable addresses: parsed nodes keep pointers
    QHash<QString, FunctionDef*> byName;
};

Registry& registry()
{
    // Built on first use, so registration works even from static initialisers that run early.
    static Registry r;
    return r;
}

[[noreturn]] void badArgument()
{
    throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
}

} // namespace

const Value& Args::operator[](int i) const
{
    // A static object, because the method returns a reference that must outlive the call. Only the
    // upper bound is tested, so i must not be negative.
    static const Value undefined = Value::undefined();
    return i < m_n ? m_v[i] : undefined;
}

QString Args::text(int i) const
{
    const Value& v = (*this)[i];
    if (!v.isText())
        badArgument();
    return v.toString();
}

double Args::number(int i) const
{
    const Value& v = (*this)[i];
    if (!v.isNumeric())
        badArgument();
    return v.toDouble();
}

int Args::integer(int i) const
{
    const double d = number(i);
    // Checked before the cast, since converting an out-of-range double to int is undefined. The
    // cast drops the fraction: 2.9 gives 2, -2.9 gives -2.
    if (d > 2147483647.0 || d < -2147483648.0)
        badArgument();
    return int(d);
}

bool Args::logical(int i) const
{
    const Value& v = (*this)[i];
    if (!v.isLogical())
        badArgument();
    return v.toBool();
}

QDate Args::date(int i) const
{
    const Value& v = (*this)[i];
    if (v.isDate())
        return v.toDate();
    if (v.isDateTime())
        return v.toDateTime().date();
    badArgument();
}

void registerFunction(const QString& name, int minArgs, int maxArgs, Function fn, unsigned flags)
{
    Registry& r = registry();
    const QString key = name.toUpper();
    // A known name is overwritten in place, so pointers already handed out by findFunction see the
    // new definition.
    if (FunctionDef* d = r.byName.value(key)) {
        d->minArgs = minArgs;
        d->maxArgs = maxArgs;
        d->flags = flags;
        d->fn = std::move(fn);
        return;
    }
    r.defs.push_back(FunctionDef{key, minArgs, maxArgs, flags, std::move(fn)});
    r.byName.insert(key, &r.defs.back());
}

void registerBuiltin(const QString& name, int minArgs, int maxArgs, Function fn)
{
    registerFunction(name, minArgs, maxArgs, std::move(fn), Abbreviable);
}

// An exact match wins over abbreviations, which need four characters and the Abbreviable flag.
// With SUBSTR and SUBSTRC both abbreviable, "SUBS" finds SUBSTR. Returns null when nothing
// matches.
const FunctionDef* findFunction(QStringView name)
{
    Registry& r = registry();
    const QString key = name.toString().toUpper();
    if (FunctionDef* d = r.byName.value(key))
        return d;
    if (key.size() < 4)
        return nullptr;
    // Ambiguous abbreviations take the first name in alphabetical order, so
    // the choice does not depend on the order of registration.
    const FunctionDef* best = nullptr;
    for (const FunctionDef& d : r.defs)
        if ((d.flags & Abbreviable) && d.name.startsWith(key) && (!best || d.name < best->name))
            best = &d;
    return best;
}

} // namespace xb::lang

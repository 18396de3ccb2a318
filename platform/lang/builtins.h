#pragma once
// Helpers shared by the files that register the platform's functions.

#include "platform/lang/evaluator.h"
#include "platform/lang/functions.h"
#include "platform/runtime/error.h"

namespace xb::lang::builtins {

// Longer texts raise "String is too long to fit." rather than exhaust memory.
constexpr qint64 MaxTextLength = 16 * 1024 * 1024;
inline void checkLength(qint64 n)
{
    if (n > MaxTextLength)
        throw Error(1903, QString(), QStringLiteral("String is too long to fit."));
}

[[noreturn]] inline void invalidArgument()
{
    throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
}

[[noreturn]] inline void aliasNotFound(const QString& alias)
{
    throw Error(err::AliasNotFound, alias.toUpper(), QStringLiteral("Alias '%1' is not found.").arg(alias.toUpper()));
}

[[noreturn]] inline void dataTypeMismatch()
{
    throw Error(err::DataTypeMismatch, QString(), QStringLiteral("Data type mismatch."));
}

// .NULL. among the given arguments (checked before the types, as the
// platform answers null for a null argument).
inline bool anyNull(const Args& a, int upTo = 99)
{
    for (int i = 0; i < a.size() && i < upTo; ++i)
        if (a[i].isNull())
            return true;
    return false;
}

inline Value num(double d, int decimals = -1)
{
    Value v(d, Type::Numeric);
    v.setDecimals(decimals);
    return v;
}

inline Value integer(qint64 n) { return num(double(n), 0); }

} // namespace xb::lang::builtins

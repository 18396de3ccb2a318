// Expressions from outside text: any input parses to a tree or gives an
// error, and evaluating the tree gives a value or an error.

#include "platform/lang/builtins.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/variables.h"
#include "platform/runtime/array.h"
#include "platform/runtime/error.h"

#include <QString>
#include <QStringList>

#include <algorithm>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Up to the longest text the language holds: long operator chains
    // are inputs too.
    if (size > size_t(xb::lang::builtins::MaxTextLength))
        return 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // An input that begins with byte 1 is a term repeated into a long chain
    // of one operator (the second byte chooses it), as inputs of the
    // generator's usual length never are.
    if (size > 2 && data[0] == 1) {
        static const char* const ops[] = {" AND ", " OR ", "+", "-", "*", "=", "$", "<"};
        const QString term = text.mid(2);
        const qsizetype count = std::min<qsizetype>(20000, 1'000'000 / std::max<qsizetype>(1, term.size()));
        text = QStringList(count, term).join(QLatin1StringView(ops[data[1] % 8]));
    }
    static xb::Bindings* names = [] {
        auto* b = new xb::Bindings;
        b->bind(QStringLiteral("tcField"), xb::Value(QStringLiteral("CITY")));
        b->bind(QStringLiteral("lnCount"), xb::Value(3.0));
        b->bind(QStringLiteral("lcExpr"), xb::Value(QStringLiteral("lnCount + 1")));
        b->bind(QStringLiteral("laList"), xb::Value(xb::Array::make(2, 2)));
        return b;
    }();
    (void)names;
    try {
        const xb::lang::Expression e(text);
        (void)e.normalized();
        xb::lang::Env env;
        (void)e.evaluate(env);
    } catch (const xb::Error&) {
    }
    return 0;
}

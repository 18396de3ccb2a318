// Program text from outside: any input parses to a program or gives an
// error, and running it ends with a value, an error or the step limit.

#include "platform/lang/builtins.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Up to the longest text the language holds: long operator chains
    // are inputs too.
    if (size > size_t(xb::lang::builtins::MaxTextLength))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    xb::langSettings() = xb::LangSettings();
    xb::publicVariables().clear();
    try {
        const xb::lang::ProgramPtr program = xb::lang::parseProgram(text);
        xb::lang::Interpreter in;
        in.limits.maxSteps = 20000;
        in.limits.maxMilliseconds = 2000;
        in.limits.maxCallDepth = 64;
        (void)in.run(program);
    } catch (const xb::Error&) {
    } catch (const xb::lang::ScriptLimitExceeded&) {
    }
    return 0;
}

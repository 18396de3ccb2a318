// Arrays saved in memo fields come from tables other programs may have
// written: any bytes restore an array or give error 230, and what restores
// saves and restores again to the same array.

#include "platform/runtime/error.h"
#include "platform/table/savedarray.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    xb::ArrayPtr a;
    QString name;
    try {
        a = xb::restoreArrayBytes(bytes, &name);
    } catch (const xb::Error& e) {
        if (e.number() != xb::err::InvalidArray)
            __builtin_trap();
        return 0;
    }
    if (!a)
        __builtin_trap();
    const QByteArray saved = xb::saveArrayBytes(name, *a);
    QString again;
    const xb::ArrayPtr b = xb::restoreArrayBytes(saved, &again);
    if (again != name.toUpper() || !b || xb::saveArrayBytes(again, *b) != saved)
        __builtin_trap();
    return 0;
}

// INI files and the registry store's text come from outside: any bytes must
// parse, answer lookups and write back without a crash.
#include "platform/os/inifile.h"
#include "platform/os/registry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    xb::IniDocument doc = xb::IniDocument::fromBytes(bytes);
    for (const QString& s : doc.sectionNames()) {
        for (const QString& k : doc.keys(s))
            (void)doc.value(s, k);
    }
    doc.setValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("Value"));
    doc.removeKey(QStringLiteral("fuzz"), QStringLiteral("key"));
    (void)doc.toBytes();
    const QByteArray once = xb::reg::normalizeStoreText(bytes);
    // What the store writes, it must read back the same.
    if (xb::reg::normalizeStoreText(once) != once)
        __builtin_trap();
    return 0;
}

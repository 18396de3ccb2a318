// Stored paths (with backslashes, drive letters and any case) come from
// tables and settings: any text resolves without a crash, to an absolute
// path without "." or ".." parts when the base is absolute (a blank one to
// nothing).

#include "platform/os/paths.h"
#include "platform/table/tablepath.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString base = QDir::tempPath();
    const QString p = xb::resolvePath(stored, base);
    if (p.isEmpty() != stored.trimmed().isEmpty() || (!p.isEmpty() && !p.startsWith(u'/')))
        __builtin_trap(); // only a blank path resolves to nothing
    for (const QString& part : p.split(u'/'))
        if (part == u"." || part == u"..")
            __builtin_trap();
    (void)xb::withTrailingSlash(p);
    (void)xb::resolveExistingPath(stored);
    (void)xb::resolveForCreate(stored);
    return 0;
}

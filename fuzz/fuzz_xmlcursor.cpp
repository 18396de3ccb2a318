// Answers of SQL-over-HTTP servers and web services are read into cursors:
// any text must give a cursor or a reason, without a crash.
#include "platform/table/xmlcursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    xb::TablePtr t = xb::xmlToCursor(text, QStringLiteral("FUZZ"), &error);
    if (t)
        for (int r = 1; r <= t->recordCount(); ++r)
            for (int f = 0; f < t->fieldCount(); ++f)
                t->value(r, f);
    return 0;
}

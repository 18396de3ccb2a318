// The texts the data sources read from outside: service descriptions,
// connection strings (ODBC and ADO) and SELECT texts whose table names are
// rewritten. Any text must be read or refused without a crash.
#include "twreports/twrhttpsource.h"
#include "twreports/twrodbcsource.h"
#include "twreports/twrsqltext.h"

#include "platform/odbc/odbc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 4) {
    case 0: {
        TWRServiceDescription d;
        QString reason;
        TWRReadServiceDescription(bytes, &d, &reason);
        break;
    }
    case 1:
        xb::odbc::maskPassword(text);
        break;
    case 2: {
        QString odbc, reason;
        TWRAdoToOdbc(text, &odbc, &reason);
        break;
    }
    default:
        for (const TWRTableRef& r : TWRTableRefs(text))
            TWRReplaceName(text, r.name, QStringLiteral("X"));
        TWRFromPosition(text);
        break;
    }
    return 0;
}

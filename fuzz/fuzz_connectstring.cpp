// Connect strings come from settings and the GoldMine installation: any text
// parses into key=value pairs, and connecting either gives a handle or fails
// with error rows.

#include "platform/runtime/error.h"
#include "platform/sql/connection.h"

#include <QHash>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto pairs = xb::sql::parseConnectString(s);
    QHash<QString, QString> first;
    for (const auto& [key, value] : pairs) {
        // Keys come back trimmed, in upper case and never empty.
        if (key.isEmpty() || key != key.toUpper() || key != key.trimmed())
            __builtin_trap();
        if (!first.contains(key))
            first.insert(key, value);
    }
    // A value looked up is the first of its key (the input parsed once per
    // key looked up, not once per pair).
    for (const char* key : {"DRIVER", "DBQ", "DEFAULTDIR", "DSN", "UID", "PWD"})
        if (xb::sql::connectValue(s, QLatin1String(key)) != first.value(QLatin1String(key)))
            __builtin_trap();
    // Only strings the built-in dBase-folder connection answers are tried:
    // others would load whatever ODBC driver is installed, which is not
    // this program's code.
    if (!xb::sql::connectValue(s, QStringLiteral("DRIVER")).contains(QLatin1String("dBase"), Qt::CaseInsensitive)
        || !xb::sql::connectValue(s, QStringLiteral("DSN")).isEmpty())
        return 0;
    try {
        const int h = xb::sql::connect(s);
        if (h > 0)
            xb::sql::disconnect(h);
        else if (xb::sql::errorRows().isEmpty())
            __builtin_trap(); // a failure always says why
    } catch (const xb::Error&) {
    }
    return 0;
}

// The dictionary section of a database definition: any bytes must be
// refused or read into objects that can be asked for and listed.
#include "platform/runtime/array.h"
#include "platform/table/metamanager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    xb::MetaManager m;
    if (!m.loadJson(bytes, QStringLiteral("fuzz.tdb")))
        return 0;
    const xb::ArrayPtr rows = xb::Array::make(1);
    m.listObjects(QStringLiteral("FUZZ!User "), QStringLiteral("CBmExpr"), xb::Value(rows));
    m.listObjects(QStringLiteral("!Field "), QStringLiteral("CBcCaption"), xb::Value(rows));
    (void)m.readKey(QStringLiteral("FUZZ!A.B"), QStringLiteral("Field"), QStringLiteral("DXEcDlgCaptn"));
    (void)m.readKeyById(m.objectId(QStringLiteral("FUZZ"), QStringLiteral("Field"), QStringLiteral("A.B")),
                        QStringLiteral("TDTFilter"));
    return 0;
}

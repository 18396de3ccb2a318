// Database definitions are read from files beside the data: any bytes must
// be refused with an error or read into tables, fields and relations.
#include "platform/table/database.h"
#include "platform/runtime/error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const xb::DatabasePtr db = xb::Database::fromJson(bytes);
        for (const QString& name : db->tableNames()) {
            const xb::DatabaseTable* t = db->table(name);
            if (!t)
                __builtin_trap();
            for (const xb::DatabaseField& f : t->fields)
                (void)t->field(f.name);
        }
        (void)db->tableOfFile(QStringLiteral("x.dbf"));
    } catch (const xb::Error&) {
    }
    return 0;
}

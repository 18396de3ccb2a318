// DBF and memo files from outside: any bytes give values or an error.
// The input is a table file, optionally followed by "\xffMEMO" and the bytes
// of its memo file.

#include "fuzzsupport.h"
#include "platform/runtime/error.h"
#include "platform/table/recordview.h"

#include <QByteArray>

#include <cstdint>

using fuzzsupport::writeFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString dir = fuzzsupport::scratchFolder("fuzz_dbf");
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\xffMEMO");
    const QByteArray table = split < 0 ? input : input.left(split);
    const QByteArray memo = split < 0 ? QByteArray() : input.mid(split + 5);
    writeFile(dir + QStringLiteral("/t.dbf"), table);
    writeFile(dir + QStringLiteral("/t.fpt"), memo);
    writeFile(dir + QStringLiteral("/t.dbt"), memo);
    try {
        xb::TablePtr t = xb::Table::open(dir + QStringLiteral("/t.dbf"), xb::OpenMode::ReadOnly);
        const int n = qMin(t->recordCount(), 1000);
        for (int r = 1; r <= n; ++r)
            for (int f = 0; f < t->fieldCount(); ++f) {
                try {
                    t->value(r, f);
                } catch (const xb::Error&) {
                }
            }
        // The same records through a record view, each field in the forms
        // its type gives.
        xb::RecordView v(*t);
        for (int r = 1; r <= n; ++r) {
            v.moveTo(r);
            for (int f = 0; f < t->fieldCount(); ++f) {
                try {
                    const char type = t->fields()[f].type;
                    if (type == 'C' || type == 'V') {
                        const QStringView text = v.text(f);
                        const xb::StoredText stored = v.storedText(f);
                        if (!(stored == text) || stored.trimmedRight().size() > stored.size())
                            __builtin_trap(); // the two forms of the text differ
                    } else if (type == 'D' || type == 'T') {
                        v.date(f);
                        v.day(f);
                    }
                    else if (type == 'L')
                        v.logical(f);
                    else if (!t->fields()[f].isMemo() && type != 'Q')
                        v.number(f);
                    v.isNull(f);
                    v.bytes(f);
                } catch (const xb::Error&) {
                }
            }
        }
    } catch (const xb::Error&) {
    }
    return 0;
}

#pragma once
// Writing a test's rows straight into a table through the table engine.
#include "platform/table/table.h"

#include <QString>

#include <map>

namespace twtest {

// Appends one record holding the given columns; names the table does not
// have are passed over, binary values go into their memo as bytes.
inline int appendColumns(xb::Table& t, const std::map<QString, xb::Value>& columns)
{
    const int r = t.appendBlank();
    for (const auto& [k, v] : columns) {
        const int f = t.fieldIndex(k);
        if (f < 0)
            continue;
        if (v.isBinary())
            t.setMemoBytes(r, f, v.toBytes(), false);
        else
            t.setValue(r, f, v);
    }
    return r;
}

} // namespace twtest

// Copying a result cursor's rows straight into a new cursor, in place of a
// local select that would only pick columns and sort them.
#pragma once

#include "platform/table/table.h"

#include <QList>
#include <QString>

// A sort key: a field of the source cursor (0-based) and its direction.
struct TWCursorOrder {
    int field = 0;
    bool descending = false;
};

// The rows of source in a new cursor `name` laid out as `layout` (each
// field taken from the source field of its name, of the same type, at
// least as wide), sorted stably by `order` as the local SQL engine sorts
// under the general collation (text without its trailing blanks and
// letter case, empty dates first). The bytes are those the select
// "select <layout's fields> from source order by ..." followed by a copy
// into `layout` would give. Empty when they might differ: a field type
// other than C, N, D and L, text holding a NUL character, a null, a
// deleted record, a layout field the source lacks; the caller then runs
// the select.
xb::TablePtr TWCopyCursorInOrder(xb::Table& source, const QString& name, const QList<xb::FieldDef>& layout,
                                 const QList<TWCursorOrder>& order);

// What TWCopyCursorInOrder(*source, name, source's fields, {}) gives, without
// copying where the copy would hold the same bytes (a cursor of that
// layout, every text ASCII): the source itself, renamed `name`.
xb::TablePtr TWTakeCursorAsCopy(const xb::TablePtr& source, const QString& name);

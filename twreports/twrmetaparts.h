#pragma once
// Helpers the dictionary's classes share (twrmeta.cpp, twrmetaitems.cpp,
// twrfieldmeta.cpp, twrcursormeta.cpp, twrrelationmeta.cpp).

#include "platform/runtime/array.h"
#include "platform/runtime/value.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace xb {
class Table;
class WorkArea;
}

namespace twrmeta {

bool same(const QString& a, const QString& b);
// The upper-cased, trimmed form names are compared in.
QString nameKey(const QString& s);
xb::WorkArea* openAlias(const QString& alias);
// The alias the engine's dictionary name stands for: its file name without
// folder or extension.
QString aliasOfTable(const QString& name);
QString padRight(const QString& s, int width);
// A logical column that holds neither true nor false (blank or "?").
bool blankLogical(xb::Table& t, int recno, const char* name);
// Sorting keys of lists: the collating sequence's key of a text.
QByteArray sortKey(const QString& s, bool general);
void fillRows(const xb::ArrayPtr& out, const QList<QList<xb::Value>>& rows, int cols);

} // namespace twrmeta

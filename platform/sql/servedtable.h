#pragma once
// Tables and cursors served to the work database in place: an SQLite
// virtual table whose rows are the table's records, read when SQLite asks
// for them (memos only when a statement reads them), instead of rows copied
// into a work table first. Equality constraints (the keys of a join, a
// column compared with a value) are answered from a key index made on
// demand per column, so that a join does not become nested full scans.

#include "platform/table/table.h"

#include <QString>

struct sqlite3;

namespace xb::sql::detail {

// Whether a table is served in place: its fields are of the types the work
// database knows, and serving is on (it is unless turned off; the tables
// are then loaded, which tests compare with).
bool canServe(const Table& table);
void serveInPlace(bool on);

// Makes `name` a virtual table over `table` (deleted records left out when
// skipDeleted; text columns under the collation now in force). `hold`: the
// work database keeps the table object (its owner closes it when it is
// done); otherwise it refers to it only, and a statement that reads it
// after it is gone fails.
// Returns what dropServed needs.
QString serveTable(sqlite3* db, const QString& name, const TablePtr& table, bool skipDeleted, bool hold);
// Drops a served table (nothing for an empty `served`) and what it holds.
void dropServed(sqlite3* db, const QString& name, const QString& served);

// A statement begins: the key indexes of tables other users may change
// are made again for it.
void statementBegins();

} // namespace xb::sql::detail

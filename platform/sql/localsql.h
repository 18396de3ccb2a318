#pragma once
// The local SQL engine: SELECT statements of the platform's dialect over the
// cursors and tables of a data session, run by SQLite; results come back as
// cursors with the platform's column types.

#include "platform/table/session.h"

#include <QString>

struct sqlite3;

namespace xb::sql {

struct SelectResult {
    QString alias;  // the result cursor (INTO CURSOR name, else "QUERY")
    int count = 0;  // records selected (_TALLY)
    TablePtr table;
};

// Run a SELECT. Errors are xb::Error with the offending text (10 for a
// syntax error, 13 / 1 for unknown tables, 12 for unknown names).
SelectResult executeSelect(QStringView statement, DataSession& session);
SelectResult executeSelect(QStringView statement);
int lastSelectCount();

// The pieces the DBF-folder connection shares.
namespace detail {
// An in-memory SQLite database with the platform's functions and collation.
sqlite3* openDatabase();
// Load the table's visible records into a new SQLite table named `name`.
void loadTable(sqlite3* db, const QString& name, Table& table, bool skipDeleted);
} // namespace detail

} // namespace xb::sql

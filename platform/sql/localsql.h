#pragma once
// The local SQL engine: SELECT statements of the platform's dialect over the
// cursors and tables of a data session, run by SQLite; results come back as
// cursors with the platform's column types.

#include "platform/table/session.h"

#include <QString>

#include <QSet>

#include <functional>
#include <vector>

struct sqlite3;

namespace xb::lang {
struct Node;
}

namespace xb::sql {

struct SelectResult {
    QString alias;  // the result cursor (INTO CURSOR name, else "QUERY")
    int count = 0;  // records selected (_TALLY)
    TablePtr table;
    // INTO ARRAY name: the rows as a two-dimensional array (null when no row
    // was selected) for the caller to store under the name; no cursor then.
    QString arrayName;
    ArrayPtr array;
};

// Run a SELECT. Errors are xb::Error with the offending text (10 for a
// syntax error, 13 / 1 for unknown tables, 12 for unknown names).
SelectResult executeSelect(QStringView statement, DataSession& session);
SelectResult executeSelect(QStringView statement);
int lastSelectCount();
// Two texts compared as the local engine's GENERAL collation orders them
// (negative, 0, positive); what groups rows sorted under it together.
int compareUnderGeneralCollation(QStringView a, QStringView b);

struct SelectStatement;
struct TableRef;

// The pieces the DBF-folder connection shares.
namespace detail {
// Gives the table of a FROM entry, loaded into the work database under the alias.
using SourceLoader = std::function<TablePtr(const TableRef& ref, const QString& alias)>;
SelectResult runSelect(const SelectStatement& statement, QStringView text, sqlite3* db, DataSession& session,
                       const SourceLoader& load, const QString& defaultCursor = QString());
// Record numbers of a loaded table (its rowids) that meet a condition.
std::vector<int> matchingRecords(sqlite3* db, const QString& sqliteTable, Table& table, const QString& alias,
                                 const lang::Node* where);
// An in-memory SQLite database with the platform's functions and collation.
sqlite3* openDatabase();
// The fields of a table a statement may use: every field whose name is a
// word of the statement's text, or all of them when it selects "*".
struct ColumnNeed {
    bool all = true;
    QSet<QString> names; // upper case, when not all
    bool covers(const ColumnNeed& other) const;
    ColumnNeed with(const ColumnNeed& other) const;
};
ColumnNeed columnsUsed(QStringView statement, const Table& table);
// Load the table's visible records into a new SQLite table named `name`.
// Fields outside `columns` are there but hold NULL (their values, memos
// above all, are not read).
void loadTable(sqlite3* db, const QString& name, Table& table, bool skipDeleted, const ColumnNeed& columns = {});
} // namespace detail

} // namespace xb::sql

#pragma once
// The local SQL engine's own pieces, shared between its source files:
// values between the dialect and SQLite (localsqlvalues.cpp), the
// translation of a SELECT (localsqltranslate.cpp), its run into a result
// (localsqlresult.cpp) and the loading of tables (localsqlload.cpp).

#include "platform/sql/localsql.h"
#include "platform/sql/sqlselect.h"
#include "platform/table/table.h"

#include <QString>

#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace xb::sql::detail {

// A table of a statement's FROM lists, under its alias.
struct Source {
    QString alias;  // upper case
    TablePtr table;
};

// ---- values
QString rtrimmed(const QString& s);
void bindValue(sqlite3_stmt* st, int i, const Value& v);
Value fromSqlite(sqlite3_value* v);
// The dialect's functions, operators and the general collation.
void registerFunctions(sqlite3* db);
void exec(sqlite3* db, const QString& sql);
// SQLite's last error as the platform's: an error a function raised keeps
// its own number and message.
[[noreturn]] void sqliteError(sqlite3* db, const QString& statement);

// ---- translation
// A result column: a field's definition, or what its values showed.
struct OutColumn {
    QString name;
    FieldDef def;   // type 'U' until known from the values
    bool fixed = false;
    int maxText = 0;
    int maxDecimals = 0;
    int decimals = -1; // of a computed number, where the expression tells
    bool sawNull = false;
    bool allIntegral = true;
    double maxAbs = 0;
    char firstType = 0; // the type letter the first value that is not null gives
};
// SQLite's statement, its parameters in order and the result columns.
struct Compiled {
    QString sql;
    std::vector<Value> params;
    std::vector<OutColumn> columns;
};
QString refAlias(const TableRef& r);
// A whole SELECT (its UNION parts, ORDER BY and TOP) over loaded sources.
Compiled compileStatement(const SelectStatement& statement, std::vector<Source>& sources);
// A condition over the first source; its parameters go to `params`.
QString translateCondition(std::vector<Source>& sources, const lang::Node& where, std::vector<Value>& params);

} // namespace xb::sql::detail

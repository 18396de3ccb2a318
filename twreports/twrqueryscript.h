#pragma once
// The query script: a report's own SELECT kept in its data-script setting
// (DOQUERY) in one fixed form. The program writes it, reads the SELECT out
// of it and merges the report's filter into that SELECT itself; the text is
// data and never runs through the script runner. A setting of any other
// form is a script of the user's own.

#include <QString>

// True for a text that is a SELECT statement: its first word is SELECT,
// followed by a blank, tab or line break. Every road by which a report gets
// its own SELECT holds to it, and a run refuses a query script that does not.
bool TWRIsSelectText(const QString& tcText);

// The query script for a SELECT: the opening line of the text block, the
// SELECT's lines as written, the closing line and the merge-and-run block.
QString TWRWriteQueryScript(const QString& tcSelect);

// True for a setting of the query script's form: the text block that
// assigns lcSQLSelect, or the older form of bracketed pieces.
bool TWRIsQueryScript(const QString& tcSetting);

// The SELECT a query script holds: every line of the text block (joined
// with carriage return and line feed), or the older form's pieces joined
// without their line joints. Empty for any other setting.
QString TWRQueryScriptSelect(const QString& tcSetting);

// The SELECT shown and offered for editing: the second line of a text
// block script, the older form's pieces joined, any other setting as it
// stands (an empty one is the caller's: it stands for the generated SELECT).
QString TWRShownQueryScriptSelect(const QString& tcSetting);

// The statement a query script runs: the filter and-ed into the SELECT's
// own WHERE clause, or placed with "where" before GROUP BY or ORDER BY, or
// at the end. Clauses are found only at the statement's own level, outside
// literals and sub-selects, whatever whitespace surrounds them. An empty
// filter, or one that already stands as a condition of that WHERE clause,
// leaves the SELECT as written.
QString TWRMergeQueryFilter(const QString& tcSelect, const QString& tcFilter);

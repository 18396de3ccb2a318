#pragma once
// A token-aware look at SQL text: clauses, keywords and identifiers are
// found only outside quoted literals ('..', "..") and brackets ([..]), and
// clause keywords only at the statement's own level (not inside a
// parenthesised sub-select). Every place that searches SQL text for
// " from ", " where ", " order by " or rewrites a table or field name goes
// through here, so that a condition value such as 'x order by y' can never
// move a clause or receive a condition.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace xb::sql {

struct ScanToken {
    enum Kind { Word, Quoted, Number, Punct, Space };
    Kind kind = Punct;
    int pos = 0;   // offset in the text
    int len = 0;
    int depth = 0; // parenthesis depth at the token (0 = the statement's own level)
};

// The text cut into tokens. A word is a letter or "_" followed by letters,
// digits and "_" (non-ASCII letters count as letters); a quoted token runs
// from its opening to its closing mark (a doubled mark inside stays in it;
// an unclosed one runs to the end).
QList<ScanToken> scanSql(QStringView sql);

// Position of the first occurrence at the statement's own level of a
// keyword or keyword phrase ("from", "group by", "left outer join"), its
// words matched whole and without regard to case, at or after `from`;
// -1 when absent. `end` (when not null) receives the offset just after it.
int findKeyword(QStringView sql, QStringView phrase, int from = 0, int* end = nullptr);

// Start of the clause that ends the one beginning at `from`: the first of
// the given keyword phrases found after it, else the text's length.
int clauseEnd(QStringView sql, const QStringList& phrases, int from);

// The statement with a condition and-ed into its WHERE clause: the old
// conditions in parentheses followed by " and " and the condition; without
// a WHERE clause " where " and the condition go before GROUP BY or ORDER BY
// (whichever comes first), or at the end.
QString addToWhere(const QString& sql, const QString& condition);

// The table names after FROM: for joined tables each table's name (a
// delimited name keeps its delimiters; join kinds and ON clauses skipped);
// for a FROM list "A, B" each trimmed item (an item keeps any name that
// follows the table).
QStringList tablesFromSelect(const QString& sql, QChar openDelimiter = u'"');

// The first table name after FROM (a delimited name without its
// delimiters), empty when there is no FROM.
QString firstTableOfSelect(const QString& sql, QChar openDelimiter = u'"', QChar closeDelimiter = u'"');

// Every whole identifier `name` (a word, or a dotted name "A.FIELD" matched
// as its whole sequence) outside literals replaced by `replacement`;
// without regard to case unless `caseSensitive`. KEY1 never matches inside
// KEY10; with `wholeChain` it does not match the KEY1 of X.KEY1 either.
QString replaceIdentifier(const QString& sql, const QString& name, const QString& replacement,
                          bool caseSensitive = false, bool wholeChain = false);

// Every qualifier `alias` followed by "." (outside literals) replaced by
// `replacement` + "."; without regard to case. An empty replacement drops
// the qualifier with its ".".
QString replaceQualifier(const QString& sql, const QString& alias, const QString& replacement);

// The comma-separated items of a list (outside literals and parentheses),
// trimmed, empty ones left out.
QStringList splitList(const QString& list);

// The table name that follows the first FROM replaced (whole word, without
// regard to case) by `replacement`.
QString replaceTableAfterFrom(const QString& sql, const QString& table, const QString& replacement);

// True when the text holds one statement: no ";" outside literals, quoted
// names, comments ("--" to the line's end, "/* */") and dollar-quoted text
// ($$..$$, $tag$..$tag$), except one that only blanks and comments follow.
// Meant to keep a second statement off a connection, so it reads as the
// servers do and errs towards refusing: brackets do not quote, a comment
// ends at its first "*/", and text that ends inside a literal, a quoted
// name, a comment or dollar-quoted text is refused.
bool holdsOneStatement(QStringView sql);

} // namespace xb::sql

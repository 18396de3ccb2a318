#pragma once
// The local SQL dialect's SELECT statement, parsed. Expressions are trees of
// the expression language; the dialect's own predicates (IN, BETWEEN, LIKE,
// IS NULL) and aggregates are calls of reserved names.

#include "platform/lang/ast.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace xb::sql {

// Reserved call names for predicates that have no function of the language.
inline const QString kIn = QStringLiteral("__IN");           // kids: value, items...
inline const QString kNotIn = QStringLiteral("__NOTIN");
inline const QString kBetween = QStringLiteral("__BETWEEN"); // kids: value, low, high
inline const QString kLike = QStringLiteral("__LIKE");       // kids: value, pattern[, escape]
inline const QString kIsNull = QStringLiteral("__ISNULL");
inline const QString kIsNotNull = QStringLiteral("__ISNOTNULL");
inline const QString kStar = QStringLiteral("*");            // COUNT(*)'s argument (a Name)
inline const QString kCountDistinct = QStringLiteral("COUNT_DISTINCT");

struct SelectItem {
    lang::NodePtr expr;   // null for "*" or "alias.*"
    QString starAlias;    // "alias.*": the alias; "*": empty with expr null
    QString name;         // AS name (empty: derived)
    QString text;         // the item's text as written
};

struct TableRef {
    QString table; // a cursor alias or a table file
    QString alias; // as written, or the table's stem
    QString joinType; // empty for the first / comma join; INNER, LEFT, RIGHT, FULL
    lang::NodePtr on;
};

struct OrderItem {
    lang::NodePtr expr; // null when by position
    int position = 0;
    bool descending = false;
};

struct SelectStatement {
    bool distinct = false;
    double top = -1; // TOP n; -1 without TOP
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    lang::NodePtr where;
    std::vector<lang::NodePtr> groupBy; // a Literal number is a position
    lang::NodePtr having;
    std::vector<OrderItem> orderBy;
    bool unionAll = false;
    std::unique_ptr<SelectStatement> unionWith;
    QString intoCursor;
    QString intoTable;
    QString intoArray;
    bool readWrite = false;
    bool noFilter = false;

    SelectStatement() = default;
    SelectStatement(const SelectStatement&) = delete;
    SelectStatement& operator=(const SelectStatement&) = delete;
    // The parts after this one are released in a loop, not one inside another.
    ~SelectStatement();
};

// Parse a SELECT statement of the dialect; error 10 (with the offending
// text) for anything else.
std::unique_ptr<SelectStatement> parseSelect(QStringView text);
// A text literal of the dialect (and of the expression language) that reads
// back as the text: between apostrophes, else double quotes, else brackets,
// else joined from quoted pieces in parentheses.
QString textLiteral(const QString& text);

// Parse one expression of the dialect (with IN, BETWEEN, LIKE, IS NULL).
lang::NodePtr parseSqlExpression(QStringView text);

} // namespace xb::sql

#pragma once
// The places in a SELECT text that the data sources rewrite: table names
// after FROM, JOIN and the commas of a FROM list, and whole-word names,
// found outside quoted literals.

#include <QList>
#include <QString>

struct TWRTableRef {
    QString name;         // as written, without quotes or brackets
    qsizetype start = 0;  // of the name's text, quotes or brackets included
    qsizetype length = 0;
    bool quoted = false;  // written in double quotes or square brackets
    bool afterKeyword = false; // directly after FROM or JOIN (not after a comma)
};

// The table references of the statement, in text order.
QList<TWRTableRef> TWRTableRefs(const QString& select);
// The position of the first FROM keyword outside literals, -1 when none.
qsizetype TWRFromPosition(const QString& select);
// The statement with every whole-word occurrence of name (any case, outside
// literals) replaced; "name.field" counts as an occurrence.
QString TWRReplaceName(const QString& select, const QString& name, const QString& replacement);
// Replaces the given spans (sorted or not) in one pass.
QString TWRReplaceSpans(const QString& text, QList<std::pair<TWRTableRef, QString>> spans);

#pragma once
// The tables of a GoldMine installation in its dBase form, as the sample
// database generator writes them: names, columns, types and widths.

#include <QList>
#include <QString>
#include <QStringList>

namespace sampledb {

// One column: a dBase type letter (C N D L M), width and decimals. Memo and
// date widths are those the file format fixes (10 and 8).
struct Field {
    QString name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

struct Table {
    QString name; // file name without extension, upper case
    QList<Field> fields;

    // Index of a column by name (exact, upper case), -1 when missing.
    int indexOf(const QString& field) const;
    // Index of a column that must exist: throws std::logic_error otherwise.
    int column(const QString& field) const;
    bool hasMemo() const;
};

// Every table the generator writes, in the order it writes them.
const QList<Table>& allTables();
// The definition of one table by name (case-insensitive); throws
// std::logic_error for a name the generator does not know.
const Table& table(const QString& name);

} // namespace sampledb

#pragma once
// Rows of the report pages' mover lists with hidden columns: column 1 is
// the text the list shows, the further columns (the field key, a
// direction, a caption) ride on the row itself, so they move with it when
// the row is dragged or reordered.

#include <QString>

class TWListBox;

// Column n (from 1) of a row (from 1); empty when the row has none.
QString TWRRowColumn(const TWListBox* list, int row, int column);
// Sets column n of a row; column 1 is the shown text.
void TWRSetRowColumn(TWListBox* list, int row, int column, const QString& value);
// Appends a row of up to three columns; its row number.
int TWRAddRow(TWListBox* list, const QString& text, const QString& column2 = QString(),
              const QString& column3 = QString());
// The first row whose column n equals the value exactly, else 0.
int TWRFindRow(const TWListBox* list, int column, const QString& value);

/*
 * Keeps the extra columns of a list box row as item data on that row, and reads, writes, appends
 * and finds rows through a single pair of column accessors.
 */
#include "twreports/twrmoverrows.h"

#include "twcommon/twlists.h"

namespace {

int roleOf(int column)
{
    return Qt::UserRole + column;
}

} // namespace

QString TWRRowColumn(const TWListBox* list, int row, int column)
{
    // Rows count from 1 while item() counts from 0, so row 3 is item 2; a row outside 1 to count
    // reads as empty.
    if (!list || row < 1 || row > list->count())
        return {};
    if (column <= 1)
        return list->List(row);
    return list->item(row - 1)->data(roleOf(column)).toString();
}

void TWRSetRowColumn(TWListBox* list, int row, int column, const QString& value)
{
    if (!list || row < 1 || row > list->count())
        return;
    if (column <= 1)
        list->SetList(row, value);
    else
        list->item(row - 1)->setData(roleOf(column), value);
}

int TWRAddRow(TWListBox* list, const QString& text, const QString& column2, const QString& column3)
{
    list->AddItem(text);
    const int row = list->count();
    TWRSetRowColumn(list, row, 2, column2);
    TWRSetRowColumn(list, row, 3, column3);
    return row;
}

int TWRFindRow(const TWListBox* list, int column, const QString& value)
{
    for (int r = 1; list && r <= list->count(); ++r)
        if (TWRRowColumn(list, r, column) == value)
            return r;
    return 0;
}

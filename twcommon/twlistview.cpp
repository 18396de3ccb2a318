/*
 * Gives a tree widget the interface of a flat list view with rows and column headers. TWListItems
 * and TWColumnHeaders are small objects owned by the control: they translate loosely typed
 * arguments and 1-based positions, then act on the control itself, which holds the rows. Clicks
 * travel the other way, from the control to the form through callForm.
 */
#include "twcommon/twlistview.h"

#include <QHeaderView>

using xb::Value;

XB_REGISTER_CLASS(TWListViewControl, "TWListView");

TWListItems::TWListItems(TWListViewControl* list) : QObject(list), m_list(list) {}

int TWListItems::Count() const
{
    return m_list->topLevelItemCount();
}

Value TWListItems::Add(const Value& index, const Value& key, const Value& text, const Value& icon, const Value& smallIcon)
{
    // Position 3 becomes 2 for the tree; an omitted index or one below 1 becomes -1.
    const int at = index.isNumeric() && index.toInt() >= 1 ? int(index.toInt()) - 1 : -1;
    const QString t = text.isText() ? text.toString() : text.isNumeric() ? QString::number(text.toDouble()) : QString();
    QTreeWidgetItem* item = m_list->newItem(nullptr, at, key.isText() ? key.toString() : QString(), t);
    TWViewItem* row = m_list->wrapper(item);
    // The small icon goes before the large one; an unset or logical argument counts as not given.
    const Value picture = !smallIcon.isUndefined() && !smallIcon.isLogical() ? smallIcon : icon;
    if (!picture.isUndefined() && !picture.isLogical())
        row->setImage(picture);
    return Value(static_cast<QObject*>(row));
}

Value TWListItems::Item(const Value& indexOrKey)
{
    return m_list->Item(indexOrKey);
}

bool TWListItems::Remove(const Value& indexOrKey)
{
    return m_list->Remove(indexOrKey);
}

void TWListItems::Clear()
{
    m_list->Clear();
}

TWColumnHeaders::TWColumnHeaders(TWListViewControl* list) : QObject(list), m_list(list) {}

int TWColumnHeaders::Add(const Value& index, const Value& key, const Value& text, const Value& width)
{
    // The position is not used: a new column goes to the right end.
    Q_UNUSED(index);
    m_keys.append(key.isText() ? key.toString() : QString());
    // The number of keys is the number of columns added, so the first Add fills column 0 and
    // returns 1.
    const int column = int(m_keys.size()) - 1;
    m_list->setColumnCount(qMax(1, int(m_keys.size())));
    QTreeWidgetItem* header = m_list->headerItem();
    header->setText(column, text.isText() ? text.toString() : QString());
    m_list->setHeaderHidden(false);
    // Without a positive width the column keeps the width Qt gave it.
    if (width.isNumeric() && width.toDouble() > 0)
        m_list->setColumnWidth(column, int(width.toDouble()));
    return column + 1;
}

void TWColumnHeaders::Clear()
{
    m_keys.clear();
    // One column stays so that the rows still have a place for their text.
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
}

TWListViewControl::TWListViewControl(QWidget* parent) : TWItemViewControl(parent, QStringLiteral("ListView"))
{
    m_cOleClass = QStringLiteral("COMCTL.ListViewCtrl");
    m_items = new TWListItems(this);
    m_headers = new TWColumnHeaders(this);
    // No branch marks and no expanding, so the tree looks like a plain list.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    TWSetAccessibleName(this, QStringLiteral("List"));
}

void TWListViewControl::itemClickEvent(QTreeWidgetItem* item)
{
    callForm(QStringLiteral("ListViewItemClick"), {wrap(item), Value(static_cast<QObject*>(this))});
}

void TWListViewControl::rightButtonDown(QTreeWidgetItem* hit)
{
    // A right click on another row first selects it and reports the click, so the form knows the
    // row before it shows its menu. On empty space or the current row only the menu is asked for.
    if (hit && hit != currentItem()) {
        selectProgrammatically(hit);
        itemClickEvent(hit);
    }
    callForm(QStringLiteral("ListViewShowMenu"), {});
}

/*
 * Builds a modal list of index tags and applies the row the user accepts. The constructor gives
 * each row its tag name as item data and preselects the order in force; chosen() reads that data
 * back from the current row, so the caption of the record-order row never reaches the work area.
 * pickIndexOrder() ties both to a work area and sets the order only after the dialog was accepted.
 */
#include "platform/ui/tagpicker.h"

#include "platform/table/session.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace xb::ui {

namespace {
const QString kRecordOrder = QStringLiteral("(Record order)");
}

TagPicker::TagPicker(const QString& alias, const QStringList& tags, const QString& current, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Index Order"));
    setObjectName(QStringLiteral("TagPicker"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Order of %1:").arg(alias), this);
    layout->addWidget(label);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("lstTags"));
    list->setAccessibleName(QStringLiteral("Index order"));
    label->setBuddy(list);
    auto* none = new QListWidgetItem(kRecordOrder, list);
    // The empty data, not the caption, is what marks record order.
    none->setData(Qt::UserRole, QString());
    for (const QString& tag : tags) {
        auto* item = new QListWidgetItem(tag, list);
        item->setData(Qt::UserRole, tag);
    }
    // Row 0, record order, stays the choice when current is empty or names no listed tag. With
    // tags NAME and CITY and current "city" the loop ends on row 2.
    int row = 0;
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString().compare(current, Qt::CaseInsensitive) == 0)
            row = i;
    list->setCurrentRow(row);
    // Every row shows whole at the window's font.
    const QFontMetrics fm(list->font());
    int widest = fm.horizontalAdvance(kRecordOrder);
    for (const QString& tag : tags)
        widest = qMax(widest, fm.horizontalAdvance(tag));
    list->setMinimumWidth(widest + fm.averageCharWidth() * 6);
    // Two lines for no tags, five for three tags, and ten at most from eight tags on; longer lists
    // scroll.
    list->setMinimumHeight(fm.height() * qMin(int(tags.size()) + 2, 10));
    layout->addWidget(list);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, this, &QDialog::accept);
    list->setFocus();
}

QString TagPicker::chosen() const
{
    const QListWidgetItem* item = list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool pickIndexOrder(WorkArea& area, QWidget* parent)
{
    if (!area.isUsed())
        return false;
    TagPicker picker(area.alias(), area.tagNames(), area.order(), parent ? parent : QApplication::activeWindow());
    if (picker.exec() != QDialog::Accepted)
        return false;
    const QString tag = picker.chosen();
    // Compared without case, so accepting the order in force does not set it again.
    if (tag.compare(area.order(), Qt::CaseInsensitive) != 0)
        area.setOrder(tag);
    return true;
}

} // namespace xb::ui

#pragma once
// The index-order picker of the table toolkit: a small modal window that
// lists a work area's index tags (and record order) and sets the one the
// user chooses as the controlling order. The record pointer stays where it
// is, as SET ORDER TO leaves it.

#include <QDialog>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QListWidget;

namespace xb {
class WorkArea;
}

namespace xb::ui {

class TagPicker : public QDialog {
    Q_OBJECT
public:
    // tags in the order the table holds them; current is the controlling
    // tag's name, empty for record order.
    TagPicker(const QString& alias, const QStringList& tags, const QString& current, QWidget* parent = nullptr);
    // The chosen tag, empty for record order.
    QString chosen() const;

    QListWidget* list = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// Shows the picker for the area and sets the order chosen. True when the
// user chose (also the order already in force), false when cancelled or
// when the area has no table.
bool pickIndexOrder(WorkArea& area, QWidget* parent = nullptr);

} // namespace xb::ui

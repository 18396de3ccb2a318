#pragma once
// TWRBrowseForm (class library TWReports): the window in which a table the
// report wrote is shown after the run: one row per record and one column
// per field, headed by the field's name, read-only. The table is opened
// read-only and stays open while the window is; the window's caption is
// the file's name and its status line the number of records. Escape closes
// it; records are read as they scroll into view.

#include <QAbstractTableModel>
#include <QWidget>

#include "platform/table/table.h"

class QLabel;
class QTableView;

class TWRTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TWRTableModel(xb::TablePtr table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    xb::TablePtr m_table;
    QList<int> m_records; // the record numbers shown (deleted records left out)
};

class TWRBrowseForm : public QWidget {
    Q_OBJECT
public:
    explicit TWRBrowseForm(QWidget* parent = nullptr);
    // Shows the table in the file; false with the reason when it cannot be read.
    bool open(const QString& path, QString* error = nullptr);

    QTableView* grid() const { return m_grid; }
    QLabel* status() const { return m_status; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTableView* m_grid;
    QLabel* m_status;
    TWRTableModel* m_model = nullptr;
};

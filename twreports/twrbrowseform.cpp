/*
 * Shows a table file in a read-only grid with a record count below. TWRBrowseForm::open opens the
 * file, wraps it in a TWRTableModel and hands that to the grid. The model lists the undeleted
 * record numbers once, then reads a field value when the grid asks for that cell. It holds the
 * table pointer, which keeps the table in use as long as the model lives.
 */
#include "twreports/twrbrowseform.h"

#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/runtime/error.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

// Grid rows are positions in m_records, not record numbers: with record 2 of 5 deleted the list is
// 1, 3, 4, 5, and row index 1 shows record 3. The list is made once, so later deletions or
// additions do not change the rows.
TWRTableModel::TWRTableModel(xb::TablePtr table, QObject* parent) : QAbstractTableModel(parent), m_table(std::move(table))
{
    const int n = m_table->recordCount();
    m_records.reserve(n);
    for (int r = 1; r <= n; ++r)
        if (!m_table->isDeleted(r))
            m_records << r;
}

// A valid parent means the children of a cell, and a flat table has none, so the answer is 0 as
// Qt's models require.
int TWRTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int TWRTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table->fieldCount();
}

QVariant TWRTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return QVariant();
    const xb::FieldDef& f = m_table->fields().at(index.column());
    const bool number = QByteArrayView("NFIYB").contains(f.type);
    // Alignment depends on the field's type alone and is answered before any record is read.
    if (role == Qt::TextAlignmentRole)
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // A value that cannot be read shows its error text in its own cell. The exception must not
    // leave this method, because Qt calls it while painting.
    try {
        const xb::Value v = m_table->value(m_records[index.row()], index.column());
        // Both line-end characters are cut on: "a", CR, LF, "b" first becomes "a" with its CR,
        // then "a".
        QString text = xb::valueText(v);
        // A memo shows its first line.
        if (v.isText())
            text = text.section(u'\n', 0, 0).section(u'\r', 0, 0);
        return text.trimmed();
    } catch (const xb::Error& e) {
        return e.message();
    }
}

QVariant TWRTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_table->fieldCount() ? m_table->fields().at(section).name : QString();
    // Rows are numbered by position from 1, so the number differs from the record number after a
    // deleted record.
    return section + 1;
}

TWRBrowseForm::TWRBrowseForm(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TWRBrowseForm"));
    // Closing deletes the window, so it must be created with new, and pointers to it end with the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdBrowse"));
    m_grid->setAccessibleName(TWLocalizedText(QStringLiteral("STR_RECORDS"), QStringLiteral("records")));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 2);
    v->addWidget(m_grid, 1);
    v->addWidget(m_status);
    // Focus given to the window goes to the grid; a key the grid leaves unhandled, such as Escape,
    // comes back to keyPressEvent.
    setFocusProxy(m_grid);
    resize(760, 480);
}

// The file is opened before anything in the window changes, so a failed call leaves a table shown
// earlier in place.
bool TWRBrowseForm::open(const QString& path, QString* error)
{
    xb::TablePtr table;
    try {
        table = xb::Table::open(path, xb::OpenMode::ReadOnly);
    } catch (const xb::Error& e) {
        if (error)
            *error = e.message();
        return false;
    }
    auto* model = new TWRTableModel(table, this);
    m_grid->setModel(model);
    // The old model goes only after the grid has the new one, so the grid never points at a
    // deleted model. On the first call m_model is null and the delete does nothing.
    delete m_model;
    m_model = model;
    // Columns as wide as their heading and first records need, within reason.
    m_grid->resizeColumnsToContents();
    const int widest = m_grid->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 40;
    for (int c = 0; c < model->columnCount(); ++c)
        m_grid->setColumnWidth(c, std::min(m_grid->columnWidth(c), widest));
    setWindowTitle(QFileInfo(path).fileName());
    const int n = model->rowCount();
    // The leading space is only visual padding and is trimmed from the accessible name. One record
    // gives "1 record", while none gives "0 records".
    m_status->setText(QStringLiteral(" %1 %2").arg(n).arg(
        n == 1 ? TWLocalizedText(QStringLiteral("STR_RECORD"), QStringLiteral("record"))
               : TWLocalizedText(QStringLiteral("STR_RECORDS"), QStringLiteral("records"))));
    m_status->setAccessibleName(m_status->text().trimmed());
    return true;
}

void TWRBrowseForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

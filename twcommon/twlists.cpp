/*
 * Keeps the rows and the value of list boxes and combo boxes. TWListRows turns the current row
 * source (the array, the comma-separated value list or the added rows) into texts; Requery can
 * first refill that source, and reread then rebuilds the widget from it. In the other direction,
 * controlValue and setControlValue translate between the current row and the bound value. Row
 * numbers are 1-based towards callers and 0-based in Qt, with 0 for no row. Shown rows and source
 * rows must stay in step, since boundValue looks a row up by its position.
 */
#include "twcommon/twlists.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include <cmath>

using xb::Value;

XB_REGISTER_CLASS(TWListBox, "twctrls");
XB_REGISTER_CLASS(TWComboBox, "twctrls");

int TWComboDropDownRows(int referenceHeight, int formTop, int comboTop, int comboHeight)
{
    // A combo box without a height yet would mean dividing by zero.
    if (comboHeight <= 0)
        return 7;
    // With a reference height of 1000, form at 100, combo at 200 and height 24, 700 / 24 = 29.2
    // gives 30 rows. A combo below the reference height gives a negative number, which the minimum
    // of 7 replaces.
    const double rows = std::ceil(double(referenceHeight - formTop - comboTop) / double(comboHeight));
    return std::max(7, int(rows));
}

QWidget* TWMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

// --- rows ------------------------------------------------------------------------

TWListRows::TWListRows() : m_aItems(xb::Array::make(1)) {}

QStringList TWListRows::itemTexts() const
{
    QStringList out;
    const xb::Array& a = *m_aItems;
    for (int r = 1; r <= a.rows(); ++r)
        out.append(a.isTwoDimensional() ? a.at(r, 1).toString() : a.at(r).toString());
    return out;
}

bool TWListRows::firstItemIsText() const
{
    // The count is tested first so that element 1 of an empty array is not read. Requery takes a
    // text here as the sign that aItems has been filled.
    return m_aItems->count() > 0 && m_aItems->at(1).isText();
}

void TWListRows::clearItemsToEmptyText()
{
    // Filled with texts, the array no longer counts as holding its initial .F., so a later reread
    // with the array source shows blank rows instead of none.
    m_aItems->fill(Value(QString()));
}

QStringList TWListRows::sourceTexts(const QStringList& addedRows) const
{
    switch (m_nRowSourceType) {
    case twrow::ValueList:
        // Splitting an empty text would give one empty row, hence the separate case. A comma
        // inside a text always starts a new row.
        return m_cRowSource.isEmpty() ? QStringList() : m_cRowSource.split(QLatin1Char(','));
    case twrow::Array: {
        // An array still holding its initial .F. has no rows to show.
        if (m_aItems->count() == 1 && m_aItems->at(1).isLogical())
            return {};
        QStringList out;
        const xb::Array& a = *m_aItems;
        for (int r = 1; r <= a.rows(); ++r) {
            const Value v = a.isTwoDimensional() ? a.at(r, 1) : a.at(r);
            out.append(v.isText() ? v.toString() : (v.isNumeric() ? QString::number(v.toDouble()) : v.toString()));
        }
        return out;
    }
    default:
        return addedRows;
    }
}

void TWListRows::addRow(QStringList& addedRows, const QString& text)
{
    switch (m_nRowSourceType) {
    case twrow::None:
        addedRows.append(text);
        return;
    case twrow::ValueList:
        // "A" followed by "B" gives "A,B"; a text holding a comma becomes several rows at the next
        // reread.
        m_cRowSource = m_cRowSource.isEmpty() ? text : m_cRowSource + u',' + text;
        return;
    default:
        // The rows come from the source: an added row would never show.
        throw xb::Error(xb::err::InvalidArgument, QString(),
                        QStringLiteral("AddItem needs rows added one by one (row source type 0) or a value list (1); "
                                       "the row source type is %1.")
                            .arg(m_nRowSourceType));
    }
}

Value TWListRows::boundValue(int n) const
{
    // No current row counts as an empty text, not as a missing value.
    if (n < 1)
        return Value(QString());
    if (m_nRowSourceType == twrow::Array && n <= m_aItems->rows()) {
        const xb::Array& a = *m_aItems;
        if (!a.isTwoDimensional())
            return a.at(n);
        // A column outside the array is moved to the nearest one: BoundColumn 5 of a two-column
        // array reads column 2.
        return a.at(n, qBound(1, m_nBoundColumn, a.cols()));
    }
    // An unset Value tells the callers that the row has no bound content, and they use the row's
    // shown text instead.
    return Value();
}

namespace {

bool isSeparatorRow(const QString& t)
{
    return t == QLatin1String("\\-");
}

bool isDisabledRow(const QString& t)
{
    // The separator also starts with a backslash and must be excluded, or it would count as a
    // disabled row named "-".
    return t.startsWith(QLatin1Char('\\')) && !isSeparatorRow(t);
}

} // namespace

// --- list box ---------------------------------------------------------------------

TWListBox::TWListBox(QWidget* parent) : QListWidget(parent), TWControl(this)
{
    // Separator rows are lower than text rows, so Qt must measure each row by itself.
    setUniformItemSizes(false);
    // Qt signals a new current row whether the user or the code moved it; m_programmatic tells
    // them apart. Code that adds, removes or moves rows must set it, or the change is reported as
    // the user's.
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (!m_programmatic)
            raiseChange(true);
    });
}

void TWListBox::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

void TWListBox::setListIndex(int n)
{
    m_programmatic = true;
    // In a multi-select list only the current row moves and the selection stays as it is;
    // otherwise the new row becomes the one selected. An n of 0 leaves no current row.
    setCurrentRow(n - 1, MultiSelect() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    m_programmatic = false;
}

void TWListBox::Requery(bool tlNoAction)
{
    // Only a value list has to be rebuilt from aItems: the elements "A" and "B" become "A,B". An
    // array source is read directly by reread, and tlNoAction shows the existing source again.
    if (!tlNoAction && m_nRowSourceType == twrow::ValueList && firstItemIsText())
        m_cRowSource = itemTexts().join(QLatin1Char(','));
    reread();
}

void TWListBox::reread()
{
    // clear() drops the current row along with the items, which would otherwise be raised as a
    // change by the user.
    m_programmatic = true;
    clear();
    for (const QString& t : sourceTexts(m_addedRows))
        showRow(new QListWidgetItem(this), t);
    m_programmatic = false;
}

void TWListBox::showRow(QListWidgetItem* item, const QString& t)
{
    if (isSeparatorRow(t)) {
        // Without flags the line can be neither selected nor reached as an enabled row, yet it
        // still counts as a row, so the numbers of the rows after it match the source.
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(QSize(0, 6));
        auto line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        setItemWidget(item, line);
        return;
    }
    // "\Print" is shown as "Print" and cannot be picked.
    item->setText(isDisabledRow(t) ? t.mid(1) : t);
    item->setToolTip(item->text());
    const Qt::ItemFlags enabled = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // SetList reuses an existing item, so the flags are also set back when a disabled row becomes
    // available again.
    item->setFlags(isDisabledRow(t) ? item->flags() & ~enabled : item->flags() | enabled);
}

void TWListBox::InteractiveChange()
{
    // Moving with the arrow keys in a multi-select list carries one selected
    // row along instead of leaving a trail.
    const int current = ListIndex();
    if (MultiSelect() && (m_lastKey == twkey::Up || m_lastKey == twkey::Down) && current > 0) {
        // The row just left lies opposite to the movement: after Up to row 3 it is row 4, after
        // Down to row 3 it is row 2.
        const int left = m_lastKey == twkey::Up ? current + 1 : current - 1;
        if (left >= 1 && left <= count())
            SetSelected(left, false);
        // This leaves the selection alone in a multi-select list, so the row is selected
        // separately below.
        setListIndex(current);
        SetSelected(current, true);
    }
    AnyChange();
}

void TWListBox::AddItem(const QString& tcText)
{
    // Throws for other row sources before anything is shown, so the list is then unchanged.
    addRow(m_addedRows, tcText);
    if (m_nRowSourceType != twrow::None) {
        reread();
        return;
    }
    // One row more: the rows already shown keep their selection.
    m_programmatic = true;
    showRow(new QListWidgetItem(this), tcText);
    m_programmatic = false;
}

void TWListBox::RemoveItem(int n)
{
    if (m_nRowSourceType != twrow::None || n < 1 || n > m_addedRows.size())
        throw xb::Error(xb::err::InvalidArgument, QString(), QStringLiteral("RemoveItem: there is no row %1.").arg(n));
    // The text and the item go together, or later row numbers would point at the wrong text.
    // takeItem hands the item over to the caller, who has to delete it.
    m_addedRows.removeAt(n - 1);
    m_programmatic = true;
    delete takeItem(n - 1);
    m_programmatic = false;
}

void TWListBox::SetList(int n, const QString& tcText)
{
    if (m_nRowSourceType != twrow::None || n < 1 || n > m_addedRows.size())
        throw xb::Error(xb::err::InvalidArgument, QString(), QStringLiteral("List: there is no row %1.").arg(n));
    m_addedRows[n - 1] = tcText;
    m_programmatic = true;
    showRow(item(n - 1), tcText);
    m_programmatic = false;
}

void TWListBox::moveRow(int from, int to)
{
    // Unlike RemoveItem, a row number out of range is ignored here without an error.
    if (m_nRowSourceType != twrow::None || from < 1 || from > m_addedRows.size() || to < 1
        || to > m_addedRows.size() || from == to)
        return;
    m_addedRows.move(from - 1, to - 1);
    m_programmatic = true;
    QListWidgetItem* moved = takeItem(from - 1);
    // The target counts after the removal, as in the text list: moving row 2 of A, B, C, D to 4
    // gives A, C, D, B in both.
    insertItem(to - 1, moved);
    setCurrentItem(moved, MultiSelect() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    m_programmatic = false;
}

void TWListBox::Clear()
{
    // Only added rows are emptied. With an array or value list, reread shows that source's rows
    // again.
    m_addedRows.clear();
    reread();
}

QString TWListBox::List(int n) const
{
    QListWidgetItem* i = item(n - 1);
    return i ? i->text() : QString();
}

bool TWListBox::Selected(int n) const
{
    QListWidgetItem* i = item(n - 1);
    return i && i->isSelected();
}

void TWListBox::SetSelected(int n, bool tlSelected)
{
    if (QListWidgetItem* i = item(n - 1)) {
        m_programmatic = true;
        i->setSelected(tlSelected);
        m_programmatic = false;
    }
}

Value TWListBox::controlValue() const
{
    const Value v = boundValue(ListIndex());
    // With a numeric bound column and BoundTo off the value is the row number: row 2 of 10, 20
    // gives 2.
    if (v.isNumeric() && !m_lBoundTo)
        return Value(ListIndex());
    if (v.isText())
        return v;
    return Value(List(ListIndex()));
}

void TWListBox::setControlValue(const Value& v)
{
    int row = 0;
    if (v.isNumeric() && !m_lBoundTo) {
        row = int(v.toInt());
    } else {
        // The search stops at the first match, so of equal rows the upper one is chosen; without a
        // match row stays 0 and the current row is cleared.
        for (int n = 1; n <= count() && row == 0; ++n) {
            const Value b = boundValue(n);
            if ((b.isUndefined() || b.isLogical()) ? List(n) == v.toString() : b.sameAs(v))
                row = n;
        }
    }
    // Setting the value already shown raises no change.
    if (row == ListIndex())
        return;
    setListIndex(row);
    raiseChange(false);
}

void TWListBox::initHook()
{
    if (m_lRequeryOnInit)
        xb::callMethod(this, u"Requery");
    else
        clearItemsToEmptyText();
    controlInit();
}

// --- combo box -----------------------------------------------------------------------------

TWComboBox::TWComboBox(QWidget* parent) : QComboBox(parent), TWControl(this)
{
    // Numeric array contents are thus the combo box's value themselves, not the row number, unless
    // BoundTo is switched off.
    m_lBoundTo = true;
    // Qt emits activated only for a choice by the user, so rows set by code do not arrive here.
    connect(this, &QComboBox::activated, this, [this] { raiseChange(true); });
}

void TWComboBox::setStyle(int style)
{
    // Qt creates a line edit when the combo becomes editable and deletes it when it no longer is,
    // so each new one needs its own filter and connection.
    setEditable(style == 0);
    // Once per line edit: Qt refuses UniqueConnection for a lambda and
    // would connect nothing at all.
    if (QLineEdit* line = lineEdit(); line && line != m_editLine) {
        m_editLine = line;
        line->installEventFilter(this);
        connect(line, &QLineEdit::textEdited, this, [this] { raiseChange(true); });
    }
}

void TWComboBox::setListIndex(int n)
{
    m_programmatic = true;
    setCurrentIndex(n - 1);
    m_programmatic = false;
}

void TWComboBox::Requery(bool tlNoAction)
{
    // An array source needs no filling, since sourceTexts reads aItems directly.
    const bool fillable = m_nRowSourceType == twrow::ValueList || m_nRowSourceType == twrow::None;
    if (!tlNoAction && fillable) {
        QStringList texts;
        bool filled = false;
        if (firstItemIsText()) {
            texts = itemTexts();
            filled = true;
            if (m_nRowSourceType == twrow::ValueList)
                m_cRowSource = texts.join(QLatin1Char(','));
        } else if (QObject* coll = m_oRowSourceCollection.toObject();
                   coll && xb::hasProperty(coll, u"Count") && xb::hasMethod(coll, u"Item")
                   && xb::getProperty(coll, u"Count").toInt() > 0) {
            const int n = int(xb::getProperty(coll, u"Count").toInt());
            QString list;
            for (int i = 1; i <= n; ++i) {
                const Value item = xb::callMethod(coll, u"Item", {Value(i)});
                // Members that are objects give the property named in cCollectionObjectProperty,
                // others their own text.
                const QString t = item.isObject() ? xb::getProperty(item.toObject(), m_cCollectionObjectProperty).toString()
                                                  : item.toString();
                // An empty first member stays a row here but not in the value list: "" and "B"
                // give two added rows, but the list "B".
                texts.append(t);
                // In a value list an empty text at the start adds nothing.
                if (!list.isEmpty())
                    list += QLatin1Char(',');
                list += t;
            }
            filled = true;
            if (m_nRowSourceType == twrow::ValueList)
                m_cRowSource = list;
        }
        // When neither aItems nor the collection supplied texts, the rows added earlier stay.
        if (filled && m_nRowSourceType == twrow::None)
            m_addedRows = texts;
    }
    reread();
}

void TWComboBox::reread()
{
    m_programmatic = true;
    // Saved before clear(), which also empties the edit field.
    const QString keep = currentText();
    clear();
    auto model = qobject_cast<QStandardItemModel*>(this->model());
    for (const QString& t : sourceTexts(m_addedRows)) {
        if (isSeparatorRow(t)) {
            // The separator takes up an index like any other row, so row n still matches row n of
            // the source.
            insertSeparator(count());
            continue;
        }
        const QString shown = isDisabledRow(t) ? t.mid(1) : t;
        addItem(shown);
        setItemData(count() - 1, shown, Qt::ToolTipRole);
        if (isDisabledRow(t) && model)
            model->item(count() - 1)->setEnabled(false);
    }
    // Typed text survives the refill. In a drop-down list Qt selects the first row added to an
    // empty combo box, so the pick is taken back.
    if (isEditable())
        setEditText(keep);
    else
        setCurrentIndex(-1);
    m_programmatic = false;
}

void TWComboBox::Refresh()
{
    QWidget* form = window();
    int reference = 0;
    QWidget* main = TWMainWindow();
    // A form that is its own window is measured against the screen, another one against the main
    // window it is shown with.
    const bool ownWindow = form && xb::hasProperty(form, u"ShowWindow") && xb::getProperty(form, u"ShowWindow").toInt() == 2;
    if (ownWindow || !main) {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        reference = s ? s->geometry().height() : 768;
    } else {
        reference = main->height();
    }
    const int formTop = form ? form->y() : 0;
    // The combo box may sit inside nested containers, so its top is taken relative to the whole
    // form and not to its parent.
    const int comboTop = form ? mapTo(form, QPoint(0, 0)).y() : y();
    setMaxVisibleItems(TWComboDropDownRows(reference, formTop, comboTop, height()));
}

void TWComboBox::AddItem(const QString& tcText)
{
    addRow(m_addedRows, tcText);
    reread();
}

void TWComboBox::Clear()
{
    m_addedRows.clear();
    reread();
}

QString TWComboBox::List(int n) const
{
    return itemText(n - 1);
}

Value TWComboBox::controlValue() const
{
    // Text typed without picking a row is the value itself.
    if (isEditable() && currentIndex() < 0)
        return Value(currentText());
    const Value v = boundValue(ListIndex());
    if (v.isNumeric() && !m_lBoundTo)
        return Value(ListIndex());
    // A logical counts as content only when it comes from the array; without bound content the
    // shown text is the value.
    if (!v.isUndefined() && !(v.isLogical() && m_nRowSourceType != twrow::Array))
        return v;
    return Value(currentText());
}

void TWComboBox::setControlValue(const Value& v)
{
    int row = 0;
    if (v.isNumeric() && !m_lBoundTo) {
        row = int(v.toInt());
    } else {
        for (int n = 1; n <= count() && row == 0; ++n) {
            const Value b = boundValue(n);
            if ((b.isUndefined() || b.isLogical()) ? List(n) == v.toString() : b.sameAs(v))
                row = n;
        }
    }
    // An editable combo box accepts a value that no row has, as text in its edit field.
    if (row == 0 && isEditable()) {
        if (currentText() == v.toString())
            return;
        m_programmatic = true;
        // The row is cleared first, because changing the index rewrites the edit field and would
        // wipe out the new text.
        setCurrentIndex(-1);
        setEditText(v.toString());
        m_programmatic = false;
        raiseChange(false);
        return;
    }
    if (row == ListIndex())
        return;
    setListIndex(row);
    raiseChange(false);
}

void TWComboBox::initHook()
{
    if (m_lRequeryOnInit)
        xb::callMethod(this, u"Requery");
    else
        clearItemsToEmptyText();
    controlInit();
}

void TWComboBox::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    if (isEditable())
        TWAddEditBars(toMenu, tcObject);
}

void TWComboBox::destroyHook()
{
    controlDestroy();
    // A Requery after this finds no collection to read.
    m_oRowSourceCollection = Value::null();
}

bool TWComboBox::eventFilter(QObject* watched, QEvent* e)
{
    // Keys typed into the editable part reach the combo box's KeyPress.
    if (watched == lineEdit() && e->type() == QEvent::KeyPress && dispatchKey(static_cast<QKeyEvent*>(e)))
        return true;
    if (watched == lineEdit() && e->type() == QEvent::ContextMenu) {
        // Returning true here keeps the line edit from opening its own context menu.
        dispatchRightClick();
        return true;
    }
    return QComboBox::eventFilter(watched, e);
}

void TWComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    // Selecting waits until the event in progress is finished, because a mouse click that brings
    // the focus would remove the selection again. With the line edit as context, nothing runs if
    // it is deleted before then.
    if (QLineEdit* line = lineEdit())
        QTimer::singleShot(0, line, [line] { line->selectAll(); });
}

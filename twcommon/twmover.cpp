/*
 * Lets the user move rows between a list of available items and a list of selected ones, by
 * button, double click or drag. The list boxes report mouse events to the mover, which runs the
 * matching add or remove operation. With m_lRemoveFromAvailable a row really leaves the available
 * list; otherwise it stays, is marked with a backslash and has a flag in that list's m_aItems.
 * Each operation finishes with HandleChange and then Refresh, which works out m_lAnyAvailable
 * again and enables the buttons. Rows count from 1 and 0 means none, while Qt's own calls count
 * from 0.
 */
#include "twcommon/twmover.h"

#include "twcommon/twform.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyle>

#include "platform/os/paths.h"

using xb::Value;

XB_REGISTER_CLASS(TWMoverButton, "TWMover");
XB_REGISTER_CLASS(TWMoverList, "TWMover");

namespace {

// Screen updates of the form are suspended while an operation works.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* w) : m_window(w ? w->window() : nullptr)
    {
        // Only the guard that really switched updates off switches them on again. A nested guard
        // finds them off, forgets the window and leaves the outer one in charge.
        if (m_window && m_window->updatesEnabled())
            m_window->setUpdatesEnabled(false);
        else
            m_window = nullptr;
    }
    ~UpdatesSuspended()
    {
        if (m_window)
            m_window->setUpdatesEnabled(true);
    }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    // Becomes null if the window is deleted during the operation, so the destructor does not touch
    // it.
    QPointer<QWidget> m_window;
};

// The program's inexact text comparison: the left text begins with the right.
bool beginsWith(const QString& text, const QString& start)
{
    // Trailing blanks of the start do not count, so "Apple pie" begins with "Apple  ".
    QString s = start;
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return text.startsWith(s);
}

} // namespace

// --- buttons -----------------------------------------------------------------

TWMoverButton::TWMoverButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(QString());
    // Reached by the Tab key only; a mouse click leaves the focus in the list.
    setFocusPolicy(Qt::TabFocus);
}

void TWMoverButton::setPicture(const QString& file, const QString& glyph)
{
    m_picture = file;
    const QString path = xb::resolvePath(file, xb::programFolder());
    // A missing file gives a null picture, and then the glyph is shown so that the button is not
    // blank.
    const QPixmap picture(QFileInfo(path).isFile() ? path : QString());
    if (!picture.isNull()) {
        setIcon(QIcon(picture));
        setText(QString());
    } else {
        setIcon(QIcon());
        setText(glyph);
    }
}

// One text serves as tip, status line and accessible name, since the button itself shows only a
// picture or a sign.
void TWMoverButton::setHelpText(const QString& id, const QString& english)
{
    const QString text = TWLocalizedText(id, english);
    setToolTip(text);
    setStatusTip(text);
    TWSetAccessibleName(this, text);
}

QSize TWMoverButton::sizeHint() const
{
    // Square, as wide as the glyph needs in the button's font.
    const int side = qMax(fontMetrics().height() + 10, fontMetrics().horizontalAdvance(text()) + 14);
    return QSize(side, fontMetrics().height() + 10);
}

// --- lists ----------------------------------------------------------------------------

TWMoverListBox::TWMoverListBox(TWMoverList* mover, QWidget* parent) : TWListBox(parent), m_mover(mover)
{
    // The rows come from the owner and from the move operations, so the list has no source of its
    // own to query.
    m_nRowSourceType = twrow::None;
    m_lRequeryOnInit = false;
    setMultiSelect(true);
}

void TWMoverListBox::mousePressEvent(QMouseEvent* e)
{
    QListWidgetItem* pressed = itemAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && pressed && pressed->isSelected()) {
        // A press on a chosen row keeps the row chosen, so that it can be
        // dragged; the click then makes it the current row.
        setCurrentItem(pressed, QItemSelectionModel::NoUpdate);
    } else {
        TWListBox::mousePressEvent(e);
    }
    // Told after the press was handled, so the current row is already set when dragMayStart asks
    // for it. The point is kept as the start of a possible drag.
    if (e->button() == Qt::LeftButton)
        m_mover->listPressed(this, e->position().toPoint());
}

void TWMoverListBox::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton)) {
        TWListBox::mouseMoveEvent(e);
        return;
    }
    // With the button down the rows passed over keep their selection; past
    // the threshold the move becomes a drag.
    if (!m_dragging && m_mover->dragMayStart(this, e->position().toPoint())) {
        m_dragging = true;
        QCursor pointer;
        TWPointerCursor(m_mover->m_cDragIcon, &pointer);
        // Set on the viewport, the part of the list that lies under the mouse.
        viewport()->setCursor(pointer);
    }
    if (m_dragging)
        m_mover->dragOver(this, e->globalPosition().toPoint());
}

void TWMoverListBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The release that ends a drag goes to neither the base class nor listClicked, so a drop is
    // not taken for a click too. The flag is cleared first because the drop runs whole operations.
    if (m_dragging && e->button() == Qt::LeftButton) {
        m_dragging = false;
        viewport()->unsetCursor();
        m_mover->dropped(this, e->globalPosition().toPoint());
        return;
    }
    TWListBox::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        m_mover->listClicked(this);
}

// Qt sends this in place of the second press, so the row is chosen here. A double click below the
// rows is left to the base class.
void TWMoverListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (QListWidgetItem* row = itemAt(e->position().toPoint()); e->button() == Qt::LeftButton && row) {
        // The row double-clicked is the one that moves, with the others chosen.
        row->setSelected(true);
        setCurrentItem(row, QItemSelectionModel::NoUpdate);
        m_mover->listDoubleClicked(this);
    }
    else
        TWListBox::mouseDoubleClickEvent(e);
}

// --- the mover ---------------------------------------------------------------------------

TWMoverList::TWMoverList(QWidget* parent) : TWContainer(parent)
{
    m_available = new TWMoverListBox(this, this);
    m_available->setObjectName(QStringLiteral("lstAvailable"));
    m_selected = new TWMoverListBox(this, this);
    m_selected->setObjectName(QStringLiteral("lstSelected"));
    TWSetAccessibleName(m_available, TWLocalizedText(QStringLiteral("STR_AVAILABLE_ITEMS"), QStringLiteral("Available items")));
    TWSetAccessibleName(m_selected, TWLocalizedText(QStringLiteral("STR_SELECTED_ITEMS"), QStringLiteral("Selected items")));

    // Each entry holds the address of the member it fills, so the loop below can create all
    // buttons alike.
    struct ButtonInfo {
        TWMoverButton** button;
        const char* name;
        const char* picture;
        const char* glyph;
        const char* tip;
        const char* english;
    };
    const ButtonInfo buttons[] = {
        {&m_cmdAdd, "cmdAdd", "add_one.bmp", ">", "TOOLTIP_ADD_ONE_ITEM", "Add selected items"},
        {&m_cmdAddAll, "cmdAddAll", "add_all.bmp", ">>", "TOOLTIP_ADD_ALL_ITEMS", "Add all items"},
        {&m_cmdRemove, "cmdRemove", "rem_one.bmp", "<", "TOOLTIP_REMOVE_ONE_ITEM", "Remove selected items"},
        {&m_cmdRemoveAll, "cmdRemoveAll", "rem_all.bmp", "<<", "TOOLTIP_REMOVE_ALL_ITEMS", "Remove all items"},
    };
    for (const ButtonInfo& b : buttons) {
        auto* button = new TWMoverButton(this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setPicture(QString::fromLatin1(b.picture), QString::fromLatin1(b.glyph));
        button->setHelpText(QString::fromLatin1(b.tip), QString::fromLatin1(b.english));
        *b.button = button;
    }
    // Each button runs its operation through TWRunEvent under the method's name, just as drops and
    // double clicks do.
    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { TWRunEvent(this, QStringLiteral("AddSelected"), [this] { AddSelected(); }); });
    connect(m_cmdAddAll, &QPushButton::clicked, this, [this] { TWRunEvent(this, QStringLiteral("AddAll"), [this] { AddAll(); }); });
    connect(m_cmdRemove, &QPushButton::clicked, this, [this] { TWRunEvent(this, QStringLiteral("RemoveSelected"), [this] { RemoveSelected(); }); });
    connect(m_cmdRemoveAll, &QPushButton::clicked, this, [this] { TWRunEvent(this, QStringLiteral("RemoveAll"), [this] { RemoveAll(); }); });
    // A change of the current row by the user: the list's change handling
    // (its AnyChange hook), then the button that acts on that list.
    connect(m_available, &QListWidget::currentRowChanged, this, [this] { refreshButtons(); });
    connect(m_selected, &QListWidget::currentRowChanged, this, [this] { refreshButtons(); });
    resize(360, 200);
    // Needed although the size was just set: Qt delivers no resize event to a hidden widget until
    // it is shown.
    placeMembers();
    refreshButtons();
}

void TWMoverList::resizeEvent(QResizeEvent* e)
{
    TWContainer::resizeEvent(e);
    placeMembers();
}

namespace {
constexpr int moverGap = 6;
}

// The largest hint of the four, so all buttons get the same size whether they show a picture or a
// sign.
QSize TWMoverList::buttonSize() const
{
    QSize size;
    for (TWMoverButton* b : {m_cmdAdd, m_cmdAddAll, m_cmdRemove, m_cmdRemoveAll})
        size = size.expandedTo(b->sizeHint());
    return size;
}

// Room for the buttons, four gaps and two lists of six wide letters each. The height fits four
// buttons with three gaps, or four text lines if that is more.
QSize TWMoverList::minimumSizeHint() const
{
    const QSize b = buttonSize();
    const int rows = fontMetrics().height() * 4;
    return QSize(b.width() + 4 * moverGap + 2 * fontMetrics().horizontalAdvance(QLatin1Char('M')) * 6,
                 qMax(4 * b.height() + 3 * moverGap, rows));
}

// Half as wide again as the minimum, and at least eight text lines high.
QSize TWMoverList::sizeHint() const
{
    const QSize least = minimumSizeHint();
    return QSize(least.width() * 3 / 2, qMax(least.height(), fontMetrics().height() * 8));
}

void TWMoverList::placeMembers()
{
    // The lists share the width left beside the buttons and take the whole
    // height; the buttons stay between them, sized by the font.
    const int gap = moverGap;
    const int buttonWidth = buttonSize().width();
    const int buttonHeight = buttonSize().height();
    // At width 360 with buttons of 30 each list gets (360 - 30 - 24) / 2 = 153; the buttons stand
    // at 165 and the second list at 207. A space too narrow gives 0 and not a negative width.
    const int listWidth = qMax(0, (width() - buttonWidth - 4 * gap) / 2);
    m_available->setGeometry(0, 0, listWidth, height());
    const int middle = listWidth + 2 * gap;
    // Takes what is left, so an odd pixel goes to this list: at width 361 it is 154 wide.
    m_selected->setGeometry(middle + buttonWidth + 2 * gap, 0, qMax(0, width() - middle - buttonWidth - 2 * gap), height());
    int y = 0;
    for (TWMoverButton* b : {m_cmdAdd, m_cmdAddAll, m_cmdRemove, m_cmdRemoveAll}) {
        b->setGeometry(middle, y, buttonWidth, buttonHeight);
        y += buttonHeight + gap;
    }
}

// Reads the flag kept in the available list's m_aItems. A row outside the array, or an entry that
// is not logical, counts as free.
bool TWMoverList::taken(int row) const
{
    const xb::Array& flags = *m_available->m_aItems;
    if (row < 1 || row > flags.count())
        return false;
    const Value& v = flags.at(row);
    return v.isLogical() && v.toBool();
}

// Grows the array when needed, so a flag can be set before sizeTakenFlags has run.
void TWMoverList::setTaken(int row, bool on)
{
    xb::Array& flags = *m_available->m_aItems;
    if (row > flags.count())
        flags.redimension(row);
    flags.set(row, Value(on));
}

// Gives the number of flags, not how many of them are set; Refresh compares it with the number of
// rows.
int TWMoverList::takenCount() const
{
    return m_available->m_aItems->count();
}

void TWMoverList::sizeTakenFlags()
{
    xb::Array& flags = *m_available->m_aItems;
    const int rows = m_available->ListCount();
    // The array keeps at least one element even for an empty list. The loop then clears each flag,
    // so nothing of an earlier load survives.
    flags.redimension(qMax(1, rows));
    for (int r = 1; r <= flags.count(); ++r)
        flags.set(r, Value(false));
}

// Changes text, selection and flag together so that they agree. A row that becomes taken loses its
// selection, which keeps AddSelected from adding it twice; a freed one keeps the selection it had.
void TWMoverList::showTaken(int row, bool on)
{
    const QString text = m_available->List(row);
    const bool wasSelected = m_available->Selected(row);
    m_available->SetList(row, on ? QStringLiteral("\\") + text : text);
    m_available->SetSelected(row, !on && wasSelected);
    setTaken(row, on);
}

void TWMoverList::AddSelected()
{
    UpdatesSuspended suspended(this);
    // Starts at false and turns true as soon as the walk passes a row that is neither chosen nor
    // taken. When rows leave the list, Refresh decides it alone.
    m_lAnyAvailable = false;
    bool first = true;
    int lastAdded = 0;
    int remembered = 0;
    for (int row = 1; row <= m_available->ListCount();) {
        if (!m_available->Selected(row)) {
            if (!m_lRemoveFromAvailable && !taken(row))
                m_lAnyAvailable = true;
            ++row;
            continue;
        }
        // The old selection on the right is cleared only once a row really moves, so a call with
        // nothing chosen leaves it alone.
        if (first) {
            for (int s = 1; s <= m_selected->ListCount(); ++s)
                m_selected->SetSelected(s, false);
            first = false;
        }
        m_selected->AddItem(m_available->List(row));
        lastAdded = m_selected->ListCount();
        // The hook runs while the row still stands in both lists, so an override can read either
        // one.
        AfterAddItem(row, lastAdded);
        m_selected->SetSelected(lastAdded, true);
        if (m_lRemoveFromAvailable) {
            // The current row is noted before the removal and limited to the rows left: with row 5
            // of 5 current, 4 remains. An emptied list gives 0 and no row is made current.
            remembered = m_available->ListIndex();
            m_available->RemoveItem(row); // the walk stays at this position
            remembered = qMin(remembered, m_available->ListCount());
        } else {
            showTaken(row, true);
            ++row;
        }
    }
    if (lastAdded > 0)
        m_selected->setListIndex(lastAdded);
    if (remembered > 0)
        m_available->setListIndex(remembered);
    HandleChange(true, false);
    Refresh();
}

void TWMoverList::AddAll()
{
    UpdatesSuspended suspended(this);
    if (int current = m_selected->ListIndex(); current > 0)
        m_selected->SetSelected(current, false);
    // The row the first addition will get. If nothing is added it lies past the end, and the
    // current row stays as it was.
    const int firstNew = m_selected->ListCount() + 1;
    if (m_lRemoveFromAvailable) {
        // Row 1 is taken until the list is empty, which keeps the order without counting positions
        // that shift.
        while (m_available->ListCount() > 0) {
            m_selected->AddItem(m_available->List(1));
            AfterAddItem(1, m_selected->ListCount());
            m_selected->SetSelected(m_selected->ListCount(), true);
            m_available->RemoveItem(1);
        }
    } else {
        for (int row = 1; row <= m_available->ListCount(); ++row) {
            // Already on the right; adding it again would make a duplicate.
            if (taken(row))
                continue;
            m_selected->AddItem(m_available->List(row));
            AfterAddItem(row, m_selected->ListCount());
            m_selected->SetSelected(m_selected->ListCount(), true);
            showTaken(row, true);
        }
    }
    if (firstNew <= m_selected->ListCount())
        m_selected->setListIndex(firstNew);
    m_lAnyAvailable = false;
    HandleChange(true, true);
    Refresh();
}

void TWMoverList::RemoveSelected()
{
    UpdatesSuspended suspended(this);
    const int remembered = m_selected->ListIndex();
    // Clears the left list so that afterwards only the rows coming back are chosen there.
    for (int a = 1; a <= m_available->ListCount(); ++a)
        m_available->SetSelected(a, false);
    int lastAvailable = 0;
    // The rows chosen before anything moves: removing a row makes the list
    // highlight the next one, which is not the user's choice.
    QList<QPersistentModelIndex> chosen;
    for (int row = 1; row <= m_selected->ListCount(); ++row)
        if (m_selected->Selected(row))
            chosen << QPersistentModelIndex(m_selected->model()->index(row - 1, 0));
    // The persistent indexes follow the shifting rows. With rows 2 and 4 chosen, removing row 2
    // makes the other one row 3, and its index says so.
    for (const QPersistentModelIndex& index : chosen) {
        // A hook may have removed the row in the meantime; its index is then invalid.
        if (!index.isValid())
            continue;
        const int row = index.row() + 1;
        if (m_lRemoveFromAvailable) {
            // Added on the left before it is removed on the right, so BeforeRemoveItem finds the
            // row in both lists; AfterRemoveItem follows when it is gone.
            const int added = AddAvailableFromSelected(row);
            BeforeRemoveItem(row, added);
            lastAvailable = added;
        } else {
            const QString text = m_selected->List(row);
            // The row never left the available list, so it is looked up by its text and the first
            // match is freed. If none matches, the row is still removed from the right.
            for (int a = 1; a <= m_available->ListCount(); ++a) {
                if (beginsWith(m_available->List(a), text)) {
                    showTaken(a, false);
                    m_available->SetSelected(a, true);
                    lastAvailable = a;
                    break;
                }
            }
        }
        m_selected->RemoveItem(row);
        AfterRemoveItem();
    }
    if (lastAvailable > 0)
        m_available->setListIndex(lastAvailable);
    // Keeps the place in the list: with row 5 current and three rows left, row 3 becomes current.
    // A missing current row counts as row 1.
    if (m_selected->ListCount() > 0)
        m_selected->setListIndex(qMin(qMax(remembered, 1), m_selected->ListCount()));
    m_lAnyAvailable = true;
    HandleChange(false, false);
    Refresh();
}

void TWMoverList::RemoveAll()
{
    UpdatesSuspended suspended(this);
    for (int a = 1; a <= m_available->ListCount(); ++a)
        m_available->SetSelected(a, false);
    // Here each row passes the remove hooks. In the other branch the list is cleared at once and
    // no hook runs.
    if (m_lRemoveFromAvailable) {
        while (m_selected->ListCount() > 0) {
            const int added = AddAvailableFromSelected(1);
            BeforeRemoveItem(1, added);
            m_selected->RemoveItem(1);
            AfterRemoveItem();
        }
    } else {
        m_selected->Clear();
        for (int a = 1; a <= m_available->ListCount(); ++a) {
            showTaken(a, false);
            m_available->SetSelected(a, true);
        }
        if (m_available->ListCount() > 0)
            m_available->setListIndex(1);
    }
    m_lAnyAvailable = true;
    HandleChange(false, true);
    Refresh();
}

// The row goes to the end of the available list, not back to its former place. Its number is
// returned for the hook and for the current row.
int TWMoverList::AddAvailableFromSelected(int tnSelectedItem)
{
    m_available->AddItem(m_selected->List(tnSelectedItem));
    const int row = m_available->ListCount();
    m_available->SetSelected(row, true);
    return row;
}

void TWMoverList::Refresh()
{
    const int rows = m_available->ListCount();
    if (m_lRemoveFromAvailable) {
        // Without taken rows, any row left is one that can be added.
        m_lAnyAvailable = rows > 0;
    } else if (rows > 0 && takenCount() != rows) {
        // The owner has loaded the list anew: rows already chosen are taken.
        sizeTakenFlags();
        m_lAnyAvailable = false;
        for (int a = 1; a <= rows; ++a) {
            bool chosen = false;
            // Compares whole texts and stops at the first match, so each row is looked for only as
            // long as needed.
            for (int s = 1; s <= m_selected->ListCount() && !chosen; ++s)
                chosen = m_available->List(a) == m_selected->List(s);
            setTaken(a, chosen);
            if (!chosen)
                m_lAnyAvailable = true;
        }
    } else {
        m_lAnyAvailable = false;
        // The flags are still valid; one free row is enough to settle it.
        for (int a = 1; a <= rows && !m_lAnyAvailable; ++a)
            m_lAnyAvailable = !taken(a);
    }
    for (TWListBox* list : {static_cast<TWListBox*>(m_available), static_cast<TWListBox*>(m_selected)}) {
        // Keeps the current row visibly chosen, but leaves a row alone that cannot be selected.
        // The item is fetched from 0, hence the minus 1.
        if (const int current = list->ListIndex(); current > 0 && list->item(current - 1)->flags() & Qt::ItemIsSelectable)
            list->SetSelected(current, true);
    }
    refreshButtons();
}

// The single-row buttons follow the current row of their list, not its selection. "Add all" needs
// a free row and "remove all" needs any selected row; a disabled mover disables all four.
void TWMoverList::refreshButtons()
{
    const bool on = isEnabled();
    m_cmdAdd->setEnabled(on && m_available->ListIndex() > 0);
    m_cmdAddAll->setEnabled(on && m_lAnyAvailable);
    m_cmdRemove->setEnabled(on && m_selected->ListIndex() > 0);
    m_cmdRemoveAll->setEnabled(on && m_selected->ListCount() > 0);
}

// Callers pass whether rows were added and whether all were moved; this version ignores both, so
// they serve overrides. m_lSelected is read after the move, so it tells the new state.
void TWMoverList::HandleChange(bool, bool)
{
    m_lChanged = true;
    m_lSelected = m_selected->ListCount() > 0;
}

// Hook for derived classes: the row in the available list, then the new row in the selected list.
void TWMoverList::AfterAddItem(int, int) {}

// Hook for derived classes: the row in the selected list, then its new row in the available list.
// It is called only when rows really leave the available list.
void TWMoverList::BeforeRemoveItem(int, int) {}

// --- mouse ----------------------------------------------------------------------------------

void TWMoverList::listPressed(TWMoverListBox*, const QPoint& at)
{
    // In the coordinates of the pressed list, the same ones dragMayStart gets from the mouse
    // moves.
    m_nMouseX = at.x();
    m_nMouseY = at.y();
}

bool TWMoverList::dragMayStart(TWMoverListBox* list, const QPoint& at) const
{
    if (list->ListIndex() < 1)
        return false;
    // Moving past the threshold in one direction is enough. With a threshold of 8, a press at (20,
    // 40) starts a drag at (29, 40) but not at (28, 48).
    if (qAbs(at.x() - m_nMouseX) <= m_nDragThreshold && qAbs(at.y() - m_nMouseY) <= m_nDragThreshold)
        return false;
    QCursor pointer;
    // No drag starts unless the drag pointer can be had.
    return TWPointerCursor(m_cDragIcon, &pointer);
}

// The mouse stays with the source list during a drag, so the list under it is found from the
// screen position; null means outside both.
TWMoverListBox* TWMoverList::listAt(const QPoint& globalAt) const
{
    for (TWMoverListBox* list : {m_available, m_selected}) {
        if (list->rect().contains(list->mapFromGlobal(globalAt)))
            return list;
    }
    return nullptr;
}

void TWMoverList::dragOver(TWMoverListBox* source, const QPoint& globalAt)
{
    // Over a place where a drop does nothing the pointer says so.
    TWMoverListBox* target = listAt(globalAt);
    QCursor pointer;
    // Dropping on the other list moves rows and dropping within the selected list reorders it; the
    // available list cannot be reordered. These cases must match those in dropped().
    const bool acts = target && (target != source || target == m_selected);
    // If the named pointer is not available, a standard one of the same meaning is used.
    if (!TWPointerCursor(acts ? m_cDragIcon : m_cNoDropIcon, &pointer))
        pointer = QCursor(acts ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    source->viewport()->setCursor(pointer);
}

void TWMoverList::dropped(TWMoverListBox* source, const QPoint& globalAt)
{
    TWMoverListBox* target = listAt(globalAt);
    if (!target)
        return;
    if (source == m_available && target == m_selected) {
        TWRunEvent(this, QStringLiteral("AddSelected"), [this] { AddSelected(); });
    } else if (source == m_selected && target == m_available) {
        TWRunEvent(this, QStringLiteral("RemoveSelected"), [this] { RemoveSelected(); });
    } else if (source == m_selected && target == m_selected) {
        // Reordering: the current row moves to the row under the drop.
        const int from = m_selected->ListIndex();
        QListWidgetItem* at = m_selected->itemAt(m_selected->viewport()->mapFromGlobal(globalAt));
        // A drop below the last row means the end of the list.
        const int to = at ? m_selected->row(at) + 1 : m_selected->ListCount();
        if (from > 0 && to != from) {
            // Only the moved row stays chosen, at its new place.
            for (int s = 1; s <= m_selected->ListCount(); ++s)
                m_selected->SetSelected(s, false);
            m_selected->moveRow(from, to);
            m_selected->SetSelected(to, true);
            TWRunEvent(this, QStringLiteral("HandleChange"), [this] { HandleChange(false, false); });
            Refresh();
        }
    }
}

void TWMoverList::listDoubleClicked(TWMoverListBox* list)
{
    if (list == m_available)
        TWRunEvent(this, QStringLiteral("AddSelected"), [this] { AddSelected(); });
    else
        TWRunEvent(this, QStringLiteral("RemoveSelected"), [this] { RemoveSelected(); });
}

// Makes sure that the clicked row is chosen, then lets the form refresh itself if it can;
// otherwise only the mover is refreshed.
void TWMoverList::listClicked(TWMoverListBox* list)
{
    if (const int current = list->ListIndex(); current > 0)
        list->SetSelected(current, true);
    if (QObject* form = TWFormOf(this); form && xb::hasMethod(form, u"RefreshForm"))
        TWRunEvent(form, QStringLiteral("RefreshForm"), [form] { xb::callMethod(form, u"RefreshForm"); });
    else
        Refresh();
}

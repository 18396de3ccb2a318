/*
 * Shows a filter as a list of conditions and lets the user add, edit, delete, reorder and count
 * them, or store and retrieve whole filters. A list row holds display text and a number, which
 * conditionOfRow turns into the condition object in m_aQuery. When rows change, CreateFilter hands
 * the conditions in list order to the filter object and reads the finished text back. Init must
 * come first: it takes the filter object from the creation arguments and keeps the copy that
 * ReleaseMembers puts back unless OK was chosen. Dialogs opened from here answer through a shared
 * object, either the condition or a parameters object.
 */
#include "twquery/twgetfilter.h"

#include "twcommon/twmenu.h"
#include "twcommon/twmessage.h"
#include "twcommon/twpersist.h"
#include "twquery/twcondition.h"
#include "twquery/twqpickers.h"
#include "twquery/twquery.h"

#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTime>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

TW_REGISTER_FORM(TWGetFilter, "twquery");

namespace {

// The alias under which the table is looked up once OpenFilterTable has been called.
const QString kFilters = QStringLiteral("FILTERS");
// Pixels at the left edge of a row that belong to the handle; the connection column starts 4
// pixels after them.
constexpr int kHandleWidth = 12;
constexpr int kConnectionWidth = 40;

// A null object or a missing property gives an empty string, so callers can read optional
// properties without a test of their own.
QString prop(const QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// A null object or a missing property counts as false, which BeforeRefresh relies on to hide the
// optional buttons.
bool flag(const QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) && xb::getProperty(o, name).toBool();
}

TWCommandButton* makeButton(QWidget* parent, const char* name, const char* id, const char* english)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(TWCaptionForDisplay(TWQText(id, english)));
    TWSetAccessibleName(b, b->text());
    return b;
}

// The display text of a connection; empty for none.
QString connectionText(const QString& connection)
{
    const QString id = TWConnectionTextId(connection);
    return id.isEmpty() ? QString() : TWQueryText(id);
}

// A connection dragged away from the top hands its parenthesis on: the
// second row gets it without what the first row alone could carry.
QString connectionForSecondRow(const QString& c)
{
    // ") and (" closes one group and opens the next, so it stays as it is. Of the others, ") and "
    // becomes " and (", " and (" becomes " and ", and a plain " and " is unchanged. The
    // comparisons include the blanks, so the stored connection must keep them.
    if (c == u") and (" || c == u") or (")
        return c;
    if (c.startsWith(u')'))
        return c.mid(1) + u'(';
    if (c.endsWith(u'('))
        return c.left(c.size() - 1);
    return c;
}

// The former top row, dragged down, takes the connection of the new top
// row; an opening parenthesis there closes instead.
QString connectionForFormerTop(const QString& c)
{
    // " and (" becomes ") and "; a connection without an opening parenthesis at its end, or one
    // such as ") and (", passes through unchanged.
    if (c == u" and (")
        return QStringLiteral(") and ");
    if (c == u" or (")
        return QStringLiteral(") or ");
    return c;
}

// Thousands separators, as the mask "999,999,999" writes a count.
QString withThousands(qint64 n)
{
    QString digits = QString::number(qAbs(n));
    // Works from the right, so an inserted comma does not shift the places still to come. For
    // 1234567 the commas go in at 4 and then at 1, giving 1,234,567; with 999 the loop starts at 0
    // and does nothing.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

// The two columns of the condition list and the mover handle before them.
class FilterRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString display = opt.text;
        // The style draws the background, selection and focus without text; otherwise it would
        // paint the condition from the left edge, over the handle and the connection column.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        p->save();
        const bool chosen = opt.state & QStyle::State_Selected;
        // The pen serves the handle and both texts, so all of them stay readable on a selected
        // row. The restore below undoes it for the next row.
        p->setPen(opt.palette.color(chosen ? QPalette::HighlightedText : QPalette::Text));
        // The handle: three short lines.
        const QRect r = opt.rect;
        const int mid = r.center().y();
        for (int dy : {-3, 0, 3})
            p->drawLine(r.left() + 3, mid + dy, r.left() + kHandleWidth - 3, mid + dy);
        // The connection column is 40 pixels, or what its longest text needs in the font.
        const int connectionWidth = qMax(kConnectionWidth, opt.fontMetrics.horizontalAdvance(QStringLiteral(") and (")) + 6);
        const QRect conn(r.left() + kHandleWidth + 4, r.top(), connectionWidth, r.height());
        // The condition takes what is left to the right of the connection column; longer text is
        // cut with an ellipsis, and the tooltip set by the list holds it in full.
        const QRect text(conn.right() + 4, r.top(), r.right() - conn.right() - 4, r.height());
        p->drawText(conn, Qt::AlignVCenter | Qt::AlignLeft, index.data(TWFilterList::ConnectionRole).toString());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    opt.fontMetrics.elidedText(display, Qt::ElideRight, text.width()));
        p->restore();
    }
};

} // namespace

// --- the condition list ----------------------------------------------------------------

TWFilterList::TWFilterList(QWidget* parent) : TWListBox(parent)
{
    setObjectName(QStringLiteral("lstQuery"));
    m_lRequeryOnInit = false;
    // The list has no row source of its own: rows come in through appendRow, and their order on
    // screen is the order of the conditions.
    m_nRowSourceType = twrow::None;
    setItemDelegate(new FilterRowDelegate(this));
    setUniformItemSizes(true);
}

// Null when the list does not stand on a TWGetFilter; the event handlers test for that before they
// call the dialog.
TWGetFilter* TWFilterList::dialog() const
{
    return qobject_cast<TWGetFilter*>(TWFormOf(this));
}

// The id is the 1-based place of the condition in m_aQuery, not the row number. It travels with
// the item when rows are dragged, which is how a moved row still finds its condition. The item is
// appended to the list and owned by it.
void TWFilterList::appendRow(const QString& connection, const QString& display, int id)
{
    auto* item = new QListWidgetItem(display, this);
    item->setData(RowIdRole, id);
    item->setData(ConnectionRole, connection.trimmed());
    // The connection is painted by the delegate and is not part of the item's text, so it has to
    // be put into the accessible text by hand.
    item->setData(Qt::AccessibleTextRole, (connection.trimmed() + u' ' + display).trimmed());
    item->setToolTip(display);
}

// Rows count from 1 here and items from 0 in Qt. A row outside the list yields no item and the
// call does nothing. This changes the display alone; the caller updates the condition object.
void TWFilterList::setConnection(int row, const QString& connection)
{
    if (QListWidgetItem* it = item(row - 1)) {
        it->setData(ConnectionRole, connection.trimmed());
        it->setData(Qt::AccessibleTextRole, (connection.trimmed() + u' ' + it->text()).trimmed());
    }
}

void TWFilterList::setDisplay(int row, const QString& display)
{
    if (QListWidgetItem* it = item(row - 1)) {
        it->setText(display);
        it->setToolTip(display);
        // Put together from the connection already stored, so when both change, setConnection and
        // setDisplay may run in either order.
        it->setData(Qt::AccessibleTextRole, (it->data(ConnectionRole).toString() + u' ' + display).trimmed());
    }
}

QString TWFilterList::connection(int row) const
{
    const QListWidgetItem* it = item(row - 1);
    return it ? it->data(ConnectionRole).toString() : QString();
}

// Gives 0 for a row that does not exist; ids start at 1, so conditionOfRow turns that 0 into null.
int TWFilterList::rowId(int row) const
{
    const QListWidgetItem* it = item(row - 1);
    return it ? it->data(RowIdRole).toInt() : 0;
}

// The 1-based row under a point in viewport coordinates, or 0 when no row is there.
int TWFilterList::rowAt(const QPoint& at) const
{
    const QListWidgetItem* it = itemAt(at);
    return it ? row(it) + 1 : 0;
}

void TWFilterList::keyPressEvent(QKeyEvent* e)
{
    TWGetFilter* d = dialog();
    if (d && e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
        // The key obeys the same rule as the button. It is swallowed even when the button is
        // disabled, so the base class does not see it.
        if (d->cmdDelete->isEnabled())
            d->DeleteLine();
        return;
    }
    if (d && e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        // Ins adds whatever the number of rows; the limit binds Add alone.
        d->EditLine(true);
        return;
    }
    // ListChanged rebuilds the filter, so it runs for a key that moved to another row and not for
    // every keystroke.
    const int before = ListIndex();
    TWListBox::keyPressEvent(e);
    if (d && ListIndex() != before)
        d->ListChanged();
}

void TWFilterList::mousePressEvent(QMouseEvent* e)
{
    // The base class goes first, so the pressed row can already be chosen when the drag start is
    // noted.
    TWListBox::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) {
        m_pressed = e->position().toPoint();
        // 0 when the press hit no row, which keeps mouseMoveEvent from starting a drag.
        m_dragRow = rowAt(m_pressed);
        m_dragging = false;
    }
}

void TWFilterList::mouseMoveEvent(QMouseEvent* e)
{
    // With the left button held on a row the base class gets no move events, so the selection does
    // not run along with the mouse during a drag.
    if (!(e->buttons() & Qt::LeftButton) || m_dragRow == 0) {
        TWListBox::mouseMoveEvent(e);
        return;
    }
    // Below the platform's drag distance the movement still counts as a click; once passed, the
    // drag stays on until the button is released.
    if (!m_dragging && (e->position().toPoint() - m_pressed).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        viewport()->setCursor(Qt::SizeVerCursor);
    }
}

void TWFilterList::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        TWListBox::mouseReleaseEvent(e);
        return;
    }
    const int from = m_dragRow;
    const bool dragged = m_dragging;
    // The drag state is cleared before anything else happens, because ListChanged can show a
    // message and must not leave a half-finished drag behind.
    m_dragging = false;
    m_dragRow = 0;
    viewport()->unsetCursor();
    if (dragged && from > 0) {
        // Dropped on a row: the dragged row takes its place; below the last
        // row: it goes to the end.
        int to = rowAt(e->position().toPoint());
        if (to == 0)
            to = e->position().y() < 0 ? 1 : count();
        if (to != from) {
            // takeItem hands the item over and insertItem gives it back to the list with its id
            // and connection intact. The target is counted before the removal: with rows A, B, C,
            // dragging 1 to 3 leaves B, C and inserts at index 2, giving B, C, A; dragging 3 to 1
            // gives C, A, B.
            QListWidgetItem* moved = takeItem(from - 1);
            insertItem(to - 1, moved);
        }
        // The moved row must be the current one before ListChanged runs, since that method repairs
        // the connections from the chosen row.
        setListIndex(to);
        if (TWGetFilter* d = dialog())
            d->ListChanged();
        return;
    }
    const int before = ListIndex();
    TWListBox::mouseReleaseEvent(e);
    // The press may already have changed the row, so comparing the index here would miss it; a
    // click that began on a row therefore reports a change in any case.
    if (TWGetFilter* d = dialog(); d && (ListIndex() != before || from > 0))
        d->ListChanged();
}

void TWFilterList::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int row = rowAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && row > 0) {
        // EditLine works on the current row, so the row under the mouse is chosen first.
        setListIndex(row);
        if (TWGetFilter* d = dialog())
            d->EditLine(false);
        return;
    }
    TWListBox::mouseDoubleClickEvent(e);
}

// --- the dialog --------------------------------------------------------------------------

TWGetFilter::TWGetFilter(QWidget* parent) : TWQForm(parent), m_aSaved(Array::make(1))
{
    setObjectName(QStringLiteral("frmGetFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    m_nBorderStyle = 3;
    setMinimumSize(500, 250);
    lstQuery = new TWFilterList(this);
    TWSetAccessibleName(lstQuery, TWQText("FRM_CAP_GETFILTER", "Filter"));
    cmdAdd = makeButton(this, "cmdAdd", "CMD_CAP_ADD", "Add...");
    cmdEdit = makeButton(this, "cmdEdit", "CMD_CAP_EDIT", "Edit...");
    cmdDelete = makeButton(this, "cmdDelete", "CMD_CAP_DELETE_RECORD", "Delete");
    cmdClear = makeButton(this, "cmdClear", "CMD_CAP_CLEAR", "Clear");
    cmdCount = makeButton(this, "cmdCount", "CMD_CAP_COUNT", "Count");
    cmdHelp = new TWHelpButton(this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdSave = makeButton(this, "cmdSave", "CMD_CAP_SAVED_UNEXPAND", "More >>");
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    shpBorder = new QFrame(this);
    shpBorder->setObjectName(QStringLiteral("shpBorder"));
    shpBorder->setFrameShape(QFrame::HLine);
    shpBorder->setFrameShadow(QFrame::Sunken);
    // The name and the three saved-filter buttons share one parent widget, so applyExpanded can
    // show or hide them together and Init can measure them as one height.
    savedArea = new QWidget(this);
    savedArea->setObjectName(QStringLiteral("savedArea"));
    lblName = new TWLabel(savedArea);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setText(TWCaptionForDisplay(TWQText("LBL_CAP_NAME", "Name:")));
    txtFilterName = new TWTextBox(savedArea);
    txtFilterName->setObjectName(QStringLiteral("txtFilterName"));
    // The name is display only: it changes through Store, Retrieve, Remove and Clear, not by
    // typing.
    txtFilterName->setReadOnly(true);
    txtFilterName->setFocusPolicy(Qt::NoFocus);
    TWSetAccessibleName(txtFilterName, lblName->text());
    cmdStore = makeButton(savedArea, "cmdStore", "CMD_CAP_STORE", "Store...");
    cmdRetrieve = makeButton(savedArea, "cmdRetrieve", "CMD_CAP_RETRIEVE", "Retrieve...");
    cmdRemove = makeButton(savedArea, "cmdRemove", "CMD_CAP_REMOVE", "Remove...");

    // The tab order follows this list and not the order of creation: the conditions come first,
    // then OK and Cancel, then the rest. A widget that is no TWControl is passed over without
    // using up a number.
    int tab = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{lstQuery, cmdOK, cmdCancel, cmdAdd, cmdEdit, cmdDelete, cmdClear,
                                                      cmdCount, cmdHelp, cmdSave, cmdStore, cmdRetrieve, cmdRemove})
        if (TWControl* c = TWControl::of(w))
            c->m_nTabIndex = ++tab;

    const QFontMetrics fm(font());
    lstQuery->setMinimumSize(kHandleWidth + kConnectionWidth + 300, fm.lineSpacing() * 8);
    txtFilterName->setMinimumWidth(fm.horizontalAdvance(QString(30, u'N')) / 2);

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(lstQuery, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(cmdOK);
    right->addWidget(cmdCancel);
    right->addStretch(1);
    top->addLayout(right);
    main->addLayout(top, 1);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAdd, cmdEdit, cmdDelete, cmdClear, cmdCount, cmdHelp})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    main->addLayout(buttons);
    main->addWidget(shpBorder);
    auto* saved = new QHBoxLayout(savedArea);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->addWidget(lblName);
    saved->addWidget(txtFilterName, 1);
    saved->addWidget(cmdStore);
    saved->addWidget(cmdRetrieve);
    saved->addWidget(cmdRemove);
    main->addWidget(savedArea);

    // A right click anywhere but on Cancel shows the dialog's menu.
    for (QWidget* w : findChildren<QWidget*>())
        if (TWControl* c = TWControl::of(w); c && w != cmdCancel)
            c->m_lUseFormShortcutMenu = true;

    // The button and the action are captured by value because this lambda's parameters are gone
    // when the click comes. With the dialog as context, the connections end with it.
    const auto click = [this](TWCommandButton* b, std::function<void()> action) {
        connect(b, &QPushButton::clicked, this, [b, action] { TWRunEvent(b, QStringLiteral("Click"), action); });
    };
    click(cmdAdd, [this] { EditLine(true); });
    click(cmdEdit, [this] { EditLine(false); });
    click(cmdDelete, [this] { DeleteLine(); });
    click(cmdClear, [this] { ClearFilter(); });
    click(cmdCount, [this] { Count(); });
    click(cmdSave, [this] { ToggleSaved(); });
    click(cmdStore, [this] { Store(); });
    click(cmdRetrieve, [this] { Retrieve(); });
    click(cmdRemove, [this] { DeleteFilter(); });
    click(cmdOK, [this] { OK(); });
    // Drops whatever is already connected to the help button's click, so that a click runs this
    // dialog's Help and nothing beside it.
    disconnect(cmdHelp, &QPushButton::clicked, nullptr, nullptr);
    click(cmdHelp, [this] { Help(); });
}

// Null for a row that is not in the list or an id outside m_aQuery. With rows dragged into the
// order of ids 3, 1, 2, row 1 gives the third entry of m_aQuery.
Value TWGetFilter::conditionOfRow(int row) const
{
    const int id = lstQuery->rowId(row);
    return id >= 1 && id <= m_aQuery.size() ? m_aQuery.at(id - 1) : Value::null();
}

bool TWGetFilter::Init()
{
    const QList<Value>& args = creationArguments();
    // The filter object is the first creation argument. Without it there is nothing to edit and
    // Init fails before any other state is set.
    m_oFilter = args.value(0, Value::null());
    QObject* f = filter();
    if (!f)
        return false;
    // 1. The caption.
    const QString title = prop(f, u"cTitle");
    setWindowTitle(title.trimmed().isEmpty() ? TWQText("FRM_CAP_GETFILTER", "Filter") : title);
    // 2. The loaded saved filter.
    m_cFilterDescrip = prop(f, u"cFilterDescrip");
    m_cFilterName = prop(f, u"cFilterName");
    txtFilterName->setText(m_cFilterName);
    // 3. The rows.
    const Value query = xb::getProperty(f, u"aQuery");
    const ArrayPtr rows = query.isArray() ? query.toArray() : ArrayPtr();
    // An array with no condition, or whose first row has an empty second column, counts as no
    // filter and leaves the list empty.
    const bool none = !rows || TWQuery::conditionCount(*rows) == 0 || rows->get(1, 2).toString().isEmpty();
    if (!none) {
        CreateQueryFromArray();
        lstQuery->setListIndex(1);
    }
    // 4. What Cancel puts back.
    m_aSaved = rows ? rows->clone() : Array::make(1);
    m_cSavedFilter = prop(f, u"cFilter");
    m_cSavedDisplay = prop(f, u"cDisplay");
    m_cSavedFilterName = m_cFilterName;
    m_cSavedFilterDescrip = m_cFilterDescrip;
    // 5. Saved filters to retrieve.
    m_lFilters = savedFiltersShown();
    m_canWrite = filterTableWritable();
    // 6. The height of the saved-filter area.
    adjustSize();
    // The height applyExpanded adds or takes away: the saved-filter area plus the one layout gap
    // that comes and goes with it.
    m_nListBottom = savedArea->sizeHint().height() + layout()->spacing();
    // 7./8. The expanded state and the place, kept under the filter object's key.
    const QString key = prop(f, u"cRegistryKey");
    if (flag(f, u"lSavePosition") && !key.isEmpty()) {
        // A backslash is added when the key does not end in one: "App\Filter" gives
        // "App\Filter\Query", and "App\" gives "App\Query".
        m_expandedKey = key + (key.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + QStringLiteral("Query");
        m_persist = new TWPersistentForm(this);
        m_persist->Init(Value(m_expandedKey), Value(false));
        m_lExpanded = false;
        if (QObject* reg = m_persist->m_oRegistry.toObject()) {
            Value stored;
            xb::tryCallMethod(reg, u"GetKey", {Value(m_expandedKey), Value(QStringLiteral("Expanded")), Value(QStringLiteral("N"))},
                              &stored);
            // Anything but Y, in either case and with blanks ignored, means collapsed, as does a
            // registry call that yields no value.
            m_lExpanded = stored.toString().trimmed().compare(u"Y", Qt::CaseInsensitive) == 0;
        }
    } else {
        // Without a stored position the filter object decides how the dialog opens, and nothing is
        // written back at the end because m_persist was not created.
        m_lExpanded = flag(f, u"lShowFull");
    }
    // 9. The layout for the state; 10. the More/Less caption.
    applyExpanded();
    RefreshForm();
    return TWQForm::Init();
}

void TWGetFilter::applyExpanded()
{
    m_lNoAdjust = true;
    const int h = height();
    // isHidden tells the area's own state. isVisible would be false for it as long as the dialog
    // itself is not on screen, even when the area is meant to be shown.
    const bool was = !savedArea->isHidden();
    savedArea->setVisible(m_lExpanded);
    // The window is resized on a real change while it is on screen; during Init only the
    // visibility is set. With an area of 40, a height of 300 becomes 340 and goes back to 300 on
    // collapsing, but not below the minimum height.
    if (was != m_lExpanded && isVisible())
        resize(width(), qMax(minimumHeight(), h + (m_lExpanded ? m_nListBottom : -m_nListBottom)));
    cmdSave->setText(TWCaptionForDisplay(m_lExpanded ? TWQText("CMD_CAP_SAVED_EXPAND", "<< Less")
                                                     : TWQText("CMD_CAP_SAVED_UNEXPAND", "More >>")));
    TWSetAccessibleName(cmdSave, cmdSave->text());
    m_lNoAdjust = false;
}

void TWGetFilter::Show(int tnStyle)
{
    cmdAdd->setFocus();
    TWQForm::Show(tnStyle);
}

void TWGetFilter::Resize()
{
    // Qt's layouts keep the list and the buttons in place; nothing to move by hand.
}

bool TWGetFilter::savedFiltersShown()
{
    // False when the filter object is missing, has no OpenFilterTable or could not open the table,
    // so the retrieve and remove buttons stay off.
    QObject* f = filter();
    if (!f || !xb::hasMethod(f, u"OpenFilterTable") || !xb::callMethod(f, u"OpenFilterTable").toBool())
        return false;
    xb::WorkArea* a = xb::currentSession().findAlias(kFilters);
    if (!a)
        return false;
    const int keep = a->recNo();
    bool shown = false;
    // Stops once a record not marked as deleted is met; a table holding nothing but deleted
    // records counts as having no saved filters.
    for (a->goTop(); !a->eof() && !shown; a->skip(1))
        shown = !a->isDeleted();
    // The search moved the record pointer, so it goes back. A number outside 1 to recordCount, as
    // in an empty table, names no record and is left alone.
    if (keep >= 1 && keep <= a->recordCount())
        a->go(keep);
    return shown;
}

bool TWGetFilter::filterTableWritable() const
{
    // False as well when the table is not open under the alias, which keeps Store and Remove
    // disabled.
    const xb::WorkArea* a = xb::currentSession().findAlias(kFilters);
    return a && a->table() && !a->table()->isReadOnly();
}

void TWGetFilter::BeforeRefresh()
{
    QObject* f = filter();
    const int rows = lstQuery->count();
    const bool chosen = lstQuery->ListIndex() >= 1;
    // The limit is on the rows in the list: at kMaxRowsForAdd rows the button goes off, and
    // deleting one row brings it back.
    cmdAdd->setEnabled(rows < kMaxRowsForAdd);
    cmdEdit->setEnabled(chosen);
    cmdDelete->setEnabled(chosen);
    cmdClear->setEnabled(rows > 0);
    cmdCount->setVisible(flag(f, u"lShowCountButton"));
    cmdCount->setEnabled(!m_tooLong);
    cmdHelp->setVisible(flag(f, u"lShowHelp"));
    cmdSave->setVisible(flag(f, u"lCanSaveQuery"));
    // With no rows and no saved filters there is nothing to store or retrieve, so the area cannot
    // be opened either.
    cmdSave->setEnabled(rows > 0 || m_lFilters);
    // A filter cut short is never stored, and a table that cannot be
    // written takes none.
    cmdStore->setEnabled(rows > 0 && m_lExpanded && m_canWrite && !m_tooLong);
    cmdRetrieve->setEnabled(m_lFilters && m_lExpanded);
    cmdRemove->setEnabled(m_lFilters && m_lExpanded && m_canWrite);
    cmdOK->setEnabled(!m_tooLong);
}

bool TWGetFilter::EditLine(bool tlAdd)
{
    QObject* f = filter();
    if (!f)
        return false;
    Value condition;
    const int row = lstQuery->ListIndex();
    if (tlAdd) {
        // The class of a new condition comes from the filter object. It must be a TWCondition,
        // because the fields set below and read after the dialog are members of that type.
        condition = Value(xb::createObject(prop(f, u"cConditionClass"), prop(f, u"cConditionLibrary")));
        auto* c = qobject_cast<TWCondition*>(condition.toObject());
        if (!c)
            return false;
        if (lstQuery->count() == 0) {
            // The first condition has nothing before it to be connected to; ListChanged and
            // DeleteLine keep the same rule when rows move or go.
            c->m_cConnection.clear();
            c->m_cDisplayConnection.clear();
        } else {
            // m_cConnection holds the fixed text with its blanks, which the drag helpers compare
            // literally, while m_cDisplayConnection holds the translated word for the list.
            c->m_cConnection = QStringLiteral(" and ");
            c->m_cDisplayConnection = u' ' + TWQText("STR_AND", "and") + u' ';
        }
    } else {
        if (row < 1)
            return false;
        condition = conditionOfRow(row);
    }
    auto* c = qobject_cast<TWCondition*>(condition.toObject());
    if (!c)
        return false;
    // The condition carries the answer of its dialog. An edited condition may still hold true from
    // an earlier edit, so it is reset before the dialog opens.
    c->m_lOK = false;
    {
        // The dialog gets the condition object itself and not a copy. The block ends the reference
        // to the dialog before the answer is read.
        const xb::ObjectRef dialog = xb::createObject(m_cGetConditionClass, m_cGetConditionClassLibrary,
                                                      {m_oFilter, xb::getProperty(f, u"oFieldCollection"), condition});
        if (!dialog)
            return false;
        xb::tryCallMethod(dialog.get(), u"Show", {Value(1)});
    }
    const bool ok = c->m_lOK;
    if (ok) {
        // Called before the row is written, so any change the filter object makes to the
        // condition's texts also shows in the list.
        xb::tryCallMethod(f, u"ModifyCondition", {condition, Value(tlAdd)});
        if (tlAdd) {
            m_aQuery.append(condition);
            // The id is the new size of m_aQuery, not the row count: after a deletion, m_aQuery
            // can be longer than the list.
            const int id = int(m_aQuery.size());
            lstQuery->appendRow(c->m_cDisplayConnection, c->m_cDisplay, id);
            lstQuery->setListIndex(lstQuery->count());
        } else {
            lstQuery->setConnection(row, c->m_cDisplayConnection);
            lstQuery->setDisplay(row, c->m_cDisplay);
        }
        RefreshForm();
        CreateFilter();
        // Comes after CreateFilter, so the filter object already holds the new expression when it
        // is told of the change.
        xb::tryCallMethod(f, u"QueryChanged", {});
    }
    cmdAdd->setFocus();
    return ok;
}

void TWGetFilter::CreateFilter()
{
    QObject* f = filter();
    if (!f)
        return;
    // The conditions are passed in list order, which after a drag differs from the order of
    // m_aQuery. With no rows the array still has one element, an empty value.
    auto objects = Array::make(qMax(1, lstQuery->count()));
    objects->set(1, Value());
    for (int r = 1; r <= lstQuery->count(); ++r)
        objects->set(r, conditionOfRow(r));
    xb::tryCallMethod(f, u"CreateTextArrayFromQueryArray", {Value(objects)});
    m_cFilter = prop(f, u"cFilter");
    m_cDisplay = prop(f, u"cDisplay");
    // The filter object stops after the condition that passes its limit:
    // say so once, and keep OK back until rows are removed.
    const bool tooLong = m_cFilter.size() > TWQuery::kMaxFilterLength;
    // Reports the change from fitting to too long, not every rebuild. m_tooLong is set before the
    // message, so a rebuild while the message is open does not show it again. Once the text fits,
    // the flag drops and a later overrun is reported anew.
    if (tooLong && !m_tooLong) {
        m_tooLong = true;
        m_lastMessage = TWQText("MSG_FILTER_TOO_LONG", "The filter is too long.");
        showFailure();
    }
    m_tooLong = tooLong;
    RefreshForm();
}

void TWGetFilter::CreateQueryFromArray(const Value& taArray)
{
    QObject* f = filter();
    if (!f)
        return;
    auto objects = Array::make(1);
    Value n;
    // The filter object fills the array and returns the number of conditions. If the call yields
    // nothing, the count is 0 and both m_aQuery and the list stay as they are.
    xb::tryCallMethod(f, u"CreateQueryArrayFromTextArray", {Value(objects), taArray}, &n);
    const int count = int(n.toInt());
    if (count < 1)
        return;
    // m_aQuery starts afresh so that the ids from 1 to count match its places. The list is not
    // cleared here; a caller that already has rows clears them first, as RetrieveFilter does.
    m_aQuery.clear();
    for (int i = 1; i <= count; ++i) {
        const Value c = objects->at(i);
        m_aQuery.append(c);
        QObject* o = c.toObject();
        lstQuery->appendRow(prop(o, u"cDisplayConnection"), prop(o, u"cDisplay"), i);
    }
}

void TWGetFilter::DeleteLine()
{
    const int row = lstQuery->ListIndex();
    if (row < 1)
        return;
    // takeItem gives up the list's ownership, so the item is deleted here. The condition stays in
    // m_aQuery on purpose: removing it would shift the places that the ids of the remaining rows
    // point to.
    delete lstQuery->takeItem(row - 1);
    const int left = lstQuery->count();
    if (left == 0) {
        lstQuery->setCurrentRow(-1);
        lstQuery->clearSelection();
    } else {
        // The row that moved up is chosen next, or the new last one: deleting row 2 of 3 leaves
        // row 2 chosen, deleting row 3 of 3 chooses row 2.
        lstQuery->setListIndex(qMin(row, left));
        // The condition that is now first must not begin with a connection, so it is cleared in
        // the object, which the filter is built from, and in the list.
        if (row == 1) {
            if (auto* c = qobject_cast<TWCondition*>(conditionOfRow(1).toObject())) {
                c->m_cConnection.clear();
                c->m_cDisplayConnection.clear();
            }
            lstQuery->setConnection(1, QString());
        }
    }
    RefreshForm();
    CreateFilter();
    xb::tryCallMethod(filter(), u"QueryChanged", {});
}

// Called for a new choice as well as after a drag, and tells them apart by the connections: in a
// list at rest the top row has none and the rows below have one. A plain choice meets neither case
// and leads to the rebuild alone.
void TWGetFilter::ListChanged()
{
    const int row = lstQuery->ListIndex();
    const int rows = lstQuery->count();
    auto* chosen = qobject_cast<TWCondition*>(conditionOfRow(row).toObject());
    if (chosen && rows > 1) {
        // With A, " and " B, " or " C, dragging C to the top gives C, A, B with C still carrying "
        // or ". A takes it over and C loses it, so the result reads C or A and B.
        if (row == 1 && !lstQuery->connection(1).isEmpty()) {
            // Dragged to the top: its connection goes to the row below.
            if (auto* second = qobject_cast<TWCondition*>(conditionOfRow(2).toObject())) {
                const QString moved = connectionForSecondRow(chosen->m_cConnection);
                second->m_cConnection = moved;
                second->m_cDisplayConnection = connectionText(moved);
                lstQuery->setConnection(2, second->m_cDisplayConnection);
            }
            chosen->m_cConnection.clear();
            chosen->m_cDisplayConnection.clear();
            lstQuery->setConnection(1, QString());
        } else if (row > 1 && lstQuery->connection(row).isEmpty()) {
            // The former top row dragged down: it takes the connection of
            // the row now at the top.
            if (auto* top = qobject_cast<TWCondition*>(conditionOfRow(1).toObject())) {
                const QString moved = connectionForFormerTop(top->m_cConnection);
                chosen->m_cConnection = moved;
                chosen->m_cDisplayConnection = connectionText(moved);
                lstQuery->setConnection(row, chosen->m_cDisplayConnection);
                top->m_cConnection.clear();
                top->m_cDisplayConnection.clear();
                lstQuery->setConnection(1, QString());
            }
        }
    }
    CreateFilter();
    xb::tryCallMethod(filter(), u"QueryChanged", {});
}

void TWGetFilter::ClearFilter()
{
    // List and conditions are emptied together, since the ids in the rows are worth nothing
    // without m_aQuery.
    m_aQuery.clear();
    lstQuery->clear();
    // The filter object is cleared before CreateFilter runs, which then sends it an array with one
    // empty element and reads back the resulting texts. CreateFilter also lifts the too-long state
    // once the text read back fits.
    xb::tryCallMethod(filter(), u"Clear", {});
    txtFilterName->clear();
    m_cFilterName.clear();
    m_cFilterDescrip.clear();
    RefreshForm();
    CreateFilter();
    xb::tryCallMethod(filter(), u"QueryChanged", {});
}

int TWGetFilter::Count()
{
    QObject* f = filter();
    if (!f)
        return 0;
    xb::tryCallMethod(f, u"ShowStatus", {Value(TWQText("MSG_COUNTING", "Counting records..."))});
    QElapsedTimer clock;
    clock.start();
    xb::DataSession& session = xb::currentSession();
    const bool talk = session.settings.talk;
    session.settings.talk = true;
    // Brings the filter object and m_cFilter up to date first, since both ways of counting below
    // depend on them.
    CreateFilter();
    int count = 0;
    bool failed = false;
    if (xb::hasMethod(f, u"Count")) {
        // An old message is removed before the call, so that a text found afterwards belongs to
        // this count.
        if (xb::hasProperty(f, u"cErrorMessage"))
            xb::setProperty(f, u"cErrorMessage", Value(QString()));
        count = int(xb::callMethod(f, u"Count").toInt());
        failed = !prop(f, u"cErrorMessage").isEmpty();
    } else if (xb::WorkArea* a = session.findAlias(prop(f, u"cAlias"))) {
        // The main table, counted under the filter and left as it was.
        const int previous = session.selected();
        // Record, filter and selected area are noted before the count and put back after it.
        const int record = a->recNo();
        const QString own = a->filter();
        try {
            a->setFilter(m_cFilter);
            for (a->goTop(); !a->eof(); a->skip(1))
                ++count;
        } catch (const xb::Error&) {
            count = 0;
        }
        {
            // The table's own filter goes back with strictDate at 0; the block ends the settings
            // scope right after that one call.
            xb::SettingsScope strict;
            xb::langSettings().strictDate = 0;
            a->setFilter(own);
        }
        // The record is put back after the table's own filter, so the pointer is placed under the
        // filter it had before.
        if (record >= 1 && record <= a->recordCount())
            a->go(record);
        session.select(previous);
    }
    session.settings.talk = talk;
    xb::tryCallMethod(f, u"ShowStatus", {Value(QString())});
    if (failed) {
        // A count that could not run is no count of 0.
        m_lastMessage.clear();
        // m_lastMessage was just emptied, which makes showFailure take the text from the filter
        // object's cErrorMessage.
        showFailure();
        cmdAdd->setFocus();
        return 0;
    }
    const double seconds = qMax(0.0, clock.elapsed() / 1000.0);
    // The pieces are filled into a translatable pattern, so a translation may change their order.
    // With the English text, 1234 records in half a second read "1,234 records found in 0.50
    // seconds."; a count of 1 takes the singular.
    const QString text = TWQText("MSG_COUNTED", "<Insert1> <Insert2> found in <Insert3> seconds.")
                             .replace(QLatin1String("<Insert1>"), withThousands(count))
                             .replace(QLatin1String("<Insert2>"), count == 1 ? TWQText("STR_RECORD", "record")
                                                                            : TWQText("STR_RECORDS", "records"))
                             .replace(QLatin1String("<Insert3>"), QString::number(seconds, 'f', 2));
    m_lastMessage = text;
    if (QObject* m = m_oMessage.toObject(); m && xb::hasMethod(m, u"Message"))
        xb::callMethod(m, u"Message", {Value(text), Value(TWMainWindowCaption()), Value(64)});
    cmdAdd->setFocus();
    return count;
}

// Entry 1 is the answer and starts as false, so a dialog closed without a choice counts as
// cancelled. The others start as empty strings: makeParameters(3) gives false, "" and "". Null
// when the object cannot be created.
Value TWGetFilter::makeParameters(int entries)
{
    Value params(xb::createObject(m_cParametersClass, m_cParametersClassLibrary));
    if (!params.toObject())
        return Value::null();
    TWSetParameterEntry(params, 1, Value(false));
    for (int i = 2; i <= entries; ++i)
        TWSetParameterEntry(params, i, Value(QString()));
    return params;
}

// The dialog's own m_lastMessage goes before the filter object's cErrorMessage, so callers that
// expect the latter must empty the former first.
void TWGetFilter::showFailure()
{
    QObject* f = filter();
    QString text = m_lastMessage;
    if (text.isEmpty() && f)
        text = prop(f, u"cErrorMessage");
    // Cleared whether or not it is shown, so the same text does not turn up again at the next
    // failure.
    if (f && xb::hasProperty(f, u"cErrorMessage"))
        xb::setProperty(f, u"cErrorMessage", Value(QString()));
    // An empty text or a lone asterisk shows nothing.
    if (text.isEmpty() || text == u"*")
        return;
    m_lastMessage = text;
    if (QObject* m = m_oMessage.toObject(); m && xb::hasMethod(m, u"ErrorMessage"))
        xb::callMethod(m, u"ErrorMessage", {Value(text), Value(TWMainWindowCaption())});
    else
        TWShowStopMessage(text);
}

void TWGetFilter::Store()
{
    QObject* f = filter();
    // Emptied so that a failure below reports what the filter object says and not an older
    // message.
    m_lastMessage.clear();
    if (!f || !xb::callMethod(f, u"OpenFilterTable").toBool()) {
        showFailure();
        return;
    }
    const Value params = makeParameters(4);
    // Entries 2 and 3 offer the current name and description as a start; the same entries bring
    // back what the user chose.
    TWSetParameterEntry(params, 2, Value(txtFilterName->text()));
    TWSetParameterEntry(params, 3, Value(m_cFilterDescrip));
    TWSetParameterEntry(params, 4, Value(prop(f, u"cAlias")));
    xb::tryCallMethod(f, u"DefineSavedFilterParameters", {params});
    {
        const xb::ObjectRef dialog = xb::createObject(m_cGetSavedNameClass, m_cGetSavedNameClassLibrary,
                                                      {m_oFilter, params, Value(static_cast<QObject*>(this))});
        if (!dialog)
            return;
        xb::tryCallMethod(dialog.get(), u"Show", {Value(1)});
    }
    // Still false when the dialog was cancelled; nothing has been written then.
    if (!TWParameterEntry(params, 1).toBool())
        return;
    if (StoreFilter(TWParameterEntry(params, 2), TWParameterEntry(params, 3), params)) {
        // A filter has just been stored, so there is one to retrieve; the table need not be
        // searched again.
        m_lFilters = true;
        txtFilterName->setText(m_cFilterName);
        RefreshForm();
    }
}

bool TWGetFilter::StoreFilter(const Value& tcName, const Value& tcDescrip, const Value& toParameters)
{
    QObject* f = filter();
    if (!f || !xb::callMethod(f, u"StoreFilter", {tcName, tcDescrip, toParameters}).toBool()) {
        showFailure();
        return false;
    }
    // Read back from the filter object instead of taken from the arguments, so the dialog shows
    // the name as the object holds it.
    m_cFilterName = prop(f, u"cFilterName");
    m_cFilterDescrip = prop(f, u"cFilterDescrip");
    return true;
}

// Shared by Retrieve and DeleteFilter. The chosen name is in entry 2 of the result; null stands
// for a failure, which has been reported if the table could not be opened, as well as for a
// cancelled dialog.
Value TWGetFilter::pickSavedFilter()
{
    QObject* f = filter();
    m_lastMessage.clear();
    if (!f || !xb::callMethod(f, u"OpenFilterTable").toBool()) {
        showFailure();
        return Value::null();
    }
    const Value params = makeParameters(3);
    xb::tryCallMethod(f, u"DefineSavedFilterParameters", {params});
    {
        const xb::ObjectRef dialog =
            xb::createObject(m_cGetSavedFilterClass, m_cGetSavedFilterClassLibrary, {m_oFilter, params});
        if (!dialog)
            return Value::null();
        xb::tryCallMethod(dialog.get(), u"Show", {Value(1)});
    }
    return TWParameterEntry(params, 1).toBool() ? params : Value::null();
}

void TWGetFilter::Retrieve()
{
    const Value params = pickSavedFilter();
    if (!params.toObject())
        return;
    if (RetrieveFilter(TWParameterEntry(params, 2), params)) {
        // Index 0 means no row is chosen, for a filter that brought no conditions.
        lstQuery->setListIndex(lstQuery->count() > 0 ? 1 : 0);
        txtFilterName->setText(m_cFilterName);
        RefreshForm();
    }
}

bool TWGetFilter::RetrieveFilter(const Value& tcName, const Value& toParameters)
{
    QObject* f = filter();
    // The filter object loads first, and the rows on screen are replaced after it succeeded; a
    // failed call leaves the dialog's list as it was.
    if (!f || !xb::callMethod(f, u"RetrieveFilter", {tcName, toParameters}).toBool()) {
        showFailure();
        return false;
    }
    // Both are emptied before the rebuild, because CreateQueryFromArray appends its rows and
    // numbers them from 1.
    m_aQuery.clear();
    lstQuery->clear();
    CreateQueryFromArray();
    m_cFilter = prop(f, u"cFilter");
    m_cDisplay = prop(f, u"cDisplay");
    m_cFilterName = prop(f, u"cFilterName");
    m_cFilterDescrip = prop(f, u"cFilterDescrip");
    // The state is set without a message here; OK, Count and Store depend on it as they do after
    // CreateFilter.
    m_tooLong = m_cFilter.size() > TWQuery::kMaxFilterLength;
    return true;
}

void TWGetFilter::DeleteFilter()
{
    QObject* f = filter();
    const Value params = pickSavedFilter();
    // pickSavedFilter gives null when there is no filter object, so past this test f can be used.
    if (!params.toObject())
        return;
    const Value name = TWParameterEntry(params, 2);
    // The filter object forgets its loaded name when it removes a filter;
    // the dialog keeps it unless that was the one removed.
    const QString keptName = prop(f, u"cFilterName");
    const QString keptDescrip = prop(f, u"cFilterDescrip");
    if (!xb::callMethod(f, u"DeleteFilter", {name, params}).toBool()) {
        showFailure();
        return;
    }
    // Names are compared without regard to case and outer blanks, so "Open orders" on screen
    // matches "OPEN ORDERS  " from the table.
    if (txtFilterName->text().trimmed().compare(name.toString().trimmed(), Qt::CaseInsensitive) == 0) {
        txtFilterName->clear();
        m_cFilterName.clear();
        m_cFilterDescrip.clear();
    } else {
        xb::setProperty(f, u"cFilterName", Value(keptName));
        xb::setProperty(f, u"cFilterDescrip", Value(keptDescrip));
    }
    // The one just removed may have been the last, so the table is searched again.
    m_lFilters = savedFiltersShown();
    RefreshForm();
}

void TWGetFilter::ToggleSaved()
{
    m_lExpanded = !m_lExpanded;
    applyExpanded();
    RefreshForm();
    // The next right click builds the menu with or without the saved-filter entries.
    if (QObject* menu = m_oMenu.toObject())
        xb::tryCallMethod(menu, u"ClearMenu", {});
}

void TWGetFilter::Help()
{
    QObject* f = filter();
    // Topic 0 is passed when the filter object has no HelpContextID.
    const int topic = f && xb::hasProperty(f, u"HelpContextID") ? int(xb::getProperty(f, u"HelpContextID").toInt()) : 0;
    TWShowHelp(topic);
}

void TWGetFilter::OK()
{
    // The button is disabled in this state, but OK can also be called directly, so the limit is
    // tested again.
    if (m_tooLong)
        return;
    // Set before Release, because ReleaseMembers reads it to decide between keeping and restoring
    // the filter.
    m_lOK = true;
    Release();
}

void TWGetFilter::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    // Commands are passed as text: with tcObject "oForm" the first entry becomes
    // "oForm.EditLine(.T.)". An empty condition is passed as an empty value, for an entry without
    // one.
    const auto bar = [&](const char* id, const char* english, const QString& command, const QString& disabled) {
        xb::callMethod(menu, u"AddMenuBar",
                       {Value(TWQText(id, english)), Value(tcObject + u'.' + command), Value(QString()), Value(0),
                        Value(), disabled.isEmpty() ? Value() : Value(disabled)});
    };
    // Builds the disabling condition as text, such as "!oForm.cmdEdit.Enabled". The menu entry
    // thus follows its button, and the rules in BeforeRefresh need not be repeated here.
    const auto off = [&](const char* button) { return QStringLiteral("!%1.%2.Enabled").arg(tcObject, QLatin1String(button)); };
    QObject* f = filter();
    bar("MENU_ADD_CONDITION", "Add Condition...", QStringLiteral("EditLine(.T.)"), QString());
    bar("MENU_EDIT_CONDITION", "Edit Condition...", QStringLiteral("EditLine()"), off("cmdEdit"));
    bar("MENU_DELETE_CONDITION", "Delete Condition", QStringLiteral("DeleteLine()"), off("cmdDelete"));
    bar("MENU_CLEAR_FILTER", "Clear Filter", QStringLiteral("ClearFilter()"), off("cmdClear"));
    xb::callMethod(menu, u"AddMenuSeparator");
    if (flag(f, u"lShowCountButton")) {
        bar("MENU_COUNT_RECORDS", "Count Records", QStringLiteral("Count()"), off("cmdCount"));
        xb::callMethod(menu, u"AddMenuSeparator");
    }
    // The saved-filter entries match the buttons on screen; ToggleSaved clears the built menu so
    // that this choice is made again.
    if (m_lExpanded) {
        bar("MENU_STORE_FILTER", "Store Filter...", QStringLiteral("Store()"), off("cmdStore"));
        bar("MENU_RETRIEVE_FILTER", "Retrieve Filter...", QStringLiteral("Retrieve()"), off("cmdRetrieve"));
        bar("MENU_REMOVE_FILTER", "Remove Filter...", QStringLiteral("DeleteFilter()"), off("cmdRemove"));
        xb::callMethod(menu, u"AddMenuSeparator");
    }
    bar("MENU_HELP", "Help", QStringLiteral("Help()"), QString());
}

void TWGetFilter::ReleaseMembers()
{
    if (QObject* f = filter()) {
        // m_lOK is set in OK alone within this code, so closing the dialog in another way restores
        // the filter as Cancel does.
        if (m_lOK) {
            xb::setProperty(f, u"lSaved", Value(true));
        } else {
            // Cancel: the filter object as it was when the dialog opened.
            xb::setProperty(f, u"aQuery", Value(m_aSaved->clone()));
            xb::setProperty(f, u"cFilter", Value(m_cSavedFilter));
            xb::setProperty(f, u"cDisplay", Value(m_cSavedDisplay));
            xb::setProperty(f, u"cFilterName", Value(m_cSavedFilterName));
            xb::setProperty(f, u"cFilterDescrip", Value(m_cSavedFilterDescrip));
        }
    }
    // The expanded state is kept after OK and Cancel alike, as it belongs to the window and not to
    // the filter.
    if (m_persist) {
        if (QObject* reg = m_persist->m_oRegistry.toObject())
            xb::tryCallMethod(reg, u"SetKey",
                              {Value(m_expandedKey), Value(QStringLiteral("Expanded")),
                               Value(m_lExpanded ? QStringLiteral("Y") : QStringLiteral("N"))});
        m_persist->Save();
    }
    // Lets go of the conditions, including those of deleted rows that were kept for the sake of
    // the ids.
    m_aQuery.clear();
    TWQForm::ReleaseMembers();
}

/*
 * Presents a Qt tree widget to a form as a control with keyed items, a node collection and form
 * events. The items belong to QTreeWidget; wrapper makes one TWViewItem for an item when it is
 * first needed and keeps it in m_wrappers, so Remove and Clear drop wrappers before the items they
 * point to. Qt's mouse, key, drag and edit events go through TWRunEvent to callForm, which calls a
 * form method such as TreeNodeClick if the form has one. The flags m_programmatic and m_keyMove
 * tell the signal handlers whether code or a key moved the current item.
 */
#include "twcommon/twtreeview.h"

#include "twcommon/twactivex.h"
#include "twcommon/twkeys.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyledItemDelegate>

using xb::Value;

XB_REGISTER_CLASS(TWTreeViewControl, "TWTreeview");

namespace {

// The key sits in column 0 under a role of its own, apart from the text that is shown.
constexpr int KeyRole = Qt::UserRole + 1;

// One-element array: an argument the form may change.
xb::ArrayPtr byReference(const Value& v)
{
    // The caller keeps the pointer and reads element 1 once the form's method has returned.
    auto a = xb::Array::make(1);
    a->set(1, v);
    return a;
}

int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int buttonsCode(Qt::MouseButtons b)
{
    // The codes add up: left and right held together give 3.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

// Commits a label only when the form's AfterLabelEdit lets it, with the name
// the form gave back.
class LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(TWItemViewControl* view) : QStyledItemDelegate(view), m_view(view) {}
    // Qt calls this when an edit is committed. If the form refuses, the model isn't touched and
    // the old label stays.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = m_view->itemFromIndex(index);
        // Other columns and other kinds of editor are stored the usual way, without asking the
        // form.
        if (!line || !item || index.column() != 0) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        QString text = line->text();
        if (m_view->afterLabelEdit(item, &text))
            model->setData(index, text, Qt::EditRole);
    }

protected:
    // Enter ends the edit and goes no further: not to the window's default
    // button.
    bool eventFilter(QObject* editor, QEvent* e) override
    {
        // The base filter has to run first, since it is what commits and closes the editor on
        // Enter. Returning true afterwards stops the key whatever the base answered.
        const bool handled = QStyledItemDelegate::eventFilter(editor, e);
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return handled;
    }

private:
    TWItemViewControl* m_view;
};

} // namespace

// An inch has 1440 twips, so 96 pixels per inch give 15 and 144 give 10. A resolution of zero or
// less counts as 96.
double TWTwipsPerPixel(double pixelsPerInch)
{
    return pixelsPerInch > 0 ? 1440.0 / pixelsPerInch : 15.0;
}

// --- items ---------------------------------------------------------------------------

TWViewItem::TWViewItem(TWItemViewControl* view, QTreeWidgetItem* item) : QObject(view), m_view(view), m_item(item) {}

QString TWViewItem::Key() const
{
    return m_item->data(0, KeyRole).toString();
}

QString TWViewItem::Text() const
{
    return m_item->text(0);
}

void TWViewItem::setText(const QString& t)
{
    m_item->setText(0, t);
}

bool TWViewItem::Expanded() const
{
    return m_item->isExpanded();
}

void TWViewItem::setExpanded(bool on)
{
    m_item->setExpanded(on);
}

bool TWViewItem::Selected() const
{
    // Selected means being the current item, not Qt's own selection state.
    return m_view->currentItem() == m_item;
}

void TWViewItem::setSelected(bool on)
{
    // Switching off has an effect on the current item only; otherwise it would drop the selection
    // of some other item.
    if (on)
        m_view->setCurrentItem(m_item);
    else if (m_view->currentItem() == m_item)
        m_view->setCurrentItem(nullptr);
}

bool TWViewItem::Checked() const
{
    // A partly checked box counts as unchecked.
    return m_item->checkState(0) == Qt::Checked;
}

void TWViewItem::setChecked(bool on)
{
    // Also gives the item a checkbox if it had none. A change raises itemChanged, so the form can
    // get TreeNodeCheck for a change made by code too.
    m_item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TWViewItem::setImage(const Value& v)
{
    // The value is kept besides the icon so that setImageList can look the picture up again in a
    // new list.
    m_image = v;
    m_item->setIcon(0, m_view->pictureOf(v));
}

int TWViewItem::Index() const
{
    // 1-based place among all items, in the order they show.
    int n = 0;
    // Counts in the same order as itemOf, children of collapsed items included, so Item(Index)
    // leads back to this item.
    for (QTreeWidgetItemIterator it(m_view); *it; ++it) {
        ++n;
        if (*it == m_item)
            return n;
    }
    return 0;
}

int TWViewItem::Children() const
{
    return m_item->childCount();
}

Value TWViewItem::Child() const
{
    return m_view->wrap(m_item->childCount() > 0 ? m_item->child(0) : nullptr);
}

Value TWViewItem::Next() const
{
    // A top-level item has no parent item, so its siblings are asked from the view. Past the last
    // sibling Qt returns a null pointer, which wrap turns into a null value.
    QTreeWidgetItem* p = m_item->parent();
    const int i = p ? p->indexOfChild(m_item) : m_view->indexOfTopLevelItem(m_item);
    QTreeWidgetItem* next = p ? p->child(i + 1) : m_view->topLevelItem(i + 1);
    return m_view->wrap(next);
}

Value TWViewItem::Previous() const
{
    QTreeWidgetItem* p = m_item->parent();
    const int i = p ? p->indexOfChild(m_item) : m_view->indexOfTopLevelItem(m_item);
    if (i <= 0)
        return Value::null();
    return m_view->wrap(p ? p->child(i - 1) : m_view->topLevelItem(i - 1));
}

Value TWViewItem::Parent() const
{
    return m_view->wrap(m_item->parent());
}

QString TWViewItem::SubItems(int n) const
{
    // The number is the column itself: 0 is the item's main text and the first sub-item is 1.
    return m_item->text(n);
}

void TWViewItem::SetSubItem(int n, const QString& text)
{
    // Columns are added as needed and never taken away here: sub-item 3 on a one-column view makes
    // four columns.
    if (n >= m_view->columnCount())
        m_view->setColumnCount(n + 1);
    m_item->setText(n, text);
}

// --- the shared control ---------------------------------------------------------------

TWItemViewControl::TWItemViewControl(QWidget* parent, const QString& eventPrefix)
    : QTreeWidget(parent), TWControl(this), m_prefix(eventPrefix)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // The view doesn't take ownership of a delegate; this one is freed because the view is its
    // parent.
    setItemDelegate(new LabelDelegate(this));
    setLabelEdit(0);
    setAcceptDrops(true);
    // The twips per pixel of the screen the control is made on.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 is assumed, which comes to 15 twips per pixel.
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96;
    setTwipsPerPixel(TWTwipsPerPixel(dpiX), TWTwipsPerPixel(dpiY));
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] {
        TWRunEvent(this, m_prefix + QStringLiteral("DblClick"),
                   [this] { callForm(m_prefix + QStringLiteral("DblClick"), {Value(static_cast<QObject*>(this))}); });
    });
}

// HitTest divides by both values, so neither may be 0.
void TWItemViewControl::setTwipsPerPixel(double x, double y)
{
    m_twipsX = x;
    m_twipsY = y;
}

void TWItemViewControl::setLabelEdit(int mode)
{
    m_nLabelEdit = mode;
    // In mode 0 a click on the selected item or the edit key starts an edit. In other modes it
    // takes a call such as StartLabelEdit.
    setEditTriggers(mode == 0 ? (QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed)
                              : QAbstractItemView::NoEditTriggers);
}

int TWItemViewControl::Count() const
{
    // Top-level items only; the tree has its own Count that takes in all levels.
    return topLevelItemCount();
}

void TWItemViewControl::setImageList(const Value& v)
{
    // Has to be set before the loop, because pictureOf reads it. Items that were never given an
    // image keep their icon.
    m_imageList = v;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (TWViewItem* w = wrapper(*it); w && !w->Image().isUndefined())
            (*it)->setIcon(0, pictureOf(w->Image()));
}

QIcon TWItemViewControl::pictureOf(const Value& indexOrKey) const
{
    // An image may be set before there is a list: the icon stays empty until setImageList goes
    // over the items.
    auto* images = qobject_cast<TWImageListControl*>(m_imageList.toObject());
    if (!images || indexOrKey.isUndefined() || indexOrKey.isNull())
        return QIcon();
    return images->icon(indexOrKey);
}

TWViewItem* TWItemViewControl::wrapper(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    // Asking twice gives the same object, which also holds the item's image value. The QPointer
    // turns null if the wrapper was deleted elsewhere, and a new one is then made.
    QPointer<TWViewItem>& w = m_wrappers[item];
    if (!w)
        w = new TWViewItem(const_cast<TWItemViewControl*>(this), item);
    return w;
}

Value TWItemViewControl::wrap(QTreeWidgetItem* item) const
{
    return item ? Value(static_cast<QObject*>(wrapper(item))) : Value::null();
}

QTreeWidgetItem* TWItemViewControl::itemByKey(const QString& key) const
{
    // Items without a key store an empty one, so a search for it would return the first of them.
    if (key.isEmpty())
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<TWItemViewControl*>(this)); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

// Accepts a node object, a 1-based position or a key, tried in that order. A number is always a
// position, while the text "2" is looked up as a key.
QTreeWidgetItem* TWItemViewControl::itemOf(const Value& indexOrKey) const
{
    if (auto* w = qobject_cast<TWViewItem*>(indexOrKey.toObject()))
        return w->item();
    if (indexOrKey.isNumeric()) {
        int n = int(indexOrKey.toInt());
        // For position 2 the first item lowers n to 1 and the second to 0, which is the match.
        // Zero and negative positions never reach 0 and give null.
        for (QTreeWidgetItemIterator it(const_cast<TWItemViewControl*>(this)); *it; ++it)
            if (--n == 0)
                return *it;
        return nullptr;
    }
    return itemByKey(indexOrKey.toString());
}

void TWItemViewControl::setKey(QTreeWidgetItem* item, const QString& key)
{
    // An item may be given its own key again, and any number of items may have an empty key.
    if (QTreeWidgetItem* other = itemByKey(key); other && other != item)
        throw xb::Error(35602, key, QStringLiteral("Key is not unique in collection"));
    item->setData(0, KeyRole, key);
}

QTreeWidgetItem* TWItemViewControl::newItem(QTreeWidgetItem* parentItem, int at, const QString& key, const QString& text)
{
    // Checked before the item is made, so a duplicate key leaves the tree unchanged and nothing to
    // free.
    if (!key.isEmpty() && itemByKey(key))
        throw xb::Error(35602, key, QStringLiteral("Key is not unique in collection"));
    auto* item = new QTreeWidgetItem;
    // Everything is set while the item is still outside the tree, so no itemChanged is raised and
    // the form gets no TreeNodeCheck for a new node.
    item->setData(0, KeyRole, key);
    item->setText(0, text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (m_lCheckboxes)
        item->setCheckState(0, Qt::Unchecked);
    // A negative position appends.
    if (parentItem)
        parentItem->insertChild(at < 0 ? parentItem->childCount() : at, item);
    else
        insertTopLevelItem(at < 0 ? topLevelItemCount() : at, item);
    return item;
}

Value TWItemViewControl::Item(const Value& indexOrKey)
{
    return wrap(itemOf(indexOrKey));
}

bool TWItemViewControl::Remove(const Value& indexOrKey)
{
    QTreeWidgetItem* item = itemOf(indexOrKey);
    if (!item)
        return false;
    // The wrappers of the item and of everything below it go with it.
    forgetWrappers(item);
    // Qt takes the item out of the tree and deletes its children with it, so their wrappers could
    // not be found through it afterwards.
    delete item;
    return true;
}

void TWItemViewControl::forgetWrappers(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        forgetWrappers(item->child(i));
    // An item that never had a wrapper yields a null pointer here, which is fine to delete. A
    // leftover entry could be picked up by a new item made at the same address.
    delete m_wrappers.take(item).data();
}

void TWItemViewControl::Clear()
{
    // Wrappers hold plain pointers to the items, so they go before the items do.
    for (auto& w : m_wrappers)
        delete w.data();
    m_wrappers.clear();
    clear();
}

Value TWItemViewControl::SelectedItem() const
{
    return wrap(currentItem());
}

void TWItemViewControl::setSelectedItem(const Value& v)
{
    selectProgrammatically(itemOf(v));
}

void TWItemViewControl::selectProgrammatically(QTreeWidgetItem* item)
{
    // Qt sends currentItemChanged from inside setCurrentItem, so the flag covers the handlers and
    // they don't report a click.
    m_programmatic = true;
    setCurrentItem(item);
    m_programmatic = false;
}

QPoint TWItemViewControl::controlPoint(const QPointF& viewportPoint) const
{
    // Mouse events count from the viewport, while the form expects points from the control's own
    // corner.
    return viewport()->mapTo(this, viewportPoint.toPoint());
}

Value TWItemViewControl::HitTest(double tnX, double tnY)
{
    // Twips to pixels: at 15 twips per pixel, 150 becomes 10. Where there is no item the result is
    // null.
    const QPoint control(qRound(tnX / m_twipsX), qRound(tnY / m_twipsY));
    return wrap(itemAt(viewport()->mapFrom(this, control)));
}

void TWItemViewControl::StartLabelEdit()
{
    // This goes through edit, so the form's BeforeLabelEdit is asked here too.
    if (QTreeWidgetItem* item = currentItem())
        editItem(item, 0);
}

bool TWItemViewControl::callForm(const QString& method, const QList<Value>& args, Value* result)
{
    QObject* form = TWFormOf(this);
    // Form methods are optional. When there is none, the result and any by-reference arguments
    // keep their starting values.
    if (!form || !xb::hasMethod(form, method))
        return false;
    const Value r = xb::callMethod(form, method, args);
    if (result)
        *result = r;
    return true;
}

bool TWItemViewControl::beforeLabelEdit(QTreeWidgetItem* item)
{
    const xb::ArrayPtr cancel = byReference(Value(0));
    TWRunEvent(this, QStringLiteral("BeforeLabelEdit"), [&] {
        callForm(m_prefix + QStringLiteral("BeforeLabelEdit"), {Value(cancel), wrap(item), Value(static_cast<QObject*>(this))});
    });
    // The form may answer with a logical or a number; true or anything but 0 cancels. Left alone
    // it stays 0 and the edit starts.
    const Value c = cancel->at(1);
    return !(c.isLogical() ? c.toBool() : c.toDouble() != 0);
}

bool TWItemViewControl::afterLabelEdit(QTreeWidgetItem* item, QString* newText)
{
    const xb::ArrayPtr cancel = byReference(Value(0));
    // Starts as the typed text, so a form that changes nothing accepts it as typed. On a cancel
    // newText is left as it was.
    const xb::ArrayPtr name = byReference(Value(*newText));
    TWRunEvent(this, QStringLiteral("AfterLabelEdit"), [&] {
        callForm(m_prefix + QStringLiteral("AfterLabelEdit"),
                 {Value(cancel), Value(name), wrap(item), Value(static_cast<QObject*>(this))});
    });
    const Value c = cancel->at(1);
    if (c.isLogical() ? c.toBool() : c.toDouble() != 0)
        return false;
    *newText = name->at(1).toString();
    return true;
}

bool TWItemViewControl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Qt calls this for clicks and keys that don't start an edit as well. Without the test the
    // form would be asked about each of them, and again during an edit.
    const bool starts = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (starts && index.isValid() && index.column() == 0 && state() != QAbstractItemView::EditingState) {
        QTreeWidgetItem* item = itemFromIndex(index);
        if (item && (item->flags() & Qt::ItemIsEditable) && !beforeLabelEdit(item))
            return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void TWItemViewControl::mouseDownEvent(QTreeWidgetItem*, int, int, int, int) {}

void TWItemViewControl::mousePressEvent(QMouseEvent* e)
{
    // Taken before anything else runs, since the base class or the form may scroll or change the
    // tree.
    QTreeWidgetItem* hit = itemAt(e->position().toPoint());
    const QPoint at = controlPoint(e->position());
    const int shift = TWShiftAltCtrl(e->modifiers());
    if (e->button() == Qt::RightButton) {
        // The right button selects and asks for the menu itself.
        TWRunEvent(this, QStringLiteral("MouseDown"), [&] {
            // The point is turned into twips because HitTest takes twips and converts them back.
            // The base class isn't called on this path, so selecting is left to rightButtonDown.
            const Value found = HitTest(at.x() * m_twipsX, at.y() * m_twipsY);
            rightButtonDown(itemOf(found));
            mouseDownEvent(itemOf(found), 2, shift, at.x(), at.y());
        });
        e->accept();
        return;
    }
    m_pressedItem = hit;
    QTreeWidget::mousePressEvent(e);
    // Runs after Qt has handled the press, so the form already sees the new current item. For
    // these buttons the form gets a null node.
    TWRunEvent(this, QStringLiteral("MouseDown"), [&] { mouseDownEvent(nullptr, buttonCode(e->button()), shift, at.x(), at.y()); });
}

void TWItemViewControl::mouseReleaseEvent(QMouseEvent* e)
{
    QTreeWidget::mouseReleaseEvent(e);
    QTreeWidgetItem* hit = itemAt(e->position().toPoint());
    // A click needs press and release of the left button on the same item; letting go over another
    // one raises nothing.
    if (e->button() == Qt::LeftButton && hit && hit == m_pressedItem)
        TWRunEvent(this, QStringLiteral("Click"), [&] { itemClickEvent(hit); });
    m_pressedItem = nullptr;
}

void TWItemViewControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Kept from the base class, so two quick right clicks don't raise DblClick.
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

void TWItemViewControl::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    // The mouse's menu comes with the right button; the keyboard's here.
    if (e->reason() == QContextMenuEvent::Keyboard)
        TWRunEvent(this, QStringLiteral("MouseDown"), [this] { rightButtonDown(currentItem()); });
}

// --- the tree ------------------------------------------------------------------------------

TWTreeNodes::TWTreeNodes(TWTreeViewControl* tree) : QObject(tree), m_tree(tree) {}

int TWTreeNodes::Count() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        ++n;
    return n;
}

Value TWTreeNodes::Add(const Value& relative, const Value& relationship, const Value& key, const Value& text,
                       const Value& image, const Value& selectedImage)
{
    Q_UNUSED(selectedImage);
    // An undefined, null, empty or logical argument counts as left out. Any other value has to
    // name an existing node, or error 35601 is raised.
    QTreeWidgetItem* rel = (relative.isUndefined() || relative.isNull() || relative.isEmpty() || relative.isLogical())
        ? nullptr
        : m_tree->itemOf(relative);
    if (!rel && !(relative.isUndefined() || relative.isNull() || relative.isEmpty() || relative.isLogical()))
        throw xb::Error(35601, relative.toString(), QStringLiteral("Element not found"));
    // The default is the last child of the relative node, or the last top-level node if there is
    // none.
    const int how = relationship.isNumeric() ? int(relationship.toInt()) : (rel ? 4 : 1);
    const QString k = key.isText() ? key.toString() : QString();
    const QString t = text.isText() ? text.toString() : text.isNumeric() ? QString::number(text.toDouble()) : QString();
    QTreeWidgetItem* item = nullptr;
    if (!rel) {
        item = m_tree->newItem(nullptr, how == 0 ? 0 : -1, k, t);
    } else if (how == 4) {
        item = m_tree->newItem(rel, -1, k, t);
    } else {
        QTreeWidgetItem* p = rel->parent();
        const int i = p ? p->indexOfChild(rel) : m_tree->indexOfTopLevelItem(rel);
        // 0 is first, 1 last, 2 after and anything else before the relative node. With siblings A,
        // B, C and B at index 1, after gives 2, between B and C; before gives 1 and moves B along.
        const int at = how == 0 ? 0 : how == 1 ? -1 : how == 2 ? i + 1 : i;
        item = m_tree->newItem(p, at, k, t);
    }
    TWViewItem* node = m_tree->wrapper(item);
    if (!image.isUndefined() && !image.isLogical())
        node->setImage(image);
    return Value(static_cast<QObject*>(node));
}

Value TWTreeNodes::Item(const Value& indexOrKey)
{
    return m_tree->Item(indexOrKey);
}

bool TWTreeNodes::Remove(const Value& indexOrKey)
{
    return m_tree->Remove(indexOrKey);
}

void TWTreeNodes::Clear()
{
    m_tree->Clear();
}

TWTreeViewControl::TWTreeViewControl(QWidget* parent) : TWItemViewControl(parent, QStringLiteral("Tree"))
{
    m_cOleClass = QStringLiteral("COMCTL.TreeCtrl");
    m_nodes = new TWTreeNodes(this);
    TWSetAccessibleName(this, QStringLiteral("Tree"));
    auto self = [this] { return Value(static_cast<QObject*>(this)); };
    connect(this, &QTreeWidget::itemExpanded, this, [this, self](QTreeWidgetItem* item) {
        TWRunEvent(this, QStringLiteral("Expand"), [&] { callForm(QStringLiteral("TreeExpand"), {wrap(item), self()}); });
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this, self](QTreeWidgetItem* item) {
        TWRunEvent(this, QStringLiteral("Collapse"), [&] { callForm(QStringLiteral("TreeCollapse"), {wrap(item), self()}); });
    });
    connect(this, &QTreeWidget::itemChanged, this, [this, self](QTreeWidgetItem* item, int column) {
        if (column == 0 && m_lCheckboxes && !m_programmatic)
            TWRunEvent(this, QStringLiteral("NodeCheck"), [&] { callForm(QStringLiteral("TreeNodeCheck"), {wrap(item), self()}); });
    });
    // Moving with the keys selects a node as a click does.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // The flag is set only while the base class handles a key. A mouse click also changes the
        // current item but is reported on release, so it would otherwise arrive twice.
        if (m_keyMove && current && !m_programmatic)
            TWRunEvent(this, QStringLiteral("NodeClick"), [&] { itemClickEvent(current); });
    });
}

int TWTreeViewControl::Count() const
{
    return m_nodes->Count();
}

void TWTreeViewControl::itemClickEvent(QTreeWidgetItem* item)
{
    callForm(QStringLiteral("TreeNodeClick"), {wrap(item), Value(static_cast<QObject*>(this))});
}

void TWTreeViewControl::rightButtonDown(QTreeWidgetItem* hit)
{
    // A right click on the node that is already current only asks for the menu. For another node
    // the signal handler is kept quiet and the click is reported here, once.
    if (hit && hit != currentItem()) {
        selectProgrammatically(hit);
        itemClickEvent(hit);
    }
    if (QObject* form = TWFormOf(this); form && xb::hasMethod(form, u"ShowMenu"))
        xb::callMethod(form, u"ShowMenu");
}

void TWTreeViewControl::mouseDownEvent(QTreeWidgetItem* hit, int button, int shift, int x, int y)
{
    callForm(QStringLiteral("TreeMouseDown"),
             {wrap(hit), Value(button), Value(shift), Value(x), Value(y), Value(static_cast<QObject*>(this))});
}

void TWTreeViewControl::keyPressEvent(QKeyEvent* e)
{
    const int code = TWVirtualKeyCode(e->key());
    QObject* form = TWFormOf(this);
    // Keys without a code are not offered to the form and go straight to the base class.
    if (code != 0 && form && xb::hasMethod(form, u"TreeKeyPress")) {
        // Only a change to 0 matters: with any other value the original key event goes on, not the
        // one the form put in.
        const xb::ArrayPtr key = byReference(Value(code));
        TWRunEvent(this, QStringLiteral("KeyDown"), [&] {
            callForm(QStringLiteral("TreeKeyPress"),
                     {Value(key), Value(TWShiftAltCtrl(e->modifiers())), Value(static_cast<QObject*>(this))});
        });
        // A key the form cleared does nothing more.
        if (key->at(1).toDouble() == 0) {
            e->accept();
            return;
        }
    }
    m_keyMove = true;
    TWItemViewControl::keyPressEvent(e);
    m_keyMove = false;
}

void TWTreeViewControl::mouseMoveEvent(QMouseEvent* e)
{
    TWItemViewControl::mouseMoveEvent(e);
    const QPoint at = controlPoint(e->position());
    TWRunEvent(this, QStringLiteral("MouseMove"), [&] {
        callForm(QStringLiteral("TreeMouseMove"), {Value(buttonsCode(e->buttons())), Value(TWShiftAltCtrl(e->modifiers())),
                                                   Value(at.x()), Value(at.y()), Value(static_cast<QObject*>(this))});
    });
}

bool TWTreeViewControl::dragEvent(QEvent* e, const QPoint& offset)
{
    // True means handled; for any event other than a drag the callers go on to their base class.
    const QEvent::Type t = e->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop && t != QEvent::DragLeave)
        return false;
    const Value tree(static_cast<QObject*>(this));
    // Has to come before the cast below: a leave event is no QDropEvent and has neither point nor
    // source. The form gets a null source and state 1.
    if (t == QEvent::DragLeave) {
        TWRunEvent(this, QStringLiteral("DragOver"), [&] {
            callForm(QStringLiteral("TreeDragOver"), {Value::null(), Value(0), Value(0), Value(1), tree});
        });
        return true;
    }
    auto* d = static_cast<QDropEvent*>(e);
    // Points relative to the control: its own top left is (0, 0).
    const QPoint at = d->position().toPoint() + offset;
    // A drag that comes from another application has no source widget, so the form gets null.
    const Value source = d->source() ? Value(d->source()) : Value::null();
    if (t == QEvent::Drop) {
        TWRunEvent(this, QStringLiteral("DragDrop"), [&] {
            callForm(QStringLiteral("TreeDragDrop"), {source, Value(at.x()), Value(at.y()), tree});
        });
    } else {
        TWRunEvent(this, QStringLiteral("DragOver"), [&] {
            // The state is 0 on entering and 2 while moving over the control.
            callForm(QStringLiteral("TreeDragOver"),
                     {source, Value(at.x()), Value(at.y()), Value(t == QEvent::DragEnter ? 0 : 2), tree});
        });
    }
    // Accepted whatever the form did. Qt delivers no drop to a widget that didn't accept the drag.
    d->acceptProposedAction();
    return true;
}

bool TWTreeViewControl::viewportEvent(QEvent* e)
{
    // Points of viewport events count from the viewport, so its position is added: with the
    // viewport at (1, 1), point (5, 5) becomes (6, 6).
    if (dragEvent(e, viewport()->pos()))
        return true;
    return TWItemViewControl::viewportEvent(e);
}

bool TWTreeViewControl::event(QEvent* e)
{
    // Events sent to the control itself already count from its corner and need no offset.
    if (dragEvent(e, QPoint()))
        return true;
    return TWItemViewControl::event(e);
}

// Finds the lowest node showing under the given one. If A is open with B and C, and C is open with
// D, the search goes from A to C to D and returns D.
Value TWTreeViewControl::FindLastNode(const Value& toNode)
{
    QTreeWidgetItem* node = itemOf(toNode);
    if (!node)
        return Value::null();
    // A collapsed node ends the search even if it has children, because they don't show.
    if (!node->isExpanded() || node->childCount() == 0)
        return wrap(node);
    // The first child's last sibling, followed down again.
    QTreeWidgetItem* last = node->child(node->childCount() - 1);
    return FindLastNode(wrap(last));
}

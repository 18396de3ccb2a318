/*
 * Runs the five-step cross-tab wizard, whose layout step sorts the selected fields into row,
 * column and data lists by dragging. XTabDrag turns a list's mouse events into acceptsDrop and
 * drop calls on the wizard, and drop hands the work to the target role list's DragDrop. Adding or
 * removing a row there makes the wizard rebuild the shared m_oXTabFieldsCollection from the three
 * lists. The available list shows the fields missing from that collection, so it is refilled after
 * the rebuild. A field's m_nGroup stores its role, from which SetupListBox reloads the lists.
 */
#include "twreports/twrxtabwizard.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrdataengine.h"
#include "twreports/twrengine.h"
#include "twreports/twrfieldpage.h"
#include "twreports/twrfields.h"
#include "twreports/twrfilterpage.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrxtabfieldprops.h"

#include "twcommon/twfont.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

using twreports::caption;
using twreports::named;
using xb::Value;

TW_REGISTER_FORM(TWRXTabWizard, "TWRXTab");

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}

// Captions and list names are compared without regard to case throughout the wizard.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The drag of the layout step, the same for the available list and the
// role lists: a press notes the point, a move of more than the threshold
// with the left button down starts dragging, the cursor tells whether the
// list under the pointer takes the field, and the release drops it there.
class XTabDrag : public QObject {
public:
    XTabDrag(TWRXTabWizard* wizard, TWListBox* list) : QObject(list), m_wizard(wizard), m_list(list)
    {
        // Qt delivers a list's mouse events to its viewport, so the filter sits there. The list
        // owns the filter object, which goes away with it.
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                m_wizard->m_nMouseX = int(m->position().x());
                m_wizard->m_nMouseY = int(m->position().y());
                m_pressed = true;
            }
            // The press still reaches the list, which makes the pressed row current and selected.
            // That row is what the drop later reads as the dragged field.
            return false;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!m_pressed || !(m->buttons() & Qt::LeftButton))
                return false;
            if (!m_dragging) {
                // The distance is measured on each axis alone. A move of exactly the threshold on
                // both axes does not start a drag, one pixel more on either axis does.
                const int dx = std::abs(int(m->position().x()) - m_wizard->m_nMouseX);
                const int dy = std::abs(int(m->position().y()) - m_wizard->m_nMouseY);
                // The available list starts a drag only when it has entries.
                if ((dx <= m_wizard->m_nDragThreshold && dy <= m_wizard->m_nDragThreshold) || m_list->count() == 0)
                    return false;
                m_dragging = true;
                // Pushes one override cursor per drag. Later moves only replace it, and the
                // release pops it once, so the pushes and pops must stay paired or the cursor
                // sticks for the whole application.
                QApplication::setOverrideCursor(Qt::DragMoveCursor);
            }
            // Moves keep arriving at the list where the button went down, so the target has to be
            // looked up from the global position.
            QWidget* under = QApplication::widgetAt(m->globalPosition().toPoint());
            QApplication::changeOverrideCursor(m_wizard->acceptsDrop(m_list, under) ? Qt::DragMoveCursor
                                                                                    : Qt::ForbiddenCursor);
            return true; // the row under the pointer stays as it is
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const bool was = m_dragging;
            m_pressed = m_dragging = false;
            // A release without a drag is an ordinary click and is left to the list.
            if (!was)
                return false;
            QApplication::restoreOverrideCursor();
            m_wizard->drop(m_list, QApplication::widgetAt(m->globalPosition().toPoint()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    TWRXTabWizard* m_wizard;
    TWListBox* m_list;
    bool m_pressed = false;
    bool m_dragging = false;
};

// The list a widget under the pointer belongs to.
TWListBox* listOf(QWidget* w)
{
    // The widget under the pointer is usually a list's viewport, so the search climbs through the
    // parents. A null widget, as when the pointer is outside the application, gives null.
    for (; w; w = w->parentWidget())
        if (auto* l = qobject_cast<TWListBox*>(w))
            return l;
    return nullptr;
}

} // namespace

// ---- the role lists ----

TWRXTabField::TWRXTabField(TWRXTabWizard* wizard, const QString& name, const QString& property, int group,
                           QWidget* parent)
    : TWListBox(parent), m_cAssignedFormProperty(property), m_nGroup(group), m_wizard(wizard)
{
    setObjectName(name);
    m_lRequeryOnInit = false;
    setToolTip(text("STR_XTAB_FIELD_TOOLTIP", "Double-click to display the Properties dialog for the selected field"));
    setStatusTip(QStringLiteral("Double-click to display the Properties dialog for the selected field"));
}

// The group numbers are the roles: 2 for rows, 3 for the column and 0 for data, as the wizard's
// constructor passes them. The key goes to the properties dialog as the field's type.
QString TWRXTabField::roleKey() const
{
    return m_nGroup == 2 ? QStringLiteral("STR_ROW") : m_nGroup == 3 ? QStringLiteral("STR_COLUMN") : QStringLiteral("STR_DATA");
}

QStringList TWRXTabField::captions() const
{
    QStringList out;
    for (const Row& r : m_rows)
        out << r.caption;
    return out;
}

// Rows are counted from 1 here while m_rows starts at 0, so row 1 is m_rows[0]. Row 0, or one past
// the end, gives null.
TWRField* TWRXTabField::fieldAt(int row) const
{
    return row >= 1 && row <= m_rows.size() ? qobject_cast<TWRField*>(m_rows[row - 1].field.toObject()) : nullptr;
}

// Being current is not enough: redisplay restores the current row without selecting it, and such a
// row must not count as the user's choice.
TWRField* TWRXTabField::selectedField() const
{
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() ? fieldAt(currentRow() + 1) : nullptr;
}

// Rebuilds the visible items from m_rows and sets m_nCount, which the role checks rely on, so it
// has to follow each change of m_rows. The old current row comes back unselected, and only if it
// still exists: with row index 2 current and two rows left, it is not restored.
void TWRXTabField::redisplay()
{
    const int keep = currentRow();
    clear();
    for (const Row& r : m_rows)
        addItem(r.caption);
    m_nCount = int(m_rows.size());
    if (keep >= 0 && keep < count())
        setCurrentRow(keep, QItemSelectionModel::NoUpdate);
}

// Reloads the list from the wizard's field collection by taking the fields whose m_nGroup is this
// list's role. It does not rebuild the cross-tab collection; callers that need that call the
// wizard's FillXTabCollection afterwards.
void TWRXTabField::SetupListBox()
{
    m_rows.clear();
    if (TWRFieldCollection* f = m_wizard->fields())
        for (int i = 1; i <= f->Count(); ++i)
            if (auto* field = f->item<TWRField>(i); field && field->m_nGroup == m_nGroup)
                m_rows.append({m_wizard->dictionaryCaption(field), Value(static_cast<QObject*>(field)), field->m_nOrder});
    // Fields with equal order numbers keep the sequence they have in the field collection.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    redisplay();
}

// Appends the field at the end and gives it this list's role. The rebuild that follows renumbers
// the placed fields, so the order number stored in the new row is only provisional.
void TWRXTabField::AddToListArray(const Value& toField)
{
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f)
        return;
    m_rows.append({m_wizard->dictionaryCaption(f), toField, f->m_nOrder});
    f->m_nGroup = m_nGroup;
    redisplay();
    m_wizard->FillXTabCollection();
}

// Numbers this list's fields from tnOrder and returns the next free number for the following list.
// With two rows, one column and one data field, the calls return 3, 4 and 5. An empty list returns
// tnOrder unchanged.
int TWRXTabField::FillXTabCollection(const Value& toFieldsCollection, int tnOrder)
{
    auto* c = qobject_cast<TWRFieldCollection*>(toFieldsCollection.toObject());
    for (const Row& r : m_rows)
        if (auto* f = qobject_cast<TWRField*>(r.field.toObject()); f && c) {
            f->m_nOrder = tnOrder++;
            c->AddItem(r.field, Value(f->get_cFieldName()));
        }
    return tnOrder;
}

// Takes out the first row with this caption. Its field stays in the wizard's field collection with
// group -1, which no role list loads, and so can be offered again. The available list is not
// touched here; callers refill it when the field goes back there.
void TWRXTabField::RemoveItemFromList(const QString& tcItem)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!same(m_rows[i].caption, tcItem))
            continue;
        // A field a drop has just given another list keeps that role.
        if (auto* f = qobject_cast<TWRField*>(m_rows[i].field.toObject()); f && f->m_nGroup == m_nGroup)
            f->m_nGroup = -1;
        m_rows.removeAt(i);
        break;
    }
    redisplay();
    m_wizard->FillXTabCollection();
}

// The column list takes a single field, so it only checks that it is empty. The other lists need a
// selected row in the source and refuse a caption they already show. A list therefore also refuses
// its own rows, which makes a drop on the starting list harmless.
bool TWRXTabField::AllowAdd(const Value& toSource)
{
    if (m_nGroup == 3)
        return m_nCount == 0;
    auto* source = qobject_cast<QListWidget*>(toSource.toObject());
    const QListWidgetItem* it = source ? source->currentItem() : nullptr;
    if (!it || !it->isSelected())
        return false;
    const QStringList shown = captions();
    return std::none_of(shown.begin(), shown.end(), [&](const QString& c) { return same(c, it->text()); });
}

// Applies the defaults of the new role. It runs after DragDrop has reset the field type and total
// type, so a change made here is an exception to that reset value.
void TWRXTabField::AdjustField(const Value& toField)
{
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f)
        return;
    const QString type = f->get_cFieldType().trimmed().toUpper();
    switch (m_nGroup) {
    case 2: {
        // Rows keep the alignment the dictionary gives the field; the other two roles set a fixed
        // one.
        const Value dictionary = m_wizard->dictionaryField(f);
        if (auto* d = qobject_cast<TWRField*>(dictionary.toObject()))
            f->m_nFontAlign = d->m_nFontAlign;
        break;
    }
    case 3:
        f->m_nFontAlign = 1;
        if (type == u"D" || type == u"T")
            f->set_cTotalType(QStringLiteral("N"));
        break;
    default:
        // A value that is not numeric cannot be summed, so its total type becomes C and its
        // caption the word for a count. The role lists go on showing the dictionary's caption,
        // which this does not change.
        if (!TWRWizardNew::isNumericType(type)) {
            f->set_cTotalType(QStringLiteral("C"));
            f->set_cCaption(text("STR_COUNT", "Count"));
        }
        f->m_nFontAlign = 1;
        break;
    }
}

// Moves the source's selected field into this list. The source must be the available list or a
// role list, and AllowAdd is asked again because the cursor shown during the drag blocks nothing.
void TWRXTabField::DragDrop(const Value& toSource)
{
    auto* source = qobject_cast<TWListBox*>(toSource.toObject());
    if (!source || (source != m_wizard->lstFields && !qobject_cast<TWRXTabField*>(source)) || !AllowAdd(toSource))
        return;
    const QListWidgetItem* it = source->currentItem();
    if (!it || !it->isSelected() || it->text().isEmpty())
        return;
    // Copied because the source's items are deleted when that list is refilled, while the text is
    // still needed to find the row to remove.
    const QString shown = it->text();
    // Items of the available list carry their field as item data, put there by refillAvailable. A
    // role list finds it through m_rows instead.
    const Value field = source == m_wizard->lstFields ? it->data(Qt::UserRole).value<Value>()
                                                      : Value(static_cast<QObject*>(
                                                            static_cast<TWRXTabField*>(source)->selectedField()));
    auto* f = qobject_cast<TWRField*>(field.toObject());
    if (!f)
        return;
    const Value dictionary = m_wizard->dictionaryField(f);
    // The type starts again from the dictionary, where a non-blank output type wins over the field
    // type. AdjustField then judges the field by this type.
    if (auto* d = qobject_cast<TWRField*>(dictionary.toObject()))
        f->set_cFieldType(d->m_cOutputType.trimmed().isEmpty() ? d->get_cFieldType() : d->m_cOutputType);
    // Nothing of the former role carries over.
    f->set_cTotalType(QStringLiteral("S"));
    // The field joins this list before it leaves the other one. Its group is then already the new
    // role, and RemoveItemFromList sees that and does not reset it to -1.
    AddToListArray(field);
    AdjustField(field);
    if (auto* from = qobject_cast<TWRXTabField*>(source))
        from->RemoveItemFromList(shown);
    else
        m_wizard->refillAvailable();
}

void TWRXTabField::DblClick()
{
    if (TWRField* f = selectedField())
        m_wizard->ShowFieldProperties(Value(static_cast<QObject*>(f)), roleKey());
}

void TWRXTabField::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The base class handles the event first. The check for an item under the pointer then keeps a
    // double-click on the empty area from opening the properties of a row selected earlier.
    TWListBox::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
        DblClick();
}

void TWRXTabField::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    // The menu receives its command as text: for a tcObject of "lstRow" it is "lstRow.DblClick()",
    // the same path as a double-click.
    if (QObject* menu = toMenu.toObject())
        xb::callMethod(menu, u"AddMenuBar",
                       {Value(text("CMD_CAP_FIELD_PROPERTIES", "P\\<roperties...")), Value(tcObject + QStringLiteral(".DblClick()"))});
}

bool TWRXTabField::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Plain Delete counts as handled even when no row is selected. The row is removed first, since
    // the refill offers only fields that have left the cross-tab collection.
    if (tnKeyCode == twkey::Delete && tnShiftAltCtrl == 0) {
        const QListWidgetItem* it = currentItem();
        if (it && it->isSelected()) {
            RemoveItemFromList(it->text());
            m_wizard->refillAvailable();
        }
        return true;
    }
    return false;
}

void TWRXTabField::focusInEvent(QFocusEvent* e)
{
    TWListBox::focusInEvent(e);
    // Gaining focus makes this the list the properties button acts on and clears the selection in
    // the other role lists.
    m_wizard->SelectField(objectName());
}

// ---- the wizard ----

TWRXTabWizard::TWRXTabWizard(QWidget* parent) : TWRWizardNew(5, parent)
{
    setObjectName(QStringLiteral("TWRXTabWizard"));
    setWindowTitle(text("FRM_CAP_REPORT_WIZARD", "Report Wizard"));
    setMinimumSize(600, 380);
    m_cRegistryKey = QStringLiteral("CrossTabWizard");
    m_cDefaultReportClass = QStringLiteral("TWReportXTab");
    m_cDefaultReportLibrary = QStringLiteral("TWRXTab");
    m_cFieldPropertiesClass = QStringLiteral("TWRXTabFieldProperties");
    m_cFieldPropertiesLibrary = QStringLiteral("TWRXTab");
    m_cRepType = QStringLiteral("X");
    m_lAllowSort = false;

    oInformationPage = makeInformationStep(1);
    // Step 2: options; there is no sort permission and no summary here.
    {
        TWPage* page = pgfWizard->stepPage(2);
        auto* g = new QGridLayout(page);
        const OptionControls& c = makeOptionControls(page, "chkAllowEditOrDelete");
        chkAllowFilter = c.allowFilter;
        chkPublic = c.isPublic;
        chkAllowEditOrDelete = c.allowEditOrDelete;
        cntFont = c.font;
        oReportOptions = c.options;
        g->addWidget(chkAllowFilter, 0, 0);
        g->addWidget(chkPublic, 1, 0);
        g->addWidget(chkAllowEditOrDelete, 2, 0);
        g->addWidget(cntFont, 0, 1, 2, 1, Qt::AlignTop | Qt::AlignRight);
        g->addWidget(oReportOptions, 3, 0, 1, 2);
        g->setRowStretch(4, 1);
    }
    // Step 3: fields, without field properties.
    {
        TWPage* page = pgfWizard->stepPage(3);
        auto* g = new QGridLayout(page);
        lblFieldsDescription = stepLabel(page, "lblFieldsDescription", "LBL_CAP_XTAB_FIELDS_DESCRIP",
                                         "Select the fields you want to appear in the report.");
        oFieldPage = new TWRFieldAndTablePage(page);
        oFieldPage->setObjectName(QStringLiteral("oFieldPage"));
        oFieldPage->m_lDisplayPropertiesButton = false;
        g->addWidget(lblFieldsDescription, 0, 0);
        g->addWidget(oFieldPage, 1, 0);
        g->setRowStretch(1, 1);
    }
    // Step 4: the layout.
    {
        TWPage* page = pgfWizard->stepPage(4);
        auto* g = new QGridLayout(page);
        lblFields = stepLabel(page, "lblFields", "LBL_CAP_XTAB_DRAG_FIELDS",
                              "Drag fields from the list on the left to the appropriate place on the right.");
        lblAvailable = named<TWLabel>(page, "lblAvailable", caption("LBL_CAP_AVAILABLE_ALL", "Available fields"));
        lstFields = named<TWListBox>(page, "lstFields");
        lstFields->m_lRequeryOnInit = false;
        lstFields->setAccessibleName(QString(lblAvailable->text()).remove(u'&'));
        lblAvailable->setBuddy(lstFields);
        shpFields = new QFrame(page);
        shpFields->setObjectName(QStringLiteral("shpFields"));
        shpFields->setFrameShape(QFrame::StyledPanel);
        auto* roles = new QGridLayout(shpFields);
        lstRow = new TWRXTabField(this, QStringLiteral("lstRow"), QStringLiteral("oRow"), 2, shpFields);
        lstColumn = new TWRXTabField(this, QStringLiteral("lstColumn"), QStringLiteral("oColumn"), 3, shpFields);
        lstData = new TWRXTabField(this, QStringLiteral("lstData"), QStringLiteral("oDataList"), 0, shpFields);
        lblRow = named<TWLabel>(shpFields, "lblRow", caption("STR_ROW", "Row"));
        lblColumn = named<TWLabel>(shpFields, "lblColumn", caption("STR_COLUMN", "Column"));
        lblData = named<TWLabel>(shpFields, "lblData", caption("STR_DATA", "Data"));
        const std::pair<TWLabel*, TWRXTabField*> pairs[] = {{lblRow, lstRow}, {lblColumn, lstColumn}, {lblData, lstData}};
        for (const auto& [label, list] : pairs) {
            label->setBuddy(list);
            list->setAccessibleName(QString(label->text()).remove(u'&'));
        }
        // Column above data on the right, rows on the left: the shape of the
        // report itself.
        roles->addWidget(lblColumn, 0, 1);
        roles->addWidget(lstColumn, 1, 1);
        roles->addWidget(lblRow, 2, 0);
        roles->addWidget(lstRow, 3, 0);
        roles->addWidget(lblData, 2, 1);
        roles->addWidget(lstData, 3, 1);
        roles->setRowStretch(3, 2);
        roles->setRowStretch(1, 1);
        cmdFieldProperties = named<TWWizardCommandButton>(
            page, "cmdFieldProperties", caption("CMD_CAP_FIELD_PROPERTIES", "P\\<roperties..."));
        // The button works on the role list that had focus last, remembered by name in
        // m_cXTabField, because a click may move the focus to the button itself. Without a
        // selected row nothing opens.
        cmdFieldProperties->onClick = [this] {
            TWRXTabField* list = roleList(m_cXTabField);
            if (TWRField* f = list ? list->selectedField() : nullptr)
                ShowFieldProperties(Value(static_cast<QObject*>(f)), list->roleKey());
        };
        // Enabled as soon as the remembered list has rows, selected or not. Before a role list has
        // had focus there is no list and the button is off.
        cmdFieldProperties->onRefresh = [this] {
            const TWRXTabField* list = roleList(m_cXTabField);
            cmdFieldProperties->setEnabled(list && list->m_nCount > 0);
        };
        g->addWidget(lblFields, 0, 0, 1, 2);
        g->addWidget(lblAvailable, 1, 0);
        g->addWidget(lstFields, 2, 0);
        g->addWidget(shpFields, 1, 1, 2, 1);
        g->addWidget(cmdFieldProperties, 3, 1, Qt::AlignHCenter);
        g->setRowStretch(2, 1);
        g->setColumnStretch(0, 2);
        g->setColumnStretch(1, 3);
        // The casts give the braced list one element type. Each filter belongs to its list, so no
        // pointer to it is kept.
        for (TWListBox* l : {lstFields, static_cast<TWListBox*>(lstRow), static_cast<TWListBox*>(lstColumn),
                             static_cast<TWListBox*>(lstData)})
            new XTabDrag(this, l);
    }
    oFilterPage = makeFilterStep(5, &lblFilter);
    // A preview needs at least one field in each of the three roles.
    cmdPreview->onRefresh = [this] { cmdPreview->setEnabled(rolesFilled()); };
}

Value TWRXTabWizard::fieldPageObject() const
{
    return Value(static_cast<QObject*>(oFieldPage));
}

TWRXTabField* TWRXTabWizard::roleList(const QString& name) const
{
    for (TWRXTabField* l : {lstRow, lstColumn, lstData})
        if (same(l->objectName(), name))
            return l;
    return nullptr;
}

TWRFieldCollection* TWRXTabWizard::xtabFields() const
{
    return qobject_cast<TWRFieldCollection*>(m_oXTabFieldsCollection.toObject());
}

int TWRXTabWizard::selectedFieldCount() const
{
    return fields() ? fields()->Count() : 0;
}

bool TWRXTabWizard::rolesFilled() const
{
    return lstRow->m_nCount > 0 && lstColumn->m_nCount > 0 && lstData->m_nCount > 0;
}

// Looks up the dictionary's entry by field name. Callers keep the returned Value in a variable
// while they use the field inside it, since the Value is what holds the entry.
Value TWRXTabWizard::dictionaryField(const TWRField* field) const
{
    QObject* dict = dictionaryFields();
    return dict && field ? xb::callMethod(dict, u"Item", {Value(field->get_cFieldName())}) : Value::null();
}

// Prefers the dictionary's caption and falls back to the field's own when there is no entry. A
// field recaptioned as a count thus keeps its familiar name in the lists, and removal by caption
// still finds it.
QString TWRXTabWizard::dictionaryCaption(const TWRField* field) const
{
    QObject* dict = dictionaryFields();
    // The value holds the item the dictionary hands out.
    const Value held = dict ? xb::callMethod(dict, u"Item", {Value(field->get_cFieldName())}) : Value::null();
    if (auto* d = qobject_cast<TWRField*>(held.toObject()))
        return d->get_cCaption();
    return field->get_cCaption();
}

bool TWRXTabWizard::Init()
{
    // The cross-tab field list, of the report engine's field collection
    // class; the owner is known before the base's start-up runs.
    const QList<Value>& args = creationArguments();
    m_oWizardObject = args.size() > 1 ? args[1] : Value::null();
    // Created before the base class starts, since FillXTabCollection does nothing while there is
    // no collection.
    m_oXTabFieldsCollection = Value(newFieldCollection());
    if (!TWRWizardNew::Init())
        return false;
    refreshPageControls();
    return true;
}

// The base class runs first, and the title and report type are then set again for a cross-tab. The
// role lists load from the groups stored in the fields, so an existing report opens with its
// layout, and the collection is built from them last.
void TWRXTabWizard::SetNewWizardProperties(const QString& tcMode, const Value& toWizardForm)
{
    TWRWizardNew::SetNewWizardProperties(tcMode, toWizardForm);
    setWindowTitle(text("FRM_CAP_REPORT_WIZARD", "Report Wizard"));
    m_cRepType = QStringLiteral("X");
    // A new report gets the ALIGNFIX keyword. Otherwise the keywords stay as they are and the sort
    // permission comes from the owner, false if it has none.
    if (isNewMode())
        m_cReportProp = TWRWithKeyword(m_cReportProp, QStringLiteral("ALIGNFIX"), true);
    else
        m_lAllowSort = ownerValue("lAllowSort", Value(false)).toBool();
    for (TWRXTabField* l : {lstRow, lstColumn, lstData})
        l->SetupListBox();
    FillXTabCollection();
}

void TWRXTabWizard::Show(int tnStyle)
{
    showTitled(text("FRM_CAP_XTAB_WIZARD", "Cross-Tab Report Wizard"), tnStyle);
}

void TWRXTabWizard::SetupSteps()
{
    setStep(1, text("STR_WIZARD_XTAB_STEP_1", "Report Information"),
            Value(QStringLiteral("!EMPTY(thisform.cReportName) AND !EMPTY(thisform.cGroupName) AND "
                                 "(!thisform.lUseDataGroups OR !EMPTY(thisform.cDataGroup))")),
            Value(true), helpId(QStringLiteral("CROSSTAB WIZARD STEP 1")));
    setStep(2, text("STR_WIZARD_XTAB_STEP_2", "Options"), Value(true), Value(true),
            helpId(QStringLiteral("CROSSTAB WIZARD STEP 2")));
    // The condition holds from three selected fields on, the least that can give each role one.
    // Whether they have really been placed is the condition of step 4.
    setStep(3, text("STR_WIZARD_XTAB_STEP_3", "Fields"), Value(QStringLiteral("thisform.nSelectedFields > 2")),
            Value(true), helpId(QStringLiteral("CROSSTAB WIZARD STEP 3")));
    setStep(4, text("STR_WIZARD_XTAB_STEP_4", "Layout"), Value(QStringLiteral("thisform.lRolesFilled")), Value(true),
            helpId(QStringLiteral("CROSSTAB WIZARD STEP 4")));
    setStep(5, text("STR_WIZARD_XTAB_STEP_5", "Filter"), Value(true), Value(true),
            helpId(QStringLiteral("CROSSTAB WIZARD STEP 5")));
}

// A refused information step returns before the base class hears that the step is done. For the
// layout step the field data is set up first, from the roles just assigned.
bool TWRXTabWizard::StepDone(int tnStep)
{
    if (tnStep == 1) {
        if (!leaveInformationStep())
            return false;
    } else if (tnStep == 4) {
        setUpFieldsData();
    }
    return TWRWizardNew::StepDone(tnStep);
}

void TWRXTabWizard::StepSelected(int tnStep)
{
    TWRWizardNew::StepSelected(tnStep);
    // The field mover is set up again only when the data has changed, so going back and forth
    // between steps does not rebuild it.
    if (tnStep == 3 && m_lDataChanged)
        oFieldPage->SetupFieldMover();
    if (tnStep == 4) {
        // The selection may have changed on the fields step, so the role lists are reloaded on
        // each entry and the available list is filled after them.
        for (TWRXTabField* l : {lstRow, lstColumn, lstData})
            l->SetupListBox();
        refillAvailable();
    }
    refreshPageControls();
    RefreshSteps();
}

void TWRXTabWizard::refreshPageControls()
{
    refreshOptionControls();
    cmdPreview->setEnabled(rolesFilled());
}

QString TWRXTabWizard::GetFieldsFilter(const QString& tcAlias)
{
    // Memo and general fields are never offered.
    return TWRWizardNew::GetFieldsFilter(tcAlias) + QStringLiteral(" and !INLIST(UPPER(ALLTRIM(FIELDTYPE)), \"M\", \"G\")");
}

void TWRXTabWizard::CheckWidth(const Value& toField)
{
    numericMask(qobject_cast<TWRField*>(toField.toObject()), true);
}

// The -1 matches the group of a field without a role, and S the total type a drop starts from. The
// role lists are reloaded before the collection is built, so a field no longer selected drops out
// of both.
void TWRXTabWizard::FillFieldCollection(const Value& toMover)
{
    fillReportFields(qobject_cast<TWMoverList*>(toMover.toObject()), -1, QStringLiteral("S"));
    for (TWRXTabField* l : {lstRow, lstColumn, lstData})
        l->SetupListBox();
    FillXTabCollection();
}

// Rebuilds the collection from nothing in the order rows, column, data, with one running number
// across the three lists. The steps are refreshed at the end because the layout step's condition
// depends on the roles being filled.
void TWRXTabWizard::FillXTabCollection()
{
    TWRFieldCollection* c = xtabFields();
    if (!c)
        return;
    c->Clear();
    int order = 1;
    for (TWRXTabField* l : {lstRow, lstColumn, lstData})
        order = l->FillXTabCollection(m_oXTabFieldsCollection, order);
    // The steps table exists once the wizard form has set it up.
    if (m_aSteps)
        RefreshSteps();
}

// Offers each selected field whose name is not in the cross-tab collection. Without that
// collection all selected fields are offered. It reads the collection and not the role lists, so
// FillXTabCollection has to run before it.
void TWRXTabWizard::refillAvailable()
{
    TWRFieldCollection* placed = xtabFields();
    lstFields->clear();
    if (TWRFieldCollection* f = fields())
        for (int i = 1; i <= f->Count(); ++i) {
            auto* field = f->item<TWRField>(i);
            if (!field || (placed && placed->Item(Value(field->get_cFieldName())).isObject()))
                continue;
            auto* it = new QListWidgetItem(dictionaryCaption(field), lstFields);
            it->setData(Qt::UserRole, QVariant::fromValue(Value(static_cast<QObject*>(field))));
        }
}

// Decides the cursor during a drag and changes nothing. The available list takes fields only from
// a role list; a role list takes them from the available list or another role list if its AllowAdd
// agrees.
bool TWRXTabWizard::acceptsDrop(QWidget* source, QWidget* target) const
{
    TWListBox* to = listOf(target);
    auto* from = qobject_cast<TWListBox*>(source);
    if (!to || !from || to == from)
        return false;
    if (to == lstFields)
        return qobject_cast<TWRXTabField*>(from) != nullptr;
    auto* role = qobject_cast<TWRXTabField*>(to);
    return role && (from == lstFields || qobject_cast<TWRXTabField*>(from)) &&
           role->AllowAdd(Value(static_cast<QObject*>(from)));
}

// Handles the release, also over a place the cursor showed as forbidden, so the conditions are
// tested again here or in DragDrop. A release outside the lists does nothing.
void TWRXTabWizard::drop(QWidget* source, QWidget* target)
{
    TWListBox* to = listOf(target);
    auto* from = qobject_cast<TWListBox*>(source);
    if (!to || !from)
        return;
    if (auto* role = qobject_cast<TWRXTabField*>(to)) {
        role->DragDrop(Value(static_cast<QObject*>(from)));
        return;
    }
    // Back on the available list: out of the report, still selected on the
    // fields step.
    auto* fromRole = qobject_cast<TWRXTabField*>(from);
    if (to != lstFields || !fromRole)
        return;
    const QListWidgetItem* it = fromRole->currentItem();
    if (!it || !it->isSelected() || it->text().isEmpty())
        return;
    fromRole->RemoveItemFromList(it->text());
    refillAvailable();
}

// Leaves at most one role list with a selection, so the properties button has a single target. The
// name is stored before the button refreshes, because its onRefresh looks the list up by that
// name.
void TWRXTabWizard::SelectField(const QString& tcName)
{
    for (TWRXTabField* l : {lstRow, lstColumn, lstData})
        if (!same(l->objectName(), tcName))
            l->clearSelection();
    m_cXTabField = tcName;
    cmdFieldProperties->Refresh();
}

void TWRXTabWizard::ShowFieldProperties(const Value& toMover)
{
    Q_UNUSED(toMover); // the field page offers no properties here
}

// Opens the dialog for one placed field, with tcType telling it the role. The width check follows
// the dialog because the user may have changed the field there.
void TWRXTabWizard::ShowFieldProperties(const Value& toField, const QString& tcType)
{
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f)
        return;
    showPropertiesDialog(
        {m_oFieldsCollection, Value(dictionaryFields()), toField, Value(f->get_cCaption()), Value(tcType)},
        QStringLiteral("XTAB FIELD PROPERTIES"), f->get_cCaption());
    // Whatever the answer, the next preview or run sets the data up again.
    ClearDataEnvironment();
    CheckWidth(toField);
}

void TWRXTabWizard::RunPreviewReport()
{
    // Rebuilt here so that the preview gets the current order numbers and exactly the fields
    // placed in the three lists.
    FillXTabCollection();
    runPreview(m_oXTabFieldsCollection);
}

// Hands the owner the cross-tab collection, which holds the placed fields in role order, and not
// the wizard's full selection. A field selected but left on the available list is not in it.
void TWRXTabWizard::GetNewWizardProperties()
{
    FillXTabCollection();
    setOwnerValue("oFieldsCollection", m_oXTabFieldsCollection);
    setOwnerValue("nOrientation", Value(m_nOrientation));
    TWRWizardNew::GetNewWizardProperties();
}

void TWRXTabWizard::ReleaseMembers()
{
    // After this the rebuild returns at once, so a late call during closing finds nothing to fill.
    m_oXTabFieldsCollection = Value::null();
    TWRWizardNew::ReleaseMembers();
}

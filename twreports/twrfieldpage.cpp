/*
 * Lets the user pick a report's fields by moving them between a list of available and a list of
 * chosen ones. The mover passes its events on to its page, and the page works on state held by the
 * wizard form around it: the report's field collection, the tables list and the query. The field
 * name in column 2 of a row is the key that ties the lists, the collection and the dictionary
 * together. After a move the page updates the collection, checks joins where needed and clears the
 * data environment. A second page narrows the available fields to one table.
 */
#include "twreports/twrfieldpage.h"

#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrwizardnew.h"
#include "twreports/twrcontrols.h"

#include "twquery/twqueryengine.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>

#include <algorithm>

using twreports::named;
using xb::Value;

namespace {

// Empty for a null object or one without the property, so callers can pass the result of a failed
// lookup straight in.
QString prop(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

} // namespace

// ---- the mover ----

TWRFieldMover::TWRFieldMover(TWRFieldPage* page, QWidget* parent) : TWMoverList(parent), m_page(page)
{
    setObjectName(QStringLiteral("oFieldMover"));
    m_lRemoveFromAvailable = true;
    chosen()->setMultiSelect(false);
    // A click picks the one field clicked (Ctrl and Shift add to it), so a
    // double click moves that field and no other still highlighted.
    available()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both objects are watched because focus events go to the list itself, while mouse events on
    // its rows go to the viewport.
    for (TWListBox* list : {available(), chosen()}) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
}

int TWRFieldMover::AddAvailableFromSelected(int tnSelectedItem)
{
    return m_page->putBack(tnSelectedItem);
}

void TWRFieldMover::HandleChange(bool tlAdd, bool tlAll)
{
    TWMoverList::HandleChange(tlAdd, tlAll);
    m_page->handleChange(tlAdd, tlAll);
}

void TWRFieldMover::AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex)
{
    TWMoverList::AfterAddItem(tnAvailableItem, tnNewSelectedIndex);
    m_page->afterAdd(tnAvailableItem, tnNewSelectedIndex);
}

void TWRFieldMover::focusOutEvent(QFocusEvent* e)
{
    TWMoverList::focusOutEvent(e);
    m_page->moverLostFocus();
}

bool TWRFieldMover::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && (watched == available() || watched == chosen())) {
        // Focus passing between widgets inside the mover is not leaving it; the page is told only
        // when the new focus widget is outside the mover or there is none.
        QWidget* now = QApplication::focusWidget();
        if (!now || !isAncestorOf(now))
            m_page->moverLostFocus();
    }
    // A double click moves the field double-clicked, not others highlighted,
    // out of either list.
    for (TWListBox* list : {available(), chosen()})
        if (e->type() == QEvent::MouseButtonDblClick && watched == list->viewport()) {
            if (QListWidgetItem* hit = list->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint()))
                for (int r = 0; r < list->count(); ++r)
                    list->item(r)->setSelected(list->item(r) == hit);
        }
    // A double click on a chosen field opens its properties, where the page
    // offers them.
    if (e->type() == QEvent::MouseButtonDblClick && watched == chosen()->viewport() &&
        m_page->m_lDisplayPropertiesButton) {
        if (chosen()->ListIndex() > 0)
            if (TWRWizardNew* h = m_page->host())
                h->ShowFieldProperties(Value(static_cast<QObject*>(this)));
        // The event ends here even with no current row, so neither the base class nor the list
        // acts on the double click and the field stays chosen.
        return true;
    }
    return TWMoverList::eventFilter(watched, e);
}

// ---- the page ----

TWRFieldPage::TWRFieldPage(QWidget* parent) : TWContainer(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    lblAvailable = named<TWLabel>(this, "lblAvailable", twreports::caption("LBL_CAP_AVAILABLE_ALL", "Available fields"));
    lblSelected =
        named<TWLabel>(this, "lblSelected", twreports::caption("LBL_CAP_SELECTED_FIELDS", "Selected fields for this report"));
    oFieldMover = new TWRFieldMover(this, this);
    oFieldMover->available()->setAccessibleName(QString(lblAvailable->text()).remove(u'&'));
    oFieldMover->chosen()->setAccessibleName(QString(lblSelected->text()).remove(u'&'));
    cmdValues = named<TWCommandButton>(this, "cmdValues", twreports::caption("CMD_CAP_VALUES", "\\<Values..."));
    cmdFieldProperties =
        named<TWCommandButton>(this, "cmdFieldProperties", twreports::caption("CMD_CAP_FIELD_PROPERTIES", "P\\<roperties..."));
    m_grid->addWidget(lblAvailable, 1, 0);
    m_grid->addWidget(lblSelected, 1, 1, Qt::AlignRight);
    m_grid->addWidget(oFieldMover, 2, 0, 1, 2);
    m_grid->addWidget(cmdValues, 3, 0, Qt::AlignLeft);
    m_grid->addWidget(cmdFieldProperties, 3, 1, Qt::AlignRight);
    m_grid->setRowStretch(2, 1);
    connect(cmdValues, &QPushButton::clicked, this, [this] {
        TWRWizardNew* h = host();
        const int row = oFieldMover->available()->ListIndex();
        if (h && row > 0)
            if (QObject* q = h->m_oQuery.toObject())
                xb::callMethod(q, u"GetValuesForField", {Value(TWRRowColumn(oFieldMover->available(), row, 2))});
    });
    connect(cmdFieldProperties, &QPushButton::clicked, this, [this] { showProperties(); });
    xb::setProperty(oFieldMover->chosen(), u"oHook", Value(static_cast<QObject*>(this)));
    for (TWListBox* list : {oFieldMover->available(), oFieldMover->chosen()})
        connect(list, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
}

// Null while the page is not inside a TWRWizardNew form; callers have to test for it.
TWRWizardNew* TWRFieldPage::host() const
{
    return qobject_cast<TWRWizardNew*>(TWWizardFormOf(this));
}

// Looks a field up by its name and gives null without a host, a dictionary or a key. Callers keep
// the returned Value in a local for as long as they use the object pointer from it, since a raw
// pointer keeps nothing alive.
xb::Value TWRFieldPage::dictionaryField(const QString& key) const
{
    TWRWizardNew* h = host();
    QObject* dict = h ? h->dictionaryFields() : nullptr;
    return dict && !key.isEmpty() ? xb::callMethod(dict, u"Item", {Value(key)}) : Value::null();
}

QString TWRFieldPage::tableCaption(const QString& key) const
{
    // The caption the tables list gives the field's table, else the
    // dictionary field's own.
    const QString alias = key.section(u'.', 0, 0).trimmed();
    if (TWRWizardNew* h = host()) {
        const xb::Array& t = *h->m_aTables;
        // Column 2 is compared with the alias and column 3 is returned, which is why a list with
        // fewer than three columns is passed over. For "ORDERS.TOTAL" the row with alias ORDERS
        // decides, even if its caption is empty.
        for (int r = 1; t.cols() >= 3 && r <= t.rows(); ++r)
            if (t.at(r, 2).toString().trimmed().compare(alias, Qt::CaseInsensitive) == 0)
                return t.at(r, 3).toString().trimmed();
    }
    const Value d = dictionaryField(key);
    return prop(d.toObject(), u"cAliasCaption");
}

void TWRFieldPage::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    QObject* menu = toMenu.toObject();
    if (menu && m_lDisplayPropertiesButton)
        xb::callMethod(menu, u"AddMenuBar",
                       {Value(TWLocalizedText(QStringLiteral("CMD_CAP_FIELD_PROPERTIES"), QStringLiteral("P\\<roperties..."))),
                        Value(tcObject + QStringLiteral(".ShowSelectedFieldProperties()"))});
}

void TWRFieldPage::showProperties()
{
    TWRWizardNew* h = host();
    if (h && m_lDisplayPropertiesButton && oFieldMover->chosen()->ListIndex() > 0)
        h->ShowFieldProperties(Value(static_cast<QObject*>(oFieldMover)));
}

void TWRFieldPage::SetupFieldMover()
{
    SetupAvailableFieldMoverList();
    SetupSelectedFieldMoverList();
    if (TWRWizardNew* h = host())
        h->m_lDataChanged = false;
    oFieldMover->Refresh();
    Refresh();
}

void TWRFieldPage::SetupAvailableFieldMoverList(const Value& toMover)
{
    Q_UNUSED(toMover);
    TWRWizardNew* h = host();
    TWListBox* list = oFieldMover->available();
    list->setUpdatesEnabled(false);
    list->Clear();
    if (h) {
        const xb::ArrayPtr rows = xb::Array::make(1, 3);
        const int n = h->fieldRows(m_cSelectedAlias, rows);
        TWRFieldCollection* report = h->fields();
        for (int r = 1; r <= n; ++r) {
            const QString key = rows->at(r, 2).toString();
            // Fields already in the report are left out, so the report's collection has to be
            // current before this runs; on a removal handleChange refills it first.
            if (report && report->Item(Value(key)).isObject())
                continue;
            const QString caption = rows->at(r, 1).toString();
            // The third column, such as "Total (Orders)", is the text that afterAdd gives the row
            // when it moves to the chosen list.
            TWRAddRow(list, caption, key, caption + QStringLiteral(" (") + tableCaption(key) + u')');
        }
    }
    list->setUpdatesEnabled(true);
}

void TWRFieldPage::SetupSelectedFieldMoverList(const Value& toMover)
{
    Q_UNUSED(toMover);
    TWRWizardNew* h = host();
    TWListBox* list = oFieldMover->chosen();
    list->setUpdatesEnabled(false);
    list->Clear();
    if (TWRFieldCollection* report = h ? h->fields() : nullptr) {
        for (int i = 1; i <= report->Count(); ++i) {
            auto* f = report->item<TWRField>(i);
            if (!f)
                continue;
            const Value dHeld = dictionaryField(f->get_cFieldName());
            QObject* d = dHeld.toObject();
            const QString caption = d ? prop(d, u"cCaption") : f->get_cCaption();
            const QString table = d ? prop(d, u"cAliasCaption") : QString();
            TWRAddRow(list, table.isEmpty() ? caption : caption + QStringLiteral(" (") + table + u')',
                      f->get_cFieldName());
        }
    }
    list->setUpdatesEnabled(true);
}

// Column 3 of the available row becomes column 1 of the chosen one, and the key stays in column 2:
// "Total", "ORDERS.TOTAL", "Total (Orders)" turns into "Total (Orders)", "ORDERS.TOTAL". The
// available row must still be there when this is called.
void TWRFieldPage::afterAdd(int availableRow, int selectedRow)
{
    TWListBox* from = oFieldMover->available();
    TWListBox* to = oFieldMover->chosen();
    TWRSetRowColumn(to, selectedRow, 1, TWRRowColumn(from, availableRow, 3));
    TWRSetRowColumn(to, selectedRow, 2, TWRRowColumn(from, availableRow, 2));
}

int TWRFieldPage::putBack(int selectedRow)
{
    Q_UNUSED(selectedRow);
    // The whole list is built again after the change.
    return 1;
}

// Brings the wizard in step after a move. A removal refills the report's collection before
// anything reads it. An addition checks the joins from the second field on; a single field needs
// none, so the query's table list is reset to one empty entry. With a host, each path ends in
// ClearDataEnvironment and Refresh.
void TWRFieldPage::handleChange(bool adding, bool all)
{
    Q_UNUSED(all);
    TWRWizardNew* h = host();
    if (!h)
        return;
    const Value self(static_cast<QObject*>(oFieldMover));
    const int chosen = oFieldMover->chosen()->ListCount();
    h->m_lHaveFields = chosen > 0;
    h->RefreshSteps();
    if (!adding) {
        h->FillFieldCollection(self);
        h->RemoveSortableFields();
        if (m_cSelectedAlias.isEmpty()) {
            TWListBox* list = oFieldMover->available();
            // The position is kept, not the field: after the rebuild the same row number is
            // selected again, unless the list has become shorter than that.
            const int current = list->ListIndex();
            SetupAvailableFieldMoverList();
            if (current > 0 && current <= list->ListCount()) {
                list->setListIndex(current);
                list->SetSelected(current, true);
            }
        }
    } else if (chosen > 1) {
        h->FillFieldCollection(self);
        checkJoins();
    } else if (chosen == 1) {
        if (auto* q = qobject_cast<TWQuery*>(h->m_oQuery.toObject())) {
            xb::ArrayPtr one = xb::Array::make(1);
            one->set(1, Value(QString()));
            q->setATables(one);
        }
    }
    h->ClearDataEnvironment();
    Refresh();
}

// Tries to join the report's tables and shows the error when that fails. The aliases come from the
// report's collection, so FillFieldCollection has to run first.
void TWRFieldPage::checkJoins()
{
    TWRWizardNew* h = host();
    TWRFieldCollection* report = h ? h->fields() : nullptr;
    auto* q = h ? qobject_cast<TWQueryEngine*>(h->m_oQuery.toObject()) : nullptr;
    if (!report || !q)
        return;
    QStringList tables;
    for (int i = 1; i <= report->Count(); ++i)
        if (auto* f = report->item<TWRField>(i)) {
            const QString alias = f->get_cAlias().trimmed();
            if (!alias.isEmpty() && !tables.contains(alias, Qt::CaseInsensitive))
                tables << alias;
        }
    QStringList known;
    for (const Value& v : h->m_aQueryTables->elements())
        known << v.toString().trimmed();
    const bool anyNew = std::any_of(tables.begin(), tables.end(),
                                    [&](const QString& t) { return !known.contains(t, Qt::CaseInsensitive); });
    // The check needs at least two tables and one that is not known yet: with ORDERS and CUSTOMERS
    // known, another CUSTOMERS field skips it and a first ITEMS field starts it. Tables that have
    // gone do not start it.
    if (tables.size() < 2 || !anyNew)
        return;
    xb::ArrayPtr list = xb::Array::make(int(tables.size()));
    for (int i = 0; i < tables.size(); ++i)
        list->set(i + 1, Value(tables[i]));
    // The tables are recorded before the join is tried, so after a failure more fields from the
    // same tables do not repeat the check and its message.
    h->m_aQueryTables = list;
    // The query gets an array of its own; if both held a pointer to one array, a change made by
    // the query could reach the host's list.
    xb::ArrayPtr forQuery = xb::Array::make(int(tables.size()));
    for (int i = 0; i < tables.size(); ++i)
        forQuery->set(i + 1, Value(tables[i]));
    q->setATables(forQuery);
    // Only the tables count for the check.
    const QString filter = q->m_cFilter, select = q->m_cSelectFields, group = q->m_cGroupBy, order = q->m_cOrderBy;
    // These four are put back straight after MakeJoin whether it worked or not; a return in
    // between would leave the query without its filter and sort order.
    q->m_cFilter.clear();
    q->m_cSelectFields.clear();
    q->m_cGroupBy.clear();
    q->m_cOrderBy.clear();
    h->ShowStatus(Value(QStringLiteral("MSG_CHECKING_DATA")));
    ++m_joinChecks;
    const bool joined = q->MakeJoin(tables.first());
    q->m_cFilter = filter;
    q->m_cSelectFields = select;
    q->m_cGroupBy = group;
    q->m_cOrderBy = order;
    h->ShowStatus();
    if (!joined) {
        TWMessageMgr messages;
        messages.ErrorMessage(q->m_cErrorMessage);
        q->m_cErrorMessage.clear();
    }
}

void TWRFieldPage::moverLostFocus()
{
    if (TWRWizardNew* h = host())
        h->FillFieldCollection(Value(static_cast<QObject*>(oFieldMover)));
}

// The values button needs a current available field whose dictionary entry allows value selection
// and whose type is not M or G. Then one of three things has to hold: its cursor is local, it has
// a values method, or it is logical. A field of type C without a method, from a cursor that is not
// local, leaves the button off.
void TWRFieldPage::Refresh()
{
    TWRWizardNew* h = host();
    TWListBox* available = oFieldMover->available();
    bool values = false;
    if (const int row = available->ListIndex(); row > 0 && h) {
        const Value dHeld = dictionaryField(TWRRowColumn(available, row, 2));
        QObject* d = dHeld.toObject();
        const QString type = prop(d, u"cFieldType").trimmed().toUpper();
        if (d && xb::getProperty(d, u"lAllowValueSelection").toBool() && type != u"M" && type != u"G") {
            QObject* data = h->m_oData.toObject();
            const bool local = data && xb::callMethod(data, u"IsCursorLocal", {Value(prop(d, u"cAlias"))}).toBool();
            values = local || !prop(d, u"cValuesMethod").trimmed().isEmpty() || type == u"L";
        }
    }
    cmdValues->setEnabled(values);
    cmdFieldProperties->setVisible(m_lDisplayPropertiesButton);
    cmdFieldProperties->setEnabled(oFieldMover->chosen()->ListIndex() > 0);
}

// ---- the page with the table list ----

TWRFieldAndTablePage::TWRFieldAndTablePage(QWidget* parent) : TWRFieldPage(parent)
{
    lblAvailable->setText(twreports::caption("LBL_CAP_AVAILABLE_FROM_TABLE", "Available fields from this table"));
    // The base constructor has already taken the accessible name from the old label text, so it is
    // set again here.
    oFieldMover->available()->setAccessibleName(QString(lblAvailable->text()).remove(u'&'));
    lblTables = named<TWLabel>(this, "lblTables", twreports::caption("LBL_CAP_TABLE", "\\<Table"));
    cboTables = named<TWWizardComboBox>(this, "cboTables", twreports::caption("LBL_CAP_TABLE", "\\<Table"));
    cboTables->setStyle(2);
    cboTables->m_nRowSourceType = twrow::None; // filled from the host's tables list
    cboTables->m_lRefreshSteps = false;
    lblTables->setBuddy(cboTables);
    auto* row = new QHBoxLayout;
    row->addWidget(lblTables);
    row->addWidget(cboTables, 1);
    m_grid->addLayout(row, 0, 0, 1, 2);
    connect(cboTables, &QComboBox::activated, this, [this](int i) { tableChosen(i); });
}

void TWRFieldAndTablePage::requeryTables()
{
    TWRWizardNew* h = host();
    if (!h)
        return;
    const QSignalBlocker quiet(cboTables);
    const int keep = cboTables->currentIndex();
    cboTables->clear();
    const xb::Array& t = *h->m_aTables;
    for (int r = 1; r <= t.rows(); ++r)
        if (!t.at(r, 2).toString().trimmed().isEmpty())
            cboTables->addItem(t.at(r, 1).toString());
    cboTables->setCurrentIndex(keep < cboTables->count() ? keep : -1);
}

void TWRFieldAndTablePage::SetupFieldMover()
{
    TWRWizardNew* h = host();
    if (!h)
        return;
    const xb::Array& t = *h->m_aTables;
    const bool byCaption = h->m_lSelectFieldsByAliasCaption;
    const int tables = t.at(1, 2).toString().trimmed().isEmpty() ? 0 : t.rows();
    int chosen = 0;
    // A report without fields opens on the default alias if the tables list has it, otherwise on
    // the first table. A report with fields opens on the table of its first field.
    TWRFieldCollection* report = h->fields();
    if (!report || report->Count() == 0) {
        chosen = tables > 0 ? 1 : 0;
        const QString wanted = h->m_cDefaultAliasForNewReport.trimmed();
        if (!wanted.isEmpty())
            for (int r = 1; r <= tables; ++r)
                if (t.at(r, 2).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0 ||
                    (byCaption && t.at(r, 3).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)) {
                    chosen = r;
                    break;
                }
    } else {
        auto* first = report->item<TWRField>(1);
        QString table;
        if (byCaption) {
            const Value dHeld = dictionaryField(first->get_cFieldName());
            QObject* d = dHeld.toObject();
            table = prop(d, u"cAliasCaption");
        } else {
            table = first->get_cAlias();
        }
        for (int r = 1; r <= tables; ++r)
            if (t.at(r, byCaption ? 1 : 2).toString().trimmed().compare(table.trimmed(), Qt::CaseInsensitive) == 0) {
                chosen = r;
                break;
            }
    }
    // In caption mode m_cSelectedAlias holds column 1 of the tables list instead of the alias in
    // column 2, and code that compares with it has to choose the column the same way. It is set
    // before the base call, which fills the available list from it.
    m_cSelectedAlias = chosen > 0 ? t.at(chosen, byCaption ? 1 : 2).toString().trimmed() : QString();
    requeryTables();
    // requeryTables puts back the old position, so the new one is set after it; with no table
    // found this is -1, an empty choice.
    cboTables->setCurrentIndex(chosen - 1);
    TWRFieldPage::SetupFieldMover();
}

void TWRFieldAndTablePage::tableChosen(int index)
{
    TWRWizardNew* h = host();
    if (!h || index < 0)
        return;
    const int row = index + 1;
    const QString alias = h->m_aTables->at(row, h->m_lSelectFieldsByAliasCaption ? 1 : 2).toString().trimmed();
    if (alias != m_cSelectedAlias) {
        m_cSelectedAlias = alias;
        SetupAvailableFieldMoverList();
        Refresh();
    }
}

void TWRFieldAndTablePage::SetupAvailableFieldMoverList(const Value& toMover)
{
    TWRFieldPage::SetupAvailableFieldMoverList(toMover);
    Refresh();
}

// Returns the row the field now has in the available list, or 0 when it does not go there: without
// a host, for a field the dictionary does not know, or for one whose table is not the selected
// one.
int TWRFieldAndTablePage::putBack(int selectedRow)
{
    TWRWizardNew* h = host();
    TWListBox* chosenList = oFieldMover->chosen();
    TWListBox* list = oFieldMover->available();
    const QString key = TWRRowColumn(chosenList, selectedRow, 2);
    const Value dHeld = dictionaryField(key);
    QObject* d = dHeld.toObject();
    if (!h || !d)
        return 0;
    const QString table = h->m_lSelectFieldsByAliasCaption ? prop(d, u"cAliasCaption") : prop(d, u"cAlias");
    if (table.trimmed() != m_cSelectedAlias)
        return 0;
    const QString caption = prop(d, u"cCaption");
    int row = TWRAddRow(list, caption, key, caption + QStringLiteral(" (") + tableCaption(key) + u')');
    QObject* dict = h->dictionaryFields();
    // The new row was added at the end, and stays there unless the dictionary sorts
    // alphabetically. In that case the rows are copied out, sorted by caption and added again,
    // while row follows the key: "Date", added as row 3 after "Amount" and "Total", ends as row 2.
    if (dict && xb::getProperty(dict, u"lSortAlpha").toBool()) {
        struct Row {
            QString c1, c2, c3;
        };
        QList<Row> rows;
        for (int r = 1; r <= list->ListCount(); ++r)
            rows.append({TWRRowColumn(list, r, 1), TWRRowColumn(list, r, 2), TWRRowColumn(list, r, 3)});
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.c1.compare(b.c1, Qt::CaseInsensitive) < 0; });
        list->Clear();
        // TWRAddRow has to stay the first operand of the condition, as the call adds the row;
        // behind the key test, the other rows would be lost.
        for (const Row& r : rows)
            if (TWRAddRow(list, r.c1, r.c2, r.c3) && r.c2 == key)
                row = list->ListCount();
    }
    list->SetSelected(row, true);
    list->setListIndex(row);
    return row;
}

void TWRFieldAndTablePage::UIEnable(bool tlEnable)
{
    if (tlEnable)
        requeryTables();
}

void TWRFieldAndTablePage::Refresh()
{
    TWRFieldPage::Refresh();
    if (TWRWizardNew* h = host())
        setEnabled(!h->m_lAdvance);
}

void TWRFieldAndTablePage::showEvent(QShowEvent* e)
{
    TWRFieldPage::showEvent(e);
    UIEnable(true);
    // UIEnable has just refilled the box and kept only its old position number, so the entry is
    // looked up again by the selected table, with the box's signals blocked.
    if (TWRWizardNew* h = host(); h && !m_cSelectedAlias.isEmpty()) {
        const xb::Array& t = *h->m_aTables;
        for (int r = 1; r <= t.rows(); ++r)
            if (t.at(r, h->m_lSelectFieldsByAliasCaption ? 1 : 2).toString().trimmed() == m_cSelectedAlias) {
                const QSignalBlocker quiet(cboTables);
                cboTables->setCurrentIndex(r - 1);
            }
    }
}

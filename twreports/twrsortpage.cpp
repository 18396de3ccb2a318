/*
 * Keeps three things in step on a wizard page: the host form's sort collection, two field lists
 * and a pair of direction boxes. Showing the page loads the report's fields and sorts into the
 * lists. From then on the chosen list is the working copy, each row holding the shown text, the
 * field key and a Y or N direction. FillSortCollection writes that copy back when focus leaves the
 * page's controls or a field is removed. The mover subclass passes its add and remove events to
 * the page, and m_setting separates changes the code makes to the direction boxes from the user's
 * own.
 */
#include "twreports/twrsortpage.h"

#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrwizardnew.h"
#include "twreports/twrcontrols.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QGridLayout>

#include <algorithm>

XB_REGISTER_CLASS(TWRSortPage, "TWReports");

using xb::Value;

namespace {

// A null object or a missing property gives an empty string, so callers can read captions without
// testing first.
QString prop(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// One row of empty strings stands for "no rows": the readers test whether cell (1, 1) is empty
// before they loop.
xb::ArrayPtr blankRows(int columns)
{
    xb::ArrayPtr a = xb::Array::make(1, columns);
    a->fill(Value(QString()));
    return a;
}

void appendRow(const xb::ArrayPtr& a, const QList<Value>& row)
{
    // The blank starting row is overwritten, not kept. The first field goes into row 1; the second
    // finds a caption there, so the array grows to two rows.
    const bool blank = a->at(1, 1).toString().isEmpty() && a->rows() == 1;
    const int r = blank ? 1 : a->rows() + 1;
    if (!blank)
        a->redimension(r, a->cols());
    for (int c = 0; c < row.size(); ++c)
        a->set(r, c + 1, row[c]);
}

} // namespace

TWRSortMover::TWRSortMover(TWRSortPage* page, QWidget* parent) : TWMoverList(parent), m_page(page)
{
    setObjectName(QStringLiteral("oSortMover"));
    m_lRemoveFromAvailable = true;
    addAllButton()->hide();
    removeAllButton()->hide();
    available()->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TWRSortMover::HandleChange(bool tlAdd, bool tlAll)
{
    // The base class goes first, because on a removal the page rebuilds the sort collection from
    // the chosen list as this call leaves it.
    TWMoverList::HandleChange(tlAdd, tlAll);
    m_page->handleChange(tlAdd);
}

void TWRSortMover::AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex)
{
    TWMoverList::AfterAddItem(tnAvailableItem, tnNewSelectedIndex);
    m_page->afterAdd(tnAvailableItem, tnNewSelectedIndex);
}

TWRSortPage::TWRSortPage(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oSortPage"));
    // Both arrays exist from the start, so the methods that dereference them work before any field
    // has been read.
    m_aSortableFields = blankRows(3);
    m_aGroupFields = blankRows(3);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    lblAvailable = new TWLabel(this);
    lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
    lblAvailable->setText(twreports::caption("LBL_CAP_AVAILABLE_SORT_FIELDS", "Available sort fields"));
    lblSelected = new TWLabel(this);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    lblSelected->setText(twreports::caption("LBL_CAP_SELECTED_SORT_FIELDS", "Selected sort fields"));
    oSortMover = new TWRSortMover(this, this);
    // An ampersand marks the shortcut letter in a label's text and should not be part of the name
    // a screen reader speaks.
    oSortMover->available()->setAccessibleName(QString(lblAvailable->text()).remove(u'&'));
    oSortMover->chosen()->setAccessibleName(QString(lblSelected->text()).remove(u'&'));
    chkAsc = new TWCheckBoxGraphical(this);
    chkAsc->setObjectName(QStringLiteral("chkAsc"));
    chkDesc = new TWCheckBoxGraphical(this);
    chkDesc->setObjectName(QStringLiteral("chkDesc"));
    const QString asc = TWLocalizedText(QStringLiteral("TOOLTIP_ASCEND"), QStringLiteral("Ascending"));
    const QString desc = TWLocalizedText(QStringLiteral("TOOLTIP_DESCEND"), QStringLiteral("Descending"));
    for (auto [box, tip, glyph] :
         {std::tuple{chkAsc, asc, QStringLiteral("A\u2192Z")}, {chkDesc, desc, QStringLiteral("Z\u2192A")}}) {
        box->setText(glyph);
        box->setToolTip(tip);
        box->setAccessibleName(tip);
    }
    // Set before the connections below are made, so this first tick does not run setAscending.
    chkAsc->setChecked(true);
    auto* toggles = new QVBoxLayout;
    toggles->addStretch();
    toggles->addWidget(chkAsc);
    toggles->addWidget(chkDesc);
    toggles->addStretch();
    g->addWidget(lblAvailable, 0, 0);
    g->addWidget(lblSelected, 0, 1, Qt::AlignRight);
    g->addWidget(oSortMover, 1, 0, 1, 2);
    g->addLayout(toggles, 1, 2);
    g->setRowStretch(1, 1);
    // Each box reports the direction it implies, so clearing one ticks the other: unticking chkAsc
    // calls setAscending(false), which checks chkDesc.
    connect(chkAsc, &QCheckBox::toggled, this, [this](bool on) { setAscending(on); });
    connect(chkDesc, &QCheckBox::toggled, this, [this](bool on) { setAscending(!on); });
    connect(oSortMover->chosen(), &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    // Focus events go to the control that has the focus, not to the page, so the page filters each
    // of these controls to learn when the user leaves.
    for (TWListBox* list : {oSortMover->available(), oSortMover->chosen()})
        list->installEventFilter(this);
    chkAsc->installEventFilter(this);
    chkDesc->installEventFilter(this);
}

QObject* TWRSortPage::host() const
{
    if (QObject* f = TWWizardFormOf(this))
        return f;
    return window();
}

QObject* TWRSortPage::hostObject(const char16_t* name) const
{
    QObject* h = host();
    return h && xb::hasProperty(h, name) ? xb::getProperty(h, name).toObject() : nullptr;
}

// Gives null for an empty key, or when the host has no oData or that has no oFieldsCollection.
// Callers treat null as a field the dictionary does not know.
xb::Value TWRSortPage::dictionaryField(const QString& key) const
{
    QObject* data = hostObject(u"oData");
    QObject* dict = data && xb::hasProperty(data, u"oFieldsCollection")
                        ? xb::getProperty(data, u"oFieldsCollection").toObject()
                        : nullptr;
    return dict && !key.isEmpty() ? xb::callMethod(dict, u"Item", {Value(key)}) : Value::null();
}

// Splits the sortable fields by m_nGroup: 0 means the user may pick the field, any other value
// puts it in the group array with that number in column 3. A host without a field collection
// counts as success with blank arrays. A field missing from the dictionary returns false and
// leaves the arrays only partly filled.
bool TWRSortPage::GetAllSortFields()
{
    m_aSortableFields = blankRows(3);
    m_aGroupFields = blankRows(3);
    auto* report = qobject_cast<TWRFieldCollection*>(hostObject(u"oFieldsCollection"));
    if (!report)
        return true;
    for (int i = 1; i <= report->Count(); ++i) {
        auto* f = report->item<TWRField>(i);
        if (!f || !f->get_lSortable())
            continue;
        const Value dHeld = dictionaryField(f->get_cFieldName());
        QObject* d = dHeld.toObject();
        if (!d)
            return false;
        if (f->m_nGroup == 0)
            appendRow(m_aSortableFields,
                      {Value(prop(d, u"cCaption")), Value(f->get_cFieldName()), Value(prop(d, u"cAliasCaption"))});
        else
            appendRow(m_aGroupFields, {Value(prop(d, u"cCaption")), Value(f->get_cFieldName()), Value(f->m_nGroup)});
    }
    return true;
}

void TWRSortPage::SetupSortMover()
{
    // Must run first, as the available list and the group sentence are built from its arrays. On
    // failure both lists and the sentence stay as they were.
    if (!GetAllSortFields())
        return;
    SetupAvailableSortMoverList();
    SetupSelectedSortMoverList();
    CreateGroupString();
}

void TWRSortPage::SetupAvailableSortMoverList()
{
    TWListBox* list = oSortMover->available();
    list->Clear();
    auto* sorts = qobject_cast<TWRSortCollection*>(hostObject(u"oSortCollection"));
    const xb::Array& rows = *m_aSortableFields;
    if (rows.at(1, 1).toString().isEmpty())
        return;
    for (int r = 1; r <= rows.rows(); ++r) {
        const QString key = rows.at(r, 2).toString();
        // A field already in the sort collection belongs to the chosen list, so the collection has
        // to be up to date before this method runs.
        if (sorts && sorts->Item(Value(key)).isObject())
            continue;
        // The table's caption tells apart fields that share a name, as in "City (Customers)" and
        // "City (Suppliers)".
        const QString shown = rows.at(r, 1).toString() + QStringLiteral(" (") + rows.at(r, 3).toString() + u')';
        TWRAddRow(list, shown, key, shown);
    }
}

void TWRSortPage::SetupSelectedSortMoverList()
{
    TWListBox* list = oSortMover->chosen();
    list->Clear();
    auto* sorts = qobject_cast<TWRSortCollection*>(hostObject(u"oSortCollection"));
    auto* report = qobject_cast<TWRFieldCollection*>(hostObject(u"oFieldsCollection"));
    if (!sorts || !report)
        return;
    struct Kept {
        TWRSort* sort;
        QString table;
    };
    QList<Kept> kept;
    for (int i = 1; i <= sorts->Count(); ++i) {
        auto* s = sorts->item<TWRSort>(i);
        auto* column = s ? qobject_cast<TWRField*>(report->Item(Value(s->m_cFieldName)).toObject()) : nullptr;
        const Value dHeld = s ? dictionaryField(s->m_cFieldName) : Value::null();
        QObject* d = dHeld.toObject();
        if (!column || !d)
            break;
        // The caption is refreshed for group columns too, although the test below keeps them out
        // of the list.
        s->m_cCaption = prop(d, u"cCaption");
        if (column->m_nGroup == 0)
            kept.append({s, prop(d, u"cAliasCaption")});
    }
    // Row order in the list is sort order, so rows follow m_nOrder and not their place in the
    // collection; equal numbers keep their collection order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.sort->m_nOrder < b.sort->m_nOrder; });
    for (const Kept& k : kept)
        TWRAddRow(list, k.sort->m_cCaption + QStringLiteral(" (") + k.table + u')', k.sort->m_cFieldName,
                  k.sort->m_lAscending ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TWRSortPage::CreateGroupString()
{
    QObject* h = host();
    QString sentence;
    const xb::Array& rows = *m_aGroupFields;
    if (!rows.at(1, 1).toString().isEmpty()) {
        QList<std::pair<int, QString>> groups;
        for (int r = 1; r <= rows.rows(); ++r)
            groups.append({rows.at(r, 3).toInt(), rows.at(r, 1).toString().trimmed()});
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const QString andWord = TWLocalizedText(QStringLiteral("STR_AND"), QStringLiteral("and"));
        QString list;
        for (int i = 0; i < groups.size(); ++i) {
            // Two groups read "A and B" without a comma; three read "A, B, and C", the last one
            // getting both the comma and the word.
            if (i > 0)
                list += groups.size() == 2 ? QStringLiteral(" ") : QStringLiteral(", ");
            if (i > 0 && i == groups.size() - 1)
                list += andWord + u' ';
            list += groups[i].second;
        }
        sentence = (groups.size() == 1 ? TWLocalizedText(QStringLiteral("LBL_ONE_GROUP_BY_STRING"),
                                                         QStringLiteral("This report is grouped by the field"))
                                       : TWLocalizedText(QStringLiteral("LBL_MULTI_GROUP_BY_STRING"),
                                                         QStringLiteral("This report is grouped by the fields"))) +
                   u' ' + list;
    }
    // Without groups the sentence is empty but still written, so that an earlier one does not
    // linger in the host.
    if (h && xb::hasProperty(h, u"cGroupString"))
        xb::setProperty(h, u"cGroupString", Value(sentence));
}

// Discards the collection and rebuilds it, group columns first and then the chosen rows from top
// to bottom. The chosen list is the only source for the user's sorts, so it must have been loaded
// before this runs; from an unloaded list those sorts would be dropped.
void TWRSortPage::FillSortCollection()
{
    QObject* h = host();
    auto* sorts = qobject_cast<TWRSortCollection*>(hostObject(u"oSortCollection"));
    auto* report = qobject_cast<TWRFieldCollection*>(hostObject(u"oFieldsCollection"));
    if (!h || !sorts || !report)
        return;
    xb::tryCallMethod(h, u"ClearDataEnvironment", {});
    sorts->Clear();
    Value groups;
    // The host's own method takes precedence; the shared function does the work when that call
    // cannot be made. Either way the result is used as the number of sorts the groups take up.
    if (!xb::tryCallMethod(h, u"AddGroupsToSortCollection",
                           {Value(static_cast<QObject*>(report)), Value(static_cast<QObject*>(sorts))}, &groups))
        groups = Value(TWRAddGroupsToSortCollection(report, sorts));
    const int g = groups.toInt();
    TWListBox* list = oSortMover->chosen();
    for (int i = 1; i <= list->ListCount(); ++i) {
        const QString key = TWRRowColumn(list, i, 2);
        if (key.isEmpty())
            continue;
        auto* column = qobject_cast<TWRField*>(report->Item(Value(key)).toObject());
        const Value added = sorts->AddItem(Value(key));
        auto* s = qobject_cast<TWRSort*>(added.toObject());
        if (!s)
            continue;
        const Value dHeld = dictionaryField(key);
        QObject* d = dHeld.toObject();
        // Caption, name and alias fall back step by step, so a row whose column has left the
        // report still gives a usable sort under its key.
        s->m_cCaption = d ? prop(d, u"cCaption") : column ? column->get_cCaption() : QString();
        s->m_cFieldName = column ? column->get_cFieldName() : key;
        s->m_cAlias = column ? column->get_cAlias() : QString();
        s->m_lAscending = TWRRowColumn(list, i, 3) == u"Y";
        // Numbers continue after the groups: with two group sorts, the first list row gets 3 and
        // the second 4.
        s->m_nOrder = i + g;
    }
}

void TWRSortPage::afterAdd(int availableRow, int selectedRow)
{
    TWListBox* from = oSortMover->available();
    TWListBox* to = oSortMover->chosen();
    TWRSetRowColumn(to, selectedRow, 1, TWRRowColumn(from, availableRow, 1));
    TWRSetRowColumn(to, selectedRow, 2, TWRRowColumn(from, availableRow, 2));
    // Column 3 cannot be copied like the other two: in the available list it repeats the shown
    // text, while here it must be Y or N. A new field takes the direction the boxes show at that
    // moment.
    TWRSetRowColumn(to, selectedRow, 3, chkAsc->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
}

// A removed field is offered again only once it is out of the sort collection, so the collection
// is rebuilt before the available list. Adding does not rebuild it here; that waits until focus
// leaves the controls.
void TWRSortPage::handleChange(bool adding)
{
    if (!adding) {
        TWListBox* list = oSortMover->available();
        // The text is remembered instead of the row number, since returning fields shift the rows
        // below them.
        const QString remembered = TWRRowColumn(list, list->ListIndex(), 1);
        FillSortCollection();
        SetupAvailableSortMoverList();
        if (const int row = TWRFindRow(list, 1, remembered); row > 0) {
            list->setListIndex(row);
            list->SetSelected(row, true);
        }
    }
    if (QObject* h = host())
        xb::tryCallMethod(h, u"ClearDataEnvironment", {});
    Refresh();
}

void TWRSortPage::setAscending(bool on)
{
    // The setChecked calls below emit toggled, which leads back here; the flag ends that second
    // entry at once.
    if (m_setting)
        return;
    m_setting = true;
    chkAsc->setChecked(on);
    chkDesc->setChecked(!on);
    TWListBox* list = oSortMover->chosen();
    if (const int row = list->ListIndex(); row > 0)
        TWRSetRowColumn(list, row, 3, on ? QStringLiteral("Y") : QStringLiteral("N"));
    m_setting = false;
}

void TWRSortPage::Refresh()
{
    TWListBox* list = oSortMover->chosen();
    const int row = list->ListIndex();
    chkAsc->setEnabled(row > 0);
    chkDesc->setEnabled(row > 0);
    if (row > 0) {
        // Showing a row's direction must not count as a user change. Without the flag, the toggles
        // would run setAscending and write to the row being read.
        m_setting = true;
        const bool asc = TWRRowColumn(list, row, 3) == u"Y";
        chkAsc->setChecked(asc);
        chkDesc->setChecked(!asc);
        m_setting = false;
    }
    oSortMover->Refresh();
}

void TWRSortPage::showEvent(QShowEvent* e)
{
    TWWizardContainer::showEvent(e);
    m_shown = true;
    // Runs on each show, so groups or sorts changed elsewhere since the last visit appear in the
    // lists.
    SetupSortMover();
    Refresh();
}

bool TWRSortPage::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the page's controls for anywhere else rebuilds the sort.
    if (e->type() == QEvent::FocusOut) {
        // Qt has already moved the focus when it sends FocusOut, so this is the new holder. It is
        // null when the whole application loses the focus, and the sort is written back then too.
        QWidget* now = QApplication::focusWidget();
        if (!now || !isAncestorOf(now))
            FillSortCollection();
    }
    return TWWizardContainer::eventFilter(watched, e);
}

/*
 * Finds a record by a typed value, or lets the user pick one from a list. Leaving the lookup box
 * seeks the text in the lookup table; a hit is written to the bound field, and a miss is handled
 * by option letters that may open the list, edit or add. The list dialog opens its own copy of the
 * table in a data session of its own, shows it in a read-only grid and hands back a key, which the
 * lookup box seeks again in its own work area. Work areas are found by alias in the current
 * session, so methods switch to the right session first.
 */
#include "twcommon/twlookup.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/runtime/array.h"
#include "platform/runtime/object.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using xb::Value;

namespace {

QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

// A value as the grid and the box show it.
QString shownText(const Value& v)
{
    // Null and undefined both show as blank.
    if (v.isNull() || v.isUndefined())
        return QString();
    if (v.isDate())
        return TWDateText(v.toDate());
    if (v.isDateTime())
        return TWDateTimeText(v.toDateTime());
    if (v.isNumeric())
        return TWNumberText(v);
    if (v.isLogical())
        return v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    return v.toString();
}

// The class is given by name, so a program can put its own list form in place; the caller checks
// for an empty reference.
xb::ObjectRef makeForm(const QString& cls, const QString& library, const QList<Value>& args)
{
    return xb::createObject(cls, library, args);
}

} // namespace

TW_REGISTER_FORM(TWPickListForm, "TWCCtrls");
TW_REGISTER_FORM(TWPickList, "TWForms");

// --- pick-list grid -------------------------------------------------------------------------

TWPickListGrid::TWPickListGrid(QWidget* parent) : TWGrid(parent)
{
    m_lReadOnly = true;
    m_lAutoFit = true;
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shown at all times, so the room that fitWidth reserves for it is really used.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    // The highlight stays when the grid loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { headerClicked(c); });
    // Moving the highlight moves the table's record pointer along. While m_loading is set the
    // change comes from the code itself and must not move the record.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_loading || row < 0)
            return;
        xb::SessionScope scope(m_session);
        if (xb::WorkArea* a = area(); a && item(row, 0))
            a->go(item(row, 0)->data(Qt::UserRole).toInt());
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this] { emit chosen(); });
}

// Looks in the current session, so the caller must hold a SessionScope on m_session.
xb::WorkArea* TWPickListGrid::area() const
{
    return xb::currentSession().findAlias(m_cRecordSource);
}

// Finds for each column the first index tag whose expression contains the field's name: a column
// "cust.name" looks for "NAME" and accepts a tag on "UPPER(NAME)".
void TWPickListGrid::SetupColumns()
{
    TWGrid::SetupColumns();
    xb::SessionScope scope(m_session);
    xb::WorkArea* a = area();
    m_tags.clear();
    for (int c = 1; c <= columnCount(); ++c) {
        const QString field = column(c)->m_cControlSource.section(u'.', -1).trimmed().toUpper();
        QString found;
        for (const QString& name : a ? a->tagNames() : QStringList()) {
            if (xb::IndexTag* t = a->tag(name); t && t->expression.toUpper().contains(field)) {
                found = name;
                break;
            }
        }
        // A column without a tag gets an empty entry, which keeps the list in step with the column
        // numbers.
        m_tags << found;
        // The arrow is put on the column whose tag is the order now in force.
        if (!found.isEmpty() && a && a->order().compare(found, Qt::CaseInsensitive) == 0)
            horizontalHeader()->setSortIndicator(c - 1, Qt::AscendingOrder);
    }
    horizontalHeader()->setSortIndicatorShown(a && !a->order().isEmpty());
    loadRows();
}

// A click on a header sorts by that column's tag; columns without one ignore the click. The rows
// are read again in the new order and the current record stays selected.
void TWPickListGrid::headerClicked(int c)
{
    if (c < 0 || c >= m_tags.size() || m_tags[c].isEmpty())
        return;
    {
        xb::SessionScope scope(m_session);
        if (xb::WorkArea* a = area())
            a->setOrder(m_tags[c]);
    }
    horizontalHeader()->setSortIndicator(c, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    loadRows();
}

// Reads the whole table in its current order and filter into the grid, one row per record, then
// returns the record pointer to where it was.
void TWPickListGrid::loadRows()
{
    xb::SessionScope scope(m_session);
    xb::WorkArea* a = area();
    m_loading = true;
    setRowCount(0);
    if (a) {
        // 0 stands for "at the end of the file"; there is no record to return to, so the first one
        // becomes current.
        const int here = a->eof() ? 0 : a->recNo();
        QList<xb::lang::Expression> fields;
        // The column expressions are made once here, not again for each record.
        for (int c = 1; c <= columnCount(); ++c)
            fields << xb::lang::Expression(column(c)->m_cControlSource);
        for (a->goTop(); !a->eof(); a->skip(1)) {
            const int row = rowCount();
            insertRow(row);
            for (int c = 0; c < fields.size(); ++c) {
                auto* cell = new QTableWidgetItem(shownText(a->evaluate(fields[c])).trimmed());
                // The record number in the cell ties a row to its record; the selection code and
                // currentRecord read it from column 0.
                cell->setData(Qt::UserRole, a->recNo());
                setItem(row, c, cell);
            }
        }
        if (here > 0)
            a->go(here);
        else
            a->goTop();
    }
    if (m_lAutoFit)
        resizeColumnsToContents();
    // Cleared before selectCurrent, which sets the flag for itself and leaves it cleared.
    m_loading = false;
    selectCurrent();
}

// The opposite direction of the cell-change handler: the row of the current record is highlighted.
// When no row has that record number the highlight stays where it was.
void TWPickListGrid::selectCurrent()
{
    xb::SessionScope scope(m_session);
    xb::WorkArea* a = area();
    if (!a || a->eof())
        return;
    const int recno = a->recNo();
    m_loading = true;
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0) && item(r, 0)->data(Qt::UserRole).toInt() == recno) {
            setCurrentCell(r, 0);
            scrollToItem(item(r, 0));
            break;
        }
    m_loading = false;
}

// 0 when no row is current; record numbers start at 1.
int TWPickListGrid::currentRecord() const
{
    const int row = currentRow();
    return row >= 0 && item(row, 0) ? item(row, 0)->data(Qt::UserRole).toInt() : 0;
}

void TWPickListGrid::Refresh()
{
    // Only the highlight is brought up to date; the rows are not read again.
    selectCurrent();
    TWGrid::Refresh();
}

// Returns true when the key was used up here, false to leave it to others.
bool TWPickListGrid::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    xb::SessionScope scope(m_session);
    xb::WorkArea* a = area();
    if (!a)
        return false;
    // Printable keys search incrementally, but only with an order set, as the search goes through
    // the index. Ctrl combinations are left alone.
    if (tnKeyCode >= 32 && tnKeyCode <= 127 && !(tnShiftAltCtrl & twkey::Ctrl) && !a->order().isEmpty()) {
        // Off either end there is no current record, so 1 is used as the starting record.
        int here = a->eof() || a->bof() ? 1 : a->recNo();
        const QString text = m_search.type(tnKeyCode, TWIncrementalSearch::now());
        if (!text.isEmpty())
            TWIncrementalSearch::seek(a, text, here);
        selectCurrent();
        return true;
    }
    if (tnKeyCode == twkey::Home || tnKeyCode == twkey::End) {
        tnKeyCode == twkey::Home ? a->goTop() : a->goBottom();
        selectCurrent();
        return true;
    }
    if (tnKeyCode == twkey::Enter) {
        // Enter chooses the row just as a double click does.
        emit chosen();
        return true;
    }
    return false;
}

void TWPickListGrid::resizeEvent(QResizeEvent* e)
{
    TWGrid::resizeEvent(e);
    if (m_lAutoFit)
        resizeColumnsToContents();
}

// Sizes the columns to their contents and returns the width the grid needs. Columns of 120 and 80
// with a scroll bar of 16 give 120 + 80 + 16 + 6 = 222, which also becomes the minimum width.
int TWPickListGrid::fitWidth()
{
    resizeColumnsToContents();
    resizeRowsToContents();
    int width = 0;
    for (int c = 0; c < columnCount(); ++c)
        width += columnWidth(c);
    width += verticalScrollBar()->sizeHint().width() + 6;
    setMinimumWidth(width);
    return width;
}

void TWPickListGrid::changeEvent(QEvent* e)
{
    TWGrid::changeEvent(e);
    // Another font changes the text widths, so the columns and the minimum width are worked out
    // again.
    if (e->type() == QEvent::FontChange)
        fitWidth();
}

// --- "Select Record" dialog -----------------------------------------------------------------

TWPickListForm::TWPickListForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmPickList"));
    setWindowTitle(localized("FRM_CAP_SELECT_RECORD", "Select Record"));
    m_nBorderStyle = 3;
    // With a session of its own the dialog can set an order or filter and move through the records
    // without disturbing the caller's work area.
    m_session = xb::newDataSession();
    xb::dataSession(m_session).settings.deleted = true;
    grdPickList = new TWPickListGrid(this);
    grdPickList->setObjectName(QStringLiteral("grdPickList"));
    // The columns are known only after InitPickList, so Show sets them up instead.
    grdPickList->m_lAutoSetup = false;
    grdPickList->m_session = m_session;
    grdPickList->setAccessibleName(windowTitle());
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdPickList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { SelectRecord(); });
    connect(grdPickList, &TWPickListGrid::chosen, this, [this] { SelectRecord(); });
}

TWPickListForm::~TWPickListForm()
{
    // The session may have been released already, so its id is checked first.
    if (xb::dataSessionIds().contains(m_session))
        xb::releaseDataSession(m_session);
}

// The arguments are table, order, columns, return expression, initial value, caption and filter.
// Without any the form is still created, and InitPickList has to be called before it is shown.
bool TWPickListForm::Init()
{
    if (!TWModalDialog::Init())
        return false;
    const QList<Value>& a = creationArguments();
    if (a.isEmpty())
        return true;
    // A missing argument or one that is not text counts as empty.
    const auto text = [&a](int i) { return i < a.size() && a[i].isText() ? a[i].toString() : QString(); };
    return InitPickList(text(0), text(1), a.value(2).isArray() ? a.value(2).toArray() : xb::ArrayPtr(), text(3), a.value(4),
                        text(5), text(6));
}

// Opens the table in the dialog's session, positions it and describes the grid's columns. The
// result is false only when the table could not be opened; a failing order, filter or seek leaves
// the dialog usable with what was done up to then.
bool TWPickListForm::InitPickList(const QString& tcTable, const QString& tcOrder, const xb::ArrayPtr& taColumns,
                                  const QString& tcReturn, const Value& tuInitialValue, const QString& tcCaption,
                                  const QString& tcFilter)
{
    QString file = tcTable;
    // A database name in front is dropped: "data!customer" becomes "customer".
    if (file.contains(u'!'))
        file = file.section(u'!', 1);
    // "customer" becomes "customer.dbf"; a name that has the suffix or contains a slash is taken
    // as it is.
    const QString path = xb::resolvePath(file.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) || file.contains(u'/')
                                             ? file
                                             : file + QStringLiteral(".dbf"));
    // The index tags of the table live with its open work areas: the caller's
    // area of the same file lends them to the dialog's copy.
    xb::WorkArea* caller = nullptr;
    // This search must run before the switch to the dialog's session, while the caller's is still
    // current. With several areas on the same file the last one found is used.
    for (const auto& [alias, number] : xb::currentSession().usedAliases()) {
        Q_UNUSED(alias);
        xb::WorkArea* w = xb::currentSession().areaIfUsed(number);
        if (w && w->table() && QFileInfo(w->table()->path()) == QFileInfo(path))
            caller = w;
    }
    {
        xb::SessionScope scope(m_session);
        xb::DataSession& session = xb::currentSession();
        xb::WorkArea* a = nullptr;
        // A failing step skips the ones after it, without a message.
        try {
            const int n = session.use(path, QString(), 0, xb::OpenMode::ReadOnly, true);
            a = session.areaIfUsed(n);
            m_alias = a ? a->alias() : QString();
            // The tags have to be there before the order is set and the initial value is sought.
            if (a && caller)
                caller->copyTagsTo(*a);
            if (a && !tcOrder.isEmpty())
                a->setOrder(tcOrder);
            if (a && !tcFilter.isEmpty())
                a->setFilter(tcFilter);
            // An initial value needs an order, because the seek runs on its index.
            if (a && !tuInitialValue.isUndefined() && !tuInitialValue.isNull() && !tcOrder.isEmpty()) {
                const xb::TableSettings kept = session.settings;
                // With this setting a seek without a match stops at the nearest following key, so
                // the list opens close to what was typed.
                session.settings.near = true;
                // A typed text is tried as typed, then upper-cased (the keys of most name tags).
                if (!a->seek(tuInitialValue.isText() ? Value(tuInitialValue.toString().trimmed()) : tuInitialValue)
                    && tuInitialValue.isText())
                    a->seek(Value(tuInitialValue.toString().trimmed().toUpper()));
                // The setting was meant for these seeks alone.
                session.settings = kept;
                // A value beyond the last key ends up at the end of the file; the list then opens
                // at its first record.
                if (a->eof())
                    a->goTop();
            } else if (a) {
                a->goTop();
            }
        } catch (const xb::Error&) {
        }
        if (!a || !a->table())
            return false;
    }
    grdPickList->m_cRecordSource = m_alias;
    const int columns = taColumns ? taColumns->rows() : 0;
    grdPickList->setColumnCount(columns);
    // Each row of the array holds a field name and a caption. With the alias "CUST" the row
    // ("NAME", "Customer") gives the source "CUST.NAME".
    for (int c = 1; c <= columns; ++c) {
        grdPickList->column(c)->m_cControlSource = m_alias + u'.' + taColumns->get(c, 1).toString().trimmed();
        grdPickList->column(c)->header()->setCaption(taColumns->get(c, 2).toString());
    }
    m_cReturn = tcReturn;
    if (!tcCaption.isEmpty())
        setWindowTitle(tcCaption);
    return true;
}

// The columns must be set up and filled before the width is measured, and the width is needed
// before the form appears.
void TWPickListForm::Show(int tnStyle)
{
    grdPickList->SetupColumns();
    const int width = grdPickList->fitWidth();
    const int margins = layout()->contentsMargins().left() + layout()->contentsMargins().right();
    setMinimumWidth(width + margins);
    resize(width + margins, qMax(height(), sizeHint().height()));
    TWModalDialog::Show(tnStyle);
}

// Evaluates the expression on the highlighted record. False, with the value untouched, means that
// the table is not open or stands at its end.
bool TWPickListForm::evaluateOnChosen(const QString& expression, Value* value)
{
    xb::SessionScope scope(m_session);
    xb::WorkArea* a = xb::currentSession().findAlias(m_alias);
    if (!a || a->eof())
        return false;
    // The highlighted row decides, even if the record pointer has moved elsewhere.
    if (const int r = grdPickList->currentRecord(); r > 0)
        a->go(r);
    xb::SelectScope keep;
    // Selecting the area lets the expression name fields without an alias; the earlier selection
    // comes back when the scope ends.
    xb::currentSession().select(a->number());
    *value = expression.isEmpty() ? Value(QString()) : a->evaluate(xb::lang::Expression(expression));
    return true;
}

void TWPickListForm::SelectRecord()
{
    Value v;
    if (!evaluateOnChosen(m_cReturn, &v))
        return;
    // When nothing could be evaluated the form stays open.
    m_cSelected = shownText(v).trimmed();
    // Hidden, not destroyed, as the creator reads the result after Show returns.
    hide();
}

TWPickList::TWPickList(QWidget* parent) : TWPickListForm(parent) {}

bool TWPickList::Init()
{
    // The base dialog's Init is called directly, passing over TWPickListForm::Init, which would
    // read the same arguments in a different order.
    if (!TWModalDialog::Init())
        return false;
    const QList<Value>& a = creationArguments();
    if (a.isEmpty())
        return true;
    // (table, columns, caption, key expression, typed text, tag, filter)
    const auto text = [&a](int i) { return i < a.size() && a[i].isText() ? a[i].toString() : QString(); };
    m_keyExpression = text(3);
    return InitPickList(text(0), text(5), a.value(1).isArray() ? a.value(1).toArray() : xb::ArrayPtr(), m_keyExpression,
                        a.value(4), text(2), text(6));
}

void TWPickList::SelectRecord()
{
    // The key is kept with its own type for a later seek, whereas the inherited method keeps it as
    // text.
    if (!evaluateOnChosen(m_keyExpression, &m_uKeyValue))
        return;
    // Set only once a key was obtained; DisplayPickList reads it to tell a choice from a cancelled
    // dialog.
    m_lSelected = true;
    TWPickListForm::SelectRecord();
}

// --- lookup box -----------------------------------------------------------------------------

namespace {

// The lookup box's text box: leaving it looks the text up.
class LookupTextBox : public TWTextBox {
public:
    LookupTextBox(QWidget* parent, std::function<bool()> lookup) : TWTextBox(parent), m_lookup(std::move(lookup)) {}
    // The result of the lookup becomes the answer of the box's validation.
    Value validationHook() override { return Value(m_lookup()); }

private:
    std::function<bool()> m_lookup;
};

} // namespace

TWLookup::TWLookup(QWidget* parent) : TWContainer(parent)
{
    setFrameShape(QFrame::NoFrame);
    txtLookup = new LookupTextBox(this, [this] { return validateTyped(); });
    txtLookup->setObjectName(QStringLiteral("txtLookup"));
    cmdPickList = new TWPictureButton(this);
    cmdPickList->setObjectName(QStringLiteral("cmdPickList"));
    cmdPickList->setIcon(QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    cmdPickList->setToolTip(localized("TIP_PICK_LIST", "List"));
    cmdPickList->setAccessibleName(localized("TIP_PICK_LIST", "List"));
    // The button must not take the focus: a click would otherwise leave the text box and run its
    // lookup before the list opens.
    cmdPickList->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(txtLookup, 1);
    layout->addWidget(cmdPickList);
    connect(cmdPickList, &QPushButton::clicked, this, [this] { DisplayPickList(typed()); });
}

void TWLookup::initHook()
{
    // The text box does the binding on behalf of the whole control.
    if (!m_cControlSource.isEmpty())
        txtLookup->m_cControlSource = m_cControlSource;
    TWContainer::initHook();
}

QString TWLookup::typed() const
{
    return txtLookup->text();
}

// Relies on the current session, like area() of the grid.
xb::WorkArea* TWLookup::lookupArea() const
{
    return xb::currentSession().findAlias(m_cAlias);
}

bool TWLookup::validateTyped()
{
    // An empty box is accepted without a lookup, so the value can be left out.
    if (typed().trimmed().isEmpty())
        return true;
    return LookupValue(m_cLookupOptions);
}

// Evaluated on the lookup table's current record, so the area must already stand on the wanted
// one. Without an area or a return expression the typed text itself is the value.
Value TWLookup::returnValue()
{
    xb::WorkArea* a = lookupArea();
    if (!a || m_cReturnExpression.isEmpty())
        return Value(typed());
    xb::SelectScope keep;
    xb::currentSession().select(a->number());
    return a->evaluate(xb::lang::Expression(m_cReturnExpression));
}

void TWLookup::UpdateValue()
{
    if (m_cControlSource.isEmpty())
        return;
    xb::SessionScope scope(TWControlDataSession(this));
    const Value v = returnValue();
    // "orders.custid" is split into the alias "orders" and the field "custid". If that alias is
    // open the field is replaced directly; any other source goes through TWWriteControlSource.
    const QString alias = m_cControlSource.section(u'.', 0, 0).trimmed();
    if (m_cControlSource.contains(u'.') && xb::currentSession().findAlias(alias)) {
        xb::currentSession().findAlias(alias)->replace(m_cControlSource.section(u'.', 1).trimmed(), v);
        return;
    }
    TWWriteControlSource(this, m_cControlSource, v);
}

// The common end of a successful seek and a pick from the list. The lookup area must stand on the
// chosen record, as the value is read from there.
void TWLookup::accepted()
{
    m_lAdded = false;
    UpdateValue();
    // The box shows what was returned, which its own binding then writes again.
    if (!m_cControlSource.isEmpty())
        txtLookup->setText(shownText(returnValue()).trimmed());
    LookupFound();
    // Refresh is tried only when the call of RefreshForm reports no success.
    if (QObject* form = TWFormOf(this))
        xb::tryCallMethod(form, u"RefreshForm", {}) || xb::tryCallMethod(form, u"Refresh", {});
}

// True means the text may stand. A hit is accepted or, with duplicates, offered as a list; after a
// miss the option letters decide.
bool TWLookup::LookupValue(const QString& tcOptions)
{
    xb::devAssert(!m_cSeekExpression.isEmpty(), QStringLiteral("TWLookup.LookupValue: Invalid cSeekExpression"));
    xb::devAssert(!m_cAlias.isEmpty(), QStringLiteral("TWLookup.LookupValue: Invalid cAlias"));
    xb::devAssert(!m_cTag.isEmpty(), QStringLiteral("TWLookup.LookupValue: Invalid cTag"));
    const QString text = typed();
    // The text equals the value last taken over, so there is nothing to look up.
    if (m_value.isText() && text == m_value.toString())
        return true;
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = lookupArea();
    xb::devAssert(a != nullptr, QStringLiteral("TWLookup.LookupValue: ") + m_cAlias + QStringLiteral(" not in use"));
    if (!a)
        return false;
    // The seek key: the expression with Value standing for the typed text.
    QString expression = m_cSeekExpression;
    static const QRegularExpression word(QStringLiteral("\\bvalue\\b"), QRegularExpression::CaseInsensitiveOption);
    QString quoted = text;
    // A double quote in the typed text would end the string literal early, so such quotes are
    // taken out.
    quoted.replace(u'"', QString());
    // With "UPPER(Value)" and the typed text smith the expression becomes UPPER("smith"). Only the
    // whole word is replaced, so a name such as cValue stays.
    expression.replace(word, u'"' + quoted + u'"');
    const Value key = xb::lang::evaluate(expression);
    // The seek moves the record pointer; this record is the one that "E" edits. 0 means there was
    // none.
    const int before = a->eof() ? 0 : a->recNo();
    const QString ownFilter = a->filter();
    xb::SelectScope keep;
    xb::currentSession().select(a->number());
    if (!m_cFilter.isEmpty())
        a->setFilter(m_cFilter);
    // Each return from here on must have run this, or the lookup table would keep the temporary
    // filter.
    const auto restore = [&] { a->setFilter(ownFilter); };
    bool ok = false;
    if (a->seek(key, m_cTag)) {
        const int found = a->recNo();
        bool decided = false;
        if (m_lDisplayDuplicates) {
            // The record found is filtered out and the same key sought again; a second hit proves
            // a duplicate. For record 7 and the filter "active" this gives "RECNO() <> 7 and
            // (active)".
            const QString others = QStringLiteral("RECNO() <> %1").arg(found)
                                   + (m_cFilter.isEmpty() ? QString() : QStringLiteral(" and (") + m_cFilter + u')');
            a->setFilter(others);
            const bool another = a->seek(key, m_cTag);
            a->setFilter(m_cFilter.isEmpty() ? ownFilter : m_cFilter);
            if (another) {
                // The table's own filter is back before the list runs, because the choice is
                // sought in this same area.
                restore();
                ok = DisplayPickList(text);
                decided = true;
            } else {
                // The second seek moved the pointer away from the match.
                a->go(found);
            }
        }
        if (!decided) {
            // Runs before the filter is restored, while the area still stands on the match.
            accepted();
            ok = true;
        }
        restore();
        return ok;
    }
    QString answer;
    // No letters mean a silent failure, "B" alone sounds the error tone, and "L", "E" or "A" alone
    // acts without asking. Several letters, such as "LA", bring up a message with a button for
    // each possible action.
    const QString options = tcOptions.trimmed().toUpper();
    if (options.isEmpty()) {
        answer.clear();
    } else if (options == u"B") {
        TWUtility().ErrorSound();
    } else if (options == u"L" || options == u"E" || options == u"A") {
        answer = options;
    } else {
        QStringList buttons{localized("MSG_HOT_REENTER", "\\<Reenter")};
        if (options.contains(u'L'))
            buttons << localized("MSG_HOT_LIST", "\\<List");
        if (options.contains(u'A') && !text.trimmed().isEmpty())
            buttons << localized("MSG_HOT_ADD", "\\<Add");
        // Editing is offered only if there was a current record before the seek.
        if (options.contains(u'E') && before > 0)
            buttons << localized("MSG_HOT_EDIT", "\\<Edit");
        QObject* message = TWPublicObject(QStringLiteral("oMessage"));
        const QString failed = localized("ERR_LOOKUP_FAILED", "That value was not found. What would you like to do?");
        // Without a message object the answer is empty, and the lookup simply fails.
        const QString chosen = message && xb::hasMethod(message, u"MessageDialog")
                                   ? xb::callMethod(message, u"MessageDialog", {Value(failed), Value(buttons.join(u','))}).toString()
                                   : QString();
        // The first letter of the caption is the answer: "List" gives "L".
        answer = TWCaptionWithoutMarks(chosen).trimmed().left(1).toUpper();
        if (answer == u"R")
            answer.clear();
    }
    restore();
    if (answer == u"L") {
        ok = DisplayPickList(text);
    } else if (answer == u"E" && before > 0) {
        // Back to the record that was current before the failed seek.
        a->go(before);
        m_value = Value(text);
        // Here the return expression serves as the name of the field that receives the typed text.
        if (!m_cReturnExpression.isEmpty())
            a->replace(m_cReturnExpression, Value(text));
        ChangeExistingValue();
        m_lAdded = false;
        ok = true;
    } else if (answer == u"A") {
        ok = AddNewValue();
        m_lAdded = ok;
        m_value = Value(text);
    }
    return ok;
}

// Opens the list at the given text and takes over the record picked. False means that it could not
// be opened or that nothing was chosen.
bool TWLookup::DisplayPickList(const QString& tcSeek)
{
    xb::devAssert(m_aColumns != nullptr, QStringLiteral("TWPickListButton: aColumns not set up"));
    xb::devAssert(!m_cAlias.isEmpty(), QStringLiteral("TWPickListButton: cAlias not properly specified"));
    xb::devAssert(!m_cTag.isEmpty(), QStringLiteral("TWPickListButton: cTag not properly specified"));
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = lookupArea();
    if (!a || !m_aColumns)
        return false;
    xb::IndexTag* tag = a->tag(m_cTag);
    // The tag's own expression is what the list returns, so the result can be sought with the same
    // tag below.
    const QString key = tag ? tag->expression : QString();
    // The order of these arguments is the one that TWPickList::Init reads; the two must change
    // together.
    const xb::ObjectRef list = makeForm(m_cPickListClass, m_cPickListLibrary,
                                        {Value(a->table()->path()), Value(m_aColumns), Value(m_cCaption), Value(key),
                                         Value(tcSeek), Value(m_cTag), Value(m_cFilter)});
    xb::devAssert(bool(list), QStringLiteral("TWLookup.DisplayPickList: Invalid cPickListClass"));
    if (!list)
        return false;
    xb::callMethod(list.get(), u"Show");
    if (!xb::getProperty(list.get(), u"lSelected").toBool())
        return false;
    const Value picked = xb::getProperty(list.get(), u"uKeyValue");
    m_lAdded = false;
    // The dialog moved only its own copy of the table, so this area has to find the record itself
    // before accepted reads from it.
    a->seek(picked, m_cTag);
    accepted();
    return true;
}

// Without a control source the box follows the lookup table's current record; a bound box is left
// to its own binding.
void TWLookup::Refresh()
{
    if (!m_cControlSource.isEmpty())
        return;
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = lookupArea();
    if (!a || a->eof() || m_cReturnExpression.isEmpty())
        return;
    const QString v = shownText(returnValue()).trimmed();
    if (txtLookup->text() != v) {
        // Noted as the current value, so leaving the box unchanged does not start a lookup.
        m_value = Value(v);
        txtLookup->setText(v);
    }
}

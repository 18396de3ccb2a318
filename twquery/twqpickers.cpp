/*
 * Asks the user for the name to save a filter under, for one of the saved filters, or for some of
 * the values a field holds. Init takes the creation arguments by position, and the filter object
 * is then reached through method and property names. The two saved-filter dialogs answer through a
 * parameters object of the caller, which outlives the form: entry 1 tells whether OK was chosen, 2
 * is the name and 3 the description. The values dialog answers through itself: m_lOK and the
 * selected rows, whose numbers are the record numbers of a cursor that it owns and closes.
 */
#include "twquery/twqpickers.h"

#include "twcommon/twmessage.h"
#include "twquery/twcondition.h"
#include "twquery/twquery.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"
#include "platform/table/xmlcursor.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollBar>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

XB_REGISTER_CLASS(TWParameters, "twquery");
TW_REGISTER_FORM(TWGetSavedFilterName, "twquery");
TW_REGISTER_FORM(TWGetSavedFilter, "twquery");
TW_REGISTER_FORM(TWGetValues, "twquery");

namespace {

const QString kFilters = QStringLiteral("FILTERS");

TWEditBox* makeDescriptionBox(QWidget* parent, const QString& accessibleName)
{
    auto* e = new TWEditBox(parent);
    e->setObjectName(QStringLiteral("edtDescrip"));
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TWSetAccessibleName(e, accessibleName);
    return e;
}

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch(1);
    return row;
}

TWListBox* makeList(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* l = new TWListBox(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The dialogs add the rows themselves, so the list has no row source and is not to requery at
    // init.
    l->m_lRequeryOnInit = false;
    l->m_nRowSourceType = twrow::None;
    TWSetAccessibleName(l, accessibleName);
    return l;
}

// The saved-filters table as the filter object opened it, opening it when
// it is not open yet.
xb::WorkArea* filtersArea(QObject* filter)
{
    xb::DataSession& s = xb::currentSession();
    if (!s.findAlias(kFilters) && filter && xb::hasMethod(filter, u"OpenFilterTable"))
        xb::callMethod(filter, u"OpenFilterTable");
    // Looked up again because opening may not have worked; callers must be ready for null.
    return s.findAlias(kFilters);
}

// The description column is optional. Both saved-filter dialogs hide their description box when it
// is missing, or when there is no table at all.
bool hasDescription(xb::WorkArea* a)
{
    return a && a->table() && a->table()->fieldIndex(QStringLiteral("DESCRIP")) >= 0;
}

// The name box of the Save Filter dialog: its check is the dialog's.
class SavedFilterNameBox : public TWTextBox {
public:
    using TWTextBox::TWTextBox;
    Value validationHook() override
    {
        QObject* form = TWFormOf(this);
        if (!form || !xb::hasMethod(form, u"ValidateName"))
            return Value(true);
        // A refusal goes back as the number 0, not as a logical false; ValidateName has already
        // told the user why.
        return xb::callMethod(form, u"ValidateName").toBool() ? Value(true) : Value(0);
    }
};

} // namespace

// --- parameters ---------------------------------------------------------------------

TWParameters::TWParameters(QObject* parent) : TWCustom(parent), m_aParameters(Array::make(1))
{
    // Entry 1 starts false, so a dialog that is cancelled without writing an answer reads as not
    // confirmed.
    m_aParameters->set(1, Value(false));
}

// Entries count from 1. A missing object, array or entry gives a default Value instead of an
// error, so a caller may pass fewer entries than a dialog reads.
Value TWParameterEntry(const Value& params, int n)
{
    QObject* o = params.toObject();
    if (!o || !xb::hasProperty(o, u"aParameters"))
        return Value();
    const Value a = xb::getProperty(o, u"aParameters");
    const ArrayPtr arr = a.isArray() ? a.toArray() : ArrayPtr();
    return arr && n >= 1 && n <= arr->count() ? arr->at(n) : Value();
}

void TWSetParameterEntry(const Value& params, int n, const Value& v)
{
    QObject* o = params.toObject();
    if (!o || !xb::hasProperty(o, u"aParameters"))
        return;
    const Value a = xb::getProperty(o, u"aParameters");
    ArrayPtr arr = a.isArray() ? a.toArray() : ArrayPtr();
    if (!arr) {
        arr = Array::make(n);
        xb::setProperty(o, u"aParameters", Value(arr));
    }
    // The array grows on demand: one made with a single entry has three after confirm has written
    // its answer. n must be 1 or more.
    if (n > arr->count())
        arr->redimension(n);
    arr->set(n, v);
}

namespace {

// The answer of a saved-filter dialog closed with OK.
void confirm(const Value& params, const Value& name, const QString& descrip)
{
    // Has to run before Release, because ReleaseMembers drops the dialog's reference to the
    // parameters.
    TWSetParameterEntry(params, 1, Value(true));
    TWSetParameterEntry(params, 2, name);
    TWSetParameterEntry(params, 3, Value(descrip));
}

// Blanks at the end are the fill of a fixed-width field and go; leading blanks belong to the name
// and stay.
QString trimmedRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

} // namespace

// --- Save Filter ----------------------------------------------------------------------

TWGetSavedFilterName::TWGetSavedFilterName(QWidget* parent) : TWQForm(parent)
{
    setObjectName(QStringLiteral("frmGetSavedFilterName"));
    setWindowTitle(QStringLiteral("Save Filter"));
    const QString nameCaption = TWQText("LBL_CAP_NAME", "Name");
    const QString descripCaption = TWQText("LBL_CAP_DESCRIPTION", "Description");
    lblName = TWQMakeLabel(this, "lblName", nameCaption);
    txtName = new SavedFilterNameBox(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    TWSetAccessibleName(txtName, nameCaption);
    lblName->setBuddy(txtName);
    lblDescrip = TWQMakeLabel(this, "lblDescrip", descripCaption);
    edtDescrip = makeDescriptionBox(this, descripCaption);
    lblDescrip->setBuddy(edtDescrip);
    // Wide enough for the 30 characters of a name and a few lines.
    const QFontMetrics fm(font());
    txtName->setMinimumWidth(fm.horizontalAdvance(QString(30, u'N')));
    edtDescrip->setMinimumSize(fm.horizontalAdvance(QString(30, u'N')), fm.lineSpacing() * 4);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    txtName->m_nTabIndex = 1;
    edtDescrip->m_nTabIndex = 2;
    cmdOK->m_nTabIndex = 3;
    cmdCancel->m_nTabIndex = 4;

    auto* grid = new QGridLayout;
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(lblDescrip, 1, 0, Qt::AlignTop);
    grid->addWidget(edtDescrip, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid, 1);
    main->addSpacing(12);
    main->addLayout(buttonRow(cmdOK, cmdCancel));

    // OK follows the text as it is typed, so a blank name cannot be confirmed with the button.
    connect(txtName, &QLineEdit::textChanged, this, [this] { refreshOK(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OK(); }); });
}

bool TWGetSavedFilterName::Init()
{
    // The arguments are the filter object, the parameters and the caller; one that is left out
    // becomes null. They are stored before the base Init so that filter() already works there.
    const QList<Value>& args = creationArguments();
    m_oFilter = args.value(0, Value::null());
    m_oParameters = args.value(1, Value::null());
    m_oCaller = args.value(2, Value::null());
    if (!TWQForm::Init())
        return false;
    setWindowTitle(TWQText("FRM_CAP_GETFILTERNAME", "Save Filter"));
    // Entries 2 and 3 serve in both directions: they fill the boxes here and take the answer in
    // OK.
    txtName->setText(trimmedRight(TWParameterEntry(m_oParameters, 2).toString()));
    edtDescrip->setPlainText(TWParameterEntry(m_oParameters, 3).toString());
    // The test may open the saved-filters table as a side effect, through the filter object.
    if (!hasDescription(filtersArea(filter()))) {
        // The buttons come up under the name box; the dialog shrinks by the
        // height the description took.
        lblDescrip->hide();
        edtDescrip->hide();
    }
    // Needed although the box reports its changes: an empty name put into an empty box raises no
    // signal, and OK would stay enabled.
    refreshOK();
    adjustSize();
    return true;
}

void TWGetSavedFilterName::ReleaseMembers()
{
    m_oCaller = Value::null();
    m_oParameters = Value::null();
    TWQForm::ReleaseMembers();
}

void TWGetSavedFilterName::refreshOK()
{
    cmdOK->setEnabled(!txtName->text().trimmed().isEmpty());
}

// Returns true when the name may be used. A blank name passes, so that the user can leave the box,
// and so does any name when there is no table to look in. Only a name found under another filter
// is refused, with a message.
bool TWGetSavedFilterName::ValidateName()
{
    const QString typed = txtName->text();
    if (typed.trimmed().isEmpty())
        return true;
    QObject* f = filter();
    if (!f || !filtersArea(f))
        return true;
    // The name of the loaded filter may be stored again (and replaces it).
    QString loaded;
    // The caller's filter name goes before the filter object's. An empty one there is taken as it
    // is, and then no name is exempt from the check.
    if (QObject* caller = m_oCaller.toObject(); caller && xb::hasProperty(caller, u"cFilterName"))
        loaded = xb::getProperty(caller, u"cFilterName").toString();
    else if (xb::hasProperty(f, u"cFilterName"))
        loaded = xb::getProperty(f, u"cFilterName").toString();
    // Letter case and outer blanks do not count: "sales " matches a loaded "Sales" and may replace
    // it.
    if (typed.trimmed().toUpper() == loaded.trimmed().toUpper())
        return true;
    if (!xb::hasMethod(f, u"LocateFilter") || !xb::callMethod(f, u"LocateFilter", {Value(typed)}).toBool())
        return true;
    const QString message = TWQText("MSG_FILTER_EXISTS", "A saved filter with this name already exists.");
    if (QObject* m = m_oMessage.toObject(); m && xb::hasMethod(m, u"ErrorMessage"))
        xb::callMethod(m, u"ErrorMessage", {Value(message), Value(windowTitle())});
    else
        TWShowStopMessage(message);
    // Kept exactly as typed, so that OK can tell a name already refused from one edited since.
    m_refusedName = typed;
    return false;
}

void TWGetSavedFilterName::OK()
{
    // Leaving the name box for OK has checked it and told the user; Enter
    // in the box has not.
    const bool told = !txtName->hasFocus() && m_refusedName == txtName->text();
    if (told || !ValidateName()) {
        txtName->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_refusedName.clear();
    // The name is passed on as typed, outer blanks included.
    confirm(m_oParameters, Value(txtName->text()), edtDescrip->toPlainText());
    Release();
}

// --- Select Filter ----------------------------------------------------------------------

TWGetSavedFilter::TWGetSavedFilter(QWidget* parent) : TWQForm(parent)
{
    setObjectName(QStringLiteral("frmGetSavedFilter"));
    setWindowTitle(QStringLiteral("Select Filter"));
    lstFilters = makeList(this, "lstFilters", TWQText("FRM_CAP_GETSAVEDFILTER", "Select Filter"));
    edtDescrip = makeDescriptionBox(this, TWQText("LBL_CAP_DESCRIPTION", "Description"));
    edtDescrip->setReadOnly(true);
    // The description only shows what belongs to the current row, so it takes no focus and has no
    // place in the tab order.
    edtDescrip->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(font());
    lstFilters->setMinimumSize(fm.horizontalAdvance(QString(32, u'N')), fm.lineSpacing() * 10);
    // A few lines of description; the list takes what the dialog grows by.
    edtDescrip->setFixedHeight(fm.lineSpacing() * 4 + 2 * edtDescrip->frameWidth() + 8);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lstFilters->m_nTabIndex = 1;
    cmdOK->m_nTabIndex = 2;
    cmdCancel->m_nTabIndex = 3;

    auto* main = new QVBoxLayout(this);
    main->addWidget(lstFilters, 1);
    main->addWidget(edtDescrip);
    main->addLayout(buttonRow(cmdOK, cmdCancel));

    connect(lstFilters, &QListWidget::currentRowChanged, this, [this] { showDescription(); });
    // A double click does the same as OK, since the first click has already made the row current.
    connect(lstFilters, &QListWidget::itemDoubleClicked, this,
            [this] { TWRunEvent(lstFilters, QStringLiteral("DblClick"), [this] { OK(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OK(); }); });
}

bool TWGetSavedFilter::Init()
{
    const QList<Value>& args = creationArguments();
    m_oFilter = args.value(0, Value::null());
    m_oParameters = args.value(1, Value::null());
    if (!TWQForm::Init())
        return false;
    setWindowTitle(TWQText("FRM_CAP_GETSAVEDFILTER", "Select Filter"));
    // A parameters object may come back from an earlier use with true in entry 1; without the
    // reset, Cancel would read as a choice.
    TWSetParameterEntry(m_oParameters, 1, Value(false));
    BuildList();
    adjustSize();
    return true;
}

void TWGetSavedFilter::ReleaseMembers()
{
    m_oParameters = Value::null();
    TWQForm::ReleaseMembers();
}

// Reads the saved filters into rows, sorts them, and fills the array and the visible list in the
// same order. Row i of the list (from 0) is therefore row i + 1 of the array, which
// showDescription and OK rely on; sorting the list alone would pair names with the wrong
// descriptions.
void TWGetSavedFilter::BuildList()
{
    struct Row {
        QString name, descrip, key;
    };
    QList<Row> rows;
    xb::WorkArea* a = filtersArea(filter());
    const bool descrip = hasDescription(a);
    if (a) {
        // The table's own filter (the filter object's main table) holds as
        // the area is walked; deleted records are passed over.
        const int recno = a->eof() ? 0 : a->recNo();
        for (a->goTop(); !a->eof(); a->skip(1)) {
            if (a->isDeleted())
                continue;
            const QString name = a->value(u"NAME").toString();
            rows.append({name, descrip ? a->value(u"DESCRIP").toString() : QString(), name.toUpper()});
        }
        if (recno > 0)
            a->go(recno);
    }
    // Sorted by the upper-case name, so "alpha" comes before "Beta". Names that differ only in
    // case keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& l, const Row& r) { return l.key < r.key; });
    // An empty table still gets one blank row, which keeps the array two-dimensional; the list's
    // own count tells that there is nothing to choose.
    ArrayPtr items = Array::make(qMax<qsizetype>(1, rows.size()), 3);
    items->fill(Value(QString()));
    for (int i = 0; i < rows.size(); ++i) {
        items->set(i + 1, 1, Value(rows[i].name));
        items->set(i + 1, 2, Value(rows[i].descrip));
        items->set(i + 1, 3, Value(rows[i].key));
    }
    lstFilters->clear();
    lstFilters->m_aItems = items;
    // The list shows the names without their fill, while the array keeps them as read from the
    // table, and that is the form OK hands back.
    for (const Row& r : std::as_const(rows))
        lstFilters->AddItem(trimmedRight(r.name));
    if (!descrip)
        edtDescrip->hide();
    if (lstFilters->count() > 0)
        lstFilters->setCurrentRow(0);
    cmdOK->setEnabled(lstFilters->count() > 0);
    // Called directly as well, because an empty list has no row change to clear the box.
    showDescription();
}

void TWGetSavedFilter::showDescription()
{
    // No current row is -1 in Qt, which becomes 0 here and so fails the range test, leaving the
    // box blank.
    const int row = lstFilters->currentRow() + 1;
    const ArrayPtr items = lstFilters->m_aItems;
    const bool listed = row >= 1 && row <= lstFilters->count() && items && items->isTwoDimensional();
    edtDescrip->setPlainText(listed ? items->get(row, 2).toString() : QString());
}

void TWGetSavedFilter::OK()
{
    // Reached by double click too, so the row is checked here and not left to the state of the
    // button.
    const int row = lstFilters->currentRow() + 1;
    if (row < 1 || row > lstFilters->count())
        return;
    confirm(m_oParameters, lstFilters->m_aItems->get(row, 1), edtDescrip->toPlainText());
    Release();
}

// --- Select Values ----------------------------------------------------------------------

TWGetValues::TWGetValues(QWidget* parent) : TWQForm(parent)
{
    setObjectName(QStringLiteral("frmGetValues"));
    setWindowTitle(QStringLiteral("Select Values"));
    lstValues = makeList(this, "lstValues", TWQText("FRM_CAP_GETVALUES", "Select Values"));
    lstValues->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QFontMetrics fm(font());
    lstValues->setMinimumSize(fm.horizontalAdvance(QString(30, u'N')), fm.lineSpacing() * 14);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lstValues->m_nTabIndex = 1;
    cmdOK->m_nTabIndex = 2;
    cmdCancel->m_nTabIndex = 3;
    auto* main = new QVBoxLayout(this);
    main->addWidget(lstValues, 1);
    main->addLayout(buttonRow(cmdOK, cmdCancel));
    connect(lstValues, &QListWidget::itemDoubleClicked, this,
            [this] { TWRunEvent(lstValues, QStringLiteral("DblClick"), [this] { OK(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OK(); }); });
}

// A form deleted without Destroy still gives up its cursor; closeCursor acts only once.
TWGetValues::~TWGetValues()
{
    closeCursor();
}

bool TWGetValues::Init()
{
    // In order: field, alias, filter object, values method, length, expression and keep-alive
    // flag. An expression that is not text counts as not given.
    const QList<Value>& args = creationArguments();
    const QString field = args.value(0).toString();
    const QString alias = args.value(1).toString();
    m_oFilter = args.value(2, Value::null());
    const QString method = args.value(3).toString().trimmed();
    const int length = int(args.value(4).toInt());
    const QString expr = args.value(5).isText() ? args.value(5).toString() : QString();
    m_lKeepAlive = args.value(6).toBool();
    if (!TWQForm::Init())
        return false;
    setWindowTitle(TWQText("FRM_CAP_GETVALUES", "Select Values"));

    QString reason;
    if (!makeValuesCursor(field, alias, method, length, expr, &reason)) {
        // Never an empty list in silence: the user learns why none came.
        QObject* f = filter();
        const bool quiet = f && xb::hasProperty(f, u"lQuiet") && xb::getProperty(f, u"lQuiet").toBool();
        if (!quiet) {
            QString message = TWQText("MSG_VALUES_FAILED", "The values of <Insert1> could not be listed.\n\n<Insert2>");
            message.replace(QLatin1String("<Insert1>"), field).replace(QLatin1String("<Insert2>"), reason);
            if (QObject* m = m_oMessage.toObject(); m && xb::hasMethod(m, u"ErrorMessage"))
                xb::callMethod(m, u"ErrorMessage", {Value(message), Value(windowTitle())});
            else
                TWShowStopMessage(message);
        }
        // A failed attempt may have left a cursor behind, and the form will not be shown to
        // release it later.
        closeCursor();
        return false;
    }
    xb::WorkArea* values = xb::currentSession().findAlias(m_cCursor);
    // One list row per record, in record order, so that row n stays record n. The text comes from
    // the first column, whatever its name.
    for (int r = 1; r <= values->recordCount(); ++r) {
        values->go(r);
        lstValues->AddItem(xb::valueText(values->value(0)));
    }
    if (values->recordCount() > 0)
        values->go(1);
    // The first row becomes current for the keyboard without being selected; OK pressed at once
    // then returns no values instead of an unintended one.
    if (lstValues->count() > 0)
        lstValues->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    adjustSize();
    return true;
}

// Makes the list of values in one of three ways: by the field's own method if it has one, as the
// fixed pair N and Y for a logical field, or by a SELECT over the table. On success m_cCursor
// names the cursor; on failure reason tells why. The selected area is put back either way.
bool TWGetValues::makeValuesCursor(const QString& tcField, const QString& tcAlias, const QString& tcMethod,
                                   int tnLength, const QString& tcExpr, QString* reason)
{
    QObject* f = filter();
    xb::DataSession& session = xb::currentSession();
    xb::WorkArea* table = tcAlias.isEmpty() ? nullptr : session.findAlias(tcAlias);

    // The values follow the table's own filter when the filter object asks so.
    QString clause;
    if (table && f && xb::hasProperty(f, u"lUseCurrentFilterForValues")
        && xb::getProperty(f, u"lUseCurrentFilterForValues").toBool() && !table->filter().trimmed().isEmpty())
        clause = table->filter().trimmed();

    // Without an expression the field itself is listed. Its type, looked up below, matters only
    // for recognising a logical field.
    const QString expr = tcExpr.trimmed().isEmpty() ? tcField : tcExpr.trimmed();
    QString fieldType;
    if (f && xb::hasProperty(f, u"oFieldCollection")) {
        QObject* fields = xb::getProperty(f, u"oFieldCollection").toObject();
        Value item;
        if (fields && xb::tryCallMethod(fields, u"Item", {Value(tcField)}, &item) && item.toObject())
            fieldType = xb::getProperty(item.toObject(), u"cFieldType").toString().trimmed().toUpper();
    }

    if (f && xb::hasMethod(f, u"ShowStatus"))
        xb::callMethod(f, u"ShowStatus", {Value(TWQText("MSG_GETTING_VALUES", "Getting values..."))});
    m_cCursor = xb::uniqueAlias();
    const int selected = session.selected();
    // Work starts in a free area, so that neither a values method nor a new cursor takes the place
    // of a table in use.
    session.select(0);

    bool ok = false;
    if (!tcMethod.isEmpty()) {
        ok = runValuesMethod(tcField, tcAlias, tcMethod, reason);
    } else if (fieldType == u"L") {
        session.createCursor(m_cCursor, {{QStringLiteral("VALUE"), 'C', 1}});
        session.current().appendValues({Value(QStringLiteral("N"))});
        session.current().appendValues({Value(QStringLiteral("Y"))});
        ok = true;
    } else {
        // The expression's type, read with its table selected.
        QString type = QStringLiteral("U");
        // Without an open table the type stays U, and the values are neither padded nor given the
        // collation.
        if (table) {
            const int free = session.selected();
            session.selectKnown(table->number());
            xb::lang::Env env;
            type = xb::lang::typeOfExpression(expr, env);
            session.selectKnown(free);
        }
        QString column = expr;
        // Keeps the change of collation below within this branch.
        xb::SettingsScope settings;
        if (type == u"C" || type == u"M") {
            // Letter case makes no second row.
            xb::langSettings().collation = QStringLiteral("GENERAL");
            // Gives the column a fixed width: city with length 20 becomes PADR(city,20). A length
            // of 0 leaves the expression as it is.
            if (tnLength > 0)
                column = QStringLiteral("PADR(%1,%2)").arg(expr).arg(tnLength);
        }
        // Blank texts, zeros and empty dates are left out. The table's filter is put in brackets
        // because an OR in it would otherwise let them back in: !EMPTY(city) AND (a OR b).
        QString where = QStringLiteral("!EMPTY(%1)").arg(expr);
        if (!clause.isEmpty())
            where += QStringLiteral(" AND (") + clause + u')';
        // Deleted records must not supply values, whatever the session's setting. The catch below
        // lets the code run on, so the setting is put back after a failed SELECT too.
        const bool deleted = session.settings.deleted;
        session.settings.deleted = true;
        try {
            if (column == expr) {
                xb::sql::executeSelect(QStringLiteral("SELECT %1 AS VALUES FROM %2 WHERE %3 GROUP BY 1 ORDER BY 1 INTO CURSOR %4")
                                           .arg(column, tcAlias, where, m_cCursor));
            } else {
                // Padded values are grouped as a column of their own, which
                // takes the collation; an expression would compare as bytes.
                const QString padded = xb::uniqueAlias();
                xb::sql::executeSelect(QStringLiteral("SELECT %1 AS VALUES FROM %2 WHERE %3 INTO CURSOR %4")
                                           .arg(column, tcAlias, where, padded));
                xb::sql::executeSelect(
                    QStringLiteral("SELECT VALUES FROM %1 GROUP BY 1 ORDER BY 1 INTO CURSOR %2").arg(padded, m_cCursor));
                // The padded copy has served its purpose once the grouped cursor exists.
                session.closeAlias(padded);
            }
            ok = session.findAlias(m_cCursor) != nullptr;
        } catch (const xb::Error& e) {
            *reason = e.message();
        }
        session.settings.deleted = deleted;
    }

    if (f && xb::hasMethod(f, u"ShowStatus"))
        xb::callMethod(f, u"ShowStatus", {Value(QString())});
    session.select(selected);
    // Checked by name, since a values method may have replaced m_cCursor with the alias of its own
    // cursor.
    if (ok && !session.findAlias(m_cCursor))
        ok = false;
    if (!ok && reason->isEmpty())
        *reason = TWQText("MSG_NO_VALUES_CURSOR", "No list of values was made.");
    return ok;
}

// Evaluates the field's values method and accepts two kinds of result: a logical value means that
// a cursor was left selected, anything else is read as XML text and turned into a cursor. Errors
// end up in reason, not with the caller as exceptions.
bool TWGetValues::runValuesMethod(const QString& tcField, const QString& tcAlias, const QString& tcMethod,
                                  QString* reason)
{
    xb::DataSession& session = xb::currentSession();
    Value result;
    try {
        // A text from data: only methods without side effects may run.
        xb::Bindings names;
        // The method text can refer to the field, the alias and the filter object by these names.
        names.bind(QStringLiteral("tcField"), Value(tcField));
        names.bind(QStringLiteral("tcAlias"), Value(tcAlias));
        names.bind(QStringLiteral("toFilter"), m_oFilter);
        xb::lang::Env env;
        env.program = false;
        result = xb::lang::evaluate(tcMethod, env);
    } catch (const xb::Error& e) {
        TWLogErrorQuietly(e, tcMethod);
        *reason = e.message();
        return false;
    }
    // Only the kind of the result counts; a logical false is handled like true, and the selected
    // area decides.
    if (result.isLogical()) {
        // The method left its cursor selected.
        xb::WorkArea* left = session.areaIfUsed(session.selected());
        // The caller had selected a free area, so one still unused means that the method made no
        // cursor.
        if (!left || left->alias().isEmpty() || !left->table()) {
            *reason = TWQText("MSG_NO_VALUES_CURSOR", "No list of values was made.");
            return false;
        }
        // From here on the dialog treats this cursor as its own and closes it at the end. A method
        // must therefore not leave a table selected that others still need.
        m_cCursor = left->alias();
        return true;
    }
    QString error;
    const xb::TablePtr cursor = xb::xmlToCursor(result.toString(), m_cCursor, &error);
    if (!cursor) {
        *reason = error;
        return false;
    }
    session.attach(cursor, m_cCursor, 0);
    return true;
}

// When Cancel is hidden and OK is marked as the cancel button, Escape presses OK. This is settled
// at Show, when the buttons have their final state, and only once even if the form is shown again.
void TWGetValues::Show(int tnStyle)
{
    if (!m_escapeOnOK && cmdOK->m_lCancelButton && cmdCancel->isHidden()) {
        m_escapeOnOK = true;
        TWPressOnEscape(cmdOK);
    }
    TWQForm::Show(tnStyle);
}

// Numbers count from 1 and follow the list from top to bottom, not the order of the clicks, so
// each can be used directly as a record number of the cursor.
QList<int> TWGetValues::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < lstValues->count(); ++i)
        if (lstValues->item(i)->isSelected())
            rows << i + 1;
    return rows;
}

void TWGetValues::OK()
{
    // Set before the form goes, as the sign that the selection counts. With keep-alive the form is
    // only hidden, and its selection and cursor can still be read; otherwise Release ends it.
    m_lOK = true;
    if (m_lKeepAlive)
        hide();
    else
        Release();
}

void TWGetValues::closeCursor()
{
    if (m_cursorClosed || m_cCursor.isEmpty())
        return;
    // Marked before the attempt, so a failed close is not tried again. The error is swallowed
    // because this also runs from the destructor, where an exception must not escape.
    m_cursorClosed = true;
    try {
        xb::currentSession().closeAlias(m_cCursor);
    } catch (const xb::Error&) {
    }
}

void TWGetValues::Destroy()
{
    // The cursor goes before the base class takes the form down.
    closeCursor();
    TWQForm::Destroy();
}

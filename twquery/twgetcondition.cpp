/*
 * Lets the user build or change one filter condition: a connection to the condition before it, a
 * table, a field, an operator and what to compare with, which is a value, an expression or another
 * field. Load names the compare modes, Init fills the fixed lists and Show copies the condition
 * into the controls. After that, a table choice refills the fields, a field choice loads its
 * properties and refreshes the form, and SetConditionProperties writes the result back. The lists
 * behind the combos (m_tables, m_fieldRows, m_compareRows, m_offeredModes) run parallel to the
 * rows shown: row n is element n - 1, so list and combo must change together.
 */
#include "twquery/twgetcondition.h"

#include "twcommon/twmessage.h"
#include "twquery/twcondition.h"
#include "twquery/twquery.h"

#include <QBoxLayout>
#include <QGridLayout>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

TW_REGISTER_FORM(TWGetCondition, "twquery");

namespace {

// Shown text of a divider row. connectionRows pairs it with an empty stored text, and that empty
// text is how SetConditionProperties knows the row is no connection.
const QString kSeparator = QStringLiteral("\\-");

// A null object or a missing property reads as empty text, so callers can pass the result of a
// failed lookup straight in, as in prop(item(key).toObject(), ...).
QString prop(const QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// Same tolerance as prop: whatever is missing counts as false.
bool flag(const QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) && xb::getProperty(o, name).toBool();
}

template <class Combo>
Combo* makeCombo(QWidget* parent, const char* name, const QString& accessible)
{
    auto* c = new Combo(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setStyle(2);
    // The rows come from fillCombo, so the combo gets no row source of its own and is not
    // requeried at init, when there may be no rows yet.
    c->m_nRowSourceType = twrow::None;
    c->m_lRequeryOnInit = false;
    c->m_lBoundTo = false;
    TWSetAccessibleName(c, accessible);
    return c;
}

// A field's type as comparisons see it: its output type when it has one set.
QString comparedType(QObject* field)
{
    // Trimmed and in upper case, because typesMatch compares the letters exactly.
    const QString output = prop(field, u"cOutputType").trimmed().toUpper();
    return output.isEmpty() ? prop(field, u"cFieldType").trimmed().toUpper() : output;
}

// Tells whether two fields can be compared with each other. Equal types match, and so do two types
// of one family: N with I, or C with M. D with T does not match, since neither is in a family and
// the letters differ.
bool typesMatch(const QString& a, const QString& b)
{
    // The length test is needed because contains is true for an empty text and would also accept
    // several letters in a row, such as NF.
    const auto numeric = [](const QString& t) { return t.size() == 1 && QStringLiteral("NFIBY").contains(t); };
    const auto text = [](const QString& t) { return t == u"C" || t == u"M"; };
    return a == b || (text(a) && text(b)) || (numeric(a) && numeric(b));
}

// Cuts a select list entry down to its field key: "ORDERS.TOTAL AS Sum" gives "ORDERS.TOTAL", and
// an entry without AS is only trimmed.
QString beforeAs(const QString& item)
{
    const qsizetype as = item.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    return (as >= 0 ? item.left(as) : item).trimmed();
}

} // namespace

// Adds its controls to those the base class already made, such as oValues, chkRemove and the
// buttons, then arranges all of them anew. The lists stay empty here; Init and Show fill them.
TWGetCondition::TWGetCondition(QWidget* parent) : TWGetFieldValuesDialog(parent)
{
    setObjectName(QStringLiteral("frmGetCondition"));
    setWindowTitle(QStringLiteral("Filter Condition"));
    // Each text is fetched once and serves both the label and the accessible name of its control,
    // so the two cannot differ.
    const QString connection = TWQText("LBL_CAP_CONNECTION", "Connection");
    const QString table = TWQText("LBL_CAP_TABLE", "Table");
    const QString field = TWQText("LBL_CAP_FIELD", "Field");
    const QString op = TWQText("LBL_CAP_OPERATOR", "Operator");
    const QString compare = TWQText("LBL_CAP_COMPARE_TO", "Compare To");
    lblConnection = TWQMakeLabel(this, "lblConnection", connection);
    cboConnection = makeCombo<TWComboBox>(this, "cboConnection", connection);
    lblTable = TWQMakeLabel(this, "lblTable", table);
    cboTable = makeCombo<TWComboBox>(this, "cboTable", table);
    lblField = TWQMakeLabel(this, "lblField", field);
    cboField = makeCombo<TWComboBox>(this, "cboField", field);
    lblOperator = TWQMakeLabel(this, "lblOperator", op);
    cboOperator = new TWOperatorComboBox(this);
    cboOperator->setObjectName(QStringLiteral("cboOperator"));
    TWSetAccessibleName(cboOperator, op);
    // With a buddy set, the shortcut key in a label's text moves the focus to the combo beside it.
    lblConnection->setBuddy(cboConnection);
    lblTable->setBuddy(cboTable);
    lblField->setBuddy(cboField);
    lblOperator->setBuddy(cboOperator);
    chkAllFields = new TWCheckBox(this);
    chkAllFields->setObjectName(QStringLiteral("chkAllFields"));
    chkAllFields->setText(TWCaptionForDisplay(TWQText("CHK_CAP_ALLFIELDS", "Show all fields")));
    TWSetAccessibleName(chkAllFields, chkAllFields->text());
    chkAsk = new TWCheckBox(this);
    chkAsk->setObjectName(QStringLiteral("chkAsk"));
    chkAsk->setText(TWCaptionForDisplay(TWQText("CHK_CAP_ASK", "Ask at runtime")));
    TWSetAccessibleName(chkAsk, chkAsk->text());
    cmdExpand = new TWCommandButton(this);
    cmdExpand->setObjectName(QStringLiteral("cmdExpand"));
    cmdExpand->setText(TWCaptionForDisplay(TWQText("CMD_CAP_SAVED_UNEXPAND", "More >>")));
    TWSetAccessibleName(cmdExpand, cmdExpand->text());
    lblValueType = TWQMakeLabel(this, "lblValueType", compare);
    cboValueType = makeCombo<TWComboBox>(this, "cboValueType", compare);
    lblValueType->setBuddy(cboValueType);
    edtExpression1 = new TWEditBox(this);
    edtExpression1->setObjectName(QStringLiteral("edtExpression1"));
    edtExpression2 = new TWEditBox(this);
    edtExpression2->setObjectName(QStringLiteral("edtExpression2"));
    for (TWEditBox* e : {edtExpression1, edtExpression2}) {
        // An expression is plain text, so pasted formatting is refused. Tab has to leave the box,
        // or keyboard users would be stuck in it. The height holds three lines: with a line
        // spacing of 15 it is 15 * 3 + 8 = 53.
        e->setAcceptRichText(false);
        e->setTabChangesFocus(true);
        e->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 8);
    }
    TWSetAccessibleName(edtExpression1, TWQText("STR_VALUE_TYPE_EXPR", "Expression") + QStringLiteral(" 1"));
    TWSetAccessibleName(edtExpression2, TWQText("STR_VALUE_TYPE_EXPR", "Expression") + QStringLiteral(" 2"));
    cboFieldExpr1 = makeCombo<TWComboBox>(this, "cboFieldExpr1", TWQText("STR_VALUE_TYPE_FIELD", "Field") + QStringLiteral(" 1"));
    cboFieldExpr2 = makeCombo<TWComboBox>(this, "cboFieldExpr2", TWQText("STR_VALUE_TYPE_FIELD", "Field") + QStringLiteral(" 2"));

    const QFontMetrics fm(font());
    cboConnection->setMinimumWidth(fm.horizontalAdvance(QStringLiteral(") and (")) + 40);
    for (QWidget* w : {static_cast<QWidget*>(cboTable), static_cast<QWidget*>(cboField),
                       static_cast<QWidget*>(cboOperator)})
        w->setMinimumWidth(fm.horizontalAdvance(QString(26, u'n')));
    for (QWidget* w : {static_cast<QWidget*>(cboValueType), static_cast<QWidget*>(edtExpression1),
                       static_cast<QWidget*>(edtExpression2), static_cast<QWidget*>(cboFieldExpr1),
                       static_cast<QWidget*>(cboFieldExpr2)})
        w->setMinimumWidth(fm.horizontalAdvance(QString(24, u'n')));

    // The order of this list is the tab order. The number goes up only for widgets that are a
    // TWControl, so skipped ones leave no gap.
    int tab = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cboConnection, cboTable, cboField, cboOperator, oValues, chkAsk,
                                                      chkAllFields, chkRemove, cboValueType, edtExpression1,
                                                      edtExpression2, cboFieldExpr1, cboFieldExpr2, cmdOK, cmdCancel,
                                                      cmdHelp, cmdExpand})
        if (TWControl* c = TWControl::of(w))
            c->m_nTabIndex = ++tab;

    // The field values dialog's own arrangement gives way to this one.
    delete layout();
    // A widget accepts a new layout only when it has none, hence the delete just before. Deleting
    // a layout does not delete the widgets it arranged; they still belong to the dialog and are
    // added again below.
    auto* main = new QVBoxLayout(this);
    // The dialog keeps exactly the size its visible controls need, so it grows and shrinks as the
    // compare column and its boxes are shown or hidden, and the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* connectionColumn = new QVBoxLayout;
    connectionColumn->addWidget(lblConnection);
    connectionColumn->addWidget(cboConnection);
    connectionColumn->addStretch(1);
    auto* fieldColumn = new QGridLayout;
    fieldColumn->addWidget(lblTable, 0, 0);
    fieldColumn->addWidget(cboTable, 0, 1);
    fieldColumn->addWidget(lblField, 1, 0);
    fieldColumn->addWidget(cboField, 1, 1);
    fieldColumn->addWidget(lblOperator, 2, 0);
    fieldColumn->addWidget(cboOperator, 2, 1);
    fieldColumn->addWidget(oValues, 3, 1);
    fieldColumn->addWidget(chkAsk, 4, 1);
    fieldColumn->addWidget(chkAllFields, 5, 1);
    fieldColumn->addWidget(chkRemove, 6, 1);
    // Extra height goes below the rows, never between them.
    fieldColumn->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 1);
    fieldColumn->setRowStretch(7, 1);
    auto* compareColumn = new QVBoxLayout;
    compareColumn->addWidget(lblValueType);
    compareColumn->addWidget(cboValueType);
    compareColumn->addWidget(edtExpression1);
    compareColumn->addWidget(edtExpression2);
    compareColumn->addWidget(cboFieldExpr1);
    compareColumn->addWidget(cboFieldExpr2);
    compareColumn->addStretch(1);
    columns->addLayout(connectionColumn);
    columns->addLayout(fieldColumn);
    columns->addLayout(compareColumn);
    main->addLayout(columns);
    main->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(cmdExpand);
    main->addLayout(buttons);

    // QComboBox sends activated only when the user picks a row. Code that sets a row itself
    // therefore has to call SelectTable or SelectField afterwards, as Show and FillFieldsCombo do.
    connect(cboTable, &QComboBox::activated, this, [this] {
        TWRunEvent(cboTable, QStringLiteral("InteractiveChange"), [this] { SelectTable(); });
    });
    connect(cboField, &QComboBox::activated, this, [this] {
        TWRunEvent(cboField, QStringLiteral("InteractiveChange"), [this] { SelectField(); });
    });
    connect(cboValueType, &QComboBox::activated, this, [this] {
        TWRunEvent(cboValueType, QStringLiteral("InteractiveChange"), [this] {
            // The modes offered differ from field to field, so the row is translated through
            // m_offeredModes and not through fixed numbers.
            const int row = cboValueType->ListIndex();
            if (row >= 1 && row <= m_offeredModes.size())
                setValueType(m_offeredModes.at(row - 1));
            RefreshForm();
        });
    });
    // The clicked signal comes from the user only, so the setChecked call in refreshAsk does not
    // lead back here.
    connect(chkAsk, &QCheckBox::clicked, this, [this](bool on) {
        m_lAskAtRuntime = on;
        RefreshForm();
    });
    connect(chkAllFields, &QCheckBox::clicked, this, [this](bool on) {
        m_lShowAllFields = on;
        if (showsTables()) {
            // Turning the choice on or off can shift the rows, so the table is remembered by
            // caption and looked up again. If Orders was row 2 and Customers drops out, Orders is
            // found at row 1; a table that is gone leaves row 1 chosen.
            const int row = cboTable->ListIndex();
            const QString caption = row >= 1 && row <= m_tables.size() ? m_tables.at(row - 1).first : QString();
            FillTablesCombo();
            int again = 1;
            for (int i = 0; i < m_tables.size(); ++i)
                if (m_tables.at(i).first == caption)
                    again = i + 1;
            cboTable->setListIndex(m_tables.isEmpty() ? 0 : again);
            // Forced, because the table may be the same as before while the set of fields to list
            // has changed.
            SelectTable(false, true);
        } else {
            FillFieldsCombo();
        }
    });
    connect(cmdExpand, &QPushButton::clicked, this, [this] {
        TWRunEvent(cmdExpand, QStringLiteral("Click"), [this] { ExpandForm(!m_lExpanded); });
    });
}

// The mode names are display texts and also the values kept in m_cValueType and in the condition.
// They must be set before Init, which offers the first of them.
void TWGetCondition::Load()
{
    m_cStringValue = TWQText("STR_VALUE_TYPE_VALUE", "Value");
    m_cStringExpr = TWQText("STR_VALUE_TYPE_EXPR", "Expression");
    m_cStringField = TWQText("STR_VALUE_TYPE_FIELD", "Field");
    m_cValueType = m_cStringValue;
    TWGetFieldValuesDialog::Load();
}

// Pairs of stored and shown text. The position matters: SetConditionProperties uses the chosen row
// as an index into this list, so row 6 is ") and (". The blanks and brackets are part of the
// stored text.
QList<std::pair<QString, QString>> TWGetCondition::connectionRows()
{
    const auto text = [](const char* connection) {
        return TWQueryText(TWConnectionTextId(QString::fromLatin1(connection)));
    };
    return {{QStringLiteral(" and "), text(" and ")},   {QStringLiteral(" or "), text(" or ")},
            {QString(), kSeparator},                     {QStringLiteral(" and ("), text(" and (")},
            {QStringLiteral(") and "), text(") and ")}, {QStringLiteral(") and ("), text(") and (")},
            {QString(), kSeparator},                     {QStringLiteral(" or ("), text(" or (")},
            {QStringLiteral(") or "), text(") or ")},   {QStringLiteral(") or ("), text(") or (")}};
}

bool TWGetCondition::Init()
{
    setWindowTitle(TWQText("FRM_CAP_GETCONDITION", "Filter Condition"));
    if (!TWGetFieldValuesDialog::Init())
        return false;
    QList<std::pair<QString, QString>> rows;
    // The pairs are turned round, because fillCombo puts the first text in the column that is
    // shown.
    for (const auto& [stored, shown] : connectionRows())
        rows.append({shown, stored});
    fillCombo(cboConnection, rows);
    // Until a field is chosen, only comparing with a value is possible; FillCompareFieldsCombos
    // adds the other modes.
    m_offeredModes = {m_cStringValue};
    fillCombo(cboValueType, {{m_cStringValue, m_cStringValue}});
    return true;
}

// Loads a combo from pairs: column 1 is the shown text, column 2 the value behind it. The array
// counts from 1 and the list from 0, hence i + 1. An array needs at least one row, so an empty
// list still gets a blank one.
void TWGetCondition::fillCombo(TWComboBox* combo, const QList<std::pair<QString, QString>>& rows)
{
    auto items = Array::make(qMax<int>(1, int(rows.size())), 2);
    items->fill(Value(QString()));
    for (int i = 0; i < rows.size(); ++i) {
        items->set(i + 1, 1, Value(rows[i].first));
        items->set(i + 1, 2, Value(rows[i].second));
    }
    combo->m_aItems = items;
    combo->Requery();
    // Removes that blank row from the display again, so count() is 0 for an empty list, which
    // callers test for.
    if (rows.isEmpty())
        combo->clear();
}

// Gives the 1-based row whose column holds the value, or 0 when there is none. Case and outer
// blanks are ignored, so "AND" finds " and " but not " and (".
int TWGetCondition::rowOf(TWComboBox* combo, const QString& value, int column)
{
    const ArrayPtr items = combo->m_aItems;
    // The limit by count() keeps the blank row of an emptied combo, still present in m_aItems,
    // from matching an empty value.
    for (int r = 1; items && items->isTwoDimensional() && r <= items->rows() && r <= combo->count(); ++r)
        if (items->get(r, column).toString().trimmed().compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            return r;
    return 0;
}

bool TWGetCondition::showsTables() const
{
    return flag(filter(), u"lShowTables");
}

// When this is on, m_cSelectedAlias holds a table caption instead of an alias, and the filter
// object has to supply the test that finds the fields of that table.
bool TWGetCondition::byCaption() const
{
    return flag(filter(), u"lSelectFieldsByAliasCaption");
}

// Looks a field up by key and gives either an object or null, never another kind of value. An
// empty key is not even asked for, so callers need only test toObject().
Value TWGetCondition::item(const QString& key) const
{
    Value found;
    if (QObject* f = fields(); f && !key.isEmpty())
        xb::tryCallMethod(f, u"Item", {Value(key)}, &found);
    return found.toObject() ? found : Value::null();
}

bool TWGetCondition::modeIs(const QString& mode) const
{
    return m_cValueType.trimmed().compare(mode.trimmed(), Qt::CaseInsensitive) == 0;
}

// The key of the field in the chosen row, or empty text when no row is chosen.
QString TWGetCondition::chosenField() const
{
    const int row = cboField->ListIndex();
    return row >= 1 && row <= m_fieldRows.size() ? m_fieldRows.at(row - 1).second : QString();
}

// Copies the condition into the controls, in an order that matters: tables before fields, because
// the field list depends on the table, and the compare lists before the compare fields that are
// looked up in them. The field itself comes last, once everything that reacts to it is in place.
void TWGetCondition::Show(int tnStyle)
{
    auto* c = qobject_cast<TWCondition*>(condition());
    QObject* f = filter();
    // While this is set, SelectField and GetOperator skip their refreshes, which would otherwise
    // work on half-filled lists. It is cleared before step 9, so that the final SelectField does
    // one full refresh.
    m_arranging = true;
    // 1. Every table and field.
    m_lShowAllFields = true;
    chkAllFields->setChecked(true);
    chkAllFields->setVisible(!prop(f, u"cSelectFields").trimmed().isEmpty() && flag(f, u"lShowAllFieldsChoice"));
    // 2. The table row.
    lblTable->setVisible(showsTables());
    cboTable->setVisible(showsTables());
    if (showsTables())
        FillTablesCombo();
    // 3. The connection column (none for the first condition).
    const bool connected = c && !c->m_cConnection.isEmpty();
    lblConnection->setVisible(connected);
    cboConnection->setVisible(connected);
    if (connected) {
        // The connection is matched by its shown text. One that is not in the list falls back to
        // row 1, " and ".
        const int row = rowOf(cboConnection, c->m_cDisplayConnection, 1);
        cboConnection->setListIndex(row > 0 ? row : 1);
    }
    const bool isNew = !c || c->m_cFieldName.trimmed().isEmpty();
    int tableRow = m_tables.isEmpty() ? 0 : 1;
    // Gives the row of a table by alias or by caption, or 0 when it is not offered; the callers
    // turn 0 into row 1 where there are tables.
    const auto tableRowOf = [this](const QString& value, bool alias) {
        for (int i = 0; i < m_tables.size(); ++i) {
            const QString v = alias ? m_tables.at(i).second : m_tables.at(i).first;
            if (v.compare(value, Qt::CaseInsensitive) == 0)
                return i + 1;
        }
        return 0;
    };
    if (isNew) {
        // 4. A new condition starts on the main table, else the table of
        // the report's first field.
        if (showsTables() && !m_tables.isEmpty()) {
            // The filter's main alias decides when there is one. The first report field counts
            // only without it, and cSelectFields is read only when there is no report collection
            // object, not when that collection is empty.
            const QString alias = prop(f, u"cAlias");
            QString firstField;
            if (QObject* report = f && xb::hasProperty(f, u"oQueryFieldCollection")
                                      ? xb::getProperty(f, u"oQueryFieldCollection").toObject()
                                      : nullptr) {
                Value first;
                if (xb::getProperty(report, u"Count").toInt() > 0 && xb::tryCallMethod(report, u"Item", {Value(1)}, &first))
                    firstField = beforeAs(prop(first.toObject(), u"cFieldName"));
            } else if (!prop(f, u"cSelectFields").trimmed().isEmpty()) {
                // From "ORDERS.TOTAL AS Sum,ORDERS.ID" this takes the part before the first comma
                // and then drops the AS name, leaving ORDERS.TOTAL.
                firstField = beforeAs(prop(f, u"cSelectFields").section(u',', 0, 0));
            }
            if (!alias.isEmpty())
                tableRow = qMax(1, tableRowOf(alias, true));
            else if (!firstField.isEmpty())
                tableRow = qMax(1, tableRowOf(prop(item(firstField).toObject(), u"cAliasCaption"), false));
        }
        m_cValueType = m_cStringValue;
    } else {
        // 5. An existing condition: its table, mode and expressions.
        m_lAskAtRuntime = c->m_lAskAtRuntime;
        if (showsTables()) {
            const Value it = item(c->m_cFieldName);
            // A field still in the collection leads to its table by caption. For one that is no
            // longer there, the part of its key before the dot is taken as the alias: ORDERS.TOTAL
            // gives ORDERS.
            tableRow = it.toObject() ? tableRowOf(prop(it.toObject(), u"cAliasCaption"), false)
                                     : tableRowOf(c->m_cFieldName.section(u'.', 0, 0), true);
            if (tableRow == 0 && !m_tables.isEmpty())
                tableRow = 1;
        }
        // A condition without a mode is treated as a comparison with a value.
        m_cValueType = c->m_cValueType.trimmed().isEmpty() ? m_cStringValue : c->m_cValueType;
        if (modeIs(m_cStringExpr)) {
            const ArrayPtr v = c->aValues();
            edtExpression1->setPlainText(v && v->rows() >= 1 ? v->get(1, 1).toString() : QString());
            if (neededValues() == 2)
                edtExpression2->setPlainText(v && v->rows() >= 2 ? v->get(2, 1).toString() : QString());
        }
    }
    // 6. The field list of the chosen table, no field chosen yet.
    if (showsTables()) {
        cboTable->setListIndex(tableRow);
        // Without a field value, since step 9 chooses the field, and forced, since the dialog may
        // have been shown before with the same table and an outdated field list.
        SelectTable(true, true);
    } else {
        FillFieldsCombo(true);
    }
    // 7. Expanded for the compare-to modes Expression and Field.
    ExpandForm(!modeIs(m_cStringValue));
    // 8. The compare fields of an existing condition in mode Field.
    if (!isNew && modeIs(m_cStringField)) {
        // The stored values are field keys, so they are sought in column 2 of the lists that
        // ExpandForm filled. A key no longer offered gives the first row, and an empty list gives
        // no row.
        const ArrayPtr v = c->aValues();
        const auto choose = [](TWComboBox* combo, const QString& key) {
            const int row = rowOf(combo, key, 2);
            combo->setListIndex(row > 0 ? row : (combo->count() > 0 ? 1 : 0));
        };
        choose(cboFieldExpr1, v && v->rows() >= 1 ? v->get(1, 1).toString() : QString());
        if (neededValues() == 2)
            choose(cboFieldExpr2, v && v->rows() >= 2 ? v->get(2, 1).toString() : QString());
    }
    setValueType(m_cValueType);
    m_arranging = false;
    // 9. The field: row 1 for a new condition, else the condition's.
    int fieldRow = m_fieldRows.isEmpty() ? 0 : 1;
    if (!isNew)
        for (int i = 0; i < m_fieldRows.size(); ++i)
            if (m_fieldRows.at(i).second.compare(c->m_cFieldName, Qt::CaseInsensitive) == 0)
                fieldRow = i + 1;
    cboField->setListIndex(fieldRow);
    SelectField();
    TWGetFieldValuesDialog::Show(tnStyle);
}

// The captions of the tables that the report's fields come from, used to shorten the table list.
// Names the field collection does not know are dropped. A caption can occur several times, which
// does no harm because the result is only searched.
QStringList TWGetCondition::selectedTableCaptions() const
{
    QObject* f = filter();
    QStringList names;
    if (QObject* report = f && xb::hasProperty(f, u"oQueryFieldCollection")
                              ? xb::getProperty(f, u"oQueryFieldCollection").toObject()
                              : nullptr) {
        const int n = int(xb::getProperty(report, u"Count").toInt());
        for (int i = 1; i <= n; ++i) {
            Value it;
            if (xb::tryCallMethod(report, u"Item", {Value(i)}, &it))
                names << beforeAs(prop(it.toObject(), u"cFieldName"));
        }
    } else {
        for (const QString& part : prop(f, u"cSelectFields").split(u',', Qt::SkipEmptyParts))
            names << beforeAs(part);
    }
    QStringList captions;
    for (const QString& n : std::as_const(names))
        if (const Value it = item(n); it.toObject())
            captions << prop(it.toObject(), u"cAliasCaption");
    return captions;
}

// Fills m_tables and the combo with pairs of caption and alias, and tells whether there are any.
// The cursor collection is the first source; without one the tables are gathered from the fields.
bool TWGetCondition::FillTablesCombo()
{
    QObject* f = filter();
    QList<std::pair<QString, QString>> offered;
    QObject* cursors = f && xb::hasProperty(f, u"oCursorCollection") ? xb::getProperty(f, u"oCursorCollection").toObject()
                                                                    : nullptr;
    if (cursors && xb::hasMethod(cursors, u"GetArray")) {
        // GetArray fills this array in place. Rows with an empty first column are skipped, so the
        // single row made here adds no table if nothing is filled in.
        auto rows = Array::make(1, 2);
        Value n;
        xb::tryCallMethod(cursors, u"GetArray", {Value(rows), Value(QStringLiteral("REPORTABLE"))}, &n);
        for (int r = 1; rows->isTwoDimensional() && r <= rows->rows(); ++r)
            if (!rows->get(r, 1).toString().isEmpty())
                offered.append({rows->get(r, 1).toString(), rows->get(r, 2).toString()});
    } else if (QObject* fc = fields()) {
        // The tables of the field collection's fields, by caption.
        const int n = int(xb::getProperty(fc, u"Count").toInt());
        for (int i = 1; i <= n; ++i) {
            Value it;
            if (!xb::tryCallMethod(fc, u"Item", {Value(i)}, &it) || !it.toObject())
                continue;
            const QString alias = prop(it.toObject(), u"cAlias");
            QString caption = prop(it.toObject(), u"cAliasCaption");
            if (caption.isEmpty())
                caption = alias;
            // Many fields share a table, so each alias is taken once, compared without regard to
            // case. The caption of the first field found is the one kept.
            bool known = false;
            for (const auto& t : std::as_const(offered))
                known = known || t.second.compare(alias, Qt::CaseInsensitive) == 0;
            if (!known)
                offered.append({caption, alias});
        }
        // Fields come in collection order, so the gathered tables are sorted by caption; tables
        // with equal captions keep their order.
        std::stable_sort(offered.begin(), offered.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    }
    // With all fields shown, no table is filtered out and the captions need not be collected.
    const QStringList selected = m_lShowAllFields ? QStringList() : selectedTableCaptions();
    m_tables.clear();
    for (const auto& t : std::as_const(offered))
        if (m_lShowAllFields || selected.contains(t.first, Qt::CaseInsensitive))
            m_tables.append(t);
    fillCombo(cboTable, m_tables);
    return !m_tables.isEmpty();
}

// Asks the field collection for the fields of the selected table, with caption in column 1 and key
// in column 2. Without a selected table the test is empty and every field is listed, which is how
// the dialog works when it shows no tables. Without a field collection the single unfilled row is
// returned, and callers skip it for its empty key.
ArrayPtr TWGetCondition::tableFields() const
{
    auto rows = Array::make(1, 3);
    QObject* fc = fields();
    if (!fc)
        return rows;
    QString test;
    if (byCaption() && !m_cSelectedAlias.isEmpty()) {
        Value t;
        xb::tryCallMethod(filter(), u"GetFieldsFilter", {Value(m_cSelectedAlias)}, &t);
        test = t.toString();
    } else if (!m_cSelectedAlias.isEmpty()) {
        // Both sides are in upper case, so an alias stored as Orders is found for orders.
        test = QStringLiteral("upper(.cAlias) == ") + TWTextLiteral(m_cSelectedAlias.toUpper());
    }
    xb::tryCallMethod(fc, u"GetArray", {Value(rows), test.isEmpty() ? Value() : Value(test)});
    return rows;
}

// Tells whether the report uses a field. A report collection answers alone when there is one;
// otherwise the text of cSelectFields is searched.
bool TWGetCondition::isSelectedField(const QString& key) const
{
    QObject* f = filter();
    if (QObject* report = f && xb::hasProperty(f, u"oQueryFieldCollection")
                              ? xb::getProperty(f, u"oQueryFieldCollection").toObject()
                              : nullptr) {
        Value it;
        return xb::tryCallMethod(report, u"Item", {Value(key)}, &it) && it.toObject();
    }
    // The comma added at the end lets the last entry match like the others. Searching with the
    // commas or AS included keeps ORDERS.TOTAL from matching ORDERS.TOTALTAX. In
    // "ORDERS.ID,ORDERS.TOTAL AS SUM" the key ORDERS.TOTAL is found by its leading comma and the
    // AS that follows.
    const QString list = prop(f, u"cSelectFields").toUpper() + u',';
    const QString name = key.toUpper();
    const QString bare = name.section(u'.', 1);
    // The last test also accepts a field whose bare name is the output name of an entry:
    // ORDERS.TOTAL is found in "X.Y AS TOTAL".
    return list.startsWith(name + u',') || list.startsWith(name + QStringLiteral(" AS "))
        || list.contains(u',' + name + u',') || list.contains(u',' + name + QStringLiteral(" AS "))
        || list.contains(QStringLiteral(" AS ") + bare + u',');
}

// Lists the fields of the selected table, either all of them or those the report uses. With
// tlNoValue the choice of a field is left to the caller, as Show needs; otherwise the current
// field is chosen again if it is still listed, or else the first one.
void TWGetCondition::FillFieldsCombo(bool tlNoValue)
{
    const ArrayPtr rows = tableFields();
    QList<std::pair<QString, QString>> listed;
    for (int r = 1; rows->isTwoDimensional() && r <= rows->rows(); ++r) {
        const QString key = rows->get(r, 2).toString();
        if (key.isEmpty())
            continue;
        if (m_lShowAllFields || isSelectedField(key))
            listed.append({rows->get(r, 1).toString(), key});
    }
    if (listed.isEmpty() && showsTables()) {
        // A table without fields to offer leaves the table list.
        const int row = cboTable->ListIndex();
        if (row >= 1 && row <= m_tables.size()) {
            m_tables.removeAt(row - 1);
            fillCombo(cboTable, m_tables);
            cboTable->setListIndex(m_tables.isEmpty() ? 0 : 1);
        }
        return;
    }
    m_fieldRows = listed;
    fillCombo(cboField, m_fieldRows);
    if (tlNoValue)
        return;
    int row = m_fieldRows.isEmpty() ? 0 : 1;
    for (int i = 0; i < m_fieldRows.size(); ++i)
        if (m_fieldRows.at(i).second.compare(m_cFieldName, Qt::CaseInsensitive) == 0)
            row = i + 1;
    cboField->setListIndex(row);
    SelectField();
}

// Makes the chosen row the selected table and refills the field list. Choosing the same table
// again changes nothing, so the field and its values stay, unless tlForce is set.
void TWGetCondition::SelectTable(bool tlNoValue, bool tlForce)
{
    const int row = cboTable->ListIndex();
    QString alias;
    if (showsTables() && row >= 1 && row <= m_tables.size())
        alias = byCaption() ? m_tables.at(row - 1).first : m_tables.at(row - 1).second;
    if (alias != m_cSelectedAlias || tlForce) {
        m_cSelectedAlias = alias;
        FillFieldsCombo(tlNoValue);
    }
}

// Takes over the field chosen in the list: clears old values, rebuilds what depends on the field,
// then loads its properties. Without a chosen row everything stays as it is.
void TWGetCondition::SelectField()
{
    const QString key = chosenField();
    if (key.isEmpty())
        return;
    // This comparison comes before GetFieldProperties, while m_cFieldName is still the field used
    // so far. Choosing the same field again keeps the typed values.
    if (key.compare(m_cFieldName, Qt::CaseInsensitive) != 0) {
        // Values typed for another field do not carry over.
        for (QChar kind : {u'C', u'N', u'T', u'D'})
            for (int n = 1; n <= TWGetFieldValues::kBoxes; ++n)
                oValues->box(kind, n)->setControlValue(kind == u'C' ? Value(QString())
                                                       : kind == u'N' ? Value(0)
                                                       : kind == u'T' ? Value::emptyDateTime()
                                                                      : Value::emptyDate());
        // The compare lists depend on the type of the field. While the form is collapsed they can
        // wait, because ExpandForm builds them when it opens.
        if (m_lExpanded)
            FillCompareFieldsCombos(key);
    }
    GetFieldProperties(key);
    if (!m_arranging)
        RefreshForm();
}

// Lets the filter object change the list of operators first and then the first custom value
// control, if one is in use. Both get the same array, so the control sees what the filter left.
void TWGetCondition::SetOperatorList(const ArrayPtr& taOperators)
{
    if (QObject* f = filter())
        xb::tryCallMethod(f, u"SetOperatorList", {Value(m_cFieldName), Value(m_cFieldType), Value(taOperators)});
    const QList<QWidget*> customs = oValues->customControls();
    if (m_lUseCustom && !customs.isEmpty() && xb::hasMethod(customs.first(), u"SetOperatorList"))
        xb::callMethod(customs.first(), u"SetOperatorList", {Value(taOperators)});
}

// The operator decides how many values are needed, so the compare column is brought up to date
// whenever one is fetched. The base class result is passed on unchanged.
Value TWGetCondition::GetOperator(const QString& tcOperator)
{
    const Value op = TWGetFieldValuesDialog::GetOperator(tcOperator);
    if (!m_arranging) {
        refreshCompareTo();
        RefreshExpressions();
    }
    return op;
}

// Shows or hides the compare column. m_lExpanded is set first because the refresh methods below
// read it. Collapsing is more than hiding: once an operator is set, refreshCompareTo puts the mode
// back to Value, so an expression or compare field is no longer used.
void TWGetCondition::ExpandForm(bool tlExpand)
{
    m_lExpanded = tlExpand;
    lblValueType->setVisible(tlExpand);
    cboValueType->setVisible(tlExpand);
    cmdExpand->setText(TWCaptionForDisplay(tlExpand ? TWQText("CMD_CAP_SAVED_EXPAND", "<< Less")
                                                    : TWQText("CMD_CAP_SAVED_UNEXPAND", "More >>")));
    if (tlExpand)
        FillCompareFieldsCombos(m_cFieldName.isEmpty() ? chosenField() : m_cFieldName);
    refreshCompareTo();
    RefreshExpressions();
    CenterButtons();
    adjustSize();
}

void TWGetCondition::FillCompareFieldsCombos(const QString& tcFieldName)
{
    QObject* f = filter();
    QObject* self = item(tcFieldName).toObject();
    auto rows = Array::make(1, 3);
    if (QObject* fc = fields()) {
        QString test;
        if (byCaption() && !m_cSelectedAlias.isEmpty()) {
            Value t;
            xb::tryCallMethod(f, u"GetFieldsFilter", {Value(m_cSelectedAlias)}, &t);
            test = t.toString();
        } else {
            // The alias comes from the key itself, so ORDERS.TOTAL is offered only fields of
            // ORDERS.
            test = QStringLiteral("upper(.cAlias) == ") + TWTextLiteral(tcFieldName.section(u'.', 0, 0).toUpper());
        }
        xb::tryCallMethod(fc, u"GetArray", {Value(rows), Value(test)});
    }
    // A calculated field made of other fields is compared by value only.
    bool plain = true;
    // The name of the field itself among its parts is ignored; any other name that is not blank
    // marks it as made of other fields.
    if (self && flag(self, u"lCalculated")) {
        const Value parts = xb::hasProperty(self, u"aCalcFields") ? xb::getProperty(self, u"aCalcFields") : Value();
        if (parts.isArray())
            for (const Value& p : parts.toArray()->elements())
                if (p.isText() && !p.toString().trimmed().isEmpty()
                    && p.toString().trimmed().compare(tcFieldName, Qt::CaseInsensitive) != 0)
                    plain = false;
    }
    // A filter object without this method, or no filter at all, means that every field may be
    // compared.
    const auto canCompare = [f](QObject* field) {
        Value ok(true);
        if (f && xb::hasMethod(f, u"CanCompareToField"))
            ok = xb::callMethod(f, u"CanCompareToField", {Value(field)});
        return ok.toBool();
    };
    m_compareRows.clear();
    // The field itself is checked before any other: if it may not be compared, the list stays
    // empty and the mode Field is not offered. A field is never listed against itself.
    if (self && canCompare(self)) {
        const QString type = comparedType(self);
        for (int r = 1; rows->isTwoDimensional() && r <= rows->rows(); ++r) {
            const QString key = rows->get(r, 2).toString();
            if (key.isEmpty() || key.compare(tcFieldName, Qt::CaseInsensitive) == 0)
                continue;
            QObject* other = item(key).toObject();
            if (other && typesMatch(type, comparedType(other)) && canCompare(other))
                m_compareRows.append({rows->get(r, 1).toString(), key});
        }
    }
    fillCombo(cboFieldExpr1, m_compareRows);
    fillCombo(cboFieldExpr2, m_compareRows);
    // The order is Value, Expression, Field, but the last two can each be missing. For a
    // calculated field with compare fields, Field is row 2 instead of 3, so rows are always looked
    // up by name.
    m_offeredModes = {m_cStringValue};
    if (plain)
        m_offeredModes << m_cStringExpr;
    if (!m_compareRows.isEmpty())
        m_offeredModes << m_cStringField;
    QList<std::pair<QString, QString>> modes;
    for (const QString& m : std::as_const(m_offeredModes))
        modes.append({m, m});
    fillCombo(cboValueType, modes);
    // A mode that the new field does not allow falls back to Value, which is offered for every
    // field.
    if (!m_offeredModes.contains(m_cValueType, Qt::CaseInsensitive))
        setValueType(m_cStringValue);
    else
        cboValueType->setListIndex(int(m_offeredModes.indexOf(m_cValueType)) + 1);
}

// Switches the mode and everything that hangs on it: the row in the combo, the value boxes, the
// question at run time and the expression boxes. A mode that is not offered gives indexOf -1 and
// so row 0, no row chosen.
void TWGetCondition::setValueType(const QString& mode)
{
    m_cValueType = mode;
    const int row = int(m_offeredModes.indexOf(mode));
    cboValueType->setListIndex(row + 1);
    const bool values = modeIs(m_cStringValue);
    // isHidden tells whether the boxes were hidden on purpose. isVisible would also be false while
    // the dialog itself is not on screen yet, as during Show.
    if (values != !oValues->isHidden())
        oValues->setVisible(values);
    // Only a typed value can be asked for at run time, so leaving that mode drops the setting.
    if (!values)
        m_lAskAtRuntime = false;
    refreshAsk();
    RefreshExpressions();
}

// Expressions and fields can stand in for one or two values. With any other number, or a collapsed
// form, the choice is disabled and the mode goes back to Value. Without an operator the number is
// not known, so nothing changes. setValueType does not call back here, so the two cannot loop.
void TWGetCondition::refreshCompareTo()
{
    if (!m_oOperator.toObject())
        return;
    const int need = neededValues();
    const bool enabled = (need == 1 || need == 2) && m_lExpanded;
    lblValueType->setEnabled(enabled);
    cboValueType->setEnabled(enabled);
    if (!enabled && !modeIs(m_cStringValue))
        setValueType(m_cStringValue);
}

void TWGetCondition::refreshAsk()
{
    QObject* f = filter();
    const bool offered = m_oOperator.toObject() && f && xb::hasProperty(f, u"lAllowAskAtRuntime")
                         && flag(f, u"lAllowAskAtRuntime") && neededValues() > 0 && modeIs(m_cStringValue);
    chkAsk->setVisible(offered);
    // The setting is dropped only when the operator needs no value. If the filter merely does not
    // offer the choice, the box is hidden but the condition keeps the setting it came with.
    if (!offered && neededValues() == 0)
        m_lAskAtRuntime = false;
    chkAsk->setChecked(m_lAskAtRuntime);
}

// Shows the boxes of the current mode and hides the others; in mode Value all four are hidden. The
// second box of a pair appears only for an operator with two values. It sets the full state each
// time, so it can be called from anywhere and as often as needed.
void TWGetCondition::RefreshExpressions()
{
    const bool two = neededValues() == 2;
    const bool expr = m_lExpanded && modeIs(m_cStringExpr);
    const bool field = m_lExpanded && modeIs(m_cStringField);
    edtExpression1->setVisible(expr);
    edtExpression2->setVisible(expr && two);
    cboFieldExpr1->setVisible(field);
    cboFieldExpr2->setVisible(field && two);
}

// The operator list is renewed first, since the steps after it depend on the operator and the
// number of values it needs. The value boxes are refreshed last, when the mode is settled.
void TWGetCondition::BeforeRefresh()
{
    cboOperator->Requery();
    TWGetFieldValuesDialog::BeforeRefresh();
    refreshCompareTo();
    refreshAsk();
    RefreshExpressions();
    oValues->Refresh();
}

// Writes the controls back into the condition. The base class stores its part first; the mode, the
// connection and any expression or field are then put on top. In mode Value, what the base class
// stored as values stays.
void TWGetCondition::SetConditionProperties()
{
    auto* c = qobject_cast<TWCondition*>(condition());
    if (!c)
        return;
    // This has to be set before the call to the base class, and it is not turned on again here.
    if (!modeIs(m_cStringValue))
        m_lCanChangeOperator = false;
    TWGetFieldValuesDialog::SetConditionProperties();
    const int row = cboConnection->ListIndex();
    const QList<std::pair<QString, QString>> rows = connectionRows();
    // A hidden combo, as for the first condition, and a divider row both lead to an empty
    // connection. Row 4 stores " and (" together with its shown text.
    if (!cboConnection->isHidden() && row >= 1 && row <= rows.size() && !rows.at(row - 1).first.isEmpty()) {
        c->m_cConnection = rows.at(row - 1).first;
        c->m_cDisplayConnection = rows.at(row - 1).second;
    } else {
        c->m_cConnection.clear();
        c->m_cDisplayConnection.clear();
    }
    c->m_lAskAtRuntime = m_lAskAtRuntime;
    c->m_cValueType = m_cValueType;
    const bool two = neededValues() == 2;
    if (modeIs(m_cStringExpr)) {
        // One row for each value needed, so an operator with two values gets a 2 by 2 array.
        // Column 2 stays empty text, as only the first holds the expression.
        auto values = Array::make(two ? 2 : 1, 2);
        values->fill(Value(QString()));
        values->set(1, 1, Value(edtExpression1->toPlainText().trimmed()));
        if (two)
            values->set(2, 1, Value(edtExpression2->toPlainText().trimmed()));
        c->setAValues(values);
        c->m_cDisplay.clear();
    } else if (modeIs(m_cStringField)) {
        auto values = Array::make(two ? 2 : 1, 2);
        values->fill(Value(QString()));
        // Gives caption and key of the chosen compare field, or two empty texts when no row is
        // chosen.
        const auto pick = [this](TWComboBox* combo) {
            const int r = combo->ListIndex();
            return r >= 1 && r <= m_compareRows.size() ? m_compareRows.at(r - 1) : std::pair<QString, QString>();
        };
        const auto first = pick(cboFieldExpr1);
        values->set(1, 1, Value(first.second));
        // The caption is added to the display text the base class has left, so this must run after
        // it. Two fields, Net and Gross, add " Net and Gross", while their keys go into the
        // values.
        c->m_cDisplay += u' ' + first.first;
        if (two) {
            const auto second = pick(cboFieldExpr2);
            values->set(2, 1, Value(second.second));
            c->m_cDisplay += u' ' + TWQText("STR_AND", "and") + u' ' + second.first;
        }
        c->setAValues(values);
    }
}

// Runs before the base class takes the input. A second list that is hidden because the operator
// needs one value is left alone, and so is a list without rows, which then stores an empty key.
void TWGetCondition::OK()
{
    // A compare field is never left out: an unchosen list takes its first field.
    if (modeIs(m_cStringField))
        for (TWComboBox* combo : {cboFieldExpr1, cboFieldExpr2})
            if (!combo->isHidden() && combo->ListIndex() < 1 && combo->count() > 0)
                combo->setListIndex(1);
    TWGetFieldValuesDialog::OK();
}

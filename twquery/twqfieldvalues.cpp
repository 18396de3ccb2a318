/*
 * Edits one filter condition: the user picks an operator, fills as many value boxes as it needs,
 * and OK writes the result back to a TWCondition. Init loads the operator list and copies the
 * condition into the dialog; CheckControls then fits the visible boxes to the current operator.
 * The combo box and the values container keep little state of their own: both reach the dialog
 * through TWFormOf() and share its operator, field type and flags. On OK the container gathers the
 * values first, since that can replace the operator, and only then are the operator and field
 * properties stored and the condition calculated.
 */
#include "twquery/twqfieldvalues.h"

#include "twcommon/twmessage.h"
#include "twquery/twcondition.h"
#include "twquery/twqpickers.h"
#include "twquery/twquery.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include <QBoxLayout>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

TW_REGISTER_FORM(TWGetFieldValuesDialog, "twquery");
XB_REGISTER_CLASS(TWOperatorComboBox, "twquery");
XB_REGISTER_CLASS(TWGetFieldValues, "twquery");

namespace {

// Two characters, a backslash and a hyphen. It marks a separator row in the operator list, and
// TWOperatorRowsForType recognises such rows by comparing with it.
const QString kSeparator = QStringLiteral("\\-");

// True only for a single letter of this set, in either case. The size test comes first, so an
// empty type never reaches at(0) and a longer string is not accepted for its first letter.
bool numericType(const QString& type)
{
    return type.size() == 1 && QStringLiteral("NFIBY").contains(type.at(0).toUpper());
}

// A null object and a missing property both give an empty string, so callers can chain lookups
// without checking first.
QString prop(const QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// The operator classes in the order of the list; empty for a separator.
const char* const kListClasses[24] = {
    "TWOperatorEquals",   "TWOperatorNotEquals", "",
    "TWOperatorBegins",   "TWOperatorNotBegins", "TWOperatorContains",     "TWOperatorNotContains", "",
    "TWOperatorBlank",    "TWOperatorNotBlank",  "TWOperatorNotNull",      "TWOperatorNull",        "",
    "TWOperatorGreater",  "TWOperatorGreaterEqual", "TWOperatorLessThan",  "TWOperatorLessEqual",   "",
    "TWOperatorBetween",  "TWOperatorNotBetween", "TWOperatorInlist",      "TWOperatorNotInlist",
    "TWOperatorIsYes",    "TWOperatorIsNo",
};

// An operator recognised by its display text, the text of its id.
bool isOperator(const Value& op, const char* englishText, const char* id)
{
    Q_UNUSED(englishText);
    QObject* o = op.toObject();
    // The comparison is exact and case-sensitive, so an operator whose cOperator text differs from
    // the text of the id is not recognised, whatever its class.
    return o && prop(o, u"cOperator") == TWQueryText(QString::fromLatin1(id));
}

} // namespace

// Builds 24 rows of three columns: the operator object or separator, then two columns left empty
// here. LoadOperators fills those with the display text and the class name.
ArrayPtr TWMakeOperatorList()
{
    auto list = Array::make(24, 3);
    list->fill(Value(QString()));
    for (int r = 1; r <= 24; ++r) {
        const QString cls = QString::fromLatin1(kListClasses[r - 1]);
        if (cls.isEmpty()) {
            list->set(r, 1, Value(kSeparator));
            continue;
        }
        const xb::ObjectRef op = xb::createObject(cls, QStringLiteral("twquery"));
        // An operator that cannot be created leaves an empty string, so its row stays in place and
        // TWOperatorRowsForType passes over it.
        list->set(r, 1, op ? Value(op) : Value(QString()));
    }
    return list;
}

// Reduces the full list to the rows that suit one field type, as display text and lower-case class
// name. Separator rows get an empty class, which is how the combo box tells them from operators.
ArrayPtr TWOperatorRowsForType(const ArrayPtr& operators, const QString& fieldType)
{
    QList<std::pair<QString, QString>> rows;
    const QString type = fieldType.trimmed().toUpper();
    for (int r = 1; operators && r <= operators->rows(); ++r) {
        const Value first = operators->get(r, 1);
        QString entry, cls;
        if (QObject* op = first.toObject()) {
            // The type is looked up as a substring of cDataTypes. An empty string is contained in
            // every string, so without the first test a field without a type would be offered
            // every operator.
            if (!type.isEmpty() && prop(op, u"cDataTypes").contains(type, Qt::CaseInsensitive)) {
                entry = prop(op, u"cOperator");
                cls = QString::fromLatin1(op->metaObject()->className()).toLower();
            }
        } else if (first.toString() == kSeparator) {
            entry = kSeparator;
        }
        // Keeps separators tidy when a whole group drops out: operator, separator, separator,
        // operator becomes operator, separator, operator. A separator before the first operator is
        // dropped too, and one left at the end is removed after the loop.
        if (entry.isEmpty() || (!rows.isEmpty() && rows.last().first == entry) || (rows.isEmpty() && entry == kSeparator))
            continue;
        rows.append({entry, cls});
    }
    if (!rows.isEmpty() && rows.last().first == kSeparator)
        rows.removeLast();
    // The result has at least one row even when nothing matches. Callers must therefore test the
    // text of row 1, not the row count, to see whether there are operators.
    auto out = Array::make(qMax<qsizetype>(1, rows.size()), 2);
    out->fill(Value(QString()));
    for (int i = 0; i < rows.size(); ++i) {
        out->set(i + 1, 1, Value(rows[i].first));
        out->set(i + 1, 2, Value(rows[i].second));
    }
    return out;
}

// --- operator list ------------------------------------------------------------------

TWOperatorComboBox::TWOperatorComboBox(QWidget* parent) : TWComboBox(parent)
{
    setStyle(2);
    // The rows come from the array that Requery assigns to m_aItems, so no row source is set.
    m_nRowSourceType = twrow::None;
    m_lRequeryOnInit = false;
}

// Rebuilds the rows for the dialog's present field type, then keeps the present operator selected
// if it is still offered. Outside a TWGetFieldValuesDialog only the base behaviour runs.
void TWOperatorComboBox::Requery(bool tlNoAction)
{
    auto* host = qobject_cast<TWGetFieldValuesDialog*>(TWFormOf(this));
    if (!host) {
        TWComboBox::Requery(tlNoAction);
        return;
    }
    ArrayPtr rows = TWOperatorRowsForType(host->m_aOperators, host->m_cFieldType);
    // Runs before the rows are assigned to the list, so the dialog gets the array ahead of the
    // display.
    xb::tryCallMethod(host, u"SetOperatorList", {Value(rows)});
    m_aItems = rows;
    TWComboBox::Requery(tlNoAction);
    // Counts usable rows: the single empty row that stands for "no operators" counts as 0, which
    // later leads to list index 0, no selection.
    const int n = rows->isTwoDimensional() && !rows->get(1, 1).toString().isEmpty() ? rows->rows() : 0;
    QObject* op = host->m_oOperator.toObject();
    const QString wanted = op ? QString::fromLatin1(op->metaObject()->className()).toLower() : QString();
    const int chosen = ListIndex();
    if (!op) {
        setListIndex(n > 0 ? 1 : 0);
    } else if (chosen < 1 || chosen > n || rows->get(chosen, 2).toString().compare(wanted, Qt::CaseInsensitive) != 0) {
        // Row 1 is the fallback when the present operator is not offered for this type. The
        // closing AnyChange() then makes the selected row the dialog's operator, so list and
        // dialog agree again.
        int row = n > 0 ? 1 : 0;
        for (int r = 1; r <= n; ++r)
            if (rows->get(r, 2).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
                row = r;
                break;
            }
        setListIndex(row);
    }
    AnyChange();
}

// Carries the selected row over to the dialog. A separator has no class name, so selecting one
// leaves the operator as it was.
void TWOperatorComboBox::AnyChange()
{
    auto* host = qobject_cast<TWGetFieldValuesDialog*>(TWFormOf(this));
    const int row = ListIndex();
    if (!host || !m_aItems || !m_aItems->isTwoDimensional() || row < 1 || row > m_aItems->rows())
        return;
    const QString cls = m_aItems->get(row, 2).toString();
    if (cls.isEmpty())
        return;
    host->GetOperator(cls);
    // An operator that takes no values leaves nothing to ask for at runtime.
    if (host->neededValues() == 0 && host->m_oOperator.toObject())
        host->m_lAskAtRuntime = false;
}

void TWOperatorComboBox::InteractiveChange()
{
    // The operator must be set before the form is refreshed, because the number of boxes shown is
    // worked out from it.
    AnyChange();
    if (QObject* host = TWFormOf(this))
        xb::tryCallMethod(host, u"RefreshForm", {});
}

// --- the values container -------------------------------------------------------------

TWGetFieldValues::TWGetFieldValues(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("oValues"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    // Builds the object name from the kind and a two-digit number: kind C and number 3 give
    // txtCValue03.
    auto name = [](const char* kind, int n) {
        return QStringLiteral("txt%1Value%2").arg(QLatin1String(kind)).arg(n, 2, 10, QLatin1Char('0'));
    };
    // Each row holds four boxes, one per kind. The layout gives no room to hidden widgets, so a
    // row with one visible box looks like a single field.
    for (int n = 1; n <= kBoxes; ++n) {
        auto* rowWidget = new QWidget(this);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* c = new TWFilterValue(rowWidget);
        c->m_cFieldType = QStringLiteral("CM");
        auto* num = new TWFilterValueNumeric(rowWidget);
        auto* t = new TWFilterValueDateTime(rowWidget);
        t->m_cFieldType = QStringLiteral("T");
        auto* d = new TWFilterValueDateTime(rowWidget);
        const char* kinds[] = {"C", "N", "T", "D"};
        TWFilterValue* boxes[] = {c, num, t, d};
        for (int k = 0; k < 4; ++k) {
            boxes[k]->setObjectName(name(kinds[k], n));
            TWSetAccessibleName(boxes[k], TWQText("STR_VALUE_TYPE_VALUE", "Value") + u' ' + QString::number(n));
            // The boxes of one number share a place: the tab order goes by number.
            boxes[k]->m_nTabIndex = n;
            row->addWidget(boxes[k]);
        }
        row->addStretch(1);
        txtC << c;
        txtN << num;
        txtT << t;
        txtD << d;
        m_rows << rowWidget;
        main->addWidget(rowWidget);
    }
    auto* bottom = new QHBoxLayout;
    cmdValues = new TWCommandButton(this);
    cmdValues->setObjectName(QStringLiteral("cmdValues"));
    cmdValues->setText(TWCaptionForDisplay(TWQText("CMD_CAP_VALUES", "Values...")));
    TWSetAccessibleName(cmdValues, cmdValues->text());
    cmdValues->m_nTabIndex = kBoxes + 1;
    chkCase = new TWCheckBox(this);
    chkCase->setObjectName(QStringLiteral("chkCase"));
    chkCase->setText(TWCaptionForDisplay(TWQText("CHK_CAP_CASE", "Case sensitive")));
    TWSetAccessibleName(chkCase, chkCase->text());
    chkCase->m_nTabIndex = kBoxes + 2;
    bottom->addWidget(cmdValues);
    bottom->addWidget(chkCase);
    bottom->addStretch(1);
    main->addLayout(bottom);
    // Refresh sets the check box from m_lCase and this handler writes changes back, so the two
    // stay equal whichever side changes.
    connect(chkCase, &QCheckBox::toggled, this, [this](bool on) {
        if (TWGetFieldValuesDialog* h = host())
            h->m_lCase = on;
    });
    connect(cmdValues, &QPushButton::clicked, this, [this] {
        TWRunEvent(cmdValues, QStringLiteral("Click"), [this] {
            TWGetFieldValuesDialog* h = host();
            if (!h)
                return;
            // With an operator that needs one value, choosing three fills three boxes, and 3 > 1
            // switches to a list operator: "not in list" if it was "does not equal", otherwise "in
            // list".
            const int placed = GetValues();
            if (placed > h->neededValues()) {
                const bool notEquals = isOperator(h->m_oOperator, "does not equal", "STR_DOESNT_EQUAL");
                h->GetOperator(notEquals ? QStringLiteral("twoperatornotinlist") : QStringLiteral("twoperatorinlist"));
            }
            // Values may have gone into boxes that were hidden under the old operator, so the form
            // is refreshed after the switch.
            h->RefreshForm();
        });
    });
}

TWGetFieldValuesDialog* TWGetFieldValues::host() const
{
    return qobject_cast<TWGetFieldValuesDialog*>(TWFormOf(this));
}

// The number counts from 1, and a number out of range gives null. Any kind other than C, N or T
// selects the D boxes, so callers must rule out a null kind themselves.
TWFilterValue* TWGetFieldValues::box(QChar kind, int n) const
{
    const QList<TWFilterValue*>* list = kind == u'C' ? &txtC : kind == u'N' ? &txtN : kind == u'T' ? &txtT : &txtD;
    return n >= 1 && n <= kBoxes ? list->at(n - 1) : nullptr;
}

// Finds the controls that GetFieldProperties creates, by name and in number order. The search goes
// through the row widgets, since the controls are children of those; numbers without a control are
// left out.
QList<QWidget*> TWGetFieldValues::customControls() const
{
    QList<QWidget*> out;
    for (int n = 1; n <= kBoxes; ++n)
        if (auto* w = findChild<QWidget*>(QStringLiteral("oCustom%1").arg(n, 2, 10, QLatin1Char('0'))))
            out << w;
    return out;
}

// Gives the box kind for which values can be picked from a list. A null character means there is
// none, as for type M or L, and Refresh then hides the button.
QChar TWGetFieldValues::kindForValues() const
{
    const TWGetFieldValuesDialog* h = host();
    const QString type = h ? h->m_cFieldType.toUpper() : QString();
    if (numericType(type))
        return u'N';
    if (type == u"C")
        return u'C';
    if (type == u"D" || type == u"T")
        return type.at(0);
    return QChar();
}

void TWGetFieldValues::Refresh()
{
    TWGetFieldValuesDialog* h = host();
    if (!h)
        return;
    const QChar kind = kindForValues();
    QObject* f = h->filter();
    bool local = false;
    if (f && xb::hasMethod(f, u"IsCursorLocal"))
        local = xb::callMethod(f, u"IsCursorLocal", {Value(h->m_cAlias)}).toBool();
    TWFilterValue* first = kind.isNull() ? nullptr : box(kind, 1);
    // The values button needs a visible first box of the right kind, an ordinary control, and a
    // source: a local cursor or a values method. Because box visibility is tested, CheckControls
    // has to run before this.
    const bool offered = h->m_lAllowValueSelection && first && !first->isHidden() && !h->m_lUseCustom
                         && (local || !h->m_cValuesMethod.trimmed().isEmpty());
    cmdValues->setVisible(offered);
    // Text in the last box means there is no room for more values. When nothing is offered the
    // kind may be null, and the short-circuit keeps box() from being asked for it.
    cmdValues->setEnabled(offered && box(kind, kBoxes)->text().trimmed().isEmpty());
    cmdValues->setText(TWCaptionForDisplay(h->neededValues() > 1 ? TWQText("CMD_CAP_VALUES", "Values...")
                                                                  : TWQText("CMD_CAP_VALUE", "Value...")));
    // Case only matters for text boxes, and only where upper-casing is in use and neither the key
    // nor the field is already in upper case.
    const bool caseShown = !txtC.first()->isHidden() && h->m_lUseUpper
                           && !h->m_cKey.trimmed().toUpper().startsWith(QLatin1String("UPPER(")) && !h->m_lUpper;
    chkCase->setVisible(caseShown);
    chkCase->setChecked(h->m_lCase);
}

// Showing the container also brings its boxes up to date. The base call comes first because
// CheckControls asks whether the container is hidden and would otherwise hide every box.
void TWGetFieldValues::setVisible(bool visible)
{
    TWContainer::setVisible(visible);
    TWGetFieldValuesDialog* h = host();
    if (!visible || !h || m_showing)
        return;
    // Keeps a nested show, set off by the calls below, from starting the whole update again.
    m_showing = true;
    setUpdatesEnabled(false);
    // All boxes are switched on first so that CheckControls starts from the same state each time
    // and takes away what is not needed.
    for (QList<TWFilterValue*>* kind : {&txtC, &txtN, &txtT, &txtD})
        for (TWFilterValue* b : std::as_const(*kind))
            b->setVisible(true);
    h->CheckControls();
    TWRefreshMembers(this);
    Refresh();
    setUpdatesEnabled(true);
    m_showing = false;
}

// Lets the user pick values from the data and puts them into the boxes. Returns how many were
// placed; cancelling, a missing filter or an unsuitable list class all give 0 and leave the boxes
// alone.
int TWGetFieldValues::GetValues()
{
    TWGetFieldValuesDialog* h = host();
    QObject* f = h ? h->filter() : nullptr;
    if (!h || !f)
        return 0;
    xb::DataSession& session = xb::currentSession();
    const bool local = xb::hasMethod(f, u"IsCursorLocal")
                       && xb::callMethod(f, u"IsCursorLocal", {Value(h->m_cAlias)}).toBool();
    // The cursor has to be open before the list is created on it. Any error text from the attempt
    // is cleared, so it does not linger in the filter.
    if (local && !session.findAlias(h->m_cAlias) && xb::hasMethod(f, u"OpenCursor")) {
        xb::callMethod(f, u"OpenCursor", {Value(h->m_cAlias), Value(false)});
        if (xb::hasProperty(f, u"cErrorMessage"))
            xb::setProperty(f, u"cErrorMessage", Value(QString()));
    }
    // Width 0 is passed for a plain field, where name and expression are the same; a calculated
    // expression passes the field length instead.
    const int width =
        h->m_cFieldName.compare(h->m_cFieldExpr, Qt::CaseInsensitive) == 0 ? 0 : h->m_nFieldLen;
    // The filter can name its own list class and library. That class must derive from TWGetValues,
    // or the cast below fails and nothing is placed.
    const QString cls = prop(f, u"cGetValuesClass").isEmpty() ? QStringLiteral("TWGetValues") : prop(f, u"cGetValuesClass");
    const QString lib = prop(f, u"cGetValuesClassLibrary").isEmpty() ? QStringLiteral("twquery")
                                                                      : prop(f, u"cGetValuesClassLibrary");
    const xb::ObjectRef list = xb::createObject(
        cls, lib,
        {Value(h->m_cFieldExpr), Value(h->m_cAlias), Value(f), Value(h->m_cValuesMethod), Value(width), Value(QString()),
         Value(true)});
    auto* values = qobject_cast<TWGetValues*>(list.get());
    if (!values)
        return 0;
    values->Show(1);
    if (!values->m_lOK) {
        values->Release();
        return 0;
    }
    const QString type = h->m_cFieldType.toUpper();
    const QChar kind = numericType(type) ? u'N' : (type == u"C" || type == u"M") ? u'C' : type.isEmpty() ? u'C' : type.at(0);
    // An operator with several values adds to what is there: with boxes 1 and 2 filled, placing
    // starts at 3. With a single value, or if no visible box is empty, it starts at box 1 and
    // overwrites.
    int next = 1;
    if (h->neededValues() > 1) {
        for (int n = 1; n <= kBoxes; ++n) {
            TWFilterValue* b = box(kind, n);
            if (b && !b->isHidden() && b->controlValue().isEmpty()) {
                next = n;
                break;
            }
        }
    }
    xb::WorkArea* cursor = session.findAlias(values->m_cCursor);
    int placed = 0;
    const QList<int> chosen = values->selectedRows().mid(0, 65000);
    for (int row : chosen) {
        if (next > kBoxes)
            break;
        Value v;
        if (kind == u'C') {
            v = Value(values->lstValues->item(row - 1)->text());
        } else if (cursor) {
            // Row numbers of the list are used directly as cursor rows, so both must be in the
            // same order. Text kinds take the list's text instead, whose items count from 0, hence
            // row - 1 there.
            cursor->go(row);
            v = cursor->value(0);
            if (v.isText()) {
                QString t = v.toString().trimmed();
                xb::SettingsScope strict;
                xb::langSettings().strictDate = 0;
                if (kind == u'N')
                    v = Value(t.remove(u'%').remove(u'$').remove(u',').toDouble());
                else if (kind == u'D')
                    v = Value(xb::textToDate(t));
                else if (kind == u'T')
                    v = Value(xb::textToDateTime(t));
                else if (kind == u'L')
                    v = Value(t == u"Y");
            }
        }
        if (TWFilterValue* b = box(kind, next)) {
            b->setControlValue(v);
            ++placed;
        }
        ++next;
    }
    // Values taken from the data turn on case-sensitive comparison; the check box follows at the
    // next Refresh.
    if (placed > 0)
        h->m_lCase = true;
    // Released only now, because the selected rows, the list items and the cursor name are all
    // read from the list form above.
    values->Release();
    return placed;
}

// Collects the values of the visible controls, then stores them and the readable sentence in the
// condition. It may also replace the dialog's operator, so the caller must copy the operator to
// the condition after this call, not before.
void TWGetFieldValues::SetConditionProperties(const Value& toCondition, const Value& toField)
{
    auto* c = qobject_cast<TWCondition*>(toCondition.toObject());
    auto* h = qobject_cast<TWGetFieldValuesDialog*>(toField.toObject());
    if (!c || !h)
        return;
    QObject* op = h->m_oOperator.toObject();
    // A missing operator counts as 0 here, unlike in neededValues(), so no control is read. The
    // array still gets one empty row.
    const int need = op ? int(xb::getProperty(op, u"nNeedValues").toInt()) : 0;
    auto values = Array::make(qMax(need, 1), 2);
    values->fill(Value(QString()));
    const QString type = h->m_cFieldType.toUpper();
    const bool numeric = numericType(type);
    // Worked out before the operator can be replaced further down, because it decides how the
    // values are joined while they are read.
    const bool between = isOperator(h->m_oOperator, "is between", "STR_BETWEEN")
                         || isOperator(h->m_oOperator, "is not between", "STR_NOT_BETWEEN");
    QString shown;
    int taken = 0;
    if (need > 0) {
        QList<QWidget*> members;
        for (QList<TWFilterValue*>* kind : {&txtC, &txtN, &txtT, &txtD})
            for (TWFilterValue* b : std::as_const(*kind))
                members << b;
        members << customControls();
        for (QWidget* w : std::as_const(members)) {
            // The row is tested as well as the control: CheckControls hides whole rows that lie
            // too low, and their boxes do not count as hidden themselves.
            if (w->isHidden() || !w->parentWidget() || w->parentWidget()->isHidden())
                continue;
            const bool custom = w->objectName().startsWith(QLatin1String("oCustom"));
            Value value;
            QString expression;
            // A custom control is read by the first way it offers: the field's own get method,
            // GetValue, a non-blank cExpression, then the Value property. Ordinary boxes go
            // straight to Value.
            if (custom && !h->m_cGetMethod.isEmpty() && xb::hasMethod(w, h->m_cGetMethod)) {
                value = xb::callMethod(w, h->m_cGetMethod);
            } else if (custom && xb::hasMethod(w, u"GetValue")) {
                value = xb::callMethod(w, u"GetValue");
            } else if (custom && xb::hasProperty(w, u"cExpression") && !prop(w, u"cExpression").trimmed().isEmpty()) {
                expression = prop(w, u"cExpression");
                value = Value(expression);
                c->m_cValueType = TWQText("STR_VALUE_TYPE_EXPR", "Expression");
            } else if (xb::hasProperty(w, u"Value")) {
                value = xb::getProperty(w, u"Value");
            }
            const Value display = xb::hasProperty(w, u"DisplayValue") ? xb::getProperty(w, u"DisplayValue")
                                  : xb::hasProperty(w, u"Value")      ? xb::getProperty(w, u"Value")
                                                                      : value;
            // A filled box is always taken; an empty one only as the very first, and only for
            // several values or a number. With two boxes, "" and "5" give two values, but "5" and
            // "" give one, which makes the operator change below.
            const bool take = !display.isEmpty() || (taken == 0 && (need > 1 || numeric));
            if (!take)
                continue;
            ++taken;
            // An operator's row count is not a hard limit: the array grows by one row, and the
            // rows gathered so far are copied over.
            if (taken > values->rows()) {
                auto grown = Array::make(taken, 2);
                grown->fill(Value(QString()));
                for (int r = 1; r < taken; ++r)
                    for (int k = 1; k <= 2; ++k)
                        grown->set(r, k, values->get(r, k));
                values = grown;
            }
            values->set(taken, 1, value);
            // Column 2 is filled only for expressions, with the text shown for them.
            // GetConditionProperties puts it back into the control's Value when the condition is
            // edited again.
            values->set(taken, 2, Value(expression.isEmpty() ? QString() : display.toString().trimmed()));
            // The readable text of the value.
            QString valueText;
            if (xb::hasProperty(w, u"DisplayValue"))
                valueText = display.toString().trimmed();
            else if (type == u"C" || type == u"M")
                valueText = display.toString().trimmed();
            else if (type == u"D" || (type == u"T" && h->m_cFormat.contains(QLatin1String("YS"), Qt::CaseInsensitive)))
                valueText = display.isEmpty() ? QString() : xb::dateToText(display.isDateTime() ? display.toDateTime().date() : display.toDate());
            else if (type == u"T")
                valueText = display.isEmpty() ? QString() : xb::dateTimeToText(display.toDateTime());
            else if (!h->m_cInputMask.isEmpty())
                valueText = xb::transformValue(display, (h->m_cFormat.isEmpty() ? QString() : u'@' + h->m_cFormat + u' ') + h->m_cInputMask).trimmed();
            else
                valueText = xb::strNumber(display.toDouble(), 30, h->m_nFieldDec).trimmed();
            // Between-type values read as "10 and 20", others as "A, B, C". An empty text adds no
            // joiner, so there is no leading or doubled comma.
            if (!shown.isEmpty() && !valueText.isEmpty())
                shown += between ? u' ' + TWQText("STR_AND", "and") + u' ' : QStringLiteral(", ");
            shown += valueText;
        }
    }
    // The operator follows the number of values entered.
    if (taken < 2 && !h->m_lAskAtRuntime && h->m_lCanChangeOperator && op) {
        // Nothing entered for a non-numeric field turns the condition into a blank test. This
        // comes before the next branches because an empty first box of "is one of" would otherwise
        // count as one value and become "equals".
        if (need > 0 && shown.isEmpty() && !numeric) {
            h->GetOperator(isOperator(h->m_oOperator, "does not equal", "STR_DOESNT_EQUAL") ? QStringLiteral("twoperatornotblank")
                                                                                           : QStringLiteral("twoperatorblank"));
            shown.clear();
        } else if (isOperator(h->m_oOperator, "is between", "STR_BETWEEN")
                   || isOperator(h->m_oOperator, "is one of", "STR_INLIST")) {
            // A single value makes a range or a list the same as an equality: "is one of" with
            // only "A" becomes "equals A". The negated operators become "does not equal" in the
            // same way.
            h->GetOperator(QStringLiteral("twoperatorequals"));
        } else if (isOperator(h->m_oOperator, "is not between", "STR_NOT_BETWEEN")
                   || isOperator(h->m_oOperator, "is not one of", "STR_NOT_INLIST")) {
            h->GetOperator(QStringLiteral("twoperatornotequals"));
        }
    }
    // Handed over only after the loop, since growing replaces the array.
    c->setAValues(values);
    // Reads the operator again from the dialog, so the sentence names the one chosen by the
    // branches above rather than the one the user started with.
    QString display = h->m_cFieldDesc + u' ' + prop(h->m_oOperator.toObject(), u"cOperator");
    if (!shown.isEmpty())
        display += u' ' + shown;
    c->m_cDisplay = display.trimmed();
}

// --- the dialog ---------------------------------------------------------------------

TWGetFieldValuesDialog::TWGetFieldValuesDialog(QWidget* parent) : TWQForm(parent)
{
    setObjectName(QStringLiteral("frmGetFieldValues"));
    oValues = new TWGetFieldValues(this);
    chkRemove = new TWCheckBox(this);
    chkRemove->setObjectName(QStringLiteral("chkRemove"));
    chkRemove->setText(TWCaptionForDisplay(TWQText("CHK_CAP_IGNORE_COND", "Ignore this condition")));
    TWSetAccessibleName(chkRemove, chkRemove->text());
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdHelp = new TWHelpButton(this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    oValues->m_nTabIndex = 1;
    chkRemove->m_nTabIndex = 2;
    cmdOK->m_nTabIndex = 3;
    cmdCancel->m_nTabIndex = 4;
    cmdHelp->m_nTabIndex = 5;
    auto* main = new QVBoxLayout(this);
    // Ties the dialog to the layout's size hint, so it shrinks and grows as rows are hidden and
    // shown.
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->addWidget(oValues);
    main->addWidget(chkRemove);
    main->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    main->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OK(); }); });
}

// Returning false ends the setup early, and this happens before the base Init if the condition
// names a field that the collection no longer has. A condition without a field name passes, as
// there is nothing to look up yet.
bool TWGetFieldValuesDialog::Init()
{
    const QList<Value>& args = creationArguments();
    // value() gives a default for positions beyond the list, so trailing arguments may be left
    // out.
    m_oFilter = args.value(0, Value::null());
    m_oFieldCollection = args.value(1, Value::null());
    m_oCondition = args.value(2, Value::null());
    m_lResolve = args.value(3).toBool();
    auto* c = qobject_cast<TWCondition*>(condition());
    if (c && !c->m_cFieldName.trimmed().isEmpty()) {
        Value item;
        QObject* fields = m_oFieldCollection.toObject();
        if (!fields || !xb::tryCallMethod(fields, u"Item", {Value(c->m_cFieldName)}, &item) || !item.toObject()) {
            TWShowStopMessage(TWQText("MSG_BAD_FIELD", "The field of this condition is no longer available."));
            return false;
        }
    }
    if (!TWQForm::Init())
        return false;
    // Cleared at the start and set again only in OK(), so the caller can tell an accepted
    // condition from a cancelled one.
    if (c)
        c->m_lOK = false;
    // The operators must be in place first: GetConditionProperties looks up the condition's
    // operator among them and would find none otherwise.
    LoadOperators();
    GetConditionProperties();
    chkRemove->setVisible(m_lResolve);
    QObject* f = filter();
    const bool help = f && xb::hasProperty(f, u"lShowHelp") && xb::getProperty(f, u"lShowHelp").toBool();
    cmdHelp->setVisible(help);
    return true;
}

void TWGetFieldValuesDialog::ReleaseMembers()
{
    m_oFieldCollection = Value::null();
    m_oCondition = Value::null();
    // An operator is referred to both by the list and by m_oOperator, so both are given up here.
    m_oOperator = Value::null();
    m_aOperators.reset();
    TWQForm::ReleaseMembers();
}

void TWGetFieldValuesDialog::LoadOperators()
{
    ArrayPtr list = TWMakeOperatorList();
    // The filter's own LoadOperators runs before the text and class columns are filled, so these
    // describe whatever objects the list holds afterwards.
    if (QObject* f = filter())
        xb::tryCallMethod(f, u"LoadOperators", {Value(list)});
    for (int r = 1; r <= list->rows(); ++r) {
        if (QObject* op = list->get(r, 1).toObject()) {
            list->set(r, 2, Value(prop(op, u"cOperator")));
            list->set(r, 3, Value(QString::fromLatin1(op->metaObject()->className()).toLower()));
        }
    }
    m_aOperators = list;
}

// Looks for the text in column 2 or 3, ignoring case, so both a display text and a class name such
// as "twoperatorinlist" will do. Besides returning the operator it makes it the dialog's current
// one.
Value TWGetFieldValuesDialog::GetOperator(const QString& tcOperator)
{
    Value found;
    for (int r = 1; m_aOperators && r <= m_aOperators->rows() && found.toObject() == nullptr; ++r)
        for (int k = 2; k <= 3; ++k)
            if (m_aOperators->get(r, k).toString().compare(tcOperator, Qt::CaseInsensitive) == 0
                && m_aOperators->get(r, 1).toObject()) {
                found = m_aOperators->get(r, 1);
                break;
            }
    // An unknown or empty name falls back to the first row instead of leaving the dialog without
    // an operator.
    if (!found.toObject() && m_aOperators)
        found = m_aOperators->get(1, 1);
    m_oOperator = found;
    return found;
}

// With no operator chosen yet the answer is 1, so one value box is still shown.
int TWGetFieldValuesDialog::neededValues() const
{
    QObject* op = m_oOperator.toObject();
    return op ? int(xb::getProperty(op, u"nNeedValues").toInt()) : 1;
}

// Copies the description of a field into the dialog and prepares the controls for it. An unknown
// field returns before anything is changed, which leaves the previous field in place.
void TWGetFieldValuesDialog::GetFieldProperties(const QString& tcField)
{
    QObject* fields = m_oFieldCollection.toObject();
    Value itemRef, reportRef;
    if (!fields || !xb::tryCallMethod(fields, u"Item", {Value(tcField)}, &itemRef) || !itemRef.toObject())
        return;
    QObject* item = itemRef.toObject();
    QObject* f = filter();
    if (f && xb::hasProperty(f, u"oQueryFieldCollection"))
        if (QObject* report = xb::getProperty(f, u"oQueryFieldCollection").toObject())
            xb::tryCallMethod(report, u"Item", {Value(tcField)}, &reportRef);
    QObject* reportItem = reportRef.toObject();
    auto num = [](QObject* o, const char16_t* name) {
        return o && xb::hasProperty(o, name) ? int(xb::getProperty(o, name).toInt()) : 0;
    };
    // Takes the default from the caller, because a missing property means true for some flags and
    // false for others.
    auto flag = [](QObject* o, const char16_t* name, bool otherwise) {
        return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toBool() : otherwise;
    };
    setUpdatesEnabled(false);
    m_cFieldName = prop(item, u"cFieldName");
    m_cFieldExpr = prop(item, u"cFieldExpr");
    if (m_cFieldExpr.isEmpty())
        m_cFieldExpr = m_cFieldName;
    m_cFieldDesc = prop(item, u"cCaption");
    m_cFieldType = prop(item, u"cFieldType").trimmed().toUpper();
    m_nFieldLen = num(item, u"nFieldLen");
    m_nFieldDec = num(item, u"nFieldDec");
    m_cKey = prop(item, u"cKey").toUpper();
    m_cAlias = prop(item, u"cAlias");
    m_lExact = flag(item, u"lExact", true);
    m_lUpper = flag(item, u"lUpper", false);
    m_cValuesMethod = prop(item, u"cValuesMethod");
    m_lAllowValueSelection = flag(item, u"lAllowValueSelection", true);
    m_lLocalData = f && xb::hasMethod(f, u"IsCursorLocal") && xb::callMethod(f, u"IsCursorLocal", {Value(m_cAlias)}).toBool();
    // Upper-casing is on unless the filter turns it off, and local data keeps it on regardless.
    m_lUseUpper = flag(f, u"lUseUpper", true) || m_lLocalData;
    // Mask, format, control class and access methods come from the report's own field entry if
    // there is one; name, type, key and alias above always come from the field collection.
    QObject* source = reportItem ? reportItem : item;
    m_cInputMask = prop(source, u"cInputMask");
    m_cFormat = prop(source, u"cFormat");
    m_cClass = prop(source, u"cClass").trimmed();
    m_cLibrary = prop(source, u"cLibrary").trimmed();
    m_cGetMethod = prop(source, u"cGetMethod").trimmed();
    m_cSetMethod = prop(source, u"cSetMethod").trimmed();
    // An output type overrides the field type only when no custom control is named, "*" counting
    // as none. An output length of 0 keeps the field length already read.
    if (xb::hasProperty(item, u"cOutputType") && (m_cClass.isEmpty() || m_cClass == u"*")) {
        const QString output = prop(item, u"cOutputType").trimmed().toUpper();
        if (!output.isEmpty())
            m_cFieldType = output;
        if (const int len = num(item, u"nOutputLen"); len != 0)
            m_nFieldLen = len;
    }
    // Every Z is taken out in either case, so "RZ" becomes "R". What remains is later put after
    // "@" when the readable number is formatted.
    m_cFormat.remove(QChar(u'Z'), Qt::CaseInsensitive);
    if (m_lLocalData && f && !xb::currentSession().findAlias(m_cAlias) && xb::hasMethod(f, u"OpenCursor")) {
        xb::callMethod(f, u"OpenCursor", {Value(m_cAlias), Value(false)});
        if (xb::hasProperty(f, u"cErrorMessage"))
            xb::setProperty(f, u"cErrorMessage", Value(QString()));
    }
    m_lUseCustom = !m_cClass.isEmpty() && m_cClass != u"*";
    QList<QWidget*> customs = oValues->customControls();
    if (m_lUseCustom) {
        // Controls left from an earlier field are kept if their class is the one wanted. Otherwise
        // they are deleted before new ones are made, since both would carry the same oCustom names
        // and the lookup goes by name.
        const bool same = !customs.isEmpty()
                          && QString::fromLatin1(customs.first()->metaObject()->className()).compare(m_cClass, Qt::CaseInsensitive) == 0;
        if (!same) {
            qDeleteAll(customs);
            // The library may be a comma-separated list, of which the first entry is used: "a,b"
            // gives "a".
            QString library = m_cLibrary.section(u',', 0, 0).trimmed();
            for (int n = 1; n <= TWGetFieldValues::kBoxes; ++n) {
                const xb::ObjectRef made = xb::createObject(m_cClass, library);
                auto* w = qobject_cast<QWidget*>(made.get());
                // Stops at the first control that cannot be made or is not a widget. There may
                // then be fewer controls than rows, so valueControl() can return null.
                if (!w)
                    break;
                w->setObjectName(QStringLiteral("oCustom%1").arg(n, 2, 10, QLatin1Char('0')));
                w->setParent(oValues->row(n));
                oValues->row(n)->layout()->addWidget(w);
                if (TWControl* ctl = TWControl::of(w))
                    ctl->m_nTabIndex = n;
                // Called once name, parent and tab index are set, so the control's own Init can
                // rely on them.
                if (xb::hasMethod(w, u"Init"))
                    xb::callMethod(w, u"Init");
                // Changing a widget's parent hides it in Qt, so it has to be shown again.
                w->show();
            }
        }
    } else if (!customs.isEmpty()) {
        // Hidden rather than deleted, so a later field with the same class can use them again. The
        // get and set methods are cleared because ordinary boxes work through Value.
        for (QWidget* w : std::as_const(customs))
            w->hide();
        m_cGetMethod.clear();
        m_cSetMethod.clear();
    }
    setUpdatesEnabled(true);
}

// Gives the control for value n of the present field: a custom one, found by name, or the box that
// fits the type. Types other than C, M, D and T use the numeric box. Null is possible, and callers
// skip it.
QWidget* TWGetFieldValuesDialog::valueControl(int n) const
{
    if (m_lUseCustom)
        return oValues->findChild<QWidget*>(QStringLiteral("oCustom%1").arg(n, 2, 10, QLatin1Char('0')));
    const QString type = m_cFieldType;
    const QChar kind = (type == u"C" || type == u"M") ? u'C' : type == u"D" ? u'D' : type == u"T" ? u'T' : u'N';
    return oValues->box(kind, n);
}

// Fills the dialog from an existing condition; one without a field name leaves it untouched. The
// field comes first, because its type decides which controls receive the values and how they are
// converted.
void TWGetFieldValuesDialog::GetConditionProperties()
{
    auto* c = qobject_cast<TWCondition*>(condition());
    if (!c || c->m_cFieldName.trimmed().isEmpty())
        return;
    GetFieldProperties(c->m_cFieldName);
    m_lCase = c->m_lCase;
    GetOperator(c->m_cOperatorClass);
    const QString valueType = c->m_cValueType.trimmed();
    // Logical fields and value types other than "Value" stop here, with field and operator loaded
    // but the boxes left as they are.
    if (m_cFieldType == u"L" || !(valueType.isEmpty() || valueType == TWQText("STR_VALUE_TYPE_VALUE", "Value")))
        return;
    const ArrayPtr values = c->aValues();
    // Values beyond the number of boxes are not loaded. A one-dimensional array holds plain
    // values, without the second column of display texts.
    for (int i = 1; values && i <= values->rows() && i <= TWGetFieldValues::kBoxes; ++i) {
        QWidget* w = valueControl(i);
        if (!w)
            continue;
        Value v = values->isTwoDimensional() ? values->get(i, 1) : values->at(i);
        const bool custom = m_lUseCustom;
        // A custom control with an expression, a set method or SetValue receives the stored text
        // unchanged and does its own conversion.
        const bool takesAsIs = custom && (xb::hasProperty(w, u"cExpression")
                                          || (!m_cSetMethod.isEmpty() && xb::hasMethod(w, m_cSetMethod))
                                          || xb::hasMethod(w, u"SetValue"));
        // Other controls need a value of the field's type. For type I, "12.7" becomes 12, as the
        // cast cuts off the fraction; an empty text becomes an empty date, or 0 for a number.
        if (v.isText() && m_cFieldType != u"C" && m_cFieldType != u"M" && !takesAsIs) {
            const QString t = v.toString().trimmed();
            if (m_cFieldType == u"D")
                v = t.isEmpty() ? Value::emptyDate() : Value(xb::textToDate(t));
            else if (m_cFieldType == u"T")
                v = t.isEmpty() ? Value::emptyDateTime() : Value(xb::textToDateTime(t));
            else if (m_cFieldType == u"I")
                v = Value(double(qint64(t.toDouble())));
            else
                v = Value(t.toDouble());
        }
        // Here cExpression is tried before the set method, while reading tries the methods first.
        // The expression goes into cExpression and its display text from column 2 into Value.
        if (custom && xb::hasProperty(w, u"cExpression")) {
            xb::setProperty(w, u"cExpression", v);
            if (xb::hasProperty(w, u"Value"))
                xb::setProperty(w, u"Value", values->isTwoDimensional() ? values->get(i, 2) : Value(QString()));
        } else if (custom && !m_cSetMethod.isEmpty() && xb::hasMethod(w, m_cSetMethod)) {
            xb::callMethod(w, m_cSetMethod, {v});
        } else if (custom && xb::hasMethod(w, u"SetValue")) {
            xb::callMethod(w, u"SetValue", {v});
        } else if (xb::hasProperty(w, u"Value")) {
            xb::setProperty(w, u"Value", v);
        }
    }
}

// Fits controls, rows and dialog size to the operator and field. It can run repeatedly, since it
// sets every visibility afresh from the present state.
void TWGetFieldValuesDialog::CheckControls()
{
    setUpdatesEnabled(false);
    const int need = neededValues();
    const bool shown = !oValues->isHidden();
    QList<QWidget*> customs = oValues->customControls();
    // The number is read from the last two characters of the name: oCustom07 is value 7. Renaming
    // these controls would break this.
    for (QWidget* w : std::as_const(customs))
        w->setVisible(shown && m_lUseCustom && w->objectName().right(2).toInt() <= need);
    // Goes by number only and treats the four kinds alike; the field type is not looked at here.
    // Each box gets its Refresh() in the next loop, after this state is set.
    for (int n = 1; n <= TWGetFieldValues::kBoxes; ++n)
        for (QChar kind : {u'C', u'N', u'T', u'D'})
            oValues->box(kind, n)->setVisible(shown && !m_lUseCustom && n <= need);
    for (int n = 1; n <= TWGetFieldValues::kBoxes; ++n)
        for (QChar kind : {u'C', u'N', u'T', u'D'})
            oValues->box(kind, n)->Refresh();
    // Rows whose top would lie more than 400 pixels below the dialog's top
    // are not offered.
    const int pitch = oValues->row(1)->sizeHint().height() + 2;
    for (int n = 1; n <= TWGetFieldValues::kBoxes; ++n) {
        // With a pitch of 30 and the container at 10, row 14 starts at 13 * 30 + 10 = 400 and is
        // kept, while row 15 at 430 is hidden.
        const bool inReach = (n - 1) * pitch + oValues->y() <= 400;
        oValues->row(n)->setVisible(n <= need && inReach);
    }
    // An operator without values folds the container away, button and check box included; the Qt
    // maximum lifts the limit again.
    oValues->setMaximumHeight(need == 0 ? 0 : QWIDGETSIZE_MAX);
    setUpdatesEnabled(true);
    adjustSize();
}

void TWGetFieldValuesDialog::BeforeRefresh()
{
    CheckControls();
}

// CheckControls goes before Refresh because the button and the check box depend on which boxes are
// visible. Both go before the base call, so the dialog appears in its final layout.
void TWGetFieldValuesDialog::Show(int tnStyle)
{
    CheckControls();
    oValues->Refresh();
    TWQForm::Show(tnStyle);
}

// Copies the texts and templates of the current operator. With no operator the condition keeps the
// ones it had.
void TWGetFieldValuesDialog::SetConditionOperators()
{
    auto* c = qobject_cast<TWCondition*>(condition());
    QObject* op = m_oOperator.toObject();
    if (!c || !op)
        return;
    c->m_cOperatorDesc = prop(op, u"cOperator");
    c->m_cOperator = prop(op, u"cOperatorTemplate");
    c->m_cSQLOperator = prop(op, u"cSQLTemplate");
    // The class name identifies the operator when the condition is opened again: GetOperator finds
    // it in column 3, whatever language the display text is in.
    c->m_cOperatorClass = QString::fromLatin1(op->metaObject()->className()).toLower();
}

void TWGetFieldValuesDialog::SetConditionProperties()
{
    auto* c = qobject_cast<TWCondition*>(condition());
    if (!c)
        return;
    // Has to be first: it may exchange the operator that the next call copies, and it writes
    // m_cDisplay, to which the runtime note is appended at the end.
    oValues->SetConditionProperties(m_oCondition, Value(static_cast<QObject*>(this)));
    SetConditionOperators();
    c->m_cFieldName = m_cFieldName;
    c->m_cFieldExpr = m_cFieldExpr;
    c->m_cFieldType = m_cFieldType;
    c->m_nFieldLen = m_nFieldLen;
    c->m_nFieldDec = m_nFieldDec;
    c->m_cKey = m_cKey;
    c->m_cFieldDesc = m_cFieldDesc;
    c->m_lLocalData = m_lLocalData;
    c->m_lExact = m_lExact;
    c->m_lUpper = m_lUpper;
    // Case-sensitive if the box is checked and the key is not an UPPER( expression. Without
    // upper-casing it is true in any event, as the comparison then uses the data as it stands.
    c->m_lCase = (oValues->chkCase->isChecked() && !m_cKey.startsWith(QLatin1String("UPPER("))) || !m_lUseUpper;
    if (m_lAskAtRuntime)
        c->m_cDisplay += u' ' + TWQText("STR_ASK_DISPLAY", "(ask at runtime)");
}

void TWGetFieldValuesDialog::OK()
{
    auto* c = qobject_cast<TWCondition*>(condition());
    if (c) {
        // The condition is calculated from the properties stored here, so the order matters. m_lOK
        // is set only after both steps have run.
        SetConditionProperties();
        c->CalcCondition();
        c->m_lOK = true;
        c->m_lRemove = chkRemove->isChecked();
    }
    // Comes last, after chkRemove has been read, and also closes the dialog when there is no
    // condition.
    Release();
}

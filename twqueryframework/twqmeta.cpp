/*
 * Adjusts dictionary entries between the tables that hold them and the callers that show them.
 * Opening a collection shares or builds its private copy, GetObject changes the captions and
 * controls of one item, and fillArray makes similar caption changes to whole lists and sorts them
 * again. The settings are read from the data engine at each call, so a changed flag takes effect
 * on the next item or list. Both GetObject methods put the item's changed flag back, so that
 * dressing it up for display does not mark it as edited.
 */
#include "twqueryframework/twqmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twdataengine.h"

#include "platform/table/session.h"

#include <algorithm>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

XB_REGISTER_CLASS(TWQFieldMetaData, "TWQFramework");
XB_REGISTER_CLASS(TWQCursorMetaData, "TWQFramework");

namespace {

// The data engine, only while the application object exists.
QObject* engine()
{
    return TWPublicObject(QStringLiteral("oApp")) ? TWDataEngine() : nullptr;
}

Value engineProperty(QObject* e, QStringView name)
{
    // A missing engine and a missing property both give an empty Value, which engineFlag and
    // allGroups read as no.
    return e && xb::hasProperty(e, name) ? xb::getProperty(e, name) : Value();
}

bool engineFlag(QObject* e, QStringView name)
{
    const Value v = engineProperty(e, name);
    // Only a logical true switches a flag on; a text or a number in the property counts as off.
    return v.isLogical() && v.toBool();
}

// Is the engine's current data group the word for all groups?
bool allGroups(QObject* e)
{
    const Value g = engineProperty(e, u"cDataGroup");
    return g.isText() && g.toString() == TWAllDataGroupsWord();
}

QString withName(const QString& name, const QString& caption)
{
    // The name leads and the caption follows in parentheses: CUST and Customer give "CUST
    // (Customer)".
    return name + QStringLiteral(" (") + caption + u')';
}

// Sorts list rows by their first column without regard to case.
void sortByCaption(const ArrayPtr& rows, int count)
{
    // The count comes from the caller and covers rows 1 to count; rows beyond it are not moved.
    if (count < 2)
        return;
    // Whole rows are copied out and written back, so the other columns stay with their caption.
    // The stable sort keeps rows with equal captions in the order they had.
    QList<QList<Value>> list;
    for (int r = 1; r <= count; ++r)
        list << rows->row(r);
    std::stable_sort(list.begin(), list.end(), [](const QList<Value>& a, const QList<Value>& b) {
        return a[0].toString().compare(b[0].toString(), Qt::CaseInsensitive) < 0;
    });
    for (int r = 1; r <= count; ++r)
        rows->setRow(r, list[r - 1]);
}

const QString kDateClass = QStringLiteral("TWDatePicker");
const QString kDateTimeClass = QStringLiteral("TWDateTimePicker");
const QString kControlLibrary = QStringLiteral("TWCCtrls.vcx");

} // namespace

// --- TWQFieldMetaData --------------------------------------------------------------------

void TWQFieldMetaData::saveItem(const Value& toField)
{
    if (auto* f = qobject_cast<TWRField*>(toField.toObject())) {
        const QString name = f->m_cFieldName.trimmed();
        // Everything before the last dot becomes the alias, so "sales.orders.id" gives
        // "sales.orders". An alias already set is kept.
        if (f->m_cAlias.isEmpty() && name.contains(u'.'))
            f->m_cAlias = name.left(name.lastIndexOf(u'.'));
        // Comes after the alias is filled in, because the table is looked up by it. If the lookup
        // fails the caption stays empty and the save goes on.
        if (QObject* e = engine(); e && f->m_cAliasCaption.isEmpty()) {
            if (QObject* tables = engineProperty(e, u"oCursorCollection").toObject()) {
                Value table;
                if (xb::tryCallMethod(tables, u"Item", {Value(f->m_cAlias)}, &table) && table.toObject())
                    f->m_cAliasCaption = xb::getProperty(table.toObject(), u"cCaption").toString();
            }
        }
    }
    // The base saves last so that the alias and caption completed above are on the item by then.
    TWRFieldMetaData::saveItem(toField);
}

bool TWQFieldMetaData::OpenMetaDataTable()
{
    // Sharing is tried only for a private copy that is not open yet; the other cases go straight
    // to the base.
    if (m_lUseCursor && !area()) {
        QObject* e = engine();
        auto* shared = qobject_cast<TWRMetaData*>(engineProperty(e, u"oFieldsCollection").toObject());
        // This object can itself be the engine's field collection. It then has nobody to share
        // with and has to build the copy through the base.
        if (shared && shared != this) {
            if (xb::WorkArea* theirs = xb::currentSession().findAlias(shared->m_cMetaDataAlias)) {
                // The engine's field collection already made (and completed)
                // the private copy: share its rows.
                xb::SelectScope keep;
                const int n = xb::currentSession().attach(theirs->table(), m_cMetaDataAlias, 0);
                // The shared rows are opened under this collection's own alias, and the index tags
                // are set up for that new area.
                TWIndexMetaData(xb::currentSession().area(n),
                                {QStringLiteral("OBJECT"), QStringLiteral("ALIAS"), QStringLiteral("DATABASE"),
                                 QStringLiteral("REPORTABLE"), QStringLiteral("FILTERABLE")});
                m_Count = 0;
                return true;
            }
        }
    }
    return TWRFieldMetaData::OpenMetaDataTable();
}

Value TWQFieldMetaData::GetObject()
{
    const Value item = TWRFieldMetaData::GetObject();
    auto* f = qobject_cast<TWRField*>(item.toObject());
    QObject* e = engine();
    if (!f || !e)
        return item;
    // Kept so that the changes below can be undone in the flag, though not in the item, at the
    // end.
    const bool oldChanged = f->m_lChanged;
    const QString n = f->m_cFieldName;
    bool listCaption = false;
    if (engineFlag(e, u"lAddAlias")) {
        // A caption that starts with an equals sign is left as it is, since a name put in front
        // would stop it from starting with that sign.
        if (!f->m_cCaption.startsWith(u'=') && !f->m_cCaption.contains(QStringLiteral(" (") + n + u')'))
            f->m_cCaption = withName(n, f->m_cCaption);
        if (engineFlag(e, u"lSelectFieldsByAliasCaption")) {
            if (QObject* tables = engineProperty(e, u"oCursorCollection").toObject()) {
                const ArrayPtr rows = Array::make(1);
                Value count;
                // The table caption is looked up in the engine's own list so that the field
                // carries the text shown there. TWTextLiteral turns the caption into a quoted text
                // for the filter expression.
                const QString filter = QStringLiteral("CAPTION = ") + TWTextLiteral(f->m_cAliasCaption);
                if (xb::tryCallMethod(tables, u"GetArray", {Value(rows), Value(filter)}, &count)
                    && count.toDouble() > 0) {
                    // The result can have one or two dimensions; either way the first caption
                    // found is taken.
                    f->m_cAliasCaption = rows->isTwoDimensional() ? rows->at(1, 1).toString() : rows->at(1).toString();
                    listCaption = true;
                }
            }
        } else {
            f->m_cAliasCaption = withName(f->m_cAlias, f->m_cAliasCaption);
        }
    }
    // A caption taken from the engine's list above is left alone, because a group put in front
    // would make it differ from that list.
    if (allGroups(e) && !listCaption) {
        if (xb::WorkArea* groups =
                xb::currentSession().findAlias(engineProperty(e, u"cDataGroupCursor").toString().trimmed())) {
            xb::SelectScope keep;
            // The alias is padded to 60 characters to form the search key. A hit in group Sales
            // turns "ORDERS (Orders)" into "Sales - ORDERS (Orders)"; without the tag or a hit the
            // caption stays.
            if (groups->tag(QStringLiteral("ALIAS"))
                && groups->seek(Value(f->m_cAlias.leftJustified(60)), QStringLiteral("ALIAS")))
                f->m_cAliasCaption = groups->value(u"DATAGROUP").toString().trimmed() + QStringLiteral(" - ")
                                     + f->m_cAliasCaption;
        }
    }
    if (f->m_cValuesMethod.isEmpty() && f->m_cFieldType != u"L")
        f->m_cValuesMethod = QStringLiteral("toFilter.GetValues(tcField, tcAlias)");
    if (f->m_cFieldType == u"D") {
        // For a field ODATE, the expression gives an empty date for null, ODATE itself when it is
        // a date, and ttod(ODATE) otherwise. An expression already present is not replaced.
        if (f->m_cOutputExpr.isEmpty() && m_lAdjustOutputExpr)
            f->m_cOutputExpr = QStringLiteral("iif(isnull(%1), {}, iif(vartype(%1) = 'D', %1, ttod(%1)))").arg(n);
        if (f->m_cClass.isEmpty()) {
            f->m_cClass = kDateClass;
            f->m_cLibrary = kControlLibrary;
        }
    }
    if (f->m_cFieldType == u"T") {
        // A T field without a format is reduced to its date, unless its expression already calls
        // ttod. An empty expression on ODATE becomes iif(isnull(ODATE),{},ttod(ODATE)), and the
        // format becomes YS.
        if (f->m_cFormat.isEmpty() && m_lAdjustOutputExpr
            && !f->m_cOutputExpr.toUpper().contains(QLatin1String("TTOD("))) {
            // The null test looks at the field itself, while ttod wraps the existing expression
            // when there is one.
            const QString expr = f->m_cOutputExpr.isEmpty() ? n : f->m_cOutputExpr;
            f->m_cFormat = QStringLiteral("YS");
            f->m_cOutputExpr = QStringLiteral("iif(isnull(%1),{},ttod(%2))").arg(n, expr);
        }
        // Tested after the step above, which may just have set YS; such a field then gets the date
        // control. The class is compared by its start, and neither control name is the start of
        // the other, so the two cases cannot be confused.
        const bool asDate = f->m_cFormat.contains(QLatin1String("YS"));
        if (asDate && (f->m_cClass.isEmpty() || f->m_cClass.startsWith(kDateTimeClass, Qt::CaseInsensitive))) {
            f->m_cClass = kDateClass;
            f->m_cLibrary = kControlLibrary;
        } else if (!asDate && (f->m_cClass.isEmpty() || f->m_cClass.startsWith(kDateClass, Qt::CaseInsensitive))) {
            f->m_cClass = kDateTimeClass;
            f->m_cLibrary = kControlLibrary;
        }
    }
    f->m_lChanged = oldChanged;
    return item;
}

int TWQFieldMetaData::fillArray(const Value& taArray, const Value& tcFilter)
{
    // The base fills the rows, with the caption in column 1 and the name in column 2. A caption
    // that already contains the name is not given it again.
    const int n = TWRFieldMetaData::fillArray(taArray, tcFilter);
    QObject* e = engine();
    const ArrayPtr rows = taArray.toArray();
    if (n > 0 && rows && engineFlag(e, u"lAddAlias")) {
        for (int r = 1; r <= n; ++r) {
            const QString caption = rows->at(r, 1).toString(), name = rows->at(r, 2).toString();
            if (!caption.contains(name))
                rows->set(r, 1, Value(withName(name, caption)));
        }
        // Names put in front change the alphabetical order, so the rows are sorted again; without
        // lAddAlias the base's order stands.
        sortByCaption(rows, n);
    }
    return n;
}

// --- TWQCursorMetaData -------------------------------------------------------------------

bool TWQCursorMetaData::OpenMetaDataTable()
{
    // Noted before the base opens anything, so that a later call on an open table does not make
    // the engine build its data groups again.
    const bool wasOpen = area() != nullptr;
    const bool ok = TWRCursorMetaData::OpenMetaDataTable();
    // A fresh private copy: the engine's data groups are built from it.
    if (ok && !wasOpen && m_lUseCursor && area() && area()->table()->isCursor()) {
        if (QObject* e = engine())
            xb::tryCallMethod(e, u"GetDataGroups", {});
    }
    return ok;
}

Value TWQCursorMetaData::GetObject()
{
    const Value item = TWRCursorMetaData::GetObject();
    auto* c = qobject_cast<TWRCursor*>(item.toObject());
    if (c && engineFlag(engine(), u"lAddAlias")) {
        const bool oldChanged = c->m_lChanged;
        c->m_cCaption = withName(c->m_cAlias, c->m_cCaption);
        c->m_lChanged = oldChanged;
    }
    return item;
}

int TWQCursorMetaData::fillArray(const Value& taArray, const Value& tcFilter)
{
    // Of the base's rows this method reads the caption in column 1, the alias in column 2 and the
    // data groups in column 4.
    int n = TWRCursorMetaData::fillArray(taArray, tcFilter);
    const ArrayPtr rows = taArray.toArray();
    QObject* e = engine();
    if (n == 0 || !rows || !e)
        return n;
    const bool addAlias = engineFlag(e, u"lAddAlias");
    const bool all = allGroups(e);
    QList<QList<Value>> kept;
    for (int r = 1; r <= n; ++r) {
        QList<Value> row = rows->row(r);
        QString caption = row[0].toString();
        // The alias goes in before the group, which gives "Sales - ORDERS (Orders)", the same form
        // TWQFieldMetaData::GetObject builds.
        if (addAlias)
            caption = withName(row[1].toString(), caption);
        if (all) {
            // The word for all groups is taken out before the rest are joined. A table in Sales
            // and Stock gets "Sales, Stock - " in front, and one listed under that word alone is
            // left out of the list.
            QStringList groups = TWSplitDataGroups(row[3].toString());
            groups.removeAll(TWAllDataGroupsWord());
            const QString group = groups.join(QStringLiteral(", "));
            if (group.isEmpty())
                continue; // belongs to no group
            caption = group + QStringLiteral(" - ") + caption;
        }
        row[0] = Value(caption);
        kept << row;
    }
    // When every row was left out, the array shrinks to one element of empty text and the count
    // returned is 0, so callers have to go by the count and not by the array's size.
    if (kept.isEmpty()) {
        rows->redimension(1);
        rows->set(1, Value(QString()));
        return 0;
    }
    // The rows were copied to kept first, so the array can be resized to the smaller number and
    // filled from the start.
    rows->redimension(int(kept.size()), 4);
    for (int r = 0; r < kept.size(); ++r)
        rows->setRow(r + 1, kept[r]);
    n = int(kept.size());
    sortByCaption(rows, n);
    return n;
}

// The data engine's query properties: the select list with one valid and
// unique result column per report column, the ORDER BY by column number,
// the sort texts, and the query engine's state reset for a run.

#include "twreports/twrdataengine.h"

#include "twreports/twrfields.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twutility.h"

#include <algorithm>

using xb::Value;

namespace {

const QString Sep = QString(QChar(255));

// The seventeen characters a result column name cannot hold.
QString validColumnName(QString name, const QString& delimiters)
{
    static const QString illegal = QStringLiteral(" ~!@#$%^&*()-+=/?");
    for (QChar& c : name)
        if (illegal.contains(c))
            c = u'_';
    // Delimiters are removed outright, while the illegal characters become underscores: with the
    // delimiters [ and ], the name [Unit Price] gives Unit_Price.
    for (const QChar d : delimiters)
        name.remove(d);
    return name;
}

QString afterDot(const QString& name)
{
    // Cuts at the first dot, so a name with two dots keeps the second one. A name without a dot
    // comes back whole.
    const int dot = int(name.indexOf(u'.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// The select list being built: items and the used names.
struct SelectList {
    QStringList items;
    // Each name added is closed by a comma, because the lookups here and in GetUniqueFieldName
    // search for the name plus a comma.
    QString used = QStringLiteral(",");

    // Gives the position counted from 1, which is also the column number in the result as long as
    // each item is one column. Zero means not found.
    int plainIndex(const QString& item) const
    {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].compare(item, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    // The column of "item as X": its number and X.
    int asIndex(const QString& item, QString* name) const
    {
        // The " as " is part of the text compared, so that orders.city does not match an item such
        // as orders.city2 as X.
        const QString head = item + QStringLiteral(" as ");
        for (int i = 0; i < items.size(); ++i)
            if (items[i].startsWith(head, Qt::CaseInsensitive)) {
                if (name)
                    *name = items[i].mid(head.size());
                return i + 1;
            }
        return 0;
    }
    bool holds(const QString& item) const { return plainIndex(item) || asIndex(item, nullptr); }
    bool isUsed(const QString& name) const { return used.contains(name + u',', Qt::CaseInsensitive); }
    void use(const QString& name) { used += name + u','; }
};

} // namespace

// Tries the name as it is, then with _A, _B and so on until the list does not hold it. With
// ",City,City_A," in the list, City gives City_B. The list must end its names with commas, and the
// caller has to add the new name itself.
QString TWDataEngine::GetUniqueFieldName(const QString& tcField, const QString& tcList)
{
    QString candidate = tcField;
    for (int n = 1; tcList.contains(candidate + u',', Qt::CaseInsensitive); ++n)
        candidate = tcField + u'_' + QChar(64 + n);
    return candidate;
}

// Works in two passes. The first gives the report's fields their result column names
// (m_cCursorFieldName) and column numbers (m_Tag); the second turns the sorts into ORDER BY
// numbers by reading those tags, so it cannot run first. Fields and sorts that no longer fit are
// removed from the caller's collections and named in m_cErrorMessage. The result is then false,
// but the query engine is still set up with what remains.
bool TWDataEngine::SetQueryProperties(const Value& toFieldCollection, const Value& toSortCollection)
{
    // The utility and query objects are created on demand, so both checks come before the pointers
    // are fetched.
    CheckUtility();
    CheckQuery();
    TWQueryEngine* q = query();
    TWUtility* util = utility();
    bool result = true;
    QString orderBy;
    m_cSortExpr.clear();
    m_cSortDisplay.clear();
    QStringList dropped;
    auto* report = qobject_cast<TWRFieldCollection*>(toFieldCollection.toObject());
    TWRMetaData* dict = fields();
    // Counts the result columns and has to grow with each item added to the list, since ORDER BY
    // refers to columns by this number.
    int columns = 0;
    if (report && q) {
        SelectList list;
        QList<TWRField*> ordered;
        // The fields are gathered in a list of their own, so removing one from the report below
        // does not disturb the loop.
        for (int i = 1; i <= report->Count(); ++i)
            if (auto* f = report->item<TWRField>(i))
                ordered << f;
        // A stable sort leaves fields with the same m_nOrder in the order of the collection.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const TWRField* a, const TWRField* b) { return a->m_nOrder < b->m_nOrder; });
        for (TWRField* f : ordered) {
            const QString fieldName = f->get_cFieldName();
            // Without a dot there is no table part to look up, so the field gets no column here
            // but stays in the report.
            if (fieldName.isEmpty() || !fieldName.contains(u'.'))
                continue;
            const Value dictItem = dict ? dict->Item(Value(fieldName)) : Value::null();
            auto* d = qobject_cast<TWRField*>(dictItem.toObject());
            // The field is gone from the dictionary. Its caption is noted before the item leaves
            // the report, and the loop goes on with the other fields.
            if (!d) {
                result = false;
                dropped << f->get_cCaption() + QStringLiteral(" (") + fieldName + u')';
                report->RemoveItem(Value(fieldName));
                continue;
            }
            // An empty alias marks a field not yet filled from the dictionary. One that has an
            // alias keeps its own settings, and an alias caption or output expression already set
            // on the report's field is kept as well.
            if (f->get_cAlias().isEmpty()) {
                f->set_cAlias(d->get_cAlias());
                f->set_cFieldExpr(d->get_cFieldExpr());
                f->set_cFieldType(d->get_cFieldType());
                f->set_cUser(d->get_cUser());
                f->set_lSortable(d->get_lSortable());
                f->set_lUpper(d->get_lUpper());
                f->set_nFieldDec(d->get_nFieldDec());
                f->set_nFieldLen(d->get_nFieldLen());
                f->set_lCalculated(d->get_lCalculated());
                f->set_cClass(d->get_cClass());
                f->set_cLibrary(d->get_cLibrary());
                f->set_cComment(d->get_cComment());
                if (f->get_cAliasCaption().isEmpty())
                    f->set_cAliasCaption(d->get_cAliasCaption());
                if (d->get_lCalculated())
                    f->setCalcFieldList(d->calcFieldList());
                if (f->get_cOutputExpr().isEmpty()) {
                    f->set_cOutputExpr(d->get_cOutputExpr());
                    f->set_cOutputType(d->get_cOutputType());
                    f->set_nOutputLen(d->get_nOutputLen());
                }
            }
            // For example, orders.unit price becomes unit_price: first the part after the dot is
            // taken, then the space is replaced.
            QString name = validColumnName(afterDot(fieldName), m_cNameDelimiters);
            // When name and expression differ only in case, the field name's spelling is used.
            const QString expr =
                f->get_cFieldExpr().compare(fieldName, Qt::CaseInsensitive) == 0 ? fieldName : f->get_cFieldExpr();
            // Renames a field inside the output expression, which has to refer to the result
            // column and not to the original name. It does nothing when there is no output
            // expression.
            const auto wordTran = [&](const QString& from, const QString& to) {
                if (!f->get_cOutputExpr().isEmpty() && !from.isEmpty())
                    f->set_cOutputExpr(util->WordStrTran(Value(f->get_cOutputExpr()), Value(from), Value(to)));
            };
            if (d->get_lCalculated()) {
                // An expression of its own becomes a column in itself. Otherwise the field
                // contributes columns only through its component list below.
                if (expr.compare(fieldName, Qt::CaseInsensitive) != 0) {
                    name = GetUniqueFieldName(name, list.used);
                    list.items << expr + QStringLiteral(" as ") + name;
                    ++columns;
                } else if (list.isUsed(name) && !list.plainIndex(fieldName)) {
                    name = GetUniqueFieldName(name, list.used);
                }
                f->m_cCursorFieldName = name;
                list.use(name);
                const QString own = name;
                // Takes the numbers of the columns this field adds for its components. Components
                // already in the select list are reused and add no number.
                QStringList tags;
                for (const QString& c : d->calcFieldList()) {
                    QString n = afterDot(c);
                    bool added = false;
                    // The component is already selected. If another report field brought it in
                    // under a different column name, the output expression is changed to that
                    // name.
                    if (list.holds(c)) {
                        if (c.compare(fieldName, Qt::CaseInsensitive) != 0) {
                            auto* other = qobject_cast<TWRField*>(report->Item(Value(c)).toObject());
                            if (other && !other->m_cCursorFieldName.isEmpty())
                                wordTran(n, other->m_cCursorFieldName);
                        } else {
                            // The list holds the calculated field itself, perhaps under an X of
                            // its own, and the cursor name must then follow that X.
                            QString x;
                            if (list.asIndex(c, &x))
                                f->m_cCursorFieldName = x;
                            wordTran(n, f->m_cCursorFieldName);
                        }
                    } else if (c.compare(fieldName, Qt::CaseInsensitive) == 0 && n.compare(own, Qt::CaseInsensitive)) {
                        list.items << c + QStringLiteral(" as ") + own;
                        added = true;
                    } else if (n.compare(own, Qt::CaseInsensitive) && list.isUsed(n)) {
                        // Two tables share a field name. With customers.Name already selected,
                        // employees.Name goes in as "employees.Name as Name_A", and Name in the
                        // output expression becomes Name_A.
                        const QString fresh = GetUniqueFieldName(n, list.used);
                        list.items << c + QStringLiteral(" as ") + fresh;
                        wordTran(n, fresh);
                        n = fresh;
                        added = true;
                    } else {
                        // A free name still has to be a valid column name. Only when cleaning
                        // changes it are an "as" and a rename in the output expression needed.
                        const QString v = validColumnName(n, m_cNameDelimiters);
                        if (v == n) {
                            list.items << c;
                        } else {
                            list.items << c + QStringLiteral(" as ") + v;
                            wordTran(n, v);
                        }
                        added = true;
                    }
                    if (added) {
                        ++columns;
                        tags << QString::number(columns);
                    }
                    list.use(n);
                }
                // Several numbers are possible here, such as "3,4"; the sort below splits them
                // again.
                f->m_Tag = tags.join(u',');
            } else if (!list.holds(fieldName)) {
                // A plain field needs an "as" in two cases: its column name is taken, or its
                // expression is not simply the field name.
                if (list.isUsed(name)) {
                    name = GetUniqueFieldName(name, list.used);
                    list.items << expr + QStringLiteral(" as ") + name;
                } else if (expr.compare(fieldName, Qt::CaseInsensitive) != 0) {
                    list.items << expr + QStringLiteral(" as ") + name;
                } else {
                    list.items << expr;
                }
                f->m_cCursorFieldName = name;
                list.use(name);
                ++columns;
                f->m_Tag = QString::number(columns);
            } else {
                // The field is already selected, for instance as a component of a calculated
                // field, so it shares that column's name and number instead of adding a second
                // column.
                QString x;
                int at = list.asIndex(fieldName, &x);
                if (at)
                    name = x;
                else
                    at = list.plainIndex(fieldName);
                f->m_cCursorFieldName = name;
                f->m_Tag = QString::number(at);
            }
        }
        // From here on the list is finished; columns added for sorting are appended to this text
        // directly.
        q->m_cSelectFields = list.items.join(u',');

        auto* sorts = qobject_cast<TWRSortCollection*>(toSortCollection.toObject());
        if (sorts && report->Count() > 0) {
            struct Row {
                QString columns;
                int order;
                bool ascending;
                QString field, caption;
            };
            QList<Row> rows;
            // Runs from the last sort to the first, so that removing item i does not shift those
            // still to be visited. The rows are put in order afterwards.
            for (int i = sorts->Count(); i >= 1; --i) {
                auto* s = sorts->item<TWRSort>(i);
                if (!s)
                    continue;
                auto* f = qobject_cast<TWRField*>(report->Item(Value(s->m_cFieldName)).toObject());
                // A sort needs a field that is still in the report and is sortable; this also
                // catches fields removed in the first pass.
                if (!f || !f->get_lSortable()) {
                    result = false;
                    dropped << s->m_cFieldName;
                    sorts->RemoveItem(Value(i));
                    continue;
                }
                // An empty caption marks a sort not yet filled from its report field.
                if (s->m_cCaption.isEmpty()) {
                    s->m_cCaption = f->get_cCaption();
                    s->m_cAlias = f->get_cAlias();
                    s->m_lGroup = f->m_nGroup > 0;
                }
                QString cols;
                // Sorting without regard to case needs an extra upper() column, because ORDER BY
                // can only name a column by number. With four columns selected, the new one is
                // number 5. Fields already in upper case use their own column.
                if (f->get_cFieldType() == u"C" && q->m_lUseUpper && !f->get_lUpper()
                    && !f->get_cFieldExpr().startsWith(QLatin1String("UPPER("), Qt::CaseInsensitive)) {
                    ++columns;
                    cols = QString::number(columns);
                    const QString x = f->get_cFieldName().startsWith(f->get_cAlias() + u'.' + f->m_cCursorFieldName,
                                                                     Qt::CaseInsensitive)
                                          ? f->get_cFieldExpr().trimmed()
                                          : f->get_cFieldName().trimmed();
                    q->m_cSelectFields += QStringLiteral(",upper(") + x + u')';
                } else {
                    cols = f->m_Tag;
                }
                // Without a number there is nothing to sort by, and splitting an empty text would
                // still give one empty entry.
                if (!cols.isEmpty())
                    rows << Row{cols, s->m_nOrder, s->m_lAscending, s->m_cFieldName, s->m_cCaption};
            }
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
            for (const Row& r : rows) {
                const QString sep = orderBy.isEmpty() ? QString() : QStringLiteral(", ");
                QStringList cs = r.columns.split(u',');
                // The direction applies to a single column in SQL, so it is repeated: "3,4"
                // descending becomes "3 desc, 4 desc".
                if (!r.ascending)
                    for (QString& c : cs)
                        c += QStringLiteral(" desc");
                orderBy += sep + cs.join(QStringLiteral(", "));
                // The two texts follow the order of ORDER BY but carry field names and captions in
                // place of numbers.
                m_cSortExpr += (m_cSortExpr.isEmpty() ? QString() : QStringLiteral(", ")) + r.field
                               + (r.ascending ? QString() : QStringLiteral(" desc"));
                m_cSortDisplay += (m_cSortDisplay.isEmpty() ? QString() : QStringLiteral(", ")) + r.caption
                                  + (r.ascending ? QString() : QStringLiteral(" (descending)"));
            }
        }
    }
    if (!dropped.isEmpty())
        m_cErrorMessage = TWRText(QStringLiteral("ERR_FIELDS_OUT_OF_SYNC"), {dropped.join(QStringLiteral("\r\n"))});
    if (!q)
        return result;
    q->m_lSQL = true;
    q->m_cOrderBy = orderBy;
    // Emptied so that texts from an earlier run do not carry over into this one.
    q->m_cAlias.clear();
    q->m_cGroupBy.clear();
    q->m_cFromList.clear();
    q->m_cJoinList.clear();
    q->m_cFilterName.clear();
    q->m_cFilterDescrip.clear();
    q->m_lQuiet = m_lQuiet;
    q->m_lAddAliasToRelations = false;
    q->m_oQueryFieldCollection = report ? toFieldCollection : Value::null();
    q->m_cNameDelimiters = m_cNameDelimiters;
    auto none = xb::Array::make(1);
    none->set(1, Value(QString()));
    q->setATables(none);
    for (int i = 1; i <= q->nConditions(); ++i) {
        const Value c = q->GetCondition(i);
        auto* cond = qobject_cast<TWCondition*>(c.toObject());
        if (!cond)
            continue;
        // The local flag comes from the part before the first dot, orders in orders.city, and is
        // set before the condition is calculated. The condition is then saved back at its own
        // position.
        cond->m_lLocalData = IsCursorLocal(cond->m_cFieldName.section(u'.', 0, 0));
        cond->CalcCondition();
        q->SaveCondition(c, Value(i));
    }
    // Comes last, after the conditions have been recalculated and saved.
    q->CreateFilter();
    return result;
}

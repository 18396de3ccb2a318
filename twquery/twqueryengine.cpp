/*
 * Builds a SELECT statement from the query's properties, runs it into a cursor, and can count its
 * rows instead. DoQuery leads: it settles the main alias, resolves values asked at run time, lets
 * buildStatement write m_cSQLSelect and m_parts, and calls runStatement when m_lDoSelect is on.
 * buildStatement fills the m_cActual strings first, because MakeJoin hands them to JoinSearch as
 * starting values and copies the extended ones back. Count goes through DoQuery with selecting
 * switched off and assembles its own statement from m_parts. Values known beforehand go to
 * ResolveAskAtRuntime before DoQuery, which then does not prompt for them.
 */
#include "twquery/twqueryengine.h"

#include "twquery/twcondition.h"
#include "twquery/twfieldcollection.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/lang/settings.h"
#include "platform/sql/localsql.h"
#include "platform/table/database.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

namespace {

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A null object and a missing property both read as an empty string, so callers can pass the
// result of a failed lookup straight in.
QString text(QObject* o, QStringView name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// CUSTOMER.CITY gives CITY, and a name without a period comes back whole. Only the first period
// counts, so A.B.C gives B.C.
QString afterFirstPeriod(const QString& expr)
{
    const int dot = expr.indexOf(u'.');
    return dot < 0 ? expr : expr.mid(dot + 1);
}

// AND binds tighter than OR, so joining "a = 1 or b = 2" to "c = 3" without parentheses would
// apply c only to b. An " or " inside a quoted value also triggers them, which leaves the meaning
// unchanged.
QString parenthesizedIfOr(const QString& t)
{
    return t.toUpper().contains(QLatin1String(" OR ")) ? u'(' + t + u')' : t;
}

// Null collections and objects without a Count property give 0, so loops from 1 to the count
// simply do not run.
int countOf(const Value& collection)
{
    QObject* o = collection.toObject();
    return o && xb::hasProperty(o, u"Count") ? int(xb::getProperty(o, u"Count").toInt()) : 0;
}

// The item as a reference: the data dictionary's collections make a new
// item per call, which lives only as long as a reference to it.
Value itemOf(const Value& collection, const Value& index)
{
    Value item;
    QObject* o = collection.toObject();
    // The index may be a position, counted from 1, or a key. A failed call gives null, which
    // callers detect through toObject().
    if (!o || !xb::tryCallMethod(o, u"Item", {index}, &item))
        return Value::null();
    return item;
}

// Copies the item's properties into a plain struct, so the result stays valid after the item is
// released. The item must not be null.
JoinField joinField(QObject* item)
{
    JoinField f;
    f.key = text(item, u"cFieldName");
    f.alias = text(item, u"cAlias");
    f.fieldExpr = text(item, u"cFieldExpr");
    f.fieldType = text(item, u"cFieldType");
    f.aliasCaption = text(item, u"cAliasCaption");
    // The optional properties are tested first; without them the struct keeps its own defaults.
    if (xb::hasProperty(item, u"lCalculated"))
        f.calculated = xb::getProperty(item, u"lCalculated").toBool();
    if (xb::hasProperty(item, u"aCalcFields")) {
        if (const ArrayPtr a = xb::getProperty(item, u"aCalcFields").toArray()) {
            for (const Value& v : a->elements()) {
                // Blank and non-text elements are dropped, so an array with one unset entry yields
                // no source fields.
                if (v.isText() && !v.toString().trimmed().isEmpty())
                    f.calcFields << v.toString().trimmed();
            }
        }
    }
    return f;
}

// The join search's view of the engine's field collection.
class CollectionCatalog : public JoinCatalog {
public:
    explicit CollectionCatalog(const Value& collection) : m_collection(collection) {}
    std::optional<JoinField> field(const QString& key) const override
    {
        if (const Value item = itemOf(m_collection, Value(key)); item.toObject())
            return joinField(item.toObject());
        return std::nullopt;
    }
    // Walks the whole collection on each call and compares aliases without regard to case. Fields
    // keep the collection's order.
    QList<JoinField> tableFields(const QString& alias) const override
    {
        QList<JoinField> out;
        const int n = countOf(m_collection);
        for (int i = 1; i <= n; ++i) {
            const Value item = itemOf(m_collection, Value(i));
            if (item.toObject() && same(text(item.toObject(), u"cAlias"), alias))
                out << joinField(item.toObject());
        }
        return out;
    }

private:
    Value m_collection;
};

// An empty alias means no area, without asking the session.
xb::WorkArea* openArea(const QString& alias)
{
    return alias.isEmpty() ? nullptr : xb::currentSession().findAlias(alias);
}

// Restores the caller's current database on every exit.
class DatabaseScope {
public:
    DatabaseScope() : m_db(xb::currentDatabase()) {}
    // The database is set again by name; with none current at the start, the name passed is empty.
    ~DatabaseScope() { xb::setCurrentDatabase(m_db ? m_db->name() : QString()); }

private:
    xb::DatabasePtr m_db;
};

// Turns one typed answer into a value of the field's type. ok becomes false for a date, time or
// number that cannot be read; logical and text types accept everything.
Value askValue(const QString& part, const QString& type, bool* ok)
{
    *ok = true;
    const QString t = type.toUpper();
    if (t == u"D") {
        // Only the ISO form is read, and the calendar is checked: 2024-02-30 gives an invalid date
        // and ok false.
        const QDate d = QDate::fromString(part, QStringLiteral("yyyy-MM-dd"));
        *ok = d.isValid();
        return Value(d);
    }
    if (t == u"T") {
        // Formats are tried from the longest down. "2024-03-05 14:30" fails the first and matches
        // the second; "2024-03-05" fails both and is read below as midnight of that day.
        for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
            const QDateTime dt = QDateTime::fromString(part, QString::fromLatin1(f));
            if (dt.isValid())
                return Value(dt);
        }
        const QDate d = QDate::fromString(part, QStringLiteral("yyyy-MM-dd"));
        *ok = d.isValid();
        return Value(xb::makeDateTime(d, 0, 0, 0));
    }
    if (t == u"L") {
        // Whatever is not in this list, compared in upper case, is false and still counts as
        // readable.
        static const QStringList yes = {".T.", "T", "TRUE", "Y", "YES"};
        return Value(yes.contains(part.toUpper()));
    }
    if (t == u"C" || t == u"M" || t == u"V")
        return Value(part);
    const double d = part.toDouble(ok);
    return Value(d);
}

} // namespace

TWQueryEngine::TWQueryEngine(QObject* parent) : TWQuery(parent)
{
    // DoQuery refuses to run while m_lSQL is off. The join table array is created empty rather
    // than left null, because runStatement reads its row count without a test.
    m_lSQL = true;
    m_oRelationCollection = Value(xb::create<TWRelationCollection>());
    m_aJoinTables = joinTablesArray({});
}

// --- names -----------------------------------------------------------------------------

QString TWQueryEngine::GetValidName(const QString& tcName)
{
    // Spaces turn into underscores and the listed signs vanish: "Order Details-2" becomes
    // "Order_Details2".
    QString out = tcName;
    out.replace(u' ', u'_');
    static const QString drop = QStringLiteral("~!@#$%^&*()-+=/?");
    out.removeIf([](QChar c) { return drop.contains(c); });
    return out;
}

// An alias that starts with one of the delimiter characters is kept unchanged; others are cleaned
// by GetValidName. buildStatement and runStatement both take the name from here, so they look up
// the same work area.
QString TWQueryEngine::mainTableName() const
{
    if (!m_cAlias.isEmpty() && m_cNameDelimiters.contains(m_cAlias.at(0)))
        return m_cAlias;
    return GetValidName(m_cAlias);
}

// Qualifies the field names in an expression with the alias. It can be applied again to its own
// result without doubling the prefix, which matters because buildStatement writes the results back
// into the relation objects.
QString TWQueryEngine::AddAlias(const QString& tcExpression, const QString& tcAlias)
{
    xb::WorkArea* area = openArea(tcAlias);
    if (!area || !area->table()) {
        // Without an open table the field names are unknown, so the expression as a whole gets one
        // prefix unless it already starts with it.
        if (tcExpression.startsWith(tcAlias + u'.', Qt::CaseInsensitive))
            return tcExpression;
        return tcAlias + u'.' + tcExpression;
    }
    QString expr = tcExpression.trimmed().toUpper();
    QStringList names;
    for (const xb::FieldDef& f : area->table()->fields())
        names << f.name.toUpper();
    // A lone field, qualified or not, is settled here: with alias C, both "city" and "c.city" give
    // "C.CITY".
    for (const QString& n : std::as_const(names)) {
        if (expr == n || expr == tcAlias.toUpper() + u'.' + n)
            return tcAlias + u'.' + n;
    }
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (const QString& n : std::as_const(names)) {
        for (int at = expr.indexOf(n); at >= 0; at = expr.indexOf(n, at + 1)) {
            const QChar before = at > 0 ? expr.at(at - 1) : QChar(u' ');
            const int end = at + int(n.size());
            const QChar after = end < expr.size() ? expr.at(end) : QChar(u' ');
            // Only whole, unqualified names are changed. A neighbouring letter, digit or
            // underscore means a longer name, a period before means already qualified, and a
            // period, parenthesis or bracket after means an alias, a function or an array.
            if (isWord(before) || before == u'.' || isWord(after) || after == u'.' || after == u'(' ||
                after == u'[')
                continue;
            // With alias C and field CITY, "UPPER(CITY)+CITY2" becomes "UPPER(C.CITY)+CITY2". The
            // position then moves from 6 to 8, where the field now stands, so the search goes on
            // behind it and does not find the same name twice.
            expr.insert(at, tcAlias + u'.');
            at += int(tcAlias.size()) + 1;
        }
    }
    return expr;
}

bool TWQueryEngine::CheckAlias()
{
    // Takes the main table from the first qualified field. "DISTINCT SUM(ORDERS.TOTAL)" is cut to
    // "SUM(ORDERS" and then to "ORDERS".
    if (m_cAlias.isEmpty() && m_cSelectFields.contains(u'.')) {
        QString list = m_cSelectFields;
        if (list.startsWith(QLatin1String("DISTINCT "), Qt::CaseInsensitive))
            list = list.mid(9);
        QString table = list.left(list.indexOf(u'.'));
        if (table.contains(u'('))
            table = table.mid(table.lastIndexOf(u'(') + 1);
        // The guess counts only if the field collection has an item for the whole table, such as
        // "ORDERS.*". Otherwise the alias stays empty and the base class decides.
        if (fieldItem(table + QStringLiteral(".*")).toObject())
            m_cAlias = table;
    }
    return !m_cAlias.isEmpty() || TWQuery::CheckAlias();
}

// --- the join search's inputs --------------------------------------------------------------

bool TWQueryEngine::hasRelations() const
{
    return countOf(m_oRelationCollection) > 0;
}

// Reads the relation objects into plain structs for JoinSearch. Positions that give no object are
// skipped, so the list can be shorter than the collection's count.
QList<JoinRelation> TWQueryEngine::relations() const
{
    QList<JoinRelation> out;
    const int n = countOf(m_oRelationCollection);
    for (int i = 1; i <= n; ++i) {
        const Value ref = itemOf(m_oRelationCollection, Value(i));
        QObject* r = ref.toObject();
        if (!r)
            continue;
        JoinRelation j;
        j.alias1 = text(r, u"cAlias1").trimmed();
        j.alias2 = text(r, u"cAlias2").trimmed();
        j.expression1 = text(r, u"cExpression1").trimmed();
        j.expression2 = text(r, u"cExpression2").trimmed();
        j.expression = text(r, u"cExpression");
        // A relation without these properties counts as no outer join with a weight of 1.
        j.outerJoin = xb::hasProperty(r, u"nOuterJoin") ? int(xb::getProperty(r, u"nOuterJoin").toInt()) : 0;
        j.weight = xb::hasProperty(r, u"nWeight") ? xb::getProperty(r, u"nWeight").toDouble() : 1;
        out << j;
    }
    return out;
}

// Reads the condition array by column: 1 the connection, 3 the field key, 15 the field expression,
// 21 the removed flag. aQuery() must not be null.
QList<JoinCondition> TWQueryEngine::conditionRows() const
{
    QList<JoinCondition> out;
    const Array& rows = *aQuery();
    const int n = conditionCount(rows);
    for (int r = 1; r <= n; ++r) {
        JoinCondition c;
        c.connection = rows.at(r, 1).toString();
        c.fieldKey = rows.at(r, 3).toString();
        // Narrower arrays lack the later columns; they read as an empty expression and as not
        // removed.
        c.fieldExpr = rows.cols() >= 15 ? rows.at(r, 15).toString() : QString();
        c.removed = rows.cols() >= 21 && rows.at(r, 21).toBool();
        out << c;
    }
    return out;
}

bool TWQueryEngine::IsAliasInExpression(const QString& tcAlias, const QString& tcExpression)
{
    return JoinSearch::IsAliasInExpression(tcAlias, tcExpression);
}

// Runs a fresh JoinSearch on copies of the query's properties, then copies its results back. The
// m_cActual strings must be set beforehand, since the search extends them; buildStatement does
// this just before.
bool TWQueryEngine::MakeJoin(const QString& tcAlias, bool tlMakeJoin)
{
    CollectionCatalog catalog(m_oFieldCollection);
    m_join = JoinSearch();
    m_join.relations = relations();
    // The cursor list is assigned only when there are cursors; otherwise JoinSearch keeps its
    // initial value for it.
    if (countOf(m_oCursorCollection) > 0) {
        QList<JoinCursor> cursors;
        for (int i = 1, n = countOf(m_oCursorCollection); i <= n; ++i) {
            if (const Value ref = itemOf(m_oCursorCollection, Value(i)); QObject* c = ref.toObject())
                cursors << JoinCursor{text(c, u"cAlias"), text(c, u"cOriginalTable"), text(c, u"cSubTableFilter")};
        }
        m_join.cursors = cursors;
    }
    m_join.catalog = &catalog;
    m_join.conditions = conditionRows();
    const Array& tables = *aTables();
    for (int r = 1; r <= tables.rows(); ++r) {
        // Table names sit in the second column of a two-dimensional array and in the first
        // otherwise. Blank text still passes as an empty name; other types are skipped.
        const Value v = tables.isTwoDimensional() && tables.cols() >= 2 ? tables.at(r, 2) : tables.at(r, 1);
        if (v.isText())
            m_join.tables << v.toString().trimmed();
    }
    m_join.selectFields = m_cSelectFields;
    m_join.selectFieldsGiven = !m_cSelectFields.isEmpty();
    m_join.filter = m_cFilter;
    m_join.sortExpr = m_cSortExpr;
    m_join.orderBy = m_cOrderBy;
    m_join.groupBy = m_cGroupBy;
    m_join.joinList = m_cJoinList;
    m_join.useJoinSyntax = m_lUseJoinSyntax;
    m_join.checkCalculatedFields = m_lCheckCalculatedFields;
    m_join.alias = tcAlias;
    m_join.actualSelectFields = m_cActualSelectFields;
    m_join.actualWhere = m_cActualWhere;
    m_join.actualSortExpr = m_cActualSortExpr;
    m_join.actualFromList = m_cActualFromList;
    m_join.actualJoinList = m_cActualJoinList;

    const bool ok = m_join.MakeJoin(tcAlias, tlMakeJoin);
    // The catalog lives on this method's stack while m_join is a member, so the pointer must not
    // outlast the call.
    m_join.catalog = nullptr;
    // Results are taken over even when the search fails, including the alias, which the search may
    // have changed. Only the error message depends on success.
    m_nParent = m_join.nParent;
    m_cAlias = m_join.alias;
    m_cActualSelectFields = m_join.actualSelectFields;
    m_cActualWhere = m_join.actualWhere;
    m_cActualSortExpr = m_join.actualSortExpr;
    m_cActualFromList = m_join.actualFromList;
    m_cActualJoinList = m_join.actualJoinList;
    m_aJoinTables = joinTablesArray(m_join.rows);
    if (!ok)
        m_cErrorMessage = m_join.errorMessage;
    return ok;
}

// --- the statement -------------------------------------------------------------------------------

bool TWQueryEngine::DoQuery()
{
    m_cErrorMessage.clear();
    // The fields have to be in place before CheckAlias, which looks up its guess in this
    // collection.
    if (countOf(m_oFieldCollection) == 0)
        SetupFieldCollection();
    if (!CheckAlias())
        return false;
    if (!m_lSQL) {
        m_cErrorMessage = TWQueryText(QStringLiteral("MSG_LSQL"));
        return false;
    }
    if (m_cAlias.isEmpty() && m_cSelectFields.isEmpty()) {
        m_cErrorMessage = TWQueryText(QStringLiteral("MSG_CALIAS"));
        return false;
    }
    // The caller's comparison settings and current database come back on every exit.
    xb::SettingsScope settings;
    xb::langSettings().exact = false;
    DatabaseScope database;
    // Answers must be in the filter before the statement is written. A cancelled prompt ends the
    // query here, with nothing built.
    if (!m_cFilter.isEmpty() && m_lResolveFilter && !ResolveFilter())
        return false;
    if (!buildStatement())
        return false;
    // With m_lDoSelect off, success means only that the statement was built; Count depends on
    // this.
    return !m_lDoSelect || runStatement();
}

// Selects the source fields of a calculated field into the given cursor and rewrites the
// expression to suit that cursor. It borrows DoQuery by swapping the query's own properties for
// the duration of the call.
bool TWQueryEngine::selectCalcSources(QObject* item, const QString& tcAlias, const QString& cursor, QString& expression)
{
    QStringList sources;
    if (const xb::ArrayPtr a = xb::hasProperty(item, u"aCalcFields") ? xb::getProperty(item, u"aCalcFields").toArray()
                                                                      : xb::ArrayPtr()) {
        for (const Value& v : a->elements()) {
            const QString name = v.isText() ? v.toString().trimmed().toUpper() : QString();
            // Names are in upper case by now, so sources that differ only in case are selected
            // once.
            if (!name.isEmpty() && !sources.contains(name))
                sources.append(name);
        }
    }
    if (sources.isEmpty())
        return false;
    QString mainTable;
    for (const QString& src : std::as_const(sources)) {
        const qsizetype dot = src.lastIndexOf(u'.');
        // The caller's table is preferred as main table as soon as one source belongs to it.
        // Failing that, the table of the last source is used.
        if (dot > 0 && src.left(dot).compare(tcAlias, Qt::CaseInsensitive) == 0)
            mainTable = tcAlias;
        // Whole names only: CONTACT1.CITY leaves CONTACT1.CITYCODE alone.
        const QRegularExpression name(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(src)
                                          + QStringLiteral("(?!\\w)"),
                                      QRegularExpression::CaseInsensitiveOption);
        // The cursor's columns carry bare names, so "UPPER(CONTACT1.CITY)" has to become
        // "UPPER(CITY)".
        expression.replace(name, dot > 0 ? src.mid(dot + 1) : src);
    }
    if (mainTable.isEmpty()) {
        const qsizetype dot = sources.last().lastIndexOf(u'.');
        mainTable = dot > 0 ? sources.last().left(dot) : tcAlias;
    }
    const QString selectFields = m_cSelectFields, groupBy = m_cGroupBy, orderBy = m_cOrderBy;
    const QString cursorAlias = m_cCursorAlias, filter = m_cFilter;
    const bool doSelect = m_lDoSelect, quiet = m_lQuiet;
    m_cSelectFields = sources.join(u',');
    m_cGroupBy.clear();
    m_cOrderBy.clear();
    m_cCursorAlias = cursor;
    m_lDoSelect = true;
    m_lQuiet = true;
    // An empty filter also keeps the nested DoQuery from prompting for values. The properties
    // saved above are put back whether or not it succeeds.
    m_cFilter.clear();
    m_cAlias = mainTable;
    const bool ok = DoQuery();
    m_cSelectFields = selectFields;
    m_cGroupBy = groupBy;
    m_cOrderBy = orderBy;
    m_cCursorAlias = cursorAlias;
    m_lDoSelect = doSelect;
    m_lQuiet = quiet;
    m_cFilter = filter;
    return ok;
}

// Writes the statement in stages that depend on each other: condition, main table, relations,
// select list, joins, distinct, and finally the text. Each early return leaves a message or a
// failed join's message for the caller.
bool TWQueryEngine::buildStatement()
{
    // With only one of the two conditions set, it is used as it stands. "A.X = 1 or A.Y = 2" with
    // filter "A.Z = 3" gives "(A.X = 1 or A.Y = 2) and A.Z = 3".
    if (m_cFilter.isEmpty() || m_cWhere.isEmpty())
        m_cActualWhere = m_cFilter.isEmpty() ? m_cWhere : m_cFilter;
    else
        m_cActualWhere = parenthesizedIfOr(m_cWhere) + QStringLiteral(" and ") + parenthesizedIfOr(m_cFilter);

    const QString mainName = mainTableName();
    // A delimited name is passed on as it stands; it must not hold its closing delimiter inside.
    if (mainName != GetValidName(m_cAlias) && m_cNameDelimiters.size() >= 2) {
        const QString inner = mainName.mid(1, mainName.size() - 2);
        if (!mainName.endsWith(m_cNameDelimiters.at(1)) || inner.contains(m_cNameDelimiters.at(1))) {
            m_cErrorMessage = TWQueryText(QStringLiteral("MSG_NO_TABLE_SELECTED"));
            return false;
        }
    }
    xb::WorkArea* main = IsCursorLocal(m_cAlias) ? openArea(mainName) : nullptr;
    if (main && main->table()) {
        const xb::DatabaseTable* dt = nullptr;
        // The database that owns the main table must be current before relations are loaded below.
        // DoQuery's DatabaseScope puts the earlier one back.
        if (const xb::DatabasePtr db = xb::databaseOfFile(main->table()->path(), &dt))
            xb::setCurrentDatabase(db->name());
        // Relations already in the collection take precedence; loading happens only when it is
        // empty. Temporal relations are tried before persistent ones, and several tables with
        // neither source are an error.
        if (!hasRelations()) {
            QObject* rels = m_oRelationCollection.toObject();
            if (rels && m_lUseTemporalRelations)
                xb::tryCallMethod(rels, u"GetTemporalRelations", {Value(m_cAlias)});
            else if (rels && xb::currentDatabase() && m_lUsePersistentRelations)
                xb::tryCallMethod(rels, u"GetPersistentRelations", {Value(m_lOpenTables), Value(this)});
            else if (aTables()->rows() > 1) {
                m_cErrorMessage = TWQueryText(QStringLiteral("MSG_ARELATIONS"));
                return false;
            }
        }
    } else if (m_cSelectFields.isEmpty()) {
        // Without an open main table no key can be found, so fields must be named. This is also
        // why main can be used without a test where the select list is empty.
        m_cErrorMessage = TWQueryText(QStringLiteral("MSG_CSELECTFIELDS"));
        return false;
    }

    if (hasRelations() && m_lAddAliasToRelations) {
        const int n = countOf(m_oRelationCollection);
        for (int i = 1; i <= n; ++i) {
            const Value ref = itemOf(m_oRelationCollection, Value(i));
            QObject* r = ref.toObject();
            if (!r)
                continue;
            const QString a1 = text(r, u"cAlias1").trimmed();
            const QString a2 = text(r, u"cAlias2").trimmed();
            xb::setProperty(r, u"cAlias1", Value(a1));
            xb::setProperty(r, u"cAlias2", Value(a2));
            // The aliases are trimmed first, since AddAlias looks up the work area by exactly this
            // name.
            xb::setProperty(r, u"cExpression1", Value(AddAlias(text(r, u"cExpression1").trimmed(), a1)));
            xb::setProperty(r, u"cExpression2", Value(AddAlias(text(r, u"cExpression2").trimmed(), a2)));
        }
    }

    m_cActualSelectFields.clear();
    m_cActualOrderBy = m_cOrderBy.trimmed();
    m_cActualSortExpr = m_cSortExpr.trimmed();
    m_cActualGroupBy = m_cGroupBy.trimmed();
    m_cActualJoinList = m_cJoinList.trimmed();
    // A from list given by the caller replaces the main table as starting point; MakeJoin works on
    // from here.
    m_cActualFromList = m_cFromList.trimmed().isEmpty() ? mainName : m_cFromList.trimmed();

    // With no fields named, the query selects only a key, as TWQUERYKEY, and runStatement later
    // links the result to the main table through it. A named tag must exist; without one the
    // table's primary key is used.
    if (m_cSelectFields.isEmpty()) {
        xb::IndexTag* tag = nullptr;
        if (!m_cTag.isEmpty()) {
            tag = main->tag(m_cTag);
            if (!tag) {
                m_cErrorMessage = TWQueryText(QStringLiteral("MSG_TAG_NOT_FOUND")).replace(QLatin1String("<Insert1>"), m_cTag);
                return false;
            }
        } else {
            const xb::DatabaseTable* dt = nullptr;
            xb::databaseOfFile(main->table()->path(), &dt);
            if (dt && !dt->primaryKey.isEmpty())
                tag = main->tag(dt->primaryKey);
            if (!tag && m_counting) {
                // A count reads no keys: a table without a key counts all the same.
                m_cActualSelectFields = mainName + QStringLiteral(".*");
            } else if (!tag) {
                m_cErrorMessage =
                    TWQueryText(QStringLiteral("MSG_NO_PRIMARY_KEY")).replace(QLatin1String("<Insert1>"), mainName);
                return false;
            }
        }
        if (tag) {
            // The tag found is kept because runStatement sets it as the main table's order. For a
            // tag on CUST_ID in CUSTOMER, the select list is "CUSTOMER.CUST_ID as TWQUERYKEY".
            m_cTag = tag->name;
            m_cActualSelectFields = AddAlias(tag->expression, mainName) + QStringLiteral(" as TWQUERYKEY");
        }
    } else {
        QStringList items;
        // Commas inside function calls split too, but joining with commas restores them: "STR(A,
        // 5)" becomes "STR(A,5)".
        for (const QString& item : m_cSelectFields.split(u','))
            items << item.trimmed();
        m_cActualSelectFields = items.join(u',');
        if (!m_cSortExpr.isEmpty()) {
            // The sort runs on the finished cursor, whose columns have no table prefix, so
            // CUSTOMER.CITY must read CITY there.
            for (const QString& item : std::as_const(items))
                m_cActualSortExpr.replace(item, afterFirstPeriod(item));
        }
    }

    // Fields of the main table that the order, grouping or sort needs.
    if (IsAliasInExpression(m_cAlias, m_cOrderBy) || IsAliasInExpression(m_cAlias, m_cGroupBy) ||
        IsAliasInExpression(m_cAlias, m_cSortExpr)) {
        const int n = countOf(m_oFieldCollection);
        for (int i = 1; i <= n; ++i) {
            const Value ref = itemOf(m_oFieldCollection, Value(i));
            QObject* item = ref.toObject();
            if (!item || !same(text(item, u"cAlias"), m_cAlias))
                continue;
            const QString e = text(item, u"cFieldExpr");
            if (e.isEmpty())
                continue;
            const QString f = afterFirstPeriod(e);
            // The name must be followed by a comma, a space or the end, so that a selected
            // A.CITYCODE does not pass for A.CITY.
            const QRegularExpression selected(QRegularExpression::escape(e) + QStringLiteral("(,|$| )"));
            // A field already selected needs only its sort name shortened. One used for ordering
            // or grouping is added to a list of named fields, and one used for sorting is added in
            // either mode, since the index needs the column.
            if (selected.match(m_cActualSelectFields).hasMatch())
                m_cActualSortExpr.replace(e, f);
            else if ((m_cOrderBy.contains(e) || m_cGroupBy.contains(e)) && !m_cSelectFields.isEmpty())
                m_cActualSelectFields += u',' + e;
            else if (m_cSortExpr.contains(e)) {
                m_cActualSortExpr.replace(e, f);
                m_cActualSelectFields += u',' + e;
            }
        }
    }

    // runStatement opens the tables listed here, so rows from an earlier query must not remain
    // when this one has no relations.
    m_aJoinTables = joinTablesArray({});
    if (hasRelations()) {
        // One blank entry replaces the earlier table list, so tables from a previous query do not
        // enter this search.
        setATables(Array::make(1));
        aTables()->set(1, Value(QString()));
        if (!MakeJoin(m_cAlias, true))
            return false;
    }

    bool distinct = m_lDistinct;
    // A condition on a table that is not selected can repeat rows: a customer with three matching
    // orders would appear three times. One such condition is enough to turn distinct on.
    if (!distinct && m_lUseDistinctIfNecessary && !m_cFilter.isEmpty()) {
        for (const JoinCondition& c : conditionRows()) {
            const QString table = c.fieldKey.left(c.fieldKey.indexOf(u'.'));
            if (c.fieldKey.contains(u'.') && !IsAliasInExpression(table, m_cActualSelectFields)) {
                distinct = true;
                break;
            }
        }
    }
    if (distinct) {
        for (const QString& raw : m_cActualSelectFields.split(u',')) {
            QString item = raw.trimmed();
            // The column alias is cut off before the lookup, because the collection knows "A.NAME"
            // and not "A.NAME as N".
            const int as = item.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
            if (as >= 0)
                item = item.left(as).trimmed();
            const QString type = text(fieldItem(item).toObject(), u"cFieldType").toUpper();
            // One selected field of type M or G switches distinct off, even when m_lDistinct asked
            // for it.
            if (type == u"M" || type == u"G") {
                distinct = false;
                break;
            }
        }
    }

    // The pieces are kept apart from the finished text so that Count can put another select list
    // in front of them.
    m_parts = Parts();
    m_parts.distinct = distinct;
    m_parts.select = m_cActualSelectFields;
    m_parts.from = m_cActualFromList;
    if (m_lUseJoinSyntax) {
        // The list is appended directly to the from clause, so it needs exactly this leading space
        // to stay a separate word.
        if (!m_cActualJoinList.isEmpty())
            m_parts.joins = m_cActualJoinList.startsWith(u' ') ? m_cActualJoinList : u' ' + m_cActualJoinList;
        if (!m_cActualWhere.isEmpty())
            m_parts.where = QStringLiteral(" where ") + m_cActualWhere;
    } else if (!m_cActualJoinList.isEmpty() || !m_cActualWhere.isEmpty()) {
        // Without join syntax the join conditions open the where clause, and the query's condition
        // follows with "and". It is parenthesized if it holds an OR, which would otherwise let
        // rows bypass the joins.
        m_parts.where = QStringLiteral(" where ") + m_cActualJoinList;
        if (!m_cActualWhere.isEmpty())
            m_parts.where += (m_cActualJoinList.isEmpty() ? QString() : QStringLiteral(" and ")) +
                             parenthesizedIfOr(m_cActualWhere);
    }
    if (!m_cActualGroupBy.isEmpty())
        m_parts.groupBy = QStringLiteral(" group by ") + m_cActualGroupBy;

    // GROUP BY comes before ORDER BY: no engine accepts them the other way round.
    m_cSQLSelect = QStringLiteral("select ") + (distinct ? QStringLiteral("distinct ") : QString()) + m_parts.select +
                   QStringLiteral(" from ") + m_parts.from + m_parts.joins + m_parts.where + m_parts.groupBy;
    // The order goes only into the full text and not into m_parts, so a count does no ordering.
    if (!m_cActualOrderBy.isEmpty())
        m_cSQLSelect += QStringLiteral(" order by ") + m_cActualOrderBy;
    return true;
}

// Runs m_cSQLSelect with the source tables' orders and relations switched off, then restores them
// and leaves the result selected on its first row. buildStatement must have run before, as the
// names used here come from it.
bool TWQueryEngine::runStatement()
{
    xb::DataSession& session = xb::currentSession();
    const QString mainName = mainTableName();
    if (IsCursorLocal(m_cAlias) && !openArea(mainName))
        OpenCursor(m_cAlias);
    for (int r = 1; r <= m_aJoinTables->rows(); ++r) {
        const QString t = m_aJoinTables->at(r, 1).toString();
        if (!t.isEmpty() && IsCursorLocal(t) && !openArea(t))
            OpenCursor(t);
    }

    // Orders and relations of the tables read are set aside while the statement runs.
    struct Noted {
        // Areas are remembered by alias, not by pointer, and looked up again afterwards; one that
        // is no longer open is then skipped.
        QString alias, order;
        QList<std::pair<QString, QString>> relations;
    };
    QList<Noted> noted;
    for (const QString& raw : m_cActualFromList.split(u',')) {
        const QString t = raw.trimmed();
        xb::WorkArea* a = IsCursorLocal(t) ? openArea(t) : nullptr;
        if (!a)
            continue;
        Noted n{t, a->order(), {}};
        for (const auto& rel : a->relations()) {
            if (xb::WorkArea* child = session.areaIfUsed(rel.child))
                n.relations << std::pair{rel.expression, child->alias()};
        }
        // Order and relations are read into the note before they are cleared, otherwise there
        // would be nothing to restore.
        a->setOrder(QString());
        a->clearRelations();
        noted << n;
    }

    if (!m_lQuiet)
        ShowStatus(Value(TWQueryText(QStringLiteral("MSG_SELECTING"))));
    const bool ok = ExecuteSQLSelect(m_cSQLSelect, m_cCursorAlias);
    // A failed statement and one without rows both leave this null, so sorting, linking and
    // selecting are skipped for an empty result too, and the status shows 0.
    xb::WorkArea* result = ok ? openArea(m_cCursorAlias) : nullptr;
    if (!m_lQuiet) {
        ShowStatus(Value(TWQueryText(QStringLiteral("MSG_SELECT_STATUS"))
                             .replace(QLatin1String("<Insert1>"), QString::number(result ? result->recordCount() : 0))),
                   Value(1));
    }
    const bool keysOnly = m_cSelectFields.isEmpty();
    if (result && !m_cSortExpr.isEmpty()) {
        if (!m_lQuiet)
            ShowStatus(Value(TWQueryText(QStringLiteral("MSG_SORTING"))));
        result->indexOn(m_cActualSortExpr, QStringLiteral("TEMP"));
    }
    for (const Noted& n : std::as_const(noted)) {
        xb::WorkArea* a = openArea(n.alias);
        if (!a)
            continue;
        // In a key-only query the main table does not get its old order back, because the link
        // below needs it ordered by the key tag. Its relations are restored all the same.
        if (!(result && keysOnly && same(n.alias, mainName)))
            a->setOrder(n.order);
        for (const auto& [expr, child] : n.relations) {
            if (xb::WorkArea* c = openArea(child))
                a->setRelation(expr, c->number());
        }
    }
    if (result && keysOnly) {
        if (xb::WorkArea* main = openArea(mainName)) {
            // The order is set before the relation, since the relation finds the main table's rows
            // by TWQUERYKEY through that order.
            main->setOrder(m_cTag);
            result->setRelation(QStringLiteral("TWQUERYKEY"), main->number());
        }
    }
    if (result) {
        session.select(result->number());
        // Moving to the top comes last, after the link is set, so that the main table can follow
        // to the first key.
        result->goTop();
    }
    if (!m_lQuiet)
        ShowStatus();
    return ok;
}

// Returns true only if rows were found. An empty result gives false without touching
// m_cErrorMessage, while an error puts its text there.
bool TWQueryEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    try {
        const xb::sql::SelectResult r =
            xb::sql::executeSelect(tcSelect + QStringLiteral(" into cursor ") + tcCursor + QStringLiteral(" readwrite"));
        return r.count > 0;
    } catch (const xb::Error& e) {
        m_cErrorMessage = e.message();
        return false;
    }
}

bool TWQueryEngine::CountSelect(const QString& tcSelect, const QString& tcCursor)
{
    return ExecuteSQLSelect(tcSelect, tcCursor);
}

// Counts the rows the query would give without running it as such, and returns 0 if the statement
// cannot be built. The properties saved at the start are restored, but m_parts and the m_cActual
// strings keep the values from this build.
int TWQueryEngine::Count()
{
    const bool doSelect = m_lDoSelect;
    const QString selectFields = m_cSelectFields;
    const QString sqlSelect = m_cSQLSelect;
    const QString alias = m_cAlias;
    // A copy is needed because ResolveFilter writes its answers into the condition array during
    // DoQuery.
    const ArrayPtr query = aQuery()->clone();
    m_lDoSelect = false;
    // While this is set, buildStatement accepts a main table without a primary key and selects all
    // its fields instead.
    m_counting = true;
    int count = 0;
    const bool built = DoQuery();
    m_counting = false;
    if (built) {
        // Written from the statement's parts, so that no value in the
        // condition can pass for a keyword of the statement.
        const bool total = !m_parts.distinct && m_parts.groupBy.isEmpty();
        // COUNT(*) would ignore the effect of distinct and return one row per group, so in those
        // cases the full select runs and the cursor's records are counted. Otherwise the single
        // value returned is the count.
        const QString statement =
            total ? QStringLiteral("SELECT COUNT(*) from ") + m_parts.from + m_parts.joins + m_parts.where
                  : QStringLiteral("select ") + (m_parts.distinct ? QStringLiteral("distinct ") : QString()) +
                        m_parts.select + QStringLiteral(" from ") + m_parts.from + m_parts.joins + m_parts.where +
                        m_parts.groupBy;
        xb::SelectScope keep;
        // An underscore and nine random hex digits give a name of ten characters that does not
        // start with a digit and hardly ever meets an open alias.
        const QString cursor = u'_' + QUuid::createUuid().toString(QUuid::Id128).left(9).toUpper();
        // A distinct or grouped select without rows returns false here, and count rightly stays 0.
        if (ExecuteSQLSelect(statement, cursor)) {
            if (xb::WorkArea* a = openArea(cursor)) {
                a->goTop();
                count = total ? int(a->value(0).toInt()) : a->recordCount();
            }
        }
        xb::currentSession().closeAlias(cursor);
    }
    m_lDoSelect = doSelect;
    m_cSelectFields = selectFields;
    m_cSQLSelect = sqlSelect;
    m_cAlias = alias;
    // The conditions go back first, because CreateFilter has to work on the restored rows and not
    // on the answers given for the count.
    setAQuery(query);
    CreateFilter();
    return count;
}

// --- ask-at-runtime values -------------------------------------------------------------------

bool TWQueryEngine::ResolveFilter()
{
    // Prompts for each condition marked to be asked at run time, working on condition objects made
    // from the rows. Returning false makes DoQuery stop.
    const ArrayPtr conditions = Array::make(1);
    const int n = CreateQueryArrayFromTextArray(conditions);
    // Row numbers are kept between commas, as in ",2,5,", so a search for ",1," does not hit row
    // 11.
    m_cIgnore = QStringLiteral(",");
    bool result = true;
    bool lastConfirmed = false;
    for (int i = 1; i <= n; ++i) {
        auto* c = qobject_cast<TWCondition*>(conditions->at(i).toObject());
        if (!c || !c->m_lAskAtRuntime)
            continue;
        const xb::ObjectRef prompt = xb::createObject(m_cGetResolveClass, m_cGetResolveClassLibrary,
                                                      {Value(this), m_oFieldCollection, Value(c), Value(true)});
        // A prompt that cannot be created fails the whole call, yet the remaining conditions are
        // still asked.
        if (!prompt) {
            result = false;
            lastConfirmed = false;
            continue;
        }
        xb::setProperty(prompt.get(), u"Caption", Value(c->m_cFieldDesc + u' ' + c->m_cOperatorDesc));
        if (xb::hasProperty(prompt.get(), u"lAskAtRuntime"))
            xb::setProperty(prompt.get(), u"lAskAtRuntime", Value(true));
        xb::tryCallMethod(prompt.get(), u"Show", {Value(1)});
        // Cancelling one prompt ends the loop at once; answers given before it are not written
        // back to the rows.
        if (!c->m_lOK) {
            m_cIgnore.clear();
            return false;
        }
        lastConfirmed = true;
        QString first = c->aValues()->at(1).toString();
        // Quotes are removed before the test, so an answer of two quotes counts as blank. A blank
        // answer drops the condition instead of searching for an empty value.
        first.remove(u'"').remove(u'\'');
        if (first.trimmed().isEmpty() || c->m_lRemove) {
            m_cIgnore += QString::number(i) + u',';
            c->m_lRemove = true;
        }
    }
    // Rows are written back only if the last condition asked about was confirmed. m_cIgnore still
    // lists the dropped rows during this call and is cleared after it.
    if (lastConfirmed)
        CreateTextArrayFromQueryArray(conditions, Value(aQuery()));
    m_cIgnore.clear();
    return result;
}

// Answers the run-time conditions without prompting: the first value goes to the first such
// condition, the second to the next. It returns true only if the numbers match and each value
// could be read.
bool TWQueryEngine::ResolveAskAtRuntime(const ArrayPtr& taValues)
{
    m_cIgnore = QStringLiteral(",");
    const int supplied = taValues ? taValues->count() : 0;
    const int n = nConditions();
    int asked = 0;
    bool readable = true;
    for (int r = 1; r <= n; ++r) {
        const Value row = GetCondition(r);
        auto* c = qobject_cast<TWCondition*>(row.toObject());
        if (!c || !c->m_lAskAtRuntime)
            continue;
        ++asked;
        // Counting goes on past the supplied values for the comparison at the end. With three
        // conditions and two values, the third stays unanswered and the result is false.
        if (asked > supplied)
            continue;
        const QString value = taValues->at(asked).toString().trimmed();
        // An empty value removes its condition, as a blank answer does in ResolveFilter.
        if (value.isEmpty()) {
            m_cIgnore += QString::number(r) + u',';
            c->m_lRemove = true;
            SaveCondition(row, Value(r));
            continue;
        }
        const QStringList parts = value.split(u',');
        // Commas separate several values, so "10, 20" becomes two rows holding 10 and 20, each
        // with an empty second column.
        const ArrayPtr values = Array::make(int(parts.size()), 2);
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = true;
            values->set(i + 1, 1, askValue(parts[i].trimmed(), c->m_cFieldType, &ok));
            values->set(i + 1, 2, Value(QString()));
            // Reading continues after a bad part, so the message ends up holding the last one that
            // could not be read.
            if (!ok) {
                readable = false;
                m_cErrorMessage = parts[i].trimmed();
            }
        }
        c->setAValues(values);
        c->m_cDisplay.clear();
        c->m_lLocalData = IsCursorLocal(c->m_cFieldName.left(c->m_cFieldName.indexOf(u'.')));
        // The condition is calculated after its values, display text and local flag are set, and
        // saved to its row only after that.
        c->CalcCondition();
        SaveCondition(row, Value(r));
    }
    // With no values supplied the loop changed nothing, so the filter needs no rebuilding.
    if (supplied == 0)
        return false;
    CreateFilter();
    const bool all = readable && supplied == asked;
    // DoQuery then skips its prompts. After a partial or unreadable set the flag stays as it was,
    // so the user can still be asked.
    if (all)
        m_lResolveFilter = false;
    return all;
}

// --- life cycle ------------------------------------------------------------------------------

void TWQueryEngine::Clear()
{
    TWQuery::Clear();
    // buildStatement stores the tag it picked here, so without this the next query would look for
    // the former table's tag.
    m_cTag.clear();
}

void TWQueryEngine::Destroy()
{
    // The result cursor is closed only if the query is set to do so and it is still open. This
    // comes before the base class's cleanup.
    if (m_lCloseCursor && !m_cCursorAlias.isEmpty() && openArea(m_cCursorAlias))
        xb::currentSession().closeAlias(m_cCursorAlias);
    m_oQueryFieldCollection = Value::null();
    TWQuery::Destroy();
}

void TWQueryEngine::ReleaseMembers()
{
    m_oRelationCollection = Value::null();
    m_oCursorCollection = Value::null();
    // An empty array is set instead of null so that reading its row count stays possible; the
    // collections above can be null because countOf accepts that.
    m_aJoinTables = joinTablesArray({});
    TWQuery::ReleaseMembers();
}

XB_REGISTER_CLASS(TWQueryEngine, "twquery");

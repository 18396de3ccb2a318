// The data engine's set-up: the dictionary, the query engine, the databases
// and data sources, the collections filtered by data group, the data groups.

#include "twreports/twrdataengine.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrmeta.h"

#include "twquery/twqueryengine.h"

#include "twcommon/twutility.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"

#include "platform/table/session.h"

#include <algorithm>
#include <optional>

using xb::Value;

// Can be called repeatedly: the query engine is made once, and later calls only check its field
// collection.
void TWDataEngine::CheckQuery()
{
    if (!m_oQuery.isObject()) {
        m_oQuery = makeObject(m_cQueryClass, m_cQueryClassLibrary);
        // The query class is configurable, so the delimiters are passed on only if the object has
        // such a property.
        if (QObject* q = m_oQuery.toObject(); q && xb::hasProperty(q, u"cNameDelimiters"))
            xb::setProperty(q, u"cNameDelimiters", Value(m_cNameDelimiters));
    }
    TWQueryEngine* q = query();
    if (!q)
        return;
    QObject* fc = q->m_oFieldCollection.toObject();
    // The class name must match exactly, apart from case. A collection of a merely derived class
    // is replaced too, and with it goes whatever it held.
    if (!fc || !xb::inheritsClass(fc, m_cFieldCollectionClass)
        || QString::fromLatin1(fc->metaObject()->className()).compare(m_cFieldCollectionClass, Qt::CaseInsensitive))
        q->m_oFieldCollection = makeObject(m_cFieldCollectionClass, m_cFieldCollectionLibrary);
}

QString TWDataEngine::OpenMetaData()
{
    return TWOpenMetaData(m_cMetaDataTable);
}

// Opens the dictionary once and hands its alias to the collections. It returns nothing: callers
// see a failure by m_cMetaDataAlias being empty. While the alias is open, further calls return at
// once.
void TWDataEngine::CheckMetaData()
{
    if (!m_cMetaDataAlias.isEmpty() && isOpen(m_cMetaDataAlias))
        return;
    // The query engine must exist first, because its field collection is among those given the
    // alias below.
    CheckQuery();
    m_cMetaDataAlias = OpenMetaData();
    if (m_cMetaDataAlias.isEmpty())
        return;
    if (TWRDatabaseCollection* dbs = databases())
        dbs->m_cMetaDataAlias = m_cMetaDataAlias;
    TWQueryEngine* q = query();
    QObject* queryFields = q ? q->m_oFieldCollection.toObject() : nullptr;
    // The collections receive the alias of the open dictionary as their table, not the file name
    // in m_cMetaDataTable.
    for (QObject* c : {m_oCursorCollection.toObject(), m_oFieldsCollection.toObject(),
                       m_oRelationCollection.toObject(), queryFields})
        if (auto* m = qobject_cast<TWRMetaData*>(c))
            m->m_cMetaDataTable = m_cMetaDataAlias;
    // Needs m_cMetaDataAlias, which it falls back on as its source when the table collection has
    // no open alias of its own.
    GetDataGroups();
    if (q) {
        // The query engine shares the relation and table collections with the data engine, but
        // keeps a field collection of its own.
        q->m_oRelationCollection = m_oRelationCollection;
        q->m_oCursorCollection = m_oCursorCollection;
    }
}

// Brings everything up in order: dictionary, databases, data sources, connection, collections, and
// last the query properties if a field list is given. Steps already done are skipped, so it can be
// called before each run. It ends by recording the open aliases, which ClearDataEnvironment needs
// to tell what was opened later.
bool TWDataEngine::SetupDataEnvironment(const Value& toFieldCollection, const Value& toSortCollection,
                                        bool tlNoCollectionSetup)
{
    CheckUtility();
    CheckMetaData();
    if (m_cMetaDataAlias.isEmpty())
        return false;
    bool result = true;
    TWRDatabaseCollection* dbs = databases();
    // Databases are loaded only while the collection is empty. A later call therefore does not
    // repeat the connection attempt once they are there.
    if (dbs && dbs->Count() == 0) {
        result = SetupDatabases();
        if (result)
            result = GetDataSources();
        // With connections allowed, the first data source of the main database is opened. Having
        // none is no failure.
        if (result && !m_lNoConnection) {
            auto* main = qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject());
            TWRDataSourceCollection* sources = main ? main->dataSources() : nullptr;
            auto* first = sources && sources->Count() > 0 ? sources->item<TWRDataSource>(1) : nullptr;
            if (first)
                result = OpenDataSource(first->m_cName);
        }
    }
    // The collections are filtered again only if the data group has changed or they were not yet
    // set. If connecting failed, m_lEnvironmentIsSet stays as it was, so a later call can still do
    // this step.
    if ((m_cDataGroup != m_cOldDataGroup || !m_lEnvironmentIsSet) && !tlNoCollectionSetup && result) {
        result = SetCollectionProperties();
        if (result) {
            m_cOldDataGroup = m_cDataGroup;
            m_lEnvironmentIsSet = true;
        }
    } else {
        // A failure to connect does not fail the set-up: its text stays.
        result = true;
    }
    auto* fieldList = qobject_cast<TWCollection*>(toFieldCollection.toObject());
    if (result && fieldList && fieldList->Count() > 0)
        result = SetQueryProperties(toFieldCollection, toSortCollection);
    // Comes before the list is taken, so that what it closes is not recorded as open.
    CloseCursor();
    const auto used = xb::currentSession().usedAliases();
    // The array has at least one row, even when no alias is in use.
    m_aCursors = xb::Array::make(qMax(1, int(used.size())), 2);
    for (int i = 0; i < used.size(); ++i) {
        m_aCursors->set(i + 1, 1, Value(used[i].first));
        m_aCursors->set(i + 1, 2, Value(used[i].second));
    }
    return result;
}

bool TWDataEngine::SetupDatabases()
{
    CheckUtility();
    CheckMetaData();
    TWRDatabaseCollection* dbs = databases();
    if (!dbs)
        return false;
    dbs->m_cMetaDataAlias = m_cMetaDataAlias;
    dbs->FillCollection();
    // An empty collection counts as failure, since there is then no main database to open a data
    // source from.
    return dbs->Count() > 0;
}

bool TWDataEngine::GetDataSources()
{
    TWRDatabaseCollection* dbs = databases();
    if (!dbs || !dbs->GetDataSources())
        return false;
    auto* main = qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject());
    // The count covers the main database alone. If the sources cannot be read, the earlier count
    // stays.
    m_nDataSources = main && main->dataSources() ? main->dataSources()->Count() : 0;
    return true;
}

// Opens the source on the main database first, then on the others, and stops at the first that
// fails. On failure it goes back to the previous source and still returns false, so false does not
// mean disconnected: m_lConnected tells that.
bool TWDataEngine::OpenDataSource(const QString& tcDataSource)
{
    const QString previous = m_cDataSource;
    TWRDatabaseCollection* dbs = databases();
    auto* main = dbs ? qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject()) : nullptr;
    bool ok = main && main->OpenDataSource(tcDataSource);
    if (!main) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"));
    } else if (!ok) {
        m_cErrorMessage = main->m_cErrorMessage;
    } else {
        for (int i = 1; i <= dbs->Count(); ++i) {
            auto* db = dbs->item<TWRDatabase>(i);
            if (!db || db == main)
                continue;
            if (!db->OpenDataSource(tcDataSource)) {
                m_cErrorMessage = db->m_cErrorMessage;
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        m_connectError.clear();
        // Tables and groups of the old source no longer apply. Clearing closes the data group
        // cursor, so the groups are read again, and it resets m_lEnvironmentIsSet, so the next
        // set-up filters the collections anew.
        if (!previous.isEmpty() && previous != tcDataSource) {
            ClearDataEnvironment();
            GetDataGroups();
        }
        // Set only on success. The way back below relies on this, as m_cDataSource still names the
        // previous source there.
        m_cDataSource = tcDataSource;
        m_lConnected = true;
        return true;
    }
    // The reason is kept: a later run that fails for want of a connection
    // shows it.
    const QString reason = m_cErrorMessage;
    m_connectError = reason;
    if (!previous.isEmpty() && previous != tcDataSource) {
        // This calls itself one level deep at most: in the inner call the source asked for equals
        // m_cDataSource, so a second failure takes the other branch.
        m_lConnected = OpenDataSource(previous);
        // Back on the previous source there is no connection error to keep, but the caller still
        // gets the reason for the failed switch.
        m_connectError = m_lConnected ? QString() : reason;
    } else {
        m_lConnected = false;
    }
    // Restored because the inner call may have replaced the message with its own.
    m_cErrorMessage = reason;
    return false;
}

QString TWDataEngine::GetDataSourceFromName(const QString& tcName)
{
    TWRDatabaseCollection* dbs = databases();
    auto* main = dbs ? qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject()) : nullptr;
    return main ? main->GetDataSourceFromName(tcName) : QString();
}

// Points the collections at the open dictionary and filters them in turn: tables, fields, the
// query engine's fields, relations. The first filter that fails ends the work. Relations are
// loaded without filter or data group.
bool TWDataEngine::SetCollectionProperties(bool tlNoFilter)
{
    // A carriage return in the table name means several dictionary files, and the collections then
    // work from a cursor.
    const bool severalFiles = m_cMetaDataTable.contains(u'\r');
    const QString filter = m_cMetaDataFilter;
    // The word for all groups stands for no restriction, which the collections expect as an empty
    // group.
    QString group = m_cDataGroup.trimmed();
    if (group == TWAllDataGroupsWord())
        group.clear();
    TWRDatabaseCollection* dbs = databases();
    if (dbs && dbs->Count() == 0) {
        dbs->m_cMetaDataAlias = m_cMetaDataAlias;
        dbs->FillCollection();
    }
    const auto point = [&](TWRMetaData* m, bool withGroup) {
        m->m_cMetaDataTable = m_cMetaDataAlias;
        if (severalFiles)
            m->m_lUseCursor = true;
        if (withGroup) {
            m->m_cDataGroup = group;
            m->m_cDataGroupCursor = m_cDataGroupCursor;
        }
    };
    TWRMetaData* t = tables();
    if (!t)
        return false;
    point(t, true);
    bool result = t->SetFilter(Value(filter));
    if (result && fields()) {
        point(fields(), true);
        result = fields()->SetFilter(Value(filter));
    }
    TWQueryEngine* q = query();
    if (auto* qf = q ? qobject_cast<TWRMetaData*>(q->m_oFieldCollection.toObject()) : nullptr; result && qf) {
        point(qf, true);
        QString f = filter.trimmed().isEmpty() ? QString() : filter;
        // The brackets keep an "or" in the filter from escaping the first test: "A or B" becomes
        // "FILTERABLE and (A or B)". With tlNoFilter the test is left out.
        if (!tlNoFilter)
            f = f.isEmpty() ? QStringLiteral("FILTERABLE") : QStringLiteral("FILTERABLE and (") + f + u')';
        result = qf->SetFilter(Value(f));
    }
    if (result && relations()) {
        point(relations(), false);
        result = relations()->SetFilter(Value(QString()));
    }
    return result;
}

// Builds the cursor of data groups and from it the sorted array m_aDataGroups. An existing cursor
// is closed first and built again under the same alias.
void TWDataEngine::GetDataGroups()
{
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    if (m_cDataGroupCursor.isEmpty())
        m_cDataGroupCursor = utility()->CreateUniqueAlias();
    if (isOpen(m_cDataGroupCursor))
        s.closeAlias(m_cDataGroupCursor);
    TWRMetaData* t = tables();
    const QString source = t && isOpen(t->m_cMetaDataAlias) ? t->m_cMetaDataAlias : m_cMetaDataAlias;
    m_cDataGroupCursor = TWBuildDataGroupCursor(source, m_cDataGroupCursor);

    // Whether some table belongs to no data group.
    bool ungrouped = false;
    if (xb::WorkArea* meta = s.findAlias(source); meta && meta->table()) {
        xb::Table& tab = *meta->table();
        // A dictionary without RECTYPE is not searched at all. Without DATAGROUP, any undeleted
        // record of type C counts as ungrouped.
        const int cType = tab.fieldIndex(u"RECTYPE"), cGroup = tab.fieldIndex(u"DATAGROUP");
        for (int r = 1, n = cType < 0 ? 0 : tab.recordCount(); r <= n && !ungrouped; ++r)
            if (!tab.isDeleted(r) && tab.value(r, cType).toString().trimmed().toUpper() == u"C"
                && (cGroup < 0 || tab.value(r, cGroup).toString().trimmed().isEmpty()))
                ungrouped = true;
    }
    QStringList groups;
    if (xb::WorkArea* g = s.findAlias(m_cDataGroupCursor); g && g->table()) {
        xb::Table& tab = *g->table();
        for (int r = 1; r <= tab.recordCount(); ++r) {
            const QString name = tab.value(r, 0).toString();
            if (!groups.contains(name))
                groups << name;
        }
    }
    if (groups.isEmpty()) {
        // One empty element stands for no groups; FillDataGroupArray recognises it and returns
        // zero.
        m_aDataGroups = xb::Array::make(1);
        m_aDataGroups->set(1, Value(QString()));
        return;
    }
    const QString all = TWAllDataGroupsWord();
    const bool hasAll = std::any_of(groups.begin(), groups.end(), [&](const QString& g) { return g.startsWith(all); });
    // The choice of all groups is offered only if it differs from a single group. With just Sales
    // and no ungrouped table it is left out; one ungrouped table is enough to add it.
    if ((groups.size() > 1 || ungrouped) && !hasAll)
        groups << all;
    std::sort(groups.begin(), groups.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_aDataGroups = xb::Array::make(int(groups.size()));
    for (int i = 0; i < groups.size(); ++i)
        m_aDataGroups->set(i + 1, Value(groups[i]));
}

// Copies the groups into the caller's array and returns their number. With no groups the array
// still gets one empty element while the result is zero. If no array is passed, only the number is
// returned.
int TWDataEngine::FillDataGroupArray(const Value& taArray)
{
    const bool none = !m_aDataGroups || m_aDataGroups->count() == 0 || m_aDataGroups->get(1).toString().isEmpty();
    const int count = none ? 0 : m_aDataGroups->count();
    if (xb::ArrayPtr a = taArray.toArray()) {
        if (count > 0) {
            a->redimension(count);
            for (int i = 1; i <= count; ++i)
                a->set(i, m_aDataGroups->get(i));
        } else {
            a->redimension(1);
            a->set(1, Value(QString()));
        }
    }
    return count;
}

// Closes what was opened for the current data source but leaves the dictionary open, so that
// GetDataGroups can be called straight afterwards.
void TWDataEngine::ClearDataEnvironment()
{
    xb::DataSession& s = xb::currentSession();
    TWQueryEngine* q = query();
    for (QObject* c : {m_oCursorCollection.toObject(), m_oRelationCollection.toObject(),
                       m_oFieldsCollection.toObject(), q ? q->m_oFieldCollection.toObject() : nullptr}) {
        auto* m = qobject_cast<TWRMetaData*>(c);
        // A collection may be using the dictionary's own alias, which must stay open.
        if (m && m->m_cMetaDataAlias != m_cMetaDataAlias && isOpen(m->m_cMetaDataAlias))
            s.closeAlias(m->m_cMetaDataAlias);
    }
    if (isOpen(m_cDataGroupCursor))
        s.closeAlias(m_cDataGroupCursor);
    CloseCursor();
    if (m_aCursors) {
        QStringList keep;
        for (int r = 1; r <= m_aCursors->rows(); ++r)
            keep << m_aCursors->get(r, 1).toString().toUpper();
        // An empty first entry means no alias was recorded. Nothing is closed then, because areas
        // opened earlier could not be told apart.
        if (!keep.isEmpty() && !keep.first().isEmpty()) {
            // The dictionary's alias is added by hand, in case it is missing from the recorded
            // list.
            keep << m_cMetaDataAlias.toUpper();
            for (const auto& [alias, area] : s.usedAliases())
                if (!keep.contains(alias.toUpper()))
                    s.closeArea(area);
        }
    }
    // Both resets make the next SetupDataEnvironment filter the collections again.
    m_cDataGroup.clear();
    m_lEnvironmentIsSet = false;
}

// Fills the collection passed in, or makes a new one. Only a new one is returned; with a
// collection passed in the result is null and the caller uses its own object. A dictionary
// collection loads itself by filter, while any other is filled from fields() one item at a time.
Value TWDataEngine::GetFieldCollection(const Value& toFieldCollection, const Value& tcFilter)
{
    Value made = Value::null();
    QObject* target = toFieldCollection.toObject();
    if (target) {
        xb::tryCallMethod(target, u"Clear", {});
    } else {
        made = makeObject(m_cFieldCollectionClass, m_cFieldCollectionLibrary);
        target = made.toObject();
    }
    if (!target)
        return made;
    const QString filter = tcFilter.isText() ? tcFilter.toString().trimmed() : QString();
    if (auto* meta = qobject_cast<TWRMetaData*>(target)) {
        // "lReportable" reaches the dictionary as its column REPORTABLE.
        meta->m_cMetaDataTable = m_cMetaDataTable;
        // The first character, the type letter of the property name, is cut off. An empty filter
        // stays empty.
        meta->SetFilter(Value(filter.mid(1)));
        return made;
    }
    TWRMetaData* source = fields();
    if (!source)
        return made;
    std::optional<xb::lang::Expression> test;
    try {
        // The filter starts with a property name: lReportable becomes loField.lReportable. The
        // prefix goes on the first name only, so further names in a longer filter need their own.
        if (!filter.isEmpty())
            test.emplace(QStringLiteral("loField.") + filter);
    } catch (const xb::Error&) {
        // A filter that cannot be parsed is reported, and the collection comes back with no items
        // added.
        xb::sendToErrorEvent(this, xb::Error(11, QString(), QStringLiteral("Function argument value, type, or count is invalid.")),
                             QStringLiteral("GetFieldCollection"), 0);
        return made;
    }
    for (int i = 1; i <= source->Count(); ++i) {
        const Value item = source->Item(Value(i));
        QObject* f = item.toObject();
        if (!f)
            continue;
        if (test) {
            Value ok;
            try {
                xb::Bindings vars;
                // The binding lasts for one pass of the loop, so the expression sees the current
                // field as loField.
                vars.bind(QStringLiteral("loField"), item);
                xb::lang::Env env;
                ok = test->evaluate(env);
            } catch (const xb::Error&) {
                ok = Value::null();
            }
            // A failed evaluation counts as a result that is not logical. The error is reported
            // once and the loop ends, but fields added before it stay in the collection.
            if (!ok.isLogical()) {
                xb::sendToErrorEvent(
                    this, xb::Error(11, QString(), QStringLiteral("Function argument value, type, or count is invalid.")),
                    QStringLiteral("GetFieldCollection"), 0);
                break;
            }
            if (!ok.toBool())
                continue;
        }
        // The field name serves as the key of the item.
        xb::tryCallMethod(target, u"AddItem", {item, Value(textProperty(f, "cFieldName"))});
    }
    return made;
}

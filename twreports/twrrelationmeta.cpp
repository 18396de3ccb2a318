// TWRRelationMetaData: the dictionary's relations.
#include "twreports/twrmeta.h"
#include "twreports/twrmetaparts.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using xb::Array;
using xb::ArrayPtr;
using xb::FieldDef;
using xb::Value;

XB_REGISTER_CLASS(TWRRelationMetaData, "twreports");

using namespace twrmeta;

// --- TWRRelationMetaData -----------------------------------------------------------------

TWRRelationMetaData::TWRRelationMetaData(QObject* parent) : TWRMetaData(parent)
{
    // related and findRelation compare RECTYPE with this same letter, so a change here has to be
    // made in both of them as well.
    m_cRecType = QStringLiteral("R");
    m_cItemClass = QStringLiteral("TWRRelation");
    m_cItemLibrary = QStringLiteral("TWReports");
}

// Collects the names of the undeleted table records (RECTYPE C), normalised by nameKey, and keeps
// them in m_tables for the next call. The set is empty when no work area can be found.
QSet<QString> TWRRelationMetaData::knownTables()
{
    xb::WorkArea* a = openAlias(aliasOfTable(m_cMetaDataTable));
    if (!a)
        a = area();
    if (!a)
        return {};
    xb::Table& t = *a->table();
    // The stamp is the table's change count plus the address of the table object, so that both an
    // edit and another table object move it and cause a fresh scan.
    if (m_tablesChange == t.changeCount() + quint64(reinterpret_cast<quintptr>(&t)))
        return m_tables;
    m_tables.clear();
    const int cType = t.fieldIndex(u"RECTYPE"), cName = t.fieldIndex(u"OBJECTNAME");
    for (int r = 1, n = t.recordCount(); r <= n; ++r)
        if (!t.isDeleted(r) && nameKey(t.value(r, cType).toString()) == u"C")
            m_tables.insert(nameKey(t.value(r, cName).toString()));
    m_tablesChange = t.changeCount() + quint64(reinterpret_cast<quintptr>(&t));
    return m_tables;
}

// A relation is passed over when either of its two aliases has no table record. With no table
// names at all the test is switched off, since it would otherwise hide every relation.
bool TWRRelationMetaData::skipRecord(int recno)
{
    const QSet<QString> tables = knownTables();
    if (tables.isEmpty())
        return false;
    return !tables.contains(nameKey(text(recno, "ALIAS1"))) || !tables.contains(nameKey(text(recno, "ALIAS2")));
}

int TWRRelationMetaData::GetRelated(const QString& tcMain, const Value& taTables)
{
    return guarded("GetRelated", 0, [&] { return related(tcMain, taTables); });
}

// Goes through the records in record order and gathers one item for each table found at the other
// end of a relation of tcMain. The return value is the number of items.
int TWRRelationMetaData::related(const QString& tcMain, const Value& taTables)
{
    if (!OpenMetaDataTable())
        return 0;
    xb::SelectScope keep;
    const QString main = tcMain.trimmed().toUpper();
    // Commas on both sides of each alias make the search match whole names: ",ORDER," is not found
    // in ",ORDERS,".
    m_cProcessed = u',' + main + u',';
    xb::Table& t = *area()->table();
    const int cType = t.fieldIndex(u"RECTYPE");
    QList<Value> related;
    QSet<QString> seen;
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r) || nameKey(t.value(r, cType).toString()) != u"R")
            continue;
        const QString name = text(r, "OBJECTNAME");
        if (name.isEmpty() || seen.contains(nameKey(name)))
            continue;
        // The name is noted before the aliases are tested, so a later record of the same name is
        // ignored even when this one does not concern the main table.
        seen.insert(nameKey(name));
        const QString a1 = text(r, "ALIAS1"), a2 = text(r, "ALIAS2");
        if (a1.toUpper() != main && a2.toUpper() != main)
            continue;
        if (skipRecord(r))
            continue;
        const QString other = a1.toUpper() == main ? a2 : a1;
        if (m_cProcessed.contains(u',' + other + u','))
            continue;
        m_cProcessed += other + u',';
        const Value item = Item(Value(name));
        if (item.toObject())
            related << item;
    }
    const ArrayPtr out = taTables.toArray();
    // Without a match the caller's array is left as it was, so callers must go by the returned
    // count and not by the array's size.
    if (out && !related.isEmpty()) {
        out->redimension(int(related.size()));
        for (int i = 0; i < related.size(); ++i)
            out->set(i + 1, related[i]);
    }
    return int(related.size());
}

Value TWRRelationMetaData::FindRelation(const QString& tcParent, const QString& tcChild)
{
    return guarded("FindRelation", Value::null(), [&] { return findRelation(tcParent, tcChild); });
}

// Looks the pair up through the RELATION index tag instead of scanning the table. Without that
// tag, or without a live, named relation record for the pair, the result is null.
Value TWRRelationMetaData::findRelation(const QString& tcParent, const QString& tcChild)
{
    if (!OpenMetaDataTable())
        return Value::null();
    xb::SelectScope keep;
    xb::WorkArea* a = area();
    xb::IndexTag* tag = a->tag(QStringLiteral("RELATION"));
    if (!tag)
        return Value::null();
    xb::Table& t = *a->table();
    const int cType = t.fieldIndex(u"RECTYPE");
    // Padding gives each alias a fixed place in the key, the second starting at character 61.
    // Unpadded, "A" with "BC" and "AB" with "C" would make the same key.
    const QString p = padRight(tcParent.trimmed().toUpper(), 60), c = padRight(tcChild.trimmed().toUpper(), 60);
    // The second key finds a relation that was stored with parent and child the other way round.
    for (const QString& k : {p + c, c + p}) {
        const QByteArray key = xb::indexKey(Value(k), t.codec(), xb::Collation::Machine);
        // Entries with equal keys lie next to each other, so deleted or unnamed records are
        // stepped over until the key no longer matches.
        for (int i = tag->lowerBound(key); i < tag->size() && tag->matches(i, key, false); ++i) {
            const int r = tag->at(i).recno;
            if (t.isDeleted(r) || nameKey(t.value(r, cType).toString()) != u"R" || text(r, "OBJECTNAME").isEmpty())
                continue;
            // GetObject takes no record number: the position of the work area tells it which
            // record to load.
            a->go(r);
            return handOut(GetObject());
        }
    }
    return Value::null();
}

// A name that is blank or not text is replaced by a numbered one: with Count() at 4 it is
// "Relation 5". The second argument is ignored.
Value TWRRelationMetaData::AddItem(const Value& tcName, const Value&)
{
    const Value item = TWRMetaData::AddItem();
    if (QObject* o = item.toObject()) {
        const QString name = tcName.isText() && !tcName.toString().trimmed().isEmpty()
                                 ? tcName.toString().trimmed()
                                 : QStringLiteral("Relation %1").arg(Count() + 1);
        xb::setProperty(o, u"cName", Value(name));
        xb::setProperty(o, u"cID", Value(newId()));
    }
    return item;
}

// Each row holds the first alias, the second alias and the relation's name, in that order.
int TWRRelationMetaData::fillArray(const Value& taArray, const Value& tcFilter)
{
    const ArrayPtr out = taArray.toArray();
    if (!out || !OpenMetaDataTable())
        return 0;
    xb::SelectScope keep;
    QList<QList<Value>> list;
    for (int r : matchingRecords(tcFilter.isText() ? tcFilter.toString().trimmed() : QString(), true))
        list.append({Value(text(r, "ALIAS1")), Value(text(r, "ALIAS2")), Value(text(r, "OBJECTNAME"))});
    fillRows(out, list, 3);
    return int(list.size());
}

Value TWRRelationMetaData::GetObject()
{
    Value item;
    int r = 0;
    auto* rel = itemForRecord<TWRRelation>(item, r);
    if (!rel)
        return Value::null();
    rel->m_cName = text(r, "OBJECTNAME");
    rel->m_cDatabase1 = text(r, "DATABASE");
    // The second database is kept in the CAPTION column; saveItem and GetDatabaseFilter rely on
    // the same use of it.
    rel->m_cDatabase2 = text(r, "CAPTION");
    rel->m_cAlias1 = text(r, "ALIAS1");
    rel->m_cAlias2 = text(r, "ALIAS2");
    rel->m_cExpression1 = text(r, "EXPR1");
    rel->m_cExpression2 = text(r, "EXPR2");
    rel->m_cExpression = text(r, "RELEXPR");
    rel->m_cID = text(r, "ID");
    rel->m_nOuterJoin = int(number(r, "OUTERJOIN"));
    rel->m_nWeight = number(r, "JOINWEIGHT");
    rel->m_lChanged = false;
    return item;
}

// The changed flag is cleared only after saveRecord reports success, so an item that could not be
// saved still counts as changed.
void TWRRelationMetaData::saveItem(const Value& toItem)
{
    auto* rel = qobject_cast<TWRRelation*>(toItem.toObject());
    if (!rel)
        return;
    const QString name = rel->m_cName.trimmed();
    // These pairs mirror the assignments in GetObject; a new column has to be added in both places
    // to survive a save and reload.
    const QList<std::pair<QString, Value>> values = {
        {"ALIAS1", Value(rel->m_cAlias1)},
        {"ALIAS2", Value(rel->m_cAlias2)},
        {"DATABASE", Value(rel->m_cDatabase1)},
        {"CAPTION", Value(rel->m_cDatabase2)},
        {"EXPR1", Value(rel->m_cExpression1)},
        {"EXPR2", Value(rel->m_cExpression2)},
        {"RELEXPR", Value(rel->m_cExpression)},
        {"OUTERJOIN", Value(double(rel->m_nOuterJoin))},
        {"JOINWEIGHT", Value(rel->m_nWeight)},
    };
    if (saveRecord(name, rel->m_cID, values))
        rel->m_lChanged = false;
}

// Accepts a relation when either of its ends lies in the database. The name is trimmed and put in
// upper case as both columns are, because == compares exactly.
QString TWRRelationMetaData::GetDatabaseFilter()
{
    const QString lit = TWTextLiteral(m_cDatabase.trimmed().toUpper());
    return QStringLiteral("(ALLTRIM(UPPER(DATABASE)) == %1 OR ALLTRIM(UPPER(CAPTION)) == %1)").arg(lit);
}

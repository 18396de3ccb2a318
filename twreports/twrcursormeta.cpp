// TWRCursorMetaData: the dictionary's tables.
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

XB_REGISTER_CLASS(TWRCursorMetaData, "twreports");

using namespace twrmeta;

// --- TWRCursorMetaData -------------------------------------------------------------------

TWRCursorMetaData::TWRCursorMetaData(QObject* parent) : TWRMetaData(parent)
{
    // Record type C marks the dictionary's cursor records; GetSubTables below tests for the same
    // letter itself.
    m_cRecType = QStringLiteral("C");
    m_cItemClass = QStringLiteral("TWRCursor");
    m_cItemLibrary = QStringLiteral("TWReports");
}

// The base call gets no arguments, so the alias is set on the finished item, trimmed, and left
// alone when it is blank or not text. The new ID is given in either case.
Value TWRCursorMetaData::AddItem(const Value& tcAlias, const Value&)
{
    const Value item = TWRMetaData::AddItem();
    if (QObject* o = item.toObject()) {
        if (tcAlias.isText() && !tcAlias.toString().trimmed().isEmpty())
            xb::setProperty(o, u"cAlias", Value(tcAlias.toString().trimmed()));
        xb::setProperty(o, u"cID", Value(newId()));
    }
    return item;
}

// Null when itemForRecord yields no cursor; otherwise it has set r to the record that the reads
// below use. The alias is read first because the caption and the path are evaluated with it.
Value TWRCursorMetaData::GetObject()
{
    Value item;
    int r = 0;
    auto* c = itemForRecord<TWRCursor>(item, r);
    if (!c)
        return Value::null();
    c->m_cAlias = text(r, "OBJECTNAME");
    c->m_cCaption = evaluated(text(r, "CAPTION"), c->m_cAlias);
    c->m_cCursorPath = evaluated(text(r, "PATH"), c->m_cAlias);
    c->m_cDatabase = text(r, "DATABASE");
    c->m_cDataGroup = text(r, "DATAGROUP");
    c->m_cID = text(r, "ID");
    c->m_cSchema = text(r, "FIELDEXPR");
    c->m_cUser = text(r, "USER");
    c->m_lVirtual = logical(r, "CALCULATED");
    // A blank REPORTABLE counts as reportable, so a cursor is hidden from reports just when the
    // field holds an explicit false.
    c->m_lReportable = blankLogical(*area()->table(), r, "REPORTABLE") || logical(r, "REPORTABLE");
    c->m_cOriginalTable = text(r, "HEADING");
    c->m_cSubTableFilter = text(r, "OUTPUTEXPR");
    c->m_lChanged = false;
    return item;
}

// Writes back the fields GetObject reads. The changed flag is cleared when saveRecord succeeds, so
// an item whose save failed still counts as changed.
void TWRCursorMetaData::saveItem(const Value& toItem)
{
    auto* c = qobject_cast<TWRCursor*>(toItem.toObject());
    if (!c)
        return;
    const QString name = c->m_cAlias.trimmed();
    const QList<std::pair<QString, Value>> values = {
        {"ALIAS", Value(name)},
        {"CAPTION", Value(c->m_cCaption)},
        {"PATH", Value(c->m_cCursorPath)},
        {"DATABASE", Value(c->m_cDatabase)},
        {"DATAGROUP", Value(c->m_cDataGroup)},
        {"FIELDEXPR", Value(c->m_cSchema)},
        {"CALCULATED", Value(c->m_lVirtual)},
        {"REPORTABLE", Value(c->m_lReportable)},
        {"HEADING", Value(c->m_cOriginalTable)},
        {"OUTPUTEXPR", Value(c->m_cSubTableFilter)},
        {"USER", Value(c->m_cUser)},
    };
    if (saveRecord(name, c->m_cID, values))
        c->m_lChanged = false;
}

// Fills four columns: caption, alias, the caption again and the data groups. With no array or no
// open dictionary it returns 0 and leaves the array as it was.
int TWRCursorMetaData::fillArray(const Value& taArray, const Value& tcFilter)
{
    const ArrayPtr out = taArray.toArray();
    if (!out || !OpenMetaDataTable())
        return 0;
    xb::SelectScope keep;
    const std::vector<int> records =
        matchingRecords(tcFilter.isText() ? tcFilter.toString().trimmed() : QString(), true);
    struct Row {
        QString caption, alias, groups;
        QByteArray key;
    };
    std::vector<Row> rows;
    for (int r : records) {
        Row row;
        row.alias = text(r, "OBJECTNAME");
        row.caption = evaluated(text(r, "CAPTION"), row.alias);
        row.groups = text(r, "DATAGROUP");
        // The key is made once per row here, so the sort compares ready bytes. The stable sort
        // leaves rows of equal keys in the order matchingRecords gave them.
        row.key = sortKey(row.caption, true);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    QList<QList<Value>> list;
    for (const Row& r : rows)
        list.append({Value(r.caption), Value(r.alias), Value(r.caption), Value(r.groups)});
    fillRows(out, list, 4);
    return int(list.size());
}

// Lists the aliases of the tables whose HEADING names tcOriginal. When there are none the array
// keeps its old contents, so callers must go by the returned count.
int TWRCursorMetaData::GetSubTables(const Value& taArray, const QString& tcOriginal)
{
    const ArrayPtr out = taArray.toArray();
    if (!out || !OpenMetaDataTable())
        return 0;
    xb::Table& t = *area()->table();
    const int cType = t.fieldIndex(u"RECTYPE");
    QStringList aliases;
    QSet<QString> seen;
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r) || nameKey(t.value(r, cType).toString()) != u"C")
            continue;
        const QString alias = text(r, "OBJECTNAME");
        if (alias.isEmpty() || seen.contains(nameKey(alias)))
            continue;
        // The name is marked as seen before its HEADING is tested, so the first undeleted record
        // of a name decides. If ORDERS2 comes first with an empty HEADING and again with ORDERS,
        // asking for ORDERS does not list it.
        seen.insert(nameKey(alias));
        // Without the test for a blank tcOriginal, tables with an empty HEADING would pass as
        // subtables of a table with no name.
        if (same(text(r, "HEADING"), tcOriginal.trimmed()) && !tcOriginal.trimmed().isEmpty())
            aliases << alias;
    }
    if (!aliases.isEmpty()) {
        out->redimension(int(aliases.size()));
        for (int i = 0; i < aliases.size(); ++i)
            out->set(i + 1, Value(aliases[i]));
    }
    return int(aliases.size());
}

/*
 * Opens, creates, combines, checks and indexes data dictionary tables, and implements TWRMetaData,
 * the collection that makes items from the dictionary records of one record type and writes them
 * back. A request opens the table if needed, finds the record by name through the OBJECT tag or by
 * number through the cached list of matching records, moves the work area there and lets GetObject
 * build the item. Saving goes the other way: the record is found or appended, locked and written
 * column by column. The methods share the work area under m_cMetaDataAlias and its current record,
 * so moving to a record must come before reading or deleting it. Errors of the table layer are
 * mostly logged through TWMetaLog and turned into an empty result.
 */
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

XB_REGISTER_CLASS(TWRMetaData, "twreports");

namespace twrmeta {

const QString kCombinedAlias = QStringLiteral("REPMETACOMBINED");

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The upper-cased, trimmed form names are compared in.
QString nameKey(const QString& s)
{
    return s.trimmed().toUpper();
}

// Does the table have every column the expression's words name as columns
// of the dictionary?
bool hasColumns(const xb::Table& t, const QStringList& columns)
{
    return std::all_of(columns.begin(), columns.end(), [&](const QString& c) { return t.fieldIndex(c) >= 0; });
}

// One index tag with its key expression. columns must name each column the key reads, because
// TWIndexMetaData decides by them alone whether the tag can be built on a table.
struct TagDef {
    QString name, key;
    QStringList columns;
};

// findRecord builds its search key by hand in the form of the OBJECT key, upper-cased record type
// followed by the name. A change to that key must be made in both places.
QList<TagDef> tagDefs()
{
    return {
        {QStringLiteral("OBJECT"), QStringLiteral("UPPER(RECTYPE+OBJECTNAME)"), {"RECTYPE", "OBJECTNAME"}},
        {QStringLiteral("RELATION"), QStringLiteral("UPPER(ALIAS1+ALIAS2)"), {"ALIAS1", "ALIAS2"}},
        {QStringLiteral("ALIAS"), QStringLiteral("ALIAS"), {"ALIAS"}},
        {QStringLiteral("REPORTABLE"), QStringLiteral("REPORTABLE"), {"REPORTABLE"}},
        {QStringLiteral("FILTERABLE"), QStringLiteral("FILTERABLE"), {"FILTERABLE"}},
        {QStringLiteral("DATABASE"), QStringLiteral("UPPER(DATABASE)"), {"DATABASE"}},
    };
}

// The work area of an open alias in the current session.
xb::WorkArea* openAlias(const QString& alias)
{
    return alias.trimmed().isEmpty() ? nullptr : xb::currentSession().findAlias(alias.trimmed());
}

// The alias the engine's dictionary name stands for: its file name without
// folder or extension.
QString aliasOfTable(const QString& name)
{
    QString n = QDir::fromNativeSeparators(name.trimmed());
    // Without a slash lastIndexOf gives -1 and the whole name is kept. "data/meta.dbf" gives
    // "meta", while a name whose only point is its first character stays as it is.
    n = n.mid(n.lastIndexOf(u'/') + 1);
    const int dot = int(n.lastIndexOf(u'.'));
    return dot > 0 ? n.left(dot) : n;
}

// Checks a dictionary on opening and notes what a reader skips or reads
// blank: columns missing or unknown, unknown record types, records without
// a name, repeated names and relations to tables that are not there.
void checkDictionary(xb::Table& t, const QString& label)
{
    // COMMENTS is part of the expected columns so that it is not reported as unknown, but its
    // absence is not reported either, since the column is optional.
    const QList<FieldDef> expected = TWMetaDataFields(true);
    QStringList missing, extra;
    for (const FieldDef& f : expected)
        if (t.fieldIndex(f.name) < 0 && f.name != u"COMMENTS")
            missing << f.name;
    for (const FieldDef& f : t.fields())
        if (std::none_of(expected.begin(), expected.end(), [&](const FieldDef& e) { return e.name == f.name; }))
            extra << f.name;
    if (!missing.isEmpty())
        TWMetaLog(QStringLiteral("Data dictionary %1 lacks the columns %2; they read as blank and are not written.")
                      .arg(label, missing.join(QStringLiteral(", "))));
    if (!extra.isEmpty())
        TWMetaLog(QStringLiteral("Data dictionary %1 has columns of its own (%2); they are ignored.")
                      .arg(label, extra.join(QStringLiteral(", "))));
    // Callers have already made sure that RECTYPE and OBJECTNAME exist, so these two positions are
    // used without a test. The two alias columns may be absent and are tested below.
    const int cType = t.fieldIndex(u"RECTYPE"), cName = t.fieldIndex(u"OBJECTNAME");
    const int cA1 = t.fieldIndex(u"ALIAS1"), cA2 = t.fieldIndex(u"ALIAS2");
    QHash<QString, int> unknownTypes;
    QHash<QString, int> blank;
    QStringList duplicates;
    QSet<QString> seen, tables;
    QList<std::pair<QString, QStringList>> relations;
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r))
            continue;
        const QString type = nameKey(t.value(r, cType).toString());
        if (type != u"D" && type != u"C" && type != u"F" && type != u"R") {
            ++unknownTypes[type.isEmpty() ? QStringLiteral("(blank)") : type];
            continue;
        }
        const QString name = t.value(r, cName).toString().trimmed();
        if (name.isEmpty()) {
            ++blank[type];
            continue;
        }
        // The record type is part of the key, so a table and a field of the same name do not count
        // as repeated; two records of type F with names differing only in case do.
        const QString key = type + nameKey(name);
        if (seen.contains(key))
            duplicates << type + u' ' + name;
        seen.insert(key);
        if (type == u"C")
            tables.insert(nameKey(name));
        if (type == u"R" && cA1 >= 0 && cA2 >= 0)
            relations.append({name, {t.value(r, cA1).toString().trimmed(), t.value(r, cA2).toString().trimmed()}});
    }
    for (auto it = unknownTypes.cbegin(); it != unknownTypes.cend(); ++it)
        TWMetaLog(QStringLiteral("Data dictionary %1: %2 record(s) of the unknown record type %3 are skipped.")
                      .arg(label)
                      .arg(it.value())
                      .arg(it.key()));
    for (auto it = blank.cbegin(); it != blank.cend(); ++it)
        TWMetaLog(QStringLiteral("Data dictionary %1: %2 record(s) of type %3 without a name are skipped.")
                      .arg(label)
                      .arg(it.value())
                      .arg(it.key()));
    if (!duplicates.isEmpty())
        TWMetaLog(QStringLiteral("Data dictionary %1: repeated names (the first record of each is used): %2.")
                      .arg(label, duplicates.join(QStringLiteral(", "))));
    // A dictionary without a single table record says nothing about which tables exist, so its
    // relations are not checked; otherwise each of them would be reported.
    if (!tables.isEmpty()) {
        for (const auto& [name, aliases] : relations) {
            for (const QString& a : aliases)
                if (!tables.contains(nameKey(a)))
                    TWMetaLog(QStringLiteral("Data dictionary %1: relation %2 names the table %3, which it does not "
                                             "have; the relation is skipped.")
                                  .arg(label, name, a.isEmpty() ? QStringLiteral("(blank)") : a));
        }
    }
}

bool sameColumns(const xb::Table& a, const xb::Table& b)
{
    // Columns must agree in order as well as in name, type and size, because appendVisible carries
    // values over by position and never by name.
    if (a.fieldCount() != b.fieldCount())
        return false;
    for (int i = 0; i < a.fieldCount(); ++i) {
        const FieldDef &x = a.fields()[i], &y = b.fields()[i];
        if (x.name != y.name || x.type != y.type || x.width != y.width || x.decimals != y.decimals)
            return false;
    }
    return true;
}

// Appends the records of one table that are not deleted (and, given a record
// type, only those of the type) to a table of the same columns. With the
// same record layout the bytes are copied and only memo texts are stored
// again; otherwise value by value.
void appendVisible(xb::Table& from, xb::Table& to, const QString& recType = QString())
{
    const int cType = from.fieldIndex(u"RECTYPE");
    // Raw records can be copied only if length, table format and code page agree. With another
    // code page the same bytes would stand for other characters.
    const bool sameLayout = from.structure().recordLength == to.structure().recordLength
                            && from.structure().format == to.structure().format
                            && from.structure().codePage == to.structure().codePage;
    QList<int> memos;
    for (int f = 0; f < from.fieldCount(); ++f)
        if (from.fields()[f].isMemo())
            memos << f;
    for (int r = 1, n = from.recordCount(); r <= n; ++r) {
        if (from.isDeleted(r))
            continue;
        if (!recType.isEmpty() && nameKey(from.value(r, cType).toString()) != recType)
            continue;
        if (sameLayout) {
            // In the raw bytes a memo column holds only a reference into the source's own memo
            // storage. encodeValue stores the text with the target and puts the new reference into
            // the copied record before it is appended.
            QByteArray rec = from.record(r);
            for (int f : memos)
                to.encodeValue(rec.data(), f, from.value(r, f));
            to.appendRecord(rec);
            continue;
        }
        QList<Value> values;
        values.reserve(from.fieldCount());
        for (int f = 0; f < from.fieldCount(); ++f)
            values << from.value(r, f);
        to.append(values);
    }
}

// A copy of the records of one record type (or all) into a new cursor.
xb::TablePtr copyOfType(xb::Table& from, const QString& name, const QString& recType)
{
    // The cursor takes over the source's format and code page, which is what lets appendVisible
    // copy records as bytes.
    xb::TablePtr to = xb::Table::createCursor(name, from.fields(), from.structure().format, from.structure().codePage);
    appendVisible(from, *to, recType);
    return to;
}

QString padRight(const QString& s, int width)
{
    // The last argument also cuts longer text, so the result has exactly the given width, as the
    // fixed-width OBJECT key needs.
    return s.leftJustified(width, u' ', true);
}

} // namespace twrmeta

using namespace twrmeta;

// --- the dictionary table ----------------------------------------------------------------

QList<FieldDef> TWMetaDataFields(bool withComments)
{
    // Names are in capitals because checkDictionary and recordForSave compare them exactly.
    // RECTYPE with 1 and OBJECTNAME with 119 characters together make an OBJECT key of 120, so
    // changing either width also changes that key.
    QList<FieldDef> f = {
        {"RECTYPE", 'C', 1},     {"DATABASE", 'C', 60},  {"DATAGROUP", 'M', 4},   {"OBJECTNAME", 'C', 119},
        {"ORDER", 'I', 4},       {"ALIAS", 'C', 60},     {"ALIASCAP", 'C', 60},   {"CAPTION", 'C', 60},
        {"HEADING", 'C', 60},    {"FIELDEXPR", 'M', 4},  {"FIELDTYPE", 'C', 1},   {"FIELDLEN", 'N', 3},
        {"FIELDDEC", 'N', 3},    {"FORMAT", 'M', 4},     {"INPUTMASK", 'M', 4},   {"KEY", 'M', 4},
        {"CLASS", 'M', 4},       {"LIBRARY", 'M', 4},    {"GETMETHOD", 'M', 4},   {"SETMETHOD", 'M', 4},
        {"VALUESMETH", 'M', 4},  {"CALCULATED", 'L', 1}, {"CALCFIELDS", 'M', 4},  {"OUTPUTEXPR", 'M', 4},
        {"OUTPUTTYPE", 'C', 1},  {"OUTPUTLEN", 'N', 3},  {"EXACT", 'L', 1},       {"FILTERABLE", 'L', 1},
        {"REPORTABLE", 'L', 1},  {"SORTABLE", 'L', 1},   {"ALLOWVALUE", 'L', 1},  {"UPPER", 'L', 1},
        {"PATH", 'M', 4},        {"ALIAS1", 'C', 60},    {"ALIAS2", 'C', 60},     {"EXPR1", 'M', 4},
        {"EXPR2", 'M', 4},       {"RELEXPR", 'M', 4},    {"OUTERJOIN", 'N', 1},   {"USER", 'M', 4},
        {"JOINWEIGHT", 'N', 1},  {"ID", 'C', 10},
    };
    // COMMENTS comes last, so the positions of the other columns are the same with and without it.
    if (withComments)
        f << FieldDef("COMMENTS", 'M', 4);
    return f;
}

QList<std::pair<QString, QString>> TWMetaDataTags()
{
    QList<std::pair<QString, QString>> out;
    for (const TagDef& t : tagDefs())
        out.append({t.name, t.key});
    return out;
}

void TWIndexMetaData(xb::WorkArea& area, const QStringList& tags)
{
    // The order in force is noted here and set again at the end, so that building tags does not
    // change the order in which the caller walks the table.
    const QString order = area.order();
    for (const TagDef& t : tagDefs()) {
        // An empty list of tags means all of them. Tags that exist are kept as they are, and a tag
        // whose columns the table lacks is passed over, so older or shorter dictionaries can still
        // be indexed.
        if (!tags.isEmpty() && std::none_of(tags.begin(), tags.end(), [&](const QString& n) { return same(n, t.name); }))
            continue;
        if (area.tag(t.name) || !hasColumns(*area.table(), t.columns))
            continue;
        area.indexOn(t.key, t.name);
    }
    area.setOrder(order);
}

void TWAppendMetaDataRows(xb::Table& from, xb::Table& to, const QString& recType)
{
    // appendVisible compares with the upper-cased type of each record, so the wanted type has to
    // be brought to the same form here. A blank type copies all records.
    appendVisible(from, to, recType.trimmed().toUpper());
}

// Creates an empty dictionary, opens it shared with its tags and returns the alias. A blank name
// returns an empty text and creates nothing; a name without extension gets ".dbf". Errors are not
// caught here and reach the caller.
QString TWCreateMetaData(const QString& tcTable)
{
    QString path = tcTable.trimmed();
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".dbf");
    const xb::TablePtr t = xb::Table::create(xb::resolveForCreate(path), TWMetaDataFields(true));
    // The table just created is closed before it is opened again in a work area, so that the
    // shared opening does not meet a handle that is still in use.
    t->close();
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    const int n = s.use(path, QString(), 0, xb::OpenMode::Shared, true);
    xb::WorkArea& a = s.area(n);
    TWIndexMetaData(a);
    return a.alias();
}

// Takes one table name per line and returns the alias of the open dictionary, or an empty text on
// failure. One name opens the table itself, shared. Several names are copied into one cursor, so
// changes made there do not reach the files.
QString TWOpenMetaData(const QString& cMetaDataTable)
{
    xb::SelectScope keep;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = cMetaDataTable.split(lineBreak);
    for (QString& l : lines)
        l = l.trimmed();
    // Blank lines at the end are removed first, since the number of lines decides between opening
    // one table and combining several. A name followed by a line break must still count as one.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.first().isEmpty())
        return QString();
    auto find = [](const QString& name) {
        QString f = xb::findTableFile(name);
        if (f.isEmpty() && QFileInfo(name).suffix().isEmpty())
            f = xb::findTableFile(name + QStringLiteral(".dbf"));
        return f;
    };
    const QString first = find(lines.first());
    if (first.isEmpty())
        return QString();
    xb::DataSession& s = xb::currentSession();
    try {
        if (lines.size() == 1) {
            // The file's name as alias, or a name of its own when that is taken.
            int n = 0;
            try {
                n = s.use(first, QString(), 0, xb::OpenMode::Shared, true);
            } catch (const xb::Error& e) {
                // Only an alias that is already taken leads to a second attempt, with a unique
                // one. Any other error goes on to the outer handler, which logs it and returns an
                // empty text.
                if (e.number() != xb::err::AliasInUse)
                    throw;
                n = s.use(first, xb::uniqueAlias(), 0, xb::OpenMode::Shared, true);
            }
            xb::WorkArea& a = s.area(n);
            if (a.table()->fieldIndex(u"RECTYPE") < 0 || a.table()->fieldIndex(u"OBJECTNAME") < 0) {
                TWMetaLog(QStringLiteral("%1 is no data dictionary: it has no RECTYPE or OBJECTNAME column.").arg(first));
                a.close();
                return QString();
            }
            checkDictionary(*a.table(), QFileInfo(first).fileName());
            TWIndexMetaData(a);
            return a.alias();
        }
        const xb::TablePtr main = xb::Table::open(first, xb::OpenMode::ReadOnly);
        if (main->fieldIndex(u"RECTYPE") < 0 || main->fieldIndex(u"OBJECTNAME") < 0) {
            TWMetaLog(QStringLiteral("%1 is no data dictionary: it has no RECTYPE or OBJECTNAME column.").arg(first));
            return QString();
        }
        xb::TablePtr combined = copyOfType(*main, kCombinedAlias, QString());
        main->close();
        // Only the first table is required. A later line that is blank, cannot be found or names a
        // table with other columns is left out, and the rest are still combined.
        for (int i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QString file = find(lines[i]);
            if (file.isEmpty())
                continue;
            const xb::TablePtr next = xb::Table::open(file, xb::OpenMode::ReadOnly);
            if (!sameColumns(*combined, *next)) {
                TWMetaLog(QStringLiteral("Data dictionary %1 has other columns than %2 and is not combined with it.")
                              .arg(QFileInfo(file).fileName(), QFileInfo(first).fileName()));
                next->close();
                continue;
            }
            appendVisible(*next, *combined);
            next->close();
        }
        // The check runs on the combined records, so a relation in one file may name a table of
        // another. Where files repeat a name, the file listed first wins, as its records come
        // first.
        checkDictionary(*combined, kCombinedAlias);
        const int n = s.attach(combined, kCombinedAlias, 0);
        TWIndexMetaData(s.area(n), {QStringLiteral("OBJECT")});
        return kCombinedAlias;
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("The data dictionary %1 cannot be opened: %2").arg(first, e.message()));
        return QString();
    }
}

QStringList TWSplitDataGroups(const QString& list)
{
    // Blank parts are dropped, so "A, ,B" gives the two groups A and B.
    QStringList out;
    for (const QString& part : list.split(u','))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

QString TWAllDataGroupsWord()
{
    // This word stands for no restriction: matchingRecords skips the group test when the chosen
    // group equals it, and TWBuildDataGroupCursor leaves it out of its rows.
    return TWLocalizedText(QStringLiteral("STR_ALL"), QStringLiteral("All"));
}

// Builds a cursor with one row for each pair of data group and table. A table C record named
// ORDERS with the groups "Sales, Export" gives two rows, Sales/ORDERS and Export/ORDERS. The
// cursor is also made, without rows, when the dictionary is not open, so the caller gets a usable
// alias either way.
QString TWBuildDataGroupCursor(const QString& metaAlias, const QString& cursorAlias)
{
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* meta = openAlias(metaAlias);
    const QString alias = cursorAlias.trimmed().isEmpty() ? xb::uniqueAlias() : cursorAlias.trimmed();
    const xb::TablePtr cursor = xb::Table::createCursor(alias, {{"DATAGROUP", 'C', 40}, {"ALIAS", 'C', 60}});
    if (meta) {
        xb::Table& t = *meta->table();
        const int cType = t.fieldIndex(u"RECTYPE"), cName = t.fieldIndex(u"OBJECTNAME"),
                  cGroup = t.fieldIndex(u"DATAGROUP");
        const QString all = TWAllDataGroupsWord();
        QSet<QString> pairs;
        // Without a DATAGROUP column the record count is taken as 0, which skips the loop and
        // leaves the cursor empty.
        for (int r = 1, n = cGroup < 0 ? 0 : t.recordCount(); r <= n; ++r) {
            if (t.isDeleted(r) || nameKey(t.value(r, cType).toString()) != u"C")
                continue;
            const QString table = t.value(r, cName).toString().trimmed();
            for (const QString& g : TWSplitDataGroups(t.value(r, cGroup).toString())) {
                // The name is cut to the column's 40 characters before the test for repeats. Two
                // groups that differ only after that point would be stored alike, and so they give
                // one row.
                const QString group = g.left(40);
                if (same(group, all) || table.isEmpty() || pairs.contains(group + u'\x01' + table))
                    continue;
                // The separator character keeps pairs apart that would otherwise run together,
                // such as AB with C and A with BC.
                pairs.insert(group + u'\x01' + table);
                cursor->append({Value(group), Value(table)});
            }
        }
    }
    const int n = s.attach(cursor, alias, 0);
    xb::WorkArea& a = s.area(n);
    a.indexOn(QStringLiteral("ALIAS"), QStringLiteral("ALIAS"));
    a.indexOn(QStringLiteral("DATAGROUP"), QStringLiteral("DATAGROUP"));
    a.indexOn(QStringLiteral("ALIAS+DATAGROUP"), QStringLiteral("COMBINED"));
    a.setOrder(QString());
    return a.alias();
}

void TWMetaLog(const QString& message)
{
    // Without a public logger object the message is dropped, so logging never stands in the way of
    // opening or saving.
    if (QObject* logger = TWPublicObject(QStringLiteral("oLogger")))
        xb::tryCallMethod(logger, u"LogMilestone", {Value(message)});
}


// --- TWRMetaData -------------------------------------------------------------------------

namespace {
// Ties an item to its collection (or unties it) and sets its change mark;
// the items of this library directly, any other class by property name.
void setTracking(QObject* o, const Value& collection, bool changed)
{
    if (auto* f = qobject_cast<TWRField*>(o)) {
        f->m_oCollection = collection;
        f->m_lChanged = changed;
    } else if (auto* c = qobject_cast<TWRCursor*>(o)) {
        c->m_oCollection = collection;
        c->m_lChanged = changed;
    } else if (auto* r = qobject_cast<TWRRelation*>(o)) {
        r->m_oCollection = collection;
        r->m_lChanged = changed;
    } else if (o) {
        // Other item classes need not have these properties. Each one is set only where it exists,
        // so a class without change tracking can still be an item.
        if (xb::hasProperty(o, u"oCollection"))
            xb::setProperty(o, u"oCollection", collection);
        if (xb::hasProperty(o, u"lChanged"))
            xb::setProperty(o, u"lChanged", Value(changed));
    }
}
} // namespace

// The filled list of record numbers together with everything it was made from. positions()
// compares each of these values, so a new setting that influences matchingRecords must be added
// here too, or an outdated list is returned. The table pointer serves only for comparison and is
// never followed.
struct TWRMetaData::PositionCache {
    const xb::Table* table = nullptr;
    quint64 change = ~0ull;
    QString filter, group, groupCursor, database;
    std::vector<int> records;
};

TWRMetaData::TWRMetaData(QObject* parent) : TWRCustom(parent), m_positions(std::make_unique<PositionCache>())
{
    // Each collection has an alias of its own, so several of them can be open on the same
    // dictionary, each with its own current record.
    m_cMetaDataAlias = xb::uniqueAlias();
}

TWRMetaData::~TWRMetaData() = default;

void TWRMetaData::Init()
{
    m_cMetaDataAlias = xb::uniqueAlias();
}

void TWRMetaData::Destroy()
{
    // This closes only the collection's own work area. A dictionary the engine has open under
    // another alias is not closed with it.
    if (xb::WorkArea* a = area())
        a->close();
    TWRCustom::Destroy();
}

xb::WorkArea* TWRMetaData::area() const
{
    // Items read some forty columns each: the alias is looked up again only
    // when work areas were opened or closed.
    xb::DataSession& s = xb::currentSession();
    // The pointer is valid only for the session, the state of its work areas and the alias it was
    // looked up with. If one of them differs it is fetched again, and the column positions are
    // cleared because they belong to the former table. A failed lookup is kept as null in the same
    // way.
    if (m_areaSession != s.id() || m_areaGeneration != s.generation() || m_areaAlias != m_cMetaDataAlias) {
        m_area = openAlias(m_cMetaDataAlias);
        m_areaSession = s.id();
        m_areaGeneration = s.generation();
        m_areaAlias = m_cMetaDataAlias;
        m_columns.clear();
    }
    return m_area;
}

int TWRMetaData::columnIndex(const char* name) const
{
    xb::WorkArea* a = area();
    if (!a)
        return -1;
    // A column the table lacks is remembered as -1 like any other result, so reading many items
    // from a short dictionary does not repeat the search by name.
    const auto it = m_columns.constFind(name);
    if (it != m_columns.constEnd())
        return *it;
    const int f = a->table()->fieldIndex(QString::fromLatin1(name));
    m_columns.insert(name, f);
    return f;
}

bool TWRMetaData::atEnd() const
{
    xb::WorkArea* a = area();
    return !a || a->eof();
}

int TWRMetaData::currentRecord() const
{
    xb::WorkArea* a = area();
    return a ? a->recNo() : 0;
}

bool TWRMetaData::isReadOnly() const
{
    xb::WorkArea* a = area();
    // Without an open table the answer is true, so a caller that asks first does not go on to
    // write. A table with a foreign index is treated as read-only as well.
    if (!a)
        return true;
    const xb::TablePtr& t = a->table();
    return t->isReadOnly() || t->hasForeignIndex();
}

// The result is true when the save must stop, so callers leave at once on true. The refusal is
// logged here with the record type and name.
bool TWRMetaData::refuseSave(const QString& name)
{
    if (!isReadOnly())
        return false;
    TWMetaLog(QStringLiteral("The data dictionary is open read-only: %1 %2 is not saved.")
                  .arg(m_cRecType, name.trimmed().isEmpty() ? QStringLiteral("(unnamed)") : name.trimmed()));
    return true;
}

Value TWRMetaData::AddItem(const Value&, const Value&)
{
    const xb::ObjectRef item = xb::createObject(m_cItemClass, m_cItemLibrary);
    if (!item.get())
        return Value::null();
    // A new item starts out tied to this collection and marked as changed, as it has no record
    // yet. handOut, in contrast, gives out items read from the table as unchanged.
    setTracking(item.get(), Value(xb::ObjectRef(this)), true);
    return Value(item);
}

Value TWRMetaData::blankItem()
{
    // Detached while it is filled: a half-built item must never save itself.
    const Value item = AddItem();
    // handOut ties the item to the collection again once its values are in place.
    setTracking(item.toObject(), Value::null(), false);
    return item;
}

QString TWRMetaData::newId() const
{
    return xb::uniqueAlias();
}

// Gives the collection its work area, in one of three ways: a private cursor with the records of
// its type, the engine's open table attached under a second alias, or the table opened by name.
// Returns true at once if the area exists already. A failure is returned as false.
bool TWRMetaData::OpenMetaDataTable()
{
    if (area())
        return true;
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* engine = openAlias(aliasOfTable(m_cMetaDataTable));
    try {
        if (m_lUseCursor && engine) {
            xb::Table& t = *engine->table();
            bool any = false;
            if (t.fieldIndex(u"RECTYPE") >= 0) {
                const int cType = t.fieldIndex(u"RECTYPE");
                // The scan stops at the first undeleted record of the wanted type. If there is
                // none, no cursor is made and the code goes on to attach the engine's table
                // itself.
                for (int r = 1, n = t.recordCount(); r <= n && !any; ++r)
                    any = !t.isDeleted(r) && nameKey(t.value(r, cType).toString()) == m_cRecType.toUpper();
            }
            if (any) {
                const xb::TablePtr copy = copyOfType(t, m_cMetaDataAlias, m_cRecType.toUpper());
                const int n = s.attach(copy, m_cMetaDataAlias, 0);
                QStringList tags = {QStringLiteral("OBJECT"), QStringLiteral("ALIAS"), QStringLiteral("DATABASE")};
                tags << extraTags();
                TWIndexMetaData(s.area(n), tags);
                // A count of 0 means not yet counted, so Count() works it out anew for the table
                // just opened.
                m_Count = 0;
                return GetCustomMetaData();
            }
        }
        int n = 0;
        // Attaching shares the engine's table object, so what is saved here goes into the same
        // table. Only when the engine has no such alias is the file opened by its name.
        if (engine)
            n = s.attach(engine->table(), m_cMetaDataAlias, 0);
        else if (!m_cMetaDataTable.trimmed().isEmpty())
            n = s.use(m_cMetaDataTable.trimmed(), m_cMetaDataAlias, 0, xb::OpenMode::Shared, true);
        if (n <= 0)
            return false;
        xb::WorkArea& a = s.area(n);
        // A table without these two columns is closed again at once. Left open, it would make
        // area() succeed and later calls would take it for a dictionary.
        if (a.table()->fieldIndex(u"RECTYPE") < 0 || a.table()->fieldIndex(u"OBJECTNAME") < 0) {
            a.close();
            return false;
        }
        TWIndexMetaData(a, QStringList{QStringLiteral("OBJECT")} << extraTags());
        m_Count = 0;
        return true;
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("The data dictionary %1 cannot be opened: %2").arg(m_cMetaDataTable, e.message()));
        return false;
    }
}

Value TWRMetaData::column(int recno, const char* name) const
{
    // columnIndex returns -1 also when no work area is open, so behind this test area() can be
    // used without another check.
    const int f = columnIndex(name);
    return f < 0 ? Value::null() : area()->table()->value(recno, f);
}

QString TWRMetaData::text(int recno, const char* name) const
{
    const Value v = column(recno, name);
    return v.isText() ? v.toString().trimmed() : QString();
}

bool TWRMetaData::logical(int recno, const char* name) const
{
    const Value v = column(recno, name);
    return v.isLogical() && v.toBool();
}

double TWRMetaData::number(int recno, const char* name) const
{
    const Value v = column(recno, name);
    return v.isNull() ? 0 : v.toDouble();
}

QString TWRMetaData::evaluated(const QString& stored, const QString& where)
{
    // Only a text that begins with "=" is evaluated, and only if m_lEvaluateExpressions is set.
    // The stored text ="Cust" + "omer" gives Customer, while Customer without the sign is returned
    // as it is. If evaluating fails, the stored text comes back with its sign.
    const QString s = stored.trimmed();
    if (!m_lEvaluateExpressions || !s.startsWith(u'='))
        return s;
    try {
        xb::lang::Env env; // a data expression: no file, shell, SQL or program functions
        return xb::valueText(xb::lang::evaluate(QStringView(s).mid(1).trimmed(), env)).trimmed();
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("The expression %1 of %2 cannot be evaluated (%3); the text is shown as it stands.")
                      .arg(s, where, e.message()));
        return s;
    }
}

// Finds a record of this type by name and moves the work area to it; 0 means not found. A name
// ending in "*" is a prefix: for type C, "ORD*" searches for "CORD" and can find ORDERS. Without
// the star the name is padded to the full width, so "ORD" does not match ORDERS.
int TWRMetaData::findRecord(const QString& name)
{
    xb::WorkArea* a = area();
    if (!a || !a->tag(QStringLiteral("OBJECT")))
        return 0;
    QString n = name.trimmed();
    const bool prefix = n.endsWith(u'*');
    if (prefix)
        n.chop(1);
    else
        n = padRight(n, TWMetaNameWidth);
    const QString type = m_cRecType.toUpper();
    const QByteArray key = xb::indexKey(Value((type + n).toUpper()), a->table()->codec(), xb::Collation::Machine);
    xb::IndexTag& tag = *a->tag(QStringLiteral("OBJECT"));
    xb::Table& t = *a->table();
    // lowerBound gives the first place the key could stand, and the walk goes on while entries
    // match. It is needed because the first match may be deleted or have no name, as "*" alone
    // matches unnamed records too.
    for (int i = tag.lowerBound(key); i < tag.size() && tag.matches(i, key, false); ++i) {
        const int r = tag.at(i).recno;
        if (!t.isDeleted(r) && !text(r, "OBJECTNAME").isEmpty()) {
            // itemOf builds its item from the current record after this call, so the move is part
            // of the result and not a side effect to remove.
            a->go(r);
            return r;
        }
    }
    return 0;
}

QSet<QString> TWRMetaData::groupAliases(bool wholeGroup)
{
    QSet<QString> out;
    xb::WorkArea* g = openAlias(m_cDataGroupCursor);
    if (!g)
        return out;
    xb::Table& t = *g->table();
    const int cGroup = t.fieldIndex(u"DATAGROUP"), cAlias = t.fieldIndex(u"ALIAS");
    if (cGroup < 0 || cAlias < 0)
        return out;
    const QString want = m_cDataGroup.trimmed();
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r))
            continue;
        const QString group = t.value(r, cGroup).toString().trimmed();
        // With wholeGroup the name must be equal; otherwise the beginning is enough, so "Sales"
        // also takes in the tables of "Sales East". Both comparisons regard case.
        if (wholeGroup ? group == want : group.startsWith(m_cDataGroup))
            out.insert(nameKey(t.value(r, cAlias).toString()));
    }
    return out;
}

// Collects, in table order, the numbers of the records that belong to this collection: of its
// type, not deleted, named, in the chosen data group, not refused by skipRecord, and passing all
// filters. It moves the work area's current record when there are filters.
std::vector<int> TWRMetaData::matchingRecords(const QString& extraFilter, bool wholeGroup)
{
    std::vector<int> out;
    xb::WorkArea* a = area();
    if (!a)
        return out;
    xb::Table& t = *a->table();
    const int cType = t.fieldIndex(u"RECTYPE"), cName = t.fieldIndex(u"OBJECTNAME");
    const int cKey = t.fieldIndex(dataGroupColumn());
    const QString type = m_cRecType.toUpper();
    // The group test applies only if the record type has a group column, a group and its cursor
    // are set, and the group is not the word for all.
    const bool byGroup = !dataGroupColumn().isEmpty() && !m_cDataGroup.isEmpty() && !m_cDataGroupCursor.isEmpty()
                         && m_cDataGroup.trimmed() != TWAllDataGroupsWord();
    const QSet<QString> groups = byGroup ? groupAliases(wholeGroup) : QSet<QString>();
    QList<xb::lang::Expression> tests;
    // The database, collection and extra filters are compiled once before the loop. They are
    // tested one after another, so a record must pass each of them. If one cannot be read, the
    // list is returned empty instead of unfiltered.
    for (const QString& f : {m_cDatabase.trimmed().isEmpty() ? QString() : GetDatabaseFilter(), m_cFilter, extraFilter}) {
        if (f.trimmed().isEmpty())
            continue;
        try {
            tests << xb::lang::Expression(f.trimmed());
        } catch (const xb::Error& e) {
            TWMetaLog(QStringLiteral("The filter %1 of the data dictionary cannot be read (%2); no record passes it.")
                          .arg(f.trimmed(), e.message()));
            return out;
        }
    }
    QSet<QString> seen;
    bool failed = false;
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r) || nameKey(t.value(r, cType).toString()) != type)
            continue;
        const QString name = nameKey(t.value(r, cName).toString());
        if (name.isEmpty() || seen.contains(name))
            continue;
        // The name is noted before the group and filter tests. If the first record of a name fails
        // them, a later record of the same name does not take its place, so the first one stays
        // the one in force.
        seen.insert(name);
        if (byGroup && (cKey < 0 || !groups.contains(nameKey(t.value(r, cKey).toString()))))
            continue;
        if (skipRecord(r))
            continue;
        bool pass = true;
        if (!tests.isEmpty()) {
            // The expressions read their columns from the current record of the work area, which
            // therefore has to follow the loop.
            a->go(r);
            for (const xb::lang::Expression& e : tests) {
                try {
                    const Value v = a->evaluate(e);
                    // A result that is not logical counts as not passed, so a filter that gives a
                    // number or a text lets nothing through.
                    pass = v.isLogical() && v.toBool();
                } catch (const xb::Error& err) {
                    // The failure is logged once for each call, or one bad filter would write a
                    // line for each record of a large dictionary.
                    if (!failed)
                        TWMetaLog(QStringLiteral("The filter %1 of the data dictionary fails on record %2 (%3); "
                                                 "records where it fails are left out.")
                                      .arg(e.text())
                                      .arg(r)
                                      .arg(err.message()));
                    failed = true;
                    pass = false;
                }
                if (!pass)
                    break;
            }
        }
        if (pass)
            out.push_back(r);
    }
    return out;
}

const std::vector<int>& TWRMetaData::positions()
{
    PositionCache& c = *m_positions;
    xb::WorkArea* a = area();
    const xb::Table* t = a ? a->table().get() : nullptr;
    // The list is made again when the table, its change count or one of the settings differs.
    // Saving or deleting a record raises no separate signal here; the change count has to show it.
    if (!t || c.table != t || c.change != t->changeCount() || c.filter != m_cFilter || c.group != m_cDataGroup
        || c.groupCursor != m_cDataGroupCursor || c.database != m_cDatabase) {
        c.records = matchingRecords(QString(), false);
        c.table = t;
        c.change = t ? t->changeCount() : ~0ull;
        c.filter = m_cFilter;
        c.group = m_cDataGroup;
        c.groupCursor = m_cDataGroupCursor;
        c.database = m_cDatabase;
    }
    return c.records;
}

bool TWRMetaData::SetFilter(const Value& tcFilter)
{
    return guarded("SetFilter", false, [&] { return setFilter(tcFilter); });
}

bool TWRMetaData::setFilter(const Value& tcFilter)
{
    xb::SelectScope keep;
    const bool open = OpenMetaDataTable();
    QString filter = tcFilter.isText() ? tcFilter.toString().trimmed() : QString();
    // A filter with an OR is put in parentheses so that it holds together when joined with another
    // condition: A = 1 OR B = 2 joined to C = 3 by AND would otherwise bind the AND to B = 2
    // alone.
    const QString upper = filter.toUpper();
    if (upper.contains(QLatin1String(" OR ")) || upper.contains(QLatin1String(".OR.")))
        filter = u'(' + filter + u')';
    m_cFilter = filter;
    m_Count = open ? int(positions().size()) : 0;
    return open;
}

int TWRMetaData::Count()
{
    // Since 0 also means not counted, an empty collection is asked again on each call. That costs
    // little, because positions() returns its kept list while nothing has changed.
    if (m_Count == 0 || !area())
        SetFilter(Value(m_cFilter));
    return m_Count;
}

Value TWRMetaData::handOut(const Value& item)
{
    if (QObject* o = item.toObject()) {
        // The item has just been read and agrees with its record, so it is tied to the collection
        // with its change mark off.
        setTracking(o, Value(xb::ObjectRef(this)), false);
        return item;
    }
    return Value::null();
}

Value TWRMetaData::Item(const Value& tuIndex)
{
    return guarded("Item", Value::null(), [&] { return itemOf(tuIndex); });
}

void TWRMetaData::SaveItem(const Value& toItem)
{
    guarded("SaveItem", 0, [&] {
        saveItem(toItem);
        return 0;
    });
}

int TWRMetaData::GetArray(const Value& taArray, const Value& tcFilter)
{
    return guarded("GetArray", 0, [&] { return fillArray(taArray, tcFilter); });
}

Value TWRMetaData::itemOf(const Value& tuIndex)
{
    if (!area() && !OpenMetaDataTable())
        return Value::null();
    xb::SelectScope keep;
    // A name is searched in the whole record type, without regard to filter, database or data
    // group. A number counts through the filtered list from positions(). An item can therefore be
    // reached by name although no number leads to it.
    if (tuIndex.isText()) {
        if (findRecord(tuIndex.toString()) == 0)
            return Value::null();
        return handOut(GetObject());
    }
    if (tuIndex.isNumeric()) {
        const int n = int(tuIndex.toInt());
        const std::vector<int>& records = positions();
        // Numbers start at 1. records refers to the cache's own vector, so if Count() fills it
        // again the new content is seen here, and the comparison with its size comes last to guard
        // the access below.
        if (n < 1 || n > Count() || n > int(records.size()))
            return Value::null();
        area()->go(records[size_t(n - 1)]);
        return handOut(GetObject());
    }
    return Value::null();
}

bool TWRMetaData::RemoveItem(const Value& tuIndex)
{
    return guarded("RemoveItem", false, [&] { return removeItem(tuIndex); });
}

bool TWRMetaData::removeItem(const Value& tuIndex)
{
    // Fetching the item also moves the work area to its record, and deleteRecord further down
    // deletes whichever record is current. Nothing that moves the area may come between the two.
    const Value item = Item(tuIndex);
    QObject* o = item.toObject();
    if (!o)
        return false;
    // The item is untied first, so that an object someone still holds no longer refers to the
    // collection it is being removed from.
    xb::setProperty(o, u"oCollection", Value::null());
    xb::WorkArea* a = area();
    const QString name = tuIndex.isText() ? tuIndex.toString() : QString::number(tuIndex.toDouble());
    if (refuseSave(name))
        return false;
    try {
        a->deleteRecord();
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("The data dictionary record %1 cannot be deleted: %2").arg(name, e.message()));
        return false;
    }
    m_Count = qMax(0, m_Count - 1);
    return true;
}

QString TWRMetaData::GetDatabaseFilter()
{
    // Both sides are upper-cased and trimmed, so a database given as " sales " is compared as
    // SALES and matches whatever case the column has.
    return QStringLiteral("ALLTRIM(UPPER(DATABASE)) == ") + TWTextLiteral(m_cDatabase.trimmed().toUpper());
}

QString TWRMetaData::GetDataGroupJoin()
{
    return QStringLiteral("%1.%2 = %3.ALIAS").arg(m_cMetaDataAlias, dataGroupColumn(), m_cDataGroupCursor);
}

// Returns the number of the record to write, appending one if the name is new; 0 means that
// appending failed. An existing record leaves id as it is, while for a new one an empty id is
// filled in for the caller.
int TWRMetaData::recordForSave(const QString& name, QString& id)
{
    xb::WorkArea* a = area();
    if (const int r = findRecord(name))
        return r;
    if (id.trimmed().isEmpty())
        id = newId();
    // The count is taken before appending. Afterwards Count() might already include the new
    // record: for an empty collection it would count again and give 1, and adding 1 would make 2.
    const int before = Count();
    try {
        QList<Value> values;
        xb::Table& t = *a->table();
        for (int f = 0; f < t.fieldCount(); ++f) {
            const QString col = t.fields()[f].name;
            if (col == u"RECTYPE")
                values << Value(m_cRecType.toUpper());
            else if (col == u"OBJECTNAME")
                values << Value(name.trimmed());
            else if (col == u"ID")
                values << Value(id);
            else
                values << Value::undefined(); // left blank
        }
        a->appendValues(values);
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("%1 %2 cannot be added to the data dictionary: %3").arg(m_cRecType, name, e.message()));
        return 0;
    }
    m_Count = before + 1;
    return a->recNo();
}

bool TWRMetaData::saveRecord(const QString& name, QString& id, const QList<std::pair<QString, Value>>& values)
{
    // The table is opened first because isReadOnly answers true when there is none, which would
    // report a dictionary as read-only that merely had not been opened yet.
    if (!OpenMetaDataTable() || refuseSave(name))
        return false;
    if (name.trimmed().isEmpty()) {
        TWMetaLog(QStringLiteral("An item of type %1 without a name is not saved in the data dictionary.").arg(m_cRecType));
        return false;
    }
    xb::SelectScope keep;
    const int r = recordForSave(name.trimmed(), id);
    return r > 0 && writeRecord(r, values, name.trimmed());
}

bool TWRMetaData::writeRecord(int recno, const QList<std::pair<QString, Value>>& values, const QString& name)
{
    xb::WorkArea* a = area();
    xb::Table& t = *a->table();
    // One lock for the whole record: a record another user holds is left as
    // it is rather than written in part.
    const bool locked = t.isRecordLocked(recno) || t.isTableLocked();
    if (!locked && !t.lockRecord(recno)) {
        TWMetaLog(QStringLiteral("%1 %2 is not saved: another user holds its record in the data dictionary.")
                      .arg(m_cRecType, name));
        return false;
    }
    bool ok = true;
    try {
        a->go(recno);
        for (const auto& [col, v] : values) {
            // Columns the dictionary lacks are passed over, so an item with more properties than
            // an older table has columns can still be saved.
            const int f = t.fieldIndex(col);
            if (f >= 0)
                a->replace(f, v);
        }
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("%1 %2 cannot be saved in the data dictionary: %3").arg(m_cRecType, name, e.message()));
        ok = false;
    }
    // The lock is released behind the handler, so a write that throws an xb::Error does not leave
    // the record locked for other users.
    if (!locked)
        t.unlockRecord(recno);
    return ok;
}

namespace twrmeta {

// A logical column that holds neither true nor false (blank or "?").
bool blankLogical(xb::Table& t, int recno, const char* name)
{
    // A missing column counts as blank, so callers can treat "not stored" and "not decided" alike.
    const int f = t.fieldIndex(QString::fromLatin1(name));
    if (f < 0)
        return true;
    // The byte is read from the record itself, because logical() gives false for a blank and for a
    // stored false and so cannot tell them apart.
    const char c = t.recordData(recno)[t.fields()[f].offset];
    return c == ' ' || c == '?';
}

// Sorting keys of lists: the collating sequence's key of a text.
QByteArray sortKey(const QString& s, bool general)
{
    // One fixed code page is used for all keys, whatever the table's own is, so keys made here can
    // be compared with each other. With general set they follow the General collation, otherwise
    // the Machine one.
    static const xb::Codec codec(1252);
    return xb::indexKey(Value(s), codec, general ? xb::Collation::General : xb::Collation::Machine);
}

void fillRows(const ArrayPtr& out, const QList<QList<Value>>& rows, int cols)
{
    // An empty result becomes an array with a single empty text, not one without elements. Callers
    // have to tell "no rows" by the count they are given and not by the size of the array.
    if (rows.isEmpty()) {
        out->redimension(1);
        out->set(1, Value(QString()));
        return;
    }
    // The array gets its full size before the rows are set. Its rows count from 1 and the list
    // from 0, hence the shift by one.
    out->redimension(int(rows.size()), cols);
    for (int r = 0; r < rows.size(); ++r)
        out->setRow(r + 1, rows[r]);
}

} // namespace twrmeta

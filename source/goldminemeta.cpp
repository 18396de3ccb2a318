/*
 * Builds the GoldMine part of the report dictionary at run time: it reads GoldMine's labels, user
 * fields and contact details, an INI file and a QuoteWerks database, and writes field, table and
 * relation rows into the metadata cursors. GetCustomMetaData runs the steps in a fixed order and
 * stops at the first failure; GetDetailTypes leaves the cursor CONTSUPP open for the INI step. A
 * detail table carries a readable name and, in ALIAS1, a numbered old one, by which Item and the
 * report functions connect saved reports with today's names. The last function fills a dictionary
 * table from a text file.
 */
#include "source/goldminemeta.h"

#include "twcommon/twvaluetext.h"

#include "platform/sql/sqlscanner.h"

#include "programs/executesqlselect.h"
#include "twcommon/twbase.h"
#include "twcommon/twregistry.h"
#include "twcommon/twutility.h"
#include "twquery/twdataengine.h"

#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDateTime>
#include <algorithm>
#include <map>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

using xb::Value;
using Columns = QList<std::pair<QString, Value>>;

XB_REGISTER_CLASS(GoldMineFieldMetaData, "GoldMine");
XB_REGISTER_CLASS(GoldMineCursorMetaData, "GoldMine");
XB_REGISTER_CLASS(GoldMineRelationMetaData, "GoldMine");

namespace {

xb::DataSession& session()
{
    return xb::currentSession();
}

// A null object and a missing property both give null, so lookups can be chained, as in
// prop(engine(), name).toObject(), without a test at each link.
Value prop(QObject* o, QStringView name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name) : Value::null();
}

QObject* engine()
{
    // TWDataEngine is called only when a public oApp exists; otherwise the result is null, which
    // prop() accepts.
    return TWPublicObject(QStringLiteral("oApp")) ? TWDataEngine() : nullptr;
}

TWRMetaData* engineCollection(QStringView name)
{
    // The cast gives null for a missing object and for one of another class, so callers test one
    // pointer for both cases.
    return qobject_cast<TWRMetaData*>(prop(engine(), name).toObject());
}

xb::WorkArea* cursorOf(TWRMetaData* c)
{
    // Null also means that the collection has not opened its cursor yet. tableCursor and
    // GetDetailTypes use this to decide whether to open it.
    return c ? session().findAlias(c->m_cMetaDataAlias) : nullptr;
}

QString textAt(xb::WorkArea* a, QStringView name)
{
    // The column is looked up first, so reading one the cursor lacks gives an empty text. Missing,
    // null and blank are therefore the same to the callers.
    if (a->table()->fieldIndex(name) < 0)
        return QString();
    const Value v = a->value(name);
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The contact set's CONTSUPP file when its connection reads a DBF folder
// (empty otherwise).
QString contSuppFile()
{
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // Without a connection object the handle is 0 and no connection is looked up. The file name
    // then stays empty and GetDetailTypes goes through SQL.
    const int handle = connection ? prop(connection, u"nHandle").toInt() : 0;
    xb::sql::Connection* c = handle > 0 ? xb::sql::connectionOf(handle) : nullptr;
    // Under the general collation the connection's groups follow it, not
    // the bytes.
    if (!c || !c->driver().contains(QLatin1String("dBase"), Qt::CaseInsensitive)
        || xb::langSettings().generalCollation())
        return QString();
    const QString folder = prop(connection, u"cDataSource").toString().trimmed();
    return folder.isEmpty() ? QString() : xb::findFileNoCase(folder, QStringLiteral("CONTSUPP.DBF"));
}

// The detail definitions and their counts in one pass over CONTSUPP through
// the table engine, reading only RECTYPE, CONTSUPREF, NOTES and CONTACT:
// the definition rows (RECTYPE H: CONTSUPREF, NOTES) in record order into
// `rows` with their fields, and the cursor CONTSUPP (CONTACT, NUMRECS) of the
// records of each detail (RECTYPE P) by CONTACT, in the order of the bytes of
// CONTACT as the connection groups them. Deleted records are left out.
// False when the table cannot be read so: the caller then asks the
// connection, which reports what is wrong.
bool readDetailsInOnePass(const QString& file, QList<xb::FieldDef>& fields, QList<QList<Value>>& rows,
                          xb::DataSession& session)
{
    xb::TablePtr t;
    try {
        t = xb::Table::open(file, xb::OpenMode::ReadOnly);
    } catch (const xb::Error&) {
        return false;
    }
    const int type = t->fieldIndex(u"RECTYPE"), ref = t->fieldIndex(u"CONTSUPREF"), notes = t->fieldIndex(u"NOTES"),
              contact = t->fieldIndex(u"CONTACT");
    // All four columns must exist before a record is read. From here on the table is closed before
    // each return, because this function opened it.
    if (type < 0 || ref < 0 || notes < 0 || contact < 0) {
        t->close();
        return false;
    }
    const xb::TableStructure& layout = t->structure();
    const xb::FieldDef& typeField = layout.fields.at(type);
    const xb::FieldDef& contactField = layout.fields.at(contact);
    // The record type as its text without trailing blanks: "H", "P" or
    // another (0); a character field is judged on its bytes.
    const bool typeBytes = typeField.type == 'C';
    // Works on the raw record to avoid making a value for each row. A star in the first byte marks
    // a deleted DBF record, and a type not beginning with H or P is dismissed at once.
    const auto kindOf = [&](int r, const char* record) -> char {
        const char first = record[typeField.offset];
        if (record[0] == '*' || (first != 'H' && first != 'P'))
            return 0;
        if (typeBytes) {
            if (xb::fieldIsNull(layout, typeField, record))
                return 0;
            // The rest of the field must be blank: "P   " is a detail record, while "PX  " is
            // another type and gives 0.
            for (int i = 1; i < typeField.width; ++i)
                if (record[typeField.offset + i] != ' ')
                    return 0;
            return first;
        }
        // A field that is not plain character data is read through the table engine, since its
        // bytes need not be the text itself. Trailing blanks are cut to match the rule above.
        const Value v = t->value(r, type);
        QString kind = v.isNull() ? QString() : v.toString();
        while (kind.endsWith(u' '))
            kind.chop(1);
        return kind == QLatin1String("H") ? 'H' : kind == QLatin1String("P") ? 'P' : 0;
    };
    // The detail records counted by CONTACT's stored bytes (a null apart),
    // each with the first record that holds them; their values are made
    // once per distinct CONTACT afterwards.
    struct Stored {
        // The record number from which the CONTACT value is read later; it is set when the first
        // record is counted.
        int first = 0;
        double records = 0;
    };
    QHash<QByteArray, Stored> stored;
    Stored nulls;
    QList<QList<Value>> found;
    try {
        for (int r = 1, n = t->recordCount(); r <= n; ++r) {
            const char* record = t->recordData(r);
            const char kind = kindOf(r, record);
            if (kind == 'H') {
                found << QList<Value>{t->value(r, ref), t->value(r, notes)};
            } else if (kind == 'P') {
                // Nulls are counted apart because a null field still has bytes in the record,
                // which would otherwise fall in with a real value.
                Stored& e = xb::fieldIsNull(layout, contactField, record)
                                ? nulls
                                : stored[QByteArray(record + contactField.offset, contactField.width)];
                if (e.records == 0)
                    e.first = r;
                ++e.records;
            }
        }
    } catch (const xb::Error&) {
        t->close();
        return false;
    }
    // Keyed as the connection orders the groups: null first, then by bytes.
    struct Count {
        Value contact;
        double records = 0;
    };
    // The flag in the key is false for null and true otherwise. As false sorts first, the null
    // group leads, and it stays distinct from a blank CONTACT, whose key is true with its own
    // text.
    std::map<std::pair<bool, QByteArray>, Count> counts;
    // A hash returns its values in no fixed order. The sort by first record below makes it certain
    // which value represents a group.
    QList<Stored> distinct = stored.values();
    if (nulls.records > 0)
        distinct << nulls;
    // Stored bytes that read as the same text count together, under the
    // value of the first record.
    std::sort(distinct.begin(), distinct.end(), [](const Stored& a, const Stored& b) { return a.first < b.first; });
    try {
        for (const Stored& d : distinct) {
            const Value c = t->value(d.first, contact);
            // Two byte forms of one text, first seen at record 3 with 4 rows and at record 9 with
            // 2 rows, end as one group of 6 under the value of record 3.
            Count& e = counts[{!c.isNull(), c.isNull() ? QByteArray() : c.toString().toUtf8()}];
            if (e.records == 0)
                e.contact = c;
            e.records += d.records;
        }
    } catch (const xb::Error&) {
        t->close();
        return false;
    }
    // Copied while the table is still open, because the definitions belong to it and are needed
    // for the new cursor after it is closed.
    const xb::FieldDef c = t->fields().at(contact);
    // The output arguments are first written here, past the last return of false, so the caller's
    // SQL path starts with empty lists.
    fields = {t->fields().at(ref), t->fields().at(notes)};
    t->close();
    // A CONTSUPP cursor left from earlier is closed first, so that the new one can take the name.
    if (session.findAlias(u"CONTSUPP"))
        session.closeAlias(u"CONTSUPP");
    session.createCursor(QStringLiteral("CONTSUPP"),
                         {xb::FieldDef(c.name, c.type, c.width, c.decimals, c.nullable),
                          xb::FieldDef(QStringLiteral("NUMRECS"), 'N', 10, 0)},
                         0);
    xb::WorkArea* out = session.findAlias(u"CONTSUPP");
    // The map is walked in key order, which gives the cursor its order by bytes without an index.
    for (const auto& [key, e] : counts)
        out->appendValues({e.contact, Value(e.records)});
    rows = found;
    return true;
}

// Appends a row to a dictionary cursor; columns it lacks are left out.
void appendRow(xb::WorkArea* a, const Columns& columns)
{
    // Values are lined up with the table's own field order, and a field nobody names gets
    // undefined. The inner loop does not stop at a match, so of two entries for one column the
    // later wins; addField and the user field template depend on this.
    QList<Value> values;
    for (const xb::FieldDef& f : a->table()->fields()) {
        Value v = Value::undefined();
        for (const auto& [column, value] : columns)
            if (column.compare(f.name, Qt::CaseInsensitive) == 0)
                v = value;
        values << v;
    }
    a->appendValues(values);
}

// The program folder's LOG.TXT switches the diagnostic notes on.
void diagnostic(const QString& text)
{
    if (!GoldMineDiagnosticsOn())
        return;
    // Notes are appended, so earlier ones are kept. If the file cannot be opened the note is
    // dropped and the build goes on.
    QFile f(QDir(xb::programFolder()).filePath(QStringLiteral("DIAGNOSTIC.TXT")));
    if (f.open(QIODevice::Append))
        f.write(text.toUtf8());
}

void logResult(const QString& method, bool ok, const QString& more = QString())
{
    diagnostic(method + QStringLiteral("\r\nllReturn = ") + (ok ? QStringLiteral(".T.") : QStringLiteral(".F."))
               + QStringLiteral("\r\n") + more);
}

QStringList commonTables()
{
    // Without an application object or an open handle the list is empty, which the callers read as
    // the table not being listed.
    const int handle = prop(TWPublicObject(QStringLiteral("oApp")), u"nHandle").toInt();
    xb::sql::Connection* c = handle > 0 ? xb::sql::connectionOf(handle) : nullptr;
    return c ? c->tables() : QStringList();
}

int commonHandle()
{
    return prop(TWPublicObject(QStringLiteral("oApp")), u"nHandle").toInt();
}

// The phone field an extension field belongs to.
QString phoneOf(const QString& name)
{
    // The digits do not match throughout: EXT3 belongs to FAX and EXT4 to PHONE3. A name not in
    // the map is returned unchanged.
    static const QHash<QString, QString> map = {{"EXT1", "PHONE1"}, {"EXT2", "PHONE2"}, {"EXT3", "FAX"}, {"EXT4", "PHONE3"}};
    return map.value(name, name);
}

// A literal of the expression language holding text: a delimiter the text
// does not contain, so that no character of it can end the literal.
QString expressionLiteral(const QString& text)
{
    // O'Neil comes out as "O'Neil" in double quotes. Text holding both kinds of quote goes into
    // square brackets and loses its closing brackets, the one case in which the text itself
    // changes.
    if (!text.contains(u'\''))
        return u'\'' + text + u'\'';
    if (!text.contains(u'"'))
        return u'"' + text + u'"';
    return u'[' + QString(text).remove(u']') + u']';
}

QString sqlLiteral(const QString& text)
{
    // An inner quote is doubled as SQL requires: O'Neil becomes 'O''Neil'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString detailsValue(const QString& field, const QString& detail)
{
    // Gives, for example, GetDetailsValue('XXEMAIL.ZIP', 'Email'), an expression stored in the
    // dictionary as text and not evaluated here.
    return QStringLiteral("GetDetailsValue(%1, %2)").arg(expressionLiteral(field), expressionLiteral(detail));
}

// The values list of a detail's dates.
QString contSuppDateList(const QString& detail)
{
    // Two levels of quoting: the name is first an SQL literal, and the whole condition is then a
    // literal of the expression language. Email gives GetContSuppDate('P', "CONTACT = 'Email'");
    // the double quotes follow from the single ones inside.
    return QStringLiteral("GetContSuppDate('P', %1)").arg(expressionLiteral(QStringLiteral("CONTACT = ") + sqlLiteral(detail)));
}

// The date GoldMine keeps as yyyymmdd from character `from` of CITY.
QString cityDate(const QString& city, int from)
{
    // With `from` = 9 the eight digits start at character 9, the month at 13 and the day at 15, so
    // 20240315 there becomes 15 March 2024. Text that does not survive val() and str() unchanged
    // is not a number of eight digits and gives an empty date.
    const QString digits = QStringLiteral("substr(%1, %2, 8)").arg(city).arg(from);
    return QStringLiteral("iif(isnull(%1) or empty(%1) or str(val(%2), 8) != %2, ctod(''), "
                          "date(val(substr(%1, %3, 4)), val(substr(%1, %4, 2)), val(substr(%1, %5, 2))))")
        .arg(city, digits)
        .arg(from)
        .arg(from + 4)
        .arg(from + 6);
}

bool isIdentifierChar(QChar c)
{
    // This is the Unicode test, so accented letters count as letters and stay in a table name.
    return c.isLetterOrNumber() || c == u'_';
}

// The table of a detail: the valid name of XX and the upper-cased name. It
// goes into SQL and expressions unquoted, so nothing but letters, digits and
// underscores may stay in it.
QString detailTable(QObject* utility, const QString& detail)
{
    QString table = xb::callMethod(utility, u"GetValidName", {Value(QStringLiteral("XX") + detail.toUpper())}).toString();
    for (QChar& c : table)
        if (!isIdentifierChar(c))
            c = u'_';
    return table;
}

} // namespace

// --- the collections ------------------------------------------------------------------------

GoldMineFieldMetaData::GoldMineFieldMetaData(QObject* parent) : TWQFieldMetaData(parent)
{
    m_lUseCursor = true;
}

GoldMineCursorMetaData::GoldMineCursorMetaData(QObject* parent) : TWQCursorMetaData(parent)
{
    m_lUseCursor = true;
}

GoldMineRelationMetaData::GoldMineRelationMetaData(QObject* parent) : TWRRelationMetaData(parent)
{
    m_lUseCursor = true;
}

bool GoldMineRelationMetaData::skipRecord(int recno)
{
    // The base class decides first. Only a relation it would skip is looked at again, and it is
    // kept when both its tables stand in the table cursor.
    if (!TWRRelationMetaData::skipRecord(recno))
        return false;
    xb::WorkArea* tables = cursorOf(engineCollection(u"oCursorCollection"));
    if (!tables)
        return true;
    const xb::Table& t = *tables->table();
    // The set of names is cached, since this method is called per record and would otherwise scan
    // the tables each time. Another table object or a changed change count makes it stale.
    if (m_builtTablesOf != &t || m_builtTablesChange != t.changeCount()) {
        // Names are stored trimmed and in upper case, the form in which the aliases are looked up
        // below. Deleted rows and rows of other types stay out.
        m_builtTables.clear();
        for (int r = 1, n = tables->table()->recordCount(); r <= n; ++r)
            if (!tables->table()->isDeleted(r) && tables->table()->value(r, u"RECTYPE").toString().trimmed().toUpper() == u"C")
                m_builtTables.insert(tables->table()->value(r, u"OBJECTNAME").toString().trimmed().toUpper());
        m_builtTablesOf = &t;
        m_builtTablesChange = t.changeCount();
    }
    return !m_builtTables.contains(text(recno, "ALIAS1").toUpper()) || !m_builtTables.contains(text(recno, "ALIAS2").toUpper());
}

int GoldMineFieldMetaData::field(const QString& name)
{
    // Gives a record number; callers take 0 as "no such field".
    return findRecord(name);
}

QString GoldMineFieldMetaData::caption(const QString& name)
{
    const int r = field(name);
    return r > 0 ? text(r, "CAPTION") : QString();
}

void GoldMineFieldMetaData::setCaption(int recno, const QString& name, const QString& caption)
{
    writeRecord(recno, {{QStringLiteral("CAPTION"), Value(caption)}}, name);
}

void GoldMineFieldMetaData::addField(const Columns& columns)
{
    if (xb::WorkArea* a = area()) {
        // RECTYPE and ID are put in front, so a caller's own entry of either name would replace
        // them in appendRow. The count is set to 0 because the number of rows has changed.
        appendRow(a, Columns{{QStringLiteral("RECTYPE"), Value("F")}, {QStringLiteral("ID"), Value(newId())}} + columns);
        m_Count = 0;
    }
}

QString GoldMineFieldMetaData::extensionCaption(const QString& prefix, const QString& name, const QString& label)
{
    // The caption is made of the phone's caption and the label: EXT1 with label "Ext." and a
    // PHONE1 captioned "Phone" gives "Phone Ext.". With the prefix REF the caption is taken from
    // CONTACT1.REFPHONE1 instead.
    return caption(QStringLiteral("CONTACT1.") + prefix + phoneOf(name)) + u' ' + label;
}

void GoldMineFieldMetaData::applyReferralLabel(const QString& name, const QString& label)
{
    // A label for PHONE1 is carried over to CONTACT1.REFPHONE1 if the dictionary has that field.
    // Names beginning with LAST are left out.
    const QString referral = QStringLiteral("CONTACT1.REF") + name;
    const int r = field(referral);
    if (r == 0 || text(r, "CAPTION") == label || name.startsWith(QLatin1String("LAST")))
        return;
    setCaption(r, referral, name.startsWith(QLatin1String("EXT")) ? extensionCaption(QStringLiteral("REF"), name, label) : label);
}

bool GoldMineFieldMetaData::GetCustomMetaData()
{
    QObject* e = engine();
    // Stays false until the end, so a build that stops early or throws is not taken for a complete
    // one.
    m_buildComplete = false;
    // An engine alias beginning with GMMETA needs no build: it counts as complete and nothing is
    // read.
    if (prop(e, u"cMetaDataAlias").toString().toUpper().startsWith(QLatin1String("GMMETA"))) {
        m_buildComplete = true;
        return true;
    }
    // Without a handle to the common database no step runs, but the closing work below the loop
    // still does.
    bool ok = commonHandle() > 0;
    using Step = bool (GoldMineFieldMetaData::*)();
    // The order matters. Local labels come after global ones in order to override them, and the
    // INI step needs both the detail tables and the CONTSUPP cursor from GetDetailTypes.
    for (Step step : {&GoldMineFieldMetaData::GetGlobalLabels, &GoldMineFieldMetaData::GetLocalLabelsAndUserFields,
                      &GoldMineFieldMetaData::GetDetailTypes, &GoldMineFieldMetaData::GetOPMgrFields,
                      &GoldMineFieldMetaData::GetDuzuvovOdizFields, &GoldMineFieldMetaData::HandleQuoteWerks}) {
        if (!ok)
            break;
        ok = (this->*step)();
    }
    // The filters are set again once the table rows have changed. The tables get the engine's own
    // filter if it is a text, the relations an empty one.
    if (m_lAddedCursors) {
        if (TWRMetaData* tables = engineCollection(u"oCursorCollection"))
            tables->SetFilter(prop(e, u"cMetaDataFilter").isText() ? prop(e, u"cMetaDataFilter") : Value(QString()));
        if (TWRMetaData* relations = engineCollection(u"oRelationCollection"))
            relations->SetFilter(Value(QString()));
    }
    // Closed here and not in GetDetailTypes, because the INI step reads it too. This also runs
    // after a failed step.
    if (xb::WorkArea* details = session().findAlias(u"CONTSUPP"))
        details->close();
    m_Count = 0;
    m_buildComplete = ok;
    return ok;
}

bool GoldMineFieldMetaData::GetGlobalLabels()
{
    xb::SelectScope keep;
    QString table;
    // The first listed table whose name begins with FIELDS is taken. The files in the common
    // folder are tried only when the list has none, FIELDS5 before FIELDS.
    for (const QString& t : commonTables())
        if (table.isEmpty() && t.trimmed().toUpper().startsWith(QLatin1String("FIELDS")))
            table = t.trimmed();
    const QString common = prop(TWPublicObject(QStringLiteral("oConnection")), u"cGoldMineCommon").toString();
    if (table.isEmpty() && !xb::findFileNoCase(common, QStringLiteral("FIELDS5.DBF")).isEmpty())
        table = QStringLiteral("FIELDS5");
    if (table.isEmpty() && !xb::findFileNoCase(common, QStringLiteral("FIELDS.DBF")).isEmpty())
        table = QStringLiteral("FIELDS");
    // Without a label table this step fails, and with it the build. The table list and a note are
    // written when diagnostics are on.
    if (table.isEmpty()) {
        if (GoldMineDiagnosticsOn()) {
            // The tables the common folder offers, as the ODBC table list names them.
            QList<QList<Value>> listed;
            for (const QString& t : commonTables())
                listed << QList<Value>{Value(QString()), Value(QString()), Value(t), Value(QStringLiteral("TABLE")),
                                       Value(QString())};
            GoldMineWriteLogTable(QStringLiteral("TABLESLOG"),
                                  {xb::FieldDef{"TABLE_CAT", 'C', 128}, xb::FieldDef{"TABLE_SCHE", 'C', 128},
                                   xb::FieldDef{"TABLE_NAME", 'C', 128}, xb::FieldDef{"TABLE_TYPE", 'C', 32},
                                   xb::FieldDef{"REMARKS", 'C', 254}},
                                  listed);
        }
        diagnostic(QStringLiteral("GoldMineFieldMetaData.GetGlobalLabels\r\nFields not found\r\n"));
        return false;
    }
    // This select runs on the common database's handle; those on CONTUDEF and CONTSUPP pass no
    // handle.
    const bool ok = ExecuteSQLSelect(
        Value(QStringLiteral("select FLDNAME, LABEL from %1 where RECTYPE = 'F' and VIEWID = '000001'").arg(table)),
        Value(QStringLiteral("FIELDS")), Value(commonHandle()));
    logResult(QStringLiteral("GoldMineFieldMetaData.GetGlobalLabels"), ok,
              ok ? QStringLiteral("Table = ") + table + QStringLiteral("\r\n") : QString());
    xb::WorkArea* labels = ok ? session().findAlias(u"FIELDS") : nullptr;
    if (!labels)
        return ok;
    for (labels->goTop(); !labels->eof(); labels->skip(1)) {
        const QString name = textAt(labels, u"FLDNAME").toUpper();
        const QString label = textAt(labels, u"LABEL");
        // The bare word "Label" is treated like an empty label, so the dictionary's own caption
        // stays.
        if (name.isEmpty() || label.isEmpty() || label == QLatin1String("Label"))
            continue;
        // The row names a column without its table, so CONTACT1 is tried first and CONTACT2 only
        // when it has no such field.
        QString full = QStringLiteral("CONTACT1.") + name;
        int r = field(full);
        if (r == 0) {
            full = QStringLiteral("CONTACT2.") + name;
            r = field(full);
        }
        if (r > 0 && text(r, "CAPTION") != label)
            setCaption(r, full, name.startsWith(QLatin1String("EXT")) ? extensionCaption(QString(), name, label) : label);
        // Called even when neither table has the field, as the referral field is looked up on its
        // own.
        applyReferralLabel(name, label);
    }
    labels->close();
    return true;
}

bool GoldMineFieldMetaData::GetLocalLabelsAndUserFields()
{
    xb::SelectScope keep;
    const bool ok = ExecuteSQLSelect(Value(QStringLiteral("select * from CONTUDEF")), Value(QStringLiteral("CONTUDEF")));
    xb::WorkArea* udef = ok ? session().findAlias(u"CONTUDEF") : nullptr;
    if (udef) {
        // Phone labels last: an extension's caption is made from the phone's
        // caption before the phone's own local label is applied.
        QList<int> first, last;
        // Record numbers are collected first because the rows are then visited in another order
        // than they are stored in.
        for (udef->goTop(); !udef->eof(); udef->skip(1)) {
            const QString f = textAt(udef, u"FIELD_NAME").toUpper();
            const bool phone = f.startsWith(QLatin1String("PHONE1")) || f.startsWith(QLatin1String("PHONE2"))
                || f.startsWith(QLatin1String("PHONE3")) || f.startsWith(QLatin1String("FAX"));
            (phone ? last : first) << udef->recNo();
        }
        // This field serves as the pattern for new user fields. If the dictionary lacks it, none
        // are added and only captions change.
        const int templ = field(QStringLiteral("CONTACT2.USERDEF01"));
        for (int rec : first + last) {
            udef->go(rec);
            const QString name = textAt(udef, u"FIELD_NAME");
            if (name.isEmpty())
                continue;
            const QString table = textAt(udef, u"DBFNAME");
            const QString full = table + u'.' + name;
            const QString label = textAt(udef, u"LOCALLABEL");
            const QString description = textAt(udef, u"FIELDDESC");
            const int r = field(full);
            // An unknown field such as CONTACT2.UBUDGET is a user field that the dictionary has
            // yet to learn. An unknown field that does not begin with CONTACT2.U is passed over.
            if (r == 0 && full.toUpper().startsWith(QLatin1String("CONTACT2.U")) && templ > 0) {
                // The row starts as a copy of the pattern, and the field's own columns follow it
                // to win in appendRow. ID is not copied, because it would come after the new id
                // from addField and displace it.
                Columns row;
                for (const xb::FieldDef& f : area()->table()->fields())
                    if (f.name != QLatin1String("ID"))
                        row.append({f.name, area()->table()->value(templ, f.name)});
                const Value dec = udef->value(u"FIELD_DEC");
                // The caption is the local label, else the description, else the column name in
                // proper case.
                row += Columns{{QStringLiteral("CAPTION"),
                                Value(!label.isEmpty() ? label : !description.isEmpty() ? description : TWProperCase(name))},
                               {QStringLiteral("OBJECTNAME"), Value(full)},
                               {QStringLiteral("FIELDEXPR"), Value(full)},
                               {QStringLiteral("FIELDTYPE"), Value(textAt(udef, u"FIELD_TYPE"))},
                               {QStringLiteral("FIELDLEN"), Value(udef->value(u"FIELD_LEN").toDouble())},
                               {QStringLiteral("FIELDDEC"), Value(dec.isNull() ? 0.0 : dec.toDouble())}};
                addField(row);
            } else if (r > 0 && !label.isEmpty()) {
                if (full.toUpper().startsWith(QLatin1String("CONTACT1.EXT")))
                    setCaption(r, full, extensionCaption(QString(), name.toUpper(), label));
                else if (text(r, "CAPTION") != label)
                    setCaption(r, full, label);
            }
            // Referral fields exist under CONTACT1 names only, so labels of other tables are not
            // passed on.
            if (table.toUpper() == QLatin1String("CONTACT1") && !label.isEmpty())
                applyReferralLabel(name.toUpper(), label);
        }
        udef->close();
    }
    logResult(QStringLiteral("GoldMineFieldMetaData.GetLocalLabelsAndUserFields"), ok);
    return ok;
}

xb::WorkArea* GoldMineFieldMetaData::tableCursor()
{
    // The field collection may be opened before the table collection (a
    // report's fields are read first): the table rows of the build need
    // its cursor, opened from the same dictionary as the relations' below.
    TWRMetaData* tables = engineCollection(u"oCursorCollection");
    if (tables && !cursorOf(tables)) {
        tables->m_cMetaDataTable = m_cMetaDataTable;
        const Value filter = prop(engine(), u"cMetaDataFilter");
        tables->SetFilter(filter.isText() ? filter : Value(QString()));
    }
    // Still null when the engine has no table collection or its cursor did not open, so callers
    // must test it.
    return cursorOf(tables);
}

void GoldMineFieldMetaData::addDetailTable(const QString& table, const QString& oldName, const QString& detail,
                                           const QString& user, bool bothRelations)
{
    // The old name goes into ALIAS1 beside the new one in OBJECTNAME, the pair that
    // GoldMineRenamedTables later reads to repair saved reports.
    if (xb::WorkArea* tables = tableCursor()) {
        appendRow(tables, {{QStringLiteral("RECTYPE"), Value("C")},
                           {QStringLiteral("OBJECTNAME"), Value(table)},
                           {QStringLiteral("ALIAS"), Value(table)},
                           {QStringLiteral("CAPTION"), Value(detail)},
                           {QStringLiteral("ALIAS1"), Value(oldName)},
                           {QStringLiteral("USER"), Value(user)},
                           {QStringLiteral("REPORTABLE"), Value(true)},
                           {QStringLiteral("ID"), Value(newId())}});
    }
    xb::WorkArea* relations = cursorOf(engineCollection(u"oRelationCollection"));
    if (!relations)
        return;
    // One relation of this table to an alias beginning with CONTACT1 is enough to stop here; the
    // relation to MAINCONT is then not added either.
    for (relations->goTop(); !relations->eof(); relations->skip(1))
        if (textAt(relations, u"ALIAS1") == table && textAt(relations, u"ALIAS2").startsWith(QLatin1String("CONTACT1")))
            return;
    QStringList parents = {QStringLiteral("CONTACT1")};
    if (bothRelations)
        parents << QStringLiteral("MAINCONT");
    // For XXEMAIL this adds "CONTACT1,XXEMAIL", joining XXEMAIL.ACCOUNTNO to CONTACT1.ACCOUNTNO,
    // and the same for MAINCONT when asked.
    for (const QString& parent : parents)
        appendRow(relations, {{QStringLiteral("RECTYPE"), Value("R")},
                              {QStringLiteral("OBJECTNAME"), Value(parent + u',' + table)},
                              {QStringLiteral("ALIAS1"), Value(table)},
                              {QStringLiteral("ALIAS2"), Value(parent)},
                              {QStringLiteral("EXPR1"), Value(table + QStringLiteral(".ACCOUNTNO"))},
                              {QStringLiteral("EXPR2"), Value(parent + QStringLiteral(".ACCOUNTNO"))},
                              {QStringLiteral("ID"), Value(newId())}});
}

bool GoldMineFieldMetaData::GetDetailTypes()
{
    xb::SelectScope keep;
    // Every definition row (CONTSUPREF, NOTES) in the order they came, and
    // the cursor CONTSUPP of the number of records of each detail.
    QList<xb::FieldDef> logFields;
    QList<QList<Value>> rows;
    bool ok = true;
    const QString file = contSuppFile();
    // Both ways end alike, with the definitions in `rows` and the counts in the cursor CONTSUPP.
    // The two selects run when there is no suitable file or the direct read gave up.
    if (file.isEmpty() || !readDetailsInOnePass(file, logFields, rows, session())) {
        ok = ExecuteSQLSelect(Value(QStringLiteral("select CONTSUPREF, NOTES from CONTSUPP where RECTYPE = 'H'")),
                              Value(QStringLiteral("DETAILS1")));
        if (xb::WorkArea* d = ok ? session().findAlias(u"DETAILS1") : nullptr) {
            logFields = d->table()->fields();
            for (d->goTop(); !d->eof(); d->skip(1))
                rows << QList<Value>{d->value(u"CONTSUPREF"), d->value(u"NOTES")};
            // DETAILS1 is finished with once its rows are copied, unlike CONTSUPP, which stays
            // open for later use.
            d->close();
        }
        ok = ok
            && ExecuteSQLSelect(Value(QStringLiteral("select CONTACT, count(*) as NUMRECS from CONTSUPP "
                                                     "where RECTYPE = 'P' group by CONTACT")),
                                Value(QStringLiteral("CONTSUPP")));
    }
    // One definition per distinct CONTSUPREF, the first one.
    QList<std::pair<QString, QString>> definitions;
    QStringList names;
    // The distinct definitions as the diagnostic table DETAILLOG keeps them.
    QList<QList<Value>> logRows;
    QSet<QString> seen;
    for (const QList<Value>& row : rows) {
        // Null is read as an empty code. Codes are compared trimmed but with their case, so two
        // spellings that differ in case are both kept.
        const QString code = row[0].isNull() ? QString() : row[0].toString();
        if (seen.contains(code.trimmed()))
            continue;
        seen.insert(code.trimmed());
        definitions.append({code, row[1].isNull() ? QString() : row[1].toString()});
        names << u'\'' + code.left(20).trimmed() + u'\'';
        logRows << row;
    }
    if (GoldMineDiagnosticsOn() && !logFields.isEmpty())
        GoldMineWriteLogTable(QStringLiteral("DETAILLOG"), logFields, logRows);
    logResult(QStringLiteral("GoldMineFieldMetaData.GetDetailTypes"), ok, names.join(u',') + QStringLiteral("\r\n"));
    if (!ok)
        return false;
    // Details are matched without regard to case on their first 20 characters. The value keeps the
    // spelling used in the records, which the conditions built below need.
    QHash<QString, QString> withRecords; // upper-cased code -> CONTACT
    if (xb::WorkArea* counts = session().findAlias(u"CONTSUPP"))
        for (counts->goTop(); !counts->eof(); counts->skip(1))
            if (counts->value(u"NUMRECS").toDouble() > 0)
                withRecords.insert(textAt(counts, u"CONTACT").left(20).toUpper().trimmed(), textAt(counts, u"CONTACT"));
    TWRMetaData* relations = engineCollection(u"oRelationCollection");
    // Opened before the loop, because addDetailTable uses the relation cursor only if it is
    // already open and otherwise adds no relations.
    if (relations && !cursorOf(relations)) {
        relations->m_cMetaDataTable = m_cMetaDataTable;
        relations->SetFilter(Value(QString()));
    }
    // Holds the object made here until the method ends; `utility` itself is a plain pointer and
    // would not keep it alive.
    xb::ObjectRef ownUtility;
    QObject* utility = TWPublicObject(QStringLiteral("oUtility"));
    if (!utility) {
        ownUtility = xb::createObject("TWUtility", "twutility");
        utility = ownUtility.get();
    }
    int number = 1;
    for (const auto& [ref, notes] : definitions) {
        // CONTSUPREF holds the code in its first 20 characters and a display text, possibly with
        // an ampersand, after them. A row is skipped only when both parts are blank.
        QString display = ref.mid(20).trimmed().remove(u'&');
        if (display.isEmpty())
            display = ref.left(20).trimmed();
        if (display.isEmpty())
            continue;
        // Raised before the test for records, so the first usable definition is XX2 and one
        // without records still uses up its number. An old name thus depends on the place among
        // the definitions, not on the data.
        ++number;
        const QString code = ref.left(20).toUpper().trimmed();
        if (!withRecords.contains(code))
            continue;
        const QString detail = withRecords.value(code);
        const QString table = detailTable(utility, detail);
        const QString oldName = QStringLiteral("XX") + QString::number(number);
        // Adds what the detail's fields have in common. ALIAS1 gets the old full name, such as
        // XX3.ZIP, by which Item finds the field for reports saved under it.
        auto detailField = [&](const QString& column, const Columns& columns) {
            const QString full = table + u'.' + column;
            addField(Columns{{QStringLiteral("OBJECTNAME"), Value(full)},
                             {QStringLiteral("FIELDEXPR"), Value(full)},
                             {QStringLiteral("ALIAS"), Value(table)},
                             {QStringLiteral("ALIASCAP"), Value(detail)},
                             {QStringLiteral("ALIAS1"), Value(oldName + u'.' + column)}}
                     + columns);
        };
        // Type and size are borrowed from the dictionary's own CONTSUPP field, as a detail's
        // column is that same column under another table name.
        auto contsupp = [&](const QString& column, const char* name) {
            const int r = field(QStringLiteral("CONTSUPP.") + column);
            return r > 0 ? this->column(r, name) : Value::null();
        };
        bool added = false;
        // NOTES holds one field per line in the form COLUMN=Caption. Line ends are unified first,
        // so that no carriage return stays on a caption.
        const QStringList lines = QString(notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const int eq = line.indexOf(u'=');
            if (line.isEmpty() || line.startsWith(QChar(0)) || eq < 0)
                continue;
            QString fieldCaption = line.mid(eq + 1).trimmed();
            // The number is the line's place in the whole text, skipped lines included: "ZIP=" on
            // the third line is captioned "Field 3".
            if (fieldCaption.isEmpty())
                fieldCaption = QStringLiteral("Field %1").arg(i + 1);
            // Asterisks are not part of the name: "*zip = Code" gives the column ZIP with the
            // caption Code.
            const QString column = line.left(eq).trimmed().toUpper().remove(u'*').trimmed();
            // Three reasons to pass over a line: CONTSUPP has no such column, the caption begins
            // with two asterisks, or the field is already there, as when a column is named twice.
            if (field(QStringLiteral("CONTSUPP.") + column) == 0 || fieldCaption.startsWith(QLatin1String("**"))
                || field(table + u'.' + column) > 0)
                continue;
            detailField(column, {{QStringLiteral("CAPTION"), Value(fieldCaption)},
                                 {QStringLiteral("FIELDTYPE"), contsupp(column, "FIELDTYPE")},
                                 {QStringLiteral("FIELDLEN"), contsupp(column, "FIELDLEN")},
                                 {QStringLiteral("FIELDDEC"), contsupp(column, "FIELDDEC")},
                                 {QStringLiteral("VALUESMETH"), Value(detailsValue(table + u'.' + column, detail))},
                                 {QStringLiteral("ALLOWVALUE"), Value(true)},
                                 {QStringLiteral("FILTERABLE"), Value(true)},
                                 {QStringLiteral("REPORTABLE"), Value(true)},
                                 {QStringLiteral("SORTABLE"), Value(true)}});
            added = true;
        }
        // A detail whose notes define no usable new field gets neither a table row nor the
        // standard fields.
        if (!added)
            continue;
        m_lAddedCursors = true;
        // The table row may be there already, for instance when two details lead to the same table
        // name, and must not be added twice.
        bool tableExists = false;
        if (xb::WorkArea* tables = tableCursor())
            for (tables->goTop(); !tables->eof() && !tableExists; tables->skip(1))
                tableExists = textAt(tables, u"OBJECTNAME").toUpper() == table;
        if (!tableExists)
            addDetailTable(table, oldName, detail, detail, true);
        // CONTSUPREF stands for the whole standard set: if the table has it, the fields below are
        // not added again.
        if (field(table + QStringLiteral(".CONTSUPREF")) > 0)
            continue;
        const QString city = table + QStringLiteral(".CITY");
        const QString dateList = contSuppDateList(detail);
        // One row per standard field. A filled `output` makes the field a calculated one, and
        // `values` is the expression that lists its values.
        struct Standard {
            const char *name, *caption, *type;
            double len;
            QString values, output;
            bool allow, sortable;
        };
        // USER and DATE are cut out of CITY, characters 1 to 8 and 9 to 16. "USER1   20240315"
        // gives USER1 and 15 March 2024.
        const Standard standard[] = {
            {"CONTSUPREF", "", "", 0, detailsValue(table + QStringLiteral(".CONTSUPREF"), detail), QString(), true, true},
            {"NOTES", "Notes", "M", 4, QString(), QString(), false, false},
            {"DATE", "Date", "D", 8, dateList, cityDate(city, 9), true, true},
            {"USER", "User", "C", 8, QString(),
             QStringLiteral("iif(isnull(%1) or empty(%1), '', substr(%1, 1, 8))").arg(city), true, true},
            {"LASTUSER", "Last Modified By", "C", 8, QString(), QString(), true, true},
            {"LASTDATE", "Last Modified Date", "D", 8, QString(), QString(), true, true},
            {"LASTTIME", "Last Modified Time", "C", 5, QString(), QString(), true, true},
        };
        for (const Standard& s : standard) {
            const QString name = QString::fromLatin1(s.name);
            // CONTSUPREF is the exception in the table: its caption is the detail's code, and its
            // type and length come from the CONTSUPP field instead of the blanks given above.
            const bool isRef = name == QLatin1String("CONTSUPREF");
            Columns row{{QStringLiteral("CAPTION"), Value(isRef ? ref.left(20).trimmed() : QString::fromLatin1(s.caption))},
                        {QStringLiteral("FIELDTYPE"), isRef ? contsupp(name, "FIELDTYPE") : Value(QString::fromLatin1(s.type))},
                        {QStringLiteral("FIELDLEN"), isRef ? contsupp(name, "FIELDLEN") : Value(s.len)},
                        {QStringLiteral("VALUESMETH"), Value(s.values)},
                        {QStringLiteral("ALLOWVALUE"), Value(s.allow)},
                        {QStringLiteral("FILTERABLE"), Value(true)},
                        {QStringLiteral("REPORTABLE"), Value(true)},
                        {QStringLiteral("SORTABLE"), Value(s.sortable)}};
            // CALCFIELDS names CITY because the expression reads that column and not one called
            // DATE or USER.
            if (!s.output.isEmpty())
                row += Columns{{QStringLiteral("CALCULATED"), Value(true)},
                               {QStringLiteral("CALCFIELDS"), Value(city)},
                               {QStringLiteral("OUTPUTEXPR"), Value(s.output)}};
            detailField(name, row);
        }
    }
    if (TWRMetaData* tables = engineCollection(u"oCursorCollection"))
        tables->m_Count = 0;
    return true;
}

bool GoldMineFieldMetaData::GetOPMgrFields()
{
    xb::SelectScope keep;
    bool exists = false;
    for (const QString& t : commonTables())
        exists = exists || t.trimmed().toUpper().startsWith(QLatin1String("TABLEDEF"));
    // Opportunity fields are optional: a missing table or a failed select ends the step with true,
    // so the build continues.
    if (!exists || !ExecuteSQLSelect(Value(QStringLiteral("select * from TABLEDEF where TABLEID = 'B'")),
                                     Value(QStringLiteral("TABLEDEF")), Value(commonHandle())))
        return true;
    xb::WorkArea* def = session().findAlias(u"TABLEDEF");
    if (!def)
        return true;
    def->goTop();
    // Splits a memo of the first TABLEDEF row into records at character 2 and each record into
    // trimmed fields at the tab. An empty cursor or a null memo gives an empty list.
    auto records = [&](QStringView column) {
        QList<QStringList> out;
        if (def->eof())
            return out;
        const Value v = def->value(column);
        for (const QString& rec : (v.isNull() ? QString() : v.toString()).split(QChar(2), Qt::SkipEmptyParts)) {
            QStringList fields = rec.split(QChar(9));
            for (QString& f : fields)
                f = f.trimmed();
            out << fields;
        }
        return out;
    };
    QString opCaption;
    // The caption of the OPMGR table is looked up once, to serve as the table caption of the
    // fields added below.
    if (xb::WorkArea* tables = tableCursor())
        for (tables->goTop(); !tables->eof(); tables->skip(1))
            if (textAt(tables, u"OBJECTNAME").toUpper() == QLatin1String("OPMGR"))
                opCaption = textAt(tables, u"CAPTION");
    for (const QStringList& f : records(u"UDEFFIELDS")) {
        // Name, type, length and decimals are required; a shorter record is passed over, as is a
        // field the dictionary already has.
        if (f.size() < 4 || field(QStringLiteral("OPMGR.") + f[0]) > 0)
            continue;
        const QString full = QStringLiteral("OPMGR.") + f[0];
        // The fifth part is an optional caption. Without one, U_COLOR is turned into "U COLOR" and
        // then put into proper case.
        const QString cap = f.size() > 4 && !f[4].isEmpty() ? f[4] : TWProperCase(QString(f[0]).replace(u'_', u' '));
        addField({{QStringLiteral("OBJECTNAME"), Value(full)},
                  {QStringLiteral("FIELDEXPR"), Value(full)},
                  {QStringLiteral("ALIAS"), Value("OPMGR")},
                  {QStringLiteral("ALIASCAP"), Value(opCaption)},
                  {QStringLiteral("CAPTION"), Value(cap)},
                  {QStringLiteral("FIELDTYPE"), Value(f[1])},
                  {QStringLiteral("FIELDLEN"), Value(f[2].toDouble())},
                  {QStringLiteral("FIELDDEC"), Value(f[3].toDouble())},
                  {QStringLiteral("ALLOWVALUE"), Value(true)},
                  {QStringLiteral("FILTERABLE"), Value(true)},
                  {QStringLiteral("REPORTABLE"), Value(true)},
                  {QStringLiteral("SORTABLE"), Value(true)}});
    }
    // Several number prefixes can lead to one column: 500 and 520 both give USERID. They are
    // compared with the start of the record's first part.
    static const QList<std::pair<QStringList, QString>> ids = {
        {{"500", "520"}, "USERID"},     {{"501", "521"}, "CYCLE"},     {{"502", "522"}, "STATUS"},
        {{"503", "523"}, "STAGE"},      {{"504", "524"}, "SOURCE"},    {{"505"}, "F3"},
        {{"506"}, "PRICE"},             {{"507"}, "FORPROB"},          {{"508"}, "FORAMT"},
        {{"509"}, "CLOSEAMT"},          {{"510", "525"}, "STARTDATE"}, {{"511", "526"}, "CLOSEBY"},
        {{"512", "527"}, "CLOSEDDATE"}};
    for (const QStringList& f : records(u"LABELS")) {
        if (f.size() < 4)
            continue;
        // The first part stays the column name when no prefix fits it.
        QString name = f[0];
        for (const auto& [prefixes, column] : ids)
            for (const QString& p : prefixes)
                if (f[0].startsWith(p))
                    name = column;
        // The second part picks the table. A record of 521, 1, "&Cycle" and an empty fourth part
        // sets the caption of OPPROJ.CYCLE to "Cycle".
        const QString full = (f[1].startsWith(u'1') ? QStringLiteral("OPPROJ.") : QStringLiteral("OPMGR.")) + name;
        QString cap = QString(f[3]).remove(u'&');
        if (cap.isEmpty())
            cap = QString(f[2]).remove(u'&');
        const int r = field(full);
        // A caption that already begins with the new text is kept, so a longer one is not cut
        // short, and an empty label does not wipe out existing text.
        if (r > 0 && !text(r, "CAPTION").startsWith(cap))
            setCaption(r, full, cap);
    }
    def->close();
    return true;
}

bool GoldMineFieldMetaData::GetDuzuvovOdizFields()
{
    xb::SelectScope keep;
    TWRegistry registry;
    const QString key = prop(TWPublicObject(QStringLiteral("oApp")), u"cOptionsKey").toString();
    const QString file = registry.GetKey(Value(key), Value(QStringLiteral("DuzuvovOdizFile")), Value(QString()));
    QFile ini(file);
    // The INI file is optional: with no path in the registry or a file that cannot be opened, the
    // step counts as done.
    if (file.isEmpty() || !ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    QStringList sections;
    for (const QString& raw : QString::fromLocal8Bit(ini.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        const QString upper = line.toUpper();
        // Section names other than these two are taken as names of details. The brackets are
        // removed, so [Email] gives Email.
        if (line.startsWith(u'[') && !upper.startsWith(QLatin1String("[GOLDMINE]"))
            && !upper.startsWith(QLatin1String("[DUZUVOVODIZ]")))
            sections << QString(line).remove(u'[').remove(u']');
    }
    xb::WorkArea* tables = tableCursor();
    // Becomes the next free number for an old name, first from the count of XX tables and then
    // raised where needed.
    int number = 1;
    if (tables)
        for (int r = 1, n = tables->table()->recordCount(); r <= n; ++r)
            if (!tables->table()->isDeleted(r)
                && (tables->table()->value(r, u"RECTYPE").toString().trimmed()
                    + tables->table()->value(r, u"OBJECTNAME").toString().trimmed())
                       .toUpper()
                       .startsWith(QLatin1String("CXX")))
                ++number;
    // The detail tables number from XX2, so the count alone would hand out
    // an old name already in use: go on after the highest one.
    if (tables)
        for (int r = 1, n = tables->table()->recordCount(); r <= n; ++r) {
            const QString old = tables->table()->value(r, u"ALIAS1").toString().trimmed().toUpper();
            bool numeric = false;
            // With old names XX2, XX3 and XX7 the count gives 4, but 7 + 1 = 8 wins. A name whose
            // rest is not a number is ignored.
            const int used = old.startsWith(QLatin1String("XX")) ? old.mid(2).toInt(&numeric) : 0;
            if (numeric && !tables->table()->isDeleted(r))
                number = std::max(number, used + 1);
        }
    xb::WorkArea* counts = session().findAlias(u"CONTSUPP");
    xb::ObjectRef utility = xb::createObject("TWUtility", "twutility");
    static const char* const columns[] = {"TITLE", "EXT", "ADDRESS1", "ADDRESS2", "ZIP", "STATE", "COUNTRY",
                                          "LINKACCT", "ADDRESS3", "DEAR", "FAX", "MERGECODES", "LINKEDDOC", "CONTSUPREF"};
    for (const QString& section : sections) {
        QString table, oldName, detail;
        bool isNew = false;
        if (tables)
            for (int r = 1, n = tables->table()->recordCount(); r <= n && table.isEmpty(); ++r) {
                xb::Table& t = *tables->table();
                // A section whose name equals the caption of an existing XX table refines that
                // table, under the names it already has.
                const QString name = t.value(r, u"OBJECTNAME").toString().trimmed();
                if (!t.isDeleted(r) && name.toUpper().startsWith(QLatin1String("XX"))
                    && t.value(r, u"CAPTION").toString().trimmed().compare(section, Qt::CaseInsensitive) == 0) {
                    table = name;
                    oldName = t.value(r, u"ALIAS1").toString().trimmed();
                    detail = t.value(r, u"CAPTION").toString().trimmed();
                }
            }
        // Otherwise the detail is sought among the counted CONTACT values. Without a match there
        // are no records for it, and the section is skipped.
        if (table.isEmpty() && counts) {
            const QString wanted = section.left(20).toUpper();
            for (counts->goTop(); !counts->eof() && detail.isEmpty(); counts->skip(1))
                if (textAt(counts, u"CONTACT").left(20).toUpper().startsWith(wanted))
                    detail = textAt(counts, u"CONTACT");
            if (detail.isEmpty())
                continue;
            table = detailTable(utility.get(), section);
            // The number is used and then raised, so the next new table of this run gets another
            // old name.
            oldName = QStringLiteral("XX") + QString::number(number++);
            isNew = true;
        }
        if (table.isEmpty())
            continue;
        bool used = false;
        for (const char* c : columns) {
            const QString column = QString::fromLatin1(c);
            // The INI file calls CONTSUPREF by the word REFERENCE, so its keys are REFERENCELabel
            // and REFERENCEType, while TITLE uses TITLELabel and TITLEType.
            const QString word = column == QLatin1String("CONTSUPREF") ? QStringLiteral("REFERENCE") : column;
            const QString label = TWReadIni(file, Value(detail), Value(word + QStringLiteral("Label")), Value(QString()),
                                            Value::undefined())
                                      .toString()
                                      .trimmed();
            // The label decides whether a column is wanted: without one, or with one starting with
            // an asterisk, it is passed over.
            if (label.isEmpty() || label.startsWith(u'*'))
                continue;
            used = true;
            const QString typeText = TWReadIni(file, Value(detail), Value(word + QStringLiteral("Type")), Value(QString()),
                                               Value::undefined())
                                         .toString()
                                         .trimmed();
            // A letter followed by length and decimals: N10.2 gives N, 10 and 2, and C20 gives C,
            // 20 and 0. Without a type the column is a memo of length 4.
            QString type = QStringLiteral("M");
            double length = 4, decimals = 0;
            if (!typeText.isEmpty()) {
                type = typeText.left(1).toUpper();
                const QString size = typeText.mid(1);
                length = size.section(u'.', 0, 0).toDouble();
                decimals = size.contains(u'.') ? size.section(u'.', 1).toDouble() : 0;
            }
            const QString full = table + u'.' + column;
            Columns values{{QStringLiteral("CAPTION"), Value(label)},
                           {QStringLiteral("ALIASCAP"), Value(detail)},
                           {QStringLiteral("FIELDTYPE"), Value(type)},
                           {QStringLiteral("FIELDLEN"), Value(length)},
                           {QStringLiteral("FIELDDEC"), Value(decimals)}};
            // The column itself holds text, so a number is converted with val() and rounded for
            // output, and null is shown as 0. The input mask is made from the same length and
            // decimals.
            if (type == QLatin1String("N"))
                values += Columns{
                    {QStringLiteral("OUTPUTEXPR"),
                     Value(QStringLiteral("iif(isnull(%1), 0, round(val(%1), %2))").arg(full).arg(int(decimals)))},
                    {QStringLiteral("INPUTMASK"),
                     Value(xb::callMethod(utility.get(), u"NumericPicture", {Value(length), Value(decimals), Value(true)}))},
                    {QStringLiteral("CALCULATED"), Value(true)},
                    {QStringLiteral("CALCFIELDS"), Value(full)}};
            else if (type == QLatin1String("D"))
                values += Columns{{QStringLiteral("OUTPUTEXPR"), Value(cityDate(full, 1))},
                                  {QStringLiteral("CALCULATED"), Value(true)},
                                  {QStringLiteral("CALCFIELDS"), Value(full)}};
            // A field known already, for instance from the detail's notes, is overwritten in
            // place. Columns not named here, such as ALIAS1, are not part of this write.
            if (const int r = field(full); r > 0) {
                writeRecord(r, values, full);
                continue;
            }
            // Memo columns are neither sorted nor offered as value lists, but they can still be
            // filtered and reported.
            const bool listed = type != QLatin1String("M");
            addField(values
                     + Columns{{QStringLiteral("OBJECTNAME"), Value(full)},
                               {QStringLiteral("FIELDEXPR"), Value(full)},
                               {QStringLiteral("ALIAS"), Value(table)},
                               {QStringLiteral("VALUESMETH"), Value(detailsValue(full, detail))},
                               {QStringLiteral("ALLOWVALUE"), Value(listed)},
                               {QStringLiteral("SORTABLE"), Value(listed)},
                               {QStringLiteral("FILTERABLE"), Value(true)},
                               {QStringLiteral("REPORTABLE"), Value(true)},
                               {QStringLiteral("ALIAS1"), Value(oldName + u'.' + column)}});
        }
        if (isNew && used)
            m_lAddedCursors = true;
        // A table that existed before has its table row already; the rest of the loop is for new
        // ones.
        if (!isNew)
            continue;
        // Tables from the INI file are related to CONTACT1 only and carry no user text, in
        // contrast to those made from GoldMine's definitions.
        addDetailTable(table, oldName, detail, QString(), false);
        const QString city = table + QStringLiteral(".CITY");
        const Columns common{{QStringLiteral("ALIAS"), Value(table)}, {QStringLiteral("ALIASCAP"), Value(detail)},
                             {QStringLiteral("FILTERABLE"), Value(true)}, {QStringLiteral("REPORTABLE"), Value(true)}};
        // The date is again taken from characters 9 to 16 of CITY, so the field is calculated and
        // names CITY as its source.
        addField(common
                 + Columns{{QStringLiteral("OBJECTNAME"), Value(table + QStringLiteral(".DATE"))},
                           {QStringLiteral("FIELDEXPR"), Value(table + QStringLiteral(".DATE"))},
                           {QStringLiteral("CAPTION"), Value("Date")},
                           {QStringLiteral("FIELDTYPE"), Value("D")},
                           {QStringLiteral("FIELDLEN"), Value(8.0)},
                           {QStringLiteral("VALUESMETH"), Value(contSuppDateList(detail))},
                           {QStringLiteral("ALLOWVALUE"), Value(true)},
                           {QStringLiteral("SORTABLE"), Value(true)},
                           {QStringLiteral("CALCULATED"), Value(true)},
                           {QStringLiteral("CALCFIELDS"), Value(city)},
                           {QStringLiteral("OUTPUTEXPR"), Value(cityDate(city, 9))},
                           {QStringLiteral("ALIAS1"), Value(oldName + QStringLiteral(".DATE"))}});
        addField(common
                 + Columns{{QStringLiteral("OBJECTNAME"), Value(table + QStringLiteral(".NOTES"))},
                           {QStringLiteral("FIELDEXPR"), Value(table + QStringLiteral(".NOTES"))},
                           {QStringLiteral("CAPTION"), Value("Notes")},
                           {QStringLiteral("FIELDTYPE"), Value("M")},
                           {QStringLiteral("FIELDLEN"), Value(4.0)},
                           {QStringLiteral("ALIAS1"), Value(oldName + QStringLiteral(".NOTES"))}});
    }
    if (TWRMetaData* c = engineCollection(u"oCursorCollection"))
        c->m_Count = 0;
    return true;
}

bool GoldMineFieldMetaData::HandleQuoteWerks()
{
    xb::SelectScope keep;
    xb::WorkArea* a = area();
    if (!a)
        return true;
    TWRegistry registry;
    // The command that opens QuoteWerks files shows where the program lies. From "C:\QW\qw.exe"
    // the quotes and the file name are removed, which leaves C:\QW\docs.mdb as the default
    // database.
    QString fallback = registry.GetKey(Value(QStringLiteral("QuoteWerks\\shell\\open\\command")), Value(QString()),
                                       Value(QString()), Value(double(xb::reg::HKEY_CLASSES_ROOT)));
    if (!fallback.isEmpty()) {
        fallback.remove(u'"');
        fallback = fallback.left(fallback.lastIndexOf(u'\\') + 1) + QStringLiteral("docs.mdb");
    }
    const QString key = prop(TWPublicObject(QStringLiteral("oApp")), u"cOptionsKey").toString();
    // The program's own option comes first; the path found above only stands in when it is not
    // set.
    const QString database = registry.GetKey(Value(key), Value(QStringLiteral("QuoteWerksFile")), Value(fallback));
    static const QStringList quoteTables = {QStringLiteral("DOCUMENTHEADERS"), QStringLiteral("DOCUMENTITEMS")};
    auto isQuoteWerks = [](const QString& alias) {
        const QString upper = alias.toUpper();
        return upper.startsWith(quoteTables[0]) || upper.startsWith(quoteTables[1]);
    };
    xb::Table& t = *a->table();
    // Without a database its fields cannot be reported: they are marked so, and the table rows are
    // deleted. The field rows themselves stay in the dictionary.
    if (database.trimmed().isEmpty() || !QFile::exists(database)) {
        for (int r = 1, n = t.recordCount(); r <= n; ++r)
            if (!t.isDeleted(r) && isQuoteWerks(text(r, "ALIAS")))
                writeRecord(r, {{QStringLiteral("REPORTABLE"), Value(false)}}, text(r, "OBJECTNAME"));
        if (xb::WorkArea* tables = tableCursor()) {
            xb::Table& c = *tables->table();
            for (int r = 1, n = c.recordCount(); r <= n; ++r)
                if (!c.isDeleted(r) && isQuoteWerks(c.value(r, u"ALIAS").toString().trimmed()))
                    c.setDeleted(r, true);
        }
        // Makes GetCustomMetaData set the filters again, which is needed after deleting table rows
        // as well as after adding them.
        m_lAddedCursors = true;
        return true;
    }
    const int handle = xb::sql::connect(QStringLiteral("driver=Microsoft Access Driver (*.mdb);dbq=")
                                        + xb::sql::quoteConnectValue(database));
    xb::sql::Connection* connection = handle > 0 ? xb::sql::connectionOf(handle) : nullptr;
    // A database that is there but cannot be opened leaves the dictionary as it is and does not
    // fail the build.
    if (!connection)
        return true;
    for (const QString& table : quoteTables) {
        // The columns the database really has, in upper case. A field whose ALIAS1 begins with
        // "version" may be absent from it and is deleted from the dictionary if it is; other
        // fields are not checked.
        QSet<QString> listed;
        for (const xb::FieldDef& f : connection->columns(table))
            listed.insert(f.name.toUpper());
        for (int r = 1, n = t.recordCount(); r <= n; ++r) {
            const QString name = text(r, "OBJECTNAME");
            if (!t.isDeleted(r) && name.section(u'.', 0, 0).toUpper() == table
                && text(r, "ALIAS1").startsWith(QLatin1String("version"), Qt::CaseInsensitive)
                && !listed.contains(name.section(u'.', 1).toUpper()))
                t.setDeleted(r, true);
        }
    }
    xb::sql::disconnect(handle);
    m_Count = 0;
    return true;
}

Value GoldMineFieldMetaData::Item(const Value& tuIndex)
{
    // The normal lookup goes first. The slower search by old name is made only for a text starting
    // with XX that was not found, such as XX3.ZIP from an older report.
    const Value found = TWRMetaData::Item(tuIndex);
    if (!found.isNull() || !tuIndex.isText() || !tuIndex.toString().startsWith(QLatin1String("XX")))
        return found;
    return guarded("Item", Value::null(), [&] {
        xb::WorkArea* a = area();
        if (!a)
            return Value::null();
        xb::SelectScope keep;
        const QString wanted = tuIndex.toString();
        for (int r = 1, n = a->table()->recordCount(); r <= n; ++r) {
            if (a->table()->isDeleted(r) || text(r, "RECTYPE").toUpper() != QLatin1String("F"))
                continue;
            if (text(r, "ALIAS1") == wanted) {
                // The cursor is placed on the found record before GetObject is called, as that
                // call is not told the record.
                a->go(r);
                return handOut(GetObject());
            }
        }
        return Value::null();
    });
}

// --- saved reports --------------------------------------------------------------------------

QString GoldMineReplaceTableName(const QString& text, const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty())
        return text;
    // The one token-aware scanner: qualifiers outside quoted literals only.
    return xb::sql::replaceQualifier(text, oldName, newName);
}

QList<std::pair<QString, QString>> GoldMineRenamedTables(const QString& tableAlias)
{
    // Pairs of old and new name in record order. A missing cursor gives an empty list, so a repair
    // with it changes nothing.
    QList<std::pair<QString, QString>> out;
    xb::WorkArea* a = session().findAlias(tableAlias);
    if (!a)
        return out;
    xb::Table& t = *a->table();
    for (int r = 1, n = t.recordCount(); r <= n; ++r) {
        if (t.isDeleted(r) || t.value(r, u"RECTYPE").toString().trimmed().toUpper() != QLatin1String("C"))
            continue;
        const QString oldName = t.value(r, u"ALIAS1").toString().trimmed();
        if (!oldName.isEmpty())
            out.append({oldName, t.value(r, u"OBJECTNAME").toString().trimmed()});
    }
    return out;
}

namespace {

QString tableOf(const Value& name)
{
    // Cuts at the last dot: XX3.ZIP gives XX3. A name without a dot is returned whole, and a value
    // that is not text gives an empty name, which fits no old table.
    const QString text = name.isText() ? name.toString().trimmed() : QString();
    const int dot = int(text.lastIndexOf(u'.'));
    return dot < 0 ? text : text.left(dot);
}

// Rewrites the given columns of every row whose key column names the old table.
bool repairRows(xb::Array& rows, int keyColumn, const QList<int>& columns, const QString& oldName, const QString& newName)
{
    bool changed = false;
    const int width = rows.width();
    // An array too narrow to have the key column cannot name a table, so it is left as it is.
    if (keyColumn > width)
        return false;
    // A list of one dimension is read with a single index, one of two dimensions with row and
    // column; the same split is made when writing below.
    auto get = [&](int r, int c) { return rows.isTwoDimensional() ? rows.get(r, c) : rows.get(r); };
    for (int r = 1; r <= rows.rows(); ++r) {
        if (tableOf(get(r, keyColumn)).compare(oldName, Qt::CaseInsensitive) != 0)
            continue;
        // The key column decides whether a row is meant, but the name may also stand in other
        // columns of it. Columns beyond the width and values that are not text are passed over.
        for (int c : columns) {
            if (c > width || !get(r, c).isText())
                continue;
            const QString before = get(r, c).toString();
            const QString after = GoldMineReplaceTableName(before, oldName, newName);
            // Only a real difference is written and reported, so the caller can tell whether the
            // memo needs saving.
            if (after == before)
                continue;
            if (rows.isTwoDimensional())
                rows.set(r, c, Value(after));
            else
                rows.set(r, Value(after));
            changed = true;
        }
    }
    return changed;
}

// Whether some text of the saved field list holds XX.
bool namesXX(const xb::ArrayPtr& quick)
{
    if (!quick)
        return false;
    // A single index runs over rows times columns, which reaches each element of an array of two
    // dimensions too.
    for (int i = 1; i <= quick->rows() * quick->width(); ++i)
        if (quick->get(i).isText() && quick->get(i).toString().contains(QLatin1String("XX")))
            return true;
    return false;
}

} // namespace

bool GoldMineReportNamesXX(xb::WorkArea& reports)
{
    // A table without the column is treated like an empty memo: the report names no XX table.
    const Value v = reports.table()->fieldIndex(u"QUICKFLDS") < 0 ? Value() : reports.value(u"QUICKFLDS");
    if (v.isNull() || v.toString().isEmpty())
        return false;
    try {
        return namesXX(xb::restoreArrayFromMemo(reports, QStringLiteral("QUICKFLDS")));
    } catch (const xb::Error&) {
        return false; // not a saved array
    }
}

bool GoldMineRepairReportAliases(xb::WorkArea& reports, const QList<std::pair<QString, QString>>& renamed)
{
    // `key` is the column that names a row's table, `columns` those in which the name is replaced,
    // and `name` the array name read from the memo, under which it is saved again.
    struct Memo {
        const char* column;
        int key;
        QList<int> columns;
        xb::ArrayPtr rows;
        QString name;
        bool changed = false;
    };
    // The field list comes first because the check below looks at the first entry. In the filter,
    // column 3 names the table and columns 3, 5, 7 and 15 are rewritten.
    Memo memos[] = {{"QUICKFLDS", 1, {1}, nullptr, QString()},
                    {"SORTARRAY", 1, {1}, nullptr, QString()},
                    {"FILTER", 3, {3, 5, 7, 15}, nullptr, QString()}};
    for (Memo& m : memos) {
        const QString column = QString::fromLatin1(m.column);
        // Works on the record on which the caller has placed `reports`. An empty memo leaves
        // `rows` null, and the loops below skip it.
        const Value v = reports.value(column);
        if (v.isNull() || v.toString().isEmpty())
            continue;
        try {
            m.rows = xb::restoreArrayFromMemo(reports, column, &m.name);
        } catch (const xb::Error&) {
            m.rows = nullptr; // not a saved array: left as it is
        }
    }
    // A field list that does not name any XX table is left alone.
    if (!namesXX(memos[0].rows))
        return false;
    // The renaming is done in memory, and only a memo that changed is written back, so a report
    // without old names is not touched.
    bool any = false;
    for (const auto& [oldName, newName] : renamed)
        for (Memo& m : memos)
            if (m.rows && repairRows(*m.rows, m.key, m.columns, oldName, newName))
                m.changed = true;
    for (Memo& m : memos)
        if (m.changed) {
            xb::saveArrayToMemo(reports, QString::fromLatin1(m.column), m.name, *m.rows);
            any = true;
        }
    return any;
}

// --- the shipped dictionary -----------------------------------------------------------------

QString GoldMineWriteDictionary(const QString& sourceFile, const QString& table)
{
    // Opened before the table is made, so a missing source file returns an empty name and creates
    // nothing.
    QFile f(sourceFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString first;
    // Blank lines and lines starting with # are skipped until the header, whose tab-separated
    // names tell the columns of the lines after it.
    while (!in.atEnd() && (first.trimmed().isEmpty() || first.startsWith(u'#')))
        first = in.readLine();
    const QStringList header = first.split(u'\t');
    const QString alias = TWCreateMetaData(table);
    xb::WorkArea* a = session().findAlias(alias);
    if (!a)
        return QString();
    int id = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cells = line.split(u'\t');
        // Ids are counted over the rows used, padded to eight digits: the first is GM00000001, the
        // 42nd GM00000042. Comment lines do not use up a number.
        Columns row{{QStringLiteral("ID"), Value(QStringLiteral("GM%1").arg(++id, 8, 10, QLatin1Char('0')))}};
        for (int i = 0; i < header.size() && i < cells.size(); ++i) {
            const int fi = a->table()->fieldIndex(header[i].trimmed());
            // A header the table does not know and an empty cell are left out, so appendRow leaves
            // that column undefined instead of storing an empty text.
            if (fi < 0 || cells[i].isEmpty())
                continue;
            const char type = a->table()->fields()[fi].type;
            // Cells are converted by the type of the target column: a logical one is true for
            // exactly T, and text that is no number becomes 0 in a numeric one.
            if (type == 'L')
                row.append({header[i].trimmed(), Value(cells[i] == QLatin1String("T"))});
            else if (type == 'N' || type == 'I')
                row.append({header[i].trimmed(), Value(cells[i].toDouble())});
            else
                row.append({header[i].trimmed(), Value(cells[i])});
        }
        appendRow(a, row);
    }
    return alias;
}

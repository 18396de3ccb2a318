/*
 * Runs the selects behind reports and leaves the rows in a cursor of the caller's naming. The base
 * source loads and saves its settings through dictionary helpers that work on the current record
 * of an alias, and looks up the calling data engine's members on demand. The native source
 * rewrites table names in the statement, opens the tables and hands the finished statement to the
 * local SQL engine. The text source has no SQL step: it reads the file's layout from the
 * dictionary, converts lines to records and then applies the engine's filter. Selects clear
 * m_cErrorMessage first and report failure by returning false. They don't call Connect, so a
 * database container has to be open beforehand for its name to be put before a table.
 */
#include "twreports/twrdatasource.h"

#include "twreports/twrsqltext.h"

#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/os/paths.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/localsql.h"
#include "platform/table/database.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <algorithm>

XB_REGISTER_CLASS(TWRDataSource, "TWReports");
XB_REGISTER_CLASS(TWRDataSourceNative, "TWReports");
XB_REGISTER_CLASS(TWRDataSourceText, "TWReports");

using xb::Value;

namespace {

// The table is built on the first call and shared afterwards. It serves as the fallback of
// TWRText, which also fills the <Insert1> style marks.
const QHash<QString, QString>& englishTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("ERR_CAN_NOT_CREATE_CURSOR"), QStringLiteral("The query did not create a result.")},
        {QStringLiteral("ERR_FIELDS_OUT_OF_SYNC"),
         QStringLiteral("Some fields of this report no longer match the data dictionary and have been left out:\n<Insert1>")},
        {QStringLiteral("ERR_NO_RECORDS_FOUND"), QStringLiteral("No records were found.")},
        {QStringLiteral("ERR_OBJECT_NOT_IN_DD"), QStringLiteral("<Insert1> is not in the data dictionary.")},
        {QStringLiteral("ERR_QUERY_FAILED"), QStringLiteral("The query failed.")},
        {QStringLiteral("MSG_SELECTING"), QStringLiteral("Selecting records...")},
        {QStringLiteral("MSG_SELECT_STATUS"), QStringLiteral("<Insert1> selected")},
        {QStringLiteral("STR_RECORD"), QStringLiteral("record")},
        {QStringLiteral("MSG_PROCESSING"), QStringLiteral("Processing <Insert1>...")},
        {QStringLiteral("MSG_PROCESS_STATUS"), QStringLiteral("<Insert1> processed")},
        {QStringLiteral("STR_RESULTS"), QStringLiteral("results")},
        {QStringLiteral("ERR_INVALID_OUTPUT_EXPR"), QStringLiteral("The output expression of <Insert1> is not valid.")},
        {QStringLiteral("STR_RECORDS"), QStringLiteral("records")},
        {QStringLiteral("ERR_CANNOT_CONNECT_UNKNOWN"), QStringLiteral("The connection failed for an unknown reason.")},
        {QStringLiteral("ERR_CANT_CONNECT"), QStringLiteral("<Insert1> cannot connect to <Insert2>.")},
        {QStringLiteral("ERR_DB_NOT_STARTED"), QStringLiteral("The database server is not running.")},
        {QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>.")},
        {QStringLiteral("ERR_INVALID_DS_TYPE"), QStringLiteral("The type of the <Insert1> data source is not valid.")},
        {QStringLiteral("ERR_NO_DATABASE_SELECTED"), QStringLiteral("No database has been selected.")},
        {QStringLiteral("ERR_NO_DATASOURCE"), QStringLiteral("No driver has been given for the connection.")},
        {QStringLiteral("ERR_NO_DSN"), QStringLiteral("No data source name has been given for the connection.")},
        {QStringLiteral("ERR_ODBC_ERROR1"), QStringLiteral("The connection to the database failed:")},
        {QStringLiteral("ERR_ODBC_ERROR2"), QStringLiteral("Please check the connection to the database and try again.")},
        {QStringLiteral("ERR_ODBC_SQL1"), QStringLiteral("The database could not run the query:")},
        {QStringLiteral("ERR_UNKNOWN_RETURN_WEB_SERVICE"),
         QStringLiteral("The web service returned an answer of an unknown kind.")},
        {QStringLiteral("ERR_UNSPECIFIED_PROBLEM"), QStringLiteral("An unspecified problem occurred.")},
        {QStringLiteral("STR_SPECIFIED"), QStringLiteral("specified")},
    };
    return texts;
}

// A blank alias gives null without asking the session, so callers need just one null test.
xb::WorkArea* areaOf(const QString& alias)
{
    return alias.trimmed().isEmpty() ? nullptr : xb::currentSession().findAlias(alias.trimmed());
}

// A date of a text file in the given order ("MDY", "DMY", "YMD") and mark.
QDate dateFromText(const QString& text, const QString& order, const QString& mark)
{
    // Gives an invalid QDate for blank or unusable text. Callers test isValid and store an empty
    // date instead.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // Just the first character of the mark splits the text. With no mark the text stays in one
    // piece.
    QStringList parts = mark.isEmpty() ? QStringList{t} : t.split(mark.at(0));
    // Eight characters without a mark are cut as 4, 2 and 2, so "20240315" with the order YMD
    // becomes 2024, 03, 15.
    if (parts.size() == 1 && t.size() == 8 && mark.isEmpty())
        parts = {t.left(4), t.mid(4, 2), t.mid(6, 2)};
    if (parts.size() < 3)
        return QDate();
    int y = 0, m = 0, d = 0;
    const QString o = order.toUpper();
    // The last part is cut to the length of its number, which drops text that follows it. An order
    // other than DMY or YMD, a blank one included, is read as month, day, year.
    if (o == u"DMY") {
        d = parts[0].toInt(), m = parts[1].toInt(), y = parts[2].left(4).toInt();
    } else if (o == u"YMD") {
        y = parts[0].toInt(), m = parts[1].toInt(), d = parts[2].left(2).toInt();
    } else {
        m = parts[0].toInt(), d = parts[1].toInt(), y = parts[2].left(4).toInt();
    }
    // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
    if (y < 100)
        y += y < 50 ? 2000 : 1900;
    return QDate(y, m, d);
}

// One line of a delimited file: fields split at commas, text in double quotes.
QStringList splitDelimited(const QString& line)
{
    // For the line a,"b,""c""", the result is three fields: a, then b,"c" and then an empty one.
    // Quotes around a field are dropped, and spaces are kept.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quoted text stands for one quote character. The extra
                // step of i skips its second half, which would otherwise end the quoted part.
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it, so it is added here. An empty line therefore still
    // gives one empty field.
    out.append(cur);
    return out;
}

} // namespace

// An id that is in neither source of texts comes back as the id itself. At most three inserts are
// used, and the first one fills <Insert1>.
QString TWRText(const QString& id, const QStringList& inserts)
{
    QString s = TWLocalizedText(id, englishTexts().value(id, id));
    for (int i = 0; i < inserts.size() && i < 3; ++i)
        s.replace(QStringLiteral("<Insert%1>").arg(i + 1), inserts[i]);
    return s;
}

// An area standing at its end of file also gives an empty value, since there is no current record
// to read.
Value TWRDictValue(const QString& alias, const QString& column)
{
    xb::WorkArea* a = areaOf(alias);
    if (!a || a->eof() || a->table()->fieldIndex(column) < 0)
        return Value();
    return a->value(column);
}

// A value that isn't text gives an empty string; it is not converted.
QString TWRDictText(const QString& alias, const QString& column)
{
    const Value v = TWRDictValue(alias, column);
    return v.isText() ? v.toString().trimmed() : QString();
}

// Uses the same guards as TWRDictValue, so nothing is written at end of file. The caller gets no
// sign that a write was skipped.
void TWRDictReplace(const QString& alias, const QString& column, const Value& value)
{
    xb::WorkArea* a = areaOf(alias);
    if (!a || a->eof() || a->table()->fieldIndex(column) < 0)
        return;
    a->replace(column, value);
}

// A record size of 100 gives 18,000,000 rows. The lower bound of 1 prevents a division by zero,
// and the largest result, 1,800,000,000, still fits an int.
int TWRTextRowLimit(int recordSize) { return int(1800000000LL / qMax(1, recordSize)); }

// ---- TWRDataSource ----

TWRDataSource::TWRDataSource(QObject* parent) : TWRCustom(parent) {}

// The defaults for a source without its own version: selects fail, while Connect succeeds with
// nothing to do. The text source relies on this Connect.
bool TWRDataSource::SelectFromSingleTable(const QString&, const QString&, const QString&) { return false; }
bool TWRDataSource::Connect() { return true; }
void TWRDataSource::Disconnect() {}
bool TWRDataSource::SelectFromAnyTables(const QString&, const QString&) { return false; }

// m_cName is not read from the record, so it has to be set before this call to serve as the
// description when CAPTION is blank.
void TWRDataSource::GetDefaultProperties(const QString& tcMetaDataAlias)
{
    const Value db = TWRDictValue(tcMetaDataAlias, QStringLiteral("FIELDEXPR"));
    m_cDatabase = db.isText() ? db.toString() : QString();
    const QString caption = TWRDictText(tcMetaDataAlias, QStringLiteral("CAPTION"));
    m_cDescription = caption.isEmpty() ? m_cName : caption;
}

// Writes to the record that is current in the dictionary, so the caller must have placed it on
// this source's record.
void TWRDataSource::SaveDefaultProperties(const QString& tcMetaDataAlias)
{
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("ALIASCAP"), Value(m_cType));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("FIELDEXPR"), Value(m_cDatabase));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("HEADING"), Value(m_cName));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("CAPTION"), Value(m_cDescription));
}

QString TWRDataSource::Error(int tnError, const QString& tcMethod, int tnLine)
{
    // A statement the user cancelled is not an error to report.
    if (tnError == 1523)
        return xb::answer::Continue;
    return TWRCustom::Error(tnError, tcMethod, tnLine);
}

void TWRDataSource::ReleaseMembers()
{
    // Lets go of the engine before the base class releases its own members.
    m_oDataEngine = Value::null();
    TWRCustom::ReleaseMembers();
}

// No engine and an engine without the property both give null, so callers can test the type of the
// result and need no checks of their own.
Value TWRDataSource::engineMember(const QString& name) const
{
    QObject* engine = m_oDataEngine.isObject() ? m_oDataEngine.toObject() : nullptr;
    if (!engine || !xb::hasProperty(engine, name))
        return Value::null();
    return xb::getProperty(engine, name);
}

Value TWRDataSource::tableItem(const QString& name) const
{
    const Value coll = engineMember(QStringLiteral("oCursorCollection"));
    if (!coll.isObject() || !xb::hasMethod(coll.toObject(), u"Item"))
        return Value::null();
    const Value item = xb::callMethod(coll.toObject(), u"Item", {Value(name)});
    return item.isObject() ? item : Value::null();
}

// ---- TWRDataSourceNative ----

TWRDataSourceNative::TWRDataSourceNative(QObject* parent) : TWRDataSource(parent)
{
    m_lLocalData = true;
    m_cType = QStringLiteral("NATIVE");
}

bool TWRDataSourceNative::isContainer() const
{
    // Judged by the extension alone, in any case: "data/sales.dbc" is a container, while "data"
    // counts as a folder. The file need not exist.
    return !m_cDatabase.trimmed().isEmpty() && QFileInfo(m_cDatabase.trimmed()).suffix().toUpper() == u"DBC";
}

bool TWRDataSourceNative::lConnected() const
{
    // Worked out afresh from the open databases; the stored m_lConnected plays no part. Folder and
    // blank sources count as connected.
    return !isContainer() || xb::findDatabase(m_cDatabase.trimmed()) != nullptr;
}

bool TWRDataSourceNative::Connect()
{
    if (!isContainer())
        return true;
    const QString path = m_cDatabase.trimmed();
    // A container that is already open is not opened again, but it is still made the current
    // database.
    if (xb::DatabasePtr open = xb::findDatabase(path)) {
        xb::setCurrentDatabase(open->name());
        return true;
    }
    const QString resolved = xb::resolveExistingPath(path);
    if (resolved.isEmpty()) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {path});
        return false;
    }
    xb::captureError(m_cErrorMessage, [&] {
        xb::DatabasePtr db = xb::openDatabase(resolved);
        xb::setCurrentDatabase(db->name());
    });
    // Success is judged by whether the database is now open, under the path as given or as
    // resolved, and not by the outcome of the captured call.
    return xb::findDatabase(path) != nullptr || xb::findDatabase(resolved) != nullptr;
}

void TWRDataSourceNative::Disconnect()
{
    if (!isContainer() || !lConnected())
        return;
    // Closing a container closes the tables opened from it.
    xb::DatabasePtr db = xb::findDatabase(m_cDatabase.trimmed());
    if (!db)
        return;
    xb::DataSession& s = xb::currentSession();
    // Cursors are skipped, so query results stay open, and so are tables whose file does not
    // belong to this container.
    for (const auto& [alias, area] : s.usedAliases()) {
        xb::WorkArea* a = s.areaIfUsed(area);
        if (a && a->table() && !a->table()->isCursor() && db->tableOfFile(a->table()->path()))
            a->close();
    }
    // The name is copied first because db is empty after the reset, and the name is still needed
    // to make this database current before the close.
    const QString name = db->name();
    db.reset();
    xb::setCurrentDatabase(name);
    // The platform closes the current database.
    xb::closeDatabases();
}

bool TWRDataSourceNative::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    m_cSelect = tcSelect;
    m_cErrorMessage.clear();
    xb::DataSession& session = xb::currentSession();
    TWUtility* util = utility();
    const QList<TWRTableRef> refs = TWRTableRefs(tcSelect);
    // A name in quotes or brackets becomes a valid alias in the statement.
    const auto aliasOf = [&](const TWRTableRef& ref) {
        // Drops a database prefix: "sales!orders" gives "orders". Without the mark indexOf returns
        // -1, so the cut starts at 0 and keeps the whole name.
        QString stem = xb::fileStem(ref.name);
        stem = stem.mid(stem.indexOf(u'!') + 1);
        return ref.quoted ? util->GetValidName(Value(stem)) : stem;
    };
    QList<std::pair<TWRTableRef, QString>> quoted;
    for (const TWRTableRef& ref : refs)
        if (ref.quoted)
            quoted.append({ref, aliasOf(ref)});
    // Works on the untouched tcSelect, before the loop below starts changing names in the
    // statement.
    QString select = TWRReplaceSpans(tcSelect, quoted);

    for (const TWRTableRef& ref : refs) {
        const QString tableName = ref.name;
        QString alias = aliasOf(ref);
        // An alias has to start with a letter here: "2024sales" becomes "A2024sales". The
        // statement is changed along with it, or it would refer to an alias that is never opened.
        if (!alias.isEmpty() && !alias[0].isLetter()) {
            const QString fixed = u'A' + alias;
            select = TWRReplaceName(select, alias, fixed);
            alias = fixed;
        }
        // Where the table lives: its dictionary database decides.
        QString table = tableName;
        // The value is kept in a local so that the item stays alive while the raw pointer below is
        // in use.
        const Value itemRef = tableItem(tableName);
        if (QObject* item = itemRef.toObject()) {
            const QString db = xb::getProperty(item, u"cDatabase").toString().trimmed();
            // Free tables are looked for in the source's own folder, whatever path the name
            // carries: "c:\old\cust.dbf" keeps just "cust.dbf". Backslashes are turned first
            // because Qt splits paths at forward slashes.
            if (db.compare(QLatin1String("freetables"), Qt::CaseInsensitive) == 0)
                table = QDir(m_cDatabase.trimmed()).filePath(QFileInfo(QString(tableName).replace(u'\\', u'/')).fileName());
            else if (!db.isEmpty() && xb::findDatabase(db))
                table = db + u'!' + tableName;
        }
        // A plain table name of a source whose database is a folder is a
        // file of that folder.
        if (!table.contains(u'!') && QFileInfo(table).isRelative() && !m_cDatabase.trimmed().isEmpty()
            && !isContainer()) {
            // The name changes only if the file is found, with ".dbf" added when there is no
            // extension. Otherwise the plain name goes on to the steps below.
            QString inFolder = QDir(m_cDatabase.trimmed()).filePath(table);
            if (QFileInfo(inFolder).suffix().isEmpty())
                inFolder += QStringLiteral(".dbf");
            if (const QString found = xb::resolveExistingPath(inFolder); !found.isEmpty())
                table = found;
        }
        // An alias that is already open is used as it stands, which also covers a table named
        // twice in the statement.
        if (session.findAlias(alias))
            continue;
        const Value query = engineMember(QStringLiteral("oQuery"));
        // The engine's query object takes over the opening when it can. Its error message is
        // copied here, and a message that isn't empty stops the select below.
        if (query.isObject() && xb::hasMethod(query.toObject(), u"OpenCursor")) {
            if (!xb::callMethod(query.toObject(), u"OpenCursor", {Value(table)}).toBool()) {
                m_cErrorMessage = xb::getProperty(query.toObject(), u"cErrorMessage").toString();
                break;
            }
            continue;
        }
        // Without a query engine the table is opened here, shared and read-only.
        QString path = table.contains(u'!') ? table.mid(table.indexOf(u'!') + 1) : table;
        // In a folder source "data", "orders" becomes "data/orders.dbf". For a container the
        // folder is not added, and a relative name goes to resolveExistingPath as it is.
        if (QFileInfo(path).isRelative() && !m_cDatabase.trimmed().isEmpty() && !isContainer())
            path = QDir(m_cDatabase.trimmed()).filePath(path);
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".dbf");
        const QString resolved = xb::resolveExistingPath(path);
        if (resolved.isEmpty()) {
            m_cErrorMessage = TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {path});
            break;
        }
        try {
            xb::SelectScope keep;
            session.use(resolved, alias, 0, xb::OpenMode::ReadOnly);
        } catch (const xb::Error& e) {
            m_cErrorMessage = e.message();
            break;
        }
    }

    m_cShowPlan.clear();
    // Runs only if no table failed to open. The INTO CURSOR clause is added at the end, so
    // tcSelect has to come without one.
    if (m_cErrorMessage.isEmpty()) {
        xb::captureError(m_cErrorMessage, [&] {
            xb::sql::executeSelect(select + QStringLiteral(" INTO CURSOR ") + tcCursor + QStringLiteral(" READWRITE"),
                                   session);
        });
    }
    Q_UNUSED(tcAlias);
    // Both tests are needed: a cursor of this name may be left from an earlier run, so its
    // presence alone does not prove that this select worked.
    return session.findAlias(tcCursor) != nullptr && m_cErrorMessage.isEmpty();
}

bool TWRDataSourceNative::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    // The single-table version already opens the tables it finds in the statement and ignores its
    // alias argument, so it serves joins as well.
    return SelectFromSingleTable(tcSelect, QString(), tcCursor);
}

// ---- TWRDataSourceText ----

TWRDataSourceText::TWRDataSourceText(QObject* parent) : TWRDataSource(parent)
{
    m_cType = QStringLiteral("Text");
}

QString TWRDataSourceText::metaDataAlias() const
{
    const Value a = engineMember(QStringLiteral("cMetaDataAlias"));
    // Falls back to REPMETA when there is no engine or its alias is blank.
    return a.isText() && !a.toString().trimmed().isEmpty() ? a.toString().trimmed() : QStringLiteral("REPMETA");
}

// tcAlias names the table in the dictionary, and that record leads to the file. The statement in
// tcSelect is stored but not run, so all the fields of the layout are delivered.
bool TWRDataSourceText::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    m_cSelect = tcSelect;
    m_cErrorMessage.clear();
    xb::DataSession& session = xb::currentSession();
    xb::WorkArea* meta = session.findAlias(metaDataAlias());
    if (!meta) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {metaDataAlias()});
        return false;
    }
    const QString table = tcAlias.trimmed();
    // Keeps the date format beside the column definition, since FieldDef is built without it.
    struct FieldRecord {
        int order;
        xb::FieldDef def;
        QString dateOrder, dateMark;
    };
    QList<FieldRecord> fields;
    QString userText;
    {
        xb::SelectScope keep;
        // The scan moves the dictionary's record pointer, while helpers such as TWRDictValue read
        // the current record. The position is therefore put back afterwards, unless it was outside
        // 1 to the record count.
        const int saved = meta->recNo();
        meta->scan([&] {
            const QString type = meta->value(u"RECTYPE").toString().trimmed().toUpper();
            const QString name = meta->value(u"OBJECTNAME").toString().trimmed();
            // The table's own record holds the file name in the first line of USER and the file
            // kind in the second. Field records use the same two lines for the date order and the
            // date mark.
            if (type == u"C" && name.compare(table, Qt::CaseInsensitive) == 0) {
                userText = meta->value(u"USER").toString();
            } else if (type == u"F" && meta->value(u"ALIAS").toString().trimmed().compare(table, Qt::CaseInsensitive) == 0) {
                FieldRecord f;
                f.order = int(meta->value(u"ORDER").toInt());
                // "orders.amount" becomes "amount", and a name without a dot is kept whole.
                const QString fieldName = name.mid(name.indexOf(u'.') + 1);
                const QString ftype = meta->value(u"FIELDTYPE").toString().trimmed().toUpper();
                f.def = xb::FieldDef(fieldName, ftype.isEmpty() ? 'C' : ftype.at(0).toLatin1(),
                                     int(meta->value(u"FIELDLEN").toInt()), int(meta->value(u"FIELDDEC").toInt()));
                const QStringList user = meta->value(u"USER").toString().split(u'\n');
                f.dateOrder = user.value(0).trimmed();
                f.dateMark = user.value(1).trimmed();
                fields.append(f);
            }
            return true;
        });
        if (saved >= 1 && saved <= meta->table()->recordCount())
            meta->go(saved);
    }
    // Columns follow ORDER because the file's cells are matched by position. The stable sort keeps
    // fields with equal numbers in dictionary order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    const QStringList user = userText.split(u'\n');
    QString file = user.value(0).trimmed();
    // A blank kind means delimited. Further down just "sdf" is told apart, so other kinds are
    // split at commas too.
    const QString kind = user.value(1).trimmed().isEmpty() ? QStringLiteral("delimited") : user.value(1).trimmed();
    // The source's folder replaces the stored one: with "data" set, "c:\in\orders.txt" is read
    // from "data/orders.txt".
    if (!m_cDatabase.trimmed().isEmpty())
        file = QDir(m_cDatabase.trimmed()).filePath(QFileInfo(QString(file).replace(u'\\', u'/')).fileName());
    const QString resolved = file.isEmpty() ? QString() : xb::resolveExistingPath(file);
    // A table without field records stops here as well, since there would be no columns to build.
    if (resolved.isEmpty() || fields.isEmpty()) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {file});
        return false;
    }

    QList<xb::FieldDef> defs;
    // Built from the sorted list, so fields[i] and column i of the cursor describe the same field.
    // The date conversion below depends on that.
    for (const FieldRecord& f : fields)
        defs.append(f.def);
    xb::TablePtr out;
    // The cursor is not attached to the session until the file has been read, so a failure on the
    // way leaves an open cursor of the same name in place.
    if (!xb::captureError(m_cErrorMessage, [&] {
            out = xb::Table::createCursor(tcCursor.toUpper(), defs);
        }))
        return false;
    const int limit = TWRTextRowLimit(out->structure().recordLength);
    QFile in(resolved);
    if (!in.open(QIODevice::ReadOnly)) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_FILE_NOT_FOUND"), {file});
        return false;
    }
    QTextStream ts(&in);
    const bool sdf = kind.compare(QLatin1String("sdf"), Qt::CaseInsensitive) == 0;
    // Reading ends at the end of the file or at the row limit, and the rows read so far are kept.
    while (!ts.atEnd() && out->recordCount() < limit) {
        const QString line = ts.readLine();
        if (line.trimmed().isEmpty())
            continue;
        QStringList cells;
        if (sdf) {
            int pos = 0;
            // Fixed columns are cut by width: widths of 5 and 3 take characters 0 to 4 and 5 to 7.
            // A short line gives empty cells for what is missing.
            for (const xb::FieldDef& d : out->fields()) {
                cells.append(line.mid(pos, d.width));
                pos += d.width;
            }
        } else {
            cells = splitDelimited(line);
        }
        QList<Value> values;
        for (int i = 0; i < out->fieldCount(); ++i) {
            // A line with too few cells gives empty text for the rest, and surplus cells are
            // ignored.
            const QString cell = cells.value(i);
            const xb::FieldDef& d = out->fields()[i];
            Value v;
            switch (d.type) {
            case 'D': {
                const QDate date = dateFromText(cell, fields[i].dateOrder, fields[i].dateMark);
                v = date.isValid() ? Value(date) : Value::emptyDate();
                break;
            }
            case 'T': {
                // The part before the first space is the date and the next part the time. A time
                // that can't be read becomes midnight, while an invalid date empties the whole
                // value.
                const QDate date = dateFromText(cell.section(u' ', 0, 0), fields[i].dateOrder, fields[i].dateMark);
                const QTime time = QTime::fromString(cell.section(u' ', 1, 1).trimmed(), QStringLiteral("H:mm:ss"));
                v = date.isValid() ? Value(QDateTime(date, time.isValid() ? time : QTime(0, 0))) : Value::emptyDateTime();
                break;
            }
            case 'N': case 'F': case 'I': case 'B': case 'Y':
                // Text that is not a number becomes 0, as does a blank cell.
                v = Value(cell.trimmed().toDouble(), xb::Type::Numeric);
                break;
            case 'L':
                // True for text starting with T or Y in either case; other text, a blank cell
                // included, is false.
                v = Value(cell.trimmed().toUpper().startsWith(u'T') || cell.trimmed().toUpper().startsWith(u'Y'));
                break;
            default:
                v = Value(cell);
            }
            // Integer columns lose their decimals, so 7.9 is stored as 7.
            if (d.type == 'I')
                v = Value(int(v.toDouble()));
            values.append(v);
        }
        // One record that can't be added ends the whole select.
        if (!xb::captureError(m_cErrorMessage, [&] {
                out->append(values);
            }))
            return false;
    }
    // Only the rows that pass the query engine's filter stay.
    const Value query = engineMember(QStringLiteral("oQuery"));
    const QString filter = query.isObject() && xb::hasProperty(query.toObject(), u"cFilter")
                               ? xb::getProperty(query.toObject(), u"cFilter").toString().trimmed()
                               : QString();
    {
        xb::WorkArea* existing = session.findAlias(tcCursor);
        // Takes over the area of an open cursor with this name, if there is one, so that the alias
        // isn't held by two areas.
        const int area = session.attach(out, tcCursor, existing ? existing->number() : 0);
        session.select(area);
        if (!filter.isEmpty()) {
            // The filter is evaluated against the attached work area, so the full cursor has to be
            // in place first. Matching rows are copied to a second cursor with the same columns,
            // which then takes its area.
            xb::TablePtr kept = xb::Table::createCursor(tcCursor.toUpper(), defs);
            xb::WorkArea& a = session.area(area);
            try {
                a.scan(
                    [&] {
                        kept->appendRecord(out->record(a.recNo()));
                        return true;
                    },
                    filter);
            } catch (const xb::Error& e) {
                // A filter that fails closes the area, so the unfiltered rows are not left behind
                // as if they were the result.
                a.close();
                m_cErrorMessage = e.message();
                return false;
            }
            session.attach(kept, tcCursor, area);
            session.select(area);
        }
    }
    return true;
}

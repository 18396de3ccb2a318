/*
 * Drives the Crystal Reports runtime through its automation objects, by member name, to list a
 * report's fields or to output it. Both paths create the runtime object once, open the report file
 * and log its tables on before they use the query. Printing then merges the filter and sort order
 * into that query and sends the report to a file, a printer or a viewer. Runtime calls made while
 * opening and printing run inside numbered guard steps, and m_cErrorMessage is the shared state
 * that tells whether a run succeeded.
 */
#include "twreports/twrcrystal.h"

#include "platform/lang/variables.h"
#include "platform/os/automation.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/report/printers.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "twcommon/twregistry.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QDate>
#include <QPrinterInfo>
#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWReportCrystal, "TWRCrystal");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Null for anything that is not an object, so nested lookups such as member(member(report,
// "Database"), "Tables") pass a missing link on as null.
Value member(const Value& o, const char* name)
{
    QObject* obj = o.toObject();
    return obj ? xb::getProperty(obj, QString::fromLatin1(name)) : Value::null();
}

Value call(const Value& o, const char* name, const QList<Value>& args = {})
{
    QObject* obj = o.toObject();
    return obj ? xb::callMethod(obj, QString::fromLatin1(name), args) : Value::null();
}

void set(const Value& o, const char* name, const Value& v)
{
    if (QObject* obj = o.toObject())
        xb::setProperty(obj, QString::fromLatin1(name), v);
}

// A value that is not text, null included, counts as empty, so callers need only test isEmpty().
QString text(const Value& v) { return v.isText() ? v.toString() : QString(); }

} // namespace

// For example "SELECT a FROM t", a line break and "ORDER BY a", with filter "x=1" and sort "b",
// becomes three lines: "SELECT a FROM t", "WHERE x=1" and "ORDER BY b".
QString TWCrystalMergeQuery(const QString& query, const QString& filter, const QString& sort)
{
    if (query.isEmpty() || (filter.isEmpty() && sort.isEmpty()))
        return query;
    const bool whereLine = query.contains(CrLf + QStringLiteral("WHERE") + CrLf, Qt::CaseInsensitive);
    const QString filterClause = filter.isEmpty() ? QString() : (whereLine ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + filter;
    const qsizetype orderBy = query.indexOf(QLatin1String("ORDER BY"), 0, Qt::CaseInsensitive);
    // With no ORDER BY to respect, both clauses simply go at the end, each on its own line.
    if (orderBy < 0) {
        QString out = query + CrLf;
        if (!filterClause.isEmpty())
            out += filterClause;
        if (!sort.isEmpty())
            out += (filterClause.isEmpty() ? QString() : CrLf) + QStringLiteral("ORDER BY ") + sort;
        return out;
    }
    QString out = query;
    qsizetype at = orderBy;
    if (!filterClause.isEmpty()) {
        out.insert(orderBy, filterClause + CrLf);
        // The insertion moved ORDER BY along by the clause and the two characters of its line
        // break; the sort step below needs the new position.
        at = orderBy + filterClause.size() + 2;
    }
    if (!sort.isEmpty())
        out = out.left(at + 8 + 1) + sort;
    return out;
}

// For example "SELECT `t`.`a`, `t`.`b` FROM `t`" gives "t.a" and "t.b".
QStringList TWCrystalQueryFields(const QString& query)
{
    const qsizetype select = query.indexOf(QLatin1String("SELECT"), 0, Qt::CaseInsensitive);
    const qsizetype from = query.indexOf(QLatin1String("FROM"), 0, Qt::CaseInsensitive);
    // The second test also covers a missing FROM: its position is then -1, which is below select +
    // 6.
    if (select < 0 || from < select + 6)
        return {};
    QString list = query.mid(select + 6, from - select - 6);
    list.remove(u'`');
    list.remove(u'\r');
    list.remove(u'\n');
    QStringList out;
    for (const QString& piece : list.split(u','))
        out << piece.trimmed();
    return out;
}

TWReportCrystal::TWReportCrystal(QObject* parent) : TWReport(parent)
{
    m_cReportOptionPageClass = QStringLiteral("TWRPages");
    m_cReportOptionPageLibrary = QStringLiteral("TWReports");
}

// The configured id comes first, then the versioned ones from newest to oldest; an id that is
// configured already is not listed twice, whatever its case.
QStringList TWReportCrystal::progIds() const
{
    QStringList ids{m_cCrystalProgID};
    for (const char* id : {"CrystalRuntime.Application.10", "CrystalRuntime.Application.9", "CrystalRuntime.Application.8.5"})
        if (!ids.contains(QString::fromLatin1(id), Qt::CaseInsensitive))
            ids << QString::fromLatin1(id);
    return ids;
}

bool TWReportCrystal::GetCrystalObject()
{
    // The runtime object is created once and reused until ReleaseMembers drops it.
    if (m_oCrystal.toObject())
        return true;
    TWRegistry own{Value(double(xb::reg::HKEY_CLASSES_ROOT))};
    QObject* registry = TWPublicObject(QStringLiteral("oRegistry"));
    for (const QString& id : progIds()) {
        // The loop walks its own list, so the property can change here; after a success it names
        // the server in use.
        m_cCrystalProgID = id;
        const bool installed = registry
            ? xb::callMethod(registry, u"IsKey", {Value(id), Value(double(xb::reg::HKEY_CLASSES_ROOT))}).toBool()
            : own.IsKey(Value(id));
        if (!installed)
            continue;
        const xb::ObjectRef o = xb::createAutomationObject(id);
        if (o)
            m_oCrystal = Value(o);
        // The first registered id decides: the search ends here whether or not its server could be
        // created.
        break;
    }
    if (!m_oCrystal.toObject())
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CR_NOT_INSTALLED"),
                                          QStringLiteral("The Crystal Reports runtime is not installed."));
    return m_oCrystal.toObject() != nullptr;
}

// Each report table is looked up by name among the data engine's cursors, whose cDatabase leads to
// the database and so to the data source that supplies the logon.
void TWReportCrystal::ConnectToDatabase(const Value& toReport, const Value& toDataEngine)
{
    const Value tables = member(member(toReport, "Database"), "Tables");
    const int count = member(tables, "Count").toInt();
    const Value cursors = member(toDataEngine, "oCursorCollection");
    const Value databases = member(toDataEngine, "oDatabaseCollection");
    for (int i = 1; i <= count; ++i) {
        const Value table = call(tables, "Item", {Value(i)});
        const Value cursor = call(cursors, "Item", {member(table, "Name")});
        if (!cursor.toObject())
            continue; // a table the dictionary does not know keeps its stored logon
        const Value database = call(databases, "Item", {member(cursor, "cDatabase")});
        const Value source = member(database, "oDataSource");
        QString dsn, user, password;
        // User and password are taken only together with a text cDSN; for any other source all
        // three stay empty.
        if (QObject* s = source.toObject(); s && xb::hasProperty(s, u"cDSN") && xb::getProperty(s, u"cDSN").isText()) {
            dsn = text(xb::getProperty(s, u"cDSN"));
            user = text(member(source, "cUserName"));
            password = text(member(source, "cPassword"));
        }
        const QString sourceDatabase = text(member(source, "cDatabase"));
        // These tables get a location only and no logon: the cursor's own path if it has one, else
        // the source's database.
        if (member(table, "DatabaseType").toInt() == 1) {
            const QString path = text(member(cursor, "cCursorPath"));
            set(table, "Location", Value(path.isEmpty() ? sourceDatabase : path));
            continue;
        }
        const QString location = text(member(table, "Location"));
        const QString logOnDatabase = text(member(table, "LogOnDatabaseName"));
        // Moves a qualified name to the current database: with "old" stored in the report and
        // "new" in the source, "old.dbo.t" becomes "new.dbo.t". A location without that prefix is
        // left alone.
        if (!logOnDatabase.isEmpty() && location.startsWith(logOnDatabase + u'.'))
            set(table, "Location", Value(sourceDatabase + location.mid(location.indexOf(u'.'))));
        const QString logOnServer = text(member(table, "LogOnServerName"));
        QString server;
        // The order of the cases matters. An ODBC table without a DSN keeps the server stored in
        // the report; a stored server containing a backslash is replaced by the source's database;
        // otherwise the DSN is used, or cServer when there is none.
        if (text(member(table, "DllName")).contains(QLatin1String("ODBC"), Qt::CaseInsensitive) && dsn.isEmpty())
            server = logOnServer;
        else if (logOnServer.contains(u'\\'))
            server = sourceDatabase;
        else if (dsn.isEmpty())
            server = text(member(source, "cServer"));
        else
            server = dsn;
        call(table, "SetLogOnInfo", {Value(server), Value(sourceDatabase), Value(user), Value(password)});
    }
}

Value TWReportCrystal::openReport(const Value& dataEngine)
{
    Value report = Value::null();
    // Made absolute so that the file is found whatever the runtime's own working directory is.
    const QString file = xb::resolvePath(m_cReportFileName);
    guard(QStringLiteral("PrintReport"), 1, [&] {
        report = call(m_oCrystal, "OpenReport", {Value(QFileInfo(file).absoluteFilePath())});
    });
    if (!report.toObject())
        return Value::null();
    guard(QStringLiteral("PrintReport"), 2, [&] { ConnectToDatabase(report, dataEngine); });
    return report;
}

// A property text with this marker takes precedence over the file's query and is returned whole,
// marker included; TWCrystalQueryFields looks for SELECT beyond it.
QString TWReportCrystal::queryText(const Value& report)
{
    if (m_cReportProp.startsWith(QLatin1String("*:TWREPORTS CRYSTALQUERY"), Qt::CaseInsensitive))
        return m_cReportProp;
    return text(member(report, "SQLQueryString"));
}

void TWReportCrystal::GetFieldsCollection(const Value& toReportEngine)
{
    CheckUtility();
    if (!GetCrystalObject())
        return;
    // Here the data engine is the report engine's oData, whereas PrintReport takes it from the
    // running program's loDataEngine variable.
    const Value report = openReport(member(toReportEngine, "oData"));
    if (!report.toObject())
        return;
    const QString query = queryText(report);
    if (query.isEmpty())
        return;
    const QStringList fields = TWCrystalQueryFields(query);
    for (int i = 0; i < int(fields.size()); ++i)
        AddField(toReportEngine, fields[i], i + 1);
}

// The name is tried as the query writes it, then without double quotes, so "t"."a" is also found
// as t.a. The spelling that matched becomes the new column's key.
void TWReportCrystal::AddField(const Value& toReportEngine, const QString& tcField, int tnOrder)
{
    const Value dictionary = member(member(toReportEngine, "oData"), "oFieldsCollection");
    QString name = tcField;
    Value field = call(dictionary, "Item", {Value(name)});
    if (!field.toObject()) {
        name.remove(u'"');
        field = call(dictionary, "Item", {Value(name)});
    }
    // A field the dictionary lacks is left out but its number is not reused: if the third of four
    // is unknown, the columns have nOrder 1, 2 and 4.
    if (!field.toObject() || !m_oFieldsCollection.toObject())
        return;
    const Value column = call(m_oFieldsCollection, "AddItem", {Value(name)});
    if (!column.toObject())
        return;
    // The copy comes first; the two properties set after it must replace whatever the dictionary's
    // field brought along.
    if (TWUtility* u = utility())
        u->CopyProperties(field, column);
    set(column, "oCollection", Value::null()); // the column never writes itself back
    set(column, "nOrder", Value(tnOrder));
}

QString TWReportCrystal::Error(int tnError, const QString& tcMethod, int tnLine)
{
    if (tnError == 1429) {
        // The runtime's exception: its description, then its number.
        const xb::ErrorInfo info = xb::lastErrorFor(tnError);
        // The error's parameter is preferred and its message is the fallback. With description
        // "Bad file" and number 5 the text ends in "Bad file (5)".
        const QString description = !info.parameter.isNull() && !info.parameter.toString().isEmpty()
            ? info.parameter.toString()
            : info.message.toString();
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CR_ERROR"), QStringLiteral("Crystal Reports reported an error:"))
            + CrLf + CrLf + description + QStringLiteral(" (") + QString::number(info.number.toInt()) + u')';
        // Execution goes on after the failed call; the message just stored is what makes
        // PrintReport return false.
        return xb::answer::Continue;
    }
    if (tnError == 1440) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CR_GPF"),
                                          QStringLiteral("Crystal Reports stopped because of an unexpected failure."));
        return xb::answer::Continue;
    }
    return TWReport::Error(tnError, tcMethod, tnLine);
}

bool TWReportCrystal::PrintReport()
{
    if (!GetCrystalObject())
        return false;
    // The run's data engine, as the report engine binds it while it runs.
    const Value* bound = xb::findDynamicVariable(u"loDataEngine");
    const Value report = openReport(bound ? *bound : Value::null());
    if (!report.toObject())
        return false;
    // Data saved in the file would otherwise be shown instead of rows read for this run, so it
    // goes before the query is changed.
    guard(QStringLiteral("PrintReport"), 3, [&] {
        if (member(report, "HasSavedData").toBool())
            call(report, "DiscardSavedData");
    });
    const QString query = queryText(report);
    // Without a filter or sort order the report's query is not written at all.
    if (!query.isEmpty() && (!m_cFilter.isEmpty() || !m_cSortExpr.isEmpty()))
        guard(QStringLiteral("PrintReport"), 4,
              [&] { set(report, "SQLQueryString", Value(TWCrystalMergeQuery(query, m_cFilter, m_cSortExpr))); });
    guard(QStringLiteral("PrintReport"), 5, [&] {
        set(report, "ReportTitle", Value(m_cHeader));
        // The print date is set only when it differs from today, the date the runtime uses by
        // itself.
        if (m_dReportDate.isDate() && m_dReportDate.toDate() != QDate::currentDate())
            set(report, "PrintDate", m_dReportDate);
    });
    // Compared trimmed and in upper case; a value other than the three below produces no output
    // and no message.
    const QString output = m_cOutput.trimmed().toUpper();
    if (output == u"FILE") {
        guard(QStringLiteral("PrintReport"), 6, [&] {
            const Value options = member(report, "ExportOptions");
            set(options, "DestinationType", Value(1));
            set(options, "FormatType", Value(m_cOutputFileType.trimmed().toInt()));
            // The same name goes into all three properties, so the chosen format finds it
            // whichever one it reads.
            for (const char* name : {"DiskFileName", "HTMLFileName", "XMLFileName"})
                set(options, name, Value(m_cOutputFileName));
            // False keeps the runtime from prompting for the export options set above.
            call(report, "Export", {Value(false)});
        });
    } else if (output == u"PRINTER") {
        // The report is directed to the program's printer (the one chosen in
        // Print setup, else the default), printed, and directed to the
        // system's default again.
        const QString standard = QPrinterInfo::defaultPrinterName();
        const QString chosen = xb::report::currentPrinter();
        const QString printer = chosen.isEmpty() ? standard : chosen;
        guard(QStringLiteral("PrintReport"), 7, [&] {
            call(report, "SelectPrinter", {Value(QString()), Value(printer), Value(QString())});
            // The arguments are the prompt, one copy, collated, and the first and last page.
            call(report, "PrintOut", {Value(m_lUsePrinterPrompt), Value(1), Value(true), Value(m_nStartPage), Value(m_nEndPage)});
            call(report, "SelectPrinter", {Value(QString()), Value(standard), Value(QString())});
        });
    } else if (output == u"PREVIEW") {
        // The viewer control is Crystal Reports' own: without it there is
        // nothing to show the report in.
        const xb::ObjectRef viewer = xb::createAutomationObject(QStringLiteral("CrystalReports.CRViewer"));
        if (!viewer) {
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CR_NOT_INSTALLED"),
                                              QStringLiteral("The Crystal Reports runtime is not installed."));
        } else {
            guard(QStringLiteral("PrintReport"), 8, [&] {
                const Value v(viewer);
                set(v, "EnableExportButton", Value(true));
                set(v, "ReportSource", report);
                set(v, "EnableCloseButton", Value(m_lWindowShowCloseBtn));
                set(v, "EnableGroupTree", Value(m_lWindowShowGroupTree));
                set(v, "EnableSearchControl", Value(m_lWindowShowSearchBtn));
                // Comes last, since the viewer needs its report source and button settings before
                // it loads the report.
                call(v, "ViewReport");
            });
        }
    }
    // The guarded steps return nothing that is checked here, so success means that no message is
    // stored.
    return m_cErrorMessage.isEmpty();
}

void TWReportCrystal::ReleaseMembers()
{
    // The runtime reference is dropped before the base class clears its own members; a later
    // GetCrystalObject would create the object again.
    m_oCrystal = Value::null();
    TWReport::ReleaseMembers();
}

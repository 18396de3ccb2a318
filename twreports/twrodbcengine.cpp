/*
 * Runs a report's SELECTs on ODBC data and turns a failure into text in m_cErrorMessage. The data
 * engine goes from a table's alias to its dictionary item, on to that item's database and its data
 * source, then connects the source and sends the statement on its handle into a local cursor.
 * ExecuteSQLSelect wraps the base class's run and reads the error rows once that has failed. The
 * query engine does no such lookup: its nHandle has to be set before GetValues fetches a field and
 * groups its values with local SELECTs.
 */
#include "twreports/twrodbcengine.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrmeta.h"
#include "twreports/twrodbcsource.h"
#include "twreports/twrscriptguard.h"

#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"

#include "libs/twerrorlog.h"
#include "programs/executesqlselect.h"
#include "twquery/twqueryengine.h"
#include "libs/twerrormgr.h"
#include "twcommon/twbase.h"
#include "twcommon/twscripthost.h"
#include "twcommon/twutility.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"

#include "libs/twapplic.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

using xb::Value;

XB_REGISTER_CLASS(ODBCDataEngine, "TWRODBC");

namespace {
const QString CrCr = QStringLiteral("\r\r");

} // namespace

// Shared by HandleSQLError and the branch for a report's own SQL, so both show the reason in one
// form: a blank line, a tab, then the text.
QString TWRSQLSelectProblemText(const QString& tcReason)
{
    return QStringLiteral("There is a problem with the SQL SELECT statement for this report. The error message from "
                          "the database engine is:")
           + CrCr + u'\t' + tcReason;
}

ODBCDataEngine::ODBCDataEngine(QObject* parent) : TWDataEngine(parent), m_aErrorInfo(xb::Array::make(1))
{
    // These two texts must match the XB_REGISTER_CLASS entry of ODBCQueryEngine further down; the
    // compiler cannot check a class named by text.
    m_cQueryClass = QStringLiteral("ODBCQueryEngine");
    m_cQueryClassLibrary = QStringLiteral("TWRODBC");
}

void ODBCDataEngine::HandleSQLError(const QString& tcSelect, const QString& tcReason)
{
    m_cErrorMessage = TWRSQLSelectProblemText(tcReason) + CrCr + tcSelect;
}

bool ODBCDataEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    // Cleared first, so that a text found after the base class's run comes from this run. The test
    // for a lower layer's message relies on it.
    m_cErrorMessage.clear();
    const bool ok = TWDataEngine::ExecuteSQLSelect(tcSelect, tcCursor);
    if (ok) {
        if (m_lCorrectBadData)
            CleanData();
        return ok;
    }
    if (!m_lErrorOccurred || !m_cErrorMessage.isEmpty())
        return ok; // no error, or a lower layer said what went wrong
    if (!m_lQuiet)
        ShowStatus(Value(QString()));
    const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
    m_aErrorInfo = xb::sql::errorArray();
    const QString reason = TWRODBCErrorReason(rows);
    // Without error rows the state is "0", which TWRIsConnectionState does not take for a
    // connection problem, so one of the statement texts is used.
    const QString state = rows.isEmpty() ? QStringLiteral("0") : rows.last().sqlState;
    if (TWRIsConnectionState(state))
        m_cErrorMessage = QStringLiteral("There seems to be a problem with the connection to the database engine. The "
                                         "error message from the database engine is:")
                          + CrCr + u'\t' + reason + CrCr
                          + QStringLiteral("Please ensure the database engine is running correctly and that you can "
                                           "connect to it; contact your System Administrator for details.");
    else if (!m_cSQLSelect.isEmpty())
        m_cErrorMessage = TWRSQLSelectProblemText(reason);
    else
        HandleSQLError(tcSelect, reason);
    return ok;
}

// Each step needs the one before: alias to dictionary item, cDatabase to database object, then its
// m_oDataSource. The source is returned as found, not connected; GetHandleForTable does that.
QObject* ODBCDataEngine::sourceOfTable(const QString& tcAlias, Value& table)
{
    TWRCursorMetaData* t = tables();
    table = t ? t->Item(Value(tcAlias)) : Value::null();
    QObject* item = table.toObject();
    if (!item) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {tcAlias});
        return nullptr;
    }
    const QString dbName = textProperty(item, "cDatabase").trimmed();
    TWRDatabaseCollection* dbs = databases();
    auto* db = dbs ? qobject_cast<TWRDatabase*>(dbs->Item(Value(dbName)).toObject()) : nullptr;
    if (!db) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {dbName});
        return nullptr;
    }
    QObject* source = db->m_oDataSource.toObject();
    if (!source)
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"));
    return source;
}

int ODBCDataEngine::GetHandleForTable(const QString& tcAlias)
{
    Value table;
    auto* source = qobject_cast<TWRDataSource*>(sourceOfTable(tcAlias, table));
    if (!source)
        return 0;
    // The ODBC and ADO sources return at once from Connect while they hold a handle, so asking
    // again for another table of the same database reuses the connection.
    if (!source->Connect() || !xb::hasProperty(source, u"nHandle")) {
        m_cErrorMessage = source->m_cErrorMessage;
        return 0;
    }
    return xb::getProperty(source, u"nHandle").toInt();
}

// A handle of 0 fails here without a call, so the failure value of GetHandleForTable can be passed
// in as it is.
bool ODBCDataEngine::GetDataFromODBC(const QString& tcSelect, const QString& tcCursor, int tnHandle)
{
    return tnHandle > 0 && xb::sql::executeReadOnly(tnHandle, tcSelect, tcCursor) > 0;
}

bool ODBCDataEngine::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    Value table;
    QObject* source = sourceOfTable(tcAlias, table);
    // A source without nHandle takes the base path. No source at all gives handle 0 below and so
    // false, with the reason already set by sourceOfTable.
    if (source && !xb::hasProperty(source, u"nHandle"))
        return TWDataEngine::SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
    const int handle = source ? GetHandleForTable(tcAlias) : 0;
    if (handle <= 0)
        return false;
    // A dictionary table that stands for an underlying one is read from it.
    QString select = tcSelect;
    // Works on a copy because the mapping edits the statement in place; it needs the dictionary
    // item that sourceOfTable left in table.
    mapSubTable(select, tcAlias, table.toObject());
    return GetDataFromODBC(select, tcCursor, handle);
}

void ODBCDataEngine::CleanData()
{
    xb::WorkArea& a = xb::currentSession().current();
    QElapsedTimer timer;
    timer.start();
    if (!TWRCutTextAtNul(a))
        return;
    // An empty cursor has no record 1 to go to.
    if (a.table()->recordCount() > 0)
        a.go(1);
    logMilestone(QStringLiteral("ODBCDataEngine.CleanData: time to clean data: ")
                 + QString::number(timer.elapsed() / 1000.0, 'f', 3));
}

// --- ODBCQueryEngine ---------------------------------------------------------------------

XB_REGISTER_CLASS(ODBCQueryEngine, "TWRODBC");

bool ODBCQueryEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    return m_nHandle > 0 && xb::sql::executeReadOnly(m_nHandle, tcSelect, tcCursor) > 0;
}

// The field is first fetched by pass-through into a local cursor named tcAlias; local SELECTs then
// apply expression, blank value and picture and group the result. That part is local because a
// server need not know nvl, padr or transform. A field missing from m_oFieldCollection still runs,
// with empty settings and length 0.
bool ODBCQueryEngine::GetValues(const QString& tcField, const QString& tcAlias)
{
    auto* fields = qobject_cast<TWCollection*>(m_oFieldCollection.isObject() ? m_oFieldCollection.toObject() : nullptr);
    const Value itemValue = fields ? fields->Item(Value(tcField)) : Value();
    QObject* item = itemValue.isObject() ? itemValue.toObject() : nullptr;
    const auto text = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        if (!item || !xb::hasProperty(item, n))
            return QString();
        const Value v = xb::getProperty(item, n);
        return v.isText() ? v.toString() : QString();
    };
    const int length = item && xb::hasProperty(item, u"nFieldLen") ? xb::getProperty(item, u"nFieldLen").toInt() : 0;
    QString expression = text("cOutputExpr").trimmed();
    // Noted before the expression is filled in from other places below, so it stays true only for
    // an output expression set in the field's item.
    const bool outputExpr = !expression.isEmpty();
    QString type = text("cOutputType").trimmed().toUpper();
    if (type.isEmpty())
        type = text("cFieldType").trimmed().toUpper();
    const bool calculated = item && xb::hasProperty(item, u"lCalculated") && xb::getProperty(item, u"lCalculated").toBool();

    // Alias and join list are lent to this one query. The fresh list keeps its joins out of the
    // caller's, and both are put back before the early return.
    const QString savedAlias = m_cAlias;
    const xb::ArrayPtr savedJoins = m_aJoinTables;
    m_cAlias = tcAlias;
    m_aJoinTables = xb::Array::make(1);
    bool ok = false;
    auto utility = xb::create<TWUtility>();
    if (calculated) {
        // The source fields through the query engine, which joins their
        // tables; the expression over their bare names.
        ok = selectCalcSources(item, tcAlias, tcAlias, expression);
        // With length 20 an expression x becomes padr(nvl(x, ''), 20), so nulls turn into blanks
        // and the values share one width.
        if (type == u"C")
            expression = QStringLiteral("padr(nvl(") + expression + QStringLiteral(", ''), ") + QString::number(length) + u')';
    } else {
        ok = ExecuteSQLSelect(QStringLiteral("select ") + tcField + QStringLiteral(" from ") + tcAlias, tcAlias);
    }
    m_cAlias = savedAlias;
    m_aJoinTables = savedJoins;
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* source = s.findAlias(tcAlias);
    if (!ok || !source || !source->table())
        return true;

    if (!(calculated && type == u"C")) {
        if (expression.isEmpty())
            expression = source->table()->fields().value(0).name;
        // The local cursor holds bare column names: with alias customer, "customer.city" becomes
        // "city".
        expression.remove(tcAlias + u'.', Qt::CaseInsensitive);
        expression = QStringLiteral("nvl(") + expression + QStringLiteral(", ")
                     + utility->GetBlankValue(Value(type), Value(true), Value(length)).toString() + u')';
        // Grouping needs a character value, so a memo is cut or padded to 255. Two memos that
        // agree in their first 255 characters become one entry.
        if (type == u"M")
            expression = QStringLiteral("padr(") + expression + QStringLiteral(", 255)");
    }
    const QString format = text("cFormat").trimmed();
    const QString mask = text("cInputMask").trimmed();
    if (!format.isEmpty() || !mask.isEmpty()) {
        // Format "!" with mask "999" gives "@! 999"; the format alone gives "@!", the mask alone
        // "999".
        QString picture = format.isEmpty() ? QString() : u'@' + format + (mask.isEmpty() ? QString() : QStringLiteral(" "));
        picture += mask;
        expression = QStringLiteral("transform(") + expression + QStringLiteral(", '") + picture + QStringLiteral("')");
    }
    xb::Bindings bound;
    bound.bind(QStringLiteral("loQuery"), Value(xb::ObjectRef(this)));
    QString from = tcAlias;
    xb::SettingsScope collation;
    xb::langSettings().collation = QStringLiteral("GENERAL");
    try {
        if (outputExpr) {
            // The output expression is worked out into _TEMP1 first, so that the grouping below
            // runs on a plain column. From then on `from` names _TEMP1, and the cleanup after the
            // try closes whichever cursor is left.
            xb::sql::executeSelect(QStringLiteral("select ") + expression + QStringLiteral(" as VALUE from ") + from
                                   + QStringLiteral(" into cursor _TEMP1"));
            s.closeAlias(from);
            from = QStringLiteral("_TEMP1");
            expression = QStringLiteral("VALUE");
        }
        // Only text and date types drop empty values: empty() also holds for 0 and .F., which are
        // real choices in a numeric or logical field.
        const bool blanksOut = type == u"C" || type == u"M" || type == u"D" || type == u"T";
        xb::sql::executeSelect(QStringLiteral("select ") + expression + QStringLiteral(" as VALUE from ") + from
                               + QStringLiteral(" group by 1") + (blanksOut ? QStringLiteral(" having not empty(VALUE)") : QString())
                               + QStringLiteral(" into cursor _TEMP2"));
    } catch (const xb::Error& e) {
        // A failing expression is not reported; the working cursor is still closed below.
        Q_UNUSED(e);
    }
    if (s.findAlias(from))
        s.closeAlias(from);
    if (s.findAlias(u"_TEMP2"))
        s.select(u"_TEMP2");
    return true;
}

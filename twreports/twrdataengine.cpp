/*
 * Runs a report's query and leaves its rows in the cursor named by m_cCursor, which ProcessCursor
 * then turns into the result. CreateCursor is the entry: with m_cSQLSelect empty it has the query
 * engine write the SELECT, otherwise it runs the stored text as a query script or as code.
 * ExecuteSQLSelect sends a generated statement whole to one database or table by table, and the
 * Select methods find the database through the table's dictionary entry. Failures travel through
 * the shared m_cErrorMessage, where a leading asterisk stands for a cancelled prompt. Init has to
 * make the collections and a query object has to be set before a cursor can be created.
 */
#include "twreports/twrdataengine.h"

#include "twreports/twrqueryscript.h"
#include "twreports/twrsplitplan.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "libs/twerrormgr.h"
#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/sql/sqlscanner.h"
#include "platform/table/session.h"

#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWDataEngine, "TWReports");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The engine reachable by the data sources of a database while it runs a
// statement for it.
class EngineOnSources {
public:
    // A null database, or one without an open source, is accepted: then just the variable is bound
    // and no source is linked.
    EngineOnSources(TWRDatabase* db, TWDataEngine* engine) : m_db(db)
    {
        m_bindings.bind(QStringLiteral("loDataEngine"), Value(xb::ObjectRef(engine)));
        if (TWRDataSource* s = db ? db->openSource() : nullptr) {
            m_source = s;
            s->m_oDataEngine = Value(xb::ObjectRef(engine));
        }
    }
    // The link goes back to null, not to an earlier value, so two of these objects must not
    // overlap on one source. The source is held by a raw pointer and has to outlive this object.
    ~EngineOnSources()
    {
        if (m_source)
            m_source->m_oDataEngine = Value::null();
    }
    // A copy would clear the source's link as soon as the first of the two is destroyed, so
    // copying is ruled out.
    EngineOnSources(const EngineOnSources&) = delete;
    EngineOnSources& operator=(const EngineOnSources&) = delete;

private:
    TWRDatabase* m_db;
    TWRDataSource* m_source = nullptr;
    xb::Bindings m_bindings;
};

} // namespace

// Checks that the property exists before reading it, so an object of another kind gives an empty
// text, as does a value that is not text. The result is not trimmed; callers that use it as a
// database or table name trim it themselves.
QString TWDataEngine::textProperty(QObject* o, const char* name)
{
    if (!o || !xb::hasProperty(o, QString::fromLatin1(name)))
        return {};
    const Value v = xb::getProperty(o, QString::fromLatin1(name));
    return v.isText() ? v.toString() : QString();
}

// Both arrays start with one empty text instead of no element, so index 1 can be read at once;
// these arrays count from 1.
TWDataEngine::TWDataEngine(QObject* parent) : TWRCustom(parent)
{
    m_aDataGroups = xb::Array::make(1);
    m_aDataGroups->set(1, Value(QString()));
    m_aCursors = xb::Array::make(1);
    m_aCursors->set(1, Value(QString()));
}

Value TWDataEngine::makeObject(const QString& cls, const QString& library)
{
    xb::ObjectRef o = xb::createObject(cls, library);
    return o.get() ? Value(o) : Value::null();
}

// The class and library names are read from the properties here, so a changed name has to be set
// before this call. Collections already held are replaced.
void TWDataEngine::Init()
{
    m_oRelationCollection = makeObject(m_cRelationCollectionClass, m_cRelationCollectionLibrary);
    m_oFieldsCollection = makeObject(m_cFieldCollectionClass, m_cFieldCollectionLibrary);
    m_oCursorCollection = makeObject(m_cCursorCollectionClass, m_cCursorCollectionLibrary);
    m_oDatabaseCollection = makeObject(m_cDatabaseCollectionClass, m_cDatabaseCollectionLibrary);
    m_cOldDataGroup = QStringLiteral("%");
    m_aDataGroups = xb::Array::make(1);
    m_aDataGroups->set(1, Value(QString()));
}

// These views cast on each call and keep no pointer, so an object put into the property later
// takes effect at once.
TWQueryEngine* TWDataEngine::query() const { return qobject_cast<TWQueryEngine*>(m_oQuery.toObject()); }
TWRMetaData* TWDataEngine::fields() const { return qobject_cast<TWRMetaData*>(m_oFieldsCollection.toObject()); }
TWRCursorMetaData* TWDataEngine::tables() const
{
    return qobject_cast<TWRCursorMetaData*>(m_oCursorCollection.toObject());
}
TWRMetaData* TWDataEngine::relations() const
{
    return qobject_cast<TWRMetaData*>(m_oRelationCollection.toObject());
}
TWRDatabaseCollection* TWDataEngine::databases() const
{
    return qobject_cast<TWRDatabaseCollection*>(m_oDatabaseCollection.toObject());
}
TWLogger* TWDataEngine::logger() const { return qobject_cast<TWLogger*>(m_oLogger.toObject()); }

void TWDataEngine::CheckUtility()
{
    TWRCustom::CheckUtility();
    // A logger that was set beforehand is kept. Without a utility object the new logger is set up
    // with an empty directory.
    if (m_oLogger.isObject())
        return;
    // utility() itself calls this method: the utility object is read directly.
    auto* util = qobject_cast<TWUtility*>(m_oUtility.toObject());
    auto l = xb::create<TWLogger>();
    l->setUpIn(util ? util->GetAppDirectory() : QString());
    m_oLogger = Value(xb::ObjectRef(l));
}

// The clock starts after the entry is written, so the next logElapsed does not count the time the
// entry itself took.
void TWDataEngine::logMilestone(const QString& text)
{
    if (TWLogger* l = logger()) {
        l->LogMilestone(TWMaskPasswords(text));
        l->StartProcess();
    }
}

void TWDataEngine::startTiming()
{
    if (TWLogger* l = logger())
        l->StartProcess();
}

void TWDataEngine::logElapsed(const QString& text)
{
    if (TWLogger* l = logger())
        l->LogElapsedMilestone(TWMaskPasswords(text), true);
}

// The empty test matters because a cursor name is empty before the first run and after
// CloseCursor; such a name counts as closed.
bool TWDataEngine::isOpen(const QString& alias)
{
    return !alias.isEmpty() && xb::currentSession().findAlias(alias) != nullptr;
}

int TWDataEngine::selectedRecordCount()
{
    xb::WorkArea& a = xb::currentSession().current();
    return a.table() ? a.recordCount() : 0;
}

void TWDataEngine::ShowStatus(const Value& tcMessage)
{
    // m_lQuiet is true by default, so a status object alone shows nothing until the flag is
    // switched off.
    if (m_lQuiet || !m_oStatus.isObject())
        return;
    QString text = tcMessage.isText() ? tcMessage.toString() : QString();
    // An upper-case text without a blank is taken as a message key: MSG_SELECTING is looked up,
    // while a finished text with blanks in it is shown as it stands.
    if (!text.isEmpty() && !text.contains(u' ') && text == text.toUpper())
        text = TWRText(text);
    xb::tryCallMethod(m_oStatus.toObject(), u"ShowStatus", {Value(text)});
}

QString TWDataEngine::AddToWhere(const QString& tcSelect, const QString& tcCondition)
{
    return xb::sql::addToWhere(tcSelect, tcCondition);
}

// The names are cleared even when the cursors were closed already, so the next generated run finds
// m_cCursor empty and sends its SELECT again.
void TWDataEngine::CloseCursor()
{
    xb::DataSession& s = xb::currentSession();
    if (isOpen(m_cCursor))
        s.closeAlias(m_cCursor);
    m_cCursor.clear();
    if (isOpen(m_cCursor2))
        s.closeAlias(m_cCursor2);
    m_cCursor2.clear();
}

// ---- cursor creation ----

bool TWDataEngine::CreateCursor(const Value& toReport, const Value& toStatus)
{
    CheckUtility();
    // The status object is held for this run alone: both exits set it back to null, and ShowStatus
    // does nothing from then on.
    m_oStatus = toStatus.isObject() ? toStatus : Value::null();
    m_cErrorMessage.clear();
    m_lErrorOccurred = false;
    TWQueryEngine* q = query();
    if (!q) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_CAN_NOT_CREATE_CURSOR"));
        m_oStatus = Value::null();
        return false;
    }

    // These names have to be bound before the standard filter is evaluated, since its expression
    // may use the engine or the report.
    xb::Bindings vars;
    vars.bind(QStringLiteral("loDataEngine"), Value(xb::ObjectRef(this)));
    vars.bind(QStringLiteral("loReport"), toReport.isObject() ? toReport : Value::null());

    const QString stdFilter = EvalExpr(Value(m_cStdFilter)).toString().trimmed();
    QString filter = q->m_cFilter.trimmed();
    // The standard filter is left out only when the report's filter already
    // holds it as this method and-s it in, or is it: a text that merely
    // occurs inside the filter (REGION=1 in REGION=10) still filters.
    if (!stdFilter.isEmpty() && !filter.isEmpty()) {
        // With the standard filter REGION=1 and the report filter QTY>5 the result is (REGION=1)
        // and (QTY>5). The script branch stores that text in the query engine, so a later run can
        // meet it again; the head and the closing parenthesis then match and nothing is added
        // twice.
        const QString head = u'(' + stdFilter + QStringLiteral(") and (");
        if (filter != stdFilter && !(filter.startsWith(head) && filter.endsWith(u')')))
            filter = head + filter + u')';
    } else if (!stdFilter.isEmpty()) {
        filter = stdFilter;
    }
    vars.bind(QStringLiteral("lcFilter"), Value(filter));
    vars.bind(QStringLiteral("lcCursor"), Value(m_cCursor));
    vars.bind(QStringLiteral("llCancel"), Value(false));

    // Stays true when m_cSQLSelect starts with *: because neither branch runs then; no cursor is
    // made in that case.
    bool result = true;
    if (m_cSQLSelect.isEmpty()) {
        // Here the standard filter travels alone in m_cWhere and the query's m_cFilter is left as
        // it was. The combined text reaches the query engine in the script branch below.
        q->m_cWhere = stdFilter;
        result = runGeneratedSelect(toReport);
    } else if (!m_cSQLSelect.startsWith(QLatin1String("*:"))) {
        // Names are made when there is none yet, so a repeated script run fills the same alias as
        // the run before.
        if (m_cCursor.isEmpty()) {
            m_cCursor = utility()->CreateUniqueAlias();
            m_cCursor2 = utility()->CreateUniqueAlias();
        }
        // Bound a second time because the first binding took the name before it may have been
        // created above.
        vars.bind(QStringLiteral("lcCursor"), Value(m_cCursor));
        vars.bind(QStringLiteral("llCancel"), Value(false));
        q->m_cFilter = filter;
        q->m_cCursorAlias = m_cCursor;
        // Switched off while the script runs and put back below whether the run worked or not; a
        // return added in between would leave it off.
        const bool resolve = q->m_lResolveFilter;
        q->m_lResolveFilter = false;
        result = TWRIsQueryScript(m_cSQLSelect) ? runQueryScript(toReport, filter) : RunCode(m_cSQLSelect);
        if (result) {
            result = ProcessCursor(toReport);
            if (result)
                AfterProcessCursor(toReport);
        }
        q->m_lResolveFilter = resolve;
    }
    m_oStatus = Value::null();
    clearConditionMarks();
    return result;
}

// Writes the SELECT on each call but sends it just when the text differs from the last recorded
// one, the raw cursor is gone or m_lRefreshData asks for it. Otherwise the rows already in the raw
// cursor are used again.
bool TWDataEngine::runGeneratedSelect(const Value& toReport)
{
    TWQueryEngine* q = query();
    if (!CreateSQLSelect())
        return false;
    const bool rerun = q->m_cSQLSelect != m_cOldSQLSelect || m_cCursor.isEmpty() || !isOpen(m_cCursor)
                       || m_lRefreshData;
    if (rerun) {
        m_cCursor = utility()->CreateUniqueAlias();
        m_cCursor2 = utility()->CreateUniqueAlias();
        q->m_cCursorAlias = m_cCursor;
        // An override can stop the run by returning an empty text. The comparison for the next run
        // uses the query engine's own text, so a change made by the override alone does not cause
        // a new run.
        const QString select = BeforeExecuteSQLSelect(q->m_cSQLSelect);
        bool ok = !select.isEmpty() && ExecuteSQLSelect(select, m_cCursor);
        if (ok) {
            ok = ProcessCursor(toReport);
            if (ok) {
                AfterProcessCursor(toReport);
                // Recorded after ProcessCursor has succeeded, so a text whose processing failed is
                // not taken for a finished run.
                m_cOldSQLSelect = q->m_cSQLSelect;
                return true;
            }
            m_cErrorMessage = TWRText(QStringLiteral("ERR_QUERY_FAILED")) + CrLf + CrLf + m_cErrorMessage;
            return false;
        }
        // A cancelled prompt ends with false and an empty message, which lets the caller tell it
        // from an error.
        if (m_cErrorMessage.startsWith(u'*')) {
            m_cErrorMessage.clear();
            return false;
        }
        // A run that failed while the set-up could not connect says why.
        if (m_lErrorOccurred && !m_connectError.isEmpty() && !m_cErrorMessage.contains(m_connectError))
            m_cErrorMessage = m_connectError + (m_cErrorMessage.isEmpty() ? QString() : CrLf + m_cErrorMessage);
        // An empty message at this point is what a SELECT with zero rows leaves: ExecuteSQLSelect
        // returns false for it without setting a text. It is therefore reported as no records
        // found and not as a failed query.
        m_cErrorMessage = m_cErrorMessage.isEmpty()
                              ? TWRText(QStringLiteral("ERR_NO_RECORDS_FOUND"))
                              : TWRText(QStringLiteral("ERR_QUERY_FAILED")) + CrLf + CrLf + m_cErrorMessage;
        return false;
    }
    // The raw rows are still good but the result cursor was closed, so it is rebuilt without
    // asking the source again. The raw cursor is selected first because another work area may be
    // current by now.
    if (!isOpen(m_cCursor2)) {
        xb::currentSession().select(m_cCursor);
        if (!ProcessCursor(toReport))
            return false;
        AfterProcessCursor(toReport);
    }
    return true;
}

// Runs after success and failure alike, so a mark set for one run does not carry over into the
// next. Positions count from 1, and a changed condition is saved back at its own position.
void TWDataEngine::clearConditionMarks()
{
    TWQueryEngine* q = query();
    if (!q)
        return;
    for (int i = 1; i <= q->nConditions(); ++i) {
        const Value c = q->GetCondition(i);
        auto* cond = qobject_cast<TWCondition*>(c.toObject());
        if (!cond || !cond->m_lRemove)
            continue;
        cond->m_lRemove = false;
        q->SaveCondition(c, Value(i));
    }
}

bool TWDataEngine::RunCode(const QString& tcCode)
{
    if (tcCode.startsWith(QLatin1String("*:")))
        return true;
    // Cleared first because judgeScriptCursor takes a text left here as a failure of this run. A
    // message set on the engine while the code runs wins over the utility's own.
    m_cErrorMessage.clear();
    utility()->RunCode(Value(tcCode));
    if (m_cErrorMessage.isEmpty() && !utility()->m_cErrorMessage.isEmpty())
        m_cErrorMessage = utility()->m_cErrorMessage;
    return judgeScriptCursor();
}

// The filter is not taken from the parameter: CreateCursor has put the same text into the query
// engine, where ResolveFilter may still change it before it is merged in.
bool TWDataEngine::runQueryScript(const Value& toReport, const QString& filter)
{
    Q_UNUSED(toReport);
    Q_UNUSED(filter);
    // The script's steps taken by the program itself: the SELECT is data.
    TWQueryEngine* q = query();
    m_cErrorMessage.clear();
    const QString select = TWRQueryScriptSelect(m_cSQLSelect);
    if (!TWRIsSelectText(select)) {
        // A query script holds a SELECT; any other statement (one written
        // into an imported report) never reaches the data.
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_ONLY_USE_SELECT"),
                                          QStringLiteral("Only a SELECT statement can be used for a report."));
        return false;
    }
    // The result of ExecuteSQLSelect is not looked at, since judgeScriptCursor checks the message
    // and the cursor itself and gives an empty cursor its own text. The asterisk becomes an empty
    // message there.
    if (!q->ResolveFilter())
        m_cErrorMessage = QStringLiteral("*");
    else
        ExecuteSQLSelect(TWRMergeQueryFilter(select, q->m_cFilter), m_cCursor);
    return judgeScriptCursor();
}

bool TWDataEngine::judgeScriptCursor()
{
    // A message counts as failure even when the cursor is open and has records.
    bool ok = m_cErrorMessage.isEmpty() && isOpen(m_cCursor);
    if (ok) {
        xb::WorkArea* a = xb::currentSession().findAlias(m_cCursor);
        if (a->recordCount() == 0) {
            m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_RECORDS_FOUND"));
            ok = false;
        }
    }
    if (!ok && m_cErrorMessage.isEmpty())
        m_cErrorMessage = TWRText(QStringLiteral("ERR_CAN_NOT_CREATE_CURSOR"));
    // Has to come after the default text above: with the asterisk removed earlier, the message
    // would be empty and the default would be put in for a cancelled prompt.
    if (m_cErrorMessage.startsWith(u'*'))
        m_cErrorMessage.clear();
    return ok;
}

bool TWDataEngine::CreateSQLSelect()
{
    TWQueryEngine* q = query();
    if (!q)
        return false;
    // With the flag off DoQuery is used to write the SELECT text; runGeneratedSelect decides
    // afterwards whether to send it.
    q->m_lDoSelect = false;
    const bool ok = q->DoQuery();
    // The message is moved, not copied, so the query engine does not report it again after a later
    // call.
    if (!ok && !q->m_cErrorMessage.isEmpty()) {
        m_cErrorMessage = q->m_cErrorMessage;
        q->m_cErrorMessage.clear();
    }
    return ok;
}

// Returns false for an error and for zero rows. The two are told apart by m_lErrorOccurred, which
// is true after an error and false after an empty result.
bool TWDataEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    CheckUtility();
    ShowStatus(Value(QStringLiteral("MSG_SELECTING")));
    const QString cursor = tcCursor.trimmed().isEmpty() ? utility()->CreateUniqueAlias() : tcCursor;
    QString header = QStringLiteral("TWDataEngine.ExecuteSQLSelect: ready to retrieve data");
    // The report's name is read from a variable of the calling code, so the log entry goes without
    // it when no report engine is bound.
    if (const Value* re = xb::findDynamicVariable(u"loReportEngine"); re && re->isObject())
        header += QStringLiteral(" for report ") + textProperty(re->toObject(), "cReportName");
    logMilestone(header + CrLf + QStringLiteral("tcSelect = ") + tcSelect);
    // A SELECT that belongs to the report's own script goes to one database as it is; the split
    // into tables is considered for generated statements.
    const bool ok = m_cSQLSelect.isEmpty() ? PerformQuery(tcSelect, cursor) : HandleCustomSQLSelect(tcSelect, cursor);
    if (ok) {
        logElapsed(QStringLiteral("TWDataEngine.ExecuteSQLSelect: data retrieved"));
        xb::WorkArea* a = xb::currentSession().findAlias(cursor);
        const int n = a ? a->recordCount() : 0;
        m_lErrorOccurred = false;
        ShowStatus(Value(TWRText(QStringLiteral("MSG_SELECT_STATUS"),
                                 {QString::number(n) + u' '
                                  + TWRText(n == 1 ? QStringLiteral("STR_RECORD") : QStringLiteral("STR_RECORDS"))})));
        return n > 0;
    }
    logElapsed(QStringLiteral("TWDataEngine.ExecuteSQLSelect: error during data retrieval: ") + m_cErrorMessage);
    m_lErrorOccurred = true;
    return false;
}

// ---- the one-statement path ----

bool TWDataEngine::CanRunAsOneStatement(const QString& tcSelect)
{
    TWRDatabaseCollection* dbs = databases();
    auto* main = dbs ? qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject()) : nullptr;
    if (!main)
        return false;
    // A text source reads one file per table and answers no statement
    // over several tables: its tables are always selected one by one.
    const TWRDataSource* source = main->openSource();
    if (m_lPerformJoins || (source && source->m_cType.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0))
        return false;
    // The first character of m_cNameDelimiters opens a name and the last one closes it; an empty
    // setting falls back to the double quote.
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    TWRCursorMetaData* t = tables();
    bool first = true;
    QString firstDatabase;
    for (const QString& entry : xb::sql::tablesFromSelect(tcSelect, open)) {
        // The part before the first blank is the dictionary name, so an entry such as CUST C is
        // looked up as CUST.
        const QString alias = entry.section(u' ', 0, 0);
        const Value item = t ? t->Item(Value(alias)) : Value::null();
        QObject* table = item.toObject();
        // A table that is not in the dictionary gives an empty database name. After a first table
        // in SALES it differs and forces the split, but when no table is known the names are all
        // empty and match. A statement without tables passes too.
        const QString database = textProperty(table, "cDatabase").trimmed();
        if (first)
            firstDatabase = database;
        else if (database != firstDatabase)
            return false;
        first = false;
        if ((table && xb::getProperty(table, u"lVirtual").toBool()) || !CheckSelectAnyTables(alias))
            return false;
    }
    return true;
}

bool TWDataEngine::PerformQuery(const QString& tcSelect, const QString& tcCursor)
{
    // The conditions are placed first: one that only the local step can
    // evaluate keeps the statement from going to the source whole, and
    // values that are expressions are evaluated for either path.
    m_plan = planSplit(tcSelect);
    if (!m_plan)
        return false;
    // On this path m_plan stays set, because PerformQueryByTable takes it over.
    if (!CanRunAsOneStatement(tcSelect) || m_plan->hasLocalFilter())
        return PerformQueryByTable(tcSelect, tcCursor);
    // Copied out before the plan is dropped. It is this text that goes to the source, with
    // expression values filled in, and not tcSelect.
    const QString statement = m_plan->statement;
    m_plan.reset();
    TWQueryEngine* q = query();
    // This table decides which database gets the statement: the query's main table, else the first
    // one named in the SELECT. If both are empty, SelectFromAnyTables uses the main database.
    QString main = q ? q->m_cAlias.trimmed() : QString();
    if (main.isEmpty()) {
        const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
        const QStringList names = xb::sql::tablesFromSelect(tcSelect, open);
        main = names.isEmpty() ? QString() : names.first().section(u' ', 0, 0);
    }
    logMilestone(QStringLiteral("TWDataEngine.PerformQuery") + CrLf + QStringLiteral("Performing single join"));
    const bool ok = SelectFromAnyTables(statement, tcCursor, main);
    logElapsed(QString::number(ok ? selectedRecordCount() : 0) + QStringLiteral(" final records") + CrLf
               + QStringLiteral("tcSelect = ") + tcSelect);
    xb::WorkArea* a = xb::currentSession().findAlias(tcCursor);
    // The cursor must be open and also be the selected work area, as the record count logged above
    // is read from the selected one. A success reported with another area selected counts as a
    // failure.
    return ok && a && xb::currentSession().selected() == a->number();
}

// ---- routing ----

QString TWDataEngine::mapSubTable(QString& select, const QString& alias, QObject* table)
{
    const QString original = textProperty(table, "cOriginalTable").trimmed();
    if (original.isEmpty() || original == alias)
        return alias;
    // The filter is added while the statement still uses the alias, so that its qualifiers are
    // rewritten together with the rest. For alias OLDORD of table ORDERS with the filter
    // OLDORD.YEAR<2000, select OLDORD.ID from OLDORD becomes select ORDERS.ID from ORDERS where
    // ORDERS.YEAR<2000.
    const QString filter = textProperty(table, "cSubTableFilter").trimmed();
    if (!filter.isEmpty())
        select = AddToWhere(select, filter);
    select = xb::sql::replaceQualifier(select, alias, original);
    select = xb::sql::replaceTableAfterFrom(select, alias, original);
    return original;
}

bool TWDataEngine::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    TWRCursorMetaData* t = tables();
    const Value item = t ? t->Item(Value(tcAlias)) : Value::null();
    QObject* table = item.toObject();
    if (!table) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {tcAlias});
        return false;
    }
    QString select = tcSelect;
    // The call rewrites select in place, so from here on the table has to be called by the
    // returned name and not by tcAlias.
    const QString name = mapSubTable(select, tcAlias, table);
    const QString dbName = textProperty(table, "cDatabase").trimmed();
    TWRDatabaseCollection* dbs = databases();
    auto* db = dbs ? qobject_cast<TWRDatabase*>(dbs->Item(Value(dbName)).toObject()) : nullptr;
    if (!db) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {dbName});
        return false;
    }
    // Delimited field names of the select list get the table as qualifier.
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    const int from = xb::sql::findKeyword(select, u"from");
    if (from > 0) {
        QString out;
        int copied = 0;
        // For table CUST, select "Name", "City" from CUST becomes select CUST."Name", CUST."City"
        // from CUST. A name counts when it follows a space or a comma, so CUST."Name" keeps its
        // single qualifier and a name right after an opening parenthesis stays as it is.
        const QList<xb::sql::ScanToken> tokens = xb::sql::scanSql(QStringView(select).left(from));
        for (int i = 1; i < tokens.size(); ++i) {
            const xb::sql::ScanToken& t = tokens[i];
            const xb::sql::ScanToken& before = tokens[i - 1];
            const bool afterGap = before.kind == xb::sql::ScanToken::Space
                                  || (before.kind == xb::sql::ScanToken::Punct && select[before.pos] == u',');
            if (t.kind != xb::sql::ScanToken::Quoted || select[t.pos] != open || !afterGap)
                continue;
            out += QStringView(select).mid(copied, t.pos - copied);
            out += name + u'.';
            copied = t.pos;
        }
        // The rest from the last insertion on includes the FROM part, which was not scanned. With
        // no insertion copied is still 0 and the text stays whole.
        select = out + select.mid(copied);
    }
    EngineOnSources reach(db, this);
    const bool ok = db->SelectFromSingleTable(select, name, tcCursor);
    if (!ok)
        m_cErrorMessage = db->m_cErrorMessage;
    return ok;
}

// The database is the one that owns tcAlias. An empty alias, or one the dictionary does not hold,
// sends the statement to the main database, while a known table whose database is missing is an
// error.
bool TWDataEngine::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor, const QString& tcAlias)
{
    QString select = tcSelect;
    TWRDatabase* db = nullptr;
    TWRCursorMetaData* t = tables();
    TWRDatabaseCollection* dbs = databases();
    const Value item = t && !tcAlias.isEmpty() ? t->Item(Value(tcAlias)) : Value::null();
    QObject* table = item.toObject();
    if (table) {
        const QString dbName = textProperty(table, "cDatabase").trimmed();
        db = dbs ? qobject_cast<TWRDatabase*>(dbs->Item(Value(dbName)).toObject()) : nullptr;
        if (!db) {
            m_cErrorMessage = TWRText(QStringLiteral("ERR_OBJECT_NOT_IN_DD"), {dbName});
            return false;
        }
        // When the statement already says ORDERS OLDORD, the alias is declared there and its
        // qualifiers are valid for the source, so the mapping is left out. A negative position
        // means the pair was not found.
        const QString original = textProperty(table, "cOriginalTable").trimmed();
        if (!original.isEmpty() && original != tcAlias
            && xb::sql::findKeyword(select, original + u' ' + tcAlias) < 0)
            mapSubTable(select, tcAlias, table);
    } else if (dbs) {
        db = qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject());
    }
    if (!db) {
        m_cErrorMessage = m_connectError.isEmpty() ? TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"))
                                                   : m_connectError;
        return false;
    }
    EngineOnSources reach(db, this);
    const bool ok = db->SelectFromAnyTables(select, tcCursor);
    if (!ok)
        m_cErrorMessage = db->m_cErrorMessage;
    return ok;
}

// Uses the database's open source or, when none is open, the first one in its collection, so the
// question can be answered before a connection exists. An unknown table or a database without
// sources gives false.
bool TWDataEngine::IsCursorLocal(const QString& tcAlias)
{
    TWRCursorMetaData* t = tables();
    const Value item = t ? t->Item(Value(tcAlias)) : Value::null();
    QObject* table = item.toObject();
    TWRDatabaseCollection* dbs = databases();
    if (!table || !dbs)
        return false;
    auto* db = qobject_cast<TWRDatabase*>(dbs->Item(Value(textProperty(table, "cDatabase").trimmed())).toObject());
    TWRDataSource* s = db ? qobject_cast<TWRDataSource*>(db->m_oDataSource.toObject()) : nullptr;
    if (!s && db && db->dataSources() && db->dataSources()->Count() > 0)
        s = db->dataSources()->item<TWRDataSource>(1);
    return s && s->m_lLocalData;
}

bool TWDataEngine::HandleCustomSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    const QChar close = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.back();
    // The first table in the text decides the database for the whole statement; the other tables
    // are not checked against it.
    const QString table = xb::sql::firstTableOfSelect(tcSelect, open, close);
    logMilestone(QStringLiteral("TWDataEngine.HandleCustomSQLSelect") + CrLf + QStringLiteral("Performing query"));
    const bool ok = SelectFromAnyTables(tcSelect, tcCursor, table);
    logElapsed(QString::number(ok ? selectedRecordCount() : 0) + QStringLiteral(" final records") + CrLf
               + QStringLiteral("tcSelect = ") + tcSelect);
    return ok;
}

int TWDataEngine::GetTablesFromSQLSelect(const Value& taArray, const QString& tcSelect)
{
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    const QStringList names = xb::sql::tablesFromSelect(tcSelect, open);
    if (xb::ArrayPtr a = taArray.toArray()) {
        // The array keeps at least one element, so with no tables its length is 1 while the method
        // returns 0: rely on the returned count. A value that is not an array is left alone and
        // the count is still returned.
        a->redimension(int(qMax<qsizetype>(1, names.size())));
        for (int i = 0; i < names.size(); ++i)
            a->set(i + 1, Value(names[i]));
    }
    return int(names.size());
}

// ---- life cycle ----

void TWDataEngine::ReleaseMembers()
{
    // The query, status and logger objects are just let go, while the four collections are told to
    // release their own members first. Afterwards the typed views return null.
    m_oQuery = Value::null();
    m_oStatus = Value::null();
    m_oLogger = Value::null();
    for (Value* v : {&m_oRelationCollection, &m_oFieldsCollection, &m_oCursorCollection, &m_oDatabaseCollection}) {
        if (QObject* o = v->toObject())
            xb::tryCallMethod(o, u"Release", {});
        *v = Value::null();
    }
    if (isOpen(m_cDataGroupCursor))
        xb::currentSession().closeAlias(m_cDataGroupCursor);
    TWRCustom::ReleaseMembers();
}

// Closes the dictionary and both report cursors; the data group cursor is closed in
// ReleaseMembers.
void TWDataEngine::Destroy()
{
    if (isOpen(m_cMetaDataAlias))
        xb::currentSession().closeAlias(m_cMetaDataAlias);
    CloseCursor();
    TWRCustom::Destroy();
}

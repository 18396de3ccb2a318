// GoldMineDataEngine's single-table selects: the dictionary's virtual tables
// (kinds of rows of CAL, CONTHIST, CONTSUPP and OPMGR, the main and
// additional contacts together, pending and past activities together, the
// QuoteWerks tables) mapped onto GoldMine's tables and the connection that
// holds them. Every rewrite of the statement works on identifiers outside
// quoted literals, so a condition value such as 'SALES CALL' stays as typed.

#include "source/goldminedataengine.h"

#include "programs/executesqlselect.h"
#include "programs/gmfunctions.h"
#include "twcommon/twbase.h"
#include "twcommon/twregistry.h"
#include "twcommon/twutility.h"
#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"
#include "twreports/twrmeta.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/sql/sqlscanner.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QFileInfo>

using xb::Value;
using xb::sql::ScanToken;

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A text as an SQL literal: in apostrophes, each apostrophe inside doubled.
QString sqlText(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Name of the cursor that holds a whole copy of CAL while selectCalWithDBase works. That method
// fills it, queries it and closes it again, so nothing outside may keep its own rows under this
// alias.
const QString Temp = QStringLiteral("TEMP");

// The number at the start of a text, as VAL reads it (0 when none).
double leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int n = 0;
    bool point = false;
    if (n < t.size() && (t[n] == u'-' || t[n] == u'+'))
        ++n;
    while (n < t.size() && (t[n].isDigit() || (t[n] == u'.' && !point))) {
        point = point || t[n] == u'.';
        ++n;
    }
    return t.left(n).toDouble();
}

} // namespace

// ---- helpers over SQL text ----

namespace gmsql {

// The list comes back through SelectClause's second argument. Its return value, which
// withSelectList puts back between "select" and the list, is dropped here.
QString selectList(const QString& statement)
{
    QString list;
    TWDataEngine::SelectClause(statement, &list);
    return list.trimmed();
}

// Tests for an identifier by replacing it and looking for a difference. The replacement is a
// control character, so a hit changes the text, and a name inside a quoted value does not count
// because the replacement leaves literals alone.
bool hasName(const QString& sql, const QString& name)
{
    return xb::sql::replaceIdentifier(sql, name, QStringLiteral("\x01"), false, true) != sql;
}

// Keeps everything from the FROM keyword onwards, so the conditions and the order survive while
// the columns change. A statement without FROM comes back untouched.
QString withSelectList(const QString& statement, const QString& list)
{
    const int from = xb::sql::findKeyword(statement, u"from");
    if (from < 0)
        return statement;
    const QString clause = TWDataEngine::SelectClause(statement);
    return QStringLiteral("select ") + (clause.isEmpty() ? QString() : clause + u' ') + list + u' '
           + statement.mid(from);
}

// The filter without its keyword: "select A from T where B = 1 order by A" gives "B = 1". The end
// is searched from behind the keyword, and a statement without WHERE gives an empty text, which
// callers read as "no filter".
QString whereText(const QString& statement)
{
    int end = 0;
    const int at = xb::sql::findKeyword(statement, u"where", 0, &end);
    if (at < 0)
        return QString();
    const int stop = xb::sql::clauseEnd(statement, {QStringLiteral("group by"), QStringLiteral("order by")}, end);
    return statement.mid(end, stop - end).trimmed();
}

// The counterpart of whereText, using the same two clause ends so that together they account for
// the whole statement: "select A from T where B = 1 order by A" gives "select A from T order by
// A".
QString withoutWhere(const QString& statement)
{
    int end = 0;
    const int at = xb::sql::findKeyword(statement, u"where", 0, &end);
    if (at < 0)
        return statement;
    const int stop = xb::sql::clauseEnd(statement, {QStringLiteral("group by"), QStringLiteral("order by")}, end);
    QString head = statement.left(at);
    // Spaces before WHERE go, so that exactly one separates the head from a grouping or ordering
    // that follows.
    while (head.endsWith(u' '))
        head.chop(1);
    const QString rest = statement.mid(stop).trimmed();
    return rest.isEmpty() ? head : head + u' ' + rest;
}

// The address is stored in two columns and is joined here in that order. The nvl calls matter
// because the rows come from outer joins, where a contact without an address has nulls. The
// padding to 80 gives the primary and the additional contacts the same column width.
QString emailText(const QString& a)
{
    return QStringLiteral("padr(alltrim(nvl(%1.CONTSUPREF, '')) + alltrim(nvl(%1.ADDRESS1, '')), 80)").arg(a);
}

} // namespace gmsql

// ---- connections ----

bool GoldMineDataEngine::SendStatement(const QString& tcSelect, const QString& tcCursor, int tnHandle)
{
    // A handle of 0 or less is passed on as undefined, like an argument left out, and then
    // ExecuteSQLSelect settles the connection itself. The methods below use that form for tables
    // of the contact set.
    return ::ExecuteSQLSelect(Value(tcSelect), Value(tcCursor), tnHandle > 0 ? Value(tnHandle) : Value::undefined());
}

// The connection number kept by the application object, or 0 when that object or its property does
// not exist. sendCommon treats 0 as not connected.
int GoldMineDataEngine::commonHandle()
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    return app && xb::hasProperty(app, u"nHandle") ? xb::getProperty(app, u"nHandle").toInt() : 0;
}

bool GoldMineDataEngine::sendCommon(const QString& tcSelect, const QString& tcCursor)
{
    // The handle has to be tested before sending. SendStatement takes 0 or less as "no handle
    // given", so without this test a statement meant for the common folder would run on the
    // default connection.
    const int handle = commonHandle();
    if (handle <= 0) {
        m_cErrorMessage = QStringLiteral("GoldMine's common folder could not be connected.");
        return false;
    }
    return SendStatement(tcSelect, tcCursor, handle);
}

// Runs a select over open cursors and leaves its rows in a writable cursor. An error is caught and
// its text kept in m_cErrorMessage, so callers need test just the result.
bool GoldMineDataEngine::runLocal(const QString& statement, const QString& cursor)
{
    xb::DataSession& session = xb::currentSession();
    // A cursor of the target's name is closed before the statement runs. The statement therefore
    // must not read from the cursor it is to fill.
    if (session.findAlias(cursor))
        session.closeAlias(cursor);
    if (!xb::captureError(m_cErrorMessage, [&] {
            xb::sql::executeSelect(statement + QStringLiteral(" into cursor ") + cursor + QStringLiteral(" readwrite"),
                                   session);
        }))
        return false;
    return session.findAlias(cursor) != nullptr;
}

// Empty names and cursors that are not open are passed over, so a caller can hand in its full list
// of work cursors whichever of them were made.
void GoldMineDataEngine::closeCursors(const QStringList& names)
{
    xb::DataSession& session = xb::currentSession();
    for (const QString& n : names)
        if (!n.isEmpty() && session.findAlias(n))
            session.closeAlias(n);
}

// Joins condition texts with their own connections and balances the parentheses. The first
// connection is dropped, since nothing precedes it; this lets callers pass a subset of the query's
// conditions whose first member carried an "and" or "or" in the full list.
QString GoldMineDataEngine::joinConditions(const QStringList& texts, const QStringList& connections)
{
    QString out;
    int open = 0, close = 0;
    for (int i = 0; i < texts.size(); ++i) {
        if (i == 0) {
            out = texts[i];
            continue;
        }
        const QString c = connections.value(i).trimmed();
        // A connection adds at most one to each count, whether the helper function or the plain
        // parenthesis recognises it.
        open += TWConnectionOpens(c) || c.endsWith(u'(');
        close += TWConnectionCloses(c) || c.startsWith(u')');
        out += u' ' + c + u' ' + texts[i];
    }
    if (out.isEmpty())
        return out;
    // With "and (" before B and "or" before C, the text so far is "A and ( B or C", one open
    // against none closed, so one closing parenthesis is added at the end.
    if (open > close)
        return out + QString(open - close, u')');
    // The reverse case: "or" before B and ") and" before C give "A or B ) and C", and the missing
    // opening parenthesis goes to the front.
    if (close > open)
        return QString(close - open, u'(') + out;
    // Equal counts do not prove that the pairs match. With ") and (" before C, "A or B ) and ( C
    // or D" counts one of each, and the outer pair turns it into "(A or B ) and ( C or D)".
    // Without parentheses in the connections the text stays bare.
    return open > 0 ? u'(' + out + u')' : out;
}

QString GoldMineDataEngine::localCondition(const QString& tcField, const Value& toCondition)
{
    auto* c = qobject_cast<TWCondition*>(toCondition.toObject());
    if (!c)
        return QString();
    // The flag must be set before CalcCondition, which works the condition out anew for local
    // data. Both act on the query's own condition object, and the flag stays set after this call.
    // A value that is not a TWCondition gives an empty text.
    c->m_lLocalData = true;
    c->CalcCondition();
    return ConvertToLocalFilter(tcField, toCondition);
}

// Collects the query's live conditions on one table in local form. The table is the part of the
// field name before the first point, compared without regard to case; conditions marked as removed
// are left out. Without a query the result is empty, and callers then fall back to the statement's
// own WHERE text.
QString GoldMineDataEngine::localFilterForTable(const QString& table)
{
    TWQueryEngine* q = query();
    QStringList texts, connections;
    for (int i = 1; q && i <= q->nConditions(); ++i) {
        const Value cv = q->GetCondition(i);
        auto* c = qobject_cast<TWCondition*>(cv.toObject());
        if (!c || c->m_lRemove || !sameText(c->m_cFieldName.section(u'.', 0, 0).trimmed(), table))
            continue;
        // The qualifier goes because the condition will run over a work cursor whose alias is not
        // the table's name.
        texts << xb::sql::replaceQualifier(localCondition(c->m_cFieldName.trimmed(), cv), table, QString());
        connections << c->m_cConnection;
    }
    return joinConditions(texts, connections);
}

// Builds the statement's filter again from the query's present conditions; the old WHERE is
// dropped even when no condition remains. An empty table name takes the conditions of all tables
// and keeps their qualifiers, while a given one limits them to that table and strips its
// qualifier.
QString GoldMineDataEngine::regenerate(const QString& statement, const QString& table)
{
    TWQueryEngine* q = query();
    QStringList texts, connections;
    for (int i = 1; q && i <= q->nConditions(); ++i) {
        const Value cv = q->GetCondition(i);
        auto* c = qobject_cast<TWCondition*>(cv.toObject());
        // A condition without SQL text is skipped, since it would leave a connection with nothing
        // behind it.
        if (!c || c->m_lRemove || c->m_cSQLCondition.trimmed().isEmpty())
            continue;
        if (!table.isEmpty() && !sameText(c->m_cFieldName.section(u'.', 0, 0).trimmed(), table))
            continue;
        texts << (table.isEmpty() ? c->m_cSQLCondition : xb::sql::replaceQualifier(c->m_cSQLCondition, table, QString()));
        connections << c->m_cConnection;
    }
    const QString base = gmsql::withoutWhere(statement);
    const QString filter = joinConditions(texts, connections);
    return filter.isEmpty() ? base : AddToWhere(base, filter);
}

// ---- the single-table selects ----

bool GoldMineDataEngine::selectCalWithDBase(const QString& statement, const QString& table, const QString& local,
                                            const QString& tcCursor)
{
    // CAL is fetched whole, without the caller's conditions, and the filtering happens here on the
    // copy. The statement is then rewritten to read from that copy, so its columns and its order
    // still apply.
    if (!sendCommon(QStringLiteral("select * from CAL"), Temp))
        return false;
    // The conditions in their local form: the table's rows (and for CAL
    // those of CALHIST, which reads it), else the statement's own text.
    QString filter = localFilterForTable(table);
    if (sameText(table, QStringLiteral("CAL"))) {
        const QString hist = localFilterForTable(QStringLiteral("CALHIST"));
        // Either side may contain an "or", so both are put in parentheses before they are joined:
        // "A or B" and "C" become "(A or B) and (C)". Without them the "and" would bind to B
        // alone.
        filter = filter.isEmpty() ? hist : hist.isEmpty() ? filter : u'(' + filter + QStringLiteral(") and (") + hist + u')';
    }
    if (filter.isEmpty())
        filter = xb::sql::replaceQualifier(gmsql::whereText(statement), table, QString());
    // Qualifiers are stripped from the columns first, then the table name after FROM is exchanged
    // for the copy's alias. The WHERE is cut off here because its local form is added below.
    QString s = xb::sql::replaceQualifier(gmsql::withoutWhere(statement), table, QString());
    s = xb::sql::replaceTableAfterFrom(s, table, Temp);
    if (!filter.isEmpty())
        s = AddToWhere(s, filter);
    // The restriction to one kind of row, such as the first letter of RECTYPE for sales. It is
    // empty when the caller wants CAL itself.
    if (!local.isEmpty())
        s = AddToWhere(s, local);
    const bool ok = runLocal(s, tcCursor);
    // The copy is closed whether or not the local select worked; the result has a cursor of its
    // own, which becomes the current one on success.
    closeCursors({Temp});
    if (ok)
        xb::currentSession().select(tcCursor);
    return ok;
}

namespace {

// The contact set is GoldMine's dBase database (the DBF-folder connection).
bool dBaseConnection()
{
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    return connection && xb::getProperty(connection, u"cDriver").toString().contains(QStringLiteral("dBase"));
}

// An AND of comparisons field = 'text' (the field bare or qualified by
// `alias`, the text in apostrophes).
bool fieldEqualsTexts(const QString& filter, const QString& alias)
{
    // Spaces are dropped first, so the checks below can count on fixed positions: field, equals
    // sign and literal are three tokens in a row.
    QList<xb::sql::ScanToken> tokens;
    for (const xb::sql::ScanToken& t : xb::sql::scanSql(filter))
        if (t.kind != xb::sql::ScanToken::Space)
            tokens << t;
    const auto text = [&](int i) { return QStringView(filter).mid(tokens[i].pos, tokens[i].len); };
    // Includes the range check, which lets the loop look one or two tokens ahead without testing
    // for the end first.
    const auto is = [&](int i, xb::sql::ScanToken::Kind kind) { return i < tokens.size() && tokens[i].kind == kind; };
    int i = 0;
    // One comparison is read per round. "CITY = 'Rome' and STATE = 'RM'" takes two rounds and is
    // accepted; an "or", another operator, a parenthesis or a number in place of the text ends in
    // false, as does an empty filter.
    while (true) {
        // The point is looked for behind the word, as a qualifier can be told from a bare field by
        // that alone. Another table's qualifier is refused.
        if (is(i + 1, xb::sql::ScanToken::Punct) && text(i + 1) == u".") {
            if (!is(i, xb::sql::ScanToken::Word) || text(i).compare(alias, Qt::CaseInsensitive) != 0)
                return false;
            i += 2;
        }
        if (!is(i, xb::sql::ScanToken::Word) || !is(i + 1, xb::sql::ScanToken::Punct) || text(i + 1) != u"="
            || !is(i + 2, xb::sql::ScanToken::Quoted))
            return false;
        // The scanner's quoted kind is not enough, so the delimiters are checked as well. The
        // length test refuses a single apostrophe, which would both start and end the text.
        const QStringView literal = text(i + 2);
        if (literal.size() < 2 || !literal.startsWith(u'\'') || !literal.endsWith(u'\''))
            return false;
        i += 3;
        // The text may end after a complete comparison and nowhere else. A trailing "and" starts
        // another round, which finds no field and returns false.
        if (i == tokens.size())
            return true;
        if (!is(i, xb::sql::ScanToken::Word) || text(i).compare(u"and", Qt::CaseInsensitive) != 0)
            return false;
        ++i;
    }
}

} // namespace

bool GoldMineDataEngine::SourceTakesLocalFilter(const QString& tcAlias, const QString& tcFilter)
{
    // Decides whether a filter may go into the statement sent to the source. The names below are
    // compared as beginnings, so CAL covers CALHIST too, and DOCUMENT both QuoteWerks tables.
    const QString table = tcAlias.trimmed().toUpper();
    // The tables whose statement is fetched whole, filtered locally or
    // answered by another road.
    for (const char* other : {"SALES", "QUOTA", "CAL", "MAINCONT", "DOCUMENT", "USERLOG"})
        if (table.startsWith(QLatin1String(other)))
            return false;
    // With this script present SelectFromSingleTable gives its remaining tables to the base class,
    // so nothing is promised about what becomes of the filter.
    if (!FindScript(QStringLiteral("executesql.tqs")).isEmpty())
        return false;
    return dBaseConnection() && fieldEqualsTexts(tcFilter, table);
}

bool GoldMineDataEngine::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    // Chooses the real table, the connection and the row restriction by the beginning of the
    // virtual name. The order of the tests matters where one name begins with another, as with
    // SALESHIST and SALES. Branches using sendCommon read the common folder; those using
    // SendStatement without a handle read the contact set.
    const QString table = tcAlias.trimmed().toUpper();
    TWRCursorMetaData* t = tables();
    const Value item = t ? t->Item(Value(table)) : Value::null();
    // The dictionary entry's cUser text says which rows the virtual table stands for: record types
    // for the OP tables, the detail's name for the XX tables.
    const QString user = textProperty(item.toObject(), "cUser").trimmed();
    const bool dBase = dBaseConnection();
    const bool hasWhere = xb::sql::findKeyword(tcSelect, u"where") >= 0;
    // Exchanges the virtual name for the real one in the whole statement, qualifiers in columns
    // and conditions included. The restrictions added afterwards therefore use the real name.
    auto renamed = [&](const QString& to) { return xb::sql::replaceIdentifier(tcSelect, table, to); };

    if (table.startsWith(u"OP")) {
        if (user.isEmpty())
            return sendCommon(tcSelect, tcCursor);
        // A comma-separated list of record types, trimmed and with blank entries dropped. "A, B"
        // leads to OPMGR.RECTYPE in ('A','B'), a single "A" to OPMGR.RECTYPE = 'A'.
        QStringList types;
        for (const QString& type : user.split(u',', Qt::SkipEmptyParts))
            if (!type.trimmed().isEmpty())
                types << sqlText(type.trimmed());
        const QString restriction = types.size() == 1
                                        ? QStringLiteral("OPMGR.RECTYPE = ") + types.first()
                                        : QStringLiteral("OPMGR.RECTYPE in (") + types.join(u',') + u')';
        return sendCommon(AddToWhere(renamed(QStringLiteral("OPMGR")), restriction), tcCursor);
    }
    // Has to stand before the SALES test, which would match this name too and read pending rows
    // from CAL instead of history from CONTHIST.
    if (table.startsWith(u"SALESHIST"))
        return SendStatement(AddToWhere(renamed(QStringLiteral("CONTHIST")), QStringLiteral("CONTHIST.RECTYPE like 'S%'")),
                             tcCursor);
    if (table.startsWith(u"SALES") || table.startsWith(u"QUOTA")) {
        const bool sales = table.startsWith(u"SALES");
        // Both branches keep the same rows: the record type's first letter,
        // and for quotas the account numbers that begin with "QS".
        if (dBase)
            return selectCalWithDBase(tcSelect, table,
                                      sales ? QStringLiteral("left(RECTYPE, 1) = 'S'")
                                            : QStringLiteral("left(RECTYPE, 1) = 'Q' and left(ACCOUNTNO, 2) = 'QS'"),
                                      tcCursor);
        return sendCommon(AddToWhere(renamed(QStringLiteral("CAL")),
                                     sales ? QStringLiteral("CAL.RECTYPE like 'S%'")
                                           : QStringLiteral("CAL.RECTYPE like 'Q%' and CAL.ACCOUNTNO like 'QS%'")),
                          tcCursor);
    }
    // Leaves out the rows whose folder name begins with one of six reserved prefixes. The prefixes
    // are eight characters long, which is why the comparison takes the first eight.
    if (table.startsWith(u"MAILBOX"))
        return sendCommon(AddToWhere(tcSelect, QStringLiteral("left(MAILBOX.FOLDER, 8) not in ('X-GM-FOL', 'X-GM-ICA', "
                                                              "'X-GM-SUB', 'X-GM-TEM', 'X-GM-PRO', 'X-GM-RUL')")),
                          tcCursor);
    // An exact comparison, unlike the other tests, so that CALHIST passes on to its own branch.
    // Over dBase the local road is taken just when there is something to filter; a plain select
    // can go to the source as it is.
    if (table == u"CAL") {
        if (dBase && hasWhere)
            return selectCalWithDBase(tcSelect, table, QString(), tcCursor);
        return sendCommon(tcSelect, tcCursor);
    }
    if (table.startsWith(u"XX")) {
        // The detail's name comes from cUser or, when that is blank, from the caption. Trailing
        // spaces are cut before it becomes a literal, and sqlText doubles an apostrophe within it.
        QString detail = user.isEmpty() ? textProperty(item.toObject(), "cCaption") : user;
        while (detail.endsWith(u' '))
            detail.chop(1);
        return SendStatement(AddToWhere(renamed(QStringLiteral("CONTSUPP")),
                                        QStringLiteral("CONTSUPP.RECTYPE = 'P' and CONTSUPP.CONTACT = ") + sqlText(detail)),
                             tcCursor);
    }
    if (table.startsWith(u"MAINCONT"))
        return selectMainCont(tcSelect, tcCursor);
    if (table.startsWith(u"DOCUMENTHEADERS") || table.startsWith(u"DOCUMENTITEMS"))
        return selectQuoteWerks(tcSelect, tcCursor);
    // Both tables are rows of CONTSUPP and differ just in the record type.
    if (table.startsWith(u"ALERTS") || table.startsWith(u"TRACKS"))
        return SendStatement(AddToWhere(renamed(QStringLiteral("CONTSUPP")),
                                        table.startsWith(u"ALERTS") ? QStringLiteral("CONTSUPP.RECTYPE = 'A'")
                                                                     : QStringLiteral("CONTSUPP.RECTYPE = 'E'")),
                             tcCursor);
    if (table.startsWith(u"CALHIST"))
        return selectCalHist(tcSelect, tcCursor);
    if (table.startsWith(u"USERLOG"))
        return sendCommon(tcSelect, tcCursor);
    // Any other table: a customisation script when there is one, else the
    // contact set.
    if (!FindScript(QStringLiteral("executesql.tqs")).isEmpty())
        return TWQDataEngine::SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
    return SendStatement(tcSelect, tcCursor);
}

bool GoldMineDataEngine::selectQuoteWerks(const QString& tcSelect, const QString& tcCursor)
{
    // The handle has three states: 0 means not tried yet, a positive number an open connection,
    // and -1 a failed attempt. It becomes -1 before the search starts, so each way of failing
    // below is remembered and the registry and the disk are not searched again on later calls.
    if (m_nQuoteWerksHandle == 0) {
        m_nQuoteWerksHandle = -1;
        TWRegistry classes(Value(static_cast<double>(xb::reg::HKEY_CLASSES_ROOT)));
        QString command = classes.GetKey(Value(QStringLiteral("QuoteWerks\\shell\\open\\command")), Value(QString()),
                                         Value(QString()));
        QString file;
        if (!command.trimmed().isEmpty()) {
            command.remove(u'"');
            command = command.trimmed();
            // The folder is what precedes the last separator once the quotes are gone. A command
            // of "C:\QW\qw.exe" "%1" becomes C:\QW\qw.exe %1, and the database is then expected at
            // C:\QW\docs.mdb.
            const int cut = qMax(command.lastIndexOf(u'\\'), command.lastIndexOf(u'/'));
            file = command.left(cut + 1) + QStringLiteral("docs.mdb");
        }
        QObject* app = TWPublicObject(QStringLiteral("oApp"));
        // The application's own QuoteWerksFile option is read when both public objects exist. The
        // path derived above goes along as the last argument, and the answer takes its place.
        if (auto* registry = qobject_cast<TWRegistry*>(TWPublicObject(QStringLiteral("oRegistry"))); registry && app)
            file = registry->GetKey(xb::getProperty(app, u"cOptionsKey"), Value(QStringLiteral("QuoteWerksFile")),
                                    Value(file));
        const QString path = file.trimmed().isEmpty() ? QString() : xb::resolvePath(file.trimmed());
        // The file must exist before a connection is tried. Its folder is kept, with a closing
        // separator, in m_cQuoteWerksPath.
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            m_cQuoteWerksPath = xb::withTrailingSlash(QFileInfo(path).absolutePath());
            const int h = xb::sql::connect(QStringLiteral("driver=Microsoft Access Driver (*.mdb);dbq=")
                                           + xb::sql::quoteConnectValue(path));
            m_nQuoteWerksHandle = h > 0 ? h : -1;
        }
    }
    // Reached by a failure just now and by one remembered from an earlier call, so the message is
    // set again in both cases.
    if (m_nQuoteWerksHandle <= 0) {
        m_cErrorMessage = QStringLiteral("The QuoteWerks document database could not be connected.");
        return false;
    }
    return SendStatement(tcSelect, tcCursor, m_nQuoteWerksHandle);
}

// ---- MAINCONT: primary and additional contacts ----

namespace {

// The field definitions of an open cursor.
QList<xb::FieldDef> fieldsOf(const QString& alias)
{
    // A cursor that is not open gives an empty list, so callers can loop over the result without a
    // test.
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    return a ? a->table()->fields() : QList<xb::FieldDef>();
}

// Appends every record of `from` to `to`, columns matched by name.
void appendByName(const QString& from, const QString& to)
{
    // Does nothing when either cursor is missing. selectCalHist leans on this when its filter has
    // failed and left no cursor to copy from.
    xb::WorkArea* src = xb::currentSession().findAlias(from);
    xb::WorkArea* dst = xb::currentSession().findAlias(to);
    if (!src || !dst)
        return;
    const QList<xb::FieldDef> target = dst->table()->fields();
    const QList<xb::FieldDef> fs = src->table()->fields();
    // For each target column the position of the source column with the same name, or -1. It is
    // worked out once, before the rows. A column without a source receives null, and source
    // columns unknown to the target are dropped.
    QList<int> source;
    for (const xb::FieldDef& f : target) {
        int at = -1;
        for (int i = 0; i < fs.size(); ++i)
            if (sameText(fs[i].name, f.name))
                at = i;
        source << at;
    }
    for (int r = 1; r <= src->table()->recordCount(); ++r) {
        src->go(r);
        QList<Value> values;
        for (int i = 0; i < target.size(); ++i)
            values << (source[i] >= 0 ? src->value(source[i]) : Value::null());
        dst->appendValues(values);
    }
}

// A cursor with the columns `names` taken from the first cursor that has
// each, as wide as the widest of them, every column accepting null.
bool createUnionCursor(const QString& alias, const QStringList& names, const QStringList& parts)
{
    // The order of the names sets the order of the columns, and a name found in none of the
    // cursors is left out. The result is false when no column at all was found.
    QList<xb::FieldDef> defs;
    for (const QString& n : names) {
        xb::FieldDef def;
        bool found = false;
        for (const QString& part : parts)
            for (const xb::FieldDef& f : fieldsOf(part)) {
                if (!sameText(f.name, n))
                    continue;
                if (!found) {
                    // The first cursor with the column settles its type. Later ones widen it just
                    // when their type agrees: character widths of 40 and 60 give 60, so neither
                    // part's texts are cut. The last argument allows null, which appendByName
                    // needs for columns that a part lacks.
                    def = xb::FieldDef(f.name, f.type, f.width, f.decimals, true);
                    found = true;
                } else if (f.type == def.type) {
                    def.width = qMax(def.width, f.width);
                    def.decimals = qMax(def.decimals, f.decimals);
                }
            }
        if (found)
            defs << def;
    }
    if (defs.isEmpty())
        return false;
    xb::DataSession& session = xb::currentSession();
    if (session.findAlias(alias))
        session.closeAlias(alias);
    session.createCursor(alias, defs, 0);
    return true;
}

} // namespace

// Builds both kinds of contact as local cursors with the same column names, MAINCONT1 for the
// primary and MAINTEMP for the additional ones, puts them into one cursor and filters that.
bool GoldMineDataEngine::selectMainCont(const QString& tcSelect, const QString& tcCursor)
{
    const QStringList known{"ACCOUNTNO", "RECID", "CONTACT", "CONTTYPE", "COMPANY", "TITLE", "DEAR", "PHONE", "EXT",
                            "FAX", "ADDRESS1", "ADDRESS2", "ADDRESS3", "CITY", "STATE", "ZIP", "COUNTRY",
                            "MERGECODES", "NOTES", "CONTSUPREF", "LASTUSER", "LASTDATE", "LASTTIME", "EMAIL",
                            "MERGEEMAIL"};
    QStringList names;
    for (const QString& item : xb::sql::splitList(gmsql::selectList(tcSelect))) {
        // Names are reduced to upper case without qualifier because the comparisons below are
        // exact. A column asked for twice is kept once.
        const QString n = xb::sql::replaceQualifier(item, QStringLiteral("MAINCONT"), QString()).trimmed().toUpper();
        if (!names.contains(n))
            names << n;
    }
    const QString where = gmsql::whereText(tcSelect);
    // The e-mail rows cost another fetch and an outer join in both parts, so they are read just
    // when the columns or the filter mention them.
    const bool email = names.contains(QStringLiteral("EMAIL")) || names.contains(QStringLiteral("MERGEEMAIL"))
                       || gmsql::hasName(where, QStringLiteral("EMAIL")) || gmsql::hasName(where, QStringLiteral("MERGEEMAIL"));
    // ACCOUNTNO is needed to join the contacts with each other and with their addresses. When the
    // caller did not ask for it, it stays in the work cursors, as the union below is built from
    // the caller's names.
    QStringList work = names; // the columns of both parts: the caller's and the key
    if (!work.contains(QStringLiteral("ACCOUNTNO")))
        work << QStringLiteral("ACCOUNTNO");
    const QStringList parts{QStringLiteral("MAINCONT1"), QStringLiteral("MAINTEMP")};
    const QStringList all{QStringLiteral("_CONTACT1"), QStringLiteral("_CONTSUPP"), QStringLiteral("MAINCONT1"),
                          QStringLiteral("MAINCONT2"), QStringLiteral("MAINTEMP"), QStringLiteral("TEMPCURS1")};

    // The primary contacts: every CONTACT1 row, filtered with the rest.
    QStringList server;
    for (const QString& n : work) {
        // These three are not read from CONTACT1: the first two come from the e-mail rows, and the
        // type is a constant.
        if (n == u"EMAIL" || n == u"MERGEEMAIL" || n == u"CONTTYPE")
            continue;
        // Three columns have other names in CONTACT1 and are renamed at once, so the local
        // statements can use the same names for both kinds of contact.
        server << (n == u"PHONE"        ? QStringLiteral("PHONE1 as PHONE")
                   : n == u"EXT"        ? QStringLiteral("EXT1 as EXT")
                   : n == u"CONTSUPREF" ? QStringLiteral("SOURCE as CONTSUPREF")
                                        : n);
    }
    if (!SendStatement(QStringLiteral("select ") + server.join(u',') + QStringLiteral(" from CONTACT1"),
                       QStringLiteral("_CONTACT1")))
        return false;
    if (email
        && !SendStatement(QStringLiteral("select ACCOUNTNO, LINKACCT, CONTSUPREF, ADDRESS1, MERGECODES from CONTSUPP "
                                         "where RECTYPE = 'P' and CONTACT = 'E-mail Address'"),
                          QStringLiteral("_CONTSUPP")))
        return false;
    // The width of the primary contacts' merge codes, to which the additional contacts' codes are
    // padded further down. The 20 stands when the column was not fetched, and is then not used.
    int mergeWidth = 20;
    for (const xb::FieldDef& f : fieldsOf(QStringLiteral("_CONTACT1")))
        if (sameText(f.name, QStringLiteral("MERGECODES")))
            mergeWidth = f.width;
    QStringList primary;
    // The constant is padded to 8, the length of 'Contacts', so that both parts have an equally
    // wide CONTTYPE.
    for (const QString& n : work)
        primary << (n == u"CONTTYPE"     ? QStringLiteral("padr('Main', 8) as CONTTYPE")
                    : n == u"CONTSUPREF" ? QStringLiteral("padr(_CONTACT1.CONTSUPREF, 35) as CONTSUPREF")
                    : n == u"EMAIL"      ? gmsql::emailText(QStringLiteral("_CONTSUPP")) + QStringLiteral(" as EMAIL")
                    : n == u"MERGEEMAIL" ? QStringLiteral("_CONTSUPP.MERGECODES as MERGEEMAIL")
                                         : QStringLiteral("_CONTACT1.") + n);
    QString local = QStringLiteral("select ") + primary.join(u',') + QStringLiteral(" from _CONTACT1");
    // An e-mail row without LINKACCT belongs to the primary contact. The test stands in the join
    // and not in a WHERE, so a contact without such a row still appears, with a blank address. A
    // contact with two such rows appears twice.
    if (email)
        local += QStringLiteral(" left outer join _CONTSUPP on _CONTACT1.ACCOUNTNO = _CONTSUPP.ACCOUNTNO "
                                "and empty(nvl(_CONTSUPP.LINKACCT, ''))");
    if (!runLocal(local, QStringLiteral("MAINCONT1")))
        return false;

    // The additional contacts, with their primary contact's company and,
    // where they have none of their own, its address and phone.
    QStringList additional;
    // COMPANY is left out because it is taken from the primary contact; the other three are made
    // in the join below.
    for (const QString& n : work)
        if (n != u"EMAIL" && n != u"MERGEEMAIL" && n != u"CONTTYPE" && n != u"COMPANY")
            additional << n;
    // An additional contact's e-mail row points to it through RECID. It is fetched for that join
    // even if unasked, and does not reach the result unless the caller named it.
    if (email && !additional.contains(QStringLiteral("RECID")))
        additional << QStringLiteral("RECID");
    if (!SendStatement(QStringLiteral("select ") + additional.join(u',')
                           + QStringLiteral(" from CONTSUPP where CONTSUPP.RECTYPE = 'C'"),
                       QStringLiteral("MAINCONT2")))
        return false;
    // Columns that fall back one by one: a contact with its own CITY and no PHONE keeps the city
    // and gets the primary contact's phone.
    const QStringList fallback{"CITY", "STATE", "ZIP", "COUNTRY", "FAX", "PHONE", "EXT"};
    QStringList combined;
    bool primaryNamed = false;
    for (const QString& n : work) {
        QString expr;
        if (n == u"CONTTYPE") {
            expr = QStringLiteral("padr('Contacts', 8) as CONTTYPE");
        } else if (n.startsWith(u"ADDRESS") && known.contains(n)) {
            // The address lines fall back together, depending on ADDRESS1 alone. Were each line
            // tested for itself, a contact's empty second line could be filled from another
            // address and the two would mix.
            expr = QStringLiteral("iif(empty(nvl(MAINCONT2.ADDRESS1, '')), _CONTACT1.%1, MAINCONT2.%1) as %1").arg(n);
            primaryNamed = true;
        } else if (fallback.contains(n)) {
            expr = QStringLiteral("iif(empty(nvl(MAINCONT2.%1, '')), _CONTACT1.%1, MAINCONT2.%1) as %1").arg(n);
            primaryNamed = true;
        } else if (n == u"MERGECODES") {
            // The first character of the stored codes is dropped: "xAB" becomes "AB", padded to
            // the primary contacts' width. A null is treated as 20 spaces, so the result is blank
            // and not null.
            expr = QStringLiteral("padr(substr(nvl(MAINCONT2.MERGECODES, space(20)), 2), %1) as MERGECODES").arg(mergeWidth);
        } else if (n == u"COMPANY") {
            expr = QStringLiteral("_CONTACT1.COMPANY");
            primaryNamed = true;
        } else if (n == u"EMAIL") {
            expr = gmsql::emailText(QStringLiteral("_CONTSUPP")) + QStringLiteral(" as EMAIL");
        } else if (n == u"MERGEEMAIL") {
            expr = QStringLiteral("_CONTSUPP.MERGECODES as MERGEEMAIL");
        } else {
            expr = QStringLiteral("MAINCONT2.") + n;
        }
        combined << expr;
    }
    local = QStringLiteral("select ") + combined.join(u',') + QStringLiteral(" from MAINCONT2");
    // The primary contact is joined just when one of the expressions names it. This is an inner
    // join, so with such a column an additional contact without a matching CONTACT1 row is not in
    // the result.
    if (primaryNamed)
        local += QStringLiteral(" join _CONTACT1 on MAINCONT2.ACCOUNTNO = _CONTACT1.ACCOUNTNO");
    if (email)
        local += QStringLiteral(" left outer join _CONTSUPP on MAINCONT2.RECID = _CONTSUPP.LINKACCT");
    if (!runLocal(local, QStringLiteral("MAINTEMP")))
        return false;

    // Additional contacts first, then the primary contacts; the filter over
    // both, so that a condition on COMPANY or EMAIL means the same for each.
    QString filter = where.isEmpty() ? QString() : localFilterForTable(QStringLiteral("MAINCONT"));
    // Without usable conditions in the query the statement's own WHERE is taken, stripped of the
    // table's name because the union has no such alias.
    if (filter.isEmpty())
        filter = xb::sql::replaceQualifier(where, QStringLiteral("MAINCONT"), QString());
    // Without a filter the union is the result and is built under the caller's name. Otherwise it
    // is built under a work name and selected from.
    const QString target = filter.isEmpty() ? tcCursor : QStringLiteral("TEMPCURS1");
    // The caller's names, not the work list, decide the columns. The widths are taken over both
    // parts, so this has to wait until both exist.
    bool ok = createUnionCursor(target, names, {parts[1], parts[0]});
    if (ok) {
        appendByName(parts[1], target);
        appendByName(parts[0], target);
        if (!filter.isEmpty())
            ok = runLocal(QStringLiteral("select * from TEMPCURS1 where ") + filter, tcCursor);
    }
    // Covers the unfiltered union as well. The caller's cursor is not in the list and stays open.
    closeCursors(all);
    if (ok)
        xb::currentSession().select(tcCursor);
    return ok;
}

// ---- CALHIST: pending activities and history ----

bool GoldMineDataEngine::selectCalHist(const QString& tcSelect, const QString& tcCursor)
{
    CheckUtility();
    // The first cursor takes the pending activities, the second the history as fetched, the third
    // the converted history when it still has to be filtered. Fresh aliases keep them apart from
    // cursors opened by the nested select.
    const QString t1 = utility()->CreateUniqueAlias(), t2 = utility()->CreateUniqueAlias(),
                  t3 = utility()->CreateUniqueAlias();
    QStringList names;
    for (const QString& item : xb::sql::splitList(gmsql::selectList(tcSelect)))
        names << xb::sql::replaceQualifier(item, QStringLiteral("CALHIST"), QString()).trimmed().toUpper();
    const QString where = gmsql::whereText(tcSelect);
    // The rest of the statement from FROM on, from which the history select is built with a column
    // list of its own.
    const QString fromOn = tcSelect.mid(xb::sql::findKeyword(tcSelect, u"from"));

    // Pending activities from CAL.
    QStringList pending;
    // Two columns are constants for pending rows: 'P' marks them as pending, against 'H' for
    // history, and the result code is three blanks.
    for (const QString& n : names)
        pending << (n == u"TYPE" ? QStringLiteral("'P' as TYPE") : n == u"RESULTCODE" ? QStringLiteral("'   ' as RESULTCODE") : n);
    const QString calSelect = xb::sql::replaceIdentifier(gmsql::withSelectList(tcSelect, pending.join(u',')),
                                                         QStringLiteral("CALHIST"), QStringLiteral("CAL"));
    // Goes through the general method, so CAL's own road applies. Over dBase with a filter this
    // ends in selectCalWithDBase, which looks up the CALHIST conditions for that reason. The rows
    // arrive already filtered.
    bool ok = SelectFromSingleTable(calSelect, QStringLiteral("CAL"), t1);

    // History from CONTHIST; its numeric columns are texts there, so their
    // conditions are applied after the conversion.
    QString serverWhere = where;
    QString numeric;
    if (ok) {
        const QStringList numericFields{"CALHIST.DURATION", "CALHIST.NUMBER1", "CALHIST.NUMBER2"};
        // The conditions are divided just when a numeric column is named. Otherwise the WHERE goes
        // to the source whole.
        if (gmsql::hasName(where, QStringLiteral("DURATION")) || gmsql::hasName(where, QStringLiteral("NUMBER1"))
            || gmsql::hasName(where, QStringLiteral("NUMBER2"))) {
            QStringList texts, connections, numTexts, numConnections;
            bool hasOr = false;
            TWQueryEngine* q = query();
            for (int i = 1; q && i <= q->nConditions(); ++i) {
                const Value cv = q->GetCondition(i);
                auto* c = qobject_cast<TWCondition*>(cv.toObject());
                if (!c || c->m_lRemove)
                    continue;
                const QString field = c->m_cFieldName.trimmed().toUpper();
                if (!field.startsWith(u"CALHIST."))
                    continue;
                // The first condition's connection is not looked at, since joinConditions drops
                // it. An "or" there connects to nothing.
                const bool first = texts.isEmpty() && numTexts.isEmpty();
                // Parentheses are removed before the comparison, so ") or (" counts as an "or"
                // too.
                hasOr = hasOr
                        || (!first && c->m_cConnection.simplified().remove(u'(').remove(u')').trimmed().compare(
                                          QStringLiteral("or"), Qt::CaseInsensitive) == 0);
                const bool isNumeric = numericFields.contains(field);
                (isNumeric ? numTexts : texts) << (isNumeric ? localCondition(field, cv)
                                                             : xb::sql::replaceQualifier(c->m_cSQLCondition, QStringLiteral("CALHIST"), QString()));
                (isNumeric ? numConnections : connections) << c->m_cConnection;
            }
            if (hasOr) {
                // Numbers or-ed with other conditions: the whole filter runs
                // over the converted rows, so that no row is lost.
                serverWhere.clear();
                numeric = localFilterForTable(QStringLiteral("CALHIST"));
            } else {
                // With "and" alone the two halves can be applied one after the other. RECTYPE =
                // 'C' and NUMBER1 > 5 sends the first to the source and keeps the second for the
                // converted rows.
                serverWhere = joinConditions(texts, connections);
                numeric = joinConditions(numTexts, numConnections);
            }
        }
        const bool durationAsked = names.contains(QStringLiteral("DURATION"));
        const bool companyA = names.contains(QStringLiteral("COMPANY_A"));
        const bool company = names.contains(QStringLiteral("COMPANY"));
        QStringList history;
        // Several asked columns can come from one history column, such as COMPANY and COMPANY_A
        // from REF. Adding a column once keeps duplicates out of the select.
        auto add = [&](const QString& s) {
            if (!history.contains(s))
                history << s;
        };
        for (const QString& n : names) {
            if (n == u"TYPE")
                add(QStringLiteral("'H' as TYPE"));
            else if (n == u"RECTYPE")
                add(QStringLiteral("SRECTYPE as RECTYPE"));
            else if (n == u"NUMBER1" || n == u"DURATION")
                add(QStringLiteral("DURATION"));
            else if (n == u"NUMBER2")
                add(QStringLiteral("UNITS"));
            else if (n == u"COMPANY" || n == u"COMPANY_A")
                add(QStringLiteral("REF"));
            else
                add(n);
        }
        // The record type is fetched even when not asked for, because the conversion of durations
        // must recognise sales rows. It then appears in the result as well.
        add(QStringLiteral("SRECTYPE as RECTYPE"));
        // The company columns do not exist under these names in the history, so conditions on them
        // are applied to REF, the column they are made from.
        for (const QString& from : {QStringLiteral("COMPANY_A"), QStringLiteral("COMPANY")})
            serverWhere = xb::sql::replaceIdentifier(serverWhere, from, QStringLiteral("REF"));
        QString histSelect = QStringLiteral("select ") + history.join(u',') + u' ' + gmsql::withoutWhere(fromOn);
        if (!serverWhere.isEmpty())
            histSelect = AddToWhere(histSelect, serverWhere);
        // Renamed last, when the statement is complete. The filter added just before may still
        // carry CALHIST qualifiers, and so may the ordering.
        histSelect = xb::sql::replaceIdentifier(histSelect, QStringLiteral("CALHIST"), QStringLiteral("CONTHIST"));
        ok = !FindScript(QStringLiteral("executesql.tqs")).isEmpty()
                 ? TWQDataEngine::SelectFromSingleTable(histSelect, QStringLiteral("CONTHIST"), t2)
                 : SendStatement(histSelect, t2);

        // The history rows converted to CALHIST's columns: what each field
        // of the history rows becomes is worked out once, then applied to
        // every row.
        if (ok) {
            enum class Conversion { Copy, Duration, Units, Company };
            struct Column {
                int field;
                Conversion conversion;
            };
            QList<xb::FieldDef> defs;
            // The plan and the column definitions must stay in step. One entry yields one value or
            // two, and the row loop adds values in plan order, so a change to an entry's columns
            // here needs the same change in its case below.
            QList<Column> plan;
            int recTypeField = -1;
            const QList<xb::FieldDef> srcFields = fieldsOf(t2);
            for (int i = 0; i < srcFields.size(); ++i) {
                const xb::FieldDef& f = srcFields[i];
                if (sameText(f.name, QStringLiteral("RECTYPE")))
                    recTypeField = i;
                if (sameText(f.name, QStringLiteral("DURATION"))) {
                    // The text in DURATION becomes NUMBER1, and the minutes get a DURATION column
                    // of their own just when asked for.
                    defs << xb::FieldDef(QStringLiteral("NUMBER1"), 'N', 11, 2, true);
                    if (durationAsked)
                        defs << xb::FieldDef(QStringLiteral("DURATION"), 'N', 3, 0, true);
                    plan << Column{i, Conversion::Duration};
                } else if (sameText(f.name, QStringLiteral("UNITS"))) {
                    defs << xb::FieldDef(QStringLiteral("NUMBER2"), 'N', 8, 0, true);
                    plan << Column{i, Conversion::Units};
                } else if (sameText(f.name, QStringLiteral("REF")) && (company || companyA)) {
                    // REF itself is kept, with the name worked out from it in a second column of
                    // 60 characters.
                    defs << xb::FieldDef(f.name, f.type, f.width, f.decimals, true);
                    defs << xb::FieldDef(companyA ? QStringLiteral("COMPANY_A") : QStringLiteral("COMPANY"), 'C', 60, 0, true);
                    plan << Column{i, Conversion::Company};
                } else {
                    defs << xb::FieldDef(f.name, f.type, f.width, f.decimals, true);
                    plan << Column{i, Conversion::Copy};
                }
            }
            // Without a numeric filter the converted rows go straight into
            // the result.
            xb::DataSession& session = xb::currentSession();
            const QString converted = numeric.isEmpty() ? tcCursor : t3;
            if (session.findAlias(converted))
                session.closeAlias(converted);
            session.createCursor(converted, defs, 0);
            xb::Table& src = *session.findAlias(t2)->table();
            xb::WorkArea* dst = session.findAlias(converted);
            QList<Value> values;
            values.reserve(defs.size());
            for (int r = 1; r <= src.recordCount(); ++r) {
                values.clear();
                for (const Column& c : plan) {
                    const Value v = src.value(r, c.field);
                    switch (c.conversion) {
                    case Conversion::Copy:
                        values << v;
                        break;
                    case Conversion::Units:
                        // Null counts as 0, and text behind the number is ignored: "12 pcs" gives
                        // 12.
                        values << Value(v.isNull() ? 0.0 : leadingNumber(v.toString()));
                        break;
                    case Conversion::Company:
                        // Two values, in the order in which the two columns were defined.
                        values << v << Value(GetContact(v.toString()));
                        break;
                    case Conversion::Duration: {
                        // "01:30" is 1 and 90 minutes, "2" is 2 and 120; a
                        // sales row has no minutes.
                        const QString text = v.isNull() ? QString() : v.toString().trimmed();
                        const double number = leadingNumber(text);
                        values << Value(number);
                        if (durationAsked) {
                            const bool sale = recTypeField >= 0
                                              && sameText(src.value(r, recTypeField).toString().trimmed(), QStringLiteral("S"));
                            double minutes = 0;
                            // The minutes are read from the fourth character on, so the hours must
                            // take two places before the colon. Without a colon the number counts
                            // as hours, and "2.5" gives 150. A null duration stays at 0 minutes.
                            if (!v.isNull() && !sale)
                                minutes = text.contains(u':') ? number * 60 + leadingNumber(text.mid(3, 2)) : number * 60;
                            values << Value(minutes);
                        }
                        break;
                    }
                    }
                }
                dst->appendValues(values);
            }
            if (!numeric.isEmpty()) {
                QStringList order;
                for (const xb::FieldDef& f : defs)
                    order << f.name;
                // The result gets the converted columns through createUnionCursor, so that they
                // accept null. The pending rows added later may lack some of them.
                ok = createUnionCursor(tcCursor, order, {t3});
                const QString filtered = utility()->CreateUniqueAlias();
                // The filter runs over the third cursor, where the numbers are numbers. It needs a
                // cursor of its own because the result's alias is already taken by the empty
                // cursor just made.
                ok = ok
                     && runLocal(QStringLiteral("select * from ") + t3 + QStringLiteral(" where ")
                                     + xb::sql::replaceQualifier(numeric, QStringLiteral("CALHIST"), QString()),
                                 filtered);
                appendByName(filtered, tcCursor);
                closeCursors({filtered});
            }
            if (ok)
                appendByName(t1, tcCursor);
        }
    }
    // Runs on failure too, since cursors that were not made are skipped.
    closeCursors({t1, t2, t3});
    if (ok)
        xb::currentSession().select(tcCursor);
    return ok;
}

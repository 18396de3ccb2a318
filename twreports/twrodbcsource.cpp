/*
 * Opens ODBC connections for report data sources, runs SELECTs on them and words the failures for
 * the user. The ODBC source builds its connect string from settings kept in dictionary columns,
 * while the ADO source translates an ADO string into an ODBC one. Connect must succeed before a
 * select, since both send their statements on m_nHandle, which stays 0 until then. Init fills the
 * list of data sources, from which UpdateSQLSelect learns the driver behind a DSN before it
 * qualifies table names. Passwords are enciphered for storage under a key taken from the user
 * name, and a stored form is accepted only when it reads back unchanged.
 */
#include "twreports/twrodbcsource.h"

#include "twreports/twrsqltext.h"

#include "twcommon/twutility.h"

#include "platform/odbc/odbc.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/table/session.h"

XB_REGISTER_CLASS(TWRDataSourceODBC, "TWReports");
XB_REGISTER_CLASS(TWRDataSourceADO, "TWReports");

using xb::Value;

namespace {

constexpr int kConnectivityError = 1526;
constexpr int kCancelledByUser = 1523;
// Rows with one of these numbers are read for ODBC details: message in column 3, native code in
// column 5. For other numbers the callers fall back to a general text.
bool isOdbcKind(int number) { return number == kConnectivityError || number == kCancelledByUser; }

const QString kCrCr = QStringLiteral("\r\r");

// Drops the bracketed prefixes: "[A][B][C]Login failed" gives "Login failed". Without a bracket
// lastIndexOf gives -1, so the whole text is kept.
QString afterLastBracket(const QString& s) { return s.mid(s.lastIndexOf(u']') + 1); }

// The text after the n-th "]", the whole text when it has fewer.
QString afterBracket(const QString& s, int n)
{
    // Starting at -1 makes the first search begin at 0. With n = 3, "[A][B][C]Bad name [x]" gives
    // "Bad name [x]", where afterLastBracket would return nothing.
    qsizetype pos = -1;
    for (int i = 0; i < n; ++i) {
        pos = s.indexOf(u']', pos + 1);
        if (pos < 0)
            return s;
    }
    return s.mid(pos + 1);
}

// The user name is the key, trimmed so that column padding does not change it. A password
// therefore reads back only with the name it was stored under; a blank name uses the named key
// instead.
QString cipherKey(const QString& userName)
{
    const QString user = userName.trimmed();
    return user.isEmpty() ? TWCipherKey(QStringLiteral("ODBCPasswordKey"), QStringLiteral("TWRDataSourceODBC")) : user;
}

// Runs a report's statement on the read-only companion of a pass-through
// handle into a cursor; the rows of a failure are left in errorRows().
bool runOnHandle(int handle, const QString& statement, const QString& cursor)
{
    return xb::sql::executeReadOnly(handle, statement, cursor) > 0;
}

} // namespace

QString TWRODBCErrorReason(const QList<xb::sql::ErrorRow>& rows)
{
    // The first row decides whether there are ODBC details at all; the text then comes from the
    // last row.
    if (rows.isEmpty() || !isOdbcKind(rows.first().number))
        return TWRText(QStringLiteral("ERR_UNSPECIFIED_PROBLEM"));
    return afterBracket(rows.last().odbcMessage, 3);
}

bool TWRIsConnectionState(const QString& sqlState)
{
    // The classes are those of ODBC 2 states. The client speaks ODBC 3, whose
    // drivers (and the built-in DBF connection) report a bad statement as
    // class 42 and a general error as class HY; they are read as the ODBC 2
    // classes they replace (37 and S0, S1), so that a misspelt column is not
    // taken for a broken connection.
    QString state = sqlState.toUpper();
    if (state.startsWith(QLatin1String("42")))
        state = QStringLiteral("37000");
    else if (state.startsWith(QLatin1String("HY")))
        state = QStringLiteral("S1") + state.mid(2);
    const QChar first = state.isEmpty() ? QChar(u'0') : state.at(0);
    return !QStringLiteral("023S").contains(first) || state.startsWith(QLatin1String("08"));
}

// Writes to stored only when it returns true. On false it is left as it was, and the caller must
// not save it.
bool TWRStoredPassword(const QString& password, const QString& userName, QString* stored, int width)
{
    if (password.isEmpty()) {
        *stored = QString();
        return true;
    }
    // The cipher's characters are those of the table's code page, so the
    // column holds them as they are; what would not read back is refused.
    if (password.size() > width)
        return false;
    QString column;
    try {
        // The column's padding is blanks: a cipher that ends in a blank
        // would lose it. The password gets blanks of its own after it
        // until its cipher ends in something else; reading drops them.
        QString plain = password;
        column = TWEncrypt(plain, cipherKey(userName));
        // Each added blank gives a new cipher to try. The loop also ends when the text has reached
        // the column's width; the check after it then decides.
        while (column.endsWith(u' ') && plain.size() < width) {
            plain += u' ';
            column = TWEncrypt(plain, cipherKey(userName));
        }
    } catch (const xb::Error&) {
        return false;
    }
    // Reads the cipher back the way the column will be read, padding dropped. This also refuses a
    // password that itself ends in a blank, because reading removes that blank;
    // SaveDefaultProperties trims the password before it calls.
    if (column.size() > width || TWRPasswordFromStored(column, userName) != password)
        return false;
    *stored = column;
    return true;
}

// Undoes TWRStoredPassword in reverse order: first the column's padding, then the cipher, then the
// blanks that were added to the password. The user name must be the one used for storing.
QString TWRPasswordFromStored(const QString& stored, const QString& userName)
{
    // Only the column's padding goes: a cipher may begin with a blank.
    QString s = stored;
    while (s.endsWith(u' '))
        s.chop(1);
    if (s.isEmpty())
        return QString();
    QString plain = TWDecrypt(s, cipherKey(userName));
    while (plain.endsWith(u' '))
        plain.chop(1);
    return plain;
}

// ---- TWRDataSourceODBC ----

TWRDataSourceODBC::TWRDataSourceODBC(QObject* parent) : TWRDataSource(parent)
{
    m_cType = QStringLiteral("ODBC");
    m_aDataSources = xb::Array::make(1, 2);
}

void TWRDataSourceODBC::Init()
{
    const auto sources = xb::odbc::dataSources();
    // Row 1 exists even when no data source is installed; it then stays unfilled. Column 1 is the
    // name and column 2 its driver, as UpdateSQLSelect expects. Array rows count from 1, the list
    // from 0.
    m_aDataSources = xb::Array::make(qMax<qsizetype>(1, sources.size()), 2);
    for (int i = 0; i < sources.size(); ++i) {
        m_aDataSources->set(i + 1, 1, Value(sources[i].first));
        m_aDataSources->set(i + 1, 2, Value(sources[i].second));
    }
}

bool TWRDataSourceODBC::Connect()
{
    // An open handle is kept, so changed settings take effect only after Disconnect.
    if (m_nHandle > 0)
        return true;
    // The prompt setting is shared beyond this object. The code below has no return before the
    // end, so it is put back after success and failure alike.
    const int savedPrompt = xb::odbc::loginPrompt();
    xb::odbc::setLoginPrompt(3);
    using xb::odbc::quoteValue;
    const QString user = m_cUserName.trimmed();
    const QString login = user.isEmpty()
                              ? QStringLiteral(";trusted_connection=yes")
                              : QStringLiteral(";uid=") + quoteValue(user) + QStringLiteral(";pwd=")
                                    + quoteValue(m_cPassword.trimmed());
    QString cs;
    if (!m_lDSNLessConnection && !m_cDSN.trimmed().isEmpty()) {
        // The other connect information is added unquoted, as it may hold several attributes of
        // its own. The remaining values are quoted so that a ";" inside one does not end it.
        cs = QStringLiteral("dsn=") + quoteValue(m_cDSN.trimmed()) + login + u';' + m_cOtherConnectInfo.trimmed();
    } else if (!m_lDSNLessConnection) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DSN"));
    } else if (!m_cDriver.trimmed().isEmpty()) {
        const QString driver = m_cDriver.trimmed();
        const QString upper = driver.toUpper();
        // The attribute under which the driver takes the database. A driver not listed here uses
        // m_cSpecifier; for Sybase it stays empty, so no database part is written.
        QString keyword;
        if (driver.contains(QLatin1String("Microsoft Access")) || driver.contains(QLatin1String("Microsoft dBase")))
            keyword = QStringLiteral("dbq");
        else if (upper.contains(QLatin1String("VISUAL FOXPRO")) || driver.contains(QLatin1String("VFP")))
            keyword = QStringLiteral("SourceDB");
        else if (driver.startsWith(QLatin1String("SQL Server")) || upper.contains(QLatin1String("MYSQL")))
            keyword = QStringLiteral("database");
        else if (upper.contains(QLatin1String("SYBASE")))
            keyword.clear();
        else
            keyword = m_cSpecifier.trimmed();
        QString databasePart;
        if (!keyword.isEmpty() && !m_cDatabase.trimmed().isEmpty())
            databasePart = u';' + keyword + u'=' + quoteValue(m_cDatabase.trimmed());
        // Driver MySQL, database shop, server db1 and no user give
        // "driver=MySQL;database=shop;trusted_connection=yes;server=db1;".
        cs = QStringLiteral("driver=") + quoteValue(driver) + databasePart + login;
        if (!m_cServer.trimmed().isEmpty())
            cs += QStringLiteral(";server=") + quoteValue(m_cServer.trimmed());
        cs += u';' + m_cOtherConnectInfo.trimmed();
    } else {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATASOURCE"));
    }
    // The SQLite driver reads no braces: a value that needs them would be
    // split at its ";" and could add attributes (an extension to load).
    if (!cs.isEmpty() && m_cDriver.toUpper().contains(QLatin1String("SQLITE"))) {
        // A value that quoteValue returns changed is one that would need quoting. Clearing cs then
        // skips the connect below and leaves this message for the caller.
        for (const QString& v : {m_cDatabase, m_cUserName, m_cPassword, m_cServer, m_cDSN})
            if (quoteValue(v.trimmed()) != v.trimmed()) {
                m_cErrorMessage = QStringLiteral("The SQLite driver cannot take \";\", \"=\", \"{\" or \"}\" in a "
                                                 "connection setting of %1.")
                                      .arg(m_cDescription);
                cs.clear();
                break;
            }
    }
    bool result = false;
    if (!cs.isEmpty()) {
        // The kept copy has its password masked because GetProperties hands it to the error log;
        // it cannot be used to connect again.
        m_cConnString = xb::odbc::maskPassword(cs);
        const int h = xb::sql::connect(cs);
        if (h > 0) {
            m_nHandle = h;
            result = true;
            if (m_cDatabase.trimmed().isEmpty()) {
                QString completed;
                if (auto* c = dynamic_cast<xb::odbc::OdbcConnection*>(xb::sql::connectionOf(h)))
                    completed = c->completedConnectString();
                // When no database was set, the one the driver chose is taken over, since
                // UpdateSQLSelect puts it before table names. "database=" has 9 characters, so
                // "DSN=x;DATABASE=Sales;UID=y" gives "Sales"; without a later ";" the rest of the
                // string is taken.
                const qsizetype at = completed.indexOf(QLatin1String("database="), 0, Qt::CaseInsensitive);
                if (at >= 0) {
                    const qsizetype start = at + 9;
                    const qsizetype semi = completed.indexOf(u';', start);
                    m_cDatabase = completed.mid(start, semi < 0 ? -1 : semi - start);
                }
            }
        } else {
            m_nHandle = 0;
            const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
            // HandleSQLConnectError sets the message and returns false, which becomes the result
            // here.
            result = HandleSQLConnectError(xb::sql::errorArray(), int(rows.size()));
        }
    }
    xb::odbc::setLoginPrompt(savedPrompt);
    return result;
}

void TWRDataSourceODBC::Disconnect()
{
    if (m_nHandle > 0) {
        xb::sql::disconnect(m_nHandle);
        // Back to 0, so that a second call does nothing and Connect opens a new connection.
        m_nHandle = 0;
    }
}

bool TWRDataSourceODBC::HandleSQLConnectError(const xb::ArrayPtr& taError, int tnErrors)
{
    int native = 0;
    int number = 0;
    QString reason;
    xb::ArrayPtr rows = taError;
    // The last row must carry one of the ODBC numbers, and the array must have as many rows as
    // tnErrors says. Otherwise one general row with number 0 takes their place, so the logging
    // below has a row to pass on.
    const bool odbcRows = rows && tnErrors > 0 && rows->rows() >= tnErrors && isOdbcKind(int(rows->get(tnErrors, 1).toInt()));
    if (!odbcRows) {
        reason = TWRText(QStringLiteral("ERR_CANNOT_CONNECT_UNKNOWN"));
        rows = xb::Array::make(1, 2);
        rows->set(1, 1, Value(0));
        rows->set(1, 2, Value(reason));
        tnErrors = 1;
    } else {
        for (int i = 1; i <= tnErrors; ++i) {
            reason = afterLastBracket(rows->get(i, 3).toString());
            // Takes the first row that says something else than this notice, which can stand
            // before the real cause. If the rows hold nothing but the notice, both codes stay 0
            // and HandleOtherError words the message.
            if (reason.trimmed().toLower() != u"optional feature not implemented") {
                native = int(rows->get(i, 5).toInt());
                number = int(rows->get(i, 1).toInt());
                break;
            }
        }
    }
    // Logged without being shown.
    if (QObject* err = TWPublicObject(QStringLiteral("oError"))) {
        // The class name is that of the actual object, so a derived source is logged under its own
        // name.
        const QString method = QString::fromLatin1(metaObject()->className()) + QStringLiteral(".Connect");
        const bool hasDisplay = xb::hasProperty(err, u"lDisplayErrors");
        if (hasDisplay)
            xb::setProperty(err, u"lDisplayErrors", Value(false));
        xb::tryCallMethod(err, u"SetError",
                          {Value(method), Value(0), Value(QString()), Value(rows), Value(GetProperties())});
        xb::tryCallMethod(err, u"ErrorHandler", {Value(int(rows->get(tnErrors, 1).toInt())), Value(method), Value(0)});
        if (hasDisplay)
            xb::setProperty(err, u"lDisplayErrors", Value(true));
    }
    // The choice rests on the server's own code from the row picked above, not on the SQL state.
    // The general row leaves it 0 and so leads to HandleOtherError.
    if (native == 18456 || native == -902)
        HandleInvalidUser();
    else if (native == 17 || native == -904)
        HandleDBNotStarted();
    else
        HandleOtherError(number, reason);
    return false;
}

void TWRDataSourceODBC::HandleDBNotStarted() { m_cErrorMessage = TWRText(QStringLiteral("ERR_DB_NOT_STARTED")); }

void TWRDataSourceODBC::HandleInvalidUser()
{
    m_cErrorMessage = QStringLiteral("The user name and/or password for ") + m_cDescription + QStringLiteral(" is incorrect.");
}

// Number and reason do not appear in this text; the error rows were handed to oError beforehand
// when that object exists.
void TWRDataSourceODBC::HandleOtherError(int, const QString&)
{
    m_cErrorMessage = TWRText(QStringLiteral("ERR_CANT_CONNECT"), {TWMainWindowCaption(), m_cDescription});
}

void TWRDataSourceODBC::HandleSQLError(const QString& tcSelect, const QString& tcReason)
{
    m_cErrorMessage = TWRText(QStringLiteral("ERR_ODBC_SQL1")) + kCrCr + u'\t' + tcReason + kCrCr + tcSelect;
}

// False means that the area is closed or its table read-only and nothing was touched. True means
// the table was gone through, even if no value had to be cut; the callers then set the record
// pointer again.
bool TWRCutTextAtNul(xb::WorkArea& a)
{
    if (!a.isUsed() || a.table()->isReadOnly())
        return false;
    const xb::TablePtr t = a.table();
    for (int r = 1; r <= t->recordCount(); ++r) {
        for (int f = 0; f < t->fieldCount(); ++f) {
            const char type = t->fields()[f].type;
            if (type != 'C' && type != 'M' && type != 'V')
                continue;
            const Value v = t->value(r, f);
            if (!v.isText())
                continue;
            const QString s = v.toString();
            const qsizetype nul = s.indexOf(QChar(0));
            // A value of "ABC", a NUL and "xy" becomes "ABC". The value's type is passed on so
            // that a memo stays a memo.
            if (nul >= 0)
                t->setValue(r, f, Value(s.left(nul), v.type()));
        }
    }
    return true;
}

void TWRDataSourceODBC::CleanData()
{
    xb::WorkArea& a = xb::currentSession().current();
    if (TWRCutTextAtNul(a))
        a.goTop();
}

QString TWRDataSourceODBC::UpdateSQLSelect(const QString& tcSelect)
{
    QString driver = m_cDriver.trimmed().toUpper();
    // With a DSN alone the driver is looked up in the list made by Init. If the name is not found
    // the driver stays empty, and tables get their schema but no database name.
    if (m_cDriver.trimmed().isEmpty()) {
        driver.clear();
        for (int i = 1; m_aDataSources && i <= m_aDataSources->rows(); ++i)
            if (m_aDataSources->get(i, 1).toString().compare(m_cDSN.trimmed(), Qt::CaseInsensitive) == 0) {
                driver = m_aDataSources->get(i, 2).toString().toUpper();
                break;
            }
    }
    QString statement = tcSelect;
    if (!driver.contains(QLatin1String("MICROSOFT ACCESS"))) {
        QList<std::pair<TWRTableRef, QString>> spans;
        for (const TWRTableRef& ref : TWRTableRefs(statement)) {
            // Names that are quoted or do not follow a keyword stay as written, and so do names
            // without a dictionary item.
            if (!ref.afterKeyword || ref.quoted)
                continue;
            const Value itemRef = tableItem(ref.name);
            QObject* item = itemRef.toObject();
            if (!item)
                continue;
            const QString schema = xb::getProperty(item, u"cSchema").toString().trimmed();
            QString name = ref.name;
            if (!schema.isEmpty())
                name = schema + u'.' + ref.name;
            if (driver.contains(QLatin1String("SQL SERVER"))) {
                QString db = m_cDatabase.trimmed();
                if (db.isEmpty())
                    db = xb::getProperty(item, u"cDatabase").toString().trimmed();
                if (!db.isEmpty()) {
                    db = utility()->AddDelimitersToName(Value(db));
                    // For SQL Server, table orders in database Sales becomes Sales.dbo.orders with
                    // schema dbo and Sales..orders without one, before any delimiters the utility
                    // adds to the database name. Two dots leave the schema to the server.
                    name = db + (schema.isEmpty() ? QStringLiteral("..") : QStringLiteral(".")) + name;
                }
            }
            if (name != ref.name)
                spans.append({ref, name});
        }
        // The new names go in together at the end, because each change of length would shift the
        // positions found for later names.
        statement = TWRReplaceSpans(statement, spans);
    }
    if (driver.contains(QLatin1String("ACUODBC"))) {
        const qsizetype from = TWRFromPosition(statement);
        // "select " takes 7 characters, so the column list runs from there up to FROM.
        if (from > 7) {
            const QString list = statement.mid(7, from - 7);
            const QString upper = statement.toUpper();
            const QStringList words = statement.split(u' ', Qt::SkipEmptyParts);
            // Counts the words before the first column: 1 for DISTINCT, 2 for "top 10", 3 for "top
            // 10 percent". They are stepped over so that they do not become part of a column's
            // alias.
            int skip = 0;
            if (upper.startsWith(QLatin1String("SELECT DISTINCT ")) || upper.startsWith(QLatin1String("SELECT TOP "))) {
                const bool top = words.value(1).compare(QLatin1String("top"), Qt::CaseInsensitive) == 0;
                if (top && words.value(3).compare(QLatin1String("percent"), Qt::CaseInsensitive) == 0)
                    skip = 3;
                else if (top)
                    skip = 2;
                else
                    skip = 1;
            }
            qsizetype pos = 0;
            for (int i = 0; i < skip; ++i) {
                const qsizetype blank = list.indexOf(u' ', pos);
                pos = blank < 0 ? list.size() : blank + 1;
            }
            QStringList items;
            for (const QString& raw : list.mid(pos).split(u',')) {
                QString item = raw.trimmed();
                if (item.isEmpty())
                    continue;
                // "c.city" becomes "c.city as city". Without a dot indexOf gives -1, so "city"
                // becomes "city as city".
                if (!item.contains(QLatin1String(" as "), Qt::CaseInsensitive) && item != u"*")
                    item += QStringLiteral(" as ") + item.mid(item.indexOf(u'.') + 1);
                items.append(item);
            }
            // "select distinct c.city, c.zip from c" comes out as "select distinct c.city as
            // city,c.zip as zip from c".
            statement = statement.left(7) + list.left(pos) + items.join(u',') + u' ' + statement.mid(from);
        }
    }
    return statement;
}

QString TWRDataSourceODBC::GetProperties()
{
    const auto line = [](const char* name, const QString& value) {
        const QString n = QString::fromLatin1(name);
        return u'<' + n + u'>' + value + QStringLiteral("</") + n + QStringLiteral(">\r\n");
    };
    // This text goes to the error log. The other connect information is masked as well because it
    // can hold a password, and m_cPassword is not listed.
    return line("cConnString", xb::odbc::maskPassword(m_cConnString)) + line("cDatabase", m_cDatabase)
           + line("cDriver", m_cDriver) + line("cOtherConnectInfo", xb::odbc::maskPassword(m_cOtherConnectInfo))
           + line("cServer", m_cServer) + line("cSpecifier", m_cSpecifier) + line("cUserName", m_cUserName)
           + line("nHandle", QString::number(m_nHandle));
}

bool TWRDataSourceODBC::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    // The alias can be empty because SelectFromSingleTable ignores it: the whole statement goes to
    // this one connection.
    return SelectFromSingleTable(tcSelect, QString(), tcCursor);
}

bool TWRDataSourceODBC::SelectFromSingleTable(const QString& tcSelect, const QString&, const QString& tcCursor)
{
    const QString statement = UpdateSQLSelect(tcSelect);
    // Keeps the statement as sent, with qualified names; the error text from HandleSQLError shows
    // the caller's statement instead.
    m_cSelect = statement;
    const bool ok = runOnHandle(m_nHandle, statement, tcCursor);
    if (!ok) {
        const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
        const QString reason = TWRODBCErrorReason(rows);
        if (TWRIsConnectionState(rows.isEmpty() ? QStringLiteral("0") : rows.last().sqlState))
            m_cErrorMessage = TWRText(QStringLiteral("ERR_ODBC_ERROR1")) + kCrCr + u'\t' + reason + kCrCr
                              + TWRText(QStringLiteral("ERR_ODBC_ERROR2"));
        else
            HandleSQLError(tcSelect, reason);
        return false;
    }
    // Runs only after a success, because CleanData changes whichever cursor is selected.
    if (m_lCorrectBadData)
        CleanData();
    return true;
}

void TWRDataSourceODBC::GetDefaultProperties(const QString& tcMetaDataAlias)
{
    TWRDataSource::GetDefaultProperties(tcMetaDataAlias);
    xb::SelectScope keep;
    const auto text = [&](const char* column) {
        const Value v = TWRDictValue(tcMetaDataAlias, QString::fromLatin1(column));
        return v.isText() ? v.toString() : QString();
    };
    // The settings live in dictionary columns named for other uses. This mapping must agree with
    // SaveDefaultProperties, or saved settings come back in the wrong members.
    m_cDriver = text("INPUTMASK");
    m_cServer = text("FORMAT");
    m_cOtherConnectInfo = text("CLASS");
    m_cSpecifier = text("LIBRARY");
    m_cDSN = text("ALIAS").trimmed();
    m_cUserName = text("ALIAS1").trimmed();
    // Read after the user name, which is its key. ALIAS2 is passed untrimmed, since a blank at its
    // start belongs to the cipher.
    m_cPassword = TWRPasswordFromStored(text("ALIAS2"), m_cUserName);
}

void TWRDataSourceODBC::SaveDefaultProperties(const QString& tcMetaDataAlias)
{
    TWRDataSource::SaveDefaultProperties(tcMetaDataAlias);
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("INPUTMASK"), Value(m_cDriver, xb::Type::Memo));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("ALIAS"), Value(m_cDSN));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("ALIAS1"), Value(m_cUserName));
    QString stored;
    if (TWRStoredPassword(m_cPassword.trimmed(), m_cUserName, &stored))
        TWRDictReplace(tcMetaDataAlias, QStringLiteral("ALIAS2"), Value(stored));
    else
        // A password the stored form cannot give back is not written as a
        // broken one: the column keeps what it held.
        m_cErrorMessage = QStringLiteral("The password of %1 cannot be stored: it is too long or holds characters "
                                         "that the stored form cannot keep.")
                              .arg(m_cDescription);
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("CLASS"), Value(m_cOtherConnectInfo, xb::Type::Memo));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("LIBRARY"), Value(m_cSpecifier, xb::Type::Memo));
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("FORMAT"), Value(m_cServer.trimmed(), xb::Type::Memo));
}

void TWRDataSourceODBC::ReleaseMembers()
{
    // The connection is closed before the base class lets go of the members.
    Disconnect();
    TWRDataSource::ReleaseMembers();
}

// ---- ADO ----

bool TWRAdoToOdbc(const QString& ado, QString* odbc, QString* reason)
{
    // Sets odbc on success and reason on failure, leaving the other one alone. Keys are compared
    // in upper case, as the parser is expected to deliver them.
    const auto attrs = xb::sql::parseConnectString(ado);
    QString provider;
    for (const auto& [k, v] : attrs)
        if (k == u"PROVIDER")
            provider = v.trimmed();
    const QString p = provider.toUpper();
    using xb::odbc::quoteValue;
    QStringList parts;
    // MSDASQL is the bridge from ADO to ODBC and ADO's default provider, so a string without a
    // provider is treated the same. "Provider=MSDASQL;Data Source=Sales;User ID=bob" gives
    // "DSN=Sales;UID=bob"; keys with no ODBC counterpart here keep their names.
    if (p.isEmpty() || p.startsWith(QLatin1String("MSDASQL"))) {
        for (const auto& [k, v] : attrs) {
            if (k == u"PROVIDER")
                continue;
            if (k == u"EXTENDED PROPERTIES") {
                // Added unquoted, because quoting would turn its attributes into one single value.
                parts.append(v); // the ODBC string itself
                continue;
            }
            QString key = k;
            if (k == u"DATA SOURCE")
                key = QStringLiteral("DSN");
            else if (k == u"USER ID")
                key = QStringLiteral("UID");
            else if (k == u"PASSWORD")
                key = QStringLiteral("PWD");
            else if (k == u"INITIAL CATALOG")
                key = QStringLiteral("DATABASE");
            parts.append(key + u'=' + quoteValue(v));
        }
    } else if (p.startsWith(QLatin1String("SQLOLEDB")) || p.startsWith(QLatin1String("SQLNCLI"))
               || p.startsWith(QLatin1String("MSOLEDBSQL"))) {
        if (!xb::odbc::drivers().contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive)) {
            *reason = QStringLiteral("no ODBC driver for provider %1 (the FreeTDS driver is not installed)").arg(provider);
            return false;
        }
        parts.append(QStringLiteral("DRIVER=FreeTDS"));
        // Only server, database, user and password are carried over; other keys of these providers
        // are dropped. "Data Source=srv1;Initial Catalog=Sales" gives
        // "DRIVER=FreeTDS;SERVER=srv1;DATABASE=Sales".
        for (const auto& [k, v] : attrs) {
            if (k == u"DATA SOURCE" || k == u"SERVER")
                parts.append(QStringLiteral("SERVER=") + quoteValue(v));
            else if (k == u"INITIAL CATALOG" || k == u"DATABASE")
                parts.append(QStringLiteral("DATABASE=") + quoteValue(v));
            else if (k == u"USER ID" || k == u"UID")
                parts.append(QStringLiteral("UID=") + quoteValue(v));
            else if (k == u"PASSWORD" || k == u"PWD")
                parts.append(QStringLiteral("PWD=") + quoteValue(v));
        }
    } else {
        *reason = QStringLiteral("no ODBC driver for provider %1").arg(provider);
        return false;
    }
    *odbc = parts.join(u';');
    return true;
}

TWRDataSourceADO::TWRDataSourceADO(QObject* parent) : TWRDataSource(parent)
{
    m_cType = QStringLiteral("ADO");
}

void TWRDataSourceADO::GetDefaultProperties(const QString& tcMetaDataAlias)
{
    TWRDataSource::GetDefaultProperties(tcMetaDataAlias);
    // The whole ADO string sits in the column where the ODBC source keeps its driver name.
    const Value v = TWRDictValue(tcMetaDataAlias, QStringLiteral("INPUTMASK"));
    m_cConnString = v.isText() ? v.toString() : QString();
}

void TWRDataSourceADO::SaveDefaultProperties(const QString& tcMetaDataAlias)
{
    TWRDataSource::SaveDefaultProperties(tcMetaDataAlias);
    TWRDictReplace(tcMetaDataAlias, QStringLiteral("INPUTMASK"), Value(m_cConnString, xb::Type::Memo));
}

bool TWRDataSourceADO::Connect()
{
    if (m_nHandle > 0)
        return true;
    QString odbc, reason;
    // A string that cannot be translated fails before any connection is tried, and its reason is
    // added to the message.
    if (!TWRAdoToOdbc(m_cConnString, &odbc, &reason)) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_CANT_CONNECT"), {TWMainWindowCaption(), m_cDescription})
                          + u' ' + reason + u'.';
        return false;
    }
    const int h = xb::sql::connect(odbc);
    if (h <= 0) {
        const auto rows = xb::sql::errorRows();
        m_cErrorMessage = rows.isEmpty() ? TWRText(QStringLiteral("ERR_CANNOT_CONNECT_UNKNOWN")) : rows.last().message;
        return false;
    }
    m_nHandle = h;
    return true;
}

void TWRDataSourceADO::Disconnect()
{
    if (m_nHandle > 0) {
        xb::sql::disconnect(m_nHandle);
        m_nHandle = 0;
    }
}

bool TWRDataSourceADO::SelectFromSingleTable(const QString& tcSelect, const QString&, const QString& tcCursor)
{
    // The statement is sent as it stands: this source does not qualify table names or cut values
    // at a NUL.
    m_cSelect = tcSelect;
    if (runOnHandle(m_nHandle, tcSelect, tcCursor))
        return true;
    const auto rows = xb::sql::errorRows();
    m_cErrorMessage = rows.isEmpty() ? TWRText(QStringLiteral("ERR_UNSPECIFIED_PROBLEM")) : rows.last().message;
    return false;
}

bool TWRDataSourceADO::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    return SelectFromSingleTable(tcSelect, QString(), tcCursor);
}

void TWRDataSourceADO::ReleaseMembers()
{
    // Same order as in the ODBC source: disconnect first, while m_nHandle is still known.
    Disconnect();
    TWRDataSource::ReleaseMembers();
}

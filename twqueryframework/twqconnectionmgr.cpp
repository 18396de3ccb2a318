/*
 * Keeps a list of data sources, settles on one of them and holds a single connection to it.
 * SelectDataSource picks a value from its argument, from a list of one row or from a dialog, then
 * calls SQLConnect, which builds the connect string and opens the handle. A failed connect passes
 * its error rows to HandleSQLConnectError, which logs them and chooses a message. In a two-column
 * list, column 1 holds descriptions and column 2 the values that are connected to. A handle above
 * 0 means connected, and SQLConnect then returns at once, so changing the source needs
 * SQLDisconnect first.
 */
#include "twqueryframework/twqconnectionmgr.h"

#include "platform/runtime/object.h"
#include "platform/odbc/odbc.h"
#include "platform/sql/connection.h"
#include "programs/executesqlselect.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"

using xb::Value;

XB_REGISTER_CLASS(TWQConnectionMgr, "TWQFramework");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Anything that is not text counts as an empty string, so an omitted argument and one of the wrong
// type are both treated as "not given".
QString text(const Value& v) { return v.isText() ? v.toString() : QString(); }

QObject* publicObject(const char* name) { return TWPublicObject(QString::fromLatin1(name)); }

// A missing oApp or property gives an empty string, so a message built from it loses a word
// instead of failing.
QString appText(const char* property)
{
    QObject* app = publicObject("oApp");
    const QString name = QString::fromLatin1(property);
    return app && xb::hasProperty(app, name) ? xb::getProperty(app, name).toString() : QString();
}

// Falls back to a plain message box when the application has published no oMessage object.
void errorMessage(const QString& message)
{
    if (QObject* m = publicObject("oMessage"))
        xb::callMethod(m, u"ErrorMessage", {Value(message)});
    else
        TWShowMessageBox(message, QString(), 16);
}

} // namespace

// Starts with a one-dimensional list of one blank cell, which lHaveDataSources reports as no data
// sources. The array is never null, so the other methods use it without a check.
TWQConnectionMgr::TWQConnectionMgr(QObject* parent) : TWCustom(parent), m_aDataSources(xb::Array::make(1))
{
    m_aDataSources->set(1, Value(QString()));
}

bool TWQConnectionMgr::Init(const Value& tnMode)
{
    if (tnMode.isNumeric() && tnMode.toDouble() == -1)
        return true;
    // Blanks the values in place, so old entries are gone even if GetDataSources adds nothing, as
    // the base version does.
    for (int i = 1; i <= m_aDataSources->count(); ++i)
        m_aDataSources->set(i, Value(QString()));
    GetDataSources();
    return true;
}

// A refused assignment leaves the old value without an error. The manager's own methods bypass
// this check by writing m_cDataSource directly.
void TWQConnectionMgr::setCDataSource(const QString& v)
{
    if (mayAssignRestricted(QStringLiteral("cDataSource")))
        m_cDataSource = v;
}

// More than one row counts as having data sources whatever the rows hold. A single row counts only
// if its value in column 2 is not blank.
bool TWQConnectionMgr::lHaveDataSources() const
{
    const xb::Array& a = *m_aDataSources;
    if (a.rows() > 1)
        return true;
    return a.isTwoDimensional() && a.cols() >= 2 && !a.get(1, 2).toString().trimmed().isEmpty();
}

// Compares with the values in column 2, not the descriptions, ignoring case. A one-dimensional
// list verifies nothing.
bool TWQConnectionMgr::VerifyDataSource(const Value& tcDataSource)
{
    const QString wanted = text(tcDataSource);
    const xb::Array& a = *m_aDataSources;
    if (wanted.isEmpty() || !a.isTwoDimensional() || a.cols() < 2)
        return false;
    for (int r = 1; r <= a.rows(); ++r)
        if (a.get(r, 2).toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TWQConnectionMgr::ChooseDataSource(const Value& tcDataSource)
{
    if (!TWUserCanAnswer() || !TWFormFileExists(QStringLiteral("OPENDATA")))
        return QString();
    // Only the first letter is raised, so "data source" becomes "Data source"; the empty check
    // protects the access to word[0].
    QString word = m_cDataSourceDescription.trimmed();
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    const xb::ObjectRef dialog = xb::createObject(QStringLiteral("TWQOpenDataForm"), QStringLiteral("TWQFramework"),
                                                  {Value(text(tcDataSource)), Value(word)});
    if (!dialog)
        return QString();
    xb::callMethod(dialog.get(), u"Show", {Value(1)});
    // The reference is tested again because the form may have been destroyed while it was shown.
    // An empty result tells SelectDataSource that nothing was picked.
    if (!dialog || xb::getProperty(dialog.get(), u"lRelease").toBool())
        return QString();
    // The choice is read before Release, since the form's properties cannot be relied on
    // afterwards.
    const QString chosen = xb::getProperty(dialog.get(), u"cDataSource").toString();
    xb::callMethod(dialog.get(), u"Release");
    return chosen;
}

// Returns true only with an open handle and no error message. A cancelled dialog or a refused name
// therefore gives false even when the earlier source is still connected.
bool TWQConnectionMgr::SelectDataSource(const Value& tcDataSource, const Value& tlNoDialog)
{
    // Remembered so that the connection is dropped only when the selection really changes.
    const QString before = m_cDataSource;
    m_cErrorMessage.clear();
    const QString given = text(tcDataSource);
    // The caller's spelling is kept: if the list holds "Sales" and "sales" is given, m_cDataSource
    // becomes "sales".
    if (!given.isEmpty() && VerifyDataSource(tcDataSource)) {
        m_cDataSource = given;
    } else if (!lHaveDataSources()) {
        // nothing to choose from
    } else if (m_aDataSources->rows() == 1) {
        m_cDataSource = m_aDataSources->isTwoDimensional() ? m_aDataSources->get(1, 2).toString()
                                                           : m_aDataSources->get(1, 1).toString();
    } else if (!tlNoDialog.toBool() && TWUserCanAnswer() && TWFormFileExists(QStringLiteral("OPENDATA"))) {
        // The Open Data Source dialog connects the one it offers.
        const QString chosen = ChooseDataSource(Value(m_cDataSource));
        // Cancelling sets the message but keeps the earlier selection, which the code below still
        // connects if it is not connected. If the dialog has already connected its choice, nothing
        // is left to do.
        if (chosen.isEmpty())
            m_cErrorMessage = QStringLiteral("No ") + m_cDataSourceDescription + QStringLiteral(" selected.");
        else if (m_cDataSource == chosen && m_nHandle > 0)
            return true;
        else
            m_cDataSource = chosen;
    } else {
        // Without a dialog the caller must name one: say which are there.
        m_cErrorMessage = (given.isEmpty() ? QStringLiteral("No ") + m_cDataSourceDescription + QStringLiteral(" was chosen.")
                                           : given + QStringLiteral(" is not a valid ") + m_cDataSourceDescription
                                                 + QStringLiteral(" name."))
                          + QStringLiteral(" The ") + m_cDataSourceDescription + QStringLiteral("s are: ")
                          + dataSourceNames().join(QStringLiteral(", ")) + u'.';
    }

    if (!m_cDataSource.isEmpty()) {
        // The comparison is case-sensitive, so "Sales" to "sales" also reconnects.
        // DataSourceSelected runs while the old handle is still open. Without the disconnect,
        // SQLConnect would see that handle and report success for the old source.
        if (m_cDataSource != before) {
            DataSourceSelected();
            SQLDisconnect();
        }
        // A failed connect clears the selection, so the next call does not take this source for
        // the current one.
        if (!SQLConnect(Value(m_cDataSource)))
            m_cDataSource.clear();
    }
    return m_nHandle > 0 && m_cErrorMessage.isEmpty();
}

// Blank descriptions are skipped, so this list can be shorter than the array and its positions do
// not match row numbers.
QStringList TWQConnectionMgr::dataSourceNames() const
{
    QStringList names;
    const xb::Array& a = *m_aDataSources;
    for (int r = 1; r <= a.rows(); ++r)
        if (const QString n = (a.isTwoDimensional() ? a.get(r, 1) : a.get(r)).toString().trimmed(); !n.isEmpty())
            names << n;
    return names;
}

QString TWQConnectionMgr::connectString(const QString& dataSource) const
{
    // A value is braced when it holds what could end it or add an attribute;
    // any other goes in as it stands, since drivers such as SQLite's read
    // braces as part of the value (a braced data-source name would open
    // some other database without a word).
    const auto quoteConnectValue = [](const QString& v) { return xb::odbc::quoteValue(v); };
    // A blank user ID selects a trusted connection, and the password is then ignored.
    const QString user = m_cUserID.trimmed().isEmpty()
        ? QStringLiteral(";trusted_connection=yes")
        : QStringLiteral(";uid=") + quoteConnectValue(m_cUserID.trimmed()) + QStringLiteral(";pwd=")
            + quoteConnectValue(m_cPassword.trimmed()) + QStringLiteral(";trusted_connection=no");
    // For "Sales" without a user ID this gives "dsn=Sales;trusted_connection=yes". The driver,
    // server and other connect information are used only by the form below.
    if (m_nConnectType == 2)
        return QStringLiteral("dsn=") + quoteConnectValue(dataSource.trimmed()) + user;
    // With driver "D", the default specifier and source "Sales", this gives
    // "driver=D;dbq=Sales;trusted_connection=yes;". Each part ends in a semicolon so that the
    // server and the other connect information can simply be appended.
    QString s = QStringLiteral("driver=") + quoteConnectValue(m_cDriver.trimmed()) + u';' + m_cDatabaseSpecifier + u'='
        + quoteConnectValue(dataSource.trimmed()) + user + u';';
    if (!m_cServer.trimmed().isEmpty())
        s += QStringLiteral("server=") + quoteConnectValue(m_cServer.trimmed()) + u';';
    return s + m_cOtherConnectInfo.trimmed();
}

// An open handle gives true at once, whichever source is asked for. The quiet flag suppresses only
// the wait message; a failure is still handled and reported.
bool TWQConnectionMgr::SQLConnect(const Value& tcDataSource, const Value& tlQuiet)
{
    if (m_nHandle > 0)
        return true;
    const bool quiet = tlQuiet.toBool();
    QObject* utility = publicObject("oUtility");
    if (!quiet && utility)
        xb::callMethod(utility, u"PleaseWait",
                       {Value(QStringLiteral("Connecting to ") + m_cDataSourceDescription + QStringLiteral("..."))});
    QString source = text(tcDataSource);
    if (source.isEmpty())
        source = m_cDataSource;

    int handle = -1;
    QList<xb::sql::ErrorRow> errors;
    // This kind fails without trying to connect, but fills an error row so that it takes the same
    // path as a driver failure.
    if (m_nConnectType == 1) {
        // Named connections of an open database are not kept here.
        xb::sql::ErrorRow e;
        e.odbcMessage = QStringLiteral("[ODBC Driver Manager] Connection '") + source.trimmed()
            + QStringLiteral("' is not defined in the open database");
        e.message = QStringLiteral("Connectivity error: ") + e.odbcMessage;
        e.sqlState = QStringLiteral("IM002");
        errors.append(e);
    } else {
        handle = xb::sql::connect(connectString(source));
        // The rows are fetched straight after the failed connect, before another SQL call could
        // replace them.
        if (handle <= 0)
            errors = xb::sql::errorRows();
    }
    // The wait message is cleared before the result is examined, so it is gone when an error
    // message appears.
    if (!quiet && utility)
        xb::callMethod(utility, u"ClearPleaseWait");
    if (handle > 0) {
        m_nHandle = handle;
        return true;
    }
    m_nHandle = 0;
    // The array has at least one row even without errors; the separate count of 0 tells the
    // handler that the row holds nothing.
    const xb::ArrayPtr rows = xb::Array::make(errors.isEmpty() ? 1 : int(errors.size()), 6);
    for (int r = 1; r <= int(errors.size()); ++r) {
        const xb::sql::ErrorRow& e = errors[r - 1];
        rows->set(r, 1, Value(e.number));
        rows->set(r, 2, Value(e.message));
        rows->set(r, 3, Value(e.odbcMessage));
        rows->set(r, 4, Value(e.sqlState));
        rows->set(r, 5, Value(e.nativeError));
        rows->set(r, 6, Value(e.handle));
    }
    return HandleSQLConnectError(Value(rows), Value(int(errors.size())), Value(source));
}

// May be called repeatedly: the handle is set to 0 afterwards, so it is not closed twice.
void TWQConnectionMgr::SQLDisconnect()
{
    if (m_nHandle > 0)
        xb::sql::disconnect(m_nHandle);
    m_nHandle = 0;
}

// A blank argument means the selected source. A value not in the list comes back unchanged, so
// messages have a name to show.
QString TWQConnectionMgr::GetDataSourceDescription(const Value& tcDataSource)
{
    QString value = text(tcDataSource);
    if (value.trimmed().isEmpty())
        value = m_cDataSource;
    const xb::Array& a = *m_aDataSources;
    if (!a.isTwoDimensional() || a.cols() < 2)
        return value;
    for (int r = 1; r <= a.rows(); ++r)
        if (a.get(r, 2).toString().compare(value, Qt::CaseInsensitive) == 0) {
            // A data source listed without a description is named by its
            // value, as the lists show it.
            const QString description = a.get(r, 1).toString();
            return description.trimmed().isEmpty() ? value : description;
        }
    return value;
}

// Looks up the other way, from description to value. The first match wins when descriptions
// repeat, and an unknown name gives an empty string, not the name itself.
QString TWQConnectionMgr::GetDataSourceFromName(const Value& tcDataSourceName)
{
    const QString name = text(tcDataSourceName);
    const xb::Array& a = *m_aDataSources;
    if (name.isEmpty() || !a.isTwoDimensional() || a.cols() < 2)
        return QString();
    for (int r = 1; r <= a.rows(); ++r)
        if (a.get(r, 1).toString().compare(name, Qt::CaseInsensitive) == 0)
            return a.get(r, 2).toString();
    return QString();
}

// Logs the failure, shows one message and returns false, which SQLConnect passes on as its own
// result.
bool TWQConnectionMgr::HandleSQLConnectError(const Value& taError, const Value& tnErrors, const Value& tcDataSource)
{
    xb::ArrayPtr rows = taError.toArray();
    // The count is limited to the rows present, and is 0 when no array or no number was passed.
    const int count = rows && tnErrors.isNumeric() ? std::min(int(tnErrors.toDouble()), rows->rows()) : 0;
    auto cell = [&](int r, int c) {
        return rows->isTwoDimensional() && c <= rows->cols() ? rows->get(r, c) : (c == 1 ? rows->at(r) : Value());
    };
    QString reason;
    double native = 0;
    double number = 0;
    // The last row's number decides whether the rows are used: only 1526 and 1523 let them
    // through, any other is replaced by one row with an unspecified reason.
    const int lastNumber = count > 0 ? int(cell(count, 1).toDouble()) : 0;
    if (count == 0 || (lastNumber != 1526 && lastNumber != 1523)) {
        reason = QStringLiteral("Could not connect for unspecified reason.");
        rows = xb::Array::make(1, 6);
        rows->set(1, 1, Value(0));
        rows->set(1, 2, Value(reason));
    } else {
        for (int r = 1; r <= count; ++r) {
            const QString odbc = cell(r, 3).toString();
            // Drops the bracketed prefixes: "[A][B]Login failed" leaves "Login failed". Without a
            // bracket lastIndexOf gives -1, so the whole text is kept.
            reason = odbc.mid(odbc.lastIndexOf(u']') + 1);
            // Rows with this text are passed over in favour of the next one. If every row has it,
            // native and number stay 0 and the general message is shown without a reason.
            if (reason.toLower() != QLatin1String("optional feature not implemented")) {
                native = cell(r, 5).toDouble();
                number = cell(r, 1).toDouble();
                break;
            }
        }
    }
    TWRecordErrorQuietly(QStringLiteral("TWQConnectionMgr.SQLConnect"), QString(), Value(rows), count > 0 ? lastNumber : 0);

    const QString name = GetDataSourceDescription(tcDataSource);
    // The native code from the chosen row picks the message: 18456 or -902 blames the login, 17 or
    // -904 a stopped server, and the rest go to HandleOtherError.
    if (native == 18456 || native == -902)
        HandleInvalidUser(Value(name));
    else if (native == 17 || native == -904)
        HandleDBNotStarted();
    else
        HandleOtherError(Value(name), Value(number), Value(reason));
    return false;
}

void TWQConnectionMgr::HandleInvalidUser(const Value& tcDataSource)
{
    errorMessage(QStringLiteral("The user name and/or password for the ") + text(tcDataSource) + u' '
                 + m_cDataSourceDescription + QStringLiteral(" is incorrect."));
}

void TWQConnectionMgr::HandleDBNotStarted()
{
    errorMessage(QStringLiteral(
        "The database server does not appear to be running. Please ensure that the database server has been started. "
        "Also, if the database server is on a different computer, please ensure that computer is running and that "
        "your computer can connect to it."));
}

void TWQConnectionMgr::HandleOtherError(const Value& tcDataSource, const Value& tnError, const Value& tcReason)
{
    QString message = appText("cShortAppName") + QStringLiteral(" could not connect to the ") + text(tcDataSource) + u' '
        + m_cDataSourceDescription;
    // Number 0 means there is no database text worth quoting, so the message goes straight on to
    // the support contact.
    if (tnError.toDouble() == 0)
        message += QStringLiteral(". ");
    else
        message += QStringLiteral(". The error message from the database is:") + CrLf + CrLf + u'\t'
            + tcReason.toString() + CrLf + CrLf;
    message += QStringLiteral("Please contact your System Administrator or ") + appText("cOEMCompanyShortName")
        + QStringLiteral(" Support (") + appText("cSupportEmail") + QStringLiteral(") to resolve this problem.");
    errorMessage(message);
}

void TWQConnectionMgr::ReleaseMembers()
{
    // The connection is closed before the base class releases its members.
    SQLDisconnect();
    TWCustom::ReleaseMembers();
}

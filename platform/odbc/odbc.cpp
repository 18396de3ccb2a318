/*
 * Opens ODBC connections, runs SQL on them and turns the results into cursor tables of a data
 * session. Both ways of opening go through connectWith; execute then wraps run with the read-only
 * setting and the rollback that makeReadOnly has chosen. In run, mapColumn picks a field type,
 * planColumn picks the buffer, and valueAt or readLong converts what was fetched; the table is
 * attached once the last row is in. A connection has one live Statement at a time, whose handle is
 * shared under m_stmtMutex so that cancel can stop it from another thread. Driver messages pass
 * through addErrors, which masks the password.
 */
#include "platform/odbc/odbc.h"

#include "platform/runtime/error.h"
#include "platform/table/xmlcursor.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <vector>

namespace xb::odbc {

// The length is fixed, so the mask does not show how long the password is.
const QString kPasswordMask = QStringLiteral("********");

namespace {

constexpr int kConnectivityError = 1526;
constexpr int kCancelledByUser = 1523;

// The pointer is valid only while s lives unchanged. utf16() ends the text with a zero, which the
// calls that pass SQL_NTS rely on.
const SQLWCHAR* wide(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }
// ODBC declares its input strings without const, hence the cast.
SQLWCHAR* wideMutable(const QString& s) { return const_cast<SQLWCHAR*>(wide(s)); }
QString fromWide(const SQLWCHAR* p, qsizetype chars)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), chars);
}
// SQL_NO_DATA is not ok here, so fetch loops end on it and callers that accept it test for it
// separately.
bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// One environment for the process, made on first use.
SQLHENV environment()
{
    // The static is initialised once even when several threads arrive together. A failure is kept
    // too: the null handle is then returned for the rest of the process.
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
            return SQLHENV(SQL_NULL_HENV);
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

int g_loginPrompt = 1;

// The attributes of a connection string as the drivers read them: a value
// in braces runs to the "}" that is not doubled.
struct Attribute {
    QString key;
    QString value;
    // An index into the original string, so that maskPassword can replace the value in place.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0; // one past the value's text, braces included
};
// Splits the string into attributes with upper-case keys and unescaped values. PWD={a}}b};UID=x
// gives PWD the value a}b with valueStart 4 and valueEnd 10, so the range covers the braces
// although the value does not. A brace that is never closed runs to the end of the string.
QList<Attribute> attributes(const QString& s)
{
    QList<Attribute> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(u'=', i);
        // Text with no further equals sign holds no attribute, so parsing ends here.
        if (eq < 0)
            break;
        Attribute a;
        a.key = s.mid(i, eq - i).trimmed().toUpper();
        qsizetype j = eq + 1;
        while (j < s.size() && s[j] == u' ')
            ++j;
        a.valueStart = j;
        if (j < s.size() && s[j] == u'{') {
            ++j;
            while (j < s.size()) {
                if (s[j] == u'}') {
                    // A doubled brace stands for one brace inside the value; a single one closes
                    // it.
                    if (j + 1 < s.size() && s[j + 1] == u'}') {
                        a.value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                a.value += s[j++];
            }
            a.valueEnd = j;
            // Whatever stands between the closing brace and the next semicolon is skipped.
            const qsizetype semi = s.indexOf(u';', j);
            i = semi < 0 ? s.size() : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(u';', j);
            a.valueEnd = semi < 0 ? s.size() : semi;
            a.value = s.mid(j, a.valueEnd - j).trimmed();
            i = semi < 0 ? s.size() : semi + 1;
        }
        out.append(a);
    }
    return out;
}

bool isPasswordKey(const QString& key) { return key == u"PWD" || key == u"PASSWORD"; }

// Returns the first password attribute with its braces and doubling removed, or a null string when
// there is none. This plain form is what addErrors looks for in driver messages.
QString passwordOf(const QString& connectString)
{
    for (const Attribute& a : attributes(connectString))
        if (isPasswordKey(a.key))
            return a.value;
    return QString();
}

// How one result column is fetched.
struct Column {
    FieldDef def;
    SQLSMALLINT cType = SQL_C_WCHAR;
    // Also the distance between two rows in buf, as valueAt computes it.
    SQLLEN elem = 0;          // bytes of one row's buffer
    bool boolText = false;    // a boolean the driver hands over as text
    bool numericText = false; // exact numerics read as text
    bool isLong = false;      // memo or binary: read with SQLGetData in parts
    std::vector<char> buf;
    // For each row, the byte length the driver reports, or SQL_NULL_DATA or SQL_NO_TOTAL.
    std::vector<SQLLEN> ind;
};

// Chooses the C type the driver converts to and the bytes one row takes. It needs the type and
// width that mapColumn has set, and valueAt must read each type in the same form as is chosen
// here.
void planColumn(Column& c, bool boolText)
{
    c.boolText = boolText;
    switch (c.def.type) {
    case 'C':
        c.cType = SQL_C_WCHAR;
        // Two UTF-16 units per character leave room for surrogate pairs, and the extra character
        // leaves room for the terminator. With a two-byte SQLWCHAR, width 10 gives 11 * 2 * 2 = 44
        // bytes.
        c.elem = SQLLEN(c.def.width + 1) * 2 * SQLLEN(sizeof(SQLWCHAR));
        break;
    case 'L':
        if (boolText) {
            c.cType = SQL_C_WCHAR;
            c.elem = 16 * SQLLEN(sizeof(SQLWCHAR));
        } else {
            c.cType = SQL_C_BIT;
            c.elem = 1;
        }
        break;
    case 'I':
        c.cType = SQL_C_SLONG;
        c.elem = sizeof(SQLINTEGER);
        break;
    case 'B':
        c.cType = SQL_C_DOUBLE;
        c.elem = sizeof(double);
        break;
    case 'N':
        c.cType = SQL_C_CHAR;
        c.numericText = true;
        c.elem = 64;
        break;
    case 'D':
        c.cType = SQL_C_TYPE_DATE;
        c.elem = sizeof(SQL_DATE_STRUCT);
        break;
    case 'T':
        c.cType = SQL_C_TYPE_TIMESTAMP;
        c.elem = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    case 'W':
        c.cType = SQL_C_BINARY;
        c.isLong = true;
        // The size of one part, not a limit on the value: readLong repeats until the driver has no
        // more.
        c.elem = 8192;
        break;
    default: // 'M'
        c.cType = SQL_C_WCHAR;
        c.isLong = true;
        c.elem = 8192;
        break;
    }
}

// Anything not listed here, an empty text included, counts as false.
bool textIsTrue(const QString& s)
{
    const QString t = s.trimmed().toLower();
    return t == u"1" || t == u"t" || t == u"true" || t == u"y" || t == u"yes";
}

// The value of row r of a column's buffer.
Value valueAt(const Column& c, int r)
{
    // The null test has to come first, because the buffer holds no usable value for a null.
    const SQLLEN ind = c.ind[size_t(r)];
    if (ind == SQL_NULL_DATA)
        return Value::null(static_cast<Type>(c.def.type));
    const char* p = c.buf.data() + SQLLEN(r) * c.elem;
    // When a value is cut short, the driver reports its full length or SQL_NO_TOTAL, so the length
    // is capped at what fits before the terminator. With 44-byte rows and a reported 60 bytes, 42
    // bytes or 21 units are read.
    const auto text = [&] {
        const SQLLEN room = c.elem - SQLLEN(sizeof(SQLWCHAR));
        const SQLLEN bytes = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
        return fromWide(reinterpret_cast<const SQLWCHAR*>(p), bytes / SQLLEN(sizeof(SQLWCHAR)));
    };
    switch (c.def.type) {
    case 'C':
        return Value(text());
    case 'L':
        if (c.boolText)
            return Value(textIsTrue(text()));
        return Value(*reinterpret_cast<const unsigned char*>(p) != 0);
    case 'I': {
        SQLINTEGER v;
        // The buffer is plain chars, so the value is copied out rather than read through a cast
        // pointer that might be misaligned.
        std::memcpy(&v, p, sizeof v);
        return Value(int(v));
    }
    case 'B': {
        double v;
        std::memcpy(&v, p, sizeof v);
        return Value(v, Type::Double);
    }
    case 'N': {
        // One byte of the 64 is the terminator, so at most 63 characters are parsed.
        const SQLLEN n = qMin<SQLLEN>(ind == SQL_NO_TOTAL ? c.elem - 1 : ind, c.elem - 1);
        return Value(QByteArray(p, int(n)).trimmed().toDouble(), Type::Numeric);
    }
    case 'D': {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, p, sizeof d);
        const QDate date(d.year, d.month, d.day);
        // A date the calendar does not have, such as one with month 0, becomes an empty date and
        // not a null.
        return date.isValid() ? Value(date) : Value::emptyDate();
    }
    case 'T': {
        SQL_TIMESTAMP_STRUCT t;
        std::memcpy(&t, p, sizeof t);
        const QDate date(t.year, t.month, t.day);
        if (!date.isValid())
            return Value::emptyDateTime();
        // Fractions of a second are dropped.
        return Value(QDateTime(date, QTime(t.hour, t.minute, t.second)));
    }
    // Memo and binary fields do not come this way; run reads them with readLong.
    default:
        return Value::null();
    }
}

} // namespace

// Puts a value in braces when it could not be read back otherwise, the inverse of what attributes
// does. The value a;b} becomes {a;b}}}, while a plain word is returned as it is.
QString quoteValue(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    // Spaces at either end need braces too, because an unbraced value is trimmed when it is read.
    bool needed = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (QChar c : value)
        needed = needed || special.contains(c);
    if (!needed)
        return value;
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

// Joins the pairs in the given order and leaves out those with an empty value. UID with sa and PWD
// with a;b give UID=sa;PWD={a;b}. Keys are written unchanged, so they must not need quoting.
QString connectString(const QList<std::pair<QString, QString>>& attrs)
{
    QStringList parts;
    for (const auto& [key, value] : attrs)
        if (!value.isEmpty())
            parts.append(key + u'=' + quoteValue(value));
    return parts.join(u';');
}

QString maskPassword(const QString& s)
{
    QString out = s;
    const QList<Attribute> attrs = attributes(s);
    // Works from the last attribute to the first: the mask may differ in length from the value,
    // which would shift the positions of the attributes after it. An empty value stays empty.
    for (auto it = attrs.crbegin(); it != attrs.crend(); ++it)
        if (isPasswordKey(it->key) && it->valueEnd > it->valueStart)
            out.replace(it->valueStart, it->valueEnd - it->valueStart, kPasswordMask);
    return out;
}

int loginPrompt() { return g_loginPrompt; }
void setLoginPrompt(int mode) { g_loginPrompt = mode; }

QList<std::pair<QString, QString>> dataSources()
{
    QList<std::pair<QString, QString>> out;
    SQLHENV env = environment();
    if (!env)
        return out;
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLWCHAR desc[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (ok(SQLDataSourcesW(env, dir, name, SQL_MAX_DSN_LENGTH + 1, &nameLen, desc, 512, &descLen))) {
        // The driver manager reports the full length even when it had to cut the text, so both
        // lengths are capped at what the buffers hold.
        out.append({fromWide(name, qMin<int>(nameLen, SQL_MAX_DSN_LENGTH)), fromWide(desc, qMin<int>(descLen, 511))});
        dir = SQL_FETCH_NEXT;
    }
    return out;
}

QStringList drivers()
{
    QStringList out;
    SQLHENV env = environment();
    if (!env)
        return out;
    SQLWCHAR desc[512];
    SQLWCHAR attr[2048];
    SQLSMALLINT descLen = 0, attrLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    // The attribute text is received but not used; the list holds the descriptions, which are the
    // driver names.
    while (ok(SQLDriversW(env, dir, desc, 512, &descLen, attr, 2048, &attrLen))) {
        out.append(fromWide(desc, qMin<int>(descLen, 511)));
        dir = SQL_FETCH_NEXT;
    }
    return out;
}

// Finds the cursor field for an SQL type and sets everything but its name. On false, out is left
// untouched and the caller decides: run refuses the whole result, while columns leaves the column
// out.
bool mapColumn(int sqlType, const QString& typeName, qint64 size, int scale, bool nullable, FieldDef* out)
{
    const QString tn = typeName.toLower();
    FieldDef f;
    f.nullable = nullable;
    // The name is tested before the type code because a driver may report a boolean as text. run
    // then sees an L field whose code is not SQL_BIT and has it read as text.
    if (tn == u"bool" || tn == u"boolean") {
        f.type = 'L';
        *out = f;
        return true;
    }
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        // A character field holds at most 254 characters. Longer columns, and those whose size is
        // unknown and reported as 0, become memos.
        if (size <= 0 || size > 254) {
            f.type = 'M';
        } else {
            f.type = 'C';
            f.width = int(size);
        }
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        f.type = 'M';
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        // Precision digits, a sign and a point; the table engine's numbers
        // hold at most 20 places.
        const int s = qBound(0, scale, 18);
        // DECIMAL(10,2) gives 10 + 1 + 1 = 12 places with 2 decimals. The precision is capped at
        // 20 before the addition, so a huge reported size cannot overflow the int.
        const int w = int(qBound(qint64(1), size, qint64(20))) + 1 + (s > 0 ? 1 : 0);
        f.type = 'N';
        // At least two places are kept beside the decimals for a digit and the point: precision 2
        // with scale 4 gives 4 from the sum above, raised here to 6.
        f.width = qMin(20, qMax(w, s > 0 ? s + 2 : 1));
        f.decimals = s;
        break;
    }
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
        f.type = 'I';
        break;
    case SQL_BIGINT:
        f.type = 'N';
        f.width = 20;
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        f.type = 'B';
        f.decimals = qBound(0, scale, 18);
        break;
    case SQL_BIT:
        f.type = 'L';
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        f.type = 'D';
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        f.type = 'T';
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        f.type = 'C';
        // Times are kept as text, with room for hh:mm:ss.
        f.width = 8;
        break;
    case SQL_GUID:
        f.type = 'C';
        // The usual text form of a GUID: 32 hex digits and 4 hyphens.
        f.width = 36;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        f.type = 'W';
        break;
    default:
        return false;
    }
    *out = f;
    return true;
}

// connectWith sets m_dbc only after a successful connect, so a failed connection has nothing to
// close here. ODBC requires the disconnect before the handle is freed.
OdbcConnection::~OdbcConnection()
{
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
}

// Turns the handle's diagnostic records into error rows, numbered from 1 until the driver has no
// more. It must run right after the failing call, since the next ODBC call on the handle discards
// the records.
void OdbcConnection::addErrors(short handleType, void* handle, QList<sql::ErrorRow>* out) const
{
    SQLWCHAR state[6];
    SQLWCHAR text[2048];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; ok(SQLGetDiagRecW(handleType, handle, i, state, &native, text, 2048, &len)); ++i) {
        sql::ErrorRow e;
        e.sqlState = fromWide(state, 5);
        e.odbcMessage = fromWide(text, qBound<int>(0, len, 2047));
        // Drivers may quote the login data in a message, so the password is replaced before the
        // text is stored anywhere.
        if (!m_secret.isEmpty())
            e.odbcMessage.replace(m_secret, kPasswordMask);
        e.nativeError = int(native);
        // A cancelled statement fails like any other; this flag, set by cancel, is what makes its
        // records show as cancelled by the user.
        e.number = m_cancelled ? kCancelledByUser : kConnectivityError;
        e.message = (m_cancelled ? QStringLiteral("Execution was canceled by user: ")
                                 : QStringLiteral("Connectivity error: "))
                    + e.odbcMessage;
        out->append(e);
    }
}

// Adds an error found on this side, in the same form as the driver's own, to the connection's
// list. No handle is involved, so it also works before a connection exists.
void OdbcConnection::fail(const QString& state, const QString& text)
{
    sql::ErrorRow e;
    e.sqlState = state;
    e.odbcMessage = QStringLiteral("[Tarnwell][ODBC client]") + text;
    e.message = QStringLiteral("Connectivity error: ") + e.odbcMessage;
    errors.append(e);
}

// Does what both ways of opening share: it allocates the handle, lets call connect it, and keeps
// it only on success. Errors go to out, because the callers discard the connection object when
// this returns false.
bool OdbcConnection::connectWith(const std::function<short(void*)>& call, QList<sql::ErrorRow>* out,
                                 int loginTimeout)
{
    SQLHENV env = environment();
    if (!env) {
        fail(QStringLiteral("HY001"), QStringLiteral("The ODBC driver manager cannot be loaded."));
        out->append(errors);
        return false;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        addErrors(SQL_HANDLE_ENV, env, out);
        return false;
    }
    // A login timeout has effect only when it is set before connecting.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLLEN(loginTimeout)), 0);
    if (!ok(SQLRETURN(call(dbc)))) {
        // The records belong to the handle, so they are read before it is freed.
        addErrors(SQL_HANDLE_DBC, dbc, out);
        // A driver may fail without leaving a record; the caller still gets a reason.
        if (out->isEmpty()) {
            fail(QStringLiteral("08001"), QStringLiteral("The connection failed."));
            out->append(errors);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return false;
    }
    // readInfo queries m_dbc, so the handle is stored first.
    m_dbc = dbc;
    readInfo();
    return true;
}

std::unique_ptr<OdbcConnection> OdbcConnection::open(const QString& cs, QList<sql::ErrorRow>* errors,
                                                     int loginTimeoutSeconds)
{
    std::unique_ptr<OdbcConnection> c(new OdbcConnection);
    // Set before connecting, so that the errors of a failed login are masked as well.
    c->m_secret = passwordOf(cs);
    QString completed;
    const bool connected = c->connectWith(
        [&](void* dbc) {
            // Receives the completed connection string, in which the driver may have added
            // attributes of its own. SQL_DRIVER_NOPROMPT keeps it from opening a dialog for
            // missing ones.
            std::vector<SQLWCHAR> outBuf(4096);
            SQLSMALLINT outLen = 0;
            const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, wideMutable(cs), SQL_NTS, outBuf.data(),
                                                  SQLSMALLINT(outBuf.size()), &outLen, SQL_DRIVER_NOPROMPT);
            if (ok(r))
                completed = fromWide(outBuf.data(), qBound<int>(0, outLen, int(outBuf.size()) - 1));
            return short(r);
        },
        errors, loginTimeoutSeconds);
    if (!connected)
        return nullptr;
    // The completed string is masked twice: by attribute, which also catches a password the driver
    // supplied, and then by the known password wherever else it appears.
    c->m_completed = maskPassword(completed);
    if (!c->m_secret.isEmpty())
        c->m_completed.replace(c->m_secret, kPasswordMask);
    return c;
}

// Connects by data source name with the login passed separately, so there is no completed string
// to keep. The password is remembered for masking only.
std::unique_ptr<OdbcConnection> OdbcConnection::openDsn(const QString& dsn, const QString& user,
                                                        const QString& password, QList<sql::ErrorRow>* errors,
                                                        int loginTimeoutSeconds)
{
    std::unique_ptr<OdbcConnection> c(new OdbcConnection);
    c->m_secret = password;
    const bool connected = c->connectWith(
        [&](void* dbc) {
            return short(SQLConnectW(dbc, wideMutable(dsn), SQL_NTS, wideMutable(user), SQL_NTS, wideMutable(password),
                                     SQL_NTS));
        },
        errors, loginTimeoutSeconds);
    return connected ? std::move(c) : nullptr;
}

// Asks the driver for its own and the server's name and version. A failed query leaves an empty
// string and does not fail the connection; makeReadOnly later chooses its setting by the server
// name.
void OdbcConnection::readInfo()
{
    const auto info = [&](SQLUSMALLINT what) {
        SQLWCHAR buf[512];
        SQLSMALLINT len = 0;
        if (!ok(SQLGetInfoW(m_dbc, what, buf, sizeof buf, &len)))
            return QString();
        // SQLGetInfoW counts in bytes, unlike SQLDriverConnectW, so the length is divided by the
        // unit size.
        return fromWide(buf, qBound<int>(0, len / int(sizeof(SQLWCHAR)), 511));
    };
    m_driverName = info(SQL_DRIVER_NAME);
    m_driverVersion = info(SQL_DRIVER_VER);
    m_dbmsName = info(SQL_DBMS_NAME);
    m_dbmsVersion = info(SQL_DBMS_VER);
}

// Meant for another thread than the one waiting in the statement. Holding the mutex keeps
// Statement from freeing the handle during SQLCancel, and the flag is set first so that the
// waiting thread finds it when the call fails. Without an active statement nothing happens.
void OdbcConnection::cancel()
{
    std::lock_guard lock(m_stmtMutex);
    if (m_activeStmt) {
        m_cancelled = true;
        SQLCancel(m_activeStmt);
    }
}

namespace {

// A statement handle that is freed on every way out, and that cancel() can
// reach while it runs.
class Statement {
public:
    // Takes references to the connection's own members, so it must not outlive the connection.
    // Allocation can fail, which leaves get() null. Two must not overlap on one connection, since
    // the first to end would clear the shared pointer of the other.
    Statement(void* dbc, std::mutex& mutex, void*& active, bool& cancelled)
        : m_mutex(mutex), m_active(active)
    {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt);
        std::lock_guard lock(m_mutex);
        m_active = m_stmt;
        // An earlier cancel must not mark the errors of this statement.
        cancelled = false;
    }
    ~Statement()
    {
        {
            // The handle is withdrawn under the lock before it is freed, so cancel can no longer
            // pick it up. The inner block releases the lock before the driver call.
            std::lock_guard lock(m_mutex);
            m_active = nullptr;
        }
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    SQLHSTMT get() const { return m_stmt; }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::mutex& m_mutex;
    void*& m_active;
};

// Reads a long column of the current row in parts.
bool readLong(SQLHSTMT stmt, SQLUSMALLINT n, Column& c, Value* out)
{
    QByteArray data;
    std::vector<char> part(size_t(c.elem));
    // Each part of a text ends with a terminator, which must not end up in the middle of the
    // joined value. Binary parts have none.
    const SQLLEN terminator = c.cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR)) : 0;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN r = SQLGetData(stmt, n, c.cType, part.data(), SQLLEN(part.size()), &ind);
        if (r == SQL_NO_DATA)
            break;
        if (!ok(r))
            return false;
        if (ind == SQL_NULL_DATA) {
            *out = Value::null(static_cast<Type>(c.def.type));
            return true;
        }
        const SQLLEN room = SQLLEN(part.size()) - terminator;
        // The driver reports the bytes still left, not those delivered. A text of 20000 bytes
        // reports 20000, 11810 and 3620 and is joined from parts of 8190, 8190 and 3620.
        const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
        data.append(part.data(), qsizetype(got));
        // SQL_SUCCESS marks the last part; SQL_SUCCESS_WITH_INFO means the value was cut and more
        // follows.
        if (r == SQL_SUCCESS)
            break;
    }
    if (c.cType == SQL_C_WCHAR)
        *out = Value(fromWide(reinterpret_cast<const SQLWCHAR*>(data.constData()), data.size() / qsizetype(sizeof(SQLWCHAR))),
                     Type::Memo);
    else
        *out = Value::blob(data);
    return true;
}

} // namespace

bool OdbcConnection::makeReadOnly()
{
    // The standard attribute: most drivers take it, few enforce it.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_MODE_READ_ONLY)), 0);
    // What the servers here enforce, for their own clear errors.
    const QString dbms = m_dbmsName.toLower();
    // Stays empty for other servers, which then depend on the rollback alone.
    QString setting;
    if (dbms.contains(QLatin1String("postgres")))
        setting = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    else if (dbms.contains(QLatin1String("sqlite")))
        setting = QStringLiteral("PRAGMA query_only = 1");
    // Runs while each statement still commits by itself. Made after autocommit is turned off, the
    // setting would be part of a transaction that execute rolls back.
    if (!setting.isEmpty() && !runSetting(setting))
        return false;
    // SQLite keeps the setting outside transactions: it is made again before
    // each statement, so that a statement that turned it off is undone.
    if (dbms.contains(QLatin1String("sqlite")))
        m_settingEach = setting;
    // Each statement runs in a transaction of its own that is rolled back
    // afterwards, so that whatever a statement changed anyway (a function
    // of the server's that writes, a setting) does not stay.
    SQLUSMALLINT transactions = SQL_TC_NONE;
    if (ok(SQLGetInfoW(m_dbc, SQL_TXN_CAPABLE, &transactions, sizeof transactions, nullptr)) && transactions != SQL_TC_NONE
        && ok(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0)))
        m_rollBackEach = true;
    // True when a server setting was accepted or the rollback is in place; the access mode
    // attribute alone does not count.
    return !setting.isEmpty() || m_rollBackEach;
}

// Runs a statement whose result does not matter. Its handle is freed on return, before run makes
// its own.
bool OdbcConnection::runSetting(const QString& setting)
{
    Statement st(m_dbc, m_stmtMutex, m_activeStmt, m_cancelled);
    if (!st.get()) {
        addErrors(SQL_HANDLE_DBC, m_dbc, &errors);
        return false;
    }
    const SQLRETURN r = SQLExecDirectW(st.get(), wideMutable(setting), SQL_NTS);
    // SQL_NO_DATA means that no rows were affected, which is not a failure.
    if (!ok(r) && r != SQL_NO_DATA) {
        addErrors(SQL_HANDLE_STMT, st.get(), &errors);
        return false;
    }
    return true;
}

bool OdbcConnection::execute(QStringView statementText, const QString& cursor, DataSession& session)
{
    // If the setting cannot be made again, the statement is not run at all.
    const bool done = (m_settingEach.isEmpty() || runSetting(m_settingEach)) && run(statementText, cursor, session);
    // By now run has copied the rows into the cursor and freed its statement, so the rollback
    // takes nothing from the result. It is also done after a failure, so that no transaction stays
    // open.
    if (m_rollBackEach)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    return done;
}

// Executes the text, describes its columns, creates the cursor table, fetches the rows into it and
// attaches it to the session. A failure at any step returns false with the reason in errors and
// leaves the session's cursors as they were.
bool OdbcConnection::run(QStringView statementText, const QString& cursor, DataSession& session)
{
    // A string view need not end with a zero, which SQL_NTS requires, so the text is copied.
    const QString text = statementText.toString();
    Statement st(m_dbc, m_stmtMutex, m_activeStmt, m_cancelled);
    SQLHSTMT stmt = st.get();
    if (!stmt) {
        addErrors(SQL_HANDLE_DBC, m_dbc, &errors);
        return false;
    }
    if (m_queryTimeout > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(m_queryTimeout)), 0);
    SQLRETURN r = SQLExecDirectW(stmt, wideMutable(text), SQL_NTS);
    // An UPDATE or DELETE that matches no row may return SQL_NO_DATA, which is accepted here.
    if (r != SQL_NO_DATA && !ok(r)) {
        addErrors(SQL_HANDLE_STMT, stmt, &errors);
        return false;
    }
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(stmt, &count))) {
        addErrors(SQL_HANDLE_STMT, stmt, &errors);
        return false;
    }
    if (count == 0)
        return true; // a statement without a result set

    std::vector<Column> cols(static_cast<size_t>(count));
    QStringList used;
    QList<FieldDef> defs;
    bool anyLong = false;
    SQLLEN rowBytes = 0;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!ok(SQLDescribeColW(stmt, i, name, 256, &nameLen, &type, &size, &scale, &nullable))) {
            addErrors(SQL_HANDLE_STMT, stmt, &errors);
            return false;
        }
        SQLWCHAR typeName[128];
        SQLSMALLINT typeNameLen = 0;
        QString tn;
        // This call counts its length in bytes, while SQLDescribeColW above counts characters,
        // hence the division here and not for the column name. A missing type name is tolerated:
        // the type code then decides alone.
        if (ok(SQLColAttributeW(stmt, i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeNameLen, nullptr)))
            tn = fromWide(typeName, qBound<int>(0, typeNameLen / int(sizeof(SQLWCHAR)), 127));
        const QString column = fromWide(name, qBound<int>(0, nameLen, 255));
        Column& c = cols[i - 1];
        // One column without a matching field refuses the whole result, so that no column goes
        // missing silently.
        if (!mapColumn(type, tn, qint64(size), scale, nullable != SQL_NO_NULLS, &c.def)) {
            fail(QStringLiteral("HYC00"), QStringLiteral("Column %1 has the type %2 (SQL type %3), which no cursor field can hold.")
                                              .arg(column, tn.isEmpty() ? QStringLiteral("?") : tn)
                                              .arg(type));
            return false;
        }
        c.def.name = cursorFieldName(column, i, used);
        planColumn(c, c.def.type == 'L' && type != SQL_BIT);
        anyLong = anyLong || c.isLong;
        // The sum over the columns limits how many rows one block may hold.
        rowBytes += c.elem;
        defs.append(c.def);
    }

    TablePtr table;
    try {
        table = Table::createCursor(cursor.toUpper(), defs);
    } catch (const Error& e) {
        fail(QStringLiteral("HY000"), e.message());
        return false;
    }

    // Rows come in blocks of bound buffers unless a long column has to be
    // read in parts; then one row at a time, every column by SQLGetData.
    SQLULEN rows = 1;
    if (!anyLong) {
        // A block takes at most about 8 MB: with 1000 bytes a row that is 8388 rows, and
        // m_rowArraySize may lower it further. A row wider than the limit still gives a block of
        // one.
        rows = SQLULEN(qBound(SQLLEN(1), SQLLEN(8 * 1024 * 1024) / qMax(SQLLEN(1), rowBytes), SQLLEN(m_rowArraySize)));
        if (rows > 1 && !ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
            rows = 1;
        // A driver may accept the call but settle on another number of rows, so the value in force
        // is read back before the buffers are sized by it.
        if (rows > 1) {
            SQLULEN actual = 1;
            SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr);
            rows = qMax<SQLULEN>(1, actual);
        }
    }
    // Sized once the block size is final. The driver keeps pointers into these vectors, so they
    // must not be resized until the fetching is over.
    for (auto& c : cols) {
        c.buf.assign(size_t(c.elem) * (anyLong ? 1 : rows), 0);
        c.ind.assign(anyLong ? 1 : rows, 0);
    }
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(rows, SQL_ROW_SUCCESS);
    if (!anyLong) {
        // SQLFetch writes the row count and the row states through these pointers, so both
        // variables have to outlive the loop.
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            Column& c = cols[i - 1];
            if (!ok(SQLBindCol(stmt, i, c.cType, c.buf.data(), c.elem, c.ind.data()))) {
                addErrors(SQL_HANDLE_STMT, stmt, &errors);
                return false;
            }
        }
    }

    // Each record starts as a copy of this, so that nothing of the previous row can remain in it.
    const QByteArray blank = table->blankRecordBytes();
    QByteArray rec = blank;
    try {
        for (;;) {
            r = SQLFetch(stmt);
            if (r == SQL_NO_DATA)
                break;
            if (!ok(r)) {
                addErrors(SQL_HANDLE_STMT, stmt, &errors);
                if (errors.isEmpty())
                    fail(QStringLiteral("HY000"), QStringLiteral("Fetching the rows failed."));
                return false;
            }
            if (anyLong) {
                std::memcpy(rec.data(), blank.constData(), size_t(blank.size()));
                // Columns are read from left to right, because many drivers refuse SQLGetData for
                // a column before one already read.
                for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
                    Column& c = cols[i - 1];
                    Value v;
                    if (c.isLong) {
                        if (!readLong(stmt, i, c, &v)) {
                            addErrors(SQL_HANDLE_STMT, stmt, &errors);
                            return false;
                        }
                    } else {
                        const SQLRETURN g = SQLGetData(stmt, i, c.cType, c.buf.data(), c.elem, c.ind.data());
                        if (!ok(g)) {
                            addErrors(SQL_HANDLE_STMT, stmt, &errors);
                            return false;
                        }
                        v = valueAt(c, 0);
                    }
                    table->encodeValue(rec.data(), i - 1, v);
                }
                table->appendRecord(rec);
                continue;
            }
            // The last block is usually not full, so the loop follows the reported count and not
            // the block size.
            for (SQLULEN row = 0; row < fetched; ++row) {
                // Rows the driver marks as failed, deleted or absent have no usable buffers and
                // are left out.
                if (status[row] != SQL_ROW_SUCCESS && status[row] != SQL_ROW_SUCCESS_WITH_INFO)
                    continue;
                std::memcpy(rec.data(), blank.constData(), size_t(blank.size()));
                for (int i = 0; i < count; ++i)
                    table->encodeValue(rec.data(), i, valueAt(cols[size_t(i)], int(row)));
                table->appendRecord(rec);
            }
        }
    } catch (const Error& e) {
        // An Error thrown while values are stored in the record ends the whole statement. It is
        // reported as 22003, the SQL state for a numeric value out of range.
        fail(QStringLiteral("22003"), e.message());
        return false;
    }
    // Only a complete result reaches the session.
    WorkArea* existing = session.findAlias(cursor);
    // An open cursor with the same alias passes its work area on to the new one; otherwise 0 is
    // given.
    const int area = session.attach(table, cursor, existing ? existing->number() : 0);
    session.select(area);
    return true;
}

// Lists the names of tables and views. On a failed catalog call the list is empty and the reason
// is in errors.
QStringList OdbcConnection::tables()
{
    QStringList out;
    Statement st(m_dbc, m_stmtMutex, m_activeStmt, m_cancelled);
    const QString kinds = QStringLiteral("TABLE,VIEW");
    if (!ok(SQLTablesW(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, wideMutable(kinds), SQL_NTS))) {
        addErrors(SQL_HANDLE_STMT, st.get(), &errors);
        return out;
    }
    SQLWCHAR name[512];
    SQLLEN ind = 0;
    // Column 3 of the SQLTables result is the table name. A negative indicator means null or an
    // unknown length, and such a row is skipped.
    while (ok(SQLFetch(st.get())))
        if (ok(SQLGetData(st.get(), 3, SQL_C_WCHAR, name, sizeof name, &ind)) && ind >= 0)
            out.append(fromWide(name, qMin<SQLLEN>(ind, sizeof name - sizeof(SQLWCHAR)) / SQLLEN(sizeof(SQLWCHAR))));
    return out;
}

// Describes a table from the driver's catalog without reading its rows, using the same type
// mapping as run so that the fields match those a query would give.
QList<FieldDef> OdbcConnection::columns(const QString& table)
{
    QList<FieldDef> out;
    Statement st(m_dbc, m_stmtMutex, m_activeStmt, m_cancelled);
    if (!ok(SQLColumnsW(st.get(), nullptr, 0, nullptr, 0, wideMutable(table), SQL_NTS, nullptr, 0))) {
        addErrors(SQL_HANDLE_STMT, st.get(), &errors);
        return out;
    }
    QStringList used;
    int position = 0;
    while (ok(SQLFetch(st.get()))) {
        SQLWCHAR name[256], typeName[128];
        SQLLEN nameInd = 0, typeNameInd = 0, ind = 0;
        SQLSMALLINT type = 0, scale = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLINTEGER size = 0;
        // The column numbers are fixed by ODBC for SQLColumns: 4 is the name, 5 the type code, 6
        // the type name, 7 the size, 9 the decimal digits and 11 the nullability. They are read in
        // rising order, as many drivers demand.
        SQLGetData(st.get(), 4, SQL_C_WCHAR, name, sizeof name, &nameInd);
        SQLGetData(st.get(), 5, SQL_C_SSHORT, &type, 0, &ind);
        SQLGetData(st.get(), 6, SQL_C_WCHAR, typeName, sizeof typeName, &typeNameInd);
        SQLGetData(st.get(), 7, SQL_C_SLONG, &size, 0, &ind);
        // The decimal digits are null for types that have none, such as text.
        if (!ok(SQLGetData(st.get(), 9, SQL_C_SSHORT, &scale, 0, &ind)) || ind == SQL_NULL_DATA)
            scale = 0;
        SQLGetData(st.get(), 11, SQL_C_SSHORT, &nullable, 0, &ind);
        const auto str = [](const SQLWCHAR* p, SQLLEN n, SQLLEN room) {
            return n < 0 ? QString() : fromWide(p, qMin(n, room - SQLLEN(sizeof(SQLWCHAR))) / SQLLEN(sizeof(SQLWCHAR)));
        };
        FieldDef f;
        // Counted before the type is checked, so a skipped column still takes its number and the
        // later ones keep their place in the table.
        ++position;
        if (!mapColumn(type, str(typeName, typeNameInd, sizeof typeName), size, scale, nullable != SQL_NO_NULLS, &f))
            continue; // the catalog lists only what a cursor can hold
        f.name = cursorFieldName(str(name, nameInd, sizeof name), position, used);
        out.append(f);
    }
    return out;
}

namespace {

std::unique_ptr<sql::Connection> connectThroughOdbc(const QString& cs, QList<sql::ErrorRow>* errors)
{
    // The dBase driver's strings belong to the built-in folder connection.
    if (sql::connectValue(cs, QStringLiteral("DRIVER")).contains(QLatin1String("dBase"), Qt::CaseInsensitive))
        return nullptr;
    // Text without an equals sign is no connection string but the bare name of a data source; it
    // is opened with an empty user and password.
    if (!cs.contains(u'='))
        return OdbcConnection::openDsn(cs.trimmed(), QString(), QString(), errors);
    return OdbcConnection::open(cs, errors);
}

// The initialiser runs before main when the program links this in, so the factory is registered
// without a call from elsewhere. No ODBC call is made until a connection is asked for.
[[maybe_unused]] const bool kRegistered = [] {
    sql::registerConnectionFactory(connectThroughOdbc);
    return true;
}();

} // namespace

} // namespace xb::odbc

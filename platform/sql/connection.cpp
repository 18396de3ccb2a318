/*
 * Keeps the open SQL connections of the process under integer handles and routes statements to
 * them. connect asks the registered factories and then the built-in DBF connection, and stores the
 * result under a new handle, which execute, readOnlyHandle and disconnect look up. One error list
 * is shared by all handles: connect, execute and readOnlyHandle empty it on entry and fill it on
 * failure, so errorRows and errorArray must be read before the next such call. Read-only work runs
 * over a second connection, opened on demand and tied to the first handle.
 */
#include "platform/sql/connection.h"

#include "platform/runtime/array.h"
#include "platform/sql/sqlscanner.h"

#include <map>

namespace xb::sql {

namespace {
// The entry owns its connection: erasing it from the map destroys the connection, and pointers
// from connectionOf then dangle.
struct Open {
    std::unique_ptr<Connection> connection;
    QString connectString;
    bool readOnly = false;
    // 0 means none has been opened yet.
    int companion = 0; // the read-only handle opened for it (itself when it cannot have one)
};
struct Registry {
    std::vector<ConnectionFactory> factories;
    std::map<int, Open> open;
    // Only counts up, so a closed handle's number is not given to a later connection. Companions
    // draw from it too: if handle 1 gets companion 2, the next connect returns 3.
    int nextHandle = 1;
    QList<ErrorRow> lastErrors;
};
Registry& registry()
{
    // Built on first use, so a factory can be registered even during static initialization.
    static Registry r;
    return r;
}
// A read-only connection takes one statement at a time, so that text after
// a SELECT can never reach the driver as a statement of its own.
ErrorRow oneStatementError()
{
    ErrorRow e;
    e.odbcMessage = QStringLiteral("[Tarnwell][read-only connection]Only one statement can be run at a time; "
                                   "the text holds more than one.");
    e.message = QStringLiteral("Connectivity error: ") + e.odbcMessage;
    e.sqlState = QStringLiteral("42000");
    return e;
}

ErrorRow invalidHandleError(int handle)
{
    ErrorRow e;
    e.number = 1466;
    e.message = QStringLiteral("Connection handle is invalid.");
    e.handle = handle;
    return e;
}
} // namespace

// Example: "Driver={a}}b};dbq= x " gives DRIVER = "a}b" and DBQ = "x". Braced values keep their
// blanks, others are trimmed. Duplicate keys all stay in the list, in order.
QList<std::pair<QString, QString>> parseConnectString(const QString& s)
{
    QList<std::pair<QString, QString>> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = s.mid(i, eq - i).trimmed().toUpper();
        qsizetype j = eq + 1;
        QString value;
        if (j < s.size() && s[j] == u'{') {
            // A braced value ends at the first "}" that is not doubled; "}}"
            // inside it is one "}".
            ++j;
            while (j < s.size()) {
                if (s[j] == u'}') {
                    if (j + 1 < s.size() && s[j + 1] == u'}') {
                        value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // Text between the closing brace and the next semicolon is dropped. A brace that is
            // never closed takes the rest of the string as its value.
            const qsizetype semi = s.indexOf(u';', j);
            j = semi < 0 ? s.size() : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(u';', j);
            value = s.mid(j, (semi < 0 ? s.size() : semi) - j).trimmed();
            j = semi < 0 ? s.size() : semi + 1;
        }
        if (!key.isEmpty())
            out.append({key, value});
        i = j;
    }
    return out;
}

// The inverse of the braced branch in parseConnectString: a}b becomes {a}}b} and parses back to
// a}b.
QString quoteConnectValue(const QString& value)
{
    QString out = value;
    out.replace(u'}', QStringLiteral("}}"));
    return u'{' + out + u'}';
}

// The first of several equal keys wins. A missing key and an empty value both come back as an
// empty string.
QString connectValue(const QString& connectString, const QString& key)
{
    for (const auto& [k, v] : parseConnectString(connectString))
        if (k == key.toUpper())
            return v;
    return QString();
}

void registerConnectionFactory(ConnectionFactory f) { registry().factories.push_back(std::move(f)); }

std::unique_ptr<Connection> makeDbfFolderConnection(const QString& connectString, QList<ErrorRow>* errors);

int connect(const QString& connectString)
{
    Registry& r = registry();
    r.lastErrors.clear();
    std::unique_ptr<Connection> c;
    for (auto it = r.factories.rbegin(); it != r.factories.rend() && !c; ++it)
        c = (*it)(connectString, &r.lastErrors);
    // The built-in connection is tried only if no factory reported an error; a factory that
    // recognized the string but failed keeps its own rows.
    if (!c && r.lastErrors.isEmpty())
        c = makeDbfFolderConnection(connectString, &r.lastErrors);
    if (!c) {
        if (r.lastErrors.isEmpty()) {
            ErrorRow e;
            e.odbcMessage = QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no default driver specified");
            e.message = QStringLiteral("Connectivity error: ") + e.odbcMessage;
            e.sqlState = QStringLiteral("IM002");
            r.lastErrors.append(e);
        }
        return -1;
    }
    const int h = r.nextHandle++;
    r.open[h] = Open{std::move(c), connectString};
    return h;
}

int readOnlyHandle(int handle)
{
    Registry& r = registry();
    r.lastErrors.clear();
    const auto it = r.open.find(handle);
    if (it == r.open.end()) {
        r.lastErrors.append(invalidHandleError(handle));
        return -1;
    }
    if (it->second.readOnly)
        return handle;
    // The companion has a handle of its own and may have been disconnected separately, so its
    // entry is checked; if it is gone, a new one is opened below.
    if (it->second.companion > 0 && r.open.count(it->second.companion))
        return it->second.companion;
    const QString connectString = it->second.connectString;
    const int companion = connect(connectString);
    if (companion <= 0) {
        for (ErrorRow& e : r.lastErrors)
            e.handle = handle;
        return -1;
    }
    Open& opened = r.open[companion];
    // Emptied first because the rows tell two outcomes of a false makeReadOnly apart: rows present
    // mean it failed, none mean the driver has no such mode.
    opened.connection->errors.clear();
    if (opened.connection->makeReadOnly()) {
        opened.readOnly = true;
        r.open[handle].companion = companion;
        return companion;
    }
    // Copied before the erase, which destroys the connection holding them.
    r.lastErrors = opened.connection->errors;
    r.open.erase(companion);
    if (!r.lastErrors.isEmpty()) {
        for (ErrorRow& e : r.lastErrors)
            e.handle = handle;
        return -1;
    }
    // The driver has no read-only mode: the handle's own connection serves.
    r.open[handle].companion = handle;
    return handle;
}

int executeReadOnly(int handle, QStringView statement, const QString& cursor, DataSession* session)
{
    const int h = readOnlyHandle(handle);
    if (h <= 0)
        return -1;
    Registry& r = registry();
    int rc = -1;
    // Checked here as well as in execute, whose own check applies only to entries marked readOnly;
    // a handle serving as its own companion is not marked.
    if (holdsOneStatement(statement))
        rc = execute(h, statement, cursor, session);
    else
        r.lastErrors = {oneStatementError()}; // also where the driver has no read-only mode
    // Rows from execute carry the companion's number, which the caller never asked for, so they
    // are renamed to the caller's handle.
    for (ErrorRow& e : r.lastErrors)
        e.handle = handle;
    return rc;
}

int execute(int handle, QStringView statement, const QString& cursor, DataSession* session)
{
    Registry& r = registry();
    r.lastErrors.clear();
    Connection* c = connectionOf(handle);
    if (!c) {
        r.lastErrors.append(invalidHandleError(handle));
        return -1;
    }
    // The connection gathers rows in its own list; without this, those of an earlier statement
    // would be reported again.
    c->errors.clear();
    if (r.open[handle].readOnly && !holdsOneStatement(statement)) {
        r.lastErrors = {oneStatementError()};
        r.lastErrors.first().handle = handle;
        return -1;
    }
    const QString name = cursor.trimmed().isEmpty() ? QStringLiteral("SQLRESULT") : cursor.trimmed();
    if (c->execute(statement, name, session ? *session : currentSession()))
        return 1;
    r.lastErrors = c->errors;
    for (ErrorRow& e : r.lastErrors)
        e.handle = handle;
    return -1;
}

void disconnect(int handle)
{
    auto& open = registry().open;
    const auto it = open.find(handle);
    if (it == open.end())
        return;
    // Read before the erase, which invalidates the iterator.
    const int companion = it->second.companion;
    open.erase(it);
    if (companion > 0 && companion != handle)
        open.erase(companion);
}

Connection* connectionOf(int handle)
{
    auto& open = registry().open;
    const auto it = open.find(handle);
    return it == open.end() ? nullptr : it->second.connection.get();
}

QList<ErrorRow> errorRows() { return registry().lastErrors; }

ArrayPtr errorArray()
{
    const QList<ErrorRow> rows = errorRows();
    // Has at least one row even without errors; that row is then left as Array::make creates it.
    // Array indexes start at 1, list indexes at 0.
    ArrayPtr a = Array::make(qMax<qsizetype>(1, rows.size()), 7);
    for (int i = 0; i < rows.size(); ++i) {
        const ErrorRow& e = rows[i];
        a->set(i + 1, 1, Value(e.number));
        a->set(i + 1, 2, Value(e.message));
        a->set(i + 1, 3, Value(e.odbcMessage));
        a->set(i + 1, 4, Value(e.sqlState));
        a->set(i + 1, 5, Value(e.nativeError));
        a->set(i + 1, 6, Value(e.handle));
        a->set(i + 1, 7, Value::null());
    }
    return a;
}

} // namespace xb::sql

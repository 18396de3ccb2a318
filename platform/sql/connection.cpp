#include "platform/sql/connection.h"

#include "platform/runtime/array.h"

#include <map>

namespace xb::sql {

namespace {
struct Registry {
    std::vector<ConnectionFactory> factories;
    std::map<int, std::unique_ptr<Connection>> open;
    int nextHandle = 1;
    QList<ErrorRow> lastErrors;
};
Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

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

QString quoteConnectValue(const QString& value)
{
    QString out = value;
    out.replace(u'}', QStringLiteral("}}"));
    return u'{' + out + u'}';
}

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
    r.open[h] = std::move(c);
    return h;
}

int execute(int handle, QStringView statement, const QString& cursor, DataSession* session)
{
    Registry& r = registry();
    r.lastErrors.clear();
    Connection* c = connectionOf(handle);
    if (!c) {
        ErrorRow e;
        e.number = 1466;
        e.message = QStringLiteral("Connection handle is invalid.");
        e.handle = handle;
        r.lastErrors.append(e);
        return -1;
    }
    c->errors.clear();
    const QString name = cursor.trimmed().isEmpty() ? QStringLiteral("SQLRESULT") : cursor.trimmed();
    if (c->execute(statement, name, session ? *session : currentSession()))
        return 1;
    r.lastErrors = c->errors;
    for (ErrorRow& e : r.lastErrors)
        e.handle = handle;
    return -1;
}

void disconnect(int handle) { registry().open.erase(handle); }

Connection* connectionOf(int handle)
{
    auto& open = registry().open;
    const auto it = open.find(handle);
    return it == open.end() ? nullptr : it->second.get();
}

QList<ErrorRow> errorRows() { return registry().lastErrors; }

ArrayPtr errorArray()
{
    const QList<ErrorRow> rows = errorRows();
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

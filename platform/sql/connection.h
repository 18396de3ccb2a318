#pragma once
// SQL pass-through: numbered connections that run statements into local
// cursors, with the error rows of the ODBC form. The built-in DBF-folder
// connection answers the dBase driver's connect strings; other drivers
// (the ODBC client) register a factory.

#include "platform/table/session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace xb::sql {

// One row of AERROR after a failed pass-through call.
struct ErrorRow {
    int number = 1526;      // "Connectivity error"
    QString message;        // "Connectivity error: [...][...] text"
    QString odbcMessage;    // "[...][...] text"
    QString sqlState;       // "42S02"...
    int nativeError = 0;
    int handle = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual QString driver() const = 0;
    // Run a statement. A result set goes into a cursor of that name in the
    // session, which is selected; true on success. On failure errors() holds
    // the rows.
    virtual bool execute(QStringView statement, const QString& cursor, DataSession& session) = 0;
    virtual QStringList tables() = 0;
    virtual QList<FieldDef> columns(const QString& table) = 0;
    // Turns a fresh connection into one through which no statement can
    // change the data, as far as the driver allows; false (errors filled
    // when something failed) when this driver has no such mode.
    virtual bool makeReadOnly() { return false; }
    QList<ErrorRow> errors;
};

// key=value pairs of a connect string, keys in upper case, braces removed.
QList<std::pair<QString, QString>> parseConnectString(const QString& s);
QString connectValue(const QString& connectString, const QString& key);
// A value as a braced connect-string value ("}" doubled), so that ";", "="
// or braces inside it can never end it or add an attribute.
QString quoteConnectValue(const QString& value);

using ConnectionFactory = std::function<std::unique_ptr<Connection>(const QString& connectString, QList<ErrorRow>* errors)>;
// Factories are asked newest first; one returns null for a string it does not serve.
void registerConnectionFactory(ConnectionFactory f);

// SQLSTRINGCONNECT: a handle > 0, or -1 (errorRows() tells why).
int connect(const QString& connectString);
// SQLEXEC: 1 when the statement ran, -1 when it failed. An empty cursor
// name is "SQLRESULT".
int execute(int handle, QStringView statement, const QString& cursor = QString(), DataSession* session = nullptr);
// Disconnecting a handle also closes its read-only companion.
void disconnect(int handle);
Connection* connectionOf(int handle);

// The read-only companion of a handle: a second connection with the same
// connect string, opened on first use and kept until the handle is
// disconnected, through which statements cannot change the data (see
// Connection::makeReadOnly). A driver without a read-only mode gets no
// companion: the handle itself is answered. -1 when the companion cannot
// be connected (errorRows() tells why). The data the handle's connection
// has written (committed) is what the companion reads.
int readOnlyHandle(int handle);
// SQLEXEC on the read-only companion: a statement that would write fails
// with the driver's error, and text holding more than one statement is
// refused before it reaches the driver. Error rows name `handle`.
int executeReadOnly(int handle, QStringView statement, const QString& cursor = QString(), DataSession* session = nullptr);
// The rows of the last failure (AERROR).
QList<ErrorRow> errorRows();
ArrayPtr errorArray(); // n x 7, as AERROR fills it

} // namespace xb::sql

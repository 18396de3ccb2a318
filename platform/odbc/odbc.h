#pragma once
// The ODBC client on unixODBC: connections by data-source name or by driver
// connection string, statements run into cursors of the table engine (rows
// fetched in blocks), the catalog, the driver's name and version, a query
// timeout and cancel, and the error rows of the pass-through functions.
// Loading the library registers it with platform/sql: every connect string
// that is not the built-in dBase-folder one reaches a real driver.

#include "platform/sql/connection.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace xb::odbc {

// A value put into a connection string. One that holds ";", "=", "{", "}"
// or a leading or trailing blank goes in braces with each "}" doubled, so
// that it can never end early or add an attribute; any other value goes in
// as it stands, because drivers take braces literally in most attributes
// (the PostgreSQL driver decodes them only in the password, the SQLite
// driver nowhere).
QString quoteValue(const QString& value);
// "key={value}" joined by ";" (empty values are left out).
QString connectString(const QList<std::pair<QString, QString>>& attributes);
// The string with the values of PWD and PASSWORD replaced by a mask, for
// everything that is shown or logged.
QString maskPassword(const QString& connectString);
extern const QString kPasswordMask;

// The environment-wide login-prompt setting: 1 complete when needed,
// 2 always, 3 never. There is no login dialog on this platform: a driver
// that lacks login details fails whatever the setting says.
int loginPrompt();
void setLoginPrompt(int mode);

// The machine's data sources (name, driver description) and drivers.
QList<std::pair<QString, QString>> dataSources();
QStringList drivers();

class OdbcConnection : public sql::Connection {
public:
    ~OdbcConnection() override;
    // SQLDriverConnect with a connection string; null with errors filled
    // when it fails.
    static std::unique_ptr<OdbcConnection> open(const QString& connectString, QList<sql::ErrorRow>* errors,
                                                int loginTimeoutSeconds = 15);
    // SQLConnect with a data-source name and a login.
    static std::unique_ptr<OdbcConnection> openDsn(const QString& dsn, const QString& user, const QString& password,
                                                   QList<sql::ErrorRow>* errors, int loginTimeoutSeconds = 15);

    QString driver() const override { return m_driverName; }
    QString driverVersion() const { return m_driverVersion; }
    QString dbmsName() const { return m_dbmsName; }
    QString dbmsVersion() const { return m_dbmsVersion; }
    // The completed connection string the driver reports, password masked
    // (empty for a connection by data-source name).
    QString completedConnectString() const { return m_completed; }

    bool execute(QStringView statement, const QString& cursor, DataSession& session) override;
    // The access mode read-only, the server's own read-only setting where
    // it has one (PostgreSQL, SQLite), and every statement rolled back
    // after it ran where the driver has transactions.
    bool makeReadOnly() override;
    QStringList tables() override;
    QList<FieldDef> columns(const QString& table) override;

    // Seconds a statement may run (0: no limit).
    void setQueryTimeout(int seconds) { m_queryTimeout = seconds; }
    int queryTimeout() const { return m_queryTimeout; }
    // Rows asked for in one fetch (1 fetches row by row).
    void setRowArraySize(int rows) { m_rowArraySize = qMax(1, rows); }
    int rowArraySize() const { return m_rowArraySize; }
    // Cancels the running statement; callable from another thread.
    void cancel();

private:
    OdbcConnection() = default;
    bool connectWith(const std::function<short(void*)>& call, QList<sql::ErrorRow>* errors, int loginTimeout);
    void readInfo();
    void addErrors(short handleType, void* handle, QList<sql::ErrorRow>* out) const;
    void fail(const QString& state, const QString& text);
    bool run(QStringView statement, const QString& cursor, DataSession& session);
    bool runSetting(const QString& setting);

    void* m_dbc = nullptr;
    QString m_driverName, m_driverVersion, m_dbmsName, m_dbmsVersion, m_completed;
    QString m_secret; // the password, only to keep it out of error texts
    int m_queryTimeout = 0;
    int m_rowArraySize = 1000;
    std::mutex m_stmtMutex;
    void* m_activeStmt = nullptr;
    bool m_cancelled = false;
    bool m_rollBackEach = false;
    QString m_settingEach; // made again before every statement
};

// The cursor field a result column becomes (the same mapping serves the
// catalog). sqlType is the ODBC SQL type, typeName the driver's own name of
// it; false for a type that has no mapping.
bool mapColumn(int sqlType, const QString& typeName, qint64 size, int scale, bool nullable, FieldDef* out);

} // namespace xb::odbc

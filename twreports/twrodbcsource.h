#pragma once
// The ODBC data source (TWRDataSourceODBC) and the ADO data source, whose
// connection strings are mapped to ODBC ones for the providers that have an
// ODBC driver here. Both run the engine's SELECTs by pass-through on a
// handle of platform/sql, which the ODBC client serves.

#include "twreports/twrdatasource.h"

#include "platform/runtime/array.h"
#include "platform/sql/connection.h"

class TWRDataSourceODBC : public TWRDataSource {
    Q_OBJECT
    Q_PROPERTY(int nHandle MEMBER m_nHandle)
    Q_PROPERTY(QString cDriver MEMBER m_cDriver)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cServer MEMBER m_cServer)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(QString cOtherConnectInfo MEMBER m_cOtherConnectInfo)
    Q_PROPERTY(QString cDSN MEMBER m_cDSN)
    Q_PROPERTY(bool lCorrectBadData MEMBER m_lCorrectBadData)
    Q_PROPERTY(QString cSpecifier MEMBER m_cSpecifier)
    Q_PROPERTY(QString cConnString MEMBER m_cConnString)
    Q_PROPERTY(bool lDSNLessConnection MEMBER m_lDSNLessConnection)
    Q_PROPERTY(xb::ArrayPtr aDataSources MEMBER m_aDataSources)

public:
    explicit TWRDataSourceODBC(QObject* parent = nullptr);

    Q_INVOKABLE bool HandleSQLConnectError(const xb::ArrayPtr& taError, int tnErrors);
    Q_INVOKABLE void HandleDBNotStarted();
    Q_INVOKABLE void HandleInvalidUser();
    Q_INVOKABLE void HandleOtherError(int tnError, const QString& tcReason);
    Q_INVOKABLE void HandleSQLError(const QString& tcSelect, const QString& tcReason);
    Q_INVOKABLE void CleanData();
    Q_INVOKABLE QString UpdateSQLSelect(const QString& tcSelect);
    QString GetProperties() override;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override;
    bool lConnected() const override { return m_nHandle > 0; }
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool Connect() override;
    void Disconnect() override;
    void GetDefaultProperties(const QString& tcMetaDataAlias) override;
    void SaveDefaultProperties(const QString& tcMetaDataAlias) override;
    Q_INVOKABLE void Init();
    void ReleaseMembers() override;

    int m_nHandle = 0;
    QString m_cDriver;
    QString m_cPassword;
    QString m_cServer;
    QString m_cUserName;
    QString m_cOtherConnectInfo;
    QString m_cDSN;
    bool m_lCorrectBadData = false;
    QString m_cSpecifier = QStringLiteral("database");
    // Kept with the password masked: it is shown in diagnostics.
    QString m_cConnString;
    bool m_lDSNLessConnection = true;
    xb::ArrayPtr m_aDataSources;
};

// Whether a failed statement's SQL state counts as a connection problem
// (its class is none of 0x, 2x, 3x and Sx, or it is 08); ODBC 3 states of
// classes 42 and HY count as the ODBC 2 classes 37 and S1 they replace.
bool TWRIsConnectionState(const QString& sqlState);

// The reason of a failed statement from the ODBC client's error rows: the
// last row's driver text after its third "]", or the unspecified-problem
// text when there are no rows of an ODBC kind.
QString TWRODBCErrorReason(const QList<xb::sql::ErrorRow>& rows);

// The stored form of a password in the D record (ALIAS2): the program's
// cipher keyed with the user name (a setting's key when there is none),
// held as the bytes the cipher gives. False when the cipher cannot give the
// password back (it caps character codes) or it is longer than the column.
// Cuts every text and memo value of the work area's table at its first NUL
// character; false (nothing done) when no table is there or it is read-only.
bool TWRCutTextAtNul(xb::WorkArea& area);

bool TWRStoredPassword(const QString& password, const QString& userName, QString* stored, int width = 60);
QString TWRPasswordFromStored(const QString& stored, const QString& userName);

// The ODBC connection string for an ADO one. Providers with an ODBC driver
// here: MSDASQL (its DSN or driver, the default provider) and the SQL
// Server providers (SQLOLEDB, SQLNCLI*, MSOLEDBSQL*) through the FreeTDS
// driver when it is installed. False with the reason otherwise.
bool TWRAdoToOdbc(const QString& adoConnectString, QString* odbc, QString* reason);

class TWRDataSourceADO : public TWRDataSource {
    Q_OBJECT
    Q_PROPERTY(QString cConnString MEMBER m_cConnString)
    Q_PROPERTY(int nHandle MEMBER m_nHandle)

public:
    explicit TWRDataSourceADO(QObject* parent = nullptr);
    void GetDefaultProperties(const QString& tcMetaDataAlias) override;
    void SaveDefaultProperties(const QString& tcMetaDataAlias) override;
    bool lConnected() const override { return m_nHandle > 0; }
    bool Connect() override;
    void Disconnect() override;
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override;
    void ReleaseMembers() override;

    QString m_cConnString;
    int m_nHandle = 0;
};

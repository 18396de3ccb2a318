#pragma once
// The data sources that reach their rows over HTTP: SQL over HTTP returning
// XML (TWRDataSourceSQLXML) and a SOAP web service (TWRDataSourceWebService).
// Both turn the XML they get into a cursor through the table engine's XML
// codec.

#include "twreports/twrdatasource.h"

#include <QHash>
#include <QStringList>

class TWRDataSourceSQLXML : public TWRDataSource {
    Q_OBJECT
    Q_PROPERTY(xb::Value oXML MEMBER m_oXML)
    Q_PROPERTY(QString cURL MEMBER m_cURL)
    Q_PROPERTY(QString cBaseURL MEMBER m_cBaseURL)

public:
    explicit TWRDataSourceSQLXML(QObject* parent = nullptr);
    bool Connect() override;
    void Disconnect() override;
    bool lConnected() const override { return m_oXML.isObject(); }
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override;
    void ReleaseMembers() override;

    xb::Value m_oXML = xb::Value::null();
    QString m_cURL;
    QString m_cBaseURL;
};

// What a service description tells the SOAP client.
struct TWRServiceDescription {
    QString endpoint;
    QString targetNamespace;
    bool documentStyle = true;
    QHash<QString, QString> soapActions;      // operation (lower case) -> SOAPAction
    QHash<QString, QStringList> parameters;   // operation (lower case) -> parameter names in order
    QHash<QString, QString> operationNames;   // operation (lower case) -> as written
};
// Reads a WSDL document; false with the reason when it is not one.
bool TWRReadServiceDescription(const QByteArray& wsdl, TWRServiceDescription* out, QString* reason);

class TWRDataSourceWebService : public TWRDataSource {
    Q_OBJECT
    Q_PROPERTY(xb::Value oWebService MEMBER m_oWebService)
    Q_PROPERTY(QString cURL MEMBER m_cURL)
    Q_PROPERTY(QString cMethod MEMBER m_cMethod)

public:
    explicit TWRDataSourceWebService(QObject* parent = nullptr);
    bool Connect() override;
    void Disconnect() override;
    bool lConnected() const override { return m_oWebService.isObject(); }
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override;
    void ReleaseMembers() override;

    xb::Value m_oWebService = xb::Value::null();
    QString m_cURL;
    QString m_cMethod;

private:
    TWRServiceDescription m_service;
};

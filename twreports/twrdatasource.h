#pragma once
// The data sources of the data dictionary's databases: the base
// TWRDataSource and the kinds that reach the local tables (NATIVE), text
// files (TEXT), SQL over HTTP returning XML (SQLXML), a SOAP web service
// (WEBSERVICE) and ADO connection strings (ADO). The ODBC source is in
// twrodbcsource.h. Each reads and writes its settings in its database's D
// record of the dictionary table.

#include "twreports/twrcustom.h"

#include "platform/runtime/value.h"

#include <QString>

// The text of a resource id of this library (the shipped English text when
// no localizer knows it), with "<Insert1>".. replaced by the arguments.
QString TWRText(const QString& id, const QStringList& inserts = {});

// Columns of the current record of a work area by alias (the dictionary):
// the value, the trimmed text, and a write. A missing alias or column
// gives an empty value and writes nothing.
xb::Value TWRDictValue(const QString& alias, const QString& column);
QString TWRDictText(const QString& alias, const QString& column);
void TWRDictReplace(const QString& alias, const QString& column, const xb::Value& value);

class TWRDataSource : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(QString cName MEMBER m_cName)
    Q_PROPERTY(QString cDescription MEMBER m_cDescription)
    Q_PROPERTY(QString cDatabase MEMBER m_cDatabase)
    Q_PROPERTY(bool lLocalData MEMBER m_lLocalData)
    Q_PROPERTY(QString cType MEMBER m_cType)
    Q_PROPERTY(QString cSelect MEMBER m_cSelect)
    Q_PROPERTY(bool lConnected READ lConnected WRITE setLConnected)
    Q_PROPERTY(xb::Value oDataEngine MEMBER m_oDataEngine)

public:
    explicit TWRDataSource(QObject* parent = nullptr);

    Q_INVOKABLE virtual bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias,
                                                   const QString& tcCursor);
    Q_INVOKABLE virtual bool Connect();
    Q_INVOKABLE virtual void Disconnect();
    Q_INVOKABLE virtual void GetDefaultProperties(const QString& tcMetaDataAlias);
    Q_INVOKABLE virtual void SaveDefaultProperties(const QString& tcMetaDataAlias);
    Q_INVOKABLE virtual bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor);
    QString Error(int tnError, const QString& tcMethod, int tnLine) override;
    void ReleaseMembers() override;

    virtual bool lConnected() const { return m_lConnected; }
    void setLConnected(bool v) { m_lConnected = v; }

    QString m_cName;
    QString m_cDescription;
    QString m_cDatabase;
    bool m_lLocalData = false;
    QString m_cType;
    QString m_cSelect;
    bool m_lConnected = false;
    // The data engine that issued the running select (its table collection
    // oCursorCollection, its query engine oQuery); null outside a call.
    xb::Value m_oDataEngine = xb::Value::null();

protected:
    // A member of the calling data engine (null when there is none).
    xb::Value engineMember(const QString& name) const;
    // The table item of the engine's table collection for a table name
    // (null when none). Held as a value: the collection makes it afresh.
    xb::Value tableItem(const QString& name) const;
};

class TWRDataSourceNative : public TWRDataSource {
    Q_OBJECT
    Q_PROPERTY(bool lShowPlan MEMBER m_lShowPlan)
    Q_PROPERTY(QString cShowPlan MEMBER m_cShowPlan)

public:
    explicit TWRDataSourceNative(QObject* parent = nullptr);
    bool Connect() override;
    void Disconnect() override;
    bool lConnected() const override;
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor) override;

    bool m_lShowPlan = false;
    QString m_cShowPlan;

private:
    bool isContainer() const;
};

class TWRDataSourceText : public TWRDataSource {
    Q_OBJECT

public:
    explicit TWRDataSourceText(QObject* parent = nullptr);
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    // The dictionary alias the field and table records are read from.
    QString metaDataAlias() const;
};

// The record limit of a text source: what fits into the table engine's
// 1,800,000,000 bytes at the given record size (1 plus the fields' widths).
int TWRTextRowLimit(int recordSize);

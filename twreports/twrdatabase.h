#pragma once
// The databases of the data dictionary (its D records) and their data
// sources: TWRDatabaseCollection, TWRDatabase and TWRDataSourceCollection.
// Every SELECT for a table goes to the database that owns the table and
// from there to its open data source.

#include "twreports/twrcustom.h"

#include "twcommon/twcollection.h"

#include "platform/runtime/array.h"

class TWRDataSource;

class TWRDataSourceCollection : public TWCollectionOneClass {
    Q_OBJECT

public:
    explicit TWRDataSourceCollection(QObject* parent = nullptr);
    Q_INVOKABLE void GetTypeClass(const QString& tcType);
    // AddItem(tcType, tcName): the data source of that kind under the name.
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;
    int GetArray(const xb::ArrayPtr& taArray) override;
};

class TWRDatabase : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(QString cName MEMBER m_cName)
    Q_PROPERTY(bool lMain MEMBER m_lMain)
    Q_PROPERTY(xb::Value oDataSourceCollection MEMBER m_oDataSourceCollection)
    Q_PROPERTY(QString cDataSourceCollectionClass MEMBER m_cDataSourceCollectionClass)
    Q_PROPERTY(QString cDataSourceCollectionLibrary MEMBER m_cDataSourceCollectionLibrary)
    Q_PROPERTY(QString cDescription MEMBER m_cDescription)
    Q_PROPERTY(bool lConnected READ lConnected)
    Q_PROPERTY(QString cDataSource MEMBER m_cDataSource)
    Q_PROPERTY(xb::Value oDataSource MEMBER m_oDataSource)
    Q_PROPERTY(QString cMetaDataAlias MEMBER m_cMetaDataAlias)
    Q_PROPERTY(QString cID MEMBER m_cID)
    Q_PROPERTY(QString cUser MEMBER m_cUser)

public:
    explicit TWRDatabase(QObject* parent = nullptr);

    Q_INVOKABLE bool GetDataSources();
    Q_INVOKABLE bool OpenDataSource(const QString& tcDataSource);
    Q_INVOKABLE virtual void GetDataSourceProperties(const xb::Value& toDataSource);
    Q_INVOKABLE QString GetDataSourceFromName(const QString& tcName);
    Q_INVOKABLE bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor);
    // False, with cErrorMessage, when a setting could not be stored.
    Q_INVOKABLE bool SaveDataSources();
    Q_INVOKABLE bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor);
    Q_INVOKABLE void Init();
    void ReleaseMembers() override;

    bool lConnected() const;
    TWRDataSourceCollection* dataSources() const;
    TWRDataSource* openSource() const;

    QString m_cName;
    bool m_lMain = false;
    xb::Value m_oDataSourceCollection = xb::Value::null();
    QString m_cDataSourceCollectionClass = QStringLiteral("TWRDataSourceCollection");
    QString m_cDataSourceCollectionLibrary = QStringLiteral("TWReports");
    QString m_cDescription;
    QString m_cDataSource;
    xb::Value m_oDataSource = xb::Value::null();
    QString m_cMetaDataAlias;
    QString m_cID;
    QString m_cUser;
};

class TWRDatabaseCollection : public TWCollectionOneClass {
    Q_OBJECT
    Q_PROPERTY(QString cMetaDataAlias MEMBER m_cMetaDataAlias)

public:
    explicit TWRDatabaseCollection(QObject* parent = nullptr);

    Q_INVOKABLE bool SaveItem(const xb::Value& toDatabase);
    Q_INVOKABLE xb::Value GetMainDatabase();
    Q_INVOKABLE bool GetDataSources();
    Q_INVOKABLE void FillCollection();
    // AddItem(tcName): the database of that name, with a new cID.
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;

    QString m_cMetaDataAlias = QStringLiteral("REPMETA");
};

// Moves the dictionary's record pointer to the D record of a database
// (tag OBJECT when the table has it); false when there is none.
bool TWRSeekDatabaseRecord(const QString& metaDataAlias, const QString& name);

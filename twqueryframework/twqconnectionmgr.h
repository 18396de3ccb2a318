#pragma once
// TWQConnectionMgr (class library TWQFramework): the list of data sources a
// user may query, the one selected, and one connection to it (oConnection).
// A failed connection becomes one of three messages for the user; its error
// rows go to the error log without a dialog.

#include "twcommon/twbase.h"

#include "platform/runtime/array.h"

class TWQConnectionMgr : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aDataSources READ aDataSources)
    Q_PROPERTY(QString cDataSource READ cDataSource WRITE setCDataSource)
    Q_PROPERTY(int nHandle MEMBER m_nHandle)
    Q_PROPERTY(QString cDataSourceDescription MEMBER m_cDataSourceDescription)
    Q_PROPERTY(int nConnectType MEMBER m_nConnectType)
    Q_PROPERTY(QString cUserID MEMBER m_cUserID)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cDriver MEMBER m_cDriver)
    Q_PROPERTY(QString cDatabaseSpecifier MEMBER m_cDatabaseSpecifier)
    Q_PROPERTY(QString cServer MEMBER m_cServer)
    Q_PROPERTY(QString cOtherConnectInfo MEMBER m_cOtherConnectInfo)
    Q_PROPERTY(bool lDisplayError MEMBER m_lDisplayError)
    Q_PROPERTY(bool lHaveDataSources READ lHaveDataSources)
    Q_PROPERTY(bool lHaveMultipleDataSources READ lHaveMultipleDataSources)

public:
    explicit TWQConnectionMgr(QObject* parent = nullptr);

    // -1: a bare object with the list untouched; otherwise the list is
    // emptied and GetDataSources fills it.
    Q_INVOKABLE virtual bool Init(const xb::Value& tnMode = xb::Value::undefined());
    Q_INVOKABLE virtual bool GetDataSources() { return true; }
    Q_INVOKABLE virtual void DataSourceSelected() {}
    Q_INVOKABLE virtual bool SelectDataSource(const xb::Value& tcDataSource = xb::Value(),
                                              const xb::Value& tlNoDialog = xb::Value());
    Q_INVOKABLE bool VerifyDataSource(const xb::Value& tcDataSource);
    // The Open Data Source dialog (form file OPENDATA) for one of several
    // data sources: the value it connected, empty when it was cancelled or
    // nobody can answer it.
    Q_INVOKABLE virtual QString ChooseDataSource(const xb::Value& tcDataSource = xb::Value());
    Q_INVOKABLE virtual bool SQLConnect(const xb::Value& tcDataSource = xb::Value(), const xb::Value& tlQuiet = xb::Value());
    Q_INVOKABLE virtual void SQLDisconnect();
    Q_INVOKABLE QString GetDataSourceDescription(const xb::Value& tcDataSource = xb::Value());
    Q_INVOKABLE QString GetDataSourceFromName(const xb::Value& tcDataSourceName);
    // The descriptions of the list (column 1), for messages that name the
    // choices.
    QStringList dataSourceNames() const;
    Q_INVOKABLE virtual bool HandleSQLConnectError(const xb::Value& taError, const xb::Value& tnErrors,
                                                   const xb::Value& tcDataSource);
    Q_INVOKABLE virtual void HandleInvalidUser(const xb::Value& tcDataSource);
    Q_INVOKABLE virtual void HandleDBNotStarted();
    Q_INVOKABLE virtual void HandleOtherError(const xb::Value& tcDataSource, const xb::Value& tnError,
                                              const xb::Value& tcReason);
    void ReleaseMembers() override;

    xb::ArrayPtr aDataSources() const { return m_aDataSources; }
    QString cDataSource() const { return m_cDataSource; }
    void setCDataSource(const QString& v);
    bool lHaveDataSources() const;
    bool lHaveMultipleDataSources() const { return m_aDataSources->rows() > 1; }

    // The connect string SQLConnect uses for a data source (kinds 2 and 3);
    // every value in it is braced, so none can add or change an attribute.
    QString connectString(const QString& dataSource) const;

    int m_nHandle = 0;
    QString m_cDataSourceDescription = QStringLiteral("data source");
    int m_nConnectType = 2;
    QString m_cUserID;
    QString m_cPassword;
    QString m_cDriver;
    QString m_cDatabaseSpecifier = QStringLiteral("dbq");
    QString m_cServer;
    QString m_cOtherConnectInfo;
    bool m_lDisplayError = true;

protected:
    // cDataSource as the manager's own operations set it.
    void selectValue(const QString& value) { m_cDataSource = value; }

    xb::ArrayPtr m_aDataSources;

private:
    QString m_cDataSource;
};

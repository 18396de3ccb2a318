#pragma once
// TWQApplication (class library TWQFramework): the product's application
// object. It adds the folders the product works with (program folder,
// common-files folder, the reported application's program folder), the
// product's names and support addresses, and the classes it creates for its
// roles (connection manager, data engine, query engine).

#include "libs/twapplic.h"

class TWQApplication : public TWApplication {
    Q_OBJECT
    Q_PROPERTY(QString cShortAppName MEMBER m_cShortAppName)
    Q_PROPERTY(QString cTargetAppName MEMBER m_cTargetAppName)
    Q_PROPERTY(QString cTargetAppDir MEMBER m_cTargetAppDir)
    Q_PROPERTY(bool lNeedTargetAppDir MEMBER m_lNeedTargetAppDir)
    Q_PROPERTY(QString cDataKey MEMBER m_cDataKey)
    Q_PROPERTY(bool lNewVersion MEMBER m_lNewVersion)
    Q_PROPERTY(bool lODBC MEMBER m_lODBC)
    Q_PROPERTY(QString cInvalidTargetAppDirMessage MEMBER m_cInvalidTargetAppDirMessage)
    Q_PROPERTY(QString cInvalidCommonDirMessage MEMBER m_cInvalidCommonDirMessage)
    Q_PROPERTY(xb::Value oData MEMBER m_oData)
    Q_PROPERTY(QString cConnectionMgrClass MEMBER m_cConnectionMgrClass)
    Q_PROPERTY(QString cConnectionMgrLibrary MEMBER m_cConnectionMgrLibrary)
    Q_PROPERTY(QString cDataEngineClass MEMBER m_cDataEngineClass)
    Q_PROPERTY(QString cDataEngineLibrary MEMBER m_cDataEngineLibrary)
    Q_PROPERTY(QString cQueryClass MEMBER m_cQueryClass)
    Q_PROPERTY(QString cQueryLibrary MEMBER m_cQueryLibrary)
    Q_PROPERTY(QString cURL MEMBER m_cURL)
    Q_PROPERTY(QString cSupportEmail MEMBER m_cSupportEmail)
    Q_PROPERTY(QString cOEMCompany MEMBER m_cOEMCompany)
    Q_PROPERTY(QString cOEMCompanyShortName MEMBER m_cOEMCompanyShortName)

public:
    explicit TWQApplication(QObject* parent = nullptr);

    // The parent's construction, then "®" removed from the registry keys.
    bool Init(const xb::Value& tcIniFile = xb::Value::undefined()) override;
    // The folders from the registry and whether this run is the first of a
    // new version.
    bool PostInit() override;

    Q_INVOKABLE virtual void SetTargetAppDir(const xb::Value& tcDirectory, const xb::Value& tlNoRegistry = xb::Value());
    Q_INVOKABLE virtual void SetCommonFilesDir(const xb::Value& tcDirectory, const xb::Value& tlNoRegistry = xb::Value());
    Q_INVOKABLE void GetDirectoriesFromRegistry();
    // Hooks of the edition: whether a folder may serve as the reported
    // application's program folder and as the common-files folder.
    Q_INVOKABLE virtual bool ValidateTargetAppDir(const QString& tcDirectory) { return !tcDirectory.trimmed().isEmpty(); }
    Q_INVOKABLE virtual bool ValidateCommonDir(const QString& tcDirectory) { return true; }
    Q_INVOKABLE virtual QString GetDefaultTargetAppDir() { return QString(); }
    // The locate dialog: true when the user confirmed a folder (stored with
    // SetTargetAppDir). Without the dialog nothing is located.
    Q_INVOKABLE virtual bool LocateTargetAppDir() { return false; }

    // A folder text as the properties keep it: trimmed, with a trailing
    // separator (a backslash for a stored Windows path, else "/").
    static QString folderText(const QString& directory);

    QString m_cShortAppName = QStringLiteral("Tarnwell Query");
    QString m_cTargetAppName;
    QString m_cTargetAppDir;
    bool m_lNeedTargetAppDir = true;
    QString m_cDataKey;
    bool m_lNewVersion = false;
    bool m_lODBC = false;
    QString m_cInvalidTargetAppDirMessage;
    QString m_cInvalidCommonDirMessage;
    xb::Value m_oData = xb::Value::null();
    QString m_cConnectionMgrClass;
    QString m_cConnectionMgrLibrary;
    QString m_cDataEngineClass = QStringLiteral("TWDataEngine");
    QString m_cDataEngineLibrary = QStringLiteral("TWReports");
    QString m_cQueryClass = QStringLiteral("TWQQueryEngine");
    QString m_cQueryLibrary = QStringLiteral("TWQFramework");
    QString m_cURL = QStringLiteral("https://www.tarnwell.example/");
    QString m_cSupportEmail = QStringLiteral("support@tarnwell.example");
    QString m_cOEMCompany = QStringLiteral("Tarnwell Software Inc.");
    QString m_cOEMCompanyShortName = QStringLiteral("Tarnwell");

protected:
    QString registryText(const QString& key, const QString& name, const QString& fallback = QString()) const;
    void writeRegistryText(const QString& key, const QString& name, const QString& value) const;

private:
    void setFolder(QString& folder, const QString& optionName, const xb::Value& directory, bool noRegistry);
};

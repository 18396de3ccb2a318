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
    Q_PROPERTY(xb::Value oReportEngine MEMBER m_oReportEngine)
    Q_PROPERTY(xb::Value oWizardForm MEMBER m_oWizardForm)
    Q_PROPERTY(QString cReportEngineClass MEMBER m_cReportEngineClass)
    Q_PROPERTY(QString cReportEngineLibrary MEMBER m_cReportEngineLibrary)
    Q_PROPERTY(QString cWizardFormClass MEMBER m_cWizardFormClass)
    Q_PROPERTY(QString cWizardFormLibrary MEMBER m_cWizardFormLibrary)
    Q_PROPERTY(QString cDBManagerForm MEMBER m_cDBManagerForm)
    Q_PROPERTY(QString cSetupDialogClass MEMBER m_cSetupDialogClass)
    Q_PROPERTY(QString cSetupDialogLibrary MEMBER m_cSetupDialogLibrary)
    Q_PROPERTY(bool lAddAlias MEMBER m_lAddAlias)
    Q_PROPERTY(bool lShowStatusInPanel MEMBER m_lShowStatusInPanel)
    Q_PROPERTY(QString cDateFormat MEMBER m_cDateFormat)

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
    // The folder named after the product beside the given one; the program
    // folder when none is given.
    Q_INVOKABLE virtual QString GetDefaultCommonDir(const QString& tcDirectory);
    // The locate dialog, starting from the current folder: true when the
    // user confirmed a folder (stored with SetTargetAppDir). Nobody to ask,
    // or a dialog cancelled, locates nothing.
    Q_INVOKABLE virtual bool LocateTargetAppDir();
    // Options\NeedSetup asks for the setup dialog at this start.
    Q_INVOKABLE bool NeedSetupWizard() const;
    // The setup dialog, modal; false when it could not be shown.
    Q_INVOKABLE virtual bool RunSetupDialog();

    // The start: the connection manager, then the data source, the engines
    // and the hidden main reports window.
    bool BeforeLogin() override;
    bool BeforeShowMenu() override;
    // A report named by the start-up parameters (twqexecute.cpp); any other
    // action is the parent's.
    bool Execute(const xb::Value& tuAction = xb::Value()) override;
    bool BeforeReadEvents() override;
    void ReleaseMembers() override;

    Q_INVOKABLE virtual bool SetupData();
    Q_INVOKABLE virtual bool SelectDataSource(const xb::Value& tcDataSource = xb::Value());
    Q_INVOKABLE virtual bool HandleNoConnectionAtStart();
    // The status protocol: forwarded to the running new-report wizard, else
    // the main reports window, else a transient message.
    Q_INVOKABLE virtual QString ShowStatus(const xb::Value& tcMessage = xb::Value());
    // The Tools menu's Schedule Report: the scheduling wizard for the given
    // report, else the active form's selected report, else the main
    // reports window's; false when there is none or the wizard refused.
    Q_INVOKABLE virtual bool ScheduleReport(const xb::Value& tcReportName = xb::Value());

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
    xb::Value m_oReportEngine = xb::Value::null();
    xb::Value m_oWizardForm = xb::Value::null();
    QString m_cReportEngineClass = QStringLiteral("TWQReportEngine");
    QString m_cReportEngineLibrary = QStringLiteral("TWQFramework");
    QString m_cWizardFormClass = QStringLiteral("TWQRepWizard");
    QString m_cWizardFormLibrary = QStringLiteral("TWQFramework");
    QString m_cDBManagerForm;
    QString m_cSetupDialogClass = QStringLiteral("TWQSetupDialog");
    QString m_cSetupDialogLibrary = QStringLiteral("TWQFramework");
    bool m_lAddAlias = false;
    bool m_lShowStatusInPanel = false;
    QString m_cDateFormat;

protected:
    // The user procedure file REPPROCS of the common-files folder, loaded as
    // an additional procedure library of the system's interpreter.
    void LoadUserProcedures();
    // The program files scripts name (DO ... IN, SET PROCEDURE TO).
    void InstallProgramLoader();
    // "startup.tqs" of the common-files folder, else of the program folder;
    // its errors are logged and the start goes on.
    void RunStartupScript();
    // A program file about to be loaded or run: false when it is refused
    // (logged); else noted with its path in the diagnostic log.
    bool MayRunProgramFile(const QString& path, const QString& method);

    QString registryText(const QString& key, const QString& name, const QString& fallback = QString()) const;
    void writeRegistryText(const QString& key, const QString& name, const QString& value) const;

private:
    // The folder confirmed in the locate dialog, empty when it was
    // cancelled or could not be shown.
    QString askForTargetAppDir(const QString& start);
    void setFolder(QString& folder, const QString& optionName, const xb::Value& directory, bool noRegistry);
};

// A piece of a VALUE start-up parameter as the value of a condition on a
// field of the type letter: dates year first (2008-06-30, also with "/" or
// "."), date-times with hours and minutes after a blank, logicals true when
// they begin with .T., T or Y, texts as given, anything else a number.
// False when the piece cannot be read so.
bool TWQRunValue(const QString& piece, const QString& type, xb::Value* out);
// The pieces of a VALUE start-up parameter for a condition whose operator
// takes `values` values: the whole text when it takes one (a comma is part
// of the value); else the text split at commas, where a piece in double
// quotes may hold commas and loses its quotes ("Acme, Inc.",Beta).
QStringList TWQRunValuePieces(const QString& text, int values);

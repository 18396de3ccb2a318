#pragma once
// The report engine (class library twreports): TWReportEngine holds the
// current report, runs it through its script hooks and the data engine,
// keeps the reports table (twrreportstable.cpp) and the catalogue of saved
// reports with the wizards table (twrcatalog.cpp).

#include "twreports/twrcustom.h"

#include "platform/lang/interpreter.h"
#include "platform/runtime/array.h"

#include <QDate>
#include <QHash>

namespace xb {
class WorkArea;
}

struct TWRScriptText;

class TWReportEngine : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oQuery MEMBER m_oQuery)
    Q_PROPERTY(xb::Value dReportDate MEMBER m_dReportDate)
    Q_PROPERTY(QString cHeader MEMBER m_cHeader)
    Q_PROPERTY(QString cFooter MEMBER m_cFooter)
    Q_PROPERTY(int nMargin MEMBER m_nMargin)
    Q_PROPERTY(QString cOutputFileName MEMBER m_cOutputFileName)
    Q_PROPERTY(QString cOutput MEMBER m_cOutput)
    Q_PROPERTY(QString cSortExpr MEMBER m_cSortExpr)
    Q_PROPERTY(QString cCursor MEMBER m_cCursor)
    Q_PROPERTY(xb::Value oReport MEMBER m_oReport)
    Q_PROPERTY(QString cReportsTable MEMBER m_cReportsTable)
    Q_PROPERTY(xb::Value oReportCollection MEMBER m_oReportCollection)
    Q_PROPERTY(xb::Value oData MEMBER m_oData)
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cReportFileName MEMBER m_cReportFileName)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(QString cDataGroup MEMBER m_cDataGroup)
    Q_PROPERTY(QString cStdFilter MEMBER m_cStdFilter)
    Q_PROPERTY(bool lAllowFilter MEMBER m_lAllowFilter)
    Q_PROPERTY(bool lAllowSort MEMBER m_lAllowSort)
    Q_PROPERTY(xb::Value oSortCollection MEMBER m_oSortCollection)
    Q_PROPERTY(int nStartPage MEMBER m_nStartPage)
    Q_PROPERTY(int nEndPage MEMBER m_nEndPage)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(QString cComments MEMBER m_cComments)
    Q_PROPERTY(QString cUser MEMBER m_cUser)
    Q_PROPERTY(QString cReportLibrary MEMBER m_cReportLibrary)
    Q_PROPERTY(QString cReportClass MEMBER m_cReportClass)
    Q_PROPERTY(QString cDataEngineClass MEMBER m_cDataEngineClass)
    Q_PROPERTY(QString cDataEngineLibrary MEMBER m_cDataEngineLibrary)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(bool lAllowEditOrDelete MEMBER m_lAllowEditOrDelete)
    Q_PROPERTY(bool lPublic MEMBER m_lPublic)
    Q_PROPERTY(bool lStoreLastSort MEMBER m_lStoreLastSort)
    Q_PROPERTY(bool lStoreLastOptions MEMBER m_lStoreLastOptions)
    Q_PROPERTY(QString cReportFilter MEMBER m_cReportFilter)
    Q_PROPERTY(bool lSummary MEMBER m_lSummary)
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(bool lUsePrinter MEMBER m_lUsePrinter)
    Q_PROPERTY(bool lUseFilter MEMBER m_lUseFilter)
    Q_PROPERTY(bool lEnvironmentIsSet MEMBER m_lEnvironmentIsSet)
    Q_PROPERTY(QString cMetaDataTable MEMBER m_cMetaDataTable)
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(QString cQueryClass MEMBER m_cQueryClass)
    Q_PROPERTY(QString cQueryClassLibrary MEMBER m_cQueryClassLibrary)
    Q_PROPERTY(QString cOutputClass MEMBER m_cOutputClass)
    Q_PROPERTY(QString cOutputLibrary MEMBER m_cOutputLibrary)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(bool lKeepFilter MEMBER m_lKeepFilter)
    Q_PROPERTY(bool lUsePrinterPrompt MEMBER m_lUsePrinterPrompt)
    Q_PROPERTY(QString cOutputFileType MEMBER m_cOutputFileType)
    Q_PROPERTY(QString cReportProp MEMBER m_cReportProp)
    Q_PROPERTY(QString cOnSelect MEMBER m_cOnSelect)
    Q_PROPERTY(int nOrientation MEMBER m_nOrientation)
    Q_PROPERTY(bool lBackupReportsTable MEMBER m_lBackupReportsTable)
    Q_PROPERTY(QString cReportsTableBackup MEMBER m_cReportsTableBackup)
    Q_PROPERTY(bool lAdvance MEMBER m_lAdvance)
    Q_PROPERTY(bool lRefreshData MEMBER m_lRefreshData)
    Q_PROPERTY(QString cMetaDataFilter MEMBER m_cMetaDataFilter)
    Q_PROPERTY(QString cAfterRun MEMBER m_cAfterRun)
    Q_PROPERTY(QString cOutputUser MEMBER m_cOutputUser)
    Q_PROPERTY(bool lDisplayFilter MEMBER m_lDisplayFilter)
    Q_PROPERTY(bool lHaveGroupedFields MEMBER m_lHaveGroupedFields)
    Q_PROPERTY(bool lReportsTableWritable MEMBER m_lReportsTableWritable)
    Q_PROPERTY(int nReportNameSize MEMBER m_nReportNameSize)
    Q_PROPERTY(QString cWizardsTable MEMBER m_cWizardsTable)
    Q_PROPERTY(bool lAllowPrintInPreview MEMBER m_lAllowPrintInPreview)
    Q_PROPERTY(QString cMailServer MEMBER m_cMailServer)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cSenderEmail MEMBER m_cSenderEmail)
    Q_PROPERTY(QString cMailUser MEMBER m_cMailUser)
    Q_PROPERTY(QString cPath MEMBER m_cPath)
    Q_PROPERTY(QString cSortDisplay MEMBER m_cSortDisplay)
    Q_PROPERTY(QString cHelpFile MEMBER m_cHelpFile)
    Q_PROPERTY(bool lUseMAPI MEMBER m_lUseMAPI)
    Q_PROPERTY(QString cBeforeData MEMBER m_cBeforeData)
    Q_PROPERTY(QString cAfterData MEMBER m_cAfterData)
    Q_PROPERTY(bool lShowUser MEMBER m_lShowUser)
    Q_PROPERTY(QString cSenderName MEMBER m_cSenderName)
    Q_PROPERTY(bool lHaveAskAtRunTime MEMBER m_lHaveAskAtRunTime)
    Q_PROPERTY(QString cFieldCollectionClass MEMBER m_cFieldCollectionClass)
    Q_PROPERTY(QString cFieldCollectionLibrary MEMBER m_cFieldCollectionLibrary)
    Q_PROPERTY(bool lUntrusted MEMBER m_lUntrusted)
    Q_PROPERTY(int HelpContextID MEMBER m_HelpContextID)
    Q_PROPERTY(xb::ArrayPtr aDataEngines MEMBER m_aDataEngines)

public:
    explicit TWReportEngine(QObject* parent = nullptr);
    ~TWReportEngine() override;

    // Run pipeline and script hooks.
    Q_INVOKABLE virtual void Init();
    Q_INVOKABLE virtual bool RunReport(const xb::Value& toStatus = xb::Value());
    Q_INVOKABLE virtual void SetReportProperties();
    Q_INVOKABLE virtual void SetDataProperties();
    Q_INVOKABLE virtual bool SetupDataEngine();
    Q_INVOKABLE virtual bool SetupDataEnvironment(bool tlNoCollectionSetup = false);
    Q_INVOKABLE virtual void GetFieldsCollection();
    Q_INVOKABLE virtual void CheckQuery();
    Q_INVOKABLE virtual xb::Value NewReportObject(const QString& tcClass, const QString& tcLibrary);
    Q_INVOKABLE virtual bool SetOutputToFile(const xb::Value& tcFileName, const xb::Value& tcType = xb::Value());
    Q_INVOKABLE virtual void OnSelect();
    Q_INVOKABLE virtual bool BeforeCreateCursor();
    Q_INVOKABLE virtual bool AfterCreateCursor();
    Q_INVOKABLE virtual bool AfterRun();
    Q_INVOKABLE virtual bool AfterPrepareReport(const QString& tcReportFileName, const QString& tcOutputType,
                                                const QString& tcOutputFileName);
    Q_INVOKABLE virtual xb::Value ExecuteCode(const QString& tcMethod, const QString& tcCode);
    void ReleaseMembers() override;

    // The reports table.
    Q_INVOKABLE virtual void CreateReportsTable(const QString& tcReportsTable);
    Q_INVOKABLE virtual bool OpenReportsTable();
    Q_INVOKABLE virtual bool LoadReportTable();
    Q_INVOKABLE virtual bool LoadReport(const QString& tcReportName, bool tlSetupReport = false);
    Q_INVOKABLE virtual bool SelectReport(const QString& tcReportName, bool tlSetupReport = false);
    Q_INVOKABLE virtual bool LoadReportProperties();
    Q_INVOKABLE virtual void SetupFieldCollections();
    Q_INVOKABLE virtual void SetupSortCollections();
    Q_INVOKABLE virtual bool SaveReportProperties(bool tlSaveAll = false, const xb::Value& tcReportName = xb::Value());
    Q_INVOKABLE virtual bool WriteOutFRX(const QString& tcReportName);
    Q_INVOKABLE virtual bool ReadInFRX(const QString& tcReportFile);

    // The catalogue and the wizards table.
    Q_INVOKABLE virtual int GetGroups(const xb::ArrayPtr& taGroups);
    Q_INVOKABLE virtual int GetReports(const xb::ArrayPtr& taReports, const xb::Value& tcGroupName = xb::Value());
    Q_INVOKABLE virtual void SetReportFilter();
    Q_INVOKABLE virtual bool NewReport(const QString& tcReportName);
    Q_INVOKABLE virtual bool CopyReport(const QString& tcOldReportName, const QString& tcReportName);
    Q_INVOKABLE virtual bool RenameReport(const QString& tcOldName, const QString& tcNewName);
    Q_INVOKABLE virtual bool RenameGroup(const QString& tcOldName, const QString& tcNewName);
    Q_INVOKABLE virtual bool RemoveReport();
    Q_INVOKABLE virtual bool CheckUniqueReportName(const QString& tcReportName, bool tlAllowCurrent = false);
    Q_INVOKABLE virtual bool OpenWizardTable();
    Q_INVOKABLE virtual int GetWizardsArray(const xb::ArrayPtr& taArray, const QString& tcID);

    // The mark of reports that came from an import: their scripts do not run
    // until it is cleared. Kept as the keyword line "UNTRUSTED".
    Q_INVOKABLE bool SetReportTrusted(const QString& tcReportName, bool tlTrusted);

    // A working copy this engine made of a report's layout, in the private
    // temporary folder; empty when there is none.
    QString workingCopyOf(const QString& reportName) const;
    // Erases the working copy of a report's layout (in the private folder
    // only) and forgets it; false when there was none.
    bool dropWorkingCopy(const QString& reportName);
    // Takes a working copy made elsewhere in the private folder (a layout
    // generated for editing) as the report's; an empty path forgets the
    // report's copy without erasing it (it moves to another name).
    void setWorkingCopy(const QString& reportName, const QString& path);
    // The private folder of the working copies (per user, mode 0700).
    static QString workingFolder();
    // The names of the saved reports, in the table's order (for a message
    // that says which there are); empty when the table cannot be opened.
    QStringList reportNames();

    xb::Value m_oQuery = xb::Value::null();
    xb::Value m_dReportDate = xb::Value(QDate::currentDate());
    QString m_cHeader;
    QString m_cFooter;
    int m_nMargin = 0;
    QString m_cOutputFileName;
    QString m_cOutput;
    QString m_cSortExpr;
    QString m_cCursor;
    xb::Value m_oReport = xb::Value::null();
    QString m_cReportsTable = QStringLiteral("Reports.dbf");
    xb::Value m_oReportCollection = xb::Value::null();
    xb::Value m_oData = xb::Value::null();
    QString m_cReportName;
    QString m_cReportFileName;
    QString m_cRepType;
    QString m_cDataGroup;
    QString m_cStdFilter;
    bool m_lAllowFilter = false;
    bool m_lAllowSort = false;
    xb::Value m_oSortCollection = xb::Value::null();
    int m_nStartPage = 1;
    int m_nEndPage = 9999;
    xb::Value m_oFieldsCollection = xb::Value::null();
    QString m_cComments;
    QString m_cUser;
    QString m_cReportLibrary;
    QString m_cReportClass;
    QString m_cDataEngineClass;
    QString m_cDataEngineLibrary;
    QString m_cGroupName;
    bool m_lAllowEditOrDelete = false;
    bool m_lPublic = false;
    bool m_lStoreLastSort = false;
    bool m_lStoreLastOptions = false;
    QString m_cReportFilter;
    bool m_lSummary = false;
    QString m_cSQLSelect;
    bool m_lUsePrinter = false;
    bool m_lUseFilter = false;
    bool m_lEnvironmentIsSet = false;
    QString m_cMetaDataTable = QStringLiteral("repmeta.dbf");
    bool m_lQuiet = true;
    QString m_cQueryClass = QStringLiteral("TWQueryEngine");
    QString m_cQueryClassLibrary = QStringLiteral("TWQuery");
    QString m_cOutputClass;
    QString m_cOutputLibrary;
    QString m_cUserName;
    bool m_lKeepFilter = false;
    bool m_lUsePrinterPrompt = false;
    QString m_cOutputFileType;
    QString m_cReportProp;
    QString m_cOnSelect;
    int m_nOrientation = 0;
    bool m_lBackupReportsTable = false;
    QString m_cReportsTableBackup;
    bool m_lAdvance = false;
    bool m_lRefreshData = false;
    QString m_cMetaDataFilter;
    QString m_cAfterRun;
    QString m_cOutputUser;
    bool m_lDisplayFilter = false;
    bool m_lHaveGroupedFields = false;
    bool m_lReportsTableWritable = false;
    int m_nReportNameSize = 0;
    QString m_cWizardsTable = QStringLiteral("TWRWizard.dbf");
    bool m_lAllowPrintInPreview = true;
    QString m_cMailServer;
    QString m_cPassword;
    QString m_cSenderEmail;
    QString m_cMailUser;
    QString m_cPath;
    QString m_cSortDisplay;
    QString m_cHelpFile;
    bool m_lUseMAPI = false;
    QString m_cBeforeData;
    QString m_cAfterData;
    bool m_lShowUser = false;
    QString m_cSenderName;
    bool m_lHaveAskAtRunTime = false;
    QString m_cFieldCollectionClass = QStringLiteral("TWRFieldCollection");
    QString m_cFieldCollectionLibrary = QStringLiteral("TWReports");
    bool m_lUntrusted = false;
    int m_HelpContextID = 0;
    xb::ArrayPtr m_aDataEngines;
    // The limits every script of a report runs under.
    xb::lang::RunLimits scriptLimits;

protected:
    xb::WorkArea* reportsArea() const;
    bool seekReport(const QString& name);
    bool hasColumn(const char* name) const;
    QString checkReportName(const QString& name) const;
    bool hasScripts() const;
    // The report's scripts by the names the user knows them, and a digest
    // of them: an approval keeps the digest of what was approved, so a
    // script changed afterwards needs approving again.
    QList<TWRScriptText> scriptTexts() const;
    static QString scriptsDigest(const QStringList& texts);
    QString scriptsDigest() const;
    // The scripts may not run: the report is marked untrusted, or its
    // approval was given to other scripts than it holds now.
    bool scriptsNeedApproval() const;
    // An interactive run of an advanced user asks; any other run refuses.
    int askScriptApproval() const;
    void upgradeReportsTable(const QString& file);
    // Writes a save's changed columns of the current record in one write
    // under its record lock; false with the reason when it cannot.
    bool writeChanges(xb::WorkArea& a, const QList<std::pair<int, xb::Value>>& changes);

    // The notice that the damaged table was replaced by its backup, handed
    // out once.
    QString m_restoreNotice;
    // Working copies written by WriteOutFRX, by upper-cased report name.
    QHash<QString, QString> m_workingCopies;
};

// Builds a table the program ships (the wizards table) from its text source.
// The first line that is not a comment names the columns as NAME:TYPE:WIDTH
// (TYPE one of C N L M; WIDTH of C and N, N may add :DECIMALS); every further
// line is one record, cells separated by tabs; logical cells are T or F.
void TWBuildShippedTable(const QString& sourcePath, const QString& tablePath);

// Builds a reports table from its text source (the saved reports the
// program ships): a REPORT line per report with NAME=VALUE cells of the
// engine's report properties, then its FIELD lines (the field name and
// NAME=VALUE cells of the column's properties) and SORT lines (the field
// name and T or F for ascending), each starting with the report's name.
// Every record is written by SaveReportProperties.
void TWBuildReportsTable(const QString& sourcePath, const QString& tablePath);

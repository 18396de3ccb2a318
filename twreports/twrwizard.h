#pragma once
// TWRWizard (class library TWReports): the main reports window, a five-step
// wizard form whose first step shows the saved reports in a tree of report
// groups. It mirrors the selected report's settings from the report engine,
// hands them back for a run (Finish), keeps the data environment flags, and
// is the status object of every run it starts.

#include "twcommon/twwizard.h"

#include "platform/runtime/array.h"

#include <QDateTime>
#include <QPointer>

class TWReportEngine;
class TWRBrowseForm;
class TWTreeViewControl;
class TWImageListControl;
class TWStatusBarControl;
class TWPersistResizer;
class QTreeWidgetItem;

class TWRWizard : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oReportEngine MEMBER m_oReportEngine)
    Q_PROPERTY(QString cReportEngineClass MEMBER m_cReportEngineClass)
    Q_PROPERTY(QString cReportEngineLibrary MEMBER m_cReportEngineLibrary)
    Q_PROPERTY(xb::Value oQuery MEMBER m_oQuery)
    Q_PROPERTY(QString cQueryClass MEMBER m_cQueryClass)
    Q_PROPERTY(QString cQueryClassLibrary MEMBER m_cQueryClassLibrary)
    Q_PROPERTY(QString cDefaultDataEngineClass MEMBER m_cDefaultDataEngineClass)
    Q_PROPERTY(QString cDefaultDataEngineLibrary MEMBER m_cDefaultDataEngineLibrary)
    Q_PROPERTY(xb::Value oData MEMBER m_oData)
    Q_PROPERTY(xb::Value oNewWizard MEMBER m_oNewWizard)
    Q_PROPERTY(QString cMetaDataTable MEMBER m_cMetaDataTable)
    Q_PROPERTY(QString cMetaDataFilter MEMBER m_cMetaDataFilter)
    Q_PROPERTY(QString cReportsTable MEMBER m_cReportsTable)
    Q_PROPERTY(QString cWizardsTable MEMBER m_cWizardsTable)
    Q_PROPERTY(QString cReportsTableBackup MEMBER m_cReportsTableBackup)
    Q_PROPERTY(bool lBackupReportsTable MEMBER m_lBackupReportsTable)
    Q_PROPERTY(QString cReportFilter MEMBER m_cReportFilter)
    Q_PROPERTY(bool lKeepFilter MEMBER m_lKeepFilter)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(bool lUsePrinterPrompt MEMBER m_lUsePrinterPrompt)
    Q_PROPERTY(bool lShowStatusInPanel READ lShowStatusInPanel WRITE lShowStatusInPanel_Assign)
    Q_PROPERTY(bool lFinishedSetup MEMBER m_lFinishedSetup)
    Q_PROPERTY(bool lEnvironmentIsSet MEMBER m_lEnvironmentIsSet)
    Q_PROPERTY(bool lClearOutputFileName MEMBER m_lClearOutputFileName)
    Q_PROPERTY(bool lShowFileAfterCreation MEMBER m_lShowFileAfterCreation)
    Q_PROPERTY(bool lSelectedGroup MEMBER m_lSelectedGroup)
    Q_PROPERTY(bool lRefreshData MEMBER m_lRefreshData)
    Q_PROPERTY(bool lRefreshDataEnabled MEMBER m_lRefreshDataEnabled)
    Q_PROPERTY(QString cStatusText MEMBER m_cStatusText)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(QString cSQLSelectCommand MEMBER m_cSQLSelectCommand)
    Q_PROPERTY(QString cSQLSelectClass MEMBER m_cSQLSelectClass)
    Q_PROPERTY(QString cSQLSelectLibrary MEMBER m_cSQLSelectLibrary)
    // Report management (twrwizardmanage.cpp).
    Q_PROPERTY(xb::ArrayPtr aWizards MEMBER m_aWizards)
    Q_PROPERTY(QString cCopyReportClass MEMBER m_cCopyReportClass)
    Q_PROPERTY(QString cCopyReportLibrary MEMBER m_cCopyReportLibrary)
    Q_PROPERTY(QString cWizardsDialogClass MEMBER m_cWizardsDialogClass)
    Q_PROPERTY(QString cWizardsDialogLibrary MEMBER m_cWizardsDialogLibrary)
    // What the shortcut menu's conditions read: whether a node may be
    // renamed, and the names of the enabled buttons of step 1 and the
    // button row, each between commas.
    Q_PROPERTY(bool lMayRename READ CheckSecurity)
    Q_PROPERTY(QString cEnabledButtons READ enabledButtons)
    // Configuration of the window.
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(QString cImagesTable MEMBER m_cImagesTable)
    Q_PROPERTY(QString cImportClass MEMBER m_cImportClass)
    Q_PROPERTY(QString cImportLibrary MEMBER m_cImportLibrary)
    Q_PROPERTY(xb::Value oImport MEMBER m_oImport)
    Q_PROPERTY(xb::Value oTree READ oTree)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cDefaultStatusMessage MEMBER m_cDefaultStatusMessage)
    Q_PROPERTY(QString cDefaultReportGroupName MEMBER m_cDefaultReportGroupName)
    Q_PROPERTY(QString cDefaultOutputPath MEMBER m_cDefaultOutputPath)
    Q_PROPERTY(QString cDefaultAliasForNewReport MEMBER m_cDefaultAliasForNewReport)
    Q_PROPERTY(QString cDefaultDataGroup MEMBER m_cDefaultDataGroup)
    Q_PROPERTY(QString cResourceFileName MEMBER m_cResourceFileName)
    Q_PROPERTY(QString cToolMenu MEMBER m_cToolMenu)
    Q_PROPERTY(QString cCurrentReportFilter MEMBER m_cCurrentReportFilter)
    Q_PROPERTY(QString cGroupString MEMBER m_cGroupString)
    Q_PROPERTY(bool lCanEditReports MEMBER m_lCanEditReports)
    Q_PROPERTY(bool lCanDeleteReports MEMBER m_lCanDeleteReports)
    Q_PROPERTY(bool lCanRenameReports MEMBER m_lCanRenameReports)
    Q_PROPERTY(bool lCanImport MEMBER m_lCanImport)
    Q_PROPERTY(bool lCanExport MEMBER m_lCanExport)
    Q_PROPERTY(bool lAllowExternalWizard MEMBER m_lAllowExternalWizard)
    Q_PROPERTY(bool lAllowAnyFilter MEMBER m_lAllowAnyFilter)
    Q_PROPERTY(bool lAllowAnySort MEMBER m_lAllowAnySort)
    Q_PROPERTY(bool lAllowReportOptions MEMBER m_lAllowReportOptions)
    Q_PROPERTY(bool lAllowOutputOptions MEMBER m_lAllowOutputOptions)
    Q_PROPERTY(bool lAllowLayout MEMBER m_lAllowLayout)
    Q_PROPERTY(bool lAllowEditSQLSelect MEMBER m_lAllowEditSQLSelect)
    Q_PROPERTY(bool lSortAlpha MEMBER m_lSortAlpha)
    Q_PROPERTY(bool lValidateCalcFields MEMBER m_lValidateCalcFields)
    Q_PROPERTY(bool lSelectFieldsByAliasCaption MEMBER m_lSelectFieldsByAliasCaption)
    Q_PROPERTY(bool lAutoExpandTree MEMBER m_lAutoExpandTree)
    Q_PROPERTY(bool lAlwaysRefreshData MEMBER m_lAlwaysRefreshData)
    Q_PROPERTY(bool lShowStatusBar MEMBER m_lShowStatusBar)
    Q_PROPERTY(QString cFilterPageClass MEMBER m_cFilterPageClass)
    Q_PROPERTY(QString cFilterPageLibrary MEMBER m_cFilterPageLibrary)
    Q_PROPERTY(QString cSortPageClass MEMBER m_cSortPageClass)
    Q_PROPERTY(QString cSortPageLibrary MEMBER m_cSortPageLibrary)
    Q_PROPERTY(QString cOutputPageClass MEMBER m_cOutputPageClass)
    Q_PROPERTY(QString cOutputPageLibrary MEMBER m_cOutputPageLibrary)
    Q_PROPERTY(xb::Value oFilterPage READ oFilterPage)
    Q_PROPERTY(xb::Value oSortPage READ oSortPage)
    Q_PROPERTY(xb::Value oOutputPage READ oOutputPage)
    Q_PROPERTY(xb::Value oReportOptionPage READ oReportOptionPage)
    // The selected report's settings, a mirror of the engine's.
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(QString cDataGroup MEMBER m_cDataGroup)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(QString cReportClass MEMBER m_cReportClass)
    Q_PROPERTY(QString cReportLibrary MEMBER m_cReportLibrary)
    Q_PROPERTY(QString cDataEngineClass MEMBER m_cDataEngineClass)
    Q_PROPERTY(QString cDataEngineLibrary MEMBER m_cDataEngineLibrary)
    Q_PROPERTY(QString cReportFileName MEMBER m_cReportFileName)
    Q_PROPERTY(QString cUser MEMBER m_cUser)
    Q_PROPERTY(QString cComments MEMBER m_cComments)
    Q_PROPERTY(QString cHeader MEMBER m_cHeader)
    Q_PROPERTY(QString cFooter MEMBER m_cFooter)
    Q_PROPERTY(QString cReportProp MEMBER m_cReportProp)
    Q_PROPERTY(bool lAllowFilter MEMBER m_lAllowFilter)
    Q_PROPERTY(bool lAllowSort MEMBER m_lAllowSort)
    Q_PROPERTY(bool lAllowEditOrDelete MEMBER m_lAllowEditOrDelete)
    Q_PROPERTY(bool lPublic MEMBER m_lPublic)
    Q_PROPERTY(bool lStoreLastSort MEMBER m_lStoreLastSort)
    Q_PROPERTY(bool lStoreLastOptions MEMBER m_lStoreLastOptions)
    Q_PROPERTY(bool lUseFilter MEMBER m_lUseFilter)
    Q_PROPERTY(bool lAdvance MEMBER m_lAdvance)
    Q_PROPERTY(bool lSummary READ lSummary WRITE lSummary_Assign)
    Q_PROPERTY(bool lHaveFields MEMBER m_lHaveFields)
    Q_PROPERTY(int nMargin MEMBER m_nMargin)
    Q_PROPERTY(int nOrientation MEMBER m_nOrientation)
    Q_PROPERTY(int nStartPage MEMBER m_nStartPage)
    Q_PROPERTY(int nEndPage MEMBER m_nEndPage)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(xb::Value oSortCollection MEMBER m_oSortCollection)
    Q_PROPERTY(xb::Value dReportDate MEMBER m_dReportDate)
    // The output of the next run.
    Q_PROPERTY(QString cOutput MEMBER m_cOutput)
    Q_PROPERTY(QString cOutputFileName MEMBER m_cOutputFileName)
    Q_PROPERTY(QString cOutputFileType MEMBER m_cOutputFileType)
    Q_PROPERTY(QString cOutputClass MEMBER m_cOutputClass)
    Q_PROPERTY(QString cOutputLibrary MEMBER m_cOutputLibrary)
    Q_PROPERTY(QString cOutputUser MEMBER m_cOutputUser)

public:
    explicit TWRWizard(QWidget* parent = nullptr);

    bool Init() override;
    void SetupSteps() override;
    bool StepDone(int tnStep) override;
    void LoadStepsCombo() override;
    void RefreshSteps() override;
    bool Finish() override { return Finish(xb::Value()); }
    // The step rules of the steps table: done and offered.
    Q_INVOKABLE virtual bool StepRule(int tnStep);
    Q_INVOKABLE virtual bool StepOffered(int tnStep);
    void StepSelected(int tnStep) override;
    Q_INVOKABLE virtual void SetHelpIDs();
    // The printer choice (the platform's printer dialog).
    Q_INVOKABLE virtual bool PrintSetup();
    // The SELECT a report's stored query holds (empty: the generated one,
    // without the filter asked at run time).
    Q_INVOKABLE virtual QString GetSQLSelect(const QString& tcSelect);
    // The Show SQL service (twrsqldialog.cpp): the form's SELECT (this
    // window's when no form is given), built when it has none yet, shown in
    // the SQL dialog; in edit mode the dialog hands the edited text back to
    // the form's cSQLSelectCommand.
    Q_INVOKABLE virtual bool ShowSQL(const xb::Value& toForm = xb::Value(), const xb::Value& tlEditMode = xb::Value());
    Q_INVOKABLE virtual QString CreateSQLCommand(const xb::Value& toForm = xb::Value());
    // The grouped fields at the head of the sort order; their number.
    Q_INVOKABLE virtual int AddGroupsToSortCollection(const xb::Value& toFieldsCollection,
                                                      const xb::Value& toSortCollection);
    Q_INVOKABLE virtual int GetContextHelpID(const QString& tcDescription);

    // The report tree.
    Q_INVOKABLE virtual void LoadImages();
    Q_INVOKABLE virtual bool LoadTree(const xb::Value& tlNoLoadEngine = xb::Value());
    Q_INVOKABLE virtual xb::Value AddGroup(const QString& tcGroup, const xb::Value& toTree = xb::Value(),
                                           const xb::Value& tlCheck = xb::Value());
    Q_INVOKABLE virtual xb::Value AddReport(const QString& tcName, const xb::Value& toGroup,
                                            const xb::Value& toTree = xb::Value(), const xb::Value& tlSelect = xb::Value());
    Q_INVOKABLE virtual void RemoveGroup(const xb::Value& toGroup, const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual bool TreeNodeClick(const xb::Value& toNode, const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual void TreeKeyPress(const xb::Value& tnKeyCode, const xb::Value& tnShift, const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual void TreeDblClick(const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual void SetReportFilter(const xb::Value& tlValue);
    // The status bar and its panels.
    Q_INVOKABLE virtual void CreateStatusBar();
    // Panel 2 of the status bar, where the status texts go.
    Q_INVOKABLE virtual void CreateStatusPanel();
    // A different value adds panel 2 to the status bar or takes it away.
    Q_INVOKABLE virtual void lShowStatusInPanel_Assign(bool tlValue);
    bool lShowStatusInPanel() const { return m_lShowStatusInPanel; }
    // A different value closes the data engine's finished result, so that
    // the next run makes the summary or the detail from the fetched rows.
    Q_INVOKABLE virtual void lSummary_Assign(bool tlValue);
    bool lSummary() const { return m_lSummary; }
    Q_INVOKABLE virtual void ShowDataSource(const xb::Value& toStatusBar = xb::Value(),
                                            const xb::Value& tcDataSource = xb::Value());

    // Report management (twrwizardmanage.cpp): the report types and their
    // wizards, new, edit, copy, delete, renaming in the tree, exchange files,
    // the shortcut menu and the closing rules.
    Q_INVOKABLE virtual void CreateWizardsArray();
    Q_INVOKABLE virtual int FindWizard(const QString& tcRepType);
    Q_INVOKABLE virtual bool ShowWizardsDialog();
    Q_INVOKABLE virtual bool GetWizard(const QString& tcRepType, const QString& tcMode);
    // Called after a new-report wizard is made and before it shows.
    Q_INVOKABLE virtual void SetNewWizardProperties(const QString& tcMode, const xb::Value& toNewForm);
    Q_INVOKABLE virtual bool MainReportWizard(const QString& tcMode);
    Q_INVOKABLE virtual bool NewReport();
    Q_INVOKABLE virtual bool SaveReport();
    Q_INVOKABLE virtual bool EditReport();
    Q_INVOKABLE virtual bool CopyReport();
    Q_INVOKABLE virtual bool DeleteReport();
    Q_INVOKABLE virtual bool CheckSecurity();
    Q_INVOKABLE virtual void StartLabelEdit();
    Q_INVOKABLE virtual void TreeBeforeLabelEdit(const xb::Value& tnCancel, const xb::Value& toNode,
                                                 const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual void TreeAfterLabelEdit(const xb::Value& tnCancel, const xb::Value& tcNewName,
                                                const xb::Value& toNode, const xb::Value& toTree = xb::Value());
    Q_INVOKABLE virtual bool RenameReport(const QString& tcOldName, const QString& tcNewName, const xb::Value& toNode);
    Q_INVOKABLE virtual bool ImportReports(const xb::Value& tcFile = xb::Value(), const xb::Value& tlNoRefresh = xb::Value());
    Q_INVOKABLE virtual bool ExportReport();
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;
    // False while the report designer is open.
    Q_INVOKABLE virtual bool QueryUnload();
    // Whether a button of step 1 may be used now (its method, the rights,
    // the selection and who owns the report).
    bool managementAllowed(const QWidget* button);
    QString enabledButtons();
    // The user may change the selected report: others may, it has no
    // owner, or the user owns it.
    bool userMayChangeReport() const;
    // The folder of the last import or export, else the program's reports.
    QString exchangeFolder() const;

    // The one-time set-up: the query object, the report engine and its
    // settings. Always true.
    Q_INVOKABLE virtual bool FinishSetup();
    // Loads the named report into the engine and the window; false when it
    // cannot be loaded (the engine's message is shown unless quiet).
    Q_INVOKABLE virtual bool SelectReport(const QString& tcReportName);
    // Runs the selected report with the window's settings.
    Q_INVOKABLE virtual bool Finish(const xb::Value& tlPreview);
    // The save dialog over the output types. Without a window, or in quiet
    // mode, nobody can answer it: the answer is empty.
    Q_INVOKABLE virtual QString GetFileName();
    Q_INVOKABLE virtual void SetMainReportProperties();
    Q_INVOKABLE virtual void SetReportEngineProperties(const xb::Value& toForm);
    Q_INVOKABLE virtual void LoadReportEngineProperties();
    Q_INVOKABLE virtual bool SetupDataEnvironment(const xb::Value& tlNoWait = xb::Value(),
                                                  const xb::Value& tlNoCollectionSetup = xb::Value());
    Q_INVOKABLE virtual void ClearDataEnvironment();
    Q_INVOKABLE virtual bool GetFieldsCollection();
    Q_INVOKABLE virtual void FilterReportsOnDataGroups();
    Q_INVOKABLE virtual void SetDateFormat(const QString& tcFormat);
    // The status object of a run: the localised text of a resource id (or
    // the text itself); empty restores the default. Returns the text shown
    // before; nothing while quiet.
    Q_INVOKABLE virtual QString ShowStatus(const xb::Value& tcMessage = xb::Value());
    // The one-time set-up, the place kept under the "Wizard" subkey, the
    // status bar and a message the engine left; then the window shows.
    void Show(int tnStyle = 0) override;
    // The OUTPUT rows of the wizards table (name, type code, extension,
    // class, library, user type).
    xb::ArrayPtr outputTypes();
    void ReleaseMembers() override;

    TWReportEngine* engine() const;
    xb::Value oTree() const;
    TWTreeViewControl* tree() const { return m_tree; }
    // The group path a group node stands for, in its own case.
    static QString groupPathOf(const QTreeWidgetItem* node);

    xb::Value oFilterPage() const { return pageValue(m_filterPage); }
    xb::Value oSortPage() const { return pageValue(m_sortPage); }
    xb::Value oOutputPage() const { return pageValue(m_outputPage); }
    xb::Value oReportOptionPage() const { return pageValue(m_optionPage); }

    TWTreeViewControl* m_tree = nullptr;
    TWWizardCheckBox* chkUseFilter = nullptr;
    TWWizardCheckBox* chkLastSort = nullptr;
    TWWizardLabel* lblGroupString = nullptr;
    TWImageListControl* oImageList = nullptr;
    TWStatusBarControl* oStatusBar = nullptr;
    TWPersistResizer* oResizer = nullptr;
    TWWizardEditBox* edtComments = nullptr;
    TWWizardLabel* lblReport = nullptr;
    TWWizardCommandButton* cmdNew = nullptr;
    TWWizardCommandButton* cmdCopy = nullptr;
    TWWizardCommandButton* cmdEdit = nullptr;
    TWWizardCommandButton* cmdDelete = nullptr;
    TWWizardCommandButton* cmdPreview = nullptr;
    TWWizardCommandButton* cmdPrint = nullptr;
    TWWizardCheckBox* chkRefreshData = nullptr;
    TWWizardCheckBox* chkMyReports = nullptr;

    xb::Value m_oReportEngine = xb::Value::null();
    QString m_cReportEngineClass = QStringLiteral("TWReportEngine");
    QString m_cReportEngineLibrary = QStringLiteral("TWReports");
    xb::Value m_oQuery = xb::Value::null();
    QString m_cQueryClass = QStringLiteral("TWQueryEngine");
    QString m_cQueryClassLibrary = QStringLiteral("TWQuery");
    QString m_cDefaultDataEngineClass = QStringLiteral("TWDataEngine");
    QString m_cDefaultDataEngineLibrary = QStringLiteral("TWReports");
    xb::Value m_oData = xb::Value::null();
    xb::Value m_oNewWizard = xb::Value::null();
    QString m_cMetaDataTable;
    QString m_cMetaDataFilter;
    QString m_cReportsTable = QStringLiteral("Reports.dbf");
    QString m_cWizardsTable = QStringLiteral("TWRWizard.dbf");
    QString m_cReportsTableBackup;
    bool m_lBackupReportsTable = false;
    QString m_cReportFilter;
    bool m_lKeepFilter = false;
    QString m_cUserName;
    bool m_lQuiet = false;
    bool m_lUsePrinterPrompt = false;
    bool m_lShowStatusInPanel = false;
    bool m_lFinishedSetup = false;
    bool m_lEnvironmentIsSet = false;
    bool m_lClearOutputFileName = false;
    bool m_lShowFileAfterCreation = false;
    // A successful run saves what it may have changed into the report
    // (sort, options, font, filter values); an unattended run does not.
    bool m_lSaveAfterRun = true;
    bool m_lSelectedGroup = false;
    bool m_lRefreshData = false;
    bool m_lRefreshDataEnabled = false;
    QString m_cStatusText;
    QString m_cDisplay;
    QString m_cSQLSelectCommand;
    QString m_cSQLSelectClass = QStringLiteral("TWRShowSQL");
    QString m_cSQLSelectLibrary = QStringLiteral("TWReports");
    QString m_cRegistryKey;
    xb::ArrayPtr m_aWizards;
    QString m_cCopyReportClass = QStringLiteral("TWRCopyReport");
    QString m_cCopyReportLibrary = QStringLiteral("TWReports");
    QString m_cWizardsDialogClass = QStringLiteral("TWRWizardTypes");
    QString m_cWizardsDialogLibrary = QStringLiteral("TWReports");
    QString m_cImagesTable = QStringLiteral("TWREPIMG.DBF");
    QString m_cImportClass = QStringLiteral("TWRImport");
    QString m_cImportLibrary = QStringLiteral("TWReports");
    xb::Value m_oImport = xb::Value::null();
    QString m_cCaption;
    QString m_cDefaultStatusMessage = QStringLiteral("Ready");
    QString m_cDefaultReportGroupName = QStringLiteral("Reports");
    QString m_cDefaultOutputPath;
    QString m_cDefaultAliasForNewReport;
    QString m_cDefaultDataGroup;
    QString m_cResourceFileName = QStringLiteral("TWResource.dbf");
    QString m_cToolMenu = QStringLiteral("TWRRepMenu");
    QString m_cCurrentReportFilter;
    QString m_cGroupString;
    bool m_lCanEditReports = true;
    bool m_lCanDeleteReports = true;
    bool m_lCanRenameReports = true;
    bool m_lCanImport = true;
    bool m_lCanExport = true;
    bool m_lAllowExternalWizard = true;
    bool m_lAllowAnyFilter = true;
    bool m_lAllowAnySort = true;
    bool m_lAllowReportOptions = true;
    bool m_lAllowOutputOptions = true;
    bool m_lAllowLayout = true;
    bool m_lAllowEditSQLSelect = false;
    bool m_lSortAlpha = false;
    bool m_lValidateCalcFields = false;
    bool m_lSelectFieldsByAliasCaption = false;
    bool m_lAutoExpandTree = false;
    bool m_lAlwaysRefreshData = false;
    bool m_lShowStatusBar = false;
    QString m_cFilterPageClass = QStringLiteral("TWRFilterPage");
    QString m_cFilterPageLibrary = QStringLiteral("TWReports");
    QString m_cSortPageClass = QStringLiteral("TWRSortPage");
    QString m_cSortPageLibrary = QStringLiteral("TWReports");
    QString m_cOutputPageClass = QStringLiteral("TWROutputOptionsPage");
    QString m_cOutputPageLibrary = QStringLiteral("TWReports");

    QString m_cReportName;
    QString m_cGroupName;
    QString m_cDataGroup;
    QString m_cRepType;
    QString m_cReportClass;
    QString m_cReportLibrary;
    QString m_cDataEngineClass;
    QString m_cDataEngineLibrary;
    QString m_cReportFileName;
    QString m_cUser;
    QString m_cComments;
    QString m_cHeader;
    QString m_cFooter;
    QString m_cReportProp;
    bool m_lAllowFilter = false;
    bool m_lAllowSort = false;
    bool m_lAllowEditOrDelete = false;
    bool m_lPublic = false;
    bool m_lStoreLastSort = false;
    bool m_lStoreLastOptions = false;
    bool m_lUseFilter = false;
    bool m_lAdvance = false;
    bool m_lSummary = false;
    bool m_lHaveFields = false;
    int m_nMargin = 0;
    int m_nOrientation = 0;
    int m_nStartPage = 1;
    int m_nEndPage = 9999;
    xb::Value m_oFieldsCollection = xb::Value::null();
    xb::Value m_oSortCollection = xb::Value::null();
    xb::Value m_dReportDate = xb::Value::null();

    QString m_cOutput = QStringLiteral("PREVIEW");
    QString m_cOutputFileName;
    QString m_cOutputFileType;
    QString m_cOutputClass;
    QString m_cOutputLibrary;
    QString m_cOutputUser;

protected:
    // Creates the report engine when the window has none: the class it
    // names, else the framework's engine.
    virtual void makeReportEngine();
    // Opens a file the run created (a table is browsed, any other file goes
    // to the desktop's program for it).
    virtual void showCreatedFile();
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The engine's message, shown once unless quiet, then cleared.
    void showEngineMessage();
    void milestone(const QString& text) const;
    // The buttons and boxes follow the selection and the steps.
    void refreshControls();
    void setCaptionFor(const QString& reportName);
    void clearSelection();
    QTreeWidgetItem* nodeOf(const xb::Value& node) const;

private:
    void buildFirstStep();
    // The sort page's list into the sort collection while its step shows.
    void takeSortPage();
    static xb::Value pageValue(QWidget* page);
    // A page of the named class placed on a step (below what the step
    // shows already); null when the class is not there.
    QWidget* placePage(int step, const QString& cls, const QString& library);
    xb::ObjectRef m_filterPageRef, m_sortPageRef, m_outputPageRef, m_optionPageRef;
    QWidget* m_filterPage = nullptr;
    QWidget* m_sortPage = nullptr;
    QWidget* m_outputPage = nullptr;
    QWidget* m_optionPage = nullptr;
    QString m_optionPageClass;

public:
    // The browse window of the last table a run showed (it closes itself).
    QPointer<TWRBrowseForm> m_browseForm;
};

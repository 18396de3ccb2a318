#pragma once
// TWRWizardNew (class library TWReports): the base of the wizards that make
// a new report or change a saved one. It copies the owner window's settings
// in when it starts and back at Finish; the owner's field collection, sort
// collection and query object are shared, never copied. It lists the data
// groups and the reportable tables, gives the field page the filter of one
// table's fields, reports the engines' progress while it is open and keeps
// its size and place under the owner's registry key.

#include "twcommon/twwizard.h"

#include "platform/runtime/array.h"

class TWPersistResizer;
class TWStatusBarControl;
class TWRField;
class TWRFieldCollection;
class TWRSortCollection;
class TWMoverList;
class TWRFilterPage;
class TWRReportOptions;
class TWReportInformationPage;
class TWSelectFont;

class TWRWizardNew : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oWizardObject MEMBER m_oWizardObject)
    Q_PROPERTY(QString cNewOrEdit MEMBER m_cNewOrEdit)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(xb::ArrayPtr aGroups MEMBER m_aGroups)
    Q_PROPERTY(QString cDataGroup MEMBER m_cDataGroup)
    Q_PROPERTY(QString cOriginalDataGroup MEMBER m_cOriginalDataGroup)
    Q_PROPERTY(xb::ArrayPtr aDataGroups MEMBER m_aDataGroups)
    Q_PROPERTY(bool lUseDataGroups MEMBER m_lUseDataGroups)
    Q_PROPERTY(xb::ArrayPtr aTables MEMBER m_aTables)
    Q_PROPERTY(xb::ArrayPtr aQueryTables MEMBER m_aQueryTables)
    Q_PROPERTY(bool lHaveFields MEMBER m_lHaveFields)
    Q_PROPERTY(bool lDataChanged MEMBER m_lDataChanged)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(xb::Value oSortCollection MEMBER m_oSortCollection)
    Q_PROPERTY(xb::Value oQuery MEMBER m_oQuery)
    Q_PROPERTY(xb::Value oData MEMBER m_oData)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(QString cReportFileName MEMBER m_cReportFileName)
    Q_PROPERTY(QString cReportClass MEMBER m_cReportClass)
    Q_PROPERTY(QString cReportLibrary MEMBER m_cReportLibrary)
    Q_PROPERTY(QString cDefaultReportClass MEMBER m_cDefaultReportClass)
    Q_PROPERTY(QString cDefaultReportLibrary MEMBER m_cDefaultReportLibrary)
    Q_PROPERTY(bool lAllowFilter MEMBER m_lAllowFilter)
    Q_PROPERTY(bool lAllowSort MEMBER m_lAllowSort)
    Q_PROPERTY(bool lAllowEditOrDelete MEMBER m_lAllowEditOrDelete)
    Q_PROPERTY(bool lPublic MEMBER m_lPublic)
    Q_PROPERTY(QString cComments MEMBER m_cComments)
    Q_PROPERTY(QString cHeader MEMBER m_cHeader)
    Q_PROPERTY(QString cFooter MEMBER m_cFooter)
    Q_PROPERTY(int nMargin MEMBER m_nMargin)
    Q_PROPERTY(int nOrientation MEMBER m_nOrientation)
    Q_PROPERTY(QString cReportProp MEMBER m_cReportProp)
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(int nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(bool lAdvance MEMBER m_lAdvance)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(bool lSelectFieldsByAliasCaption MEMBER m_lSelectFieldsByAliasCaption)
    Q_PROPERTY(QString cDefaultAliasForNewReport MEMBER m_cDefaultAliasForNewReport)
    Q_PROPERTY(QString cFieldPageClass MEMBER m_cFieldPageClass)
    Q_PROPERTY(QString cFieldPageLibrary MEMBER m_cFieldPageLibrary)
    Q_PROPERTY(QString cFilterPageClass MEMBER m_cFilterPageClass)
    Q_PROPERTY(QString cFilterPageLibrary MEMBER m_cFilterPageLibrary)
    Q_PROPERTY(QString cFieldPropertiesClass MEMBER m_cFieldPropertiesClass)
    Q_PROPERTY(QString cFieldPropertiesLibrary MEMBER m_cFieldPropertiesLibrary)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(QString cFieldsFilterCaption MEMBER m_cFieldsFilterCaption)
    Q_PROPERTY(bool lOK MEMBER m_lOK)

public:
    // A subclass gives its number of steps.
    explicit TWRWizardNew(int steps, QWidget* parent = nullptr);
    ~TWRWizardNew() override;

    // Creation arguments: the mode text (STR_NEW's text means new, any
    // other edit) and the owner window.
    bool Init() override;
    Q_INVOKABLE virtual bool SetupTablesArray();
    Q_INVOKABLE virtual void GetDataGroups();
    Q_INVOKABLE virtual bool SetupDataEnvironment();
    Q_INVOKABLE virtual void ClearDataEnvironment();
    Q_INVOKABLE virtual void SetNewWizardProperties(const QString& tcMode, const xb::Value& toWizardForm);
    Q_INVOKABLE virtual void GetNewWizardProperties();
    Q_INVOKABLE virtual bool ChangeDataGroup();
    Q_INVOKABLE virtual void CreateStatusBar();
    Q_INVOKABLE virtual void CreateStatusPanel();
    Q_INVOKABLE virtual void ShowStatus(const xb::Value& tcMessage = xb::Value());
    // The filter of the field page's available fields for one table entry.
    // A caption to match is never written into the text: it is left in
    // cFieldsFilterCaption and the filter names the variable
    // kFieldsFilterVariable, which the caller binds to it (fieldRows).
    Q_INVOKABLE virtual QString GetFieldsFilter(const QString& tcAlias);
    Q_INVOKABLE virtual void RunPreviewReport() {}
    Q_INVOKABLE virtual void RemoveSortableFields() {}
    Q_INVOKABLE virtual void FillFieldCollection(const xb::Value& toMover) { Q_UNUSED(toMover); }
    Q_INVOKABLE virtual void ShowFieldProperties(const xb::Value& toMover) { Q_UNUSED(toMover); }
    bool Finish() override;
    void Show(int tnStyle = 1) override;
    void ReleaseMembers() override;

    // The dictionary rows (caption, field key, table caption) of one table
    // entry's fields, with the filter's caption bound; the row count.
    int fieldRows(const QString& tcAlias, const xb::ArrayPtr& rows);
    static const QString kFieldsFilterVariable;

    // The report's fields rebuilt from the selected list of the field
    // page's mover: a key not yet in the report gets a field copied from
    // the dictionary with a new column's defaults (font, no position,
    // colours, alignment, width, heading), then group and total type from
    // the caller; every field gets its list position as nOrder; fields no
    // longer listed leave the report. The selected keys.
    QStringList fillReportFields(TWMoverList* mover, int group, const QString& totalType);
    // A numeric field without an input mask gets one of 9s for its width
    // and decimals; an output expression stops it unless evenWithExpression.
    static void numericMask(TWRField* field, bool evenWithExpression);
    static bool isNumericType(const QString& type);

    // The owner's help id of a help topic (0 when it has none).
    int helpId(const QString& topic) const;

    // True when the mode text is the new-report mode.
    bool isNewMode() const;
    QObject* owner() const { return m_oWizardObject.toObject(); }
    QObject* reportEngine() const;
    TWRFieldCollection* fields() const;
    TWRSortCollection* sorts() const;
    QObject* dictionaryFields() const;
    TWStatusBarControl* statusBar() const { return m_statusBar; }
    TWPersistResizer* resizer() const { return m_resizer; }

    xb::Value m_oWizardObject = xb::Value::null();
    QString m_cNewOrEdit;
    QString m_cCaption;
    QString m_cReportName;
    QString m_cGroupName;
    xb::ArrayPtr m_aGroups;
    QString m_cDataGroup;
    QString m_cOriginalDataGroup;
    xb::ArrayPtr m_aDataGroups;
    bool m_lUseDataGroups = false;
    xb::ArrayPtr m_aTables;
    xb::ArrayPtr m_aQueryTables;
    bool m_lHaveFields = false;
    bool m_lDataChanged = false;
    xb::Value m_oFieldsCollection = xb::Value::null();
    xb::Value m_oSortCollection = xb::Value::null();
    xb::Value m_oQuery = xb::Value::null();
    xb::Value m_oData = xb::Value::null();
    QString m_cRepType;
    QString m_cReportFileName;
    QString m_cReportClass;
    QString m_cReportLibrary;
    QString m_cDefaultReportClass;
    QString m_cDefaultReportLibrary;
    bool m_lAllowFilter = true;
    bool m_lAllowSort = false;
    bool m_lAllowEditOrDelete = true;
    bool m_lPublic = true;
    QString m_cComments;
    QString m_cHeader;
    QString m_cFooter;
    int m_nMargin = 0;
    int m_nOrientation = 0;
    QString m_cReportProp;
    QString m_cFontName;
    int m_nFontSize = 0;
    bool m_lAdvance = false;
    QString m_cDisplay;
    bool m_lSelectFieldsByAliasCaption = false;
    QString m_cDefaultAliasForNewReport;
    QString m_cFieldPageClass = QStringLiteral("TWRFieldAndTablePage");
    QString m_cFieldPageLibrary = QStringLiteral("TWReports");
    QString m_cFilterPageClass = QStringLiteral("TWRFilterPage");
    QString m_cFilterPageLibrary = QStringLiteral("TWReports");
    QString m_cFieldPropertiesClass;
    QString m_cFieldPropertiesLibrary;
    QString m_cRegistryKey;
    QString m_cFieldsFilterCaption;
    bool m_lOK = false;

    TWWizardCommandButton* cmdPreview;

protected:
    // The controls every wizard's first, options and filter steps hold.
    struct OptionControls {
        TWWizardCheckBox* allowFilter;
        TWWizardCheckBox* isPublic;
        TWWizardCheckBox* allowEditOrDelete;
        TWSelectFont* font;
        TWRReportOptions* options;
    };
    TWReportInformationPage* makeInformationStep(int step);
    const OptionControls& makeOptionControls(QWidget* page, const char* editOrDeleteName);
    // Who may see and change the report shows only with a logged-in user;
    // the font picker shows the report font, 10 pt Arial when none is set.
    void refreshOptionControls();
    OptionControls m_optionControls{};
    TWRFilterPage* makeFilterStep(int step, TWWizardLabel** label);
    // A word-wrapped description of a step.
    static TWWizardLabel* stepLabel(QWidget* page, const char* name, const char* id, const char* english);
    // The title: the mode, the wizard's name and the report's name.
    void showTitled(const QString& wizardName, int tnStyle);
    // Leaving the first step: the title names the report, a new report's
    // header is its name, and the data are set up again for another data
    // group or when no table is known; false when that failed (the wizard
    // is then gone).
    bool leaveInformationStep();
    // The preview through the owner's report engine, with the wizard as
    // the status object; fieldsOverride, when an object, is the field list
    // the engine runs.
    void runPreview(const xb::Value& fieldsOverride = xb::Value());
    // The field properties dialog of cFieldPropertiesClass, shown modally
    // with its help topic; released when it still exists.
    void showPropertiesDialog(const QList<xb::Value>& args, const QString& topic, const QString& title);
    // The data engine's data environment for the chosen fields and sorts
    // (its answer is not needed).
    void setUpFieldsData();
    // A field collection of the owner's report engine's class.
    xb::ObjectRef newFieldCollection() const;

    // A larger font grows the window until its layout fits: every caption
    // stays whole.
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void fitToLayout();
    // A property of the owner window by name, or the default when it has
    // none (the owner may be any window class that plays the role).
    xb::Value ownerValue(const char* name, const xb::Value& fallback = xb::Value()) const;
    void setOwnerValue(const char* name, const xb::Value& v) const;
    // The all-groups entry's text.
    static QString allGroupsText();

private:
    TWPersistResizer* m_resizer = nullptr;
    TWStatusBarControl* m_statusBar = nullptr;
};

// The owner's AddGroupsToSortCollection: one ascending group sort item per
// grouped column, in group-level order (nOrder 1, 2, ...), group sorts of
// columns no longer grouped removed; the number of group columns.
int TWRAddGroupsToSortCollection(TWRFieldCollection* fields, TWRSortCollection* sorts);

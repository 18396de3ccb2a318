#pragma once
// TWQuery: the filter object. It keeps the filter of one main table as a
// condition array, joins the rows into one filter text and one display text,
// converts between rows and condition objects, and keeps filters under names
// in the saved-filters table.

#include "twcommon/twbase.h"

#include "platform/runtime/array.h"
#include "platform/runtime/value.h"

#include <functional>

class TWCondition;

// The current help file and whether help is on (the platform's SET HELP):
// the filter object makes its own current while its dialogs are open.
void TWSetHelpFile(const QString& file);
QString TWHelpFile();
void TWSetHelpOn(bool on);
bool TWHelpOn();

// The message box with the stop icon for failures the user must see
// (replaceable; without a display the text goes to the diagnostic output).
using TWStopMessageBox = std::function<void(const QString& text, const QString& title)>;
void TWSetStopMessageBox(TWStopMessageBox box);
void TWShowStopMessage(const QString& text);

class TWQuery : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aQuery READ aQuery WRITE setAQuery)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(bool lSQL MEMBER m_lSQL)
    Q_PROPERTY(bool lHaveQuery MEMBER m_lHaveQuery)
    Q_PROPERTY(bool lHaveAskAtRuntime MEMBER m_lHaveAskAtRuntime)
    Q_PROPERTY(QString cIgnore MEMBER m_cIgnore)
    Q_PROPERTY(int nConditions READ nConditions)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(xb::ArrayPtr aTables READ aTables WRITE setATables)
    Q_PROPERTY(bool lUseTemporalRelations MEMBER m_lUseTemporalRelations)
    Q_PROPERTY(bool lUsePersistentRelations MEMBER m_lUsePersistentRelations)
    Q_PROPERTY(xb::Value oFieldCollection MEMBER m_oFieldCollection)
    Q_PROPERTY(QString cFieldCollectionClass MEMBER m_cFieldCollectionClass)
    Q_PROPERTY(QString cFieldCollectionLibrary MEMBER m_cFieldCollectionLibrary)
    Q_PROPERTY(xb::Value oMeta MEMBER m_oMeta)
    Q_PROPERTY(bool lSortAlpha MEMBER m_lSortAlpha)
    Q_PROPERTY(QString cCollate MEMBER m_cCollate)
    Q_PROPERTY(bool lValidateCalcFields MEMBER m_lValidateCalcFields)
    Q_PROPERTY(QString cFilterClass MEMBER m_cFilterClass)
    Q_PROPERTY(QString cFilterClassLibrary MEMBER m_cFilterClassLibrary)
    Q_PROPERTY(xb::Value oFilterDialog MEMBER m_oFilterDialog)
    Q_PROPERTY(QString cConditionClass MEMBER m_cConditionClass)
    Q_PROPERTY(QString cConditionLibrary MEMBER m_cConditionLibrary)
    Q_PROPERTY(QString cGetValuesClass MEMBER m_cGetValuesClass)
    Q_PROPERTY(QString cGetValuesClassLibrary MEMBER m_cGetValuesClassLibrary)
    Q_PROPERTY(QString cTitle MEMBER m_cTitle)
    Q_PROPERTY(bool lShowFull MEMBER m_lShowFull)
    Q_PROPERTY(bool lSavePosition MEMBER m_lSavePosition)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(QString cHelpFile MEMBER m_cHelpFile)
    Q_PROPERTY(bool lShowHelp MEMBER m_lShowHelp)
    Q_PROPERTY(QString cCurrHelpFile MEMBER m_cCurrHelpFile)
    Q_PROPERTY(QString cCurrHelp MEMBER m_cCurrHelp)
    Q_PROPERTY(int HelpContextID MEMBER m_HelpContextID)
    Q_PROPERTY(bool lShowCountButton MEMBER m_lShowCountButton)
    Q_PROPERTY(bool lShowTables MEMBER m_lShowTables)
    Q_PROPERTY(bool lSelectFieldsByAliasCaption MEMBER m_lSelectFieldsByAliasCaption)
    Q_PROPERTY(bool lUseUpper MEMBER m_lUseUpper)
    Q_PROPERTY(bool lUseCurrentFilterForValues MEMBER m_lUseCurrentFilterForValues)
    Q_PROPERTY(bool lSaved MEMBER m_lSaved)
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(xb::Value oStatus MEMBER m_oStatus)
    Q_PROPERTY(QString cSavedFilterTable MEMBER m_cSavedFilterTable)
    Q_PROPERTY(QString cFiltersTableFilter MEMBER m_cFiltersTableFilter)
    Q_PROPERTY(QString cFilterName MEMBER m_cFilterName)
    Q_PROPERTY(QString cFilterDescrip MEMBER m_cFilterDescrip)
    Q_PROPERTY(bool lCanSaveQuery MEMBER m_lCanSaveQuery)

public:
    explicit TWQuery(QObject* parent = nullptr);

    // --- dialogs, fields and tables ---
    Q_INVOKABLE virtual bool Show();
    Q_INVOKABLE virtual void QueryChanged() {}
    Q_INVOKABLE virtual void GetFields() {}
    Q_INVOKABLE virtual bool CheckAlias();
    Q_INVOKABLE virtual bool SetupFieldCollection();
    Q_INVOKABLE virtual void LoadOperators(const xb::ArrayPtr& taOperators) {}
    Q_INVOKABLE virtual void SetOperatorList(const QString& tcFieldName, const QString& tcFieldType,
                                             const xb::ArrayPtr& taOperators)
    {
    }
    Q_INVOKABLE virtual bool OpenCursor(const QString& tcCursor, bool tlNoData = false);
    Q_INVOKABLE void SetHelp();
    Q_INVOKABLE void RestoreHelp();
    Q_INVOKABLE virtual void ModifyCondition(const xb::Value& toCondition, bool tlAdd) {}
    Q_INVOKABLE virtual void DefineSavedFilterParameters(const xb::Value& toParameters) {}
    Q_INVOKABLE virtual void GetValuesForField(const QString& tcField);
    Q_INVOKABLE virtual bool IsCursorLocal(const QString& tcAlias) { return true; }
    Q_INVOKABLE virtual QString GetFieldsFilter(const QString& tcAlias);
    Q_INVOKABLE virtual bool CanCompareToField(const xb::Value& toField);
    Q_INVOKABLE void ShowStatus(const xb::Value& tcMessage = xb::Value(), const xb::Value& tnTimeout = xb::Value());
    Q_INVOKABLE virtual void SetFilterDialogProperties() {}

    // --- filter texts and rows ---
    Q_INVOKABLE virtual bool CreateFilter(const xb::Value& taArray = xb::Value());
    Q_INVOKABLE virtual void Clear();
    Q_INVOKABLE int CreateQueryArrayFromTextArray(const xb::ArrayPtr& taQuery, const xb::Value& taArray = xb::Value());
    Q_INVOKABLE void CreateTextArrayFromQueryArray(const xb::ArrayPtr& taQuery, const xb::Value& taArray = xb::Value());
    Q_INVOKABLE xb::Value GetCondition(int tnIndex, const xb::Value& taArray = xb::Value());
    Q_INVOKABLE void RemoveCondition(int tnCondition);
    Q_INVOKABLE bool RemoveConditionsForField(const QString& tcField);
    Q_INVOKABLE void SaveCondition(const xb::Value& toCondition, const xb::Value& tnCondition = xb::Value(),
                                   const xb::Value& taArray = xb::Value());

    // --- saved filters ---
    Q_INVOKABLE virtual bool OpenFilterTable();
    Q_INVOKABLE virtual bool LocateFilter(const xb::Value& tcName, const xb::Value& toParameters = xb::Value());
    Q_INVOKABLE virtual bool StoreFilter(const xb::Value& tcName, const xb::Value& tcDescrip = xb::Value(),
                                         const xb::Value& toParameters = xb::Value());
    Q_INVOKABLE virtual bool RetrieveFilter(const xb::Value& tcName, const xb::Value& toParameters = xb::Value());
    Q_INVOKABLE virtual bool DeleteFilter(const xb::Value& tcName, const xb::Value& toParameters = xb::Value());
    Q_INVOKABLE virtual void Store(const xb::Value& toParameters = xb::Value()) {}

    void ReleaseMembers() override;

    // The number of condition rows of an array: 0 for a one-dimensional
    // array or one whose row 1 has an empty column 3.
    static int conditionCount(const xb::Array& a);
    // The longest filter text CreateFilter builds.
    static constexpr int kMaxFilterLength = 8000;

    xb::ArrayPtr aQuery() const { return m_aQuery; }
    void setAQuery(const xb::ArrayPtr& a);
    xb::ArrayPtr aTables() const { return m_aTables; }
    void setATables(const xb::ArrayPtr& a) { m_aTables = a ? a : xb::Array::make(1); }
    int nConditions() const { return conditionCount(*m_aQuery); }

    QString m_cFilter;
    QString m_cDisplay;
    bool m_lSQL = false;
    bool m_lHaveQuery = false;
    bool m_lHaveAskAtRuntime = false;
    QString m_cIgnore;
    QString m_cAlias;
    bool m_lUseTemporalRelations = false;
    bool m_lUsePersistentRelations = false;
    xb::Value m_oFieldCollection = xb::Value::null();
    QString m_cFieldCollectionClass = QStringLiteral("TWFieldCollection");
    QString m_cFieldCollectionLibrary = QStringLiteral("twquery");
    xb::Value m_oMeta = xb::Value::null();
    bool m_lSortAlpha = false;
    QString m_cCollate;
    bool m_lValidateCalcFields = false;
    QString m_cFilterClass = QStringLiteral("TWGetFilter");
    QString m_cFilterClassLibrary = QStringLiteral("twquery");
    xb::Value m_oFilterDialog = xb::Value::null();
    QString m_cConditionClass = QStringLiteral("TWCondition");
    QString m_cConditionLibrary = QStringLiteral("twquery");
    QString m_cGetValuesClass = QStringLiteral("TWGetValues");
    QString m_cGetValuesClassLibrary = QStringLiteral("twquery");
    QString m_cTitle;
    bool m_lShowFull = false;
    bool m_lSavePosition = true;
    QString m_cRegistryKey;
    QString m_cHelpFile;
    bool m_lShowHelp = false;
    QString m_cCurrHelpFile;
    QString m_cCurrHelp;
    int m_HelpContextID = 0;
    bool m_lShowCountButton = true;
    bool m_lShowTables = false;
    bool m_lSelectFieldsByAliasCaption = false;
    bool m_lUseUpper = true;
    bool m_lUseCurrentFilterForValues = false;
    bool m_lSaved = false;
    bool m_lQuiet = false;
    xb::Value m_oStatus = xb::Value::null();
    QString m_cSavedFilterTable = QStringLiteral("FILTERS.DBF");
    // Empty: the saved filters whose ALIAS is cAlias (all of them while
    // cAlias is empty). Otherwise an expression over the table's fields.
    QString m_cFiltersTableFilter;
    QString m_cFilterName;
    QString m_cFilterDescrip;
    bool m_lCanSaveQuery = true;

protected:
    // The array a call works on: the given one, or aQuery.
    xb::ArrayPtr targetArray(const xb::Value& taArray) const;
    // The field collection's item of a key, held as a reference: items of
    // the data dictionary's collections live only as long as it.
    xb::Value fieldItem(const QString& key) const;

private:
    void createFieldCollection();
    void widenTo21(const xb::ArrayPtr& a) const;
    xb::ArrayPtr m_aQuery;
    xb::ArrayPtr m_aTables;
};

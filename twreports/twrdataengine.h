#pragma once
// TWDataEngine (class library TWReports): the data engine. It opens the data
// dictionary, keeps its table, field, relation and database collections,
// connects the data sources, and turns a report's columns, sorts and filter
// conditions into the result cursor: the query engine writes the SELECT,
// the engine sends it to the database that owns the tables and keeps the
// raw result for the next run while the SELECT text does not change.
//
// The set-up (dictionary, data groups, databases and data sources, the
// collections' filters) is in twrdataenginesetup.cpp, the query properties
// and result column names in twrdataenginequery.cpp, the cursor creation
// and the routing of statements to the databases in twrdataengine.cpp.

#include "twreports/twrcustom.h"

#include "platform/runtime/array.h"

#include <QString>
#include <QStringList>

#include <memory>

class TWQueryEngine;
class TWLogger;
class TWRCursorMetaData;
class TWRDatabase;
class TWRDatabaseCollection;
class TWRFieldCollection;
class TWRMetaData;
class TWRSortCollection;

class TWDataEngine : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oQuery MEMBER m_oQuery)
    Q_PROPERTY(QString cQueryClass MEMBER m_cQueryClass)
    Q_PROPERTY(QString cQueryClassLibrary MEMBER m_cQueryClassLibrary)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(QString cFieldCollectionClass MEMBER m_cFieldCollectionClass)
    Q_PROPERTY(QString cFieldCollectionLibrary MEMBER m_cFieldCollectionLibrary)
    Q_PROPERTY(xb::Value oCursorCollection MEMBER m_oCursorCollection)
    Q_PROPERTY(QString cCursorCollectionClass MEMBER m_cCursorCollectionClass)
    Q_PROPERTY(QString cCursorCollectionLibrary MEMBER m_cCursorCollectionLibrary)
    Q_PROPERTY(xb::Value oRelationCollection MEMBER m_oRelationCollection)
    Q_PROPERTY(QString cRelationCollectionClass MEMBER m_cRelationCollectionClass)
    Q_PROPERTY(QString cRelationCollectionLibrary MEMBER m_cRelationCollectionLibrary)
    Q_PROPERTY(xb::Value oDatabaseCollection MEMBER m_oDatabaseCollection)
    Q_PROPERTY(QString cDatabaseCollectionClass MEMBER m_cDatabaseCollectionClass)
    Q_PROPERTY(QString cDatabaseCollectionLibrary MEMBER m_cDatabaseCollectionLibrary)
    Q_PROPERTY(QString cMetaDataTable MEMBER m_cMetaDataTable)
    Q_PROPERTY(QString cMetaDataAlias MEMBER m_cMetaDataAlias)
    Q_PROPERTY(QString cMetaDataFilter MEMBER m_cMetaDataFilter)
    Q_PROPERTY(QString cDataGroup MEMBER m_cDataGroup)
    Q_PROPERTY(QString cOldDataGroup MEMBER m_cOldDataGroup)
    Q_PROPERTY(QString cDataGroupCursor MEMBER m_cDataGroupCursor)
    Q_PROPERTY(xb::ArrayPtr aDataGroups MEMBER m_aDataGroups)
    Q_PROPERTY(bool lEnvironmentIsSet MEMBER m_lEnvironmentIsSet)
    Q_PROPERTY(xb::ArrayPtr aCursors MEMBER m_aCursors)
    Q_PROPERTY(QString cStdFilter MEMBER m_cStdFilter)
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(QString cOldSQLSelect MEMBER m_cOldSQLSelect)
    Q_PROPERTY(bool lRefreshData MEMBER m_lRefreshData)
    Q_PROPERTY(QString cCursor MEMBER m_cCursor)
    Q_PROPERTY(QString cCursor2 MEMBER m_cCursor2)
    Q_PROPERTY(QString cSortExpr MEMBER m_cSortExpr)
    Q_PROPERTY(QString cSortDisplay MEMBER m_cSortDisplay)
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(xb::Value oStatus MEMBER m_oStatus)
    Q_PROPERTY(xb::Value oLogger MEMBER m_oLogger)
    Q_PROPERTY(QString cDataSource MEMBER m_cDataSource)
    Q_PROPERTY(bool lConnected MEMBER m_lConnected)
    Q_PROPERTY(int nDataSources MEMBER m_nDataSources)
    Q_PROPERTY(bool lNoConnection MEMBER m_lNoConnection)
    Q_PROPERTY(bool lAddAlias MEMBER m_lAddAlias)
    Q_PROPERTY(QString cNameDelimiters MEMBER m_cNameDelimiters)
    Q_PROPERTY(bool lPerformJoins MEMBER m_lPerformJoins)

public:
    explicit TWDataEngine(QObject* parent = nullptr);

    // Cursor creation.
    Q_INVOKABLE virtual bool CreateCursor(const xb::Value& toReport, const xb::Value& toStatus = xb::Value());
    Q_INVOKABLE virtual bool RunCode(const QString& tcCode);
    Q_INVOKABLE virtual bool CreateSQLSelect();
    Q_INVOKABLE virtual bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor = QString());
    Q_INVOKABLE void CloseCursor();
    Q_INVOKABLE void ShowStatus(const xb::Value& tcMessage);
    Q_INVOKABLE QString AddToWhere(const QString& tcSelect, const QString& tcCondition);
    Q_INVOKABLE virtual QString BeforeExecuteSQLSelect(const QString& tcSelect) { return tcSelect; }
    // Turns the raw cursor cCursor into the result cursor cCursor2. Until
    // the processing of result columns exists, the raw cursor is handed on
    // as it stands.
    Q_INVOKABLE virtual bool ProcessCursor(const xb::Value& toReport);
    Q_INVOKABLE virtual void AfterProcessCursor(const xb::Value& toReport) { Q_UNUSED(toReport); }
    Q_INVOKABLE virtual bool PerformQuery(const QString& tcSelect, const QString& tcCursor);
    // Whether the whole SELECT can go to the main data source as one
    // statement: a main database, joins left to the source (lPerformJoins
    // off, or a text source), every table in the first table's database,
    // none virtual, and CheckSelectAnyTables true for each.
    Q_INVOKABLE virtual bool CanRunAsOneStatement(const QString& tcSelect);
    // The path that selects every table by itself and joins the cursors
    // locally (twrdatasplit.cpp).
    Q_INVOKABLE virtual bool PerformQueryByTable(const QString& tcSelect, const QString& tcCursor);

    // Set-up of the data environment.
    Q_INVOKABLE virtual bool SetupDataEnvironment(const xb::Value& toFieldCollection = xb::Value(),
                                                  const xb::Value& toSortCollection = xb::Value(),
                                                  bool tlNoCollectionSetup = false);
    Q_INVOKABLE void CheckQuery();
    Q_INVOKABLE void CheckMetaData();
    Q_INVOKABLE virtual QString OpenMetaData();
    Q_INVOKABLE bool SetupDatabases();
    Q_INVOKABLE bool GetDataSources();
    Q_INVOKABLE bool OpenDataSource(const QString& tcDataSource);
    Q_INVOKABLE QString GetDataSourceFromName(const QString& tcName);
    Q_INVOKABLE virtual bool SetCollectionProperties(bool tlNoFilter = false);
    Q_INVOKABLE void GetDataGroups();
    Q_INVOKABLE int FillDataGroupArray(const xb::Value& taArray);
    Q_INVOKABLE virtual void ClearDataEnvironment();
    // A filtered copy of the dictionary's field list: the given collection
    // refilled (result null), or a new one.
    Q_INVOKABLE xb::Value GetFieldCollection(const xb::Value& toFieldCollection = xb::Value(),
                                             const xb::Value& tcFilter = xb::Value());

    // Query properties and result column names.
    Q_INVOKABLE virtual bool SetQueryProperties(const xb::Value& toFieldCollection,
                                                const xb::Value& toSortCollection = xb::Value());
    Q_INVOKABLE static QString GetUniqueFieldName(const QString& tcField, const QString& tcList);

    // Routing statements to the databases.
    Q_INVOKABLE virtual bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias,
                                                   const QString& tcCursor);
    Q_INVOKABLE virtual bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor,
                                                 const QString& tcAlias = QString());
    Q_INVOKABLE virtual bool CheckSelectAnyTables(const QString& tcAlias)
    {
        Q_UNUSED(tcAlias);
        return true;
    }
    // Whether the source of a table gives the rows that a filter in its
    // local form (the standard filter; compared as the local SQL engine
    // compares under SET ANSI ON) keeps, so that the filter goes to the
    // source as well and only those rows come back; the local filter still
    // runs over them. No source does unless its engine says so.
    virtual bool SourceTakesLocalFilter(const QString& tcAlias, const QString& tcFilter)
    {
        Q_UNUSED(tcAlias);
        Q_UNUSED(tcFilter);
        return false;
    }
    Q_INVOKABLE bool IsCursorLocal(const QString& tcAlias);
    Q_INVOKABLE bool HandleCustomSQLSelect(const QString& tcSelect, const QString& tcCursor);
    Q_INVOKABLE int GetTablesFromSQLSelect(const xb::Value& taArray, const QString& tcSelect);

    // Field lists and local filters of the per-table path.
    Q_INVOKABLE QString StripFields(const QString& tcFields, const QString& tcAlias);
    Q_INVOKABLE void AddFieldsToList(const QString& tcAlias, const QString& tcFields, const QString& tcJoinExpr,
                                     const xb::Value& taTables);
    Q_INVOKABLE QString ConvertToLocalFilter(const QString& tcField, const xb::Value& toCondition,
                                             const QString& tcNewAlias = QString());
    Q_INVOKABLE QString CreateLocalFiltersForTable(const QString& tcText, const QString& tcAlias,
                                                   const QString& tcNewAlias = QString());
    Q_INVOKABLE QString ConvertToLocalFieldName(const QString& tcExpr, const xb::Value& toField);
    Q_INVOKABLE bool HandleExpressionCondition(const xb::Value& toCondition);
    // The clause between "select" and the select list ("distinct",
    // "top 10", "top 10 percent"; empty when none); `list` receives the
    // select list (the text before FROM, after that clause).
    static QString SelectClause(const QString& tcSelect, QString* list = nullptr);

    // Makes the relation, field, table and database collections.
    Q_INVOKABLE virtual void Init();
    void CheckUtility() override;
    void ReleaseMembers() override;
    void Destroy() override;

    // Typed views of the owned objects (null when absent or of another kind).
    TWQueryEngine* query() const;
    TWRMetaData* fields() const;
    TWRCursorMetaData* tables() const;
    TWRMetaData* relations() const;
    TWRDatabaseCollection* databases() const;
    TWLogger* logger() const;

    xb::Value m_oQuery = xb::Value::null();
    QString m_cQueryClass = QStringLiteral("TWQueryEngine");
    QString m_cQueryClassLibrary = QStringLiteral("TWQuery");
    xb::Value m_oFieldsCollection = xb::Value::null();
    QString m_cFieldCollectionClass = QStringLiteral("TWRFieldMetaData");
    QString m_cFieldCollectionLibrary = QStringLiteral("TWReports");
    xb::Value m_oCursorCollection = xb::Value::null();
    QString m_cCursorCollectionClass = QStringLiteral("TWRCursorMetaData");
    QString m_cCursorCollectionLibrary = QStringLiteral("TWReports");
    xb::Value m_oRelationCollection = xb::Value::null();
    QString m_cRelationCollectionClass = QStringLiteral("TWRRelationMetaData");
    QString m_cRelationCollectionLibrary = QStringLiteral("TWReports");
    xb::Value m_oDatabaseCollection = xb::Value::null();
    QString m_cDatabaseCollectionClass = QStringLiteral("TWRDatabaseCollection");
    QString m_cDatabaseCollectionLibrary = QStringLiteral("TWReports");
    QString m_cMetaDataTable = QStringLiteral("repmeta.dbf");
    QString m_cMetaDataAlias;
    QString m_cMetaDataFilter;
    QString m_cDataGroup;
    QString m_cOldDataGroup = QStringLiteral("%");
    QString m_cDataGroupCursor;
    xb::ArrayPtr m_aDataGroups;
    bool m_lEnvironmentIsSet = false;
    xb::ArrayPtr m_aCursors;
    QString m_cStdFilter;
    QString m_cSQLSelect;
    QString m_cOldSQLSelect;
    bool m_lRefreshData = false;
    QString m_cCursor;
    QString m_cCursor2;
    QString m_cSortExpr;
    QString m_cSortDisplay;
    bool m_lQuiet = true;
    xb::Value m_oStatus = xb::Value::null();
    xb::Value m_oLogger = xb::Value::null();
    QString m_cDataSource;
    bool m_lConnected = false;
    int m_nDataSources = 0;
    bool m_lNoConnection = false;
    bool m_lAddAlias = false;
    QString m_cNameDelimiters = QStringLiteral("\"\"");
    bool m_lPerformJoins = false;

    // The reason the set-up could not connect a data source; the failure of
    // a later run reports it instead of a text that says less.
    QString m_connectError;

protected:
    // A collection made from a class-and-library pair.
    static xb::Value makeObject(const QString& cls, const QString& library);
    // Milestones of the diagnostic log, passwords masked.
    void logMilestone(const QString& text);
    void logElapsed(const QString& text);
    // Starts the clock that the next logElapsed reads.
    void startTiming();
    // Records of the selected cursor (0 when there is none).
    static int selectedRecordCount();
    // Maps a dictionary table that stands for an underlying table; returns
    // the table the statement names from then on.
    QString mapSubTable(QString& select, const QString& alias, QObject* table);
    // The run of a generated SELECT (step 4 of a cursor's creation).
    bool runGeneratedSelect(const xb::Value& toReport);
    // A query script's run: the report's own SELECT with the filter merged
    // in, into the raw cursor.
    bool runQueryScript(const xb::Value& toReport, const QString& filter);
    // What a data script's run left: the raw cursor open with records, else
    // the message that says why ("*" for a cancelled prompt is no message).
    bool judgeScriptCursor();
    void clearConditionMarks();
    // A text property of an object by name (empty when it has none).
    static QString textProperty(QObject* o, const char* name);
    // True when a cursor of that alias is open.
    static bool isOpen(const QString& alias);
    // The raw cursor copied to the table QUERY in the program folder while
    // the marker file QUERY.TXT is there.
    void dumpRawCursor();

private:
    // A SELECT taken apart: the table list with each table's fields and
    // filters, and the statement with evaluated expression values
    // (twrdatasplit.cpp). PerformQuery makes it before it chooses the path,
    // and the per-table path takes it over.
    struct SplitPlan;
    std::shared_ptr<SplitPlan> planSplit(const QString& tcSelect);
    bool runByTable(SplitPlan& plan, const QString& tcCursor);
    std::shared_ptr<SplitPlan> m_plan;
    // The outcome of the latest HandleExpressionCondition and how many ran.
    bool m_lastEvaluationOk = false;
    int m_evaluations = 0;
};

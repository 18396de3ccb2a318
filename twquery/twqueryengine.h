#pragma once
// TWQueryEngine: the filter object that turns its filter into one SELECT
// statement (select list, main table and joins, filter and standing
// condition, grouping and order), counts it, resolves ask-at-runtime values
// and runs it into a result cursor. Where the statement runs is the hook
// ExecuteSQLSelect (the local SQL engine here); subclasses put a data
// engine's execution in its place.

#include "twquery/twjoin.h"
#include "twquery/twquery.h"

class TWQueryEngine : public TWQuery {
    Q_OBJECT
    Q_PROPERTY(QString cActualSortExpr MEMBER m_cActualSortExpr)
    Q_PROPERTY(QString cFromList MEMBER m_cFromList)
    Q_PROPERTY(QString cCursorAlias MEMBER m_cCursorAlias)
    Q_PROPERTY(QString cGroupBy MEMBER m_cGroupBy)
    Q_PROPERTY(QString cJoinList MEMBER m_cJoinList)
    Q_PROPERTY(QString cSelectFields MEMBER m_cSelectFields)
    Q_PROPERTY(QString cSortExpr MEMBER m_cSortExpr)
    Q_PROPERTY(QString cTag MEMBER m_cTag)
    Q_PROPERTY(bool lCloseCursor MEMBER m_lCloseCursor)
    Q_PROPERTY(QString cActualSelectFields MEMBER m_cActualSelectFields)
    Q_PROPERTY(QString cActualOrderBy MEMBER m_cActualOrderBy)
    Q_PROPERTY(QString cOrderBy MEMBER m_cOrderBy)
    Q_PROPERTY(QString cActualGroupBy MEMBER m_cActualGroupBy)
    Q_PROPERTY(bool lDoSelect MEMBER m_lDoSelect)
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(QString cActualJoinList MEMBER m_cActualJoinList)
    Q_PROPERTY(QString cActualFromList MEMBER m_cActualFromList)
    Q_PROPERTY(xb::Value oRelationCollection MEMBER m_oRelationCollection)
    Q_PROPERTY(bool lOpenTables MEMBER m_lOpenTables)
    Q_PROPERTY(bool lSQLShowPlan MEMBER m_lSQLShowPlan)
    Q_PROPERTY(bool lUseJoinSyntax MEMBER m_lUseJoinSyntax)
    Q_PROPERTY(bool lDistinct MEMBER m_lDistinct)
    Q_PROPERTY(bool lAddAliasToRelations MEMBER m_lAddAliasToRelations)
    Q_PROPERTY(int nParent MEMBER m_nParent)
    Q_PROPERTY(bool lUseDistinctIfNecessary MEMBER m_lUseDistinctIfNecessary)
    Q_PROPERTY(bool lAllowAskAtRuntime MEMBER m_lAllowAskAtRuntime)
    Q_PROPERTY(QString cGetResolveClass MEMBER m_cGetResolveClass)
    Q_PROPERTY(QString cGetResolveClassLibrary MEMBER m_cGetResolveClassLibrary)
    Q_PROPERTY(QString cWhere MEMBER m_cWhere)
    Q_PROPERTY(QString cActualWhere MEMBER m_cActualWhere)
    Q_PROPERTY(bool lShowAllFieldsChoice MEMBER m_lShowAllFieldsChoice)
    Q_PROPERTY(bool lResolveFilter MEMBER m_lResolveFilter)
    Q_PROPERTY(xb::Value oCursorCollection MEMBER m_oCursorCollection)
    Q_PROPERTY(xb::Value oQueryFieldCollection MEMBER m_oQueryFieldCollection)
    Q_PROPERTY(QString cNameDelimiters MEMBER m_cNameDelimiters)
    Q_PROPERTY(bool lCheckCalculatedFields MEMBER m_lCheckCalculatedFields)
    Q_PROPERTY(xb::ArrayPtr aJoinTables MEMBER m_aJoinTables)

public:
    explicit TWQueryEngine(QObject* parent = nullptr);

    Q_INVOKABLE QString AddAlias(const QString& tcExpression, const QString& tcAlias);
    Q_INVOKABLE virtual bool DoQuery();
    Q_INVOKABLE virtual int Count();
    Q_INVOKABLE virtual bool CountSelect(const QString& tcSelect, const QString& tcCursor);
    Q_INVOKABLE virtual bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor);
    Q_INVOKABLE virtual bool ResolveFilter();
    Q_INVOKABLE virtual bool ResolveAskAtRuntime(const xb::ArrayPtr& taValues);
    Q_INVOKABLE static QString GetValidName(const QString& tcName);
    bool CheckAlias() override;
    void Clear() override;
    void Destroy() override;
    void ReleaseMembers() override;

    // The join search (its working state lives in join()).
    Q_INVOKABLE bool MakeJoin(const QString& tcAlias, bool tlMakeJoin = false);
    Q_INVOKABLE static bool IsAliasInExpression(const QString& tcAlias, const QString& tcExpression);

    const JoinSearch& join() const { return m_join; }

    QString m_cActualSortExpr;
    QString m_cFromList;
    QString m_cCursorAlias = QStringLiteral("TEMPCURS");
    QString m_cGroupBy;
    QString m_cJoinList;
    QString m_cSelectFields;
    QString m_cSortExpr;
    QString m_cTag;
    bool m_lCloseCursor = true;
    QString m_cActualSelectFields;
    QString m_cActualOrderBy;
    QString m_cOrderBy;
    QString m_cActualGroupBy;
    bool m_lDoSelect = true;
    QString m_cSQLSelect;
    QString m_cActualJoinList;
    QString m_cActualFromList;
    xb::Value m_oRelationCollection = xb::Value::null();
    bool m_lOpenTables = false;
    bool m_lSQLShowPlan = false;
    bool m_lUseJoinSyntax = true;
    bool m_lDistinct = false;
    bool m_lAddAliasToRelations = false;
    int m_nParent = 0;
    bool m_lUseDistinctIfNecessary = true;
    bool m_lAllowAskAtRuntime = true;
    QString m_cGetResolveClass = QStringLiteral("TWGetFieldValuesDialog");
    QString m_cGetResolveClassLibrary = QStringLiteral("TWQuery");
    QString m_cWhere;
    QString m_cActualWhere;
    bool m_lShowAllFieldsChoice = true;
    bool m_lResolveFilter = true;
    xb::Value m_oCursorCollection = xb::Value::null();
    xb::Value m_oQueryFieldCollection = xb::Value::null();
    QString m_cNameDelimiters = QStringLiteral("\"\"");
    bool m_lCheckCalculatedFields = true;
    xb::ArrayPtr m_aJoinTables;

protected:
    // The source fields of a calculated field item (its aCalcFields, each
    // once, upper-cased) selected by a quiet query of their own into
    // `cursor`, over tcAlias when one of them is of that table, else over
    // the table of the last; the query's own settings come back afterwards.
    // `expression` gets the fields' bare names. False when there are none
    // or the query failed.
    bool selectCalcSources(QObject* item, const QString& tcAlias, const QString& cursor, QString& expression);

    // The parts of the last statement built, from which Count writes its own.
    struct Parts {
        bool distinct = false;
        QString select, from, joins, where, groupBy;
    };
    Parts m_parts;

private:
    bool buildStatement();
    bool runStatement();
    QString mainTableName() const;
    QList<JoinRelation> relations() const;
    QList<JoinCondition> conditionRows() const;
    bool hasRelations() const;
    JoinSearch m_join;
    bool m_counting = false; // Count builds its statement: no key is needed
};

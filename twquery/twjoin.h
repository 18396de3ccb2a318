#pragma once
// The join search: which tables a statement touches beyond its main table,
// the cheapest chain of relations that reaches each of them, and the join
// clauses (or WHERE-style join conditions) that chain is written as.
//
// JoinSearch works on a small description of relations, fields, tables and
// condition rows, so it can be driven by any relation and field collection;
// TWJoin and TWJoinCollection are the path objects callers read back from
// aJoinTables.

#include "twcommon/twcollection.h"

#include "platform/runtime/array.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct JoinRelation {
    QString alias1;
    QString alias2;
    QString expression1;
    QString expression2;
    QString expression; // literal join condition; first line "*": whole join clauses follow
    int outerJoin = 0;  // 0 inner, 1 left outer, 2 right outer, 3 full
    double weight = 1;
};

// One step of a path: steps are numbered from the target back to the main table.
struct JoinStep {
    QString text;
    int outerJoin = 0;
    QString table1;
    QString table2;
};

struct JoinPath {
    int nJoins = 1;
    double nWeight = 0; // the steps' weights, except step 1's
    QList<JoinStep> steps; // steps[0] is step 1
};

struct JoinPaths {
    int nJoins = 9999; // fewest steps of any path found
    QList<JoinPath> paths;
};

struct JoinRow {
    QString table;
    std::shared_ptr<JoinPaths> paths;
    bool joined = false;
    int parents = 0; // steps in which the table stood as the relation's second table
};

struct JoinField {
    QString key;
    QString alias;
    QString fieldExpr;
    QString fieldType;
    QString aliasCaption;
    bool calculated = false;
    QStringList calcFields;
};

// A dictionary table that stands for a real one.
struct JoinCursor {
    QString alias;
    QString originalTable;
    QString subTableFilter;
};

struct JoinCondition {
    QString connection; // column 1 of the condition row
    QString fieldKey;   // column 3
    QString fieldExpr;  // column 15
    bool removed = false;
};

// What the search asks of the fields of the tables.
class JoinCatalog {
public:
    virtual ~JoinCatalog() = default;
    virtual std::optional<JoinField> field(const QString& key) const = 0;
    virtual QList<JoinField> tableFields(const QString& alias) const = 0;
    // The caption of a table for messages: its first field's table caption, else the name.
    virtual QString tableCaption(const QString& alias) const;
};

// A catalog over a plain list of fields.
class JoinFieldList : public JoinCatalog {
public:
    QList<JoinField> fields;
    std::optional<JoinField> field(const QString& key) const override;
    QList<JoinField> tableFields(const QString& alias) const override;
};

class JoinSearch {
public:
    // --- what the search is given ---
    QList<JoinRelation> relations;
    std::optional<QList<JoinCursor>> cursors; // the data engine's table collection, when set
    const JoinCatalog* catalog = nullptr;
    QList<JoinCondition> conditions;
    QStringList tables; // tables to join in any case
    QString selectFields, filter, sortExpr, orderBy, groupBy, joinList;
    bool useJoinSyntax = true;
    bool checkCalculatedFields = true;
    bool selectFieldsGiven = false; // the caller's select list is not empty

    // --- working copies and results ---
    QString alias; // main table; after MakeJoin the FROM table
    QString actualSelectFields, actualWhere, actualSortExpr, actualFromList, actualJoinList;
    QString errorMessage;
    int nParent = 0;
    QList<JoinRow> rows; // empty: no table to join

    bool MakeJoin(const QString& tcAlias, bool tlMakeJoin = false);
    static bool IsAliasInExpression(const QString& tcAlias, const QString& tcExpression);
    bool GetJoin(const QString& tcMain, const QString& tcTarget, JoinPaths& toJoin, bool tlCheckChildOnly = false,
                 int tnLevel = 0);
    static void CreateJoinObject(JoinPaths& toJoin, const QString& text, const QString& table1, const QString& table2,
                                 int outerJoin);
    static void UpdateJoinObject(JoinPaths& toJoin, const QString& text, const QString& table1,
                                 const QString& table2, double weight, int outerJoin, int firstPath);
    bool AddJoinTable(const QString& tcAlias);
    void AddToFieldList(const QString& tcAlias);
    bool CheckChildren(const QList<const JoinRelation*>& relations, const QString& tcMain, const QString& tcTarget,
                       JoinPaths& toJoin, bool tlCheckChildOnly, int tnLevel);
    bool FindDirectJoins(const QString& tcMainAlias, bool tlMakeJoin);
    bool FindIndirectJoins(const QString& tcMainAlias, bool tlMakeJoin);
    void DetermineTables(const QString& tcMainAlias);
    void UpdateJoinList(const QString& tcTarget, JoinPath& toJoin, int tnJoin);

    // The relation between two tables in either order, and the relations that
    // touch a table, one per neighbouring table.
    const JoinRelation* FindRelation(const QString& a, const QString& b) const;
    QList<const JoinRelation*> GetRelated(const QString& table) const;
    static QString relationText(const JoinRelation& r, bool reversed);

private:
    int rowIndex(const QString& table) const;
    bool inFromList(const QString& table) const;
    const JoinCursor* cursor(const QString& table) const;
    QString joinType(const QString& written, const JoinPath& path, int outerJoin) const;
    QStringList m_processed; // visited list per depth, ",A,B,"
};

class TWJoin : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(int nJoins MEMBER m_nJoins)
    Q_PROPERTY(double nWeight MEMBER m_nWeight)
    Q_PROPERTY(xb::ArrayPtr aJoinExpr MEMBER m_aJoinExpr)
    Q_PROPERTY(xb::ArrayPtr aJoinTables MEMBER m_aJoinTables)

public:
    explicit TWJoin(QObject* parent = nullptr);
    void setPath(const JoinPath& path);

    int m_nJoins = 1;
    double m_nWeight = 0;
    xb::ArrayPtr m_aJoinExpr;   // rows of (join condition, outer type)
    xb::ArrayPtr m_aJoinTables; // two entries per step: first and second table
};

class TWJoinCollection : public TWCollectionOneClass {
    Q_OBJECT
    Q_PROPERTY(int nJoins MEMBER m_nJoins)

public:
    explicit TWJoinCollection(QObject* parent = nullptr);
    void setPaths(const JoinPaths& paths);

    int m_nJoins = 9999;
};

// aJoinTables as the data engine reads it: rows of (table, paths, joined, parent count).
xb::ArrayPtr joinTablesArray(const QList<JoinRow>& rows);

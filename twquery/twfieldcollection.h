/*
 * Describes fields and relations as objects whose values can be read and set by property name, and
 * declares the collections that keep them. Apart from aTables, which goes through accessors, the
 * properties are bound straight to public members, so a write by name and a write in C++ reach the
 * same storage with no code run in between. The filling, naming and inclusion steps are virtual
 * methods, so a subclass can replace one and keep the rest. Callers get the content through
 * GetArray, which takes the array to fill as an argument.
 */
#pragma once
// The field, table and relation lists of the query engine: TWField and
// TWFieldCollection (the fields a condition can test, with their tables),
// TWRelation and TWRelationCollection (the relations between tables).

#include "twcommon/twcollection.h"

#include "platform/runtime/array.h"
#include "platform/runtime/value.h"

// Plain data without behaviour of its own. The condition dialog reads cAlias, cAliasCaption and
// cFieldType by these property names, as text, so renaming a property still compiles and then
// reads as empty at run time. That dialog also asks for cOutputType, lCalculated and aCalcFields,
// which are not declared here, and therefore checks that a property exists before it reads it.
class TWField : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cFieldName MEMBER m_cFieldName)
    Q_PROPERTY(QString cFieldType MEMBER m_cFieldType)
    Q_PROPERTY(int nFieldLen MEMBER m_nFieldLen)
    Q_PROPERTY(int nFieldDec MEMBER m_nFieldDec)
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(QString cInputMask MEMBER m_cInputMask)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cFormat MEMBER m_cFormat)
    Q_PROPERTY(QString cClass MEMBER m_cClass)
    Q_PROPERTY(QString cLibrary MEMBER m_cLibrary)
    Q_PROPERTY(QString cGetMethod MEMBER m_cGetMethod)
    Q_PROPERTY(QString cSetMethod MEMBER m_cSetMethod)
    Q_PROPERTY(QString cValuesMethod MEMBER m_cValuesMethod)
    Q_PROPERTY(QString cAliasCaption MEMBER m_cAliasCaption)
    Q_PROPERTY(int nOrder MEMBER m_nOrder)
    Q_PROPERTY(bool lExact MEMBER m_lExact)
    Q_PROPERTY(bool lAllowValueSelection MEMBER m_lAllowValueSelection)
    Q_PROPERTY(QString cFieldExpr MEMBER m_cFieldExpr)
    Q_PROPERTY(bool lUpper MEMBER m_lUpper)
    Q_PROPERTY(QString cCursorPath MEMBER m_cCursorPath)
    Q_PROPERTY(QString cDatabase MEMBER m_cDatabase)

public:
    explicit TWField(QObject* parent = nullptr) : TWCustom(parent) {}

    QString m_cCaption;
    QString m_cFieldName;
    QString m_cFieldType;
    int m_nFieldLen = 0;
    int m_nFieldDec = 0;
    QString m_cKey;
    QString m_cInputMask;
    QString m_cAlias;
    QString m_cFormat;
    QString m_cClass;
    QString m_cLibrary;
    QString m_cGetMethod;
    QString m_cSetMethod;
    QString m_cValuesMethod;
    QString m_cAliasCaption;
    int m_nOrder = 0;
    bool m_lExact = true;
    bool m_lAllowValueSelection = true;
    QString m_cFieldExpr;
    bool m_lUpper = false;
    QString m_cCursorPath;
    QString m_cDatabase;
};

// Joins two aliases, each with its own expression and database; the members ending in 1 and 2
// belong together as the two sides. A new relation starts with weight 1 and outer join 0, so code
// that wants other values has to set them after creation.
class TWRelation : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cAlias1 MEMBER m_cAlias1)
    Q_PROPERTY(QString cAlias2 MEMBER m_cAlias2)
    Q_PROPERTY(QString cExpression1 MEMBER m_cExpression1)
    Q_PROPERTY(QString cExpression2 MEMBER m_cExpression2)
    Q_PROPERTY(int nOuterJoin MEMBER m_nOuterJoin)
    Q_PROPERTY(QString cExpression MEMBER m_cExpression)
    Q_PROPERTY(double nWeight MEMBER m_nWeight)
    Q_PROPERTY(QString cName MEMBER m_cName)
    Q_PROPERTY(QString cDatabase1 MEMBER m_cDatabase1)
    Q_PROPERTY(QString cDatabase2 MEMBER m_cDatabase2)

public:
    explicit TWRelation(QObject* parent = nullptr) : TWCustom(parent) {}

    QString m_cAlias1;
    QString m_cAlias2;
    QString m_cExpression1;
    QString m_cExpression2;
    int m_nOuterJoin = 0;
    QString m_cExpression;
    double m_nWeight = 1;
    QString m_cName;
    QString m_cDatabase1;
    QString m_cDatabase2;
};

// The field key of a table's field: "TABLE.FIELD", each part in double
// quotes when it holds a blank.
QString TWFieldKey(const QString& table, const QString& field);

// Each field is found by its key, for example ORDERS.TOTAL, or by its position from 1 up to Count.
// IsFieldInSet, AfterFieldAdded and the caption methods are separate virtual steps, so a subclass
// can change which fields are taken or how they are named without rewriting the filling.
class TWFieldCollection : public TWCollectionOneClass {
    Q_OBJECT
    Q_PROPERTY(bool lSortAlpha MEMBER m_lSortAlpha)
    Q_PROPERTY(bool lSortAbsoluteOrder MEMBER m_lSortAbsoluteOrder)
    Q_PROPERTY(bool lValidateCalcFields MEMBER m_lValidateCalcFields)
    Q_PROPERTY(QString cIsFieldInSet MEMBER m_cIsFieldInSet)
    Q_PROPERTY(QString cCollate MEMBER m_cCollate)
    Q_PROPERTY(xb::ArrayPtr aTables READ aTables WRITE setATables)

public:
    explicit TWFieldCollection(QObject* parent = nullptr);

    Q_INVOKABLE virtual void GetFields(const xb::Value& toMeta, const xb::Value& toFilter);
    Q_INVOKABLE virtual void GetTables(const QString& tcMainAlias, int tnMethod, const xb::Value& toMeta,
                                       const xb::Value& toFilter, const xb::Value& tcAlias = xb::Value());
    Q_INVOKABLE QString SetExact(const QString& tcOnOff);
    Q_INVOKABLE xb::Value InExpr(const QString& tcField, const QString& tcExpr, bool tlPosn = false,
                                 bool tlTable = false);
    Q_INVOKABLE virtual QString GetFieldCaption(const QString& tcField, const QString& tcType, const QString& tcDBC,
                                                const xb::Value& toMeta);
    // The default for tlCalculated is bound by the static type at the call, not by the override
    // that runs, so an override should repeat the same default.
    Q_INVOKABLE virtual bool IsFieldInSet(const QString& tcField, const QString& tcFieldType, const QString& tcDBC,
                                          const QString& tcComment, const xb::Value& toMeta,
                                          bool tlCalculated = false);
    // Does nothing here, so an override has no base behaviour to keep.
    Q_INVOKABLE virtual void AfterFieldAdded(const xb::Value& toField, const QString& tcDBC, const QString& tcComment,
                                             const xb::Value& toMeta, bool tlCalculated = false)
    {
    }
    Q_INVOKABLE virtual QString GetTableCaption(const QString& tcAlias, const QString& tcTable, const QString& tcType,
                                                const QString& tcDBC, const xb::Value& toMeta);
    Q_INVOKABLE virtual void FillCollection(const xb::Value& toMeta, const QString& tcMainAlias, int tnMethod,
                                            const xb::Value& toFilter);
    // The filter is expression text tested against each field, such as one that compares
    // upper(.cAlias) with a table's alias; an empty value lists every field. The array is filled
    // in place, with the caption in column 1 and the field key in column 2.
    Q_INVOKABLE int GetArray(const xb::Value& taArray, const xb::Value& tcFilter);
    // The form without a filter passes an empty value, which asks for all fields.
    int GetArray(const xb::ArrayPtr& taArray) override { return GetArray(xb::Value(taArray), xb::Value()); }
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;
    void Clear() override;

    xb::ArrayPtr aTables() const { return m_aTables; }
    void setATables(const xb::ArrayPtr& a);

    bool m_lSortAlpha = false;
    bool m_lSortAbsoluteOrder = false;
    bool m_lValidateCalcFields = false;
    // The inclusion test: the default text calls IsFieldInSet; empty takes
    // every field; any other text is an expression evaluated with this
    // collection as the current object and the candidate as lcTableField,
    // lcFieldType, lcDBC, lcComment, toMeta and llCalculated (a calculated
    // field: asked as the manager's "User" object, with no comment).
    static QString defaultFieldInSetTest()
    {
        // This is text evaluated at run time, so the compiler does not notice when IsFieldInSet is
        // renamed or its parameters change order; the text has to be changed with it. The comment
        // is put in upper case here, so an override reached this way can search it without regard
        // to case.
        return QStringLiteral("This.IsFieldInSet(lcTableField, lcFieldType, lcDBC, UPPER(lcComment), toMeta)");
    }
    QString m_cIsFieldInSet = defaultFieldInSetTest();
    QString m_cCollate;

private:
    bool fieldInSet(const QString& field, const QString& type, const QString& dbc, const QString& comment,
                    const xb::Value& meta, bool calculated = false);
    xb::ArrayPtr m_aTables;
    QStringList m_walked;
};

// Keeps the relations in the same kind of collection as the fields, with separate virtual steps
// for persistent and temporal relations, so that either source can be replaced alone.
class TWRelationCollection : public TWCollectionOneClass {
    Q_OBJECT
    Q_PROPERTY(QString cProcessed MEMBER m_cProcessed)

public:
    explicit TWRelationCollection(QObject* parent = nullptr);

    Q_INVOKABLE virtual void GetPersistentRelations(bool tlOpenTables, const xb::Value& toFilter);
    Q_INVOKABLE virtual void GetTemporalRelations(const QString& tcAlias);
    Q_INVOKABLE xb::Value FindRelation(const QString& tcParent, const QString& tcChild);
    Q_INVOKABLE int GetRelated(const QString& tcMain, const xb::Value& taArray);
    Q_INVOKABLE int GetArray(const xb::Value& taArray);
    // Wrapping the pointer in a Value selects the other overload; passing taArray as it is would
    // call this same method without end.
    int GetArray(const xb::ArrayPtr& taArray) override { return GetArray(xb::Value(taArray)); }
    // Unlike in TWFieldCollection the first argument may be left out as well, but only in calls
    // made through this type, since default arguments follow the static type.
    xb::Value AddItem(const xb::Value& tuFirst = xb::Value(), const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;
    Q_INVOKABLE virtual void FillCollection(bool tlUseTemporal, bool tlOpenTables, const QString& tcAlias,
                                            const xb::Value& toFilter);

    QString m_cProcessed;
};

#pragma once
// TWQQueryEngine: the product's query engine. It asks the product's data
// engine (oData of oApp) which tables are local and runs every SELECT
// through it, picks a table's filterable fields from the data dictionary,
// makes the value lists of the filter dialogs, hides "is known" and "is
// unknown" for dates and keeps enumerated and foreign-key fields out of
// field-to-field comparisons.
//
// The data engine is reached by name: any object that offers
// IsCursorLocal(alias) and ExecuteSQLSelect(select, cursor), and the
// properties lAddAlias and cDataGroup.

#include "twquery/twqueryengine.h"

class TWQQueryEngine : public TWQueryEngine {
    Q_OBJECT
    // The dictionary's values method "toFilter.GetValues(tcField, tcAlias)"
    // is a text from data; it only makes the list of values to pick from.
    Q_CLASSINFO("xbSideEffectFree", "GetValues")

public:
    explicit TWQQueryEngine(QObject* parent = nullptr);

    Q_INVOKABLE void GetValues(const QString& tcField, const QString& tcAlias);
    bool CanCompareToField(const xb::Value& toField) override;
    QString GetFieldsFilter(const QString& tcAlias) override;
    bool IsCursorLocal(const QString& tcAlias) override;
    bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor) override;
    void SetOperatorList(const QString& tcFieldName, const QString& tcFieldType,
                         const xb::ArrayPtr& taOperators) override;

    // The text part of an enumeration line "code - text".
    static QString choiceText(const QString& line);

private:
    QObject* dataEngine() const;
};

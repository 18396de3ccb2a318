#pragma once
// The product's dictionary collections (class library TWQFramework):
// TWQFieldMetaData and TWQCursorMetaData show real table and field names
// beside the captions, put the data group before table captions when all
// groups are shown, and give date and date-time fields their value controls.
//
// They reach the data engine by name through oApp.oData: lAddAlias,
// lSelectFieldsByAliasCaption, cDataGroup, cDataGroupCursor,
// oCursorCollection, oFieldsCollection and GetDataGroups().

#include "twreports/twrmeta.h"

class TWQFieldMetaData : public TWRFieldMetaData {
    Q_OBJECT

public:
    explicit TWQFieldMetaData(QObject* parent = nullptr) : TWRFieldMetaData(parent) {}

    Q_INVOKABLE bool OpenMetaDataTable() override;
    Q_INVOKABLE xb::Value GetObject() override;

protected:
    void saveItem(const xb::Value& toField) override;
    int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) override;
};

class TWQCursorMetaData : public TWRCursorMetaData {
    Q_OBJECT

public:
    explicit TWQCursorMetaData(QObject* parent = nullptr) : TWRCursorMetaData(parent) {}

    Q_INVOKABLE bool OpenMetaDataTable() override;
    Q_INVOKABLE xb::Value GetObject() override;

protected:
    int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) override;
};

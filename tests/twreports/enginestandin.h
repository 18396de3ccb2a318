#pragma once
// What a data source reads of the data engine that issued a select: its
// table collection (oCursorCollection) with the table items' schema and
// database. The engine and the dictionary collections are built elsewhere.

#include "platform/runtime/object.h"

#include <QObject>

#include <map>

namespace twtest {

// A table item of the data engine's table collection, as the rewrite reads it.
class TableItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cSchema MEMBER cSchema)
    Q_PROPERTY(QString cDatabase MEMBER cDatabase)

public:
    QString cSchema, cDatabase;
};

class TableItems : public QObject {
    Q_OBJECT
public:
    std::map<QString, xb::Ref<TableItem>> items;
    Q_INVOKABLE xb::Value Item(const QString& name)
    {
        const auto it = items.find(name.toUpper());
        return it == items.end() ? xb::Value::null() : xb::Value(it->second);
    }
    void add(const QString& name, const QString& schema, const QString& db)
    {
        auto t = xb::create<TableItem>();
        t->cSchema = schema;
        t->cDatabase = db;
        items[name.toUpper()] = t;
    }
};

class Engine : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oCursorCollection MEMBER oCursorCollection)
public:
    xb::Value oCursorCollection;
};

} // namespace twtest

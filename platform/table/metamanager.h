#pragma once
// The data-dictionary manager: per database, named objects (tables, views,
// fields, calculated "User" fields ...) with keyed properties such as
// "DXEcDlgCaptn", "CBmInputMask" or "CBmExpr". Callers reach it by name
// (methods and properties through the object model), so a stand-in serves
// as well. The objects live in the "dictionary" section of a database
// definition file (see database.h), which the rest of that format ignores:
//
//   "dictionary": [ { "type": "Table", "name": "ORDERS", "keys": { "DXEcDescript": "Orders" } },
//                   { "type": "Field", "name": "ORDERS.QTY", "keys": { "DXEcDlgCaptn": "Quantity" } },
//                   { "type": "User", "name": "ORDERS.TOTAL", "keys": { "CBmExpr": "ORDERS.QTY*2" } },
//                   { "type": "Field", "name": "NOTES.TEXT", "free": true, "keys": { ... } } ]
//
// An object of a free table ("free": true) belongs to no database: it is
// named with an empty database ("!NOTES.TEXT"). Objects are named
// "database!name" and asked for with their type; names, types and keys are
// compared without regard to case. The database part may be the database's
// name or its file (with a path and extension); a database not loaded yet is
// loaded from the open database of that name (database.h), when there is one.

#include <QList>
#include <QObject>
#include <QString>

#include "platform/runtime/array.h"
#include "platform/runtime/value.h"

namespace xb {

class MetaManagerBase : public QObject {
    Q_OBJECT
    // Switched off by callers while they read many objects.
    Q_PROPERTY(bool lDebugMode MEMBER m_lDebugMode)

public:
    // Reads the dictionary of a definition file (replacing what was loaded
    // from it before); false when the file cannot be read or is no definition.
    Q_INVOKABLE bool load(const QString& path);
    // The same from the file's bytes (path: the file it belongs to).
    bool loadJson(const QByteArray& json, const QString& path);
    // Writes the dictionary back into the file it came from (the other
    // sections of the file stay as they are); false on failure. An empty name
    // saves every loaded database.
    Q_INVOKABLE bool save(const QString& database = QString());

    // The key of the object, null when the object or the key is absent.
    Q_INVOKABLE xb::Value readKey(const QString& object, const QString& type, const QString& key);
    Q_INVOKABLE xb::Value readKeyById(int id, const QString& key);
    // Sets a key, creating the object when it is new; false when its
    // database is not loaded (free objects go to the first loaded file).
    Q_INVOKABLE bool writeKey(const QString& object, const QString& type, const QString& key,
                              const xb::Value& value);
    // The objects whose names begin with the text after "database!Type ",
    // in stored order, as rows of (value of the key, name); the number of rows.
    Q_INVOKABLE int listObjects(const QString& prefix, const QString& key, const xb::Value& rows);
    // The id of (database, type, name), 0 when there is no such object.
    Q_INVOKABLE int objectId(const QString& database, const QString& type, const QString& name);

    bool m_lDebugMode = false;

protected:
    explicit MetaManagerBase(QObject* parent = nullptr);

private:
    struct Object {
        int id = 0;
        bool free = false;
        QString type, name;
        QList<std::pair<QString, Value>> keys;
    };
    struct Source {
        QString database; // upper case; the file's stem
        QString path;
        QList<Object> objects;
    };
    Source* source(const QString& database);
    Object* find(const QString& database, const QString& type, const QString& name);

    QList<Source> m_sources;
    int m_lastId = 0;
};

// The manager of the current package version: has cVersion, and is asked by
// object name.
class MetaManager : public MetaManagerBase {
    Q_OBJECT
    Q_PROPERTY(QString cVersion MEMBER m_cVersion)
public:
    explicit MetaManager(QObject* parent = nullptr) : MetaManagerBase(parent) {}
    QString m_cVersion = QStringLiteral("2.0");
};

// The older manager: no cVersion; callers look objects up by id.
class LegacyMetaManager : public MetaManagerBase {
    Q_OBJECT
public:
    explicit LegacyMetaManager(QObject* parent = nullptr) : MetaManagerBase(parent) {}
};

// Is the object one of the two manager classes (or made from one)?
bool isMetaManager(const QObject* o);

} // namespace xb

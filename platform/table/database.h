#pragma once
// The database container: the stored properties of a database's tables and
// views (comment, caption, primary key; per field a comment, caption, input
// mask, format and display class), and its persistent relations. Kept in a
// small definition file of our own (JSON, extension ".tdb"):
//
//   { "tables": { "CONTACT1": { "file": "contact1.dbf", "caption": "Contacts",
//                               "comment": "...", "primaryKey": "ACCOUNTNO",
//                               "fields": { "CITY": { "caption": "City", "comment": "...",
//                                                     "inputMask": "...", "format": "...",
//                                                     "displayClass": "...", "displayLibrary": "..." } } } },
//     "views": { "OPEN_DEALS": { ...as a table... } },
//     "relations": [ { "child": "CONTACT2", "parent": "CONTACT1",
//                      "childTag": "ACCOUNTNO", "parentTag": "ACCOUNTNO" } ] }
//
// Names are compared without regard to case; table files are relative to the
// definition file's folder.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace xb {

struct DatabaseField {
    QString name; // upper case
    QString caption, comment, inputMask, format, displayClass, displayLibrary;
};

struct DatabaseTable {
    QString name; // as stored
    QString file; // full path of the table file (empty for a view without one)
    bool view = false;
    QString caption, comment, primaryKey;
    QList<DatabaseField> fields;
    const DatabaseField* field(const QString& name) const;
};

struct PersistentRelation {
    QString child, parent, childTag, parentTag;
};

class Database {
public:
    // Reads a definition file; throws Error 1 (missing) or 15 (not a
    // database definition) with the reason.
    static std::shared_ptr<Database> open(const QString& path);
    static std::shared_ptr<Database> fromJson(const QByteArray& json, const QString& folder = QString());

    QString name() const { return m_name; } // the file's stem, upper case
    QString path() const { return m_path; }
    QStringList tableNames() const;         // tables and views, in stored order
    const DatabaseTable* table(const QString& name) const; // nullptr when unknown
    // The table whose file is that path (compared without case), nullptr
    // when the file belongs to no table of this database.
    const DatabaseTable* tableOfFile(const QString& path) const;
    const QList<PersistentRelation>& relations() const { return m_relations; }

private:
    QString m_name;
    QString m_path;
    QList<DatabaseTable> m_tables;
    QList<PersistentRelation> m_relations;
};

using DatabasePtr = std::shared_ptr<Database>;

// The open databases and the current one (OPEN DATABASE, SET DATABASE TO).
DatabasePtr openDatabase(const QString& path);        // opened once; the open one when it is open
DatabasePtr findDatabase(const QString& name);        // an open database by name or path
DatabasePtr currentDatabase();                        // nullptr when none is current
void setCurrentDatabase(const QString& name);         // empty: none
void closeDatabases();
// The open database that holds the table file, with the table; nullptr when
// none does.
DatabasePtr databaseOfFile(const QString& path, const DatabaseTable** table = nullptr);

} // namespace xb

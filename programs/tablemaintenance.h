#pragma once
// TWTableMaintenance: upkeep of the program's own tables at start-up (the
// ACTION parameter): reindex, structure check and update (missing tables
// made, missing columns added), repair of a header whose record count
// disagrees with the records the file holds. Tables are named
// "database!table" as the data dictionary lists them.

#include "platform/table/dbf.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TWTableMaintenance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(QString cToDo MEMBER m_cToDo)
    Q_PROPERTY(QString cErrorText MEMBER m_cErrorText)

public:
    explicit TWTableMaintenance(QObject* parent = nullptr) : QObject(parent) {}

    // A table the program owns, with the columns it needs (empty: the
    // structure is not checked, only reindexed and repaired). New tables
    // are made with mode (a QFile::Permissions value; 0 keeps the default).
    void addTable(const QString& name, const QString& path, const QList<xb::FieldDef>& fields = {},
                  int permissions = 0);
    // "database!table" names, in the order added.
    QStringList tableNames() const;

    // "ALL!ALL" or one table's name. Each returns success.
    Q_INVOKABLE bool Reindex(const QString& tcTables);
    Q_INVOKABLE bool NeedUpdate(const QString& tcTables);
    Q_INVOKABLE bool Update(const QString& tcTable);
    Q_INVOKABLE bool Repair(const QString& tcTables);
    Q_INVOKABLE bool OpenAllTables();
    // Lets the user choose the index order of the table open under alias
    // in a data session (0: the current one). False when cancelled or when
    // no such table is open (the reason in cErrorText).
    Q_INVOKABLE bool SelectTag(const QString& tcAlias, int tnDataSession = 0);

    bool m_lQuiet = false;
    QString m_cToDo;      // what the last Update had to do; empty: nothing
    QString m_cErrorText; // why the last step failed

private:
    struct Entry {
        QString name, path;
        QList<xb::FieldDef> fields;
        int permissions = 0;
    };
    QList<const Entry*> select(const QString& tables) const;
    QString toDo(const Entry& e) const;
    QList<Entry> m_tables;
};

/*
 * Loads database definitions from JSON into lists of tables, views and relations, and keeps a
 * process-wide registry of the open ones. Opening resolves the path, reads the file and parses it,
 * then stamps the path and name on the result before the registry takes it. Lookups are linear
 * scans that ignore case and return the first match, as a pointer into the database's own lists or
 * as a shared pointer. A table pointer is therefore good only while its database is alive.
 */
#include "platform/table/database.h"

#include "platform/os/paths.h"
#include "platform/runtime/error.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace xb {

namespace {

// A missing key or a value that is not a string gives an empty string, so properties are optional
// and never raise an error.
QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

DatabaseTable readTable(const QString& name, const QJsonObject& o, const QString& folder, bool view)
{
    DatabaseTable t;
    t.name = name;
    t.view = view;
    t.caption = text(o, "caption");
    t.comment = text(o, "comment");
    t.primaryKey = text(o, "primaryKey");
    const QString file = text(o, "file");
    if (!file.isEmpty()) {
        // With folder "/data", "contact1.dbf" becomes "/data/contact1.dbf"; an absolute file, or
        // any file when no folder is given, is taken as written.
        const QString joined = QDir::isAbsolutePath(file) || folder.isEmpty() ? file : folder + u'/' + file;
        const QString found = resolveExistingPath(joined);
        // A table file that does not exist yet still gets a full path, because tableOfFile
        // compares absolute paths.
        t.file = QFileInfo(found.isEmpty() ? resolveForCreate(joined) : found).absoluteFilePath();
    }
    const QJsonObject fields = o.value(QLatin1String("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QJsonObject f = it.value().toObject();
        DatabaseField d;
        d.name = it.key().toUpper();
        d.caption = text(f, "caption");
        d.comment = text(f, "comment");
        d.inputMask = text(f, "inputMask");
        d.format = text(f, "format");
        d.displayClass = text(f, "displayClass");
        d.displayLibrary = text(f, "displayLibrary");
        t.fields.append(d);
    }
    return t;
}

struct Registry {
    QList<DatabasePtr> open;
    DatabasePtr current;
};
// The static is built on the first call, so it does not depend on the initialization order of
// other files' globals.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

const DatabaseField* DatabaseTable::field(const QString& name) const
{
    for (const DatabaseField& f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Failed parsing and a top-level array both give a document that is not an object, so both end in
// error 15. The result has no path or name yet; open sets them.
DatabasePtr Database::fromJson(const QByteArray& json, const QString& folder)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        throw Error(15, QString(), QStringLiteral("Not a database definition: %1.").arg(parseError.errorString()));
    auto db = std::make_shared<Database>();
    const QJsonObject root = doc.object();
    // Tables are appended before views, so when both sections hold the same name, table() returns
    // the table.
    for (const char* section : {"tables", "views"}) {
        const QJsonObject tables = root.value(QLatin1String(section)).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it)
            db->m_tables.append(readTable(it.key(), it.value().toObject(), folder, section[0] == 'v'));
    }
    for (const QJsonValue& v : root.value(QLatin1String("relations")).toArray()) {
        const QJsonObject r = v.toObject();
        db->m_relations.append({text(r, "child"), text(r, "parent"), text(r, "childTag"), text(r, "parentTag")});
    }
    return db;
}

DatabasePtr Database::open(const QString& path)
{
    const QString found = resolveExistingPath(path);
    QFile f(found);
    // A file that exists but cannot be read also raises error 1.
    if (found.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw Error(1, path, QStringLiteral("File \"%1\" does not exist.").arg(path));
    const QFileInfo info(found);
    DatabasePtr db = fromJson(f.readAll(), info.absolutePath());
    db->m_path = info.absoluteFilePath();
    // Only the last extension is dropped: "sales.v2.tdb" gives "SALES.V2".
    db->m_name = info.completeBaseName().toUpper();
    return db;
}

QStringList Database::tableNames() const
{
    QStringList names;
    for (const DatabaseTable& t : m_tables)
        names << t.name;
    return names;
}

const DatabaseTable* Database::table(const QString& name) const
{
    for (const DatabaseTable& t : m_tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const DatabaseTable* Database::tableOfFile(const QString& path) const
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const DatabaseTable& t : m_tables) {
        // A view without a file is skipped, so it can never match, even for an empty path.
        if (!t.file.isEmpty() && t.file.compare(wanted, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// Only a first opening changes the current database; one already open is returned as it is. If
// Database::open throws, the registry stays untouched.
DatabasePtr openDatabase(const QString& path)
{
    const QString found = QFileInfo(resolveExistingPath(path)).absoluteFilePath();
    for (const DatabasePtr& db : registry().open) {
        if (db->path().compare(found, Qt::CaseInsensitive) == 0)
            return db;
    }
    DatabasePtr db = Database::open(path);
    registry().open.append(db);
    registry().current = db;
    return db;
}

DatabasePtr findDatabase(const QString& name)
{
    const QString stem = fileStem(name);
    for (const DatabasePtr& db : registry().open) {
        if (db->name().compare(name, Qt::CaseInsensitive) == 0 || db->name().compare(stem, Qt::CaseInsensitive) == 0
            || db->path().compare(name, Qt::CaseInsensitive) == 0)
            return db;
    }
    return nullptr;
}

DatabasePtr currentDatabase()
{
    return registry().current;
}

// A name that matches no open database leaves none current, just as a blank one does.
void setCurrentDatabase(const QString& name)
{
    registry().current = name.trimmed().isEmpty() ? nullptr : findDatabase(name.trimmed());
}

// Only the registry's references are dropped; a database still held by a caller lives until that
// pointer goes.
void closeDatabases()
{
    registry().open.clear();
    registry().current.reset();
}

// Databases are searched in the order they were opened. Without a match *table is not written, so
// callers should test the returned pointer first, and hold it while using the table.
DatabasePtr databaseOfFile(const QString& path, const DatabaseTable** table)
{
    for (const DatabasePtr& db : registry().open) {
        if (const DatabaseTable* t = db->tableOfFile(path)) {
            if (table)
                *table = t;
            return db;
        }
    }
    return nullptr;
}

} // namespace xb

/*
 * Keeps the dictionaries of definition files in memory, each as one source holding objects with
 * their key/value lists, and answers lookups by scanning those lists. Names such as
 * "database!name" are split first; find() then picks the object, and source() loads the dictionary
 * of an open database when it is first asked for. What writeKey() changes stays in memory until
 * save() puts it back into the file. The pointers source() and find() return lead into m_sources,
 * so they hold only until a source or object is added or replaced.
 */
#include "platform/table/metamanager.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/tablepath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace xb {

namespace {

// Both registrations run during static initialisation, and their factories ignore the argument
// list.
const ClassRegistrar registerCurrent("MetaManager", "metamanager",
                                     [](const QList<Value>&) -> QObject* { return new MetaManager(); });
const ClassRegistrar registerLegacy("LegacyMetaManager", "metamanager",
                                    [](const QList<Value>&) -> QObject* { return new LegacyMetaManager(); });

// "C:\DATA\Shop.tdb" and "shop" both name the database SHOP.
QString databaseName(const QString& text)
{
    // Upper case matters here: source() compares database names with a plain ==, so a name must
    // have passed through this function before it gets there.
    return fileStem(text.trimmed()).toUpper();
}

// "database!name" -> (database, name); no "!" names an object of no database.
std::pair<QString, QString> splitName(const QString& object)
{
    const qsizetype bang = object.indexOf(u'!');
    // The first "!" splits: "data\shop.tdb!ORDERS.QTY" gives SHOP and ORDERS.QTY, while
    // "!NOTES.TEXT" gives an empty database, which find() takes as a free object.
    if (bang < 0)
        return {QString(), object.trimmed()};
    return {databaseName(object.left(bang)), object.mid(bang + 1).trimmed()};
}

Value fromJson(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return Value(v.toBool());
    case QJsonValue::Double:
        return Value(v.toDouble());
    case QJsonValue::String:
        return Value(v.toString());
    // Arrays and nested objects have no counterpart as a key's value and become null, as JSON null
    // does.
    default:
        return Value::null();
    }
}

QJsonValue toJson(const Value& v)
{
    if (v.isNull())
        return QJsonValue(QJsonValue::Null);
    if (v.isLogical())
        return v.toBool();
    if (v.isNumeric())
        return v.toDouble();
    // Any other type is stored as its text, so after a save and a load it comes back as a string.
    return v.toString();
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

MetaManagerBase::MetaManagerBase(QObject* parent) : QObject(parent) {}

bool isMetaManager(const QObject* o)
{
    return qobject_cast<const MetaManagerBase*>(o) != nullptr;
}

bool MetaManagerBase::load(const QString& path)
{
    const QString found = resolveExistingPath(path);
    QFile f(found);
    if (found.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    // The absolute path becomes the source's identity: reloading, saving and source() all go by
    // it.
    return loadJson(f.readAll(), QFileInfo(found).absoluteFilePath());
}

bool MetaManagerBase::loadJson(const QByteArray& json, const QString& path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Only the top level must be an object. A file without a "dictionary" still loads, as a source
    // with no objects, and writeKey() can then add some.
    if (!doc.isObject())
        return false;
    Source src;
    src.path = path;
    src.database = databaseName(src.path);
    for (const QJsonValue& entry : doc.object().value(QLatin1String("dictionary")).toArray()) {
        const QJsonObject o = entry.toObject();
        Object obj;
        obj.type = o.value(QLatin1String("type")).toString().trimmed();
        obj.name = o.value(QLatin1String("name")).toString().trimmed();
        obj.free = o.value(QLatin1String("free")).toBool();
        if (obj.type.isEmpty() || obj.name.isEmpty())
            continue;
        const QJsonObject keys = o.value(QLatin1String("keys")).toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            obj.keys.append({it.key(), fromJson(it.value())});
        // Ids start at 1, which leaves 0 for "no such object", and count on across all files.
        // Loading a file again gives its objects new ids, so ids fetched before that no longer
        // find anything.
        obj.id = ++m_lastId;
        src.objects.append(obj);
    }
    // Replaced in place, so the source keeps its position; the first one is where writeKey() puts
    // new free objects.
    for (Source& s : m_sources) {
        if (same(s.path, src.path)) {
            s = src;
            return true;
        }
    }
    m_sources.append(src);
    return true;
}

bool MetaManagerBase::save(const QString& database)
{
    bool ok = true;
    for (const Source& s : m_sources) {
        if (!database.isEmpty() && s.database != databaseName(database))
            continue;
        // The file is read again at save time, so changes made to its other sections since the
        // load are kept; only "dictionary" is replaced as a whole.
        QFile in(s.path);
        QJsonObject root;
        if (in.open(QIODevice::ReadOnly))
            root = QJsonDocument::fromJson(in.readAll()).object();
        // Closed before commit() renames the new file over this one, since on Windows an open
        // handle can block that.
        in.close();
        QJsonArray objects;
        for (const Object& obj : s.objects) {
            QJsonObject o;
            o.insert(QLatin1String("type"), obj.type);
            o.insert(QLatin1String("name"), obj.name);
            if (obj.free)
                o.insert(QLatin1String("free"), true);
            QJsonObject keys;
            for (const auto& [key, value] : obj.keys)
                keys.insert(key, toJson(value));
            o.insert(QLatin1String("keys"), keys);
            objects.append(o);
        }
        root.insert(QLatin1String("dictionary"), objects);
        // Written aside and renamed, so a failed write leaves the old file.
        QSaveFile out(s.path);
        if (!out.open(QIODevice::WriteOnly)) {
            ok = false;
            continue;
        }
        out.write(QJsonDocument(root).toJson());
        // commit() stands first so that it runs even when an earlier file failed. It also returns
        // false when the write before it went wrong.
        ok = out.commit() && ok;
    }
    return ok;
}

MetaManagerBase::Source* MetaManagerBase::source(const QString& database)
{
    for (Source& s : m_sources) {
        if (s.database == database)
            return &s;
    }
    // Not loaded yet: the open database of that name supplies the file. The new source is then
    // recognised by its path, not by its name.
    if (const DatabasePtr db = findDatabase(database); db && load(db->path())) {
        for (Source& s : m_sources) {
            if (same(s.path, db->path()))
                return &s;
        }
    }
    return nullptr;
}

MetaManagerBase::Object* MetaManagerBase::find(const QString& database, const QString& type, const QString& name)
{
    // The free flag must agree as well, so a free table's object is never returned for a database,
    // nor the reverse.
    auto match = [&](const Object& o, bool free) {
        return o.free == free && same(o.type, type) && same(o.name, name);
    };
    // Free objects are sought in every loaded file, the first match winning; nothing is loaded for
    // them.
    if (database.isEmpty()) {
        for (Source& s : m_sources) {
            for (Object& o : s.objects) {
                if (match(o, true))
                    return &o;
            }
        }
        return nullptr;
    }
    if (Source* s = source(database)) {
        for (Object& o : s->objects) {
            if (match(o, false))
                return &o;
        }
    }
    return nullptr;
}

Value MetaManagerBase::readKey(const QString& object, const QString& type, const QString& key)
{
    const auto [database, name] = splitName(object);
    if (const Object* o = find(database, type.trimmed(), name)) {
        for (const auto& [k, value] : o->keys) {
            if (same(k, key))
                return value;
        }
    }
    return Value::null();
}

Value MetaManagerBase::readKeyById(int id, const QString& key)
{
    // Ids are unique over all sources, so the search ends at the first object with this id,
    // whether or not it has the key.
    for (const Source& s : m_sources) {
        for (const Object& o : s.objects) {
            if (o.id != id)
                continue;
            for (const auto& [k, value] : o.keys) {
                if (same(k, key))
                    return value;
            }
            return Value::null();
        }
    }
    return Value::null();
}

bool MetaManagerBase::writeKey(const QString& object, const QString& type, const QString& key, const Value& value)
{
    const auto [database, name] = splitName(object);
    if (name.isEmpty() || type.trimmed().isEmpty() || key.trimmed().isEmpty())
        return false;
    // This lookup may load the database's dictionary, so an object already in the file is changed
    // rather than added a second time.
    Object* o = find(database, type.trimmed(), name);
    if (!o) {
        Source* s = database.isEmpty() ? (m_sources.isEmpty() ? nullptr : &m_sources.first()) : source(database);
        if (!s)
            return false;
        Object fresh;
        fresh.id = ++m_lastId;
        fresh.free = database.isEmpty();
        fresh.type = type.trimmed();
        fresh.name = name;
        s->objects.append(fresh);
        // Taken after the append, because the list holds a copy of fresh and may have moved its
        // elements.
        o = &s->objects.last();
    }
    for (auto& [k, v] : o->keys) {
        if (same(k, key)) {
            v = value;
            return true;
        }
    }
    o->keys.append({key.trimmed(), value});
    return true;
}

int MetaManagerBase::listObjects(const QString& prefix, const QString& key, const Value& rows)
{
    const auto [database, rest] = splitName(prefix);
    // "SHOP!Field ORDERS." splits into type "Field" and start "ORDERS.". Without a blank the rest
    // is all type, and the empty start matches every name.
    const qsizetype blank = rest.indexOf(u' ');
    const QString type = blank < 0 ? rest : rest.left(blank);
    const QString start = blank < 0 ? QString() : rest.mid(blank + 1);
    QList<std::pair<Value, QString>> found;
    auto take = [&](const Object& o, bool free) {
        if (o.free == free && same(o.type, type) && o.name.startsWith(start, Qt::CaseInsensitive)) {
            Value v = Value::null();
            for (const auto& [k, value] : o.keys) {
                if (same(k, key))
                    v = value;
            }
            // An object without the key is still listed, with null as its value.
            found.append({v, o.name});
        }
    };
    if (database.isEmpty()) {
        for (const Source& s : m_sources)
            for (const Object& o : s.objects)
                take(o, true);
    } else if (const Source* s = source(database)) {
        for (const Object& o : s->objects)
            take(o, false);
    }
    if (rows.isArray()) {
        const ArrayPtr out = rows.toArray();
        // At least one row is kept even when nothing was found; it then holds empty strings, so
        // callers must go by the returned count, which is 0. Array subscripts start at 1.
        out->redimension(qMax(1, int(found.size())), 2);
        out->fill(Value(QString()));
        for (int i = 0; i < found.size(); ++i) {
            out->set(i + 1, 1, found[i].first);
            out->set(i + 1, 2, Value(found[i].second));
        }
    }
    return int(found.size());
}

int MetaManagerBase::objectId(const QString& database, const QString& type, const QString& name)
{
    const Object* o = find(databaseName(database), type.trimmed(), name.trimmed());
    return o ? o->id : 0;
}

} // namespace xb

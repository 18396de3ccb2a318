/*
 * Builds database objects from the dictionary's D records and connects them to their data sources.
 * FillCollection adds the databases, GetDataSources gives a database without sources the one its
 * record describes, and OpenDataSource connects a source and keeps it as the open one. Selects and
 * SaveDataSources go through that open source: without it a select fails with a message, while a
 * save has nothing to do. The dictionary is found by its alias in the current session, and a
 * record must be sought before its fields are read or replaced. Failures travel upwards as a false
 * result with the message copied from source to database to collection.
 */
#include "twreports/twrdatabase.h"

#include "twreports/twrdatasource.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

XB_REGISTER_CLASS(TWRDatabaseCollection, "TWReports");
XB_REGISTER_CLASS(TWRDatabase, "TWReports");
XB_REGISTER_CLASS(TWRDataSourceCollection, "TWReports");

using xb::Value;

namespace {

// Held in upper case, so a type must be trimmed and upper-cased before it is looked up here, as
// AddItem does.
const QStringList& dataSourceTypes()
{
    static const QStringList types = {QStringLiteral("NATIVE"), QStringLiteral("ODBC"), QStringLiteral("SQLXML"),
                                      QStringLiteral("WEBSERVICE"), QStringLiteral("TEXT"), QStringLiteral("ADO")};
    return types;
}

// The dictionary's work area, selected for the scope; nullptr when the
// alias is not open.
xb::WorkArea* selectDictionary(const QString& alias)
{
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* a = alias.trimmed().isEmpty() ? nullptr : s.findAlias(alias.trimmed());
    if (a)
        s.select(a->number());
    return a;
}

} // namespace

// Leaves the dictionary on the database's record when it returns true; callers then read or
// replace fields of the current record. False when the alias is not open or the table has no
// OBJECTNAME field.
bool TWRSeekDatabaseRecord(const QString& metaDataAlias, const QString& name)
{
    xb::WorkArea* a = xb::currentSession().findAlias(metaDataAlias.trimmed());
    if (!a)
        return false;
    const int nameField = a->table()->fieldIndex(u"OBJECTNAME");
    if (nameField < 0)
        return false;
    const int width = a->table()->fields()[nameField].width;
    const QString wanted = name.trimmed().toUpper();
    // The key is the letter D and the upper-cased name, padded or cut to the width of OBJECTNAME.
    // With a width of 10, Sales is sought as DSALES and five blanks, which differs from the key of
    // SALES2.
    if (a->tag(QStringLiteral("OBJECT")))
        return a->seek(Value(u'D' + wanted.leftJustified(width, u' ', true)), QStringLiteral("OBJECT"));
    // A dictionary without its tags: the first D record of that name.
    bool found = false;
    int at = 0;
    a->scan([&] {
        if (a->value(u"RECTYPE").toString().trimmed().toUpper() == u"D"
            && a->value(u"OBJECTNAME").toString().trimmed().toUpper() == wanted) {
            found = true;
            // Returning false ends the scan. The record number is kept so that the position
            // afterwards does not depend on where the scan leaves the pointer.
            at = a->recNo();
            return false;
        }
        return true;
    });
    if (found)
        a->go(at);
    return found;
}

// ---- TWRDataSourceCollection ----

TWRDataSourceCollection::TWRDataSourceCollection(QObject* parent) : TWCollectionOneClass(parent)
{
    m_cItemLibrary = QStringLiteral("TWReports");
}

// Changes the class the collection creates next: the type ODBC gives TWRDataSourceODBC. The letter
// case of the type is kept.
void TWRDataSourceCollection::GetTypeClass(const QString& tcType)
{
    m_cItemClass = QStringLiteral("TWRDataSource") + tcType.trimmed();
}

// Takes either a finished object, which goes to the base class as it is, or a type and a name. A
// type outside the list raises error 1098 through the error event and returns null with nothing
// added.
Value TWRDataSourceCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value&)
{
    if (tuFirst.isObject())
        return TWCollectionOneClass::AddItem(tuFirst, tuSecond);
    const QString name = tuSecond.isText() ? tuSecond.toString() : QString();
    if (!tuFirst.isText() || !dataSourceTypes().contains(tuFirst.toString().trimmed().toUpper())) {
        const QString insert = tuSecond.isText() && !name.isEmpty() ? name : TWRText(QStringLiteral("STR_SPECIFIED"));
        xb::Error e(1098, QString(), TWRText(QStringLiteral("ERR_INVALID_DS_TYPE"), {insert}));
        xb::sendToErrorEvent(this, e, QStringLiteral("AddItem"), 0);
        return Value::null();
    }
    // Must come before the base call, which is given just the name and so depends on the item
    // class set here.
    GetTypeClass(tuFirst.toString());
    const Value item = TWCollectionOneClass::AddItem(Value(name));
    if (QObject* o = item.toObject())
        xb::setProperty(o, u"cDescription", Value(name));
    return item;
}

// An empty collection still gives one row of two blank strings, but returns 0; callers must use
// the count and not the array's size.
int TWRDataSourceCollection::GetArray(const xb::ArrayPtr& taArray)
{
    const int n = Count();
    taArray->redimension(qMax(1, n), 2);
    if (n == 0) {
        taArray->set(1, 1, Value(QString()));
        taArray->set(1, 2, Value(QString()));
        return 0;
    }
    for (int i = 1; i <= n; ++i) {
        QObject* o = itemObject(i);
        taArray->set(i, 1, o ? xb::getProperty(o, u"cDescription") : Value(QString()));
        taArray->set(i, 2, o ? xb::getProperty(o, u"cName") : Value(QString()));
    }
    return n;
}

// ---- TWRDatabase ----

TWRDatabase::TWRDatabase(QObject* parent) : TWRCustom(parent) {}

// The class and library names are read here, so a different collection class has to be set before
// Init runs.
void TWRDatabase::Init()
{
    m_oDataSourceCollection = Value(xb::createObject(m_cDataSourceCollectionClass, m_cDataSourceCollectionLibrary));
}

TWRDataSourceCollection* TWRDatabase::dataSources() const
{
    return qobject_cast<TWRDataSourceCollection*>(m_oDataSourceCollection.toObject());
}

TWRDataSource* TWRDatabase::openSource() const { return qobject_cast<TWRDataSource*>(m_oDataSource.toObject()); }

bool TWRDatabase::lConnected() const
{
    const TWRDataSource* s = openSource();
    return s && s->lConnected();
}

// Reads the dictionary while the collection is empty, so a second call adds no duplicate. The
// result is true even when no source was added.
bool TWRDatabase::GetDataSources()
{
    TWRDataSourceCollection* sources = dataSources();
    if (!sources || sources->Count() > 0)
        return true;
    xb::SelectScope keep;
    // The seek matters for what follows: the dictionary reads are given just the alias, so they
    // rely on the current record.
    if (!selectDictionary(m_cMetaDataAlias) || !TWRSeekDatabaseRecord(m_cMetaDataAlias, m_cName))
        return true;
    // A record with EXACT set gets no source from here.
    if (TWRDictValue(m_cMetaDataAlias, QStringLiteral("EXACT")).toBool())
        return true;
    const QString type = TWRDictText(m_cMetaDataAlias, QStringLiteral("ALIASCAP"));
    QString name = TWRDictText(m_cMetaDataAlias, QStringLiteral("HEADING"));
    if (name.isEmpty())
        name = m_cName;
    const Value source = sources->AddItem(Value(type), Value(name));
    if (QObject* o = source.toObject())
        xb::callMethod(o, u"GetDefaultProperties", {Value(m_cMetaDataAlias)});
    return true;
}

// Returns true when the named source is already connected and when the database has no sources. An
// unknown name falls back to the first source.
bool TWRDatabase::OpenDataSource(const QString& tcDataSource)
{
    bool result = true;
    if (tcDataSource.toUpper() == m_cDataSource.toUpper() && lConnected())
        return result;
    TWRDataSourceCollection* sources = dataSources();
    if (!sources || sources->Count() == 0)
        return result; // a database without a data source of its own
    QObject* chosen = sources->Item(Value(tcDataSource)).toObject();
    QString chosenName = tcDataSource;
    bool connect = true;
    if (!chosen) {
        chosen = sources->itemObject(1);
        chosenName = sources->itemName(1);
        // The fallback does not replace a live connection. With sources A and B and B connected,
        // asking for X keeps B and returns true; with nothing connected, A is opened.
        connect = !lConnected();
    }
    if (!connect || !chosen)
        return result;
    // The old open source is disconnected too, before the chosen one is tried, so a failed Connect
    // does not bring the old connection back.
    for (int i = 1; i <= sources->Count(); ++i)
        if (QObject* s = sources->itemObject(i))
            xb::callMethod(s, u"Disconnect");
    if (xb::callMethod(chosen, u"Connect").toBool()) {
        GetDataSourceProperties(Value(chosen));
        m_cDataSource = chosenName;
        m_oDataSource = Value(chosen);
    } else {
        m_cErrorMessage = xb::getProperty(chosen, u"cErrorMessage").toString();
        result = false;
    }
    return result;
}

void TWRDatabase::GetDataSourceProperties(const Value& toDataSource)
{
    if (QObject* o = toDataSource.toObject())
        m_cDescription = xb::getProperty(o, u"cDescription").toString();
}

// Looks a source up by its description, ignoring letter case, and gives its cName, or an empty
// string. The loop runs to the end, so the last of several equal descriptions wins.
QString TWRDatabase::GetDataSourceFromName(const QString& tcName)
{
    QString found;
    TWRDataSourceCollection* sources = dataSources();
    for (int i = 1; sources && i <= sources->Count(); ++i) {
        QObject* s = sources->itemObject(i);
        if (s && xb::getProperty(s, u"cDescription").toString().toUpper() == tcName.toUpper())
            found = xb::getProperty(s, u"cName").toString();
    }
    return found;
}

// The message is copied on failure and not cleared on success, so callers must test the result and
// not the message.
bool TWRDatabase::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    TWRDataSource* s = openSource();
    if (!s) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"));
        return false;
    }
    const bool ok = s->SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
    if (!ok)
        m_cErrorMessage = s->m_cErrorMessage;
    return ok;
}

bool TWRDatabase::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    TWRDataSource* s = openSource();
    if (!s) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"));
        return false;
    }
    const bool ok = s->SelectFromAnyTables(tcSelect, tcCursor);
    if (!ok)
        m_cErrorMessage = s->m_cErrorMessage;
    return ok;
}

// True also when no source is open or the database has no record, since there is then nothing to
// store.
bool TWRDatabase::SaveDataSources()
{
    TWRDataSource* s = openSource();
    if (!s)
        return true;
    xb::SelectScope keep;
    if (selectDictionary(m_cMetaDataAlias) && TWRSeekDatabaseRecord(m_cMetaDataAlias, m_cName)) {
        // The message is the sign of a refused setting, so one left by an earlier failed select
        // must be cleared first or it would read as a refusal.
        s->m_cErrorMessage.clear();
        s->SaveDefaultProperties(m_cMetaDataAlias);
        // A setting the source refused to store (a password) is not saved:
        // the caller must hear it.
        if (!s->m_cErrorMessage.isEmpty()) {
            m_cErrorMessage = s->m_cErrorMessage;
            return false;
        }
    }
    return true;
}

// Disconnects while the open source can still be reached, then drops that reference, and releases
// the collection last, before the base class's members.
void TWRDatabase::ReleaseMembers()
{
    if (TWRDataSource* s = openSource(); s && s->lConnected())
        s->Disconnect();
    m_oDataSource = Value::null();
    if (QObject* c = m_oDataSourceCollection.toObject())
        xb::tryCallMethod(c, u"Release", {});
    m_oDataSourceCollection = Value::null();
    TWRCustom::ReleaseMembers();
}

// ---- TWRDatabaseCollection ----

TWRDatabaseCollection::TWRDatabaseCollection(QObject* parent) : TWCollectionOneClass(parent)
{
    m_cItemClass = QStringLiteral("TWRDatabase");
    m_cItemLibrary = QStringLiteral("TWReports");
}

// Hands the dictionary alias and a fresh ID to the new database. SaveItem stores this ID when it
// has to append a record.
Value TWRDatabaseCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    const Value item = TWCollectionOneClass::AddItem(tuFirst, tuSecond, tuThird);
    if (auto* db = qobject_cast<TWRDatabase*>(item.toObject())) {
        db->m_cMetaDataAlias = m_cMetaDataAlias;
        db->m_cID = xb::uniqueAlias();
    }
    return item;
}

// Needs the dictionary alias set and the table open; otherwise nothing is added. Databases already
// in the collection stay, as it is not emptied first.
void TWRDatabaseCollection::FillCollection()
{
    xb::SelectScope keep;
    xb::WorkArea* a = selectDictionary(m_cMetaDataAlias);
    if (!a)
        return;
    a->scan([&] {
        // Returning true means go on to the next record, so records of other types are skipped
        // without ending the scan.
        if (a->value(u"RECTYPE").toString().trimmed().toUpper() != u"D")
            return true;
        const Value item = AddItem(Value(a->value(u"OBJECTNAME").toString().trimmed()));
        if (auto* db = qobject_cast<TWRDatabase*>(item.toObject())) {
            db->m_cMetaDataAlias = m_cMetaDataAlias;
            db->m_lMain = a->value(u"REPORTABLE").toBool();
            const Value user = a->value(u"USER");
            db->m_cUser = user.isText() ? user.toString() : QString();
        }
        return true;
    });
}

// A single database is the main one whatever its flag says. Among several the first flagged one is
// taken, and null means that none is flagged or the collection is empty.
Value TWRDatabaseCollection::GetMainDatabase()
{
    if (Count() == 1)
        return Value(itemObject(1));
    for (int i = 1; i <= Count(); ++i)
        if (auto* db = item<TWRDatabase>(i); db && db->m_lMain)
            return Value(db);
    return Value::null();
}

// The main database goes first and is passed over in the loop. Without a main database the result
// is false and no sources are read.
bool TWRDatabaseCollection::GetDataSources()
{
    auto* main = qobject_cast<TWRDatabase*>(GetMainDatabase().toObject());
    if (!main)
        return false;
    if (!main->GetDataSources())
        return false;
    for (int i = 1; i <= Count(); ++i) {
        auto* db = item<TWRDatabase>(i);
        if (db && db != main && !db->GetDataSources())
            return false;
    }
    return true;
}

bool TWRDatabaseCollection::SaveItem(const Value& toDatabase)
{
    auto* db = qobject_cast<TWRDatabase*>(toDatabase.toObject());
    if (!db)
        return false;
    {
        // The inner block ends this selection before SaveDataSources, which selects the dictionary
        // for itself.
        xb::SelectScope keep;
        xb::WorkArea* a = selectDictionary(m_cMetaDataAlias);
        if (!a)
            return false;
        // After a seek that fails, the appended record is the current one, so the two replaces
        // below serve new and existing records alike. The ID is written for new records alone.
        if (!TWRSeekDatabaseRecord(m_cMetaDataAlias, db->m_cName)) {
            a->appendBlank();
            a->replace(u"RECTYPE", Value(QStringLiteral("D")));
            a->replace(u"OBJECTNAME", Value(db->m_cName));
            a->replace(u"ID", Value(db->m_cID));
        }
        a->replace(u"REPORTABLE", Value(db->m_lMain));
        a->replace(u"USER", Value(db->m_cUser, xb::Type::Memo));
    }
    // The database's own record is already written by now, so false here means that the source's
    // settings were not fully stored, not that nothing was saved.
    if (db->SaveDataSources())
        return true;
    m_cErrorMessage = db->m_cErrorMessage;
    return false;
}

// The GoldMine data engine's set-up: the edition's dictionary collections,
// the choice of the dictionary file, and the saved copy of the dictionary
// (GMMeta.dbf in the data folder) that spares the next start the build.

#include "source/goldminedataengine.h"

#include "source/goldminemeta.h"

#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"
#include "twquery/twqueryengine.h"
#include "twreports/twrmeta.h"

#include "platform/os/paths.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using xb::Value;

namespace {

const QString kShipped = QStringLiteral("REPMETA.DBF");
const QString kCopyAlias = QStringLiteral("GMMETA");

QObject* application()
{
    return TWPublicObject(QStringLiteral("oApp"));
}

QString dataFolder()
{
    QObject* app = application();
    const Value dir = app && xb::hasProperty(app, u"cDataDir") ? xb::getProperty(app, u"cDataDir") : Value();
    return dir.isText() ? xb::resolvePath(dir.toString().trimmed()) : QString();
}

// The shipped dictionary: its field expressions reach the queries, so it is
// taken only from the common-files or the program folder; where it is
// missing the name in the common-files folder says where it was looked for.
QString shippedDictionary()
{
    const QString found = xb::findProgramTable(kShipped);
    if (!found.isEmpty())
        return found;
    const QString folder = dataFolder();
    return xb::withTrailingSlash(folder.isEmpty() ? xb::programFolder() : folder) + kShipped;
}

bool persistMetaData()
{
    QObject* app = application();
    return app && xb::hasProperty(app, u"lPersistMetaData") && xb::getProperty(app, u"lPersistMetaData").toBool();
}

// The saved copy's files in the data folder as the disk spells them (empty
// for one that is not there).
QString copyFile(const QString& folder, const char* extension)
{
    return folder.isEmpty() ? QString() : xb::findFileNoCase(folder, QStringLiteral("GMMETA.") + QLatin1String(extension));
}

// Erases GMMeta.dbf, then its index and memo files. False, with nothing
// erased, when the table is not there or another user has it open.
bool eraseCopy(const QString& folder)
{
    const QString table = copyFile(folder, "DBF");
    if (table.isEmpty())
        return false;
    try {
        xb::Table::open(table, xb::OpenMode::Exclusive)->close();
    } catch (const xb::Error& e) {
        // A damaged copy (a memo file lost) is erased all the same.
        if (e.number() == xb::err::FileInUseByAnother || e.number() == xb::err::FileInUse)
            return false;
    }
    if (!QFile::remove(table))
        return false;
    for (const char* extension : {"CDX", "FPT"}) {
        const QString file = copyFile(folder, extension);
        if (!file.isEmpty() && !QFile::remove(file))
            break;
    }
    return true;
}

xb::WorkArea* cursorOf(QObject* collection)
{
    auto* m = qobject_cast<TWRMetaData*>(collection);
    return m && !m->m_cMetaDataAlias.isEmpty() ? xb::currentSession().findAlias(m->m_cMetaDataAlias) : nullptr;
}

} // namespace

void GoldMineDataEngine::Init()
{
    const QString library = QStringLiteral("GoldMine");
    m_cFieldCollectionClass = QStringLiteral("GoldMineFieldMetaData");
    m_cFieldCollectionLibrary = library;
    m_cCursorCollectionClass = QStringLiteral("GoldMineCursorMetaData");
    m_cCursorCollectionLibrary = library;
    m_cRelationCollectionClass = QStringLiteral("GoldMineRelationMetaData");
    m_cRelationCollectionLibrary = library;
    // The product's engine has it; field lists then pick a table's fields by
    // the table's caption.
    if (xb::hasProperty(this, u"lSelectFieldsByAliasCaption"))
        xb::setProperty(this, u"lSelectFieldsByAliasCaption", Value(true));
    TWDataEngine::Init();
}

QString GoldMineDataEngine::OpenMetaData()
{
    const QString copy = copyFile(dataFolder(), "DBF");
    const bool useCopy = !copy.isEmpty() && persistMetaData();
    m_cMetaDataTable = useCopy ? copy : shippedDictionary();
    QString alias = TWDataEngine::OpenMetaData();
    if (alias.isEmpty() && useCopy) {
        // A copy that cannot be read (cut short, damaged) costs a build,
        // never the dictionary.
        TWMetaLog(QStringLiteral("The saved dictionary %1 cannot be opened; the shipped one is used.").arg(copy));
        m_cMetaDataTable = shippedDictionary();
        alias = TWDataEngine::OpenMetaData();
    }
    // Without its dictionary no report can run: say which file it was.
    if (alias.isEmpty() && m_cErrorMessage.isEmpty())
        m_cErrorMessage = QStringLiteral("The data dictionary %1 cannot be opened%2.")
                              .arg(m_cMetaDataTable, QFileInfo::exists(m_cMetaDataTable)
                                                         ? QString()
                                                         : QStringLiteral(": the file does not exist"));
    return alias;
}

void GoldMineDataEngine::ClearDataEnvironment()
{
    xb::DataSession& s = xb::currentSession();
    if (!m_cMetaDataAlias.isEmpty() && s.findAlias(m_cMetaDataAlias))
        s.closeAlias(m_cMetaDataAlias);
    m_metaCopyErased = eraseCopy(dataFolder());
    m_cMetaDataTable = shippedDictionary();
    TWQueryEngine* q = query();
    for (QObject* c : {m_oFieldsCollection.toObject(), m_oCursorCollection.toObject(),
                       m_oRelationCollection.toObject(), q ? q->m_oFieldCollection.toObject() : nullptr})
        if (auto* m = qobject_cast<TWRMetaData*>(c))
            m->m_cMetaDataTable = shippedDictionary();
    CheckMetaData();
    TWDataEngine::ClearDataEnvironment();
}

void GoldMineDataEngine::RefreshMetaData()
{
    bool cleared = false;
    if (m_cMetaDataAlias.compare(kCopyAlias, Qt::CaseInsensitive) == 0) {
        ClearDataEnvironment();
        cleared = true;
    }
    const QString text =
        cleared && !m_metaCopyErased
            ? QStringLiteral("The Tarnwell Query data dictionary could not be refreshed because someone else is "
                             "currently using it. Please try this again later.")
            : QStringLiteral("The Tarnwell Query data dictionary will be recreated the next time it is required.");
    const QString title = TWMainWindowCaption();
    constexpr int ok = 0, information = 64;
    if (QObject* message = TWPublicObject(QStringLiteral("oMessage")))
        xb::callMethod(message, u"Message", {Value(text), Value(title), Value(ok), Value(information)});
    else
        TWShowMessageBox(text, title, ok + information);
}

void GoldMineDataEngine::ReleaseMembers()
{
    if (xb::hasProperty(this, u"nQuoteWerksHandle")) {
        const int handle = int(xb::getProperty(this, u"nQuoteWerksHandle").toInt());
        if (handle > 0) {
            xb::sql::disconnect(handle);
            xb::setProperty(this, u"nQuoteWerksHandle", Value(0));
        }
    }
    xb::WorkArea* fieldRows = cursorOf(m_oFieldsCollection.toObject());
    auto* built = qobject_cast<GoldMineFieldMetaData*>(m_oFieldsCollection.toObject());
    // A build that failed part way is not kept: the next start would take
    // the copy and never build the rest.
    if (application() && persistMetaData() && m_cMetaDataAlias.compare(kCopyAlias, Qt::CaseInsensitive) != 0
        && fieldRows && (!built || built->m_buildComplete)) {
        try {
            GoldMineSaveDictionary(dataFolder(), fieldRows, cursorOf(m_oCursorCollection.toObject()),
                                   cursorOf(m_oRelationCollection.toObject()));
        } catch (const xb::Error& e) {
            xb::sendToErrorEvent(this, e, QStringLiteral("ReleaseMembers"), 0);
        }
    }
    TWDataEngine::ReleaseMembers();
}

bool GoldMineDataEngine::CheckSelectAnyTables(const QString& tcAlias)
{
    Q_UNUSED(tcAlias);
    return false;
}

// --- the saved dictionary and the diagnostic tables --------------------------------------

void GoldMineSaveDictionary(const QString& folder, xb::WorkArea* fields, xb::WorkArea* tables,
                            xb::WorkArea* relations)
{
    if (folder.isEmpty() || !fields || !fields->table())
        return;
    const xb::Table& shape = *fields->table();
    // Written whole under a name of its own, then put in place, so that a
    // copy cut short is never taken for the dictionary.
    const QString work = xb::createTempFileWithPrefix(QStringLiteral("GMM"), QStringLiteral("dbf"), folder);
    if (work.isEmpty())
        throw xb::Error(xb::err::FileAccessDenied, folder,
                        QStringLiteral("Cannot create the saved dictionary in \"%1\".").arg(folder));
    QString workMemo;
    try {
        xb::TablePtr copy = xb::Table::create(work, shape.fields(), shape.structure().format, shape.structure().codePage);
        workMemo = shape.structure().hasMemo() ? copy->memoPath() : QString();
        const std::pair<xb::WorkArea*, const char*> parts[] = {{fields, "F"}, {tables, "C"}, {relations, "R"}};
        for (const auto& [area, type] : parts)
            if (area && area->table())
                TWAppendMetaDataRows(*area->table(), *copy, QString::fromLatin1(type));
        copy->close();
    } catch (...) {
        QFile::remove(work);
        if (!workMemo.isEmpty())
            QFile::remove(workMemo);
        throw;
    }
    // The former copy goes first, whatever the case of its names; an index
    // file left beside the new table would make it read-only.
    for (const char* extension : {"DBF", "CDX", "FPT"})
        if (const QString old = copyFile(folder, extension); !old.isEmpty())
            QFile::remove(old);
    const QDir dir(folder);
    bool placed = workMemo.isEmpty() || QFile::rename(workMemo, dir.filePath(QStringLiteral("GMMeta.fpt")));
    placed = placed && QFile::rename(work, dir.filePath(QStringLiteral("GMMeta.dbf")));
    if (!placed) {
        QFile::remove(work);
        if (!workMemo.isEmpty())
            QFile::remove(workMemo);
        QFile::remove(dir.filePath(QStringLiteral("GMMeta.fpt")));
        throw xb::Error(xb::err::FileAccessDenied, folder,
                        QStringLiteral("Cannot put the saved dictionary in place in \"%1\".").arg(folder));
    }
}

bool GoldMineDiagnosticsOn()
{
    return !xb::findFileNoCase(xb::programFolder(), QStringLiteral("LOG.TXT")).isEmpty();
}

void GoldMineWriteLogTable(const QString& name, const QList<xb::FieldDef>& fields, const QList<QList<Value>>& rows)
{
    if (fields.isEmpty())
        return;
    const QString path = QDir(xb::programFolder()).filePath(name + QStringLiteral(".dbf"));
    try {
        xb::TablePtr t = xb::Table::create(path, fields);
        // What GoldMine holds is the customer's: readable by this user only.
        for (const QString& f : {t->path(), t->memoPath()})
            if (!f.isEmpty())
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        for (const QList<Value>& row : rows)
            t->append(row);
        t->close();
    } catch (const xb::Error& e) {
        TWMetaLog(QStringLiteral("The diagnostic table %1 cannot be written: %2").arg(name, e.message()));
    }
}

/*
 * Finds GoldMine's folders, lists its databases and fits the edition's choices into the
 * framework's start-up and shutdown. MyApplication names the classes to use, checks folders and
 * owns one extra connection. MyConnectionMgr works out the common folder and keeps it in
 * m_cGoldMineCommon, which nHandle and GetMemVars read back through the public oConnection object.
 * Until that property is filled, nHandle has nothing to connect to.
 */
#include "source/aapplic.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/table/session.h"
#include "programs/executesqlselect.h"
#include "programs/gmlogin.h"
#include "programs/readini.h"
#include "programs/sysmain.h"
#include "twcommon/twmessage.h"
#include "twcommon/twregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using xb::Value;

XB_REGISTER_CLASS(MyApplication, "AApplic");
XB_REGISTER_CLASS(MyConnectionMgr, "AApplic");
XB_REGISTER_CLASS(MyErrorMgr, "AApplic");
XB_REGISTER_CLASS(MyUser, "AApplic");

namespace {
// The main program makes these for its roles.
const bool rolesRegistered = [] {
    // Class and library names alternate in pairs. The call runs while the constant is being
    // initialised, so no start-up code has to make it.
    TWSetEditionRoles({QStringLiteral("MyApplication"), QStringLiteral("AApplic"), QStringLiteral("MyErrorMgr"),
                       QStringLiteral("AApplic"), QStringLiteral("MyUser"), QStringLiteral("AApplic")});
    return true;
}();
} // namespace

namespace {

// A stored folder (backslashes, drive letter, any case) as it lies on disk.
QString onDisk(const QString& folder) { return xb::resolvePath(folder.trimmed()); }

// The lookup ignores case, so "license.dbf" also finds LICENSE.DBF on a file system that tells
// them apart.
bool folderHas(const QString& folder, const QString& name)
{
    return !xb::findFileNoCase(onDisk(folder), name).isEmpty();
}

bool isExistingFolder(const QString& folder)
{
    // Blank text is refused on its own below, whatever an empty path resolves to.
    const QString path = onDisk(folder);
    return !folder.trimmed().isEmpty() && QFileInfo(path).isDir();
}

// The drive of a stored Windows path ("C:"), empty for any other path.
QString driveOf(const QString& path)
{
    const QString p = path.trimmed();
    // "c:\data" gives "C:", and a network path such as "\\server\share" gives empty text. Upper
    // case lets two drives be compared directly.
    return p.size() >= 2 && p[1] == u':' && p[0].isLetter() ? p.left(2).toUpper() : QString();
}

// A missing oApp or property gives empty text, so callers can build paths and messages without a
// check of their own.
QString appText(const char* property)
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    const QString name = QString::fromLatin1(property);
    return app && xb::hasProperty(app, name) ? xb::getProperty(app, name).toString() : QString();
}

// The oMessage object is asked when there is one, with false passed beside the question. Otherwise
// the plain message box is shown, and only its answer 6 counts as yes.
bool askYesNo(const QString& question)
{
    if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
        return xb::callMethod(m, u"YesNo", {Value(question), Value(false)}).toBool();
    return TWShowMessageBox(question, QString(), 4 + 32 + 256) == 6;
}

} // namespace

// --- MyApplication ------------------------------------------------------------

MyApplication::MyApplication(QObject* parent) : TWQApplication(parent)
{
    m_cAppName = QStringLiteral("Tarnwell Query for GoldMine\u00AE Business Contact Manager");
    m_cTargetAppName = QStringLiteral("GoldMine\u00AE Business Contact Manager");
    m_cVersion = QStringLiteral("2.40.2285");
    m_lODBC = true;
    // Classes are given as text, a name and its library. Renaming one means changing this text
    // together with its XB_REGISTER_CLASS line.
    m_cConnectionMgrClass = QStringLiteral("MyConnectionMgr");
    m_cConnectionMgrLibrary = QStringLiteral("AApplic");
    m_cDataEngineClass = QStringLiteral("GoldMineDataEngine");
    m_cDataEngineLibrary = QStringLiteral("GoldMine");
    // The edition's report engine repairs reports saved under the old
    // numbered names of the detail tables as it loads them.
    m_cReportEngineClass = QStringLiteral("GoldMineReportEngine");
    m_cReportEngineLibrary = QStringLiteral("GoldMine");
    m_cQueryClass = QStringLiteral("TWQQueryEngine");
    m_cQueryLibrary = QStringLiteral("TWQFramework");
    m_cInvalidTargetAppDirMessage = QStringLiteral("That directory does not contain any GoldMine program files.");
    m_cInvalidCommonDirMessage = QStringLiteral(
        "You cannot select the GoldMine program directory as the location for Tarnwell Query's data files.");
}

// Tries the registry entry for GMW6.exe, then GMW5.exe, then two usual folders, then the sample.
// The result is a suggestion: when no folder holds license.dbf, the registry's path is returned as
// it is, or empty text if there was none.
QString MyApplication::GetDefaultTargetAppDir()
{
    TWRegistry machine{Value(double(xb::reg::HKEY_LOCAL_MACHINE))};
    const QString base = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    QString path = machine.GetKey(Value(base + QStringLiteral("GMW6.exe")), Value(QStringLiteral("Path")), Value(QString()));
    if (path.isEmpty())
        path = machine.GetKey(Value(base + QStringLiteral("GMW5.exe")), Value(QStringLiteral("Path")), Value(QString()));
    // The Path value can list several folders, and the first is used: "C:\GM;C:\GM\Bin" becomes
    // "C:\GM".
    path = path.section(u';', 0, 0);
    if (!path.isEmpty())
        path = folderText(path);
    if (isExistingFolder(path) && folderHas(path, QStringLiteral("license.dbf")))
        return path;
    for (const QString& candidate : {QStringLiteral("c:\\program files\\goldmine\\"),
                                    QStringLiteral("d:\\program files\\goldmine\\")})
        if (folderHas(candidate, QStringLiteral("license.dbf")))
            return candidate;
    // A build's sample installation beside the program's folder.
    const QString sample = QDir::cleanPath(xb::programFolder() + QStringLiteral("../sampledb/GoldMine")) + u'/';
    // The sample is considered only when the registry gave no path, so a registered folder is
    // preferred to it even after failing the check above.
    if (path.isEmpty() && folderHas(sample, QStringLiteral("license.dbf")))
        return sample;
    return path;
}

bool MyApplication::ValidateTargetAppDir(const QString& tcDirectory)
{
    const QString folder = onDisk(folderText(tcDirectory));
    if (tcDirectory.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return std::any_of(files.begin(), files.end(), [](const QString& f) {
        return f.startsWith(QLatin1String("GMW"), Qt::CaseInsensitive) && f.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive);
    });
}

bool MyApplication::ValidateCommonDir(const QString& tcDirectory)
{
    // The program writes its own tables there (Reports.dbf, USERS.DBF):
    // never into GoldMine's program folder or a folder below it.
    if (!tcDirectory.trimmed().isEmpty() && !m_cTargetAppDir.trimmed().isEmpty()) {
        // Both folders are brought to the same absolute form, without a closing slash or ".."
        // parts, so that differently written paths to one folder compare as equal.
        const auto full = [](const QString& f) {
            return QDir::cleanPath(QFileInfo(onDisk(folderText(f))).absoluteFilePath());
        };
        const QString target = full(m_cTargetAppDir), folder = full(tcDirectory);
        // The slash added to the target keeps a neighbour apart: with "C:/GoldMine" as target,
        // "C:/GoldMine/Data" is refused but "C:/GoldMine2" is not.
        if (folder.compare(target, Qt::CaseInsensitive) == 0
            || folder.startsWith(target + u'/', Qt::CaseInsensitive))
            return false;
    }
    // A blank or not yet existing folder passes, as there are no files in it to look at.
    if (!isExistingFolder(tcDirectory))
        return true;
    // Both files must be present for a refusal; one of them alone does not mark the folder as
    // GoldMine's.
    return !(folderHas(tcDirectory, QStringLiteral("users.dbt")) && folderHas(tcDirectory, QStringLiteral("users.mdx")));
}

void MyApplication::SetTargetAppDir(const Value& tcDirectory, const Value& tlNoRegistry)
{
    TWQApplication::SetTargetAppDir(tcDirectory, tlNoRegistry);
    // The open connection belongs to the former folder. Setting the handle to 0 makes the next
    // nHandle call connect again with the folder then in use.
    if (m_nHandle > 0) {
        xb::sql::disconnect(m_nHandle);
        m_nHandle = 0;
    }
}

// The handle has three states: 0 is not tried, positive is open and -1 is failed. A missing
// manager or common folder leaves it at 0, so a later call tries again once they are there. During
// release no new connection is opened.
int MyApplication::nHandle()
{
    if (m_nHandle != 0 || lRelease())
        return m_nHandle;
    QObject* manager = TWPublicObject(QStringLiteral("oConnection"));
    if (!manager || !xb::hasProperty(manager, u"cGoldMineCommon"))
        return m_nHandle;
    const QString common = xb::getProperty(manager, u"cGoldMineCommon").toString();
    if (common.trimmed().isEmpty())
        return m_nHandle;
    using xb::sql::quoteConnectValue;
    // The folder and driver are quoted because a character such as a semicolon would otherwise end
    // the value early. The specifier and the other settings are part of the connect string's own
    // syntax and go in as they stand.
    const QString connect = QStringLiteral("driver=") + quoteConnectValue(xb::getProperty(manager, u"cDriver").toString())
        + u';' + xb::getProperty(manager, u"cDatabaseSpecifier").toString() + u'=' + quoteConnectValue(common) + u';'
        + xb::getProperty(manager, u"cOtherConnectInfo").toString();
    const int handle = xb::sql::connect(connect);
    // A result of 0 is stored as -1 too; kept as 0 it would mean "not tried", and each read would
    // attempt the connection again.
    m_nHandle = handle > 0 ? handle : -1;
    return m_nHandle;
}

void MyApplication::migrateOldRegistryKey()
{
    TWRegistry registry;
    const QString old = oldRegistryKey();
    const xb::ArrayPtr keys = xb::Array::make();
    const int count = registry.EnumerateKeys(Value(old), Value(keys));
    // The old key is deleted at the end of a move, so later starts normally find no subkeys and
    // leave here.
    if (count <= 0)
        return;
    for (int k = 1; k <= count; ++k) {
        const QString sub = keys->at(k).toString();
        if (sub.isEmpty())
            continue;
        const xb::ArrayPtr values = xb::Array::make();
        const int n = registry.EnumerateKeyValues(Value(old + sub), Value(values));
        for (int v = 1; v <= n; ++v) {
            const Value data = values->get(v, 2);
            // Settings are written as text: the number 3 becomes "3", with any fraction cut off,
            // and data that is neither text nor number becomes empty text. Column 1 of the array
            // is the value's name and column 2 its data.
            const QString text = data.isText() ? data.toString()
                : data.isNumeric()             ? QString::number(qint64(data.toDouble()))
                                               : QString();
            registry.SetKey(Value(m_cRegistryKey + sub + u'\\'), values->get(v, 1), Value(text));
        }
        // Each subkey is deleted once its values are written, so the subkeys are dealt with before
        // the old key itself is deleted after the loop.
        registry.DeleteKey(Value(old + sub));
    }
    registry.DeleteKey(Value(old));
}

bool MyApplication::PostInit()
{
    // This must come before settings are read: SaveMetaData below, and whatever the parent's step
    // reads, would otherwise miss the values still under the old key.
    migrateOldRegistryKey();
    // A missing setting counts as N, and any text starting with Y or y turns the option on.
    m_lPersistMetaData = registryText(m_cOptionsKey, QStringLiteral("SaveMetaData"), QStringLiteral("N"))
                             .startsWith(u'Y', Qt::CaseInsensitive);
    const bool ok = TWQApplication::PostInit();
    // After a version change, a GMMeta.dbf in the data folder is removed so that its old content
    // is not used again. A failed parent step leaves the file alone.
    if (ok && m_lNewVersion) {
        const QString copy = xb::findFileNoCase(onDisk(m_cDataDir), QStringLiteral("GMMeta.dbf"));
        if (!copy.isEmpty())
            QFile::remove(copy);
    }
    return ok;
}

bool MyApplication::BeforeLogin()
{
    const bool ok = TWQApplication::BeforeLogin();
    if (ok)
        GetGMLogin();
    return ok;
}

void MyApplication::ReleaseMembers()
{
    if (m_nHandle > 0)
        xb::sql::disconnect(m_nHandle);
    // Back at 0, a second call does not disconnect the same handle again. A negative handle was
    // never open and needs no disconnect.
    m_nHandle = 0;
    TWQApplication::ReleaseMembers();
}

// --- MyConnectionMgr ----------------------------------------------------------

MyConnectionMgr::MyConnectionMgr(QObject* parent) : TWQConnectionMgr(parent)
{
    m_cDataSourceDescription = QStringLiteral("database");
    m_cDriver = QStringLiteral("Microsoft dBase Driver (*.dbf)");
    m_nConnectType = 3;
}

QString MyConnectionMgr::commonFolderFor(const QString& targetAppDir)
{
    // The path must end in a separator, because "GMBase" is joined straight onto it below.
    const QString target = TWQApplication::folderText(targetAppDir);
    QString goldDir;
    const QString gmIni = xb::findFileNoCase(onDisk(target), QStringLiteral("GM.INI"));
    if (!gmIni.isEmpty()) {
        const QString realIni =
            ReadINI(Value(gmIni), Value(QStringLiteral("GoldMine")), Value(QStringLiteral("RealINI")), Value(QString()))
                .toString()
                .trimmed();
        // RealINI is followed one step only. It is a stored Windows path and must be resolved,
        // while gmIni was found on disk already.
        const QString inUse = realIni.isEmpty() ? gmIni : onDisk(realIni);
        goldDir = ReadINI(Value(inUse), Value(QStringLiteral("GoldMine")), Value(QStringLiteral("GoldDir")), Value(QString()))
                      .toString()
                      .trimmed();
    }
    // GoldDir is accepted as soon as the folder exists, while the two fallbacks must also hold
    // SPFiles.dbf. Without a GM.INI the text is blank and is refused here.
    if (isExistingFolder(goldDir))
        return goldDir;
    const QString gmBase = target + QStringLiteral("GMBase");
    if (isExistingFolder(gmBase) && folderHas(gmBase, QStringLiteral("SPFiles.dbf")))
        return gmBase;
    if (folderHas(target, QStringLiteral("SPFiles.dbf")))
        return target;
    return QString();
}

// Each pass finds the common folder, connects, copies the rows and disconnects. A list with rows
// or a failed query ends the loop, while a query that ran but found nothing asks the user for
// another folder. The result tells whether the last query ran, not whether it found rows.
bool MyConnectionMgr::GetDataSources()
{
    xb::DataSession& session = xb::currentSession();
    // The query opens its own work area, so the caller's selection is noted here and put back at
    // the end.
    const int selected = session.selected();
    QList<std::pair<QString, QString>> found;
    // These flags outlive a pass. If the list was empty and the newly chosen folder cannot be
    // connected, emptyList is still true and the question is asked again.
    bool emptyList = false;
    bool lastQueryOk = false;
    bool readAny = false;
    for (;;) {
        // The folder is read afresh on each pass, since LocateTargetAppDir may have changed it.
        const QString target = TWQApplication::folderText(appText("cTargetAppDir"));
        const QString common = commonFolderFor(target);
        bool connected = false;
        if (!common.isEmpty()) {
            m_cGoldMineCommon = common;
            // The list lives in the common folder: a contact-set connection
            // still standing would be asked instead.
            SQLDisconnect();
            connected = SQLConnect(Value(common), Value(true));
        }
        if (connected) {
            emptyList = false;
            lastQueryOk = ExecuteSQLSelect(Value(QStringLiteral("select DIRNAME, DIRPATH from SPFILES")),
                                           Value(QStringLiteral("SPFILES")), Value(m_nHandle));
            // The rows are already in the SPFILES work area, so the connection can go before they
            // are read.
            SQLDisconnect();
            found.clear();
            if (lastQueryOk) {
                if (xb::WorkArea* a = session.findAlias(u"SPFILES")) {
                    a->goTop();
                    while (!a->eof()) {
                        // A null name becomes empty text, which the merging of unnamed rows below
                        // depends on.
                        const Value name = a->value(u"DIRNAME");
                        found.append({name.isNull() ? QString() : name.toString().trimmed(),
                                      a->value(u"DIRPATH").toString().trimmed()});
                        a->skip(1);
                    }
                    a->close();
                }
                readAny = !found.isEmpty();
                emptyList = found.isEmpty();
            } else {
                readAny = false;
                QString reason;
                // The reason is column 3 of the error object's last row; the last driver message
                // is used only when there is no such object or property.
                if (QObject* error = TWPublicObject(QStringLiteral("oError")); error && xb::hasProperty(error, u"aErrorInfo")) {
                    if (const xb::ArrayPtr info = xb::getProperty(error, u"aErrorInfo").toArray(); info && info->cols() >= 3)
                        reason = info->get(info->rows(), 3).toString();
                } else if (!xb::sql::errorRows().isEmpty()) {
                    reason = xb::sql::errorRows().last().odbcMessage;
                }
                m_cErrorMessage = reason;
            }
        }
        if (!emptyList) {
            if (!readAny && m_cErrorMessage.isEmpty())
                m_cErrorMessage = QStringLiteral("The GoldMine SPFILES table could not be located in ") + target
                    + QStringLiteral(" or ") + target + QStringLiteral("GMBase.");
            break;
        }
        const QString question = appText("cAppName")
            + QStringLiteral(" cannot find the list of GoldMine databases. That likely means the specified GoldMine "
                             "directory (")
            + target + QStringLiteral(") is not correct. Would you like to locate the proper GoldMine directory now?");
        QObject* app = TWPublicObject(QStringLiteral("oApp"));
        // The order matters: the folder dialog opens only after a yes, and only a folder accepted
        // there starts another pass.
        if (askYesNo(question) && app && xb::hasMethod(app, u"LocateTargetAppDir")
            && xb::callMethod(app, u"LocateTargetAppDir").toBool())
            continue;
        m_lDisplayError = false;
        break;
    }

    if (readAny) {
        // A stable sort keeps the table's order among names that differ only in case. Empty names
        // come first.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        // GoldMine keeps rows without a name beside the named row of the
        // same folder: that database is listed once, under its name, so
        // that its name is what the lists and the about box show.
        const auto sameFolder = [](const QString& a, const QString& b) {
            return TWQApplication::folderText(a).compare(TWQApplication::folderText(b), Qt::CaseInsensitive) == 0;
        };
        QList<std::pair<QString, QString>> once;
        for (const auto& row : found) {
            // Only unnamed rows are dropped. Rows "", "" and "Sales" for one folder leave just
            // "Sales"; with two unnamed rows alone, the first stays because only an earlier one
            // counts against the other. Comparing addresses works because the list is contiguous
            // and unchanged during the loop.
            const bool listedAlready = row.first.isEmpty() && std::any_of(found.begin(), found.end(), [&](const auto& other) {
                return &other != &row && sameFolder(other.second, row.second)
                       && (!other.first.isEmpty() || &other < &row);
            });
            if (!listedAlready)
                once.append(row);
        }
        found = once;
        // The array counts from 1, with the name in column 1 and the folder in column 2, while
        // found counts from 0. When nothing was read, the earlier array is left as it was.
        m_aDataSources->redimension(int(found.size()), 2);
        for (int r = 1; r <= int(found.size()); ++r) {
            m_aDataSources->set(r, 1, Value(found[r - 1].first));
            m_aDataSources->set(r, 2, Value(found[r - 1].second));
        }
    }
    if (selected >= 1)
        session.select(selected);
    return lastQueryOk;
}

// Covers folders recorded under another computer's drive letter. With "D:\GM\Sales" recorded and
// the common folder on F:, it tries "F:\GM\Sales", but only if contact1.dbf is not found at the
// recorded place. The moved path shares the common folder's drive, so if that attempt fails and
// comes back here, it goes to the parent and not round again.
bool MyConnectionMgr::HandleSQLConnectError(const Value& taError, const Value& tnErrors, const Value& tcDataSource)
{
    const QString source = tcDataSource.toString();
    const QString drive = driveOf(source);
    const QString commonDrive = driveOf(m_cGoldMineCommon);
    if (!drive.isEmpty() && !commonDrive.isEmpty() && drive != commonDrive
        && !folderHas(source, QStringLiteral("contact1.dbf"))) {
        const QString moved = m_cGoldMineCommon.left(2) + source.mid(2);
        if (SQLConnect(Value(moved)))
            return true;
    }
    return TWQConnectionMgr::HandleSQLConnectError(taError, tnErrors, tcDataSource);
}

// --- MyErrorMgr ---------------------------------------------------------------

MyErrorMgr::MyErrorMgr(QObject* parent) : TWQErrorMgr(parent) {}

QString MyErrorMgr::GetMemVars()
{
    QString out = TWQErrorMgr::GetMemVars();
    // An error can be logged before oConnection exists, so the line is added only when the object
    // and its property are there.
    if (QObject* connection = TWPublicObject(QStringLiteral("oConnection")); connection
        && xb::hasProperty(connection, u"cGoldMineCommon"))
        out += QStringLiteral("oConnection.cGoldMineCommon ") + xb::getProperty(connection, u"cGoldMineCommon").toString()
            + u'\r';
    return out;
}

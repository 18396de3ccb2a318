/*
 * Carries the state of a running GoldMine into this program. GetGMLogin asks for folders, user
 * name and version over one link and closes it, and only then switches the data source, reads the
 * groups and offers the login name. The version decides whether credentials are requested, and
 * without them the API part is skipped. GetCurrentGMField opens a link of its own for a single
 * expression and converts the answer by the dictionary field's type. Results stay in shared
 * places: the public objects oConnection and oUser, the cursor GROUPUSERS and the registry.
 */
#include "programs/gmlogin.h"

#include "platform/lang/functions.h"
#include "platform/os/goldmine.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "programs/executesqlselect.h"
#include "programs/gmfunctions.h"
#include "programs/readini.h"
#include "twcommon/twbase.h"
#include "twcommon/twregistry.h"
#include "twcommon/twutility.h"

#include <QFileInfo>
#include <QRegularExpression>

using xb::Value;

namespace {

QObject* publicObject(const char* name) { return TWPublicObject(QString::fromLatin1(name)); }

// A null object or a missing property gives an empty Value, so a publicObject result can be passed
// in unchecked.
Value prop(QObject* o, const char* name)
{
    const QString n = QString::fromLatin1(name);
    return o && xb::hasProperty(o, n) ? xb::getProperty(o, n) : Value();
}

// A failed request and an empty answer look the same here; GetCurrentGMField calls request itself
// because it must tell them apart.
QString ask(xb::GoldMineLink& link, const QString& item) { return link.request(item).value_or(QString()); }

// Each part counts by its leading digits, so "7b" is 7 and "beta" is 0. Trailing zeros are
// dropped: "10.0" becomes the single part 10.
QList<qint64> versionParts(const QString& v)
{
    QList<qint64> parts;
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d+)"));
    for (const QString& p : v.trimmed().split(u'.')) {
        const auto m = digits.match(p);
        // Eighteen digits always fit a qint64, so a longer run is cut instead of overflowing.
        parts << (m.hasMatch() ? m.captured(1).left(18).toLongLong() : 0);
    }
    while (!parts.isEmpty() && parts.last() == 0)
        parts.removeLast();
    return parts;
}

// Must run between loadBde and unloadBde, as every list comes from the API. If the first call
// fails, an existing GROUPUSERS is left as it was.
void fillGroups(xb::GoldMineApi& api)
{
    xb::GoldMineValues groups;
    if (!api.execute(QStringLiteral("GetUsersList"), {}, &groups))
        return;
    xb::DataSession& s = xb::currentSession();
    // The new cursor becomes the current work area, so the caller's selection is kept here and
    // restored at the end.
    const int saved = s.selected();
    if (s.findAlias(u"GROUPUSERS"))
        s.closeAlias(u"GROUPUSERS");
    xb::FieldDef group, user;
    group.name = QStringLiteral("GROUP");
    group.width = 30;
    user.name = QStringLiteral("USER");
    user.width = 10;
    s.createCursor(QStringLiteral("GROUPUSERS"), {group, user}, 0);
    xb::WorkArea& cursor = s.current();
    const int count = groups.value(QStringLiteral("UserGroupsCount")).trimmed().toInt();
    const QStringList pairs = groups.value(QStringLiteral("UserGroupsList")).split(u',');
    // Count and list are separate answers; the loop stops at the shorter, so a count that is too
    // high cannot index past the list.
    for (int i = 0; i < count && i < pairs.size(); ++i) {
        const QString number = pairs[i].section(u':', 0, 0).trimmed();
        // Takes everything after the first colon: "3:Sales:West" gives number 3 and name
        // "Sales:West".
        const QString name = pairs[i].section(u':', 1);
        xb::GoldMineValues members;
        // A group whose members cannot be read is left out, and the others still load.
        if (!api.execute(QStringLiteral("GetGroupUsersList"), {{QStringLiteral("GroupNo"), number}}, &members))
            continue;
        const int users = members.value(QStringLiteral("UserCount")).trimmed().toInt();
        const QStringList names = members.value(QStringLiteral("UserList")).split(u',');
        // One row per membership: a user in two groups has two rows, and a group without members
        // has none.
        for (int u = 0; u < users && u < names.size(); ++u)
            cursor.appendValues({Value(name), Value(names[u].trimmed())});
    }
    cursor.indexOn(QStringLiteral("USER"), QStringLiteral("USER"));
    cursor.indexOn(QStringLiteral("GROUP"), QStringLiteral("GROUP"));
    s.select(saved);
}

// Searches opt1 to opt19 of the user's ini file and stores the first entry that names an existing
// file.
void rememberAddOnFile(const QString& sysDir, const QString& user)
{
    if (sysDir.trimmed().isEmpty() || user.trimmed().isEmpty())
        return;
    const QString folder = xb::resolvePath(sysDir.trimmed());
    const QString ini = xb::findFileNoCase(folder, user.trimmed() + QStringLiteral(".ini"));
    if (ini.isEmpty())
        return;
    for (int i = 1; i <= 19; ++i) {
        const QString entry = ReadINI(Value(ini), Value(QStringLiteral("FileMenu")), Value(QStringLiteral("opt%1").arg(i)),
                                      Value(QString()))
                                  .toString();
        const qsizetype at = entry.indexOf(QLatin1String("/s:"));
        if (!entry.toUpper().contains(QLatin1String("DUZUVOVODIZ.EXE")) || at < 0)
            continue;
        // The path runs from behind "/s:" to the next comma, and quotes are removed: /s:"C:\My
        // Data\a.ini",x gives C:\My Data\a.ini.
        QString file = entry.mid(at + 3).section(u',', 0, 0);
        file.remove(u'"');
        file = file.trimmed();
        // An entry whose file is gone does not end the search. The path is resolved only for this
        // test; the registry gets the text as the entry has it.
        if (file.isEmpty() || !QFileInfo(xb::resolvePath(file)).isFile())
            continue;
        TWRegistry registry;
        registry.SetKey(prop(publicObject("oApp"), "cOptionsKey"), Value(QStringLiteral("DuzuvovOdizFile")), Value(file));
        return;
    }
}

} // namespace

int TWCompareVersions(const QString& a, const QString& b)
{
    const QList<qint64> x = versionParts(a), y = versionParts(b);
    for (int i = 0; i < std::max(x.size(), y.size()); ++i) {
        // Missing parts count as 0, so "5.70" equals "5.70.0". For "5.70.20222" against "10.0" the
        // first parts, 5 and 10, already decide: -1.
        const qint64 p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

void GetGMLogin()
{
    std::shared_ptr<xb::GoldMineApi> api = xb::goldMineApi();
    bool useApi = api && api->available();
    std::unique_ptr<xb::GoldMineLink> link = xb::makeGoldMineLink();
    if (!link || !link->open())
        return;
    const QString contactDir = ask(*link, QStringLiteral("&CommonDir"));
    const QString user = ask(*link, QStringLiteral("&UserName"));
    const QString sysDir = ask(*link, QStringLiteral("&SysDir"));
    const QString goldDir = ask(*link, QStringLiteral("&GoldDir"));
    const QString version = ask(*link, QStringLiteral("&Version"));
    QString credentials;
    // A blank version counts as too old, while 5.70.20222 itself is enough.
    if (!version.trimmed().isEmpty() && TWCompareVersions(version, QStringLiteral("5.70.20222")) >= 0)
        credentials = ask(*link, QStringLiteral("[GetLoginCredentials]"));
    else
        useApi = false;
    link->close();

    QObject* connection = publicObject("oConnection");
    bool selected = false;
    // Stays false without a contact folder or a connection object, and then no login name is
    // offered below either.
    if (!contactDir.trimmed().isEmpty() && connection)
        selected = xb::callMethod(connection, u"SelectDataSource", {Value(contactDir), Value(true)}).toBool();

    if (useApi) {
        const QString password = prop(connection, "cPassword").toString();
        if (!password.isEmpty())
            api->setSqlUserPass(prop(connection, "cUserID").toString(), password);
        // Only a successful load is paired with unloadBde, and the groups are read in between.
        if (api->loadBde(sysDir, goldDir, contactDir, QStringLiteral("*DDE_LOGIN_CREDENTIALS*"), credentials)) {
            fillGroups(*api);
            api->unloadBde();
        }
    }

    // GoldMine's user name is only offered as the login name: the login
    // still asks for this program's password.
    QObject* users = publicObject("oUser");
    if (selected && !user.trimmed().isEmpty() && users && xb::hasMethod(users, u"IsValidUser")
        && xb::callMethod(users, u"IsValidUser", {Value(user.trimmed())}).toBool() && xb::hasProperty(users, u"cAutoUserName"))
        xb::setProperty(users, u"cAutoUserName", Value(user.trimmed()));

    rememberAddOnFile(sysDir, user);
}

Value GetCurrentGMField(const QString& tcField)
{
    const QString dotted = QString(tcField).replace(QLatin1String("->"), QLatin1String(".")).trimmed();
    const QString table = dotted.section(u'.', 0, 0), column = dotted.section(u'.', 1);
    // Both names are pasted into a quoted expression, so only plain names pass. "a.b.c" is refused
    // because its column would be "b.c".
    if (!TWIsPlainName(table) || !TWIsPlainName(column))
        return Value::null();
    std::unique_ptr<xb::GoldMineLink> link = xb::makeGoldMineLink();
    if (!link || !link->open())
        return Value::null();
    std::optional<QString> answer = link->request(QStringLiteral("[Expr(\"%1->%2\")]").arg(table, column));
    link->close();
    // Null means that no answer came; an empty field is an answer and goes on to the conversion.
    if (!answer)
        return Value::null();
    QString text = *answer;
    text.remove(QChar(0));
    const Value item = TWDictionaryField(dotted);
    if (QObject* field = item.toObject()) {
        TWUtility utility;
        return utility.StringToDataType(Value(text), prop(field, "cFieldType"));
    }
    return Value(text);
}

namespace {

// The constant exists for its initialiser, which registers the function during static
// initialisation.
const bool registered = [] {
    xb::lang::registerFunction(QStringLiteral("GETCURRENTGMFIELD"), 1, 1, [](xb::lang::Env&, const xb::lang::Args& a) {
        return GetCurrentGMField(a.has(0) ? a[0].toString() : QString());
    });
    return true;
}();

} // namespace

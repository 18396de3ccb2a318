/*
 * Fills the users collection from the table open under the alias _USERS and carries one extra
 * right, the ADVANCED column, between that table, the user objects and the current user. After the
 * base fill, an empty table gains one administrative user, while a table that has users but no
 * supervisor is only reported in the log. A last pass logs rows that no user object matches. The
 * work area is looked up in the current session, so the session that holds the table must be
 * current when these methods run. The two key functions at the top stand apart and read their
 * values from settings.
 */
#include "twqueryframework/twquser.h"

#include "libs/twapplic.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

using xb::Value;

XB_REGISTER_CLASS(TWQUserObject, "TWQFramework");
XB_REGISTER_CLASS(TWQUser, "TWQFramework");

namespace {

// The asker lives in a local static so that it is built on first use, whichever of the setter and
// the fill comes first.
TWQUser::PasswordAsker& asker()
{
    static TWQUser::PasswordAsker a;
    return a;
}

// Gives null when the current session has no such alias; each caller tests for that before it
// touches the table.
xb::WorkArea* openUsersArea()
{
    return xb::currentSession().findAlias(u"_USERS");
}

} // namespace

QString TWQMailPasswordKey()
{
    return TWCipherKey(QStringLiteral("MailPasswordKey"), QStringLiteral("CopperFinch"));
}

QString TWQDataSourcePasswordKey()
{
    return TWCipherKey(QStringLiteral("DataSourcePasswordKey"), QStringLiteral("tidewater"));
}

TWQUser::TWQUser(QObject* parent) : TWUser(parent)
{
    m_nLoginMethod = 4;
    m_cSecurityTable.clear();
    m_cSecurityTag.clear();
    m_cAutoUserName = builtInUserName();
    // createBuiltInUser depends on AddItem giving an object of this class: its cast fails on
    // another class, and the fill then returns false.
    m_cItemClass = QStringLiteral("TWQUserObject");
    m_cItemLibrary = QStringLiteral("TWQFramework");
    m_cLoginFormClass = QStringLiteral("TWQLoginFormDataSource");
    m_cLoginFormLibrary = QStringLiteral("TWQFramework");
}

void TWQUser::setInitialPasswordAsker(PasswordAsker a)
{
    asker() = std::move(a);
}

QList<xb::FieldDef> TWQUser::userTableFields() const
{
    QList<xb::FieldDef> fields = TWUser::userTableFields();
    // A table made without this column still works, because the methods below look the column up
    // before they read or write it.
    fields.append(xb::FieldDef(QStringLiteral("ADVANCED"), 'L', 1));
    return fields;
}

void TWQUser::GetCustomUserProperties(const Value& toUserObject)
{
    QObject* u = toUserObject.toObject();
    // A supervisor counts as advanced whatever the user object says, so m_lSupervisor must already
    // be set for this user when the method runs.
    m_lAdvanced = m_lSupervisor || (u && xb::hasProperty(u, u"lAdvanced") && xb::getProperty(u, u"lAdvanced").toBool());
}

void TWQUser::SetCustomUserObjectProperties(const Value& toUserObject)
{
    QObject* u = toUserObject.toObject();
    xb::WorkArea* a = openUsersArea();
    if (!u || !a || !xb::hasProperty(u, u"lAdvanced"))
        return;
    // The column test comes first, so a table without ADVANCED, or an area at its end, gives false
    // instead of a read that has no field or row.
    const bool advanced = a->table()->fieldIndex(u"ADVANCED") >= 0 && !a->eof() && a->value(u"ADVANCED").toBool();
    xb::setProperty(u, u"lAdvanced", Value(advanced));
}

void TWQUser::SaveCustomUserObjectProperties(const Value& toUserObject)
{
    QObject* u = toUserObject.toObject();
    xb::WorkArea* a = openUsersArea();
    // Writes to the area's current record, which must already be the row of this user.
    if (u && a && a->table()->fieldIndex(u"ADVANCED") >= 0 && xb::hasProperty(u, u"lAdvanced"))
        a->replace(u"ADVANCED", xb::getProperty(u, u"lAdvanced"));
}

bool TWQUser::FillCollection()
{
    if (!TWUser::FillCollection())
        return false;
    bool ok = true;
    bool anySupervisor = false;
    // Items are numbered from 1, and the loop ends at the first supervisor found.
    for (int i = 1; i <= Count() && !anySupervisor; ++i)
        if (auto* u = item<TWUserObject>(i))
            anySupervisor = u->m_lSupervisor;
    if (!anySupervisor) {
        if (Count() == 0)
            ok = createBuiltInUser();
        else
            // Promoting a user of the built-in name (or any other) would hand
            // full rights to whoever set that row up.
            TWLogNotice(QStringLiteral("TWQUser.FillCollection"),
                        QStringLiteral("The users table has no supervisor; no user has been made one. Mark a "
                                       "supervisor in the users table."));
    }
    // Runs even if the built-in user could not be made; its findings go to the log and do not
    // alter the result.
    sweepUsersTable();
    return ok;
}

bool TWQUser::createBuiltInUser()
{
    // The setting wins; the asker is called only when the setting is blank and there is a display
    // to ask on.
    QString password = TWCipherKey(initialPasswordSetting(), QString()).trimmed();
    if (password.isEmpty() && asker() && !isHeadless())
        password = asker()().trimmed();
    if (password.isEmpty()) {
        m_cErrorMessage = QStringLiteral("The users table has no users and no initial administrator password is set. "
                                         "Set the value %1 under the installation's settings key "
                                         "(HKEY_LOCAL_MACHINE\\Software\\Tarnwell Systems Group Inc.\\Settings) "
                                         "and start the program again.")
                              .arg(initialPasswordSetting());
        TWLogNotice(QStringLiteral("TWQUser.FillCollection"), m_cErrorMessage);
        return false;
    }
    auto* u = qobject_cast<TWQUserObject*>(AddItem(Value(builtInUserName())).toObject());
    if (!u)
        return false;
    // Cut to ten characters and put in capitals, the form the password boxes also produce:
    // "sunflower-seed" becomes "SUNFLOWER-".
    u->m_cPassword = password.left(10).toUpper();
    u->m_cFirstName = QStringLiteral("Administrative");
    u->m_cLastName = QStringLiteral("User");
    u->m_lSupervisor = true;
    u->m_lAdvanced = true;
    return SaveItem(Value(builtInUserName()));
}

void TWQUser::sweepUsersTable()
{
    xb::WorkArea* a = openUsersArea();
    if (!a)
        return;
    const xb::TablePtr t = a->table();
    QStringList unmatched;
    // Goes by record number from 1 to the record count, so neither the index order nor the area's
    // current row matters to the check.
    for (int recno = 1; recno <= t->recordCount(); ++recno) {
        if (t->isDeleted(recno))
            continue;
        const QString name = t->value(recno, u"USERNAME").toString().trimmed();
        if (!user(name))
            unmatched.append(name.isEmpty() ? QStringLiteral("(record %1, no user name)").arg(recno) : name);
    }
    // A row that cannot be matched is kept: deleting it could lose a user
    // whose name the program merely reads differently.
    if (!unmatched.isEmpty())
        TWLogNotice(QStringLiteral("TWQUser.FillCollection"),
                    QStringLiteral("Rows of the users table that match no user were left as they are: ")
                        + unmatched.join(QStringLiteral(", ")));
}

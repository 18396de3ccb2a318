/*
 * Loads the users table into a collection of user objects, logs one of them in and answers what
 * that user may access. Init settles the file paths, FillCollection reads and decrypts the
 * records, and Login then looks only at the collection, so it must be filled first. Login leaves
 * the supervisor flag and user id that CheckAccess works with. The tables are shared through the
 * session aliases _USERS and _SECURITY, which OpenUserTables opens on demand and ReleaseMembers
 * closes. Failures are mostly reported as a false result with the text in m_cErrorMessage.
 */
#include "libs/twuser.h"

#include "platform/runtime/error.h"
#include "platform/runtime/cp1252.h"

#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <atomic>

using xb::Value;

XB_REGISTER_CLASS(TWUserObject, "TWApplic");
XB_REGISTER_CLASS(TWUser, "TWApplic");

namespace {

// One setting for the whole process. Once setHeadless has stored 0 or 1, the display is no longer
// looked at.
std::atomic<int> headlessMode{-1}; // -1: decided by the display

// Strips the end only, so blanks at the start of a decrypted password survive.
QString rtrim(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The result has exactly the given width: at width 10, "ANN" gets seven blanks and a name of 12
// characters loses its last two. The cipher key depends on this.
QString padTo(const QString& s, int width)
{
    return s.size() >= width ? s.left(width) : s.leftJustified(width, u' ');
}

int fieldWidth(const xb::TablePtr& t, QStringView name, int fallback)
{
    const int i = t->fieldIndex(name);
    return i < 0 ? fallback : t->fields()[i].width;
}

// A blank file name stays empty, which later means "no such table". "users.dbf" under "/app"
// becomes "/app/users.dbf"; an absolute name ignores the folder, and without a folder the current
// directory counts.
QString fullPathUnder(const QString& folder, const QString& file)
{
    if (file.trimmed().isEmpty())
        return QString();
    const QString f = file.trimmed();
    if (QDir::isAbsolutePath(f) || folder.isEmpty())
        return QFileInfo(f).absoluteFilePath();
    return xb::withTrailingSlash(folder) + f;
}

} // namespace

TWUser::TWUser(QObject* parent) : TWCollectionOneClass(parent)
{
    // These must match the name and library under which TWUserObject is registered above.
    m_cItemClass = QStringLiteral("TWUserObject");
    m_cItemLibrary = QStringLiteral("TWApplic");
}

void TWUser::setHeadless(bool headless)
{
    headlessMode = headless ? 1 : 0;
}

bool TWUser::isHeadless()
{
    if (headlessMode >= 0)
        return headlessMode == 1;
    const QString platform = QGuiApplication::platformName();
    // Without a QGuiApplication there can be no window at all, so a plain console program counts
    // as headless too.
    return !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || platform == u"offscreen"
           || platform == u"minimal";
}

void TWUser::Init(const Value& tcIniFile, const Value& tcAppDir)
{
    TWCollectionOneClass::Init();
    // The number -1 asks for the base set-up alone: the INI file and both table paths stay as they
    // are.
    if (tcIniFile.isNumeric() && tcIniFile.toDouble() == -1)
        return;
    if (tcIniFile.isText() && !tcIniFile.toString().trimmed().isEmpty())
        m_cIniFile = QFileInfo(tcIniFile.toString().trimmed()).absoluteFilePath();
    const QString folder = tcAppDir.isText() ? tcAppDir.toString().trimmed() : QString();
    // Both paths are resolved once, from the values they hold now. A name assigned after Init is
    // used as it stands.
    m_cUserTable = fullPathUnder(folder, m_cUserTable);
    m_cSecurityTable = fullPathUnder(folder, m_cSecurityTable);
}

// Gives null for a blank name, an unknown one, or an item that is not a TWUserObject, so callers
// test the result.
TWUserObject* TWUser::user(const QString& name)
{
    if (name.trimmed().isEmpty())
        return nullptr;
    return qobject_cast<TWUserObject*>(Item(Value(name)).toObject());
}

Value TWUser::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    const Value made = TWCollectionOneClass::AddItem(tuFirst, tuSecond, tuThird);
    // The key doubles as the user name, but only where the new item has an empty cUserName; a name
    // it already carries is kept. Going through properties lets this work for item classes other
    // than TWUserObject.
    if (QObject* o = made.toObject(); o && tuFirst.isText() && xb::hasProperty(o, u"cUserName")
                                      && xb::getProperty(o, u"cUserName").toString().isEmpty())
        xb::setProperty(o, u"cUserName", Value(tuFirst.toString()));
    return made;
}

void TWUser::GetUserFromINI()
{
    if (m_cIniFile.isEmpty() || !QFileInfo(m_cIniFile).isFile())
        return;
    // The INI file holds the name of an environment variable, not of the user; without an entry,
    // USER is read. A variable that is not set leaves m_cUserName empty, while a missing INI file
    // leaves it unchanged.
    const QString variable = xb::ini::read(m_cIniFile, QStringLiteral("User"), QStringLiteral("EnvVariable"),
                                           QStringLiteral("USER"));
    if (!variable.trimmed().isEmpty())
        m_cUserName = qEnvironmentVariable(variable.trimmed().toLocal8Bit().constData()).trimmed().toUpper();
}

void TWUser::GetUserFromWindows()
{
    TWUtility utility;
    const QString name = utility.GetUserFromWindows();
    if (!name.isEmpty())
        m_cUserName = name;
}

// The result tells whether the dialog could be run, not whether someone logged in. A cancelled
// dialog gives true with an empty name; false comes with the reason in m_cErrorMessage.
bool TWUser::loginDialog(QString* name)
{
    if (isHeadless()) {
        m_cErrorMessage = QStringLiteral("The login dialog cannot be shown without a display: give the user name "
                                         "and password as the start-up parameters USER and PASSWORD.");
        return false;
    }
    const xb::ObjectRef dialog = xb::createObject(m_cLoginFormClass, m_cLoginFormLibrary);
    if (!dialog) {
        m_cErrorMessage = QStringLiteral("The login dialog %1 is not available.").arg(m_cLoginFormClass);
        return false;
    }
    // The lines below read the outcome, so Show must not return before the user has finished with
    // the dialog.
    xb::tryCallMethod(dialog.get(), u"Show", {Value(1)});
    // A dialog that was released (Cancel, the close box) yields no name; a
    // valid login only hides it.
    const bool released = !dialog || (xb::hasProperty(dialog.get(), u"lRelease")
                                      && xb::getProperty(dialog.get(), u"lRelease").toBool());
    if (!released && xb::hasProperty(dialog.get(), u"cUserName"))
        *name = xb::getProperty(dialog.get(), u"cUserName").toString().trimmed();
    // Released only after the name has been read, and only when the dialog did not release itself.
    if (dialog && !released && xb::hasMethod(dialog.get(), u"Release"))
        xb::callMethod(dialog.get(), u"Release");
    return true;
}

bool TWUser::Login(const Value& tcUserName, const Value& tcPassword)
{
    const QString givenName = tcUserName.isText() ? tcUserName.toString().trimmed() : QString();
    const QString givenPassword = tcPassword.isText() ? tcPassword.toString() : QString();
    // Set when the dialog could not be run. It keeps the default user from stepping in and keeps
    // loginDialog's message from being replaced.
    bool dialogRefused = false;
    // A given name is checked with its password here and skips the login method. The methods in
    // the other branch supply a name only; of these, the dialog checks the password itself.
    if (!givenName.isEmpty()) {
        if (ValidateLogin(Value(givenName), Value(givenPassword)))
            m_cUserName = givenName.toUpper();
        else if (!m_cTableError.isEmpty())
            m_cErrorMessage = m_cTableError; // no user could be checked: say why
        else
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_INVALID_LOGIN"),
                                              QStringLiteral("The user name or password is not valid."));
    } else {
        switch (m_nLoginMethod) {
        case 1: GetUserFromINI(); break;
        case 2: GetUserFromWindows(); break;
        case 3: m_cUserName = m_cAutoUserName; break;
        case 4: {
            QString name;
            if (loginDialog(&name))
                m_cUserName = name.toUpper();
            else
                dialogRefused = true;
            break;
        }
        default: break;
        }
    }
    if (m_cUserName.isEmpty() && !m_lUseSecurity && !dialogRefused)
        m_cUserName = m_cDefaultUser;
    if (m_cUserName.isEmpty()) {
        if (!m_cTableError.isEmpty())
            m_cErrorMessage = m_cTableError;
        else if (m_nLoginMethod != 4 && !dialogRefused)
            m_cErrorMessage = TWLocalizedText(QStringLiteral("MSG_USER_NO_USER_SPECIFIED"),
                                              QStringLiteral("No user name has been given."));
        return false;
    }
    // Wherever the name came from, it must be in the collection. Without security an unknown name
    // is exchanged for the default user, who has to be in the collection as well.
    bool valid = IsValidUser(Value(m_cUserName));
    if (!valid && !m_lUseSecurity) {
        m_cUserName = m_cDefaultUser;
        valid = IsValidUser(Value(m_cUserName));
    }
    if (!valid) {
        // The message needs the rejected name, so it is built before m_cUserName is cleared.
        m_cErrorMessage = TWLocalizedText(QStringLiteral("MSG_USER_USER_NOT_FOUND"),
                                          QStringLiteral("The user <Insert1> cannot be found."))
                              .replace(QStringLiteral("<Insert1>"), m_cUserName);
        m_cUserName.clear();
        return false;
    }
    // Cannot be null: IsValidUser has just found the same name through user().
    TWUserObject* u = user(m_cUserName);
    m_lSupervisor = u->m_lSupervisor;
    m_iUserID = u->m_iUserID;
    GetCustomUserProperties(Value(xb::ObjectRef(u)));
    return true;
}

bool TWUser::IsValidUser(const Value& tcUserName)
{
    return tcUserName.isText() && user(tcUserName.toString()) != nullptr;
}

bool TWUser::ValidateLogin(const Value& tcUserName, const Value& tcPassword)
{
    if (!tcUserName.isText())
        return false;
    TWUserObject* u = user(tcUserName.toString());
    const QString password = tcPassword.isText() ? tcPassword.toString() : QString();
    // Case does not count: "Secret" matches "SECRET". Blanks do, since nothing is trimmed here;
    // the login form trims before it calls. A password that is not text is compared as an empty
    // one.
    return u && u->m_cPassword.toUpper() == password.toUpper();
}

// Can be called before each use of the tables: if the aliases needed are already open, it returns
// at once. The security table takes part only when one is named. m_lCanEditUsers ends up equal to
// the result.
bool TWUser::OpenUserTables()
{
    xb::DataSession& session = xb::currentSession();
    const bool withSecurity = !m_cSecurityTable.trimmed().isEmpty();
    if (session.findAlias(u"_USERS") && (!withSecurity || session.findAlias(u"_SECURITY"))) {
        m_lCanEditUsers = true;
        return true;
    }
    bool ok = true;
    const QString badTable = TWLocalizedText(QStringLiteral("MSG_USER_BAD_USER_TABLE"),
                                             QStringLiteral("The users table cannot be found."));
    if (m_cUserTable.trimmed().isEmpty() || m_cUserTag.trimmed().isEmpty() || !QFileInfo(m_cUserTable).isFile()) {
        m_cErrorMessage = badTable
                          + (m_cUserTable.trimmed().isEmpty() ? QString()
                                                              : u' ' + m_cUserTable + QStringLiteral(" does not exist."));
        ok = false;
    } else if (withSecurity && (m_cSecurityTag.trimmed().isEmpty() || !QFileInfo(m_cSecurityTable).isFile())) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("MSG_USER_BAD_SECURITY_TABLE"),
                                          QStringLiteral("The security table cannot be found."));
        ok = false;
    }
    if (ok) {
        xb::SelectScope keep;
        try {
            // Each table is opened only if its alias is missing, so a session that already holds
            // one of them just gets the other.
            if (!session.findAlias(u"_USERS")) {
                m_usersArea = session.use(m_cUserTable, QStringLiteral("_USERS"), 0, xb::OpenMode::Shared);
                xb::WorkArea& a = session.area(m_usersArea);
                if (a.table()->fieldIndex(u"USERNAME") < 0)
                    throw xb::Error(xb::err::DataTypeMismatch, QStringLiteral("USERNAME"),
                                    QStringLiteral("It has no USERNAME column."));
                // Another program's users table (GoldMine's keeps no
                // passwords of ours) would let every user in without one.
                if (a.table()->fieldIndex(u"PASSWORD") < 0)
                    throw xb::Error(xb::err::DataTypeMismatch, QStringLiteral("PASSWORD"),
                                    QStringLiteral("It has no PASSWORD column, so it is not a users table of this "
                                                   "program."));
                // Comes after the column checks because the index key reads USERNAME.
                a.indexOn(QStringLiteral("UPPER(USERNAME)"), m_cUserTag);
            }
            if (withSecurity && !session.findAlias(u"_SECURITY")) {
                m_securityArea = session.use(m_cSecurityTable, QStringLiteral("_SECURITY"), 0, xb::OpenMode::Shared);
            }
        } catch (const xb::Error& e) {
            m_cErrorMessage = badTable + u' ' + m_cUserTable + QStringLiteral(": ") + e.message();
            // A users table that failed a column check must not stay open, or the alias test at
            // the top would accept it on the next call.
            if (xb::WorkArea* a = session.findAlias(u"_USERS"))
                session.closeArea(a->number());
            ok = false;
        }
    }
    m_lCanEditUsers = ok;
    return ok;
}

QList<xb::FieldDef> TWUser::userTableFields() const
{
    // The widths also shape the cipher: SaveItem pads the name to the USERNAME width for the key
    // and the password to the PASSWORD width. For an existing table it takes the widths from the
    // table itself.
    return {xb::FieldDef(QStringLiteral("USERNAME"), 'C', 10), xb::FieldDef(QStringLiteral("FIRSTNAME"), 'C', 15),
            xb::FieldDef(QStringLiteral("LASTNAME"), 'C', 25),  xb::FieldDef(QStringLiteral("PASSWORD"), 'C', 20),
            xb::FieldDef(QStringLiteral("SUPERVISOR"), 'L', 1), xb::FieldDef(QStringLiteral("ID"), 'N', 10)};
}

bool TWUser::CreateUserTable()
{
    if (m_cUserTable.trimmed().isEmpty())
        return false;
    // An existing file counts as success and is left untouched, permissions included.
    if (QFileInfo::exists(m_cUserTable))
        return true;
    if (!xb::captureError(m_cErrorMessage, [&] {
            // Only creates the file. It is closed again at once, and OpenUserTables later opens it
            // under its alias.
            xb::TablePtr t = xb::Table::create(m_cUserTable, userTableFields());
            t->close();
        }))
        return false;
    // The enciphered passwords are for the program's users, not the machine's.
    return QFile::setPermissions(m_cUserTable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                   | QFile::WriteGroup);
}

// Rebuilds the collection from the table. If the table cannot be opened, the old items stay, and
// m_cTableError keeps the reason so that Login can show it instead of a plain "not valid".
bool TWUser::FillCollection()
{
    m_cTableError.clear();
    if (!OpenUserTables()) {
        m_cTableError = m_cErrorMessage;
        return false;
    }
    Clear();
    xb::DataSession& session = xb::currentSession();
    xb::WorkArea* area = session.findAlias(u"_USERS");
    xb::SelectScope keep;
    session.select(area->number());
    const QString order = area->order();
    const xb::TablePtr t = area->table();
    t->refresh();
    const int nameWidth = fieldWidth(t, u"USERNAME", 10);
    // An ID column of another type is ignored, and every user then gets the id 0.
    const bool hasId = t->fieldIndex(u"ID") >= 0 && QStringLiteral("NFIBY").contains(QChar::fromLatin1(t->fields()[t->fieldIndex(u"ID")].type));
    auto text = [&](int recno, QStringView f) {
        return t->fieldIndex(f) < 0 ? QString() : t->value(recno, f).toString();
    };
    for (int recno = 1; recno <= t->recordCount(); ++recno) {
        if (t->isDeleted(recno))
            continue;
        // The padded name is the key the password was encrypted with: "ANN" in a column of 10 is
        // "ANN" and seven blanks. Decrypting with the trimmed name would use a different key from
        // the one in SaveItem.
        const QString stored = padTo(rtrim(text(recno, u"USERNAME")), nameWidth);
        const QString name = stored.trimmed();
        // Of several records with the same name, the first that is not deleted wins.
        if (name.isEmpty() || user(name))
            continue;
        auto* u = qobject_cast<TWUserObject*>(AddItem(Value(name)).toObject());
        if (!u)
            continue;
        u->m_cUserName = name.toUpper();
        // rtrim takes off the blanks that SaveItem added before encrypting. Blanks typed at the
        // end of a password are therefore lost as well.
        u->m_cPassword = rtrim(TWDecrypt(TWStoredCipher(t, recno, u"PASSWORD"), stored));
        u->m_cLastName = text(recno, u"LASTNAME").trimmed();
        u->m_cFirstName = text(recno, u"FIRSTNAME").trimmed();
        u->m_lSupervisor = t->fieldIndex(u"SUPERVISOR") >= 0 && t->value(recno, u"SUPERVISOR").toBool();
        u->m_iUserID = hasId ? int(t->value(recno, u"ID").toDouble()) : 0;
        // Puts the work area on this user's record, so that the hook below can read further
        // columns from it.
        area->go(recno);
        SetCustomUserObjectProperties(Value(xb::ObjectRef(u)));
    }
    area->setOrder(order);
    return true;
}

// Writes one user of the collection back, into the record with the same name or into a new one.
// The user must already be in the collection.
bool TWUser::SaveItem(const Value& tcUserName)
{
    TWUserObject* u = tcUserName.isText() ? user(tcUserName.toString()) : nullptr;
    if (!u || !OpenUserTables())
        return false;
    xb::DataSession& session = xb::currentSession();
    xb::WorkArea* area = session.findAlias(u"_USERS");
    xb::SelectScope keep;
    session.select(area->number());
    const xb::TablePtr t = area->table();
    t->refresh();
    const QString padded = padTo(u->m_cUserName.trimmed().toUpper(), fieldWidth(t, u"USERNAME", 10));
    // Mirrors FillCollection: the same padded name as key, and the password filled with blanks to
    // the column width. Change the two together, or stored passwords no longer decrypt.
    const QString cipher = TWEncrypt(padTo(u->m_cPassword, fieldWidth(t, u"PASSWORD", 20)), padded);
    const bool hasId = t->fieldIndex(u"ID") >= 0;
    int found = 0;
    int highest = 0;
    // Runs to the end even after a match, because the highest id is needed from all records not
    // deleted. With ids 3, 7 and 5 a new user gets 8.
    for (int recno = 1; recno <= t->recordCount(); ++recno) {
        if (t->isDeleted(recno))
            continue;
        if (hasId)
            highest = qMax(highest, int(t->value(recno, u"ID").toDouble()));
        if (!found && rtrim(t->value(recno, u"USERNAME").toString()) == rtrim(padded))
            found = recno;
    }
    if (!xb::captureError(m_cErrorMessage, [&] {
            if (!found) {
                // Only a new record whose user has no id yet is numbered. This must come before
                // the list of values below, which copies the id.
                if (u->m_iUserID == 0 && hasId)
                    u->m_iUserID = highest + 1;
                area->appendBlank();
                area->replace(u"USERNAME", Value(padded));
            } else {
                area->go(found);
            }
            // An older table may lack a column; what it has is written.
            const std::pair<const char16_t*, Value> values[] = {{u"FIRSTNAME", Value(u->m_cFirstName)},
                                                                {u"LASTNAME", Value(u->m_cLastName)},
                                                                {u"SUPERVISOR", Value(u->m_lSupervisor)},
                                                                {u"ID", Value(double(u->m_iUserID))}};
            for (const auto& [column, value] : values)
                if (t->fieldIndex(column) >= 0)
                    area->replace(column, value);
            // Works on the current record, whether just appended or found. The cipher goes through
            // TWStoreCipher, the counterpart of the TWStoredCipher that FillCollection reads with.
            TWStoreCipher(t, area->recNo(), u"PASSWORD", cipher);
            // Runs while the work area is on the user's record. An error raised in the hook makes
            // SaveItem fail like one in the columns above.
            SaveCustomUserObjectProperties(Value(xb::ObjectRef(u)));
        }))
        return false;
    return true;
}

// Gives the ACCESS text of the first record that fits the user, type and object, or an empty
// string when none fits or the table cannot be used. The user is the one Login has set.
QString TWUser::CheckAccess(const Value& tcObject, const Value& tcType)
{
    const QString type = tcType.isText() && !tcType.toString().isEmpty() ? tcType.toString().toUpper()
                                                                          : QStringLiteral("M");
    // Supervisors, and programs that name no security table, get "F" without any table being
    // opened.
    if (m_lSupervisor || m_cSecurityTable.trimmed().isEmpty())
        return QStringLiteral("F");
    if (!OpenUserTables())
        return QString();
    xb::WorkArea* area = xb::currentSession().findAlias(u"_SECURITY");
    if (!area)
        return QString();
    const xb::TablePtr t = area->table();
    t->refresh();
    if (t->fieldIndex(u"OBJECT") < 0 || t->fieldIndex(u"ACCESS") < 0)
        return QString();
    const QString object = tcObject.isText() ? tcObject.toString().trimmed().toUpper() : QString();
    for (int recno = 1; recno <= t->recordCount(); ++recno) {
        if (t->isDeleted(recno))
            continue;
        // The user and type filters apply only if their columns exist. A table without USERID
        // gives the same answer for every user who is not a supervisor.
        if (t->fieldIndex(u"USERID") >= 0 && int(t->value(recno, u"USERID").toDouble()) != m_iUserID)
            continue;
        if (t->fieldIndex(u"OBJTYPE") >= 0 && t->value(recno, u"OBJTYPE").toString().trimmed().toUpper() != type)
            continue;
        if (t->value(recno, u"OBJECT").toString().trimmed().toUpper() == object)
            return t->value(recno, u"ACCESS").toString().trimmed();
    }
    return QString();
}

void TWUser::ReleaseMembers()
{
    // Closed by alias, not by the stored area numbers: OpenUserTables may have found the tables
    // already open and then never set those numbers.
    xb::DataSession& session = xb::currentSession();
    for (const char16_t* alias : {u"_USERS", u"_SECURITY"})
        if (xb::WorkArea* a = session.findAlias(alias))
            session.closeArea(a->number());
    TWCollectionOneClass::ReleaseMembers();
}

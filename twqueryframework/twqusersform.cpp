/*
 * Provides the form that maintains the users table and the dialog in which users change their own
 * password. The users form opens the table twice in its own data session: USERS holds the row
 * being edited, and DUPES serves the list and the search for duplicate names. Choosing a name
 * moves USERS and refreshes the controls; saving passes through PreSave, which checks the row and
 * enciphers the password, and PostSave, which reloads oUser and the list. The dialog finds its row
 * once in a private session and goes back to it by record number. Both use the same two password
 * helpers, whose key is the user name.
 */
#include "twqueryframework/twqusersform.h"

#include "platform/runtime/cp1252.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twbase.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using xb::Value;

TW_REGISTER_FORM(TWQUsersForm, "TWQFramework");
TW_REGISTER_FORM_FILE(Users, TWQUsersForm, "TWQFramework");
TW_REGISTER_FORM(TWQChangePasswordForm, "TWQFramework");
TW_REGISTER_FORM_FILE(TWChgPw, TWQChangePasswordForm, "TWQFramework");

namespace {

QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

void showError(const QString& text)
{
    TWShowMessageBox(text, TWMainWindowCaption(), 16);
}

// The users table as oUser names it, made a full path in the data folder.
QString usersTablePath()
{
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    QString file = users ? xb::getProperty(users, u"cUserTable").toString().trimmed() : QString();
    // Covers both a missing oUser and a blank property.
    if (file.isEmpty())
        file = QStringLiteral("USERS.DBF");
    // Only a relative name is put under the data folder: USERS.DBF with a data folder of
    // D:\app\data gives D:/app/data/USERS.DBF. A full path is kept, and without a data folder
    // resolvePath alone decides.
    if (QFileInfo(file).isRelative()) {
        QObject* app = TWPublicObject(QStringLiteral("oApp"));
        const QString dataDir = app ? xb::getProperty(app, u"cDataDir").toString() : QString();
        if (!dataDir.isEmpty())
            file = QDir(xb::resolvePath(dataDir)).filePath(file);
    }
    return xb::resolvePath(file);
}

// The fallback is used when the table lacks the column.
int fieldWidth(xb::WorkArea* a, QStringView field, int fallback)
{
    const int i = a->table()->fieldIndex(field);
    return i < 0 ? fallback : a->table()->fields()[i].width;
}

QString paddedName(xb::WorkArea* a, const QString& name)
{
    // This is the key of the password cipher, so storing and reading must build it alike: trimmed,
    // in capitals, then padded or cut to the column's width. With a width of 10, "kim" becomes KIM
    // and seven blanks. Any change here makes the passwords already stored unreadable.
    return name.trimmed().toUpper().leftJustified(fieldWidth(a, u"USERNAME", 10), u' ', true);
}

// The cipher is kept as the column's bytes, the codes of its Windows-1252
// characters, whatever code page the table is marked with: the login reads
// the bytes as they stand, and a code page's own translation would change
// or lose them.
QString decipheredPassword(xb::WorkArea* a)
{
    // At the end of the table, or without a PASSWORD column, the result is an empty string.
    const int column = a->eof() ? -1 : a->table()->fieldIndex(u"PASSWORD");
    if (column < 0)
        return QString();
    const xb::FieldDef& f = a->table()->fields()[column];
    const QString name = paddedName(a, a->value(u"USERNAME").toString());
    QByteArray bytes;
    // An unchanged row that is in the table is read straight from its record bytes at the field's
    // offset, which bypasses the table's code page.
    if (a->recNo() > 0 && a->recordState() == 1)
        bytes = QByteArray(a->table()->recordData(a->recNo()) + f.offset, f.width);
    else // a buffered row holds the bytes this form wrote
        bytes = a->table()->codec().encode(a->value(u"PASSWORD").toString());
    QString cipher(bytes.size(), QChar());
    for (qsizetype k = 0; k < bytes.size(); ++k)
        cipher[k] = xb::cp1252Char(uchar(bytes[k]));
    // The trim takes off the blanks that storePassword added to fill the column.
    return TWDecrypt(cipher, name).trimmed();
}

void storePassword(xb::WorkArea* a, const QString& password)
{
    // The key comes from the row's present USERNAME, so the final name must be in the row before
    // this is called. A later change of name alone would leave a cipher that no longer opens.
    const QString name = paddedName(a, a->value(u"USERNAME").toString());
    // The text is filled up to the column's width before it is enciphered: ROSE in a column of 20
    // gets sixteen blanks.
    const QString cipher = TWEncrypt(password.leftJustified(fieldWidth(a, u"PASSWORD", 20), u' ', true), name);
    QByteArray bytes(cipher.size(), ' ');
    for (qsizetype k = 0; k < cipher.size(); ++k)
        bytes[k] = char(xb::cp1252Code(cipher[k]));
    // Passed as a blob so that the cipher goes in as bytes rather than as text to be translated.
    a->replace(u"PASSWORD", Value::blob(bytes, xb::Type::Blob));
}

// With a buddy, the caption's marked letter moves the focus to that control, and the control takes
// the caption, without its marks, as its accessible name.
TWLabel* label(QWidget* parent, const char* name, const char* id, const char* english, QWidget* buddy = nullptr)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(TWCaptionForDisplay(localized(id, english)));
    if (buddy) {
        l->setBuddy(buddy);
        buddy->setAccessibleName(TWCaptionWithoutMarks(localized(id, english)));
    }
    return l;
}

TWCommandButton* button(QWidget* parent, const char* name, const char* id, const char* english)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(TWCaptionForDisplay(localized(id, english)));
    b->setAccessibleName(TWCaptionWithoutMarks(localized(id, english)));
    // The width follows the localized text plus 16 pixels, so a longer translation is not cut off.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
    return b;
}

// The users collection is read again in the session it keeps its table in
// (the program's own), so a changed password counts at once.
void refillUsers()
{
    if (QObject* users = TWPublicObject(QStringLiteral("oUser"))) {
        xb::SessionScope scope(1);
        xb::callMethod(users, u"FillCollection");
    }
}

// The user-name box refuses, when it is left, a name another saved user has.
class UserNameBox : public TWTextBox {
public:
    using TWTextBox::TWTextBox;
    std::function<bool()> check;
    // Without a check installed, any name is accepted; the users form installs one in its
    // constructor.
    Value Valid() override { return Value(!check || check()); }
};

} // namespace

// --- users form ---------------------------------------------------------------------------

bool TWQUsersForm::mayMaintainUsers(QString* why)
{
    // Fills why only on refusal, and why must not be null. With no oUser object there is no
    // supervisor, so the answer is no.
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    if (!users || !xb::getProperty(users, u"lSupervisor").toBool()) {
        *why = localized("ERR_SUPERVISOR_ONLY", "Only a supervisor may maintain the users.");
        return false;
    }
    if (!xb::getProperty(users, u"lCanEditUsers").toBool()) {
        *why = QStringLiteral("The users table cannot be changed.");
        return false;
    }
    return true;
}

TWQUsersForm::TWQUsersForm(QWidget* parent) : TWMaintForm(parent)
{
    setObjectName(QStringLiteral("USERS"));
    setWindowTitle(localized("FRM_CAP_USERS", "Maintain Authorized Users"));
    m_cMainTable = QStringLiteral("USERS");
    m_lCanFilter = m_lCanFind = m_lCanSort = false;
    m_lAutoSave = false;

    lstUsers = new TWListBox(this);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setAccessibleName(QStringLiteral("Users"));
    auto* nameBox = new UserNameBox(this);
    txtUsername = nameBox;
    txtUsername->setObjectName(QStringLiteral("txtUsername"));
    txtUsername->setMaxLength(10);
    txtFirstname = new TWTextBox(this);
    txtFirstname->setObjectName(QStringLiteral("txtFirstname"));
    txtFirstname->setMaxLength(15);
    txtLastname = new TWTextBox(this);
    txtLastname->setObjectName(QStringLiteral("txtLastname"));
    txtLastname->setMaxLength(25);
    txtPassword = new TWPassword(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    // The same limit of ten applies in the change-password dialog and to the built-in user's first
    // password.
    txtPassword->setMaxLength(10);
    txtPassword->setEchoMode(QLineEdit::Password);
    chkAdvanced = new TWCheckBox(this);
    chkAdvanced->setObjectName(QStringLiteral("chkAdvanced"));
    chkAdvanced->setText(TWCaptionForDisplay(localized("CHK_CAP_ADVANCED_USER", "\\<Advanced user")));
    chkAdvanced->setAccessibleName(QStringLiteral("Advanced user"));
    lblAdminUser = label(this, "lblAdminUser", "LBL_CAP_ADMIN_USER", "Administrative user");
    cmdNew = button(this, "cmdNew", "CMD_CAP_NEW", "\\<New");
    cmdSave = button(this, "cmdSave", "CMD_CAP_SAVE", "\\<Save");
    cmdRevert = button(this, "cmdRevert", "CMD_CAP_CANCEL", "Cancel");
    cmdDelete = button(this, "cmdDelete", "CMD_CAP_DELETE", "\\<Delete");
    cmdClose = button(this, "cmdClose", "CMD_CAP_CLOSE", "\\<Close");

    auto* fields = new QGridLayout;
    fields->addWidget(label(this, "lblUsername", "LBL_CAP_USER_NAME", "User \\<name", txtUsername), 0, 0);
    fields->addWidget(txtUsername, 0, 1);
    fields->addWidget(label(this, "lblFirstname", "LBL_CAP_FIRST_NAME", "\\<First name", txtFirstname), 1, 0);
    fields->addWidget(txtFirstname, 1, 1);
    fields->addWidget(label(this, "lblLastname", "LBL_CAP_LAST_NAME", "\\<Last name", txtLastname), 2, 0);
    fields->addWidget(txtLastname, 2, 1);
    fields->addWidget(label(this, "lblPassword", "LBL_CAP_PASSWORD", "\\<Password", txtPassword), 3, 0);
    fields->addWidget(txtPassword, 3, 1);
    fields->addWidget(chkAdvanced, 4, 1);
    fields->addWidget(lblAdminUser, 5, 1);
    fields->setRowStretch(6, 1);
    auto* buttons = new QVBoxLayout;
    for (QWidget* b : {cmdNew, cmdSave, cmdRevert, cmdDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* row = new QHBoxLayout(this);
    row->addWidget(lstUsers, 1);
    row->addLayout(fields, 2);
    row->addLayout(buttons);
    setTabOrder(lstUsers, txtUsername);
    setTabOrder(txtUsername, txtFirstname);
    setTabOrder(txtFirstname, txtLastname);
    setTabOrder(txtLastname, txtPassword);
    setTabOrder(txtPassword, chkAdvanced);

    // The password box is not bound, because its column holds a cipher. RefreshForm fills the box,
    // PreSave writes it back, and m_lChanged records that it was edited.
    bind(txtUsername, QStringLiteral("USERNAME"));
    bind(txtFirstname, QStringLiteral("FIRSTNAME"));
    bind(txtLastname, QStringLiteral("LASTNAME"));
    bind(chkAdvanced, QStringLiteral("ADVANCED"));

    // On a duplicate the box goes back to the name last stored in the row; for a new row that is
    // empty.
    nameBox->check = [this] {
        if (!usernameTaken(txtUsername->text()))
            return true;
        showError(QStringLiteral("There is already a user defined with that name."));
        txtUsername->setText(storedName());
        return false;
    };
    connect(txtUsername, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText moves the cursor to the end, so its place is kept for typing in the middle of a
        // name. It does not emit textEdited, so this handler does not call itself.
        if (t != t.toUpper()) {
            const int at = txtUsername->cursorPosition();
            txtUsername->setText(t.toUpper());
            txtUsername->setCursorPosition(at);
        }
        RefreshOnChange();
    });
    for (QLineEdit* box : {static_cast<QLineEdit*>(txtFirstname), static_cast<QLineEdit*>(txtLastname)})
        connect(box, &QLineEdit::textEdited, this, [this] { RefreshOnChange(); });
    connect(txtPassword, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            txtPassword->setText(t.toUpper());
        // The base class compares the table row, which does not hold this edit until PreSave;
        // without the flag, Save would stay disabled after a change of password alone.
        m_lChanged = true;
        RefreshOnChange();
    });
    connect(chkAdvanced, &QAbstractButton::clicked, this, [this] { RefreshOnChange(); });
    // Rebuilding the list also emits this signal, so m_requerying keeps Requery from being taken
    // for a choice by the user.
    connect(lstUsers, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (m_requerying || name.isEmpty())
            return;
        chooseListed();
    });
    connect(cmdNew, &QPushButton::clicked, this, [this] {
        if (AddRecord())
            txtUsername->setFocus();
    });
    connect(cmdSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(cmdRevert, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { DeleteRecord(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

bool TWQUsersForm::openTables()
{
    xb::SessionScope scope(DataSessionId());
    xb::DataSession& s = xb::currentSession();
    try {
        const QString path = usersTablePath();
        // Two areas on one file let the list and the duplicate search move through DUPES without
        // leaving the row being edited in USERS.
        for (const char* alias : {"USERS", "DUPES"}) {
            s.select(s.use(path, QLatin1String(alias), 0, xb::OpenMode::Shared, true));
            // The index key is in capitals, so seeks in this form pass the name in capitals.
            s.current().indexOn(QStringLiteral("UPPER(USERNAME)"), QStringLiteral("USERNAME"));
        }
        // The loop ends with DUPES selected; USERS has to be the current area again for the work
        // that follows.
        s.select(s.findAlias(u"USERS")->number());
    } catch (const xb::Error& e) {
        showError(e.message());
        return false;
    }
    return true;
}

bool TWQUsersForm::Init()
{
    // Checked where the work is done: every way of opening the form comes here.
    QString why;
    if (!mayMaintainUsers(&why)) {
        showError(why);
        return false;
    }
    if (!openTables() || !TWMaintForm::Init())
        return false;
    if (!m_lCanEdit)
        txtPassword->setReadOnly(true);
    // Comes last because it needs both areas open; if either were missing, it would return without
    // filling the list.
    Requery();
    return true;
}

QString TWQUsersForm::storedName() const
{
    xb::SessionScope scope(DataSessionId());
    xb::WorkArea* a = mainArea();
    // A negative record number marks a new row that is not in the table yet, so it has no stored
    // name.
    if (!a || a->eof() || a->recNo() < 0)
        return QString();
    // Takes the value from before any unsaved edit, so the answer stays the same while the user
    // types another name.
    return a->oldValue(a->table()->fieldIndex(u"USERNAME")).toString().trimmed();
}

bool TWQUsersForm::usernameTaken(const QString& name)
{
    // A blank name is never reported as a duplicate; PreSave refuses it with a message of its own.
    if (name.trimmed().isEmpty())
        return false;
    xb::SessionScope scope(DataSessionId());
    xb::WorkArea* dupes = xb::currentSession().findAlias(u"DUPES");
    xb::WorkArea* a = mainArea();
    if (!dupes || !a)
        return false;
    // Picks up names that other users of the shared table have added since the last look.
    dupes->table()->refresh();
    // The whole name is compared after the seek, so a search for KIM that stops at KIMBERLY does
    // not count as found.
    const bool found = dupes->seek(Value(name.trimmed().toUpper()), QStringLiteral("USERNAME"))
                       && dupes->value(u"USERNAME").toString().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
    // A row does not clash with itself: editing record 7 and finding the name at record 7 gives
    // false, at record 9 true.
    return found && dupes->recNo() != a->recNo();
}

bool TWQUsersForm::isSupervisorRow() const
{
    xb::SessionScope scope(DataSessionId());
    xb::WorkArea* a = mainArea();
    // A table without a SUPERVISOR column has no supervisor rows as far as this form is concerned.
    return a && !a->eof() && a->table()->fieldIndex(u"SUPERVISOR") >= 0 && a->value(u"SUPERVISOR").toBool();
}

void TWQUsersForm::setNavigation(bool on)
{
    // Switched off while a new row waits to be saved or cancelled, so the user cannot leave it,
    // add another or delete.
    m_lCanNavigate = m_lCanAdd = m_lCanDelete = on;
}

void TWQUsersForm::RefreshForm()
{
    TWMaintForm::RefreshForm();
    {
        xb::SessionScope scope(DataSessionId());
        xb::WorkArea* a = mainArea();
        txtPassword->setText(a ? decipheredPassword(a) : QString());
    }
    // Whatever was typed before belonged to the row as it was shown then; the box now shows the
    // stored password again.
    m_lChanged = false;
    const bool supervisor = isSupervisorRow();
    // Worked out afresh for each row, since setNavigation knows nothing of supervisors. A
    // supervisor's row can be neither deleted nor have its advanced box changed.
    m_lCanDelete = m_lCanNavigate && !supervisor;
    lblAdminUser->setVisible(supervisor);
    chkAdvanced->setEnabled(m_lCanEdit && !supervisor);
    lstUsers->setEnabled(m_lCanNavigate);
    // Must follow the lines above, because the buttons are set from the flags they have just
    // changed.
    RefreshOnChange();
}

void TWQUsersForm::RefreshOnChange()
{
    const bool changed = m_lCanEdit && IsRecordChanged();
    cmdNew->setEnabled(m_lCanAdd && m_lCanEdit);
    cmdDelete->setEnabled(m_lCanDelete);
    cmdSave->setEnabled(changed);
    cmdRevert->setEnabled(changed);
}

bool TWQUsersForm::IsRecordChanged()
{
    return m_lChanged || TWMaintForm::IsRecordChanged();
}

bool TWQUsersForm::AddRecord()
{
    if (!TWMaintForm::AddRecord())
        return false;
    // Before RefreshForm, which disables the list and the Delete button according to
    // m_lCanNavigate.
    setNavigation(false);
    RefreshForm();
    return true;
}

bool TWQUsersForm::Cancel(bool tlNoRefresh)
{
    // The base is told not to refresh, so the form is drawn once, after the flags are restored and
    // the list is rebuilt. A caller that passes true gets no redraw here at all.
    TWMaintForm::Cancel(true);
    setNavigation(true);
    m_lChanged = false;
    if (!tlNoRefresh) {
        Requery();
        RefreshForm();
    }
    return true;
}

bool TWQUsersForm::DeleteRecord(bool tlNoPrompt)
{
    // Tested ahead of the base method, so the user is not asked to confirm a deletion that will be
    // refused.
    if (isSupervisorRow())
        return false; // a supervisor is never deleted
    const bool deleted = TWMaintForm::DeleteRecord(tlNoPrompt);
    if (deleted) {
        m_lCanAdd = true;
        refillUsers();
        // The deleted name is gone from the list by now, so this moves to the first remaining
        // user, whom RefreshForm then shows.
        Requery();
        RefreshForm();
    }
    return deleted;
}

bool TWQUsersForm::PreSave()
{
    const auto refuse = [this](const QString& text, QWidget* focus) {
        showError(text);
        focus->setFocus();
        return false;
    };
    xb::SessionScope scope(DataSessionId());
    xb::WorkArea* a = mainArea();
    // With no row to save, the list is read again and the save stops.
    if (!a || a->eof()) {
        Requery();
        return false;
    }
    if (a->value(u"USERNAME").toString().trimmed().isEmpty())
        return refuse(localized("ERR_BLANK_USERNAME", "Please enter a user name."), txtUsername);
    // Tested in the box and not in the row, which still holds the old cipher at this point.
    if (txtPassword->text().trimmed().isEmpty())
        return refuse(localized("ERR_BLANK_PASSWORD", "Please enter a password."), txtPassword);
    // Asked again although the name box checks on leaving: another user may have saved the same
    // name in the meantime.
    if (usernameTaken(a->value(u"USERNAME").toString()))
        return refuse(QStringLiteral("There is already a user defined with that name."), txtUsername);
    // Done last, once the name that forms the key is known to be filled in and free. It runs on
    // each save that gets this far, so renaming KIM to KIMBER with the password untouched
    // enciphers the same password under the new name.
    storePassword(a, txtPassword->text().trimmed().toUpper());
    return true;
}

void TWQUsersForm::PostSave()
{
    // Navigation comes back first, because RefreshForm reads these flags to enable the list and
    // the buttons.
    setNavigation(true);
    m_lChanged = false;
    refillUsers();
    Requery();
    RefreshForm();
}

void TWQUsersForm::Requery()
{
    QString current;
    QStringList names;
    {
        xb::SessionScope scope(DataSessionId());
        xb::WorkArea* a = mainArea();
        xb::WorkArea* dupes = xb::currentSession().findAlias(u"DUPES");
        if (!a || !dupes)
            return;
        // The row being edited decides which name is selected; DUPES only supplies the names, in
        // index order.
        if (!a->eof())
            current = a->value(u"USERNAME").toString().trimmed();
        dupes->table()->refresh();
        dupes->setOrder(QStringLiteral("USERNAME"));
        dupes->scan([&] {
            names << dupes->value(u"USERNAME").toString().trimmed();
            return true;
        });
    }
    m_requerying = true;
    lstUsers->clear();
    lstUsers->addItems(names);
    int row = int(names.indexOf(current));
    // When the current name is not listed, the first one is taken. An empty list leaves -1, which
    // selects nothing.
    if (row < 0 && !names.isEmpty())
        row = 0;
    lstUsers->setCurrentRow(row);
    m_requerying = false;
    // Brings USERS to the row the list now shows: with ANN and BOB left after CARL was deleted,
    // row 0 is selected and ANN is sought. Cancel, DeleteRecord and PostSave refresh the controls
    // afterwards.
    if (row >= 0 && names[row] != current)
        SeekRecord(Value(names[row].toUpper()), QStringLiteral("USERNAME"));
}

void TWQUsersForm::chooseListed()
{
    const QString name = lstUsers->currentItem() ? lstUsers->currentItem()->text() : QString();
    // The controls are filled again only if the move succeeded; otherwise what the user typed
    // stays in them.
    if (SeekRecord(Value(name.toUpper()), QStringLiteral("USERNAME")))
        RefreshForm();
    // A save that failed keeps the row: the list follows it.
    const QString here = storedName();
    if (!here.isEmpty() && here.compare(name, Qt::CaseInsensitive) != 0) {
        // Setting the selection back would otherwise count as a new choice and start another seek.
        m_requerying = true;
        const QList<QListWidgetItem*> items = lstUsers->findItems(here, Qt::MatchFixedString);
        if (!items.isEmpty())
            lstUsers->setCurrentItem(items.first());
        m_requerying = false;
    }
}

// --- change password ------------------------------------------------------------------------

TWQChangePasswordForm::TWQChangePasswordForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(localized("FRM_CAP_CHANGE_PASSWORD", "Change Password"));
    // A session of its own keeps this dialog's open table and record position apart from the rest
    // of the program; the destructor releases it.
    m_session = xb::newDataSession();
    // Hides deleted rows, so the search in Init cannot stop at a deleted user of the same name.
    xb::dataSession(m_session).settings.deleted = true;
    auto* grid = new QGridLayout(this);
    const struct {
        TWPassword** box;
        const char* name;
        const char* id;
        const char* english;
    } boxes[] = {{&txtOldPassword, "txtOldPassword", "LBL_CAP_OLD_PASSWORD", "\\<Old Password"},
                 {&txtNewPassword, "txtNewPassword", "LBL_CAP_NEW_PASSWORD", "\\<New Password"},
                 {&txtConfirmPassword, "txtConfirmPassword", "LBL_CAP_CONFIRM_PASSWORD", "\\<Confirm New Password"}};
    int row = 0;
    for (const auto& b : boxes) {
        *b.box = new TWPassword(this);
        (*b.box)->setObjectName(QLatin1String(b.name));
        (*b.box)->setMaxLength(10);
        (*b.box)->setEchoMode(QLineEdit::Password);
        grid->addWidget(label(this, "", b.id, b.english, *b.box), row, 0);
        grid->addWidget(*b.box, row, 1);
        // The box pointer is copied into the lambda because the loop variable and the array are
        // gone when the signal arrives.
        connect(*b.box, &QLineEdit::textEdited, this, [box = *b.box](const QString& t) {
            if (t != t.toUpper())
                box->setText(t.toUpper());
        });
        connect(*b.box, &QLineEdit::editingFinished, this, [this] { Validate(); });
        // Unlike textEdited, this signal also follows setText, so OK is judged again after the
        // text has been put in capitals.
        connect(*b.box, &QLineEdit::textChanged, this, [this] { Validate(); });
        ++row;
    }
    cmdOK = button(this, "cmdOK", "CMD_CAP_OK", "OK");
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel");
    cmdCancel->m_lCancelButton = true;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    // Stays disabled until Validate finds all three boxes in order.
    cmdOK->setEnabled(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Release(); });
}

TWQChangePasswordForm::~TWQChangePasswordForm()
{
    // The session may already have been released elsewhere, so it is looked up before it is
    // released.
    if (xb::dataSessionIds().contains(m_session))
        xb::releaseDataSession(m_session);
}

bool TWQChangePasswordForm::Init()
{
    if (!TWModalDialog::Init())
        return false;
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    // Without an oUser object the dialog looks for the user SUPERVISOR.
    m_user = users ? xb::getProperty(users, u"cUserName").toString().trimmed().toUpper() : QStringLiteral("SUPERVISOR");
    xb::SessionScope scope(m_session);
    try {
        xb::DataSession& s = xb::currentSession();
        s.select(s.use(usersTablePath(), QStringLiteral("USERS"), 0, xb::OpenMode::Shared));
        xb::WorkArea& a = s.current();
        a.goTop();
        // A plain walk from the top that needs no index; case and trailing blanks do not count in
        // the comparison.
        while (!a.eof() && a.value(u"USERNAME").toString().trimmed().toUpper() != m_user)
            a.skip(1);
        // Record numbers start at 1, so 0 can stand for a user who was not found. Validate and
        // accept return to this number later.
        m_recno = a.eof() ? 0 : a.recNo();
    } catch (const xb::Error& e) {
        showError(e.message());
        return false;
    }
    if (m_recno == 0) {
        showError(localized("ERR_USER_DELETED", "Your user account no longer exists."));
        return false;
    }
    return true;
}

bool TWQChangePasswordForm::Validate()
{
    xb::SessionScope scope(m_session);
    xb::WorkArea& a = xb::currentSession().current();
    a.go(m_recno);
    const QString stored = decipheredPassword(&a);
    // Both sides are padded to ten, so ROSE matches a stored ROSE; nothing is cut, so a longer
    // stored password does not match. The new password must not be blank and must equal the
    // confirmation exactly, spaces included.
    const bool ok = txtOldPassword->text().trimmed().leftJustified(10) == stored.leftJustified(10)
                    && !txtNewPassword->text().trimmed().isEmpty() && txtNewPassword->text() == txtConfirmPassword->text();
    cmdOK->setEnabled(ok);
    return ok;
}

void TWQChangePasswordForm::accept()
{
    // Judged once more against the row as it is now, rather than by the state of the OK button.
    if (!Validate())
        return;
    {
        xb::SessionScope scope(m_session);
        xb::WorkArea& a = xb::currentSession().current();
        a.go(m_recno);
        try {
            storePassword(&a, txtNewPassword->text().trimmed());
        } catch (const xb::Error& e) {
            showError(e.message());
            // On a failed write the dialog stays open with its entries, so the user can try again
            // or cancel.
            return;
        }
    }
    Release();
}

/*
 * Lists the ODBC data sources set up on the computer in a dialog and keeps a table, DSN.dbf, with
 * the user name, enciphered password and availability stored for them. The container reads that
 * table into a private data session, matches it with the sources ODBC reports, and mirrors its
 * rows in m_rows, which feeds the list. The work area's current record has to follow the selected
 * list row, because the edit and test handlers read and write whatever record it stands on. A tick
 * lives in m_rows until Validate stores it, and a source ticked for the first time must pass a
 * connection test before that. The dialog creates the container from a class name, seats it and
 * only then runs its Init; on closing it destroys the container before the shared connection reads
 * its data sources again.
 */
#include "twqueryframework/twqdbmanager.h"

#include "libs/twloginform.h"
#include "programs/executesqlselect.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twquser.h"
#include "twreports/twrcontrols.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QListWidget>

using xb::Value;
using twreports::named;

// Made by the dialog, which runs Init once the container sits on it.
static const xb::ClassRegistrar xbRegistrar_TWQDBManager("TWQDBManager", "TWQFramework",
                                                         [](const QList<Value>&) -> QObject* {
                                                             auto* m = new TWQDBManager();
                                                             m->setProperty("xbInitDone", true);
                                                             return m;
                                                         });
TW_REGISTER_FORM(TWQDBManagerForm, "TWQFramework");
TW_REGISTER_FORM_FILE(DBManager, TWQDBManagerForm, "TWQFramework");

namespace {

const QString kAlias = QStringLiteral("DSN");

QObject* publicObject(const char* name) { return TWPublicObject(QString::fromLatin1(name)); }

// Gives an empty string for a null object or a missing property as well as for an empty value, so
// callers can pass the result of publicObject unchecked.
QString textOf(const QObject* o, const char16_t* property)
{
    return o && xb::hasProperty(o, property) ? xb::getProperty(o, property).toString() : QString();
}

void tellUser(const QString& text)
{
    if (QObject* m = publicObject("oMessage"))
        xb::callMethod(m, u"Message", {Value(text)});
    else
        TWShowMessageBox(text, QString(), 64);
}

bool askYesNo(const QString& text)
{
    // The message object is preferred when the application has one; the plain message box is the
    // fallback, where the answer 6 counts as yes.
    if (QObject* m = publicObject("oMessage"))
        return xb::callMethod(m, u"YesNo", {Value(text), Value(true)}).toBool();
    return TWShowMessageBox(text, QString(), 36) == 6;
}

QList<xb::FieldDef> dsnFields()
{
    // Layout for a newly created DSN.dbf. An existing file may have other column widths, which is
    // why the edit fields and the password padding ask widthOf instead of relying on these
    // numbers.
    return {xb::FieldDef(QStringLiteral("DSN"), 'C', 32),       xb::FieldDef(QStringLiteral("DRIVER"), 'C', 64),
            xb::FieldDef(QStringLiteral("DATABASE"), 'C', 128), xb::FieldDef(QStringLiteral("SERVER"), 'C', 64),
            xb::FieldDef(QStringLiteral("USERNAME"), 'C', 40),  xb::FieldDef(QStringLiteral("PASSWORD"), 'C', 40),
            xb::FieldDef(QStringLiteral("AVAILABLE"), 'L', 1)};
}

// The fallback is returned both when no table is open and when the table has no such field.
int widthOf(const xb::TablePtr& t, QStringView field, int fallback)
{
    const int i = t ? t->fieldIndex(field) : -1;
    return i < 0 ? fallback : t->fields()[i].width;
}

// Reads the user's own ODBC settings only; GetDataSources turns to the computer-wide key itself
// when this yields no database.
QString odbcValue(const QString& dsn, const QString& name)
{
    const QString key = QStringLiteral("Software\\ODBC\\ODBC.INI\\") + dsn;
    return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, name);
}

} // namespace

// Capitalises the first letter and adds a plural s: "sales database" gives "Manage Sales
// databases", and a blank description gives "Manage Databases". The blank case has to be replaced
// before word[0] is touched, as an empty string has no first character.
QString TWQDBManagerCaption(const QString& description)
{
    QString word = description.trimmed();
    if (word.isEmpty())
        word = QStringLiteral("database");
    word[0] = word[0].toUpper();
    return QStringLiteral("Manage ") + word + u's';
}

// --- TWQDBManager ---------------------------------------------------------------

TWQDBManager::TWQDBManager(QWidget* parent) : TWContainer(parent), m_aDrivers(xb::Array::make(1))
{
    setObjectName(QStringLiteral("oDBManager"));
    setFrameShape(QFrame::NoFrame);
    // The driver filter starts as one empty fragment, which GetDataSources takes as a match for
    // any driver. The array counts from 1.
    m_aDrivers->set(1, Value(QString()));

    lstDataSources = named<QListWidget>(this, "lstDataSources");
    TWSetAccessibleName(lstDataSources, QStringLiteral("Data sources"));
    chkAvailable = named<TWCheckBox>(this, "chkAvailable");
    txtUsername = named<TWTextBox>(this, "txtUsername");
    lblUsername = named<TWLabel>(this, "lblUsername", TWCaptionForDisplay(QStringLiteral("\\<User name")));
    lblUsername->setBuddy(txtUsername);
    TWSetAccessibleName(txtUsername, QStringLiteral("User name"));
    txtPassword = named<TWPassword>(this, "txtPassword");
    // A database's password keeps its case.
    txtPassword->setFormat(QString());
    lblPassword = named<TWLabel>(this, "lblPassword", TWCaptionForDisplay(QStringLiteral("\\<Password")));
    lblPassword->setBuddy(txtPassword);
    TWSetAccessibleName(txtPassword, QStringLiteral("Password"));
    cmdNew = named<TWCommandButton>(this, "cmdNew", TWCaptionForDisplay(QStringLiteral("ODBC \\<Admin")));
    cmdRefresh = named<TWCommandButton>(this, "cmdRefresh", TWCaptionForDisplay(QStringLiteral("\\<Refresh")));
    cmdTest = named<TWCommandButton>(this, "cmdTest", TWCaptionForDisplay(QStringLiteral("\\<Test")));
    lblHelpUser = named<TWLabel>(this, "lblHelpUser",
                                 QStringLiteral("Enter the database user name and password (not your application user "
                                                "name and password)"));
    lblHelpUser->setTextFormat(Qt::PlainText);
    lblHelpUser->setWordWrap(true);

    // One width for the column of buttons, with room beside the captions.
    int buttonWidth = 0;
    // The buttons share the width of the widest one: its size hint plus two average characters.
    // The captions must be set before this is measured.
    for (QPushButton* b : {cmdNew, cmdRefresh, cmdTest})
        buttonWidth = std::max(buttonWidth, b->sizeHint().width() + 2 * b->fontMetrics().averageCharWidth());
    for (QPushButton* b : {cmdNew, cmdRefresh, cmdTest})
        b->setMinimumWidth(buttonWidth);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdNew);
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(lstDataSources, 1);
    top->addLayout(buttons);
    auto* fields = new QGridLayout;
    fields->addWidget(chkAvailable, 0, 0, 1, 2);
    fields->addWidget(lblUsername, 1, 0);
    fields->addWidget(txtUsername, 1, 1);
    fields->addWidget(lblPassword, 2, 0);
    fields->addWidget(txtPassword, 2, 1);
    fields->setColumnStretch(1, 1);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addLayout(top, 1);
    main->addLayout(fields);
    main->addWidget(lblHelpUser);
    lblHelpUser->setMinimumWidth(lblHelpUser->fontMetrics().averageCharWidth() * 50);

    // The tab order runs through the fields first and then the buttons, 1 to 6, although the
    // buttons stand above the fields in the layout.
    int tab = 0;
    for (TWControl* c : std::initializer_list<TWControl*>{chkAvailable, txtUsername, txtPassword, cmdNew, cmdRefresh, cmdTest})
        c->m_nTabIndex = ++tab;

    // The signal also fires when code changes the current row, so requery blocks it while it
    // rebuilds the list and calls positionOn itself afterwards.
    connect(lstDataSources, &QListWidget::currentRowChanged, this, [this](int row) {
        TWRunEvent(lstDataSources, QStringLiteral("InteractiveChange"), [this, row] { positionOn(row); });
    });
    // The clicked signal is not emitted by setChecked, so RefreshControls can show a row's state
    // without this handler treating it as the user's choice.
    connect(chkAvailable, &QCheckBox::clicked, this, [this](bool on) {
        TWRunEvent(chkAvailable, QStringLiteral("InteractiveChange"), [this, on] { availabilityClicked(on); });
    });
    connect(txtUsername, &QLineEdit::editingFinished, this,
            [this] { TWRunEvent(txtUsername, QStringLiteral("Valid"), [this] { userNameLeft(); }); });
    connect(txtPassword, &QLineEdit::editingFinished, this,
            [this] { TWRunEvent(txtPassword, QStringLiteral("Validation"), [this] { passwordLeft(); }); });
    connect(cmdNew, &QPushButton::clicked, this,
            [this] { TWRunEvent(cmdNew, QStringLiteral("Click"), [this] { StartAdministrator(); }); });
    connect(cmdRefresh, &QPushButton::clicked, this,
            [this] { TWRunEvent(cmdRefresh, QStringLiteral("Click"), [this] { GetDataSources(); }); });
    connect(cmdTest, &QPushButton::clicked, this,
            [this] { TWRunEvent(cmdTest, QStringLiteral("Click"), [this] { TestConnection(); }); });
}

// A session still open means destroyHook has not run since the table was opened. It sets m_session
// to 0, so a container already destroyed by its dialog is not cleaned up a second time here.
TWQDBManager::~TWQDBManager()
{
    if (m_session > 0)
        destroyHook();
}

// Labels the check box with the application's name, without the registered sign, then finds a
// connection manager and loads the list. The caption is set here and not in the constructor, so
// the dialog measures its size after this has run.
void TWQDBManager::initHook()
{
    TWContainer::initHook();
    QString app = textOf(publicObject("oApp"), u"cTargetAppName");
    app.remove(QChar(0x00AE));
    chkAvailable->setText(TWCaptionForDisplay(app.trimmed() + QStringLiteral(" data \\<source")));
    TWSetAccessibleName(chkAvailable, app.trimmed() + QStringLiteral(" data source"));
    if (QObject* c = publicObject("oConnection")) {
        m_oConnection = Value(c);
    } else {
        // Without a shared oConnection the container makes its own manager, of the class the
        // application names or else TWQConnectionMgr. It is held in m_ownConnection, so
        // destroyHook can tell it from a shared one.
        QObject* a = publicObject("oApp");
        QString cls = textOf(a, u"cConnectionMgrClass");
        QString lib = textOf(a, u"cConnectionMgrLibrary");
        if (cls.trimmed().isEmpty()) {
            cls = QStringLiteral("TWQConnectionMgr");
            lib = QStringLiteral("TWQFramework");
        }
        m_ownConnection = xb::createObject(cls.trimmed(), lib.trimmed(), {Value(-1)});
        m_oConnection = m_ownConnection ? Value(m_ownConnection) : Value::null();
    }
    // Outside a form that names a manager class the table is not opened here; the list stays empty
    // and its controls disabled until GetDataSources is called.
    if (hostedByForm())
        GetDataSources();
    else
        RefreshControls();
}

// Closes the data session, forgets the rows and releases the connection manager only if this
// container created it; a shared oConnection is merely let go of.
void TWQDBManager::destroyHook()
{
    if (m_session > 0) {
        xb::releaseDataSession(m_session);
        m_session = 0;
    }
    m_rows.clear();
    m_oConnection = Value::null();
    if (QObject* c = m_ownConnection.get())
        xb::tryCallMethod(c, u"Release", {});
    m_ownConnection = xb::ObjectRef();
    TWContainer::destroyHook();
}

// Recognises the hosting dialog by its cDBManagerClass property, not by its type, so it works only
// once the container has been given its parent.
bool TWQDBManager::hostedByForm() const
{
    QObject* form = TWFormOf(this);
    return form && xb::hasProperty(form, u"cDBManagerClass");
}

// Null when the connection object is of another class; TestConnection then returns false without
// trying.
TWQConnectionMgr* TWQDBManager::connection() const
{
    return qobject_cast<TWQConnectionMgr*>(m_oConnection.toObject());
}

xb::WorkArea* TWQDBManager::area() const
{
    if (m_session <= 0)
        return nullptr;
    return xb::dataSession(m_session).findAlias(kAlias);
}

// No open table counts as read-only, so callers that get false here may use area() without a
// further null check.
bool TWQDBManager::readOnly() const
{
    xb::WorkArea* a = area();
    return !a || a->table()->isReadOnly();
}

// Opens DSN.dbf from the application's data folder, creating it when it is absent, and does
// nothing if it is already open. A missing data folder setting returns false without setting an
// error, while a failure to create, open or index the file leaves its text in m_error for
// GetDataSources to show.
bool TWQDBManager::openTable()
{
    if (area())
        return true;
    QString folder = textOf(publicObject("oApp"), u"cDataDir");
    if (folder.trimmed().isEmpty())
        return false;
    folder = xb::withTrailingSlash(xb::resolvePath(folder.trimmed()));
    QString file = xb::findFileNoCase(folder, QStringLiteral("DSN.dbf"));
    const bool ok = xb::captureError(m_error, [&] {
        if (file.isEmpty()) {
            file = folder + QStringLiteral("DSN.dbf");
            xb::Table::create(file, dsnFields())->close();
            // The enciphered passwords are for the installation's users only.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        }
        // The session is kept when opening fails, so a later attempt uses it again instead of
        // allocating another.
        if (m_session <= 0) {
            m_session = xb::newDataSession();
            xb::dataSession(m_session).settings.deleted = true;
        }
        xb::SessionScope scope(m_session);
        xb::DataSession& s = xb::currentSession();
        // A file this user cannot write is opened for reading: the stored sources can still be
        // listed, but GetDataSources skips the matching step and the edit handlers store nothing.
        const xb::OpenMode mode = QFileInfo(file).isWritable() ? xb::OpenMode::Shared : xb::OpenMode::ReadOnly;
        const int n = s.use(file, kAlias, 0, mode);
        // positionOn seeks through this index with an upper-cased name, so the key expression and
        // that call have to stay in step.
        s.area(n).indexOn(QStringLiteral("UPPER(DSN)"), QStringLiteral("DSN"));
    });
    m_tableFile = ok ? file : QString();
    return ok;
}

// Brings the table into line with the sources ODBC reports: rows without a source are removed,
// sources without a row are added as unavailable, and existing rows keep their stored values. If
// the table cannot be opened the result is false, but requery still runs, so that the list and
// controls show the empty state.
bool TWQDBManager::GetDataSources()
{
    if (!openTable()) {
        if (!m_error.isEmpty())
            TWShowErrorMessage(m_error);
        requery();
        return false;
    }
    if (!readOnly()) {
        xb::SessionScope scope(m_session);
        xb::SelectScope keep;
        xb::WorkArea* a = area();
        const xb::TablePtr t = a->table();
        t->refresh();
        const QList<xb::OdbcDataSource> sources = xb::odbcDataSources();
        auto listed = [&](const QString& name) {
            for (const xb::OdbcDataSource& s : sources)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // Rows of data sources that are no longer set up go, and with them
        // their user names and passwords; a name stored twice keeps its
        // first row.
        QStringList kept;
        for (int recno = 1; recno <= t->recordCount(); ++recno) {
            if (t->isDeleted(recno))
                continue;
            const QString name = t->value(recno, u"DSN").toString().trimmed();
            if (!name.isEmpty() && listed(name) && !kept.contains(name, Qt::CaseInsensitive)) {
                kept << name;
                continue;
            }
            // Deleting only marks the record and leaves its contents in the file, so the user name
            // and password are blanked first.
            a->go(recno);
            a->replace(u"USERNAME", Value(QString()));
            TWStoreCipher(t, recno, u"PASSWORD", QString());
            a->deleteRecord();
        }
        for (const xb::OdbcDataSource& s : sources) {
            if (kept.contains(s.name, Qt::CaseInsensitive))
                continue;
            bool wanted = false;
            // One matching fragment is enough, in any letter case: "sql" accepts a driver called
            // "SQL Server". The filter applies to sources about to be added; a row already in the
            // table stays even if its driver matches nothing.
            for (int i = 1; i <= m_aDrivers->count() && !wanted; ++i) {
                const QString fragment = m_aDrivers->at(i).toString().trimmed();
                wanted = fragment.isEmpty() || s.driver.contains(fragment, Qt::CaseInsensitive);
            }
            if (!wanted)
                continue;
            QString database = odbcValue(s.name, QStringLiteral("Database"));
            QString server = odbcValue(s.name, QStringLiteral("Server"));
            // Database and server are taken from the same place. When the user's key has no
            // database, both are read from the computer-wide key, and a server found earlier is
            // replaced as well.
            if (database.isEmpty()) {
                const QString key = QStringLiteral("Software\\ODBC\\ODBC.INI\\") + s.name;
                database = xb::reg::readString(xb::reg::HKEY_LOCAL_MACHINE, key, QStringLiteral("Database"));
                server = xb::reg::readString(xb::reg::HKEY_LOCAL_MACHINE, key, QStringLiteral("Server"));
            }
            a->appendBlank();
            a->replace(u"DSN", Value(s.name));
            a->replace(u"DRIVER", Value(s.driver));
            a->replace(u"DATABASE", Value(database));
            a->replace(u"SERVER", Value(server));
            a->replace(u"AVAILABLE", Value(false));
            // Noting the added name keeps a source that ODBC reports twice, perhaps in different
            // letter case, from getting a second row.
            kept << s.name;
        }
        t->flush();
    }
    requery();
    return true;
}

// Rebuilds m_rows and the list from the table. The selection is carried over by name because row
// numbers may shift, and so are the passed tests; a tick that Validate has not stored is replaced
// by the table's value.
void TWQDBManager::requery()
{
    const int was = currentRow();
    const QString selected = was >= 0 ? m_rows[was].name : QString();
    // Tests made since the dialog opened still count.
    QStringList tested;
    for (const Row& r : m_rows)
        if (r.confirmed)
            tested << r.name;
    m_rows.clear();
    if (xb::WorkArea* a = area()) {
        xb::SessionScope scope(m_session);
        const xb::TablePtr t = a->table();
        t->refresh();
        for (int recno = 1; recno <= t->recordCount(); ++recno) {
            if (t->isDeleted(recno))
                continue;
            Row r;
            r.name = t->value(recno, u"DSN").toString().trimmed();
            r.available = t->value(recno, u"AVAILABLE").toBool();
            // A source stored as available needs no new test. One stored as unavailable but tested
            // earlier in this dialog stays confirmed, so ticking it is enough for Validate to
            // accept it.
            r.confirmed = r.available || tested.contains(r.name, Qt::CaseInsensitive);
            m_rows << r;
        }
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const Row& a, const Row& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    // Falls back to the first row when the earlier selection is gone, or to -1 for an empty list.
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (!selected.isEmpty() && m_rows[i].name.compare(selected, Qt::CaseInsensitive) == 0)
            select = i;
    {
        // m_rows already holds the new order while the widget still shows the old one. With
        // signals on, clearing and filling it would run positionOn for rows that do not match; the
        // single call below does it once both agree.
        const QSignalBlocker quiet(lstDataSources);
        lstDataSources->clear();
        for (const Row& r : m_rows)
            lstDataSources->addItem(r.name);
        lstDataSources->setCurrentRow(select);
    }
    positionOn(select);
}

// A row number is given out only if m_rows has that entry, so callers may index m_rows with any
// result that is not -1.
int TWQDBManager::currentRow() const
{
    const int row = lstDataSources->currentRow();
    return row >= 0 && row < m_rows.size() ? row : -1;
}

// Moves the work area to the record of the selected row and then refreshes the fields. Reading,
// storing and testing all depend on this position; a failed search leaves the area at its end,
// which is why those methods check eof().
void TWQDBManager::positionOn(int row)
{
    if (xb::WorkArea* a = area(); a && row >= 0 && row < m_rows.size()) {
        xb::SessionScope scope(m_session);
        a->seek(Value(m_rows[row].name.toUpper()), QStringLiteral("DSN"));
    }
    RefreshControls();
}

// Trimming removes the spaces passwordLeft adds before enciphering, but also any blanks the user
// typed at either end of the password.
QString TWQDBManager::storedPassword() const
{
    xb::WorkArea* a = area();
    if (!a || currentRow() < 0 || a->eof())
        return QString();
    const QString cipher = TWStoredCipher(a->table(), a->recNo(), u"PASSWORD");
    // A cleared or never filled column means no password, and blanks are not passed on for
    // deciphering.
    if (cipher.trimmed().isEmpty())
        return QString();
    return TWDecrypt(cipher, TWQDataSourcePasswordKey()).trimmed();
}

// Shows the current row's state. The tick comes from m_rows, which may be ahead of the table,
// while the user name and password come from the table's current record.
void TWQDBManager::RefreshControls()
{
    const int row = currentRow();
    const bool have = row >= 0;
    lstDataSources->setEnabled(!m_rows.isEmpty());
    {
        const QSignalBlocker quiet(chkAvailable);
        chkAvailable->setChecked(have && m_rows[row].available);
    }
    chkAvailable->setEnabled(have);
    const bool ticked = have && m_rows[row].available;
    xb::WorkArea* a = area();
    QString user;
    if (have && a && !a->eof()) {
        xb::SessionScope scope(m_session);
        user = a->value(u"USERNAME").toString().trimmed();
    }
    // Setting the text moves the cursor, so a field with the focus is left alone while its trimmed
    // text already equals the stored value. If they differ, as after a change of row, the stored
    // value wins.
    if (!txtUsername->hasFocus() || txtUsername->text().trimmed() != user)
        txtUsername->setText(user);
    const QString password = storedPassword();
    if (!txtPassword->hasFocus() || txtPassword->text().trimmed() != password)
        txtPassword->setText(password);
    txtPassword->setMaxLength(a ? widthOf(a->table(), u"PASSWORD", 40) : 40);
    txtUsername->setMaxLength(a ? widthOf(a->table(), u"USERNAME", 40) : 40);
    txtUsername->setReadOnly(readOnly());
    txtPassword->setReadOnly(readOnly());
    for (QWidget* w : std::initializer_list<QWidget*>{lblUsername, txtUsername, lblPassword, txtPassword})
        w->setEnabled(ticked);
    // A test needs a ticked source and the name of a table to read; without m_cTableToTest the
    // button stays disabled.
    cmdTest->setEnabled(have && !m_rows[row].name.isEmpty() && !m_cTableToTest.trimmed().isEmpty() && ticked);
}

// Records the tick in m_rows only. A form with a RefreshSteps method is told and takes over from
// there; otherwise Validate stores the change at once.
void TWQDBManager::availabilityClicked(bool on)
{
    const int row = currentRow();
    if (row < 0)
        return;
    m_rows[row].available = on;
    QObject* form = TWFormOf(this);
    if (form && xb::hasMethod(form, u"RefreshSteps")) {
        xb::callMethod(form, u"RefreshSteps");
        RefreshControls();
        return;
    }
    Validate();
    RefreshControls();
}

// Stores the current row's tick where that is allowed and tells whether a usable data source
// exists. A ticked but untested row is not stored, and the answer then depends on the other rows:
// it is still true if one of them is stored as available.
bool TWQDBManager::Validate()
{
    xb::WorkArea* a = area();
    if (!a)
        return false;
    const int row = currentRow();
    xb::SessionScope scope(m_session);
    const bool writable = !a->table()->isReadOnly();
    // A confirmed and ticked row is accepted even when the table is read-only; only the writing is
    // left out.
    if (row >= 0 && !a->eof() && m_rows[row].available && m_rows[row].confirmed) {
        if (writable && !a->value(u"AVAILABLE").toBool()) {
            a->replace(u"AVAILABLE", Value(true));
            a->table()->flush();
        }
        return true;
    }
    // Withdrawing a stored availability also cancels the confirmation, so ticking the same source
    // again calls for a new test.
    if (row >= 0 && !a->eof() && !m_rows[row].available && writable && a->value(u"AVAILABLE").toBool()) {
        a->replace(u"AVAILABLE", Value(false));
        m_rows[row].confirmed = false;
        a->table()->flush();
    }
    const xb::TablePtr t = a->table();
    for (int recno = 1; recno <= t->recordCount(); ++recno)
        if (!t->isDeleted(recno) && t->value(recno, u"AVAILABLE").toBool())
            return true;
    return false;
}

// The field is also left without a change, so the value is compared first and the file is written
// only for a real difference.
void TWQDBManager::userNameLeft()
{
    xb::WorkArea* a = area();
    if (!a || readOnly() || currentRow() < 0 || a->eof())
        return;
    xb::SessionScope scope(m_session);
    if (a->value(u"USERNAME").toString().trimmed() != txtUsername->text().trimmed()) {
        a->replace(u"USERNAME", Value(txtUsername->text().trimmed()));
        a->table()->flush();
    }
}

// Stores the enciphered password of the current record, then offers a test if there is a table to
// test with. The offer does not depend on the password having changed.
void TWQDBManager::passwordLeft()
{
    xb::WorkArea* a = area();
    if (!a || readOnly() || currentRow() < 0 || a->eof())
        return;
    const xb::TablePtr t = a->table();
    const int width = widthOf(t, u"PASSWORD", 40);
    // The text is cut or filled with spaces to the column width before enciphering: with a width
    // of 40, "abc" is enciphered with 37 spaces behind it.
    const QString cipher = TWEncrypt(txtPassword->text().left(width).leftJustified(width, u' '), TWQDataSourcePasswordKey());
    if (cipher != TWStoredCipher(t, a->recNo(), u"PASSWORD")) {
        TWStoreCipher(t, a->recNo(), u"PASSWORD", cipher);
        t->flush();
    }
    if (!m_cTableToTest.trimmed().isEmpty()
        && askYesNo(QStringLiteral("Do you want to test the connection to the data source?")))
        TestConnection();
}

// The condition 0=1 is never true, so no rows are fetched, yet the statement still fails if the
// table is missing or the user may not read it. The TEST cursor is closed again if one was made; a
// blank or non-text table name gives false.
bool TWQDBManager::TestTable(const Value& tcTable, const Value& tnHandle)
{
    const QString table = tcTable.isText() ? tcTable.toString().trimmed() : QString();
    if (table.isEmpty())
        return false;
    xb::SelectScope keep;
    const bool ok = ExecuteSQLSelect(Value(QStringLiteral("select * from ") + table + QStringLiteral(" where 0=1")),
                                     Value(QStringLiteral("TEST")), tnHandle);
    if (xb::currentSession().findAlias(u"TEST"))
        xb::currentSession().closeAlias(u"TEST");
    return ok;
}

// Tries the selected source with the connection manager the application may be using. The current
// connection is therefore dropped, the row's user name and password are lent to the manager for
// the test, and the earlier state is put back whether or not the test succeeds.
bool TWQDBManager::TestConnection()
{
    TWQConnectionMgr* c = connection();
    const int row = currentRow();
    xb::WorkArea* a = area();
    if (!c || row < 0 || !a || a->eof())
        return false;
    // Noted before disconnecting, since it decides which source is connected again at the end.
    const QString remembered = c->cDataSource();
    c->SQLDisconnect();
    QString name;
    QString user;
    {
        xb::SessionScope scope(m_session);
        name = a->value(u"DSN").toString().trimmed();
        user = a->value(u"USERNAME").toString().trimmed();
    }
    const QString savedUser = c->m_cUserID;
    const QString savedPassword = c->m_cPassword;
    c->m_cUserID = user;
    // The password comes from the field and not from the table, so one that could not be stored
    // can still be tested; the user name is the stored one.
    c->m_cPassword = txtPassword->text().trimmed();
    bool ok = c->SQLConnect(Value(name));
    if (ok) {
        ok = TestTable(Value(m_cTableToTest), Value(c->m_nHandle));
        if (!ok)
            c->HandleInvalidUser(Value(name));
    }
    // The test connection is closed and the saved user restored before reconnecting; otherwise the
    // earlier source would be opened with the tested row's credentials.
    c->SQLDisconnect();
    c->m_cUserID = savedUser;
    c->m_cPassword = savedPassword;
    if (!remembered.isEmpty())
        c->SQLConnect(Value(remembered));
    if (ok) {
        tellUser(textOf(publicObject("oApp"), u"cShortAppName") + QStringLiteral(" successfully connected to ") + name
                 + u'.');
        // Confirmation has to be set before RefreshSteps or Validate is called, because Validate
        // stores a tick only for a confirmed row.
        if (const int now = currentRow(); now >= 0)
            m_rows[now].confirmed = true;
        QObject* form = TWFormOf(this);
        if (form && xb::hasMethod(form, u"RefreshSteps"))
            xb::callMethod(form, u"RefreshSteps");
        else
            Validate();
        RefreshControls();
    }
    return ok;
}

// The message with the paths of the two settings files appears both when no administrator program
// is found and when it fails to start. Changes made there reach the list through Refresh.
void TWQDBManager::StartAdministrator()
{
    const QString program = xb::odbcAdministratorProgram();
    if (!program.isEmpty() && xb::processLauncher()(program, {}, QString()))
        return;
    TWShowErrorMessage(
        QStringLiteral("There is no ODBC administrator program on this computer. The ODBC data sources are set up in "
                       "the files %1 (your own) and %2 (the computer's); press Refresh after changing them.")
            .arg(xb::odbcUserIniFile(), xb::odbcSystemIniFile()));
}

// --- TWQDBManagerForm -------------------------------------------------------------

TWQDBManagerForm::TWQDBManagerForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmDBManager"));
    setWindowTitle(QStringLiteral("Manage Databases"));
    setProperty("HelpContextID", 127);
    m_nDataSession = 2;
    cmdHelp = named<TWHelpButton>(this, "cmdHelp");
    cmdClose = named<TWCancelButton>(this, "cmdClose");
    const QString close = TWLocalizedText(QStringLiteral("CMD_CAP_CLOSE"), QStringLiteral("Close"));
    cmdClose->setText(TWCaptionForDisplay(close));
    TWSetAccessibleName(cmdClose, close);
    // The other controls' checks run before the dialog closes.
    cmdClose->m_lCancel = false;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdHelp);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(10, 10, 10, 10);
    main->addSpacing(8);
    main->addLayout(buttons);
}

// Creates the manager from the class and library names set on the dialog and gives up with false
// if either is blank or the object is not a TWQDBManager.
bool TWQDBManagerForm::Init()
{
    if (m_cDBManagerClass.trimmed().isEmpty() || m_cDBManagerLibrary.trimmed().isEmpty())
        return false;
    m_managerRef = xb::createObject(m_cDBManagerClass.trimmed(), m_cDBManagerLibrary.trimmed());
    m_manager = qobject_cast<TWQDBManager*>(m_managerRef.get());
    if (!m_manager)
        return false;
    // The manager must have its parent before its Init runs: that is how it finds the hosting form
    // and decides to load the data sources.
    m_manager->setParent(this);
    m_manager->setObjectName(QStringLiteral("oDBManager"));
    m_manager->m_nTabIndex = 0;
    cmdClose->m_nTabIndex = 1;
    cmdHelp->m_nTabIndex = 2;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_manager, 1);
    m_manager->show();
    QObject* c = TWPublicObject(QStringLiteral("oConnection"));
    setWindowTitle(TWQDBManagerCaption(c && xb::hasProperty(c, u"cDataSourceDescription")
                                           ? xb::getProperty(c, u"cDataSourceDescription").toString()
                                           : QString()));
    // Init changes the check box caption, so the layout is activated and the minimum size taken
    // only after it.
    xb::callMethod(m_manager, u"Init");
    layout()->activate();
    setMinimumSize(layout()->totalMinimumSize());
    resize(sizeHint().expandedTo(minimumSize()));
    return TWModalDialog::Init();
}

// The manager is destroyed first, which closes its session on DSN.dbf, before the wizard's data
// environments are cleared and the shared connection reads its sources again. Objects the
// application does not have are passed over.
void TWQDBManagerForm::ReleaseMembers()
{
    if (m_manager)
        xb::callMethod(m_manager, u"Destroy");
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    const Value window = app && xb::hasProperty(app, u"oWizardForm") ? xb::getProperty(app, u"oWizardForm") : Value();
    if (QObject* w = window.toObject()) {
        if (QObject* data = xb::getProperty(app, u"oData").toObject())
            xb::tryCallMethod(data, u"ClearDataEnvironment", {});
        xb::tryCallMethod(w, u"ClearDataEnvironment", {});
    }
    // A changed availability counts at once.
    if (QObject* c = TWPublicObject(QStringLiteral("oConnection")))
        xb::tryCallMethod(c, u"GetDataSources", {});
    TWModalDialog::ReleaseMembers();
}

/*
 * Builds the options dialog and moves its settings between the registry, the controls and the
 * running program. GetSettings reads the registry and the application into the members,
 * showSettings puts them in the controls, and on OK takeControls brings them back for SaveSettings
 * to write and pass on. The members are the one place both directions share, so a new setting
 * needs a line in each of these four methods. Mail settings live under m_cRegistrationKey, the
 * others under m_cOptionsKey.
 */
#include "twqueryframework/twqoptions.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twqueryframework/twquser.h"

#include "platform/os/registry.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>

using xb::Value;

TW_REGISTER_FORM(TWQOptionsForm, "TWQFramework");

namespace {

QObject* app() { return TWPublicObject(QStringLiteral("oApp")); }

Value appValue(const char16_t* property)
{
    // A missing application object or property gives an empty Value, so callers can convert the
    // result without testing the application first.
    QObject* a = app();
    return a && xb::hasProperty(a, property) ? xb::getProperty(a, property) : Value();
}

void setOn(QObject* o, const char16_t* property, const Value& v)
{
    // A null object or an unknown property is passed over silently, which lets SaveSettings
    // address objects that may not exist at the moment.
    if (o && xb::hasProperty(o, property))
        xb::setProperty(o, property, v);
}

// The form in which switches are stored; GetSettings reads the mail type back by testing whether
// the text starts with Yes.
QString yesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

// Makes a label and, when a control is given, ties the two together. The mark \\< stands before
// the access key letter and is removed for the accessible name: "\\<Date format:" names the list
// "Date format:".
TWLabel* plainLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(TWCaptionForDisplay(text));
    if (buddy) {
        l->setBuddy(buddy);
        TWSetAccessibleName(buddy, QString(text).remove(QStringLiteral("\\<")));
    }
    return l;
}

template <class T>
T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Does for a button what plainLabel does for a labelled control: the marked text is displayed and
// the text without the mark becomes the accessible name.
void caption(QAbstractButton* b, const QString& text)
{
    b->setText(TWCaptionForDisplay(text));
    TWSetAccessibleName(b, QString(text).remove(QStringLiteral("\\<")));
}

} // namespace

// Each pair is the text shown and the code stored. SHORT has to stay last, because showSettings
// falls back to the last row for a code it does not know.
QList<std::pair<QString, QString>> TWQDateFormatRows()
{
    return {{QStringLiteral("MM/DD/YYYY"), QStringLiteral("MDY")},
            {QStringLiteral("DD/MM/YYYY"), QStringLiteral("DMY")},
            {QStringLiteral("YYYY/MM/DD"), QStringLiteral("YMD")},
            {QStringLiteral("Use Windows Setting"), QStringLiteral("SHORT")}};
}

TWQOptionsForm::TWQOptionsForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setProperty("HelpContextID", 113);
    // One row of three empty texts: name, type and value of an extra option. SaveSettings skips a
    // row with a blank name, so this starting row writes nothing.
    m_aOptions = xb::Array::make(1, 3);
    m_aOptions->fill(Value(QString()));

    pgfOptions = named<TWPageFrame>(this, "pgfOptions");
    // The pages are fetched by index, so their number has to be set first.
    pgfOptions->setPageCount(2);
    pagGeneral = pgfOptions->pages().at(0);
    pagEmail = pgfOptions->pages().at(1);
    pagGeneral->setCaption(TWLocalizedText(QStringLiteral("STR_GENERAL"), QStringLiteral("General")));
    pagEmail->setCaption(TWLocalizedText(QStringLiteral("STR_EMAIL"), QStringLiteral("Email")));

    // General.
    chkAddAlias = named<TWCheckBox>(pagGeneral, "chkAddAlias");
    caption(chkAddAlias, QStringLiteral("Display \\<real table and field names"));
    chkStatus = named<TWCheckBox>(pagGeneral, "chkStatus");
    caption(chkStatus, QStringLiteral("Display \\<messages in status bar"));
    cboDateFormat = named<QComboBox>(pagGeneral, "cboDateFormat");
    lblDateFormat = plainLabel(pagGeneral, "lblDateFormat", QStringLiteral("\\<Date format:"), cboDateFormat);
    m_general = new QGridLayout;
    m_general->addWidget(lblDateFormat, 0, 0);
    m_general->addWidget(cboDateFormat, 0, 1, Qt::AlignLeft);
    m_general->setColumnStretch(1, 1);
    auto* general = new QVBoxLayout(pagGeneral);
    general->addWidget(chkAddAlias);
    general->addWidget(chkStatus);
    general->addSpacing(6);
    general->addLayout(m_general);
    general->addStretch(1);

    // Email.
    lblDescrip1 = plainLabel(pagEmail, "lblDescrip1",
                             QStringLiteral("The information in this set of options is used for emailing. It is used when you "
                                            "email a report to someone. Also, if an unexpected error occurs, you have the "
                                            "option of emailing the error information to us."));
    lblDescrip2 = plainLabel(pagEmail, "lblDescrip2",
                             QStringLiteral("In order for this to work, we must know some information about how your email "
                                            "is set up."));
    // The long texts wrap, and a minimum width of 60 average characters keeps them from being
    // squeezed into a narrow column.
    for (TWLabel* l : {lblDescrip1, lblDescrip2}) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 60);
    }
    auto* types = named<TWContainer>(pagEmail, "opgEmailType");
    types->setFrameShape(QFrame::NoFrame);
    optMAPI = named<TWOptionButton>(types, "Option1");
    caption(optMAPI, QStringLiteral("I use Outlook or a similar program for email (\\<MAPI)"));
    optSMTP = named<TWOptionButton>(types, "Option2");
    caption(optSMTP, QStringLiteral("I use Outlook Express or a similar program for email (\\<SMTP)"));
    auto* typeRows = new QVBoxLayout(types);
    typeRows->setContentsMargins(0, 0, 0, 0);
    typeRows->addWidget(optMAPI);
    typeRows->addWidget(optSMTP);
    txtContact = named<TWTextBox>(pagEmail, "txtContact");
    lblContact = plainLabel(pagEmail, "lblContact", QStringLiteral("Your \\<name"), txtContact);
    txtEmail = named<TWTextBox>(pagEmail, "txtEmail");
    lblEmail = plainLabel(pagEmail, "lblEmail", QStringLiteral("Your email \\<address"), txtEmail);
    txtMailServer = named<TWTextBox>(pagEmail, "txtMailServer");
    lblMailServer = plainLabel(pagEmail, "lblMailServer", QStringLiteral("Mail ser\\<ver address"), txtMailServer);
    chkAuthenticate = named<TWCheckBox>(pagEmail, "chkAuthenticate");
    caption(chkAuthenticate, QStringLiteral("My email server re\\<quires authentication for outgoing messages"));
    txtUserName = named<TWTextBox>(pagEmail, "txtUserName");
    lblUserName = plainLabel(pagEmail, "lblUserName", QStringLiteral("\\<User name"), txtUserName);
    txtPassword = named<TWPassword>(pagEmail, "txtPassword");
    txtPassword->setFormat(QString()); // the account's password keeps its case
    txtPassword->setMaxLength(64);
    lblPassword = plainLabel(pagEmail, "lblPassword", QStringLiteral("\\<Password"), txtPassword);
    auto* fields = new QGridLayout;
    // The counter goes up only with the second widget of a row, so a label and its box share one
    // grid line. The check box takes a line to itself across both columns.
    int row = 0;
    for (const auto& [l, box] : {std::pair<TWLabel*, QWidget*>{lblContact, txtContact}, {lblEmail, txtEmail}, {lblMailServer, txtMailServer}}) {
        fields->addWidget(l, row, 0);
        fields->addWidget(box, row++, 1);
    }
    fields->addWidget(chkAuthenticate, row++, 0, 1, 2);
    fields->addWidget(lblUserName, row, 0);
    fields->addWidget(txtUserName, row++, 1);
    fields->addWidget(lblPassword, row, 0);
    fields->addWidget(txtPassword, row++, 1);
    fields->setColumnStretch(1, 1);
    auto* email = new QVBoxLayout(pagEmail);
    email->addWidget(lblDescrip1);
    email->addWidget(lblDescrip2);
    email->addWidget(types);
    email->addLayout(fields);
    email->addStretch(1);
    // A change of the mail type or of the authentication box shows at once.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{optMAPI, optSMTP, chkAuthenticate})
        connect(b, &QAbstractButton::toggled, this, [this] { RefreshEmailPage(); });

    cmdOK = named<TWOKButton>(this, "cmdOK");
    cmdCancel = named<TWCancelButton>(this, "cmdCancel");
    cmdHelp = named<TWHelpButton>(this, "cmdHelp");
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OKClick(); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pgfOptions, 1);
    main->addLayout(buttons);

    // Numbering starts again at 1 for the form and for each page, since the tab order is counted
    // within each of them. The date list is not in these loops, as a QComboBox is not a TWControl.
    int tab = 0;
    for (TWControl* c : std::initializer_list<TWControl*>{pgfOptions, cmdOK, cmdCancel, cmdHelp})
        c->m_nTabIndex = ++tab;
    tab = 0;
    for (TWControl* c : std::initializer_list<TWControl*>{chkAddAlias, chkStatus})
        c->m_nTabIndex = ++tab;
    tab = 0;
    for (TWControl* c : std::initializer_list<TWControl*>{types, txtContact, txtEmail, txtMailServer, chkAuthenticate, txtUserName, txtPassword})
        c->m_nTabIndex = ++tab;
}

void TWQOptionsForm::showEvent(QShowEvent* e)
{
    // The date list has no tab index, so it is placed after the status check box by hand.
    QWidget::setTabOrder(chkStatus, cboDateFormat);
    TWModalDialog::showEvent(e);
}

QString TWQOptionsForm::readText(const QString& key, const QString& name, const QString& fallback) const
{
    // With an empty key the registry is not read at all and the caller gets its fallback.
    if (key.isEmpty())
        return fallback;
    return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, name, fallback);
}

void TWQOptionsForm::writeText(const QString& key, const QString& name, const QString& value) const
{
    // With an empty key nothing is written, so a dialog without an application object saves no
    // text.
    if (!key.isEmpty())
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, name, value);
}

bool TWQOptionsForm::Init()
{
    setWindowTitle(QStringLiteral("Options"));
    // The rows once the list's own Init has run.
    cboDateFormat->clear();
    // The code travels as item data, which showSettings searches and takeControls reads; the
    // visible text can change without touching stored settings.
    for (const auto& [shown, value] : TWQDateFormatRows())
        cboDateFormat->addItem(shown, value);
    // Both keys have to be known before GetSettings reads through them, and SaveSettings later
    // writes to the same places.
    m_cRegistrationKey = appValue(u"cRegistrationKey").toString();
    m_cOptionsKey = appValue(u"cOptionsKey").toString();
    // The settings are in the controls before the base's Init runs. If the base refuses, the
    // dialog is not sized and Init fails too.
    GetSettings();
    if (!TWModalDialog::Init())
        return false;
    resize(sizeHint());
    return true;
}

void TWQOptionsForm::GetSettings()
{
    const QString& reg = m_cRegistrationKey;
    m_cContact = readText(reg, QStringLiteral("Contact"));
    m_cEmail = readText(reg, QStringLiteral("Email"));
    m_cMailServer = readText(reg, QStringLiteral("MailServer"));
    m_cUserName = readText(reg, QStringLiteral("EmailUser"));
    // Type 1 is MAPI and 2 is SMTP. A missing entry reads as No and so gives SMTP.
    m_nEmailType = readText(reg, QStringLiteral("UseMAPI"), QStringLiteral("No")).startsWith(QLatin1String("Yes"), Qt::CaseInsensitive) ? 1 : 2;
    const QString stored = readText(reg, QStringLiteral("EmailPassword"));
    // An empty entry is not decrypted, which matches SaveSettings storing an empty password as
    // empty text.
    m_cPassword = stored.isEmpty() ? QString() : TWDecrypt(stored, TWQMailPasswordKey());
    // The authentication box has no registry entry of its own; a stored user name is what switches
    // it on.
    m_lAuthenticate = !m_cUserName.isEmpty();

    QObject* data = appValue(u"oData").toObject();
    // The data engine's flag wins over the application's, because the engine's value is the one
    // the field and table captions follow.
    m_lAddAlias = data && xb::hasProperty(data, u"lAddAlias") ? xb::getProperty(data, u"lAddAlias").toBool()
                                                               : appValue(u"lAddAlias").toBool();
    m_lShowStatus = appValue(u"lShowStatusInPanel").toBool();
    m_cDateFormat = appValue(u"cDateFormat").toString();
    if (m_cDateFormat.trimmed().isEmpty())
        m_cDateFormat = QStringLiteral("SHORT");

    // Seeded from the system's default mail account while no server is set.
    if (m_cMailServer.isEmpty()) {
        // The values found here only fill the dialog and reach this program's own key when the
        // user presses OK. Contact and address are taken over only where they are still empty.
        const QString manager = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
        const QString account = readText(manager, QStringLiteral("Default Mail Account"));
        if (!account.isEmpty()) {
            const QString key = manager + QStringLiteral("\\Accounts\\") + account;
            m_cMailServer = readText(key, QStringLiteral("SMTP Server"));
            if (m_cContact.isEmpty())
                m_cContact = readText(key, QStringLiteral("SMTP Display Name"));
            if (m_cEmail.isEmpty())
                m_cEmail = readText(key, QStringLiteral("SMTP Email Address"));
            m_nEmailType = 2;
        }
    }
    showSettings();
}

void TWQOptionsForm::showSettings()
{
    chkAddAlias->setChecked(m_lAddAlias);
    chkStatus->setChecked(m_lShowStatus);
    // A stored " dmy " finds the second row. An unknown code gives -1 and so selects the last row,
    // the Windows setting.
    const int row = cboDateFormat->findData(m_cDateFormat.trimmed().toUpper());
    cboDateFormat->setCurrentIndex(row >= 0 ? row : cboDateFormat->count() - 1);
    txtContact->setText(m_cContact);
    txtEmail->setText(m_cEmail);
    txtMailServer->setText(m_cMailServer);
    (m_nEmailType == 1 ? optMAPI : optSMTP)->setChecked(true);
    chkAuthenticate->setChecked(m_lAuthenticate);
    txtUserName->setText(m_cUserName);
    txtPassword->setText(m_cPassword);
    // The toggled signals fire only when a box really changes, so the enabled state is set here
    // once in case none did.
    RefreshEmailPage();
}

// The reverse of showSettings. Texts are taken as typed; SaveSettings trims them as it writes.
void TWQOptionsForm::takeControls()
{
    m_lAddAlias = chkAddAlias->isChecked();
    m_lShowStatus = chkStatus->isChecked();
    m_cDateFormat = cboDateFormat->currentData().toString();
    m_cContact = txtContact->text();
    m_cEmail = txtEmail->text();
    m_cMailServer = txtMailServer->text();
    m_nEmailType = optMAPI->isChecked() ? 1 : 2;
    m_lAuthenticate = chkAuthenticate->isChecked();
    m_cUserName = txtUserName->text();
    m_cPassword = txtPassword->text();
}

void TWQOptionsForm::RefreshEmailPage()
{
    // Only the enabled state changes, so text typed for SMTP survives a switch to MAPI and back.
    // The user name and password follow the authentication box alone, whatever the mail type.
    const bool smtp = optSMTP->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblContact, txtContact, lblEmail, txtEmail, lblMailServer, txtMailServer})
        w->setEnabled(smtp);
    const bool authenticate = chkAuthenticate->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblUserName, txtUserName, lblPassword, txtPassword})
        w->setEnabled(authenticate);
}

void TWQOptionsForm::SaveSettings()
{
    // Has to come first, since everything below works from the members and not from the controls.
    takeControls();
    const QString& reg = m_cRegistrationKey;
    writeText(reg, QStringLiteral("Contact"), m_cContact.trimmed());
    writeText(reg, QStringLiteral("Email"), m_cEmail.trimmed());
    writeText(reg, QStringLiteral("MailServer"), m_cMailServer.trimmed());
    writeText(reg, QStringLiteral("UseMAPI"), yesNo(m_nEmailType == 1));
    // With authentication off, both are stored empty, whatever the boxes hold. This is also what
    // makes the box come up unchecked next time, since GetSettings judges by the user name.
    const QString user = m_lAuthenticate ? m_cUserName.trimmed() : QString();
    const QString password = m_lAuthenticate ? m_cPassword.trimmed() : QString();
    writeText(reg, QStringLiteral("EmailUser"), user);
    // Encrypted with the same key GetSettings uses to decrypt; the two calls must change together
    // or stored passwords can no longer be read.
    writeText(reg, QStringLiteral("EmailPassword"), password.isEmpty() ? QString() : TWEncrypt(password, TWQMailPasswordKey()));

    writeText(m_cOptionsKey, QStringLiteral("DateFormat"), m_cDateFormat);
    writeText(m_cOptionsKey, QStringLiteral("AddAlias"), yesNo(m_lAddAlias));
    writeText(m_cOptionsKey, QStringLiteral("ShowStatus"), yesNo(m_lShowStatus));

    // The running program follows at once.
    QObject* a = app();
    // Set on the application and on the data engine alike, as GetSettings asks the engine first
    // and a difference would bring back the old value.
    setOn(a, u"lAddAlias", Value(m_lAddAlias));
    setOn(appValue(u"oData").toObject(), u"lAddAlias", Value(m_lAddAlias));
    setOn(a, u"cDateFormat", Value(m_cDateFormat));
    setOn(a, u"lShowStatusInPanel", Value(m_lShowStatus));
    QObject* window = appValue(u"oWizardForm").toObject();
    setOn(window, u"lShowStatusInPanel", Value(m_lShowStatus));
    // The wizard window's report engine is preferred when the window has that property; otherwise
    // the application's is used.
    QObject* engine = window && xb::hasProperty(window, u"oReportEngine") ? xb::getProperty(window, u"oReportEngine").toObject()
                                                                          : appValue(u"oReportEngine").toObject();
    setOn(engine, u"cSenderName", Value(m_cContact.trimmed()));
    setOn(engine, u"cSenderEmail", Value(m_cEmail.trimmed()));
    setOn(engine, u"cMailServer", Value(m_cMailServer.trimmed()));
    // These are the local values, already emptied when authentication is off, so the engine does
    // not go on using an account the user has switched off.
    setOn(engine, u"cMailUser", Value(user));
    setOn(engine, u"cPassword", Value(password));
    setOn(engine, u"lUseMAPI", Value(m_nEmailType == 1));

    // The extra options of a derived dialog.
    if (m_aOptions && m_aOptions->isTwoDimensional() && m_aOptions->cols() >= 3)
        for (int r = 1; r <= m_aOptions->rows(); ++r) {
            // Columns are name, type and value, counted from 1. A row named ShowGrid with type L
            // and a true value is stored as Yes under ShowGrid.
            const QString name = m_aOptions->get(r, 1).toString().trimmed();
            if (name.isEmpty())
                continue;
            const Value v = m_aOptions->get(r, 3);
            QString text;
            // Type L is compared without regard to case or blanks. Other values go through
            // TWValueToStoredText, and plain text conversion steps in when that reports failure.
            if (m_aOptions->get(r, 2).toString().trimmed().toUpper() == u"L")
                text = yesNo(v.toBool());
            else if (!TWValueToStoredText(v, &text))
                text = v.toString();
            writeText(m_cOptionsKey, name, text);
        }
}

void TWQOptionsForm::OKClick()
{
    // Saving comes before the release because takeControls still reads the controls.
    SaveSettings();
    Release();
}

/*
 * Builds a dialog with a name box and a password box and has the public object oUser check the
 * pair. OK runs OKClick, which calls Validate. A pair that passes is kept in m_cUserName and hides
 * the dialog, while a failed one shows a message and leaves the dialog open for another try. The
 * code that opened the dialog reads the name from the hidden object afterwards.
 */
#include "libs/twloginform.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twvaluetext.h"
#include "twcommon/twmessage.h"

#include <QBoxLayout>
#include <QGridLayout>

using xb::Value;

TW_REGISTER_FORM(TWLoginForm, "TWApplic");

void TWShowErrorMessage(const QString& text)
{
    if (QObject* m = TWPublicObject(QStringLiteral("oMessage")); m && xb::hasMethod(m, u"ErrorMessage"))
        xb::callMethod(m, u"ErrorMessage", {Value(text)});
}

namespace {

// The buddy must already exist, so the constructor makes each box before its label. The caption
// also becomes the box's accessible name.
TWLabel* fieldLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(TWCaptionForDisplay(caption));
    l->setBuddy(buddy);
    TWSetAccessibleName(buddy, caption);
    return l;
}

} // namespace

TWLoginForm::TWLoginForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    txtUserName = new TWTextBox(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setMaxLength(10);
    // Names are kept in capitals: typed letters become capitals at once.
    connect(txtUserName, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString upper = t.toUpper();
        if (upper == t)
            return;
        // setText moves the caret to the end, so its place is put back afterwards. textEdited
        // fires for user edits only, so this setText does not call the handler again.
        const int caret = txtUserName->cursorPosition();
        txtUserName->setText(upper);
        txtUserName->setCursorPosition(caret);
    });
    txtPassword = new TWPassword(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(10);
    lblUserName = fieldLabel(this, "lblUserName",
                             TWLocalizedText(QStringLiteral("LBL_CAP_USER_NAME"), QStringLiteral("User name")),
                             txtUserName);
    lblPassword = fieldLabel(this, "lblPassword",
                             TWLocalizedText(QStringLiteral("LBL_CAP_PASSWORD"), QStringLiteral("Password")),
                             txtPassword);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    txtUserName->m_nTabIndex = 1;
    txtPassword->m_nTabIndex = 2;
    cmdOK->m_nTabIndex = 3;
    cmdCancel->m_nTabIndex = 4;
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OKClick(); }); });

    m_fields = new QGridLayout;
    m_fields->addWidget(lblUserName, 0, 0);
    m_fields->addWidget(txtUserName, 0, 1);
    m_fields->addWidget(lblPassword, 1, 0);
    m_fields->addWidget(txtPassword, 1, 1);
    m_fields->setColumnStretch(1, 1);
    // Room for ten capitals in the boxes' own font.
    const int boxWidth = txtUserName->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")) / 2 * 2;
    // The width above is rounded down to an even number: an advance of 135 gives 67 * 2 = 134.
    // Anything below 120 is raised to 120.
    txtUserName->setMinimumWidth(qMax(boxWidth, 120));
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    m_buttons->addWidget(cmdOK);
    m_buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(m_fields);
    main->addStretch(1);
    main->addLayout(m_buttons);
}

bool TWLoginForm::Init()
{
    setWindowTitle(TWLocalizedText(QStringLiteral("STR_LOGIN"), QStringLiteral("Login")));
    // Taken here, the size hint also counts rows and buttons that a subclass's constructor has
    // added.
    resize(sizeHint());
    return TWModalDialog::Init();
}

bool TWLoginForm::Validate()
{
    const QString name = txtUserName->text().trimmed();
    if (name.isEmpty())
        return m_lValidUser;
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    // Without oUser, or without its ValidateLogin, the login counts as wrong and gives the same
    // message as a bad password.
    m_lValidUser = users && xb::hasMethod(users, u"ValidateLogin")
                   && xb::callMethod(users, u"ValidateLogin", {Value(name), Value(txtPassword->text().trimmed())}).toBool();
    if (m_lValidUser) {
        m_cUserName = name;
    } else {
        TWShowErrorMessage(TWLocalizedText(QStringLiteral("ERR_INVALID_LOGIN"),
                                           QStringLiteral("The user name or password is not valid.")));
        // With the old password selected, the next key typed replaces it.
        txtPassword->setFocus();
        txtPassword->selectAll();
    }
    return m_lValidUser;
}

void TWLoginForm::OKClick()
{
    // Hide keeps the object alive. TWUser::loginDialog still has to read cUserName from it and
    // releases it afterwards.
    if (Validate())
        Hide();
}

#include "twreports/twremailproperties.h"

#include "twcommon/twbase.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QPointer>
#include <QRegularExpression>

using xb::Value;

TW_REGISTER_FORM(TWREmailProperties, "twreports");

namespace {

TWLabel* label(QWidget* parent, const char* name, const char* id, const char* english, int y)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(TWLocalizedText(QLatin1String(id), QLatin1String(english)));
    l->setGeometry(10, y + 3, 60, 20);
    return l;
}

TWCommandButton* button(QWidget* parent, const char* name, const char* id, const char* english, int x, int y)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QLatin1String(english))));
    b->setGeometry(x, y, 80, 26);
    return b;
}

} // namespace

TWREmailProperties::TWREmailProperties(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWREmailProperties"));
    setWindowTitle(TWLocalizedText(QStringLiteral("FRM_CAP_EMAIL_PROPERTIES"), QStringLiteral("Email")));
    resize(420, 250);
    lblRecipients = label(this, "lblRecipients", "LBL_CAP_RECIPIENTS", "To", 10);
    txtRecipients = new TWTextBox(this);
    txtRecipients->setObjectName(QStringLiteral("txtRecipients"));
    txtRecipients->setGeometry(75, 10, 335, 24);
    lblSubject = label(this, "lblSubject", "LBL_CAP_SUBJECT", "Subject", 40);
    txtSubject = new TWTextBox(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtSubject->setGeometry(75, 40, 335, 24);
    lblBody = label(this, "lblBody", "LBL_CAP_BODY", "Message", 70);
    edtBody = new TWEditBox(this);
    edtBody->setObjectName(QStringLiteral("edtBody"));
    edtBody->setGeometry(75, 70, 335, 134);
    cmdOK = button(this, "cmdOK", "CMD_CAP_OK", "OK", 240, 214);
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel", 330, 214);
    cmdCancel->m_lCancelButton = true;
    connect(txtRecipients, &QLineEdit::textChanged, this, [this] { updateOK(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (!ValidRecipients(txtRecipients->text()))
            return; // Enter in a box while an address is not valid yet
        m_lOK = true;
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Release(); });
    updateOK();
}

void TWREmailProperties::updateOK()
{
    cmdOK->setEnabled(ValidRecipients(txtRecipients->text()));
}

bool TWREmailProperties::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == twkey::Escape) {
        Release();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

bool TWREmailProperties::ValidRecipients(const QString& tcRecipients)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    TWUtility utility;
    for (const QString& address : tcRecipients.split(separators))
        if (!utility.ValidateEmail(Value(address.trimmed())))
            return false;
    return true;
}

bool TWREmailProperties::Ask(QString* recipients, QString* subject, QString* body)
{
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The e-mail has no recipients, and nobody can give them."),
                           TWLocalizedText(QStringLiteral("FRM_CAP_EMAIL_PROPERTIES"), QStringLiteral("Email")));
        return false;
    }
    QPointer<TWREmailProperties> dialog = TWCreateForm<TWREmailProperties>();
    if (!dialog)
        return false;
    dialog->txtRecipients->setText(*recipients);
    dialog->txtSubject->setText(*subject);
    dialog->edtBody->setPlainText(*body);
    dialog->Show(1);
    if (!dialog)
        return false;
    const bool ok = dialog->m_lOK;
    if (ok) {
        *recipients = dialog->txtRecipients->text().trimmed();
        *subject = dialog->txtSubject->text().trimmed();
        *body = dialog->edtBody->toPlainText().trimmed();
    }
    dialog->Release();
    return ok;
}

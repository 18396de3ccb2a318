/*
 * Builds and runs a small modal form for addressing an e-mail, with two single-line boxes and a
 * multi-line one. Callers enter through the static Ask, which fills the boxes, shows the dialog
 * and copies the texts back only after OK. One address check serves both the enabling of OK and
 * the click itself. The answer travels in m_lOK, which stays false on the paths that release the
 * dialog, so Ask must cope with a dialog that no longer exists.
 */
#include "twreports/twremailproperties.h"

#include "twcommon/twbase.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>

using xb::Value;

TW_REGISTER_FORM(TWREmailProperties, "twreports");

namespace {

TWLabel* label(QWidget* parent, const char* name, const char* id, const char* english)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(TWLocalizedText(QLatin1String(id), QLatin1String(english)));
    return l;
}

TWCommandButton* button(QWidget* parent, const char* name, const char* id, const char* english)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QLatin1String(english))));
    TWSetAccessibleName(b, b->text());
    // The caption's width plus 24 pixels of padding, but at least 80: a 40 pixel caption gives 80,
    // a 70 pixel one 94.
    b->setMinimumWidth(std::max(80, b->fontMetrics().horizontalAdvance(b->text()) + 24));
    return b;
}

} // namespace

TWREmailProperties::TWREmailProperties(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWREmailProperties"));
    setWindowTitle(TWLocalizedText(QStringLiteral("FRM_CAP_EMAIL_PROPERTIES"), QStringLiteral("Email")));
    lblRecipients = label(this, "lblRecipients", "LBL_CAP_RECIPIENTS", "To");
    txtRecipients = new TWTextBox(this);
    txtRecipients->setObjectName(QStringLiteral("txtRecipients"));
    lblSubject = label(this, "lblSubject", "LBL_CAP_SUBJECT", "Subject");
    txtSubject = new TWTextBox(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    lblBody = label(this, "lblBody", "LBL_CAP_BODY", "Message");
    edtBody = new TWEditBox(this);
    edtBody->setObjectName(QStringLiteral("edtBody"));
    // A buddy lets a label's mnemonic key move the focus to its box.
    lblRecipients->setBuddy(txtRecipients);
    lblSubject->setBuddy(txtSubject);
    lblBody->setBuddy(edtBody);
    TWSetAccessibleName(txtRecipients, lblRecipients->text());
    TWSetAccessibleName(txtSubject, lblSubject->text());
    TWSetAccessibleName(edtBody, lblBody->text());
    cmdOK = button(this, "cmdOK", "CMD_CAP_OK", "OK");
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel");
    cmdCancel->m_lCancelButton = true;
    // The boxes follow the font and the window's size.
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblRecipients, 0, 0);
    grid->addWidget(txtRecipients, 0, 1);
    grid->addWidget(lblSubject, 1, 0);
    grid->addWidget(txtSubject, 1, 1);
    grid->addWidget(lblBody, 2, 0, Qt::AlignTop);
    grid->addWidget(edtBody, 2, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
    grid->addLayout(row, 3, 0, 1, 2);
    // Extra width goes to the boxes' column and extra height to the message row, so the other rows
    // keep their height.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    resize(420, 250);
    connect(txtRecipients, &QLineEdit::textChanged, this, [this] { updateOK(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (!ValidRecipients(txtRecipients->text()))
            return; // Enter in a box while an address is not valid yet
        // Set before hiding, because Ask reads the flag and the boxes once Show returns.
        m_lOK = true;
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Release(); });
    // No textChanged has fired yet, so the initial state of OK is set here.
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
    // The split keeps empty parts, so one address followed by ";" gives two parts, and the empty
    // second one is checked too.
    for (const QString& address : tcRecipients.split(separators))
        if (!utility.ValidateEmail(Value(address.trimmed())))
            return false;
    return true;
}

// The three pointers are read and written without a null check, so each must point to a string;
// they keep their values unless OK was chosen.
bool TWREmailProperties::Ask(QString* recipients, QString* subject, QString* body)
{
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The e-mail has no recipients, and nobody can give them."),
                           TWLocalizedText(QStringLiteral("FRM_CAP_EMAIL_PROPERTIES"), QStringLiteral("Email")));
        return false;
    }
    // The QPointer turns null when the dialog is destroyed, which Cancel or Escape can cause
    // during Show.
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
    // OK only hid the dialog, so it is released here, after the flag and texts were copied out.
    dialog->Release();
    return ok;
}

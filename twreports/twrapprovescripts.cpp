#include "twreports/twrapprovescripts.h"

#include "twcommon/twbase.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include <QPointer>

TW_REGISTER_FORM(TWRApproveScripts, "twreports");

namespace {

QString caption()
{
    return TWLocalizedText(QStringLiteral("FRM_CAP_APPROVE_SCRIPTS"), QStringLiteral("Report Scripts"));
}

TWCommandButton* button(QWidget* parent, const char* name, const char* id, const char* english, int x, int w)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QLatin1String(english))));
    b->setAccessibleName(b->text().remove(u'&'));
    b->setGeometry(x, 384, w, 26);
    return b;
}

TWLabel* label(QWidget* parent, const char* name, const char* id, const char* english, QRect r)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QLatin1String(english))));
    l->setGeometry(r);
    return l;
}

} // namespace

TWRApproveScripts::TWRApproveScripts(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRApproveScripts"));
    setWindowTitle(caption());
    resize(620, 420);
    lblMessage = label(this, "lblMessage", "LBL_CAP_APPROVE_SCRIPTS", "", QRect(10, 8, 600, 52));
    lblMessage->setWordWrap(true);
    lblScripts = label(this, "lblScripts", "LBL_CAP_SCRIPTS", "\\<Scripts", QRect(10, 64, 170, 20));
    lstScripts = new TWListBox(this);
    lstScripts->setObjectName(QStringLiteral("lstScripts"));
    lstScripts->setAccessibleName(QStringLiteral("Scripts"));
    lstScripts->setGeometry(10, 86, 170, 288);
    lblScripts->setBuddy(lstScripts);
    lblText = label(this, "lblText", "LBL_CAP_SCRIPT_TEXT", "Script \\<text", QRect(190, 64, 420, 20));
    edtScript = new TWEditBox(this);
    edtScript->setObjectName(QStringLiteral("edtScript"));
    edtScript->setAccessibleName(QStringLiteral("Script text"));
    edtScript->setReadOnly(true);
    edtScript->setLineWrapMode(QTextEdit::NoWrap);
    edtScript->setFontFamily(QStringLiteral("Liberation Mono"));
    edtScript->setGeometry(190, 86, 420, 288);
    lblText->setBuddy(edtScript);
    cmdApprove = button(this, "cmdApprove", "CMD_CAP_APPROVE", "\\<Approve", 250, 110);
    cmdWithout = button(this, "cmdWithout", "CMD_CAP_RUN_WITHOUT_SCRIPTS", "Run \\<without scripts", 366, 150);
    cmdCancel = button(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel", 522, 88);
    cmdCancel->m_lCancelButton = true;
    // Approving is a choice the user makes; Enter alone does not make it.
    cmdCancel->setDefault(true);
    connect(lstScripts, &QListWidget::currentRowChanged, this, [this](int row) {
        edtScript->setPlainText(row >= 0 && row < m_scripts.size() ? m_scripts[row].text : QString());
    });
    auto answer = [this](Answer a) {
        m_answer = a;
        hide();
    };
    connect(cmdApprove, &QPushButton::clicked, this, [answer] { answer(Approved); });
    connect(cmdWithout, &QPushButton::clicked, this, [answer] { answer(WithoutScripts); });
    connect(cmdCancel, &QPushButton::clicked, this, [answer] { answer(Cancelled); });
    setTabOrder(lstScripts, edtScript);
    setTabOrder(edtScript, cmdApprove);
    setTabOrder(cmdApprove, cmdWithout);
    setTabOrder(cmdWithout, cmdCancel);
}

void TWRApproveScripts::setScripts(const QString& reportName, const QList<TWRScriptText>& scripts)
{
    m_scripts = scripts;
    QString text = TWLocalizedText(
        QStringLiteral("STR_APPROVE_SCRIPTS"),
        QStringLiteral("The report <Insert1> was imported with scripts that run with your rights when the report runs. "
                       "Read them before you approve them."));
    lblMessage->setText(text.replace(QStringLiteral("<Insert1>"), QStringLiteral("\"%1\"").arg(reportName.trimmed())));
    lstScripts->clear();
    for (const TWRScriptText& s : scripts)
        lstScripts->addItem(s.name);
    if (!scripts.isEmpty())
        lstScripts->setCurrentRow(0);
}

bool TWRApproveScripts::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == twkey::Escape) {
        m_answer = Cancelled;
        hide();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

TWRApproveScripts::Answer TWRApproveScripts::Ask(const QString& reportName, const QList<TWRScriptText>& scripts)
{
    if (!TWUserCanAnswer())
        return Cancelled;
    QPointer<TWRApproveScripts> dialog = TWCreateForm<TWRApproveScripts>();
    if (!dialog)
        return Cancelled;
    dialog->setScripts(reportName, scripts);
    dialog->lstScripts->setFocus();
    dialog->Show(1);
    if (!dialog)
        return Cancelled;
    const Answer a = dialog->m_answer;
    dialog->Release();
    return a;
}

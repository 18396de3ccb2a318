/*
 * Lets the user read the scripts of a report and turns a button or key into one of three answers.
 * Ask drives it: it creates the dialog, fills it through setScripts, shows it, reads the answer
 * and releases the form. The buttons and Escape store their answer in m_answer and hide the
 * dialog, which leaves the object alive for Ask to read. m_answer starts as Cancelled, so a dialog
 * that goes away without a choice runs nothing.
 */
#include "twreports/twrapprovescripts.h"

#include "twcommon/twbase.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"
#include "twreports/twrcontrols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QPointer>

TW_REGISTER_FORM(TWRApproveScripts, "twreports");

namespace {

QString caption()
{
    return TWLocalizedText(QStringLiteral("FRM_CAP_APPROVE_SCRIPTS"), QStringLiteral("Report Scripts"));
}

} // namespace

TWRApproveScripts::TWRApproveScripts(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRApproveScripts"));
    setWindowTitle(caption());
    using twreports::control;
    lblMessage = control<TWLabel>(this, "lblMessage", "LBL_CAP_APPROVE_SCRIPTS", "");
    lblMessage->setWordWrap(true);
    lblScripts = control<TWLabel>(this, "lblScripts", "LBL_CAP_SCRIPTS", "\\<Scripts");
    lstScripts = control<TWListBox>(this, "lstScripts", "LBL_CAP_SCRIPTS", "\\<Scripts");
    // The buddy makes the label's access key move the focus to the list, since a label cannot take
    // the focus itself.
    lblScripts->setBuddy(lstScripts);
    lblText = control<TWLabel>(this, "lblText", "LBL_CAP_SCRIPT_TEXT", "Script \\<text");
    edtScript = control<TWEditBox>(this, "edtScript", "LBL_CAP_SCRIPT_TEXT", "Script \\<text");
    edtScript->setReadOnly(true);
    // Without wrapping, the script's lines show as they were written, and a long line is reached
    // by scrolling.
    edtScript->setLineWrapMode(QTextEdit::NoWrap);
    edtScript->setFontFamily(QStringLiteral("Liberation Mono"));
    lblText->setBuddy(edtScript);
    cmdApprove = control<TWCommandButton>(this, "cmdApprove", "CMD_CAP_APPROVE", "\\<Approve");
    cmdWithout = control<TWCommandButton>(this, "cmdWithout", "CMD_CAP_RUN_WITHOUT_SCRIPTS", "Run \\<without scripts");
    cmdCancel = control<TWCommandButton>(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel");
    // Laid out by the font: the list as wide as its names need, the text
    // taking the rest; the buttons at their captions' width on the right.
    const int line = fontMetrics().lineSpacing();
    lstScripts->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
    edtScript->setMinimumSize(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30, line * 14);
    auto* grid = new QGridLayout;
    grid->addWidget(lblScripts, 0, 0);
    grid->addWidget(lblText, 0, 1);
    grid->addWidget(lstScripts, 1, 0);
    grid->addWidget(edtScript, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {static_cast<QPushButton*>(cmdApprove), static_cast<QPushButton*>(cmdWithout),
                           static_cast<QPushButton*>(cmdCancel)}) {
        // The width follows the translated caption: a caption of 60 pixels with a line spacing of
        // 16 gives at least 92.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + line * 2);
        buttons->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblMessage);
    v->addLayout(grid, 1);
    v->addLayout(buttons);
    cmdCancel->m_lCancelButton = true;
    // Approving is a choice the user makes; Enter alone does not make it.
    cmdCancel->setDefault(true);
    // The handler follows the list's current row and looks the text up in m_scripts by the same
    // index. Row -1, which the list reports when nothing is current, fails the range test and
    // empties the text.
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

// The list rows and m_scripts must stay in the same order, because the row number is the link
// between a name and its text.
void TWRApproveScripts::setScripts(const QString& reportName, const QList<TWRScriptText>& scripts)
{
    // Stored before the list is filled: choosing a row below fires the handler, which reads
    // m_scripts at once.
    m_scripts = scripts;
    QString text = TWLocalizedText(
        QStringLiteral("STR_APPROVE_SCRIPTS"),
        QStringLiteral("The report <Insert1> was imported with scripts that run with your rights when the report runs. "
                       "Read them before you approve them."));
    lblMessage->setText(text.replace(QStringLiteral("<Insert1>"), QStringLiteral("\"%1\"").arg(reportName.trimmed())));
    lstScripts->clear();
    for (const TWRScriptText& s : scripts)
        lstScripts->addItem(s.name);
    // Choosing the first row also loads its text, so the user sees a script without clicking. With
    // an empty list no row is chosen.
    if (!scripts.isEmpty())
        lstScripts->setCurrentRow(0);
}

// Escape is answered here, before the base class sees the key, and gives the same result as the
// Cancel button.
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
    // The guarded pointer turns null if the form is destroyed while it is shown, and the test
    // after Show then answers Cancelled instead of reading a dead object.
    QPointer<TWRApproveScripts> dialog = TWCreateForm<TWRApproveScripts>();
    if (!dialog)
        return Cancelled;
    dialog->setScripts(reportName, scripts);
    dialog->lstScripts->setFocus();
    dialog->Show(1);
    if (!dialog)
        return Cancelled;
    // The answer is copied before Release, after which the form must not be touched.
    const Answer a = dialog->m_answer;
    dialog->Release();
    return a;
}

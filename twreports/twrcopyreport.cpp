/*
 * Builds the Copy Report dialog and decides when it may be answered. Typed text lives in the
 * controls and reaches the bound properties later, so the OK button is enabled from what the boxes
 * show, while the OK click first writes the controls back and then validates the name. Only a name
 * that passes sets m_lOK and hides the dialog.
 */
#include "twreports/twrcopyreport.h"

#include "twreports/twrcontrols.h"

#include "platform/runtime/object.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using xb::Value;

TW_REGISTER_FORM(TWRCopyReport, "twreports");

TWRCopyReport::TWRCopyReport(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRCopyReport"));
    m_cCaption = TWLocalizedText(QStringLiteral("FRM_CAP_COPY_REPORT"), QStringLiteral("Copy Report"));
    setWindowTitle(m_cCaption);
    oReportName = new TWReportName(this);
    lblComments = twreports::control<TWLabel>(this, "lblComments", "LBL_CAP_COMMENTS", "Comments");
    edtComments = twreports::control<TWEditBox>(this, "edtComments", "LBL_CAP_COMMENTS", "Comments");
    // The binding works both ways: Show fills the box through showControlSource, and the OK click
    // writes it back through updateControlSource.
    edtComments->m_cControlSource = QStringLiteral("thisform.cComments");
    lblComments->setBuddy(edtComments);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdHelp = new TWHelpButton(this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    const int line = fontMetrics().lineSpacing();
    edtComments->setMinimumSize(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24, line * 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {static_cast<QPushButton*>(cmdOK), static_cast<QPushButton*>(cmdCancel),
                           static_cast<QPushButton*>(cmdHelp)}) {
        // The larger of the style's own size and the caption plus two line heights, so a long
        // translation is not cut off.
        b->setMinimumWidth(std::max(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(b->text()) + line * 2));
        buttons->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(oReportName);
    v->addWidget(lblComments);
    v->addWidget(edtComments, 1);
    v->addLayout(buttons);
    setTabOrder(oReportName->cboGroups, edtComments);
    setTabOrder(edtComments, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // The name and group being typed are the dialog's before it answers.
        for (TWControl* c : {TWControl::of(oReportName->txtDescName), TWControl::of(oReportName->cboGroups),
                             TWControl::of(edtComments)})
            if (c)
                c->updateControlSource();
        // A name the box refused as it was left is not asked about twice.
        TWRReportNameBox* box = oReportName->txtDescName;
        // On a refusal the dialog stays open with m_lOK untouched and the focus back in the name
        // box.
        if (box->refused() || !xb::callMethod(box, u"Validation").toBool()) {
            box->setFocus();
            return;
        }
        m_lOK = true;
        hide();
    });
    connect(oReportName->txtDescName, &QLineEdit::textChanged, this, [this] { updateOK(); });
    connect(oReportName->cboGroups, &QComboBox::currentTextChanged, this, [this] { updateOK(); });
    updateOK();
}

// Both texts are trimmed, so a name or group of blanks alone keeps the button disabled.
void TWRCopyReport::updateOK()
{
    // What the boxes show: the values reach the dialog as the boxes are left.
    cmdOK->setEnabled(!oReportName->txtDescName->text().trimmed().isEmpty()
                      && !oReportName->cboGroups->currentText().trimmed().isEmpty());
}

void TWRCopyReport::RefreshForm()
{
    // The base class goes first, because updateOK reads the texts the controls show after the
    // refresh.
    TWModalDialog::RefreshForm();
    updateOK();
}

void TWRCopyReport::Show(int tnStyle)
{
    // The caller sets the properties after construction, so the controls are filled again here,
    // before updateOK judges them and the base class shows the dialog.
    oReportName->Refresh();
    twreports::showControlSource(edtComments);
    updateOK();
    oReportName->txtDescName->setFocus();
    TWModalDialog::Show(tnStyle);
}

/*
 * Builds a modal dialog that collects a group name and a code and leaves them in members for the
 * caller to read. Init fills the list from an array argument or, without one, from an open table,
 * and starts with OK disabled. Picking an entry, leaving the box and pressing OK all run
 * GroupLeft, which copies the text to m_cGroup and decides whether OK is enabled. OKClick then
 * takes the code, sets m_lOK and hides the form, so that its properties can still be read
 * afterwards.
 */
#include "source/agetgroup.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"

#include "platform/runtime/array.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>

using xb::Value;

TW_REGISTER_FORM(MyCreateGroupForm, "AApplic");
TW_REGISTER_FORM_FILE(GetGroup, MyCreateGroupForm, "AApplic");

MyCreateGroupForm::MyCreateGroupForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmCreateGroup"));
    setWindowTitle(QStringLiteral("Create/Update GoldMine Group"));
    cboGroup = new QComboBox(this);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    cboGroup->setEditable(true);
    // Qt would otherwise add typed text itself on Enter; GroupLeft does the adding here, after its
    // own check for duplicates.
    cboGroup->setInsertPolicy(QComboBox::NoInsert);
    // lineEdit() is null until setEditable(true) has run, so this must stay below it.
    cboGroup->lineEdit()->installEventFilter(this);
    cboGroup->installEventFilter(this);
    txtCode = new TWTextBox(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    // CreateGoldMineGroup cuts the code to the same 8 characters, so the two limits have to change
    // together.
    txtCode->setMaxLength(8);
    lblGroup = new TWLabel(this);
    lblGroup->setObjectName(QStringLiteral("lblGroup"));
    lblGroup->setText(TWCaptionForDisplay(QStringLiteral("\\<Group Name")));
    lblGroup->setBuddy(cboGroup);
    TWSetAccessibleName(cboGroup, QStringLiteral("Group Name"));
    lblCode = new TWLabel(this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    lblCode->setText(TWCaptionForDisplay(QStringLiteral("\\<Code")));
    lblCode->setBuddy(txtCode);
    TWSetAccessibleName(txtCode, QStringLiteral("Code"));
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The numbers start at 2 because the group box is a plain QComboBox outside this numbering;
    // showEvent puts it ahead of txtCode.
    txtCode->m_nTabIndex = 2;
    cmdOK->m_nTabIndex = 3;
    cmdCancel->m_nTabIndex = 4;
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { OKClick(); }); });
    // activated comes only from a choice by the user, so the setCurrentIndex calls in Init and
    // GroupLeft do not run GroupLeft again.
    connect(cboGroup, &QComboBox::activated, this, [this] { GroupLeft(); });

    auto* fields = new QGridLayout;
    fields->addWidget(lblGroup, 0, 0);
    fields->addWidget(cboGroup, 0, 1);
    fields->addWidget(lblCode, 1, 0);
    fields->addWidget(txtCode, 1, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
    cboGroup->setMinimumWidth(cboGroup->fontMetrics().averageCharWidth() * 32);
    txtCode->setMinimumWidth(txtCode->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")) + 12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addStretch(1);
    main->addLayout(buttons);
}

bool MyCreateGroupForm::Init()
{
    // The names given (an array), else the caller's cursor of the user's
    // groups in the shared data session.
    cboGroup->clear();
    // An array rules out the CONTGRPS branch even when it yields no names. CreateGoldMineGroup
    // passes one blank element when there are no groups, and the trim test drops it.
    if (const xb::ArrayPtr names = creationArguments().value(0).toArray()) {
        for (int i = 1; i <= names->count(); ++i)
            if (const QString n = names->get(i).toString().trimmed(); !n.isEmpty())
                cboGroup->addItem(n);
    } else if (xb::WorkArea* a = xb::currentSession().findAlias(u"CONTGRPS")) {
        const xb::TablePtr t = a->table();
        if (t && t->fieldIndex(u"REF") >= 0)
            for (int r = 1; r <= t->recordCount(); ++r) {
                // Deleted records are only marked and still fall within recordCount, so they have
                // to be passed over here.
                if (t->isDeleted(r))
                    continue;
                const QString name = t->value(r, u"REF").toString().trimmed();
                if (!name.isEmpty())
                    cboGroup->addItem(name);
            }
    }
    // Adding to an empty combo box makes the first item current. Without this reset the first
    // group would look chosen, and leaving the box would enable OK for it.
    cboGroup->setCurrentIndex(-1);
    cboGroup->setEditText(QString());
    cmdOK->setEnabled(false);
    resize(sizeHint());
    return TWModalDialog::Init();
}

void MyCreateGroupForm::showEvent(QShowEvent* e)
{
    QWidget::setTabOrder(cboGroup, txtCode);
    TWModalDialog::showEvent(e);
    cboGroup->setFocus();
}

bool MyCreateGroupForm::eventFilter(QObject* watched, QEvent* e)
{
    // The event is only observed and still goes on to the base. Repeated focus losses add nothing,
    // because the name is in the list after the first.
    if ((watched == cboGroup || watched == cboGroup->lineEdit()) && e->type() == QEvent::FocusOut)
        GroupLeft();
    return TWModalDialog::eventFilter(watched, e);
}

void MyCreateGroupForm::GroupLeft()
{
    // The text is kept as typed and trimmed only for the blank tests. "Sales " with a trailing
    // space is therefore a different name from "Sales" and joins the list as its own entry.
    const QString typed = cboGroup->currentText();
    // A name not in the list joins it while the dialog is open.
    if (!typed.trimmed().isEmpty() && cboGroup->findText(typed, Qt::MatchExactly) < 0) {
        cboGroup->addItem(typed);
        cboGroup->setCurrentIndex(cboGroup->count() - 1);
    }
    m_cGroup = typed;
    cmdOK->setEnabled(!m_cGroup.trimmed().isEmpty());
}

void MyCreateGroupForm::OKClick()
{
    // Enter can press OK while the focus is still in the group box, so the text is read again
    // here. A blank name leaves the dialog open with m_lOK unchanged.
    GroupLeft();
    if (m_cGroup.trimmed().isEmpty())
        return;
    m_cCode = txtCode->text();
    m_lOK = true;
    Hide();
}

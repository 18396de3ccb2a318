#pragma once
// TWRApproveScripts (class library twreports): the modal dialog that shows
// the scripts of an imported report (its hooks and its query script) before
// they first run. Approve lets them run from now on; "Run without scripts"
// runs the report this time with none of them; Cancel and Escape run
// nothing.

#include "twcommon/twctrls.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twform.h"
#include "twcommon/twlists.h"

#include <QList>
#include <QString>

struct TWRScriptText {
    QString name;   // the hook as the user knows it ("Before data")
    QString text;
};

class TWRApproveScripts : public TWModalDialog {
    Q_OBJECT

public:
    enum Answer { Cancelled, Approved, WithoutScripts };

    explicit TWRApproveScripts(QWidget* parent = nullptr);

    // Fills the dialog: the report's name in the message, one row per script.
    void setScripts(const QString& reportName, const QList<TWRScriptText>& scripts);
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;

    // Shows the dialog and waits for the answer; Cancelled at once when
    // nobody can answer.
    static Answer Ask(const QString& reportName, const QList<TWRScriptText>& scripts);

    Answer m_answer = Cancelled;

    TWLabel* lblMessage;
    TWLabel* lblScripts;
    TWListBox* lstScripts;
    TWLabel* lblText;
    TWEditBox* edtScript;
    TWCommandButton* cmdApprove;
    TWCommandButton* cmdWithout;
    TWCommandButton* cmdCancel;

private:
    QList<TWRScriptText> m_scripts;
};

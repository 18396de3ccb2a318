#pragma once
// TWREmailProperties (class library twreports): the modal dialog that asks
// for an e-mailed report's recipients, subject and message. OK is enabled
// only while every address of To, split at "," and ";", is a valid e-mail
// address; OK hides the dialog (the caller reads the three values and
// releases it), Cancel and Escape release it.

#include "twcommon/twctrls.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twform.h"

class TWREmailProperties : public TWModalDialog {
    Q_OBJECT
    // OK was chosen (the values are the user's).
    Q_PROPERTY(bool lOK MEMBER m_lOK)

public:
    explicit TWREmailProperties(QWidget* parent = nullptr);

    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    // Whether every address of the text, split at "," and ";" and without
    // the blanks around it, is a valid e-mail address (an empty text is
    // not).
    static bool ValidRecipients(const QString& tcRecipients);

    // Shows the dialog with the given values and waits for the answer:
    // true after OK with the three values trimmed; false after Cancel, and
    // at once when nobody can answer.
    static bool Ask(QString* recipients, QString* subject, QString* body);

    bool m_lOK = false;

    TWLabel* lblRecipients;
    TWTextBox* txtRecipients;
    TWLabel* lblSubject;
    TWTextBox* txtSubject;
    TWLabel* lblBody;
    TWEditBox* edtBody;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;

private:
    void updateOK();
};

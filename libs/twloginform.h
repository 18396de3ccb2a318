#pragma once
// TWLoginForm (class library TWApplic): the login dialog of login method 4.
// A valid user name and password hide the dialog, so that Login can read
// cUserName; Cancel releases it, and Login then finds no name.

#include "twcommon/twform.h"

class TWLabel;
class TWTextBox;
class TWPassword;
class TWOKButton;
class TWCancelButton;
class QGridLayout;
class QHBoxLayout;

class TWLoginForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(bool lValidUser MEMBER m_lValidUser)

public:
    explicit TWLoginForm(QWidget* parent = nullptr);

    bool Init() override;
    // The trimmed name checked with the trimmed password by oUser; a wrong
    // pair shows ERR_INVALID_LOGIN and puts the focus in the password box.
    Q_INVOKABLE virtual bool Validate();
    // OK: a valid login hides the dialog.
    Q_INVOKABLE virtual void OKClick();

    QString m_cUserName;
    bool m_lValidUser = false;

    TWLabel* lblUserName;
    TWTextBox* txtUserName;
    TWLabel* lblPassword;
    TWPassword* txtPassword;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

protected:
    // The rows of labels and boxes, and the row of buttons, for subclasses
    // that add their own.
    QGridLayout* m_fields;
    QHBoxLayout* m_buttons;
};

// Shows an error text through oMessage (nothing without it).
void TWShowErrorMessage(const QString& text);

#pragma once
// The users forms: TWQUsersForm (form file "Users"), where a supervisor
// adds, edits and deletes the program's users, and frmChangePassword (form
// file "TWChgPw"), where the logged-in user changes his own password. The
// passwords are kept enciphered with the user's padded name as the users
// table keeps them. The users form opens for a supervisor only, however it
// is opened (a menu bar, OpenForm from program text, the console).

#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"
#include "twcommon/twmaintform.h"

class TWQUsersForm : public TWMaintForm {
    Q_OBJECT
    Q_PROPERTY(bool lChanged MEMBER m_lChanged)

public:
    explicit TWQUsersForm(QWidget* parent = nullptr);

    bool Init() override;
    bool AddRecord() override;
    bool Cancel(bool tlNoRefresh = false) override;
    bool DeleteRecord(bool tlNoPrompt = false) override;
    bool PreSave() override;
    void PostSave() override;
    bool IsRecordChanged() override;
    void RefreshOnChange() override;
    void RefreshForm() override;
    // Reloads the list of user names and keeps it on the current row.
    Q_INVOKABLE void Requery();

    // Whether the current program user may maintain the users.
    static bool mayMaintainUsers(QString* why);

    bool m_lChanged = false;

    TWListBox* lstUsers;
    TWTextBox* txtUsername;
    TWTextBox* txtFirstname;
    TWTextBox* txtLastname;
    TWPassword* txtPassword;
    TWCheckBox* chkAdvanced;
    TWLabel* lblAdminUser;
    TWCommandButton* cmdNew;
    TWCommandButton* cmdSave;
    TWCommandButton* cmdRevert;
    TWCommandButton* cmdDelete;
    TWCommandButton* cmdClose;

private:
    bool openTables();
    bool usernameTaken(const QString& name);
    QString storedName() const;
    bool isSupervisorRow() const;
    void chooseListed();
    void setNavigation(bool on);
    bool m_requerying = false;
};

class TWQChangePasswordForm : public TWModalDialog {
    Q_OBJECT

public:
    explicit TWQChangePasswordForm(QWidget* parent = nullptr);
    ~TWQChangePasswordForm() override;
    bool Init() override;
    // OK is enabled exactly when the old password is right and the new one
    // is given twice alike.
    Q_INVOKABLE bool Validate();

    TWPassword* txtOldPassword;
    TWPassword* txtNewPassword;
    TWPassword* txtConfirmPassword;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;

private:
    void accept();
    int m_session = 0;
    int m_recno = 0;
    QString m_user;
};

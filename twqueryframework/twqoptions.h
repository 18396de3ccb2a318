#pragma once
// The Options dialog (TWQOptionsForm): date format, names beside captions,
// status messages, and the e-mail account the program sends reports and
// error reports with. The dialog holds its own copies of the settings;
// nothing reaches the settings store or the running objects before OK. The
// mail password is stored enciphered with the mail-password key and shown
// only as "*".

#include "twcommon/twform.h"

#include "platform/runtime/array.h"

class QGridLayout;
class QVBoxLayout;
class TWCheckBox;
class QComboBox;
class TWCommandButton;
class TWHelpButton;
class TWLabel;
class TWOKButton;
class TWCancelButton;
class TWOptionButton;
class TWPage;
class TWPageFrame;
class TWPassword;
class TWTextBox;

class TWQOptionsForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cRegistrationKey MEMBER m_cRegistrationKey)
    Q_PROPERTY(QString cOptionsKey MEMBER m_cOptionsKey)
    Q_PROPERTY(QString cContact MEMBER m_cContact)
    Q_PROPERTY(QString cEmail MEMBER m_cEmail)
    Q_PROPERTY(QString cMailServer MEMBER m_cMailServer)
    Q_PROPERTY(int nEmailType MEMBER m_nEmailType)
    Q_PROPERTY(bool lAuthenticate MEMBER m_lAuthenticate)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(bool lAddAlias MEMBER m_lAddAlias)
    Q_PROPERTY(bool lShowStatus MEMBER m_lShowStatus)
    Q_PROPERTY(QString cDateFormat MEMBER m_cDateFormat)
    Q_PROPERTY(xb::ArrayPtr aOptions MEMBER m_aOptions)

public:
    explicit TWQOptionsForm(QWidget* parent = nullptr);

    bool Init() override;
    // The stored settings into the properties, and the properties shown.
    Q_INVOKABLE virtual void GetSettings();
    // The controls' values into the properties, then into the settings
    // store and the running objects.
    Q_INVOKABLE virtual void SaveSettings();
    Q_INVOKABLE virtual void OKClick();
    // The enabled states of the e-mail controls.
    Q_INVOKABLE void RefreshEmailPage();

    // The password as the dialog holds it while open (never a property, so
    // that no listing of the form's properties shows it).
    QString password() const { return m_cPassword; }

    QString m_cRegistrationKey;
    QString m_cOptionsKey;
    QString m_cContact;
    QString m_cEmail;
    QString m_cMailServer;
    int m_nEmailType = 2;
    bool m_lAuthenticate = false;
    QString m_cUserName;
    bool m_lAddAlias = false;
    bool m_lShowStatus = true;
    QString m_cDateFormat = QStringLiteral("SHORT");
    xb::ArrayPtr m_aOptions;

    TWPageFrame* pgfOptions;
    TWPage* pagGeneral;
    TWPage* pagEmail;
    TWCheckBox* chkAddAlias;
    TWCheckBox* chkStatus;
    TWLabel* lblDateFormat;
    QComboBox* cboDateFormat;
    TWLabel* lblDescrip1;
    TWLabel* lblDescrip2;
    TWOptionButton* optMAPI;
    TWOptionButton* optSMTP;
    TWLabel* lblContact;
    TWTextBox* txtContact;
    TWLabel* lblEmail;
    TWTextBox* txtEmail;
    TWLabel* lblMailServer;
    TWTextBox* txtMailServer;
    TWCheckBox* chkAuthenticate;
    TWLabel* lblUserName;
    TWTextBox* txtUserName;
    TWLabel* lblPassword;
    TWPassword* txtPassword;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;
    TWHelpButton* cmdHelp;

protected:
    void showEvent(QShowEvent* e) override;
    // The controls from the properties, and back.
    virtual void showSettings();
    virtual void takeControls();
    QString readText(const QString& key, const QString& name, const QString& fallback = QString()) const;
    void writeText(const QString& key, const QString& name, const QString& value) const;
    // The General page's rows below the date format, for the edition.
    QGridLayout* m_general;
    QString m_cPassword;
};

// The date format rows of the list: shown text and stored value.
QList<std::pair<QString, QString>> TWQDateFormatRows();

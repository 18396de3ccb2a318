#pragma once
// The error displays of the error manager (class library twerrormgr): the
// plain display in the message dialog, the error dialog with print and
// details, and the dialog that also e-mails the error report.

#include "twcommon/twmessage.h"

#include "platform/mail/mail.h"

// The answer words of the displays.
namespace twanswer {
inline const QString Quit = QStringLiteral("Quit");
} // namespace twanswer

// The plain display: the error text in the message dialog with Cancel (when
// allowed), Continue, Retry, Debug (when allowed) and Quit. cChoice is the
// answer word of the button pressed, whatever the language of its caption.
class TWErrorMessage : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oErrorMgr MEMBER m_oErrorMgr)
    Q_PROPERTY(QString cTitle MEMBER m_cTitle)
    Q_PROPERTY(QString cChoice MEMBER m_cChoice)

public:
    explicit TWErrorMessage(QObject* parent = nullptr);
    Q_INVOKABLE virtual void Show();
    void ReleaseMembers() override;
    Q_INVOKABLE void Init(const xb::Value& toErrorMgr = xb::Value());

    // The buttons offered: resource id, built-in caption and answer word.
    struct Choice {
        QString id;
        QString builtIn;
        QString answer;
    };
    QList<Choice> choices() const;

    xb::Value m_oErrorMgr = xb::Value::null();
    QString m_cTitle;
    QString m_cChoice;
};

// Prints the error report; replaceable (tests, a machine without printers).
// Returns false when nothing was printed.
using TWReportPrinter = std::function<bool(const QString& title, const QString& text)>;
void TWSetErrorReportPrinter(TWReportPrinter printer);
// Hands a message to the desktop's mail program (xb::openInMailProgram);
// replaceable so that tests start no program.
using TWMailProgram = std::function<bool(const xb::MailMessage& message)>;
void TWSetMailProgram(TWMailProgram program);

class TWErrorMessageDialog : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(xb::Value oErrorMgr MEMBER m_oErrorMgr)
    Q_PROPERTY(QString cErrorMessage MEMBER m_cErrorMessage)
    Q_PROPERTY(QString cChoice MEMBER m_cChoice)
    Q_PROPERTY(QString cTitle MEMBER m_cTitle)
    Q_PROPERTY(QString cContact MEMBER m_cContact)
    Q_PROPERTY(QString cCompany MEMBER m_cCompany)
    Q_PROPERTY(QString cPhone MEMBER m_cPhone)
    Q_PROPERTY(QString cFax MEMBER m_cFax)
    Q_PROPERTY(QString cEmail MEMBER m_cEmail)

public:
    explicit TWErrorMessageDialog(QWidget* parent = nullptr);

    Q_INVOKABLE virtual bool PrintError();
    Q_INVOKABLE virtual void SetErrorMessage(const QString& tcMessage);
    void Show(int tnStyle = 1) override;
    void ReleaseMembers() override;
    bool Init() override;
    // The report as text: the message, the application, the contact
    // details, the comments and the variables the log wrote.
    QString reportText() const;
    // Continue and Quit: the answer, then the dialog hides.
    void choose(const QString& answer);

    xb::Value m_oErrorMgr = xb::Value::null();
    QString m_cErrorMessage;
    QString m_cChoice;
    QString m_cTitle;
    QString m_cContact;
    QString m_cCompany;
    QString m_cPhone;
    QString m_cFax;
    QString m_cEmail;

    TWImage* imgIcon;
    TWCommandButton* cmdPrint;
    TWLabel* lblMessage1;
    TWLabel* lblMessage2;
    TWCommandButton* cmdContinue;
    TWCommandButton* cmdQuit;
    TWLabel* lblMessage3;
    TWEditBox* edtComments;
    TWLabel* lblComments;
    TWCommandButton* cmdDetails;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Lays the members out from the top; returns the y below the hint text.
    virtual int layoutHint(int top);
    // The width of the texts, following the font.
    int textWidth() const;
    void layoutMembers();
    QString managerText(const char* property) const;
};

class TWErrorMessageDialogEmail : public TWErrorMessageDialog {
    Q_OBJECT
    Q_PROPERTY(QString cMailServer MEMBER m_cMailServer)
    Q_PROPERTY(QString cSenderName MEMBER m_cSenderName)
    Q_PROPERTY(QString cSenderEmail MEMBER m_cSenderEmail)
    Q_PROPERTY(QString cRecipient MEMBER m_cRecipient)
    Q_PROPERTY(QString cSubject MEMBER m_cSubject)
    Q_PROPERTY(QString cAttachment MEMBER m_cAttachment)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(bool lMAPI MEMBER m_lMAPI)
    Q_PROPERTY(QString cMessage MEMBER m_cMessage)

public:
    explicit TWErrorMessageDialogEmail(QWidget* parent = nullptr);

    Q_INVOKABLE virtual bool SendMessage();
    Q_INVOKABLE virtual bool CreateAttachment(const QString& tcFileName);
    bool Init() override;
    void Show(int tnStyle = 1) override;
    // Email is offered while there is a server (or the system mail client
    // was asked for).
    void updateEmailButton();
    // The body as sent: the message, then the user's comments.
    QString mailBody() const;

    QString m_cMailServer;
    QString m_cSenderName;
    QString m_cSenderEmail;
    QString m_cRecipient = QStringLiteral("support@tarnwell.example");
    QString m_cSubject;
    QString m_cAttachment;
    QString m_cUserName;
    QString m_cPassword;
    bool m_lMAPI = false;
    QString m_cMessage;
    // The server settings beyond the Part's (port, trusted certificates).
    xb::SmtpSettings m_serverExtra;

    TWLabel* lblBullet1;
    TWLabel* lblOption1;
    TWLabel* lblBullet2;
    TWLabel* lblOption2;
    TWCommandButton* cmdEmail;

protected:
    int layoutHint(int top) override;

private:
    void readMailSettings();
};

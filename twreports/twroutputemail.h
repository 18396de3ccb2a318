#pragma once
// The report as an e-mail message (class library twreports).
// TWROutputEmail makes the PDF of TWROutputPDF (twroutputconverter.h) in a private temporary folder of
// its own, sends it by SMTP as an attachment and removes the folder after
// the send, also after a failure.

#include "twreports/twroutputconverter.h"

#include <QString>

class TWROutputEmail : public TWROutputPDF {
    Q_OBJECT
    Q_PROPERTY(QString cMailServer MEMBER m_cMailServer)
    Q_PROPERTY(QString cMailUser MEMBER m_cMailUser)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cSenderEmail MEMBER m_cSenderEmail)
    Q_PROPERTY(QString cSenderName MEMBER m_cSenderName)
    Q_PROPERTY(bool lUseMAPI MEMBER m_lUseMAPI)
    Q_PROPERTY(QString cRecipients MEMBER m_cRecipients)
    Q_PROPERTY(QString cEmailSubject MEMBER m_cEmailSubject)
    Q_PROPERTY(QString cEmailBody MEMBER m_cEmailBody)
    // The run's status object (sending is shown there), null when quiet.
    Q_PROPERTY(xb::Value oStatus MEMBER m_oStatus)

public:
    explicit TWROutputEmail(QObject* parent = nullptr) : TWROutputPDF(parent) {}
    // True when the message was sent.
    bool CreateFile() override;
    void ReleaseMembers() override;

    QString m_cMailServer;
    QString m_cMailUser;
    QString m_cPassword; // in memory only, never logged
    QString m_cSenderEmail;
    QString m_cSenderName;
    bool m_lUseMAPI = false;
    QString m_cRecipients;
    QString m_cEmailSubject;
    QString m_cEmailBody;
    xb::Value m_oStatus = xb::Value::null();
    // Extra certificate authority file of a private mail server.
    QString m_cMailCAFile;
    // Where the last PDF was made (for the caller's diagnostics).
    QString m_cLastAttachment;

private:
    bool send(const QString& pdf);
    void showStatus(const QString& id);
};

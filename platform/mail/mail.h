#pragma once
// Sending one message with at most one attachment: SMTP through libcurl, or
// handing it to the desktop's mail program.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace xb {

struct MailMessage {
    QString senderName;
    QString senderAddress;
    QStringList recipients; // addresses; "," or ";" lists are split by splitRecipients()
    QString subject;
    QString body;
    QString attachmentPath; // empty: none
};

struct SmtpSettings {
    // "host", "host:port", or a URL "smtp://host:port" / "smtps://host".
    QString server;
    QString userName;
    QString password;
    int timeoutSeconds = 60;
    // Extra certificate authority file (a private mail server's own CA).
    QString caFile;
};

QStringList splitRecipients(const QString& list);

// One address ("local@domain") and nothing else: no blanks, line breaks,
// angle brackets or list separators that would reach the server as more.
bool isMailAddress(const QString& address);
// The sender (when set) and every recipient are one valid address each;
// otherwise false with a message naming the refused ones.
bool checkAddresses(const MailMessage& message, QString* errorText);

// RFC 2047 encoded word for a header text that is not plain ASCII.
QByteArray encodeHeaderText(const QString& text);
// The whole message: headers (Date, Message-ID, From, To, Subject,
// MIME-Version) and a text body, multipart/mixed when there is an
// attachment. Fails (empty result, error text) when the attachment cannot be
// read.
QByteArray buildMimeMessage(const MailMessage& message, const QDateTime& date, QString* errorText = nullptr);

class SmtpMailer {
public:
    // Sends through the server. With a user name and password, TLS
    // (STARTTLS or smtps) is required and the server's certificate is
    // verified; without them TLS is used when the server offers it.
    bool send(const SmtpSettings& settings, const MailMessage& message);
    QString errorText() const { return m_errorText; }

private:
    QString m_errorText;
};

// There is no system mail interface here: the message goes to the user's
// mail program as a "mailto:" link (recipients, subject and body); an
// attachment cannot travel that way, so the caller tells the user where the
// file lies. False when no program took the link.
bool openInMailProgram(const MailMessage& message);

} // namespace xb

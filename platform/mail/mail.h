#pragma once
// E-mail with one attachment: the MIME message (Date, Message-ID, RFC 2047
// encoded headers, the attachment in base64) and its delivery by SMTP
// through libcurl. With a user name and password the connection must be
// upgraded to TLS (STARTTLS) and the server's certificate is verified.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace xb::mail {

struct Message {
    QString senderName;
    QString senderAddress;
    QString recipient;
    QString subject;
    QString body;
    QString attachmentPath; // empty: none
};

struct Server {
    QString host;     // "name" or "name:port"; port 25 by default, 465 is SMTP over TLS
    QString userName; // empty: no login
    QString password;
    int timeoutSeconds = 60;
    QString caFile;   // certificates to trust besides the system's (tests)
};

// A header value in RFC 2047 form when it holds anything but printable
// ASCII; line breaks are dropped so that a value cannot add headers.
QByteArray encodeHeaderText(const QString& text);
// "Name <address>" with the name encoded.
QByteArray mailbox(const QString& name, const QString& address);
// Is the address a plain addr-spec without blanks, brackets or line breaks?
bool isValidAddress(const QString& address);

// The whole message as sent, CRLF line ends. messageIdDomain names the host
// part of the Message-ID. Fails (empty result, error set) when the
// attachment cannot be read.
QByteArray buildMessage(const Message& m, const QDateTime& date, const QString& messageIdDomain,
                        QString* error = nullptr);

struct Result {
    bool ok = false;
    QString error; // the reason after a failure
};
Result sendSmtp(const Server& server, const Message& m);

} // namespace xb::mail

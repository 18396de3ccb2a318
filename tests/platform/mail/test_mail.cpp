#include "platform/mail/mail.h"

#include "tests/support/smtpsink.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace xb::mail;

namespace {

// The decoded text of the first base64 part after the given header line.
QByteArray partAfter(const QByteArray& data, const QByteArray& header)
{
    const qsizetype at = data.indexOf(header);
    if (at < 0)
        return QByteArray();
    const qsizetype start = data.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = data.indexOf("\r\n--", start);
    return QByteArray::fromBase64(data.mid(start, end < 0 ? -1 : end - start).replace("\r\n", ""));
}

} // namespace

TEST(Mail, HeadersAreEncodedAndCannotBeInjected)
{
    EXPECT_EQ(encodeHeaderText(QStringLiteral("Plain subject")), QByteArray("Plain subject"));
    const QByteArray enc = encodeHeaderText(QStringLiteral("Fehler in Größe"));
    EXPECT_TRUE(enc.startsWith("=?UTF-8?B?"));
    EXPECT_EQ(QByteArray::fromBase64(enc.mid(10, enc.size() - 12)), QStringLiteral("Fehler in Größe").toUtf8());
    EXPECT_EQ(encodeHeaderText(QStringLiteral("a\r\nBcc: x@y")), QByteArray("a Bcc: x@y"));
    // Long texts fold into several words, none split inside a character.
    const QByteArray longEnc = encodeHeaderText(QString(40, QChar(0x00e9)));
    EXPECT_EQ(longEnc.count("=?UTF-8?B?"), 2);
    EXPECT_EQ(mailbox(QStringLiteral("Ann \"A\" Lee"), QStringLiteral("ann@example.com")),
              QByteArray("\"Ann \\\"A\\\" Lee\" <ann@example.com>"));
    EXPECT_TRUE(isValidAddress(QStringLiteral("support@tarnwell.example")));
    for (const char* bad : {"no-at", "a b@c", "a@b>\r\nRCPT TO:<x@y", "<a@b>", ""})
        EXPECT_FALSE(isValidAddress(QString::fromLatin1(bad))) << bad;
}

TEST(Mail, MessageCarriesDateIdBodyAndAttachment)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ERR1.TXT"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Error #: 1\r\nline two\r\n");
    }
    Message m;
    m.senderName = QStringLiteral("Ann");
    m.senderAddress = QStringLiteral("ann@example.com");
    m.recipient = QStringLiteral("support@example.com");
    m.subject = QStringLiteral("Error in Query Version 1.0");
    m.body = QStringLiteral("Version: 1.0\nComments:\n.dot line");
    m.attachmentPath = file;
    const QDateTime date(QDate(2026, 12, 27), QTime(14, 5, 9), QTimeZone::utc());
    const QByteArray data = buildMessage(m, date, QStringLiteral("mail.example.com"));
    EXPECT_TRUE(data.contains("Date: Sun, 27 Dec 2026 14:05:09 +0000\r\n"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Message-ID: <[0-9a-f]+\\.[0-9]+@mail\\.example\\.com>\r\n"))
                    .match(QString::fromLatin1(data))
                    .hasMatch());
    EXPECT_TRUE(data.contains("Content-Type: multipart/mixed; boundary="));
    EXPECT_EQ(partAfter(data, "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer"),
              QByteArray("Version: 1.0\r\nComments:\r\n.dot line"));
    EXPECT_TRUE(data.contains("filename=\"ERR1.TXT\""));
    EXPECT_EQ(partAfter(data, "filename=\"ERR1.TXT\""), QByteArray("Error #: 1\r\nline two\r\n"));

    QString error;
    m.attachmentPath = dir.filePath(QStringLiteral("missing.txt"));
    EXPECT_TRUE(buildMessage(m, date, QString(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("missing.txt")));
}

TEST(Mail, SendsToTheLoopbackSink)
{
    twtest::SmtpSink sink;
    Server server;
    server.host = sink.host();
    server.timeoutSeconds = 20;
    Message m;
    m.senderName = QStringLiteral("Ann");
    m.senderAddress = QStringLiteral("ann@example.com");
    m.recipient = QStringLiteral("support@example.com");
    m.subject = QStringLiteral("Täst");
    m.body = QStringLiteral("Hello");
    const Result r = sendSmtp(server, m);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].from, QByteArray("<ann@example.com>"));
    EXPECT_EQ(mails[0].recipients, QList<QByteArray>{"<support@example.com>"});
    EXPECT_TRUE(mails[0].data.contains("Subject: =?UTF-8?B?"));
}

TEST(Mail, LoginNeverGoesOverAPlainConnection)
{
    // The sink offers no STARTTLS: with a login the send must fail before
    // any credentials are sent.
    twtest::SmtpSink sink;
    Server server;
    server.host = sink.host();
    server.userName = QStringLiteral("ann");
    server.password = QStringLiteral("secret");
    server.timeoutSeconds = 20;
    Message m;
    m.senderAddress = QStringLiteral("ann@example.com");
    m.recipient = QStringLiteral("support@example.com");
    const Result r = sendSmtp(server, m);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(sink.mails().isEmpty());

    server.host = QStringLiteral("bad host/x");
    server.userName.clear();
    EXPECT_FALSE(sendSmtp(server, m).ok);
}

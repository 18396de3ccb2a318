/*
 * Exercises the building and sending of mail without an outside server: messages are either built
 * in memory and searched as bytes, or sent to a small SMTP sink on the loopback address that
 * records the commands and data it receives. The tests start from one sample message and change
 * the field under test. For a sent message the order is fixed: open the sink, put its port into
 * the settings, send, wait for the sink, and only then read its records. The refusal tests check
 * that nothing was sent or written, or that the error text shows the refusal came from the address
 * check.
 */
#include "platform/mail/mail.h"

#include "tests/support/smtpsink.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using xb::MailMessage;

namespace {
MailMessage sample(const QString& attachment = QString())
{
    MailMessage m;
    m.senderName = QStringLiteral("Jürgen Ölmann");
    m.senderAddress = QStringLiteral("juergen@example.com");
    m.recipients = {QStringLiteral("support@example.com")};
    m.subject = QStringLiteral("Error in Tarnwell Query Version 1.0");
    m.body = QStringLiteral("Version: 1.0\r\nContact: J\r\n\r\nComments:\r\nIt broke.");
    m.attachmentPath = attachment;
    return m;
}

// Works line by line and needs no MIME parser: lines with a colon are taken for headers and lines
// starting with "--" for boundaries, and whatever is left is decoded. Each line is decoded by
// itself, so the encoder must break lines at a multiple of four characters; 76 characters, for
// example, give 57 whole bytes.
QByteArray decodedParts(const QByteArray& mime)
{
    // every base64 block of the message, decoded and joined
    QByteArray out;
    for (const QByteArray& block : mime.split('\n')) {
        const QByteArray line = block.trimmed();
        if (!line.isEmpty() && !line.contains(':') && !line.startsWith("--"))
            out += QByteArray::fromBase64(line);
    }
    return out;
}
} // namespace

TEST(Mime, HeadersAreEncodedAndCannotBeInjected)
{
    MailMessage m = sample();
    // The line break in the subject would start a header of its own if it were written out
    // unchanged.
    m.subject = QStringLiteral("Fehler in Größe\r\nBcc: victim@example.com");
    const QByteArray mime = xb::buildMimeMessage(m, QDateTime(QDate(2026, 12, 27), QTime(9, 5, 0), Qt::UTC));
    EXPECT_TRUE(mime.startsWith("Date: Sun, 27 Dec 2026 09:05:00 +0000\r\n"));
    EXPECT_TRUE(mime.contains("\r\nMessage-ID: <"));
    EXPECT_TRUE(mime.contains("@example.com>\r\n"));
    EXPECT_TRUE(mime.contains("From: =?UTF-8?B?"));
    EXPECT_FALSE(mime.contains("\r\nBcc:"));
    const qsizetype s = mime.indexOf("Subject: ");
    // The slice ends at MIME-Version, not at the first line break, so that a subject folded over
    // several lines is taken whole. It relies on MIME-Version being the header after Subject.
    const QByteArray subject = mime.mid(s, mime.indexOf("\r\nMIME-Version") - s);
    EXPECT_TRUE(subject.startsWith("Subject: =?UTF-8?B?"));
    QByteArray decoded;
    for (QByteArray word : subject.mid(9).split(' ')) {
        word = word.trimmed();
        // The prefix =?UTF-8?B? is 10 characters and the closing ?= is 2, hence mid(10) and size -
        // 12. Trimming first removes the line break that folding leaves at the end of a word.
        if (word.startsWith("=?UTF-8?B?"))
            decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    // CR and LF each become one space, which gives the two spaces before "Bcc:"; the text is kept
    // but stays inside the subject.
    EXPECT_EQ(QString::fromUtf8(decoded), QStringLiteral("Fehler in Größe  Bcc: victim@example.com"));
    EXPECT_TRUE(xb::encodeHeaderText(QStringLiteral("plain text")) == "plain text");
}

TEST(Mime, AttachmentAndMissingAttachment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("error.txt"));
    ASSERT_TRUE(twtest::writeFile(path, "entry of the error log\r\n"));
    const QByteArray mime = xb::buildMimeMessage(sample(path), QDateTime::currentDateTime());
    EXPECT_TRUE(mime.contains("multipart/mixed; boundary="));
    EXPECT_TRUE(mime.contains("Content-Disposition: attachment; filename=\"error.txt\""));
    EXPECT_TRUE(decodedParts(mime).contains("entry of the error log"));
    // The body travels as base64 too, so its text is found only after decoding.
    EXPECT_TRUE(decodedParts(mime).contains("Comments:\r\nIt broke."));

    QString error;
    // An attachment that cannot be read yields an empty message, not one without the attachment,
    // and the error names the file.
    EXPECT_TRUE(xb::buildMimeMessage(sample(dir.filePath(QStringLiteral("gone.txt"))), QDateTime(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("gone.txt")));
}

TEST(Smtp, SendsToTheLoopbackSink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(twtest::writeFile(path, "attached"));
    twtest::SmtpSink sink;
    xb::SmtpSettings settings;
    settings.server = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    settings.timeoutSeconds = 10;
    xb::SmtpMailer mailer;
    const bool sent = mailer.send(settings, sample(path));
    // The sink's records are complete only after this wait, so the checks on commands and data
    // must follow it.
    sink.wait();
    EXPECT_TRUE(sent) << mailer.errorText().toStdString();
    EXPECT_TRUE(sink.commands.contains("MAIL FROM:<juergen@example.com>"));
    EXPECT_TRUE(sink.commands.contains("RCPT TO:<support@example.com>"));
    EXPECT_TRUE(sink.data.contains("Subject: Error in Tarnwell Query Version 1.0\r\n"));
    EXPECT_TRUE(decodedParts(sink.data).contains("attached"));
}

TEST(Smtp, APasswordIsNeverSentWithoutTls)
{
    twtest::SmtpSink sink; // offers no STARTTLS
    xb::SmtpSettings settings;
    settings.server = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    settings.userName = QStringLiteral("user");
    settings.password = QStringLiteral("secret");
    settings.timeoutSeconds = 10;
    xb::SmtpMailer mailer;
    EXPECT_FALSE(mailer.send(settings, sample()));
    sink.wait();
    EXPECT_FALSE(mailer.errorText().isEmpty());
    // Two checks are needed: a password inside an AUTH exchange would be base64 and not match
    // "secret", while the second check catches it in plain form in any command.
    for (const QByteArray& c : sink.commands) {
        EXPECT_FALSE(c.toUpper().startsWith("AUTH")) << c.toStdString();
        EXPECT_FALSE(c.contains("secret"));
    }
    EXPECT_TRUE(sink.data.isEmpty());
}

TEST(Smtp, RefusesWithoutServerOrRecipient)
{
    xb::SmtpMailer mailer;
    EXPECT_FALSE(mailer.send(xb::SmtpSettings{}, sample()));
    EXPECT_FALSE(mailer.errorText().isEmpty());
    xb::SmtpSettings settings;
    settings.server = QStringLiteral("127.0.0.1:1");
    MailMessage m = sample();
    m.recipients.clear();
    EXPECT_FALSE(mailer.send(settings, m));
    // Semicolon and comma both separate, blanks around an address are trimmed and empty pieces are
    // dropped, so the trailing ",, " adds no entry.
    EXPECT_EQ(xb::splitRecipients(QStringLiteral(" a@b.c; d@e.f ,, ")),
              (QStringList{QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}));
}

TEST(Smtp, OnlyMailProtocolsRun)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("written.txt"));
    xb::SmtpSettings settings;
    // A transfer library that accepted this scheme would write the message to the file, so the
    // test also checks that the file does not exist.
    settings.server = QStringLiteral("file://") + target;
    xb::SmtpMailer mailer;
    EXPECT_FALSE(mailer.send(settings, sample()));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(Smtp, RefusesWhatIsNotOneAddress)
{
    const struct {
        const char* sender;
        const char* recipient;
        bool valid;
    } cases[] = {
        {"juergen@example.com", "a@b.example", true},
        {"", "support@[127.0.0.1]", true},  // no sender: the null reverse path
        {"juergen@example.com", " a@b.example ", true},
        {"juergen@example.com", "a@b  RCPT TO:<c@d>", false},
        {"juergen@example.com", "a@b\r\nRCPT TO:<c@d>", false},
        {"juergen@example.com", "a@b>,<c@d", false},
        {"juergen@example.com", "a b@example.com", false},
        {"juergen@example.com", "nobody", false},
        {"juergen@example.com", "a@@b.c", false},
        {"juergen@example.com", "a@b..c", false},
        {"j@example.com\nRCPT TO:<c@d>", "a@b.example", false},
        {"j @example.com", "a@b.example", false},
    };
    for (const auto& c : cases) {
        MailMessage m = sample();
        m.senderAddress = QString::fromUtf8(c.sender);
        m.recipients = {QString::fromUtf8(c.recipient)};
        // A new mailer for each row keeps an error text from an earlier row out of this row's
        // checks.
        xb::SmtpMailer mailer;
        xb::SmtpSettings settings;
        settings.timeoutSeconds = 10;
        if (c.valid) {
            twtest::SmtpSink sink;
            settings.server = QStringLiteral("127.0.0.1:%1").arg(sink.port());
            EXPECT_TRUE(mailer.send(settings, m)) << c.recipient << ": " << mailer.errorText().toStdString();
            sink.wait();
            EXPECT_TRUE(sink.commands.contains("RCPT TO:<" + QByteArray(c.recipient).trimmed() + ">"));
        } else {
            settings.server = QStringLiteral("127.0.0.1:1"); // nothing listens: refused before connecting
            EXPECT_FALSE(mailer.send(settings, m));
            // A failed connection would also make send() return false; the start of the text
            // proves that the address check refused first.
            EXPECT_TRUE(mailer.errorText().startsWith("Not one valid e-mail address"))
                << c.sender << " / " << c.recipient << ": " << mailer.errorText().toStdString();
            EXPECT_FALSE(xb::openInMailProgram(m));
        }
    }
}

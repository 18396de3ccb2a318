#include "platform/mail/mail.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <curl/curl.h>

#include <mutex>

namespace xb::mail {

namespace {

QString withoutLineBreaks(const QString& s)
{
    QString out = s;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool isPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

// Base64 in lines of 76 characters.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

QByteArray rfc2822Date(const QDateTime& date)
{
    const QDateTime d = date.isValid() ? date : QDateTime::currentDateTime();
    const int offset = d.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(d, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<std::pair<const QByteArray*, qsizetype>*>(user);
    const qsizetype left = state->first->size() - state->second;
    const qsizetype n = qMin<qsizetype>(left, qsizetype(size * count));
    memcpy(buffer, state->first->constData() + state->second, size_t(n));
    state->second += n;
    return size_t(n);
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

QByteArray encodeHeaderText(const QString& text)
{
    const QString t = withoutLineBreaks(text);
    if (isPlainAscii(t))
        return t.toLatin1();
    // Encoded words of at most 45 bytes of UTF-8 each, never splitting a
    // character, folded onto continuation lines.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < t.size(); ++i) {
        QString ch(t.at(i));
        if (t.at(i).isHighSurrogate() && i + 1 < t.size())
            ch += t.at(++i);
        const QByteArray bytes = ch.toUtf8();
        if (chunk.size() + bytes.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

bool isValidAddress(const QString& address)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s<>()\\[\\],;:\"@]+@[^\\s<>()\\[\\],;:\"@]+$"));
    return re.match(address).hasMatch();
}

QByteArray mailbox(const QString& name, const QString& address)
{
    const QString n = withoutLineBreaks(name).trimmed();
    const QByteArray addr = "<" + address.trimmed().toLatin1() + ">";
    if (n.isEmpty())
        return addr;
    if (!isPlainAscii(n))
        return encodeHeaderText(n) + " " + addr;
    QString quoted = n;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return "\"" + quoted.toLatin1() + "\" " + addr;
}

QByteArray buildMessage(const Message& m, const QDateTime& date, const QString& messageIdDomain, QString* error)
{
    QByteArray attachment;
    QString fileName;
    if (!m.attachmentPath.isEmpty()) {
        QFile f(m.attachmentPath);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("The attachment %1 cannot be read.").arg(m.attachmentPath);
            return QByteArray();
        }
        attachment = f.readAll();
        fileName = QFileInfo(m.attachmentPath).fileName();
    }

    QByteArray out;
    out += "Date: " + rfc2822Date(date) + "\r\n";
    out += "From: " + mailbox(m.senderName, m.senderAddress) + "\r\n";
    out += "To: " + mailbox(QString(), m.recipient) + "\r\n";
    out += "Subject: " + encodeHeaderText(m.subject) + "\r\n";
    const QString domain = messageIdDomain.isEmpty() ? QStringLiteral("localhost") : messageIdDomain;
    out += "Message-ID: <" + randomToken(12) + "." + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@"
        + withoutLineBreaks(domain).toLatin1() + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    QString body = m.body;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(body.toUtf8());
    if (m.attachmentPath.isEmpty()) {
        out += textPart;
        return out;
    }
    const QByteArray boundary = "=_tw_" + randomToken(16);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    QByteArray quotedName = encodeHeaderText(fileName);
    quotedName.replace('"', "");
    const bool isText = fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    out += "--" + boundary + "\r\n";
    out += QByteArray(isText ? "Content-Type: text/plain; charset=UTF-8" : "Content-Type: application/octet-stream")
        + "; name=\"" + quotedName + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + quotedName + "\"\r\n\r\n";
    out += base64Lines(attachment);
    out += "--" + boundary + "--\r\n";
    return out;
}

Result sendSmtp(const Server& server, const Message& m)
{
    Result r;
    QString host = server.host.trimmed();
    int port = 25;
    static const QRegularExpression hostRe(QStringLiteral("^([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:.]+\\])(?::(\\d{1,5}))?$"));
    const auto hm = hostRe.match(host);
    if (!hm.hasMatch()) {
        r.error = QStringLiteral("The mail server name \"%1\" is not valid.").arg(host);
        return r;
    }
    host = hm.captured(1);
    if (!hm.captured(2).isEmpty())
        port = hm.captured(2).toInt();
    if (!isValidAddress(m.senderAddress.trimmed())) {
        r.error = QStringLiteral("The sender address \"%1\" is not valid.").arg(m.senderAddress.trimmed());
        return r;
    }
    if (!isValidAddress(m.recipient.trimmed())) {
        r.error = QStringLiteral("The recipient address \"%1\" is not valid.").arg(m.recipient.trimmed());
        return r;
    }
    const QByteArray message = buildMessage(m, QDateTime::currentDateTime(), host, &r.error);
    if (message.isEmpty())
        return r;

    initCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = QStringLiteral("The mail connection cannot be set up.");
        return r;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(port == 465 ? QLatin1String("smtps") : QLatin1String("smtp"), host).arg(port).toUtf8();
    const QByteArray from = "<" + m.senderAddress.trimmed().toUtf8() + ">";
    const QByteArray to = "<" + m.recipient.trimmed().toUtf8() + ">";
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    std::pair<const QByteArray*, qsizetype> state(&message, 0);
    const QByteArray user = server.userName.trimmed().toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray caFile = server.caFile.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(server.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        // A login never goes over a plain connection.
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        r.ok = true;
    } else {
        r.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    }
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return r;
}

} // namespace xb::mail

/*
 * Builds a mail message as MIME text and sends it by SMTP, or passes its main fields to the
 * desktop's mail program. Both ways first run checkAddresses(), so that each address stands for
 * one mailbox. For SMTP, the whole message is built in memory, libcurl is loaded on first use, and
 * readPayload() then feeds the bytes to the transfer piece by piece. Failures before and during
 * the transfer end up in the mailer's error text, which is cleared at the start of each send.
 */
#include "platform/mail/mail.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>

#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace xb {

QStringList splitRecipients(const QString& list)
{
    QStringList out;
    for (const QString& part : list.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

bool isMailAddress(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    // Refuses a text with no "@", with more than one, or with nothing before or after it.
    if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1)
        return false;
    for (const QChar c : address) {
        // Blanks, controls and the characters that separate or frame
        // addresses would make it more than one address on the wire.
        if (c.unicode() <= 32 || c.unicode() == 127 || c.isSpace() || QStringView(u"<>(),;:\\\"").contains(c))
            return false;
    }
    const QStringView domain = QStringView(address).mid(at + 1);
    // The domain needs no dot, so "root@localhost" passes; empty labels as in "a@b..c" do not.
    return !domain.startsWith(u'.') && !domain.endsWith(u'.') && !domain.contains(u"..");
}

namespace {

// True for text that may stand in a header as it is: ASCII up to 126, with the tab as the one
// control character allowed.
bool isPlainHeaderText(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() > 126 || (c.unicode() < 32 && c != QLatin1Char('\t')))
            return false;
    }
    return true;
}

// Header values never carry line breaks of their own: a CR or LF in a
// subject or a name would start a header of the caller's choosing.
QString oneLine(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.trimmed();
}

// Gives the form for a From header: "<address>" alone when the name is empty, else the name in
// front, quoted when plain ASCII and as encoded words when not.
QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray addr = oneLine(address).toUtf8();
    const QString n = oneLine(name);
    if (n.isEmpty())
        return '<' + addr + '>';
    QByteArray shown;
    if (isPlainHeaderText(n)) {
        QString quoted = n;
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        shown = '"' + quoted.toLatin1() + '"';
    } else {
        shown = encodeHeaderText(n);
    }
    return shown + " <" + addr + '>';
}

QByteArray crlfText(const QString& text)
{
    QString t = text;
    // Every kind of line end is first reduced to "\n" and then expanded once. Expanding directly
    // would turn an existing "\r\n" into "\r\r\n".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray out = t.toUtf8();
    out.replace("\n", "\r\n");
    return out;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    // A line of 76 characters carries 57 bytes of data. Each line, also the last, ends in CRLF,
    // which buildMimeMessage() relies on when it puts a boundary line right after; empty data
    // gives no line at all.
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray rfc2822Date(const QDateTime& date)
{
    const QDateTime d = date.isValid() ? date : QDateTime::currentDateTime();
    // The C locale keeps day and month names English, as mail headers need them, whatever the
    // user's language is.
    const QLocale c = QLocale::c();
    const int offset = d.offsetFromUtc();
    // The sign is split off so that both divisions work on a positive number: an offset of -12600
    // seconds gives 3 hours and 30 minutes, written "-0330".
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg((qAbs(offset) % 3600) / 60, 2, 10, QLatin1Char('0'));
    return (c.toString(d, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

// Four random 32-bit numbers in hexadecimal without padding, so the length varies up to 32
// characters. It keeps Message-IDs and boundaries distinct.
QByteArray randomToken()
{
    QByteArray t;
    for (int i = 0; i < 4; ++i)
        t += QByteArray::number(QRandomGenerator::system()->generate(), 16);
    return t;
}

} // namespace

QByteArray encodeHeaderText(const QString& text)
{
    const QString t = oneLine(text);
    if (isPlainHeaderText(t))
        return t.toLatin1();
    // Encoded words hold at most 75 characters: split on whole characters.
    QByteArray out;
    QString chunk;
    // Closes the current chunk as one encoded word. Later words go on a continuation line, whose
    // leading blank marks it as part of the same header.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < t.size(); ++i) {
        QString c = t.at(i);
        // A surrogate pair moves as one unit; half of it could not be turned into UTF-8.
        if (t.at(i).isHighSurrogate() && i + 1 < t.size())
            c += t.at(++i);
        // The limit counts UTF-8 bytes: 45 bytes become 60 base64 characters, and with the 12 of
        // the frame the word has 72, below the limit of 75. With three-byte characters, the
        // sixteenth starts a new word.
        if ((chunk + c).toUtf8().size() > 45)
            flush();
        chunk += c;
    }
    flush();
    return out;
}

QByteArray buildMimeMessage(const MailMessage& message, const QDateTime& date, QString* errorText)
{
    // The Message-ID takes the sender's domain, or "localhost" when there is none.
    const QByteArray domain = [&] {
        const qsizetype at = message.senderAddress.indexOf(QLatin1Char('@'));
        const QString d = at >= 0 ? message.senderAddress.mid(at + 1).trimmed() : QString();
        return d.isEmpty() ? QByteArray("localhost") : oneLine(d).toUtf8();
    }();
    QByteArray head;
    head += "Date: " + rfc2822Date(date) + "\r\n";
    head += "Message-ID: <" + randomToken() + '@' + domain + ">\r\n";
    head += "From: " + mailbox(message.senderName, message.senderAddress) + "\r\n";
    QList<QByteArray> to;
    for (const QString& r : message.recipients)
        to.append('<' + oneLine(r).toUtf8() + '>');
    head += "To: " + to.join(", ") + "\r\n";
    head += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    head += "MIME-Version: 1.0\r\n";

    // Carries its own content headers and the blank line that ends them. It can thus complete the
    // main headers of a simple message or stand as the first part of a multipart one.
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(crlfText(message.body));
    if (message.attachmentPath.isEmpty())
        return head + textPart;

    QFile file(message.attachmentPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = QStringLiteral("The attachment %1 cannot be read.").arg(message.attachmentPath);
        return QByteArray();
    }
    const QByteArray data = file.readAll();
    // The underscore is not in the base64 alphabet, so no line of the encoded parts can be
    // mistaken for this boundary.
    const QByteArray boundary = "=_part_" + randomToken();
    const QString fileName = oneLine(QFileInfo(message.attachmentPath).fileName());
    QByteArray quotedName = fileName.toUtf8();
    quotedName.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray nameParam = isPlainHeaderText(fileName) ? '"' + quotedName + '"' : '"' + encodeHeaderText(fileName) + '"';
    QByteArray out = head;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    out += "--" + boundary + "\r\n";
    out += "Content-Type: application/octet-stream; name=" + nameParam + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=" + nameParam + "\r\n\r\n";
    out += base64Lines(data);
    // The closing boundary has two more dashes at its end; without them the multipart body would
    // be incomplete.
    out += "--" + boundary + "--\r\n";
    return out;
}

// --- SMTP -------------------------------------------------------------------

namespace {

// The message in transfer and how much of it has been handed over; pos runs from 0 to the size of
// data.
struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

// Called by libcurl until it returns 0, which marks the end of the message. With 10 bytes left and
// room for 4, the calls return 4, 4, 2 and then 0.
size_t readPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(u->data.size() - u->pos);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, u->data.constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

QByteArray serverUrl(const QString& server)
{
    const QString s = server.trimmed();
    if (s.contains(QLatin1String("://")))
        return s.toUtf8();
    return "smtp://" + s.toUtf8();
}

// libcurl and the libraries it needs (TLS, Kerberos, LDAP, SSH: about twenty)
// are loaded when the first message is sent, not at every start of the
// program, most of whose runs send none.
struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    QString error; // why it could not be loaded

    // The library, loaded and started once; null with error set when it
    // cannot be.
    static const Curl* get(QString* why)
    {
        // The static runs load() once and keeps its outcome, so a failed load is reported again on
        // later calls and not retried before the program restarts.
        static const Curl curl = load();
        if (!curl.error.isEmpty()) {
            *why = curl.error;
            return nullptr;
        }
        return &curl;
    }

private:
    static Curl load()
    {
        Curl c;
        // Never unloaded: its global state lives until the process ends.
        void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        // Looks up one function and casts it to the type of the field it fills. When the library
        // did not open, it leaves the field null and returns false.
        const auto symbol = [&](auto& fn, const char* name) {
            if (lib)
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first failure, so dlerror() below still describes that one, be it
        // the library itself or a missing function.
        const bool all = symbol(c.globalInit, "curl_global_init") && symbol(c.easyInit, "curl_easy_init")
                         && symbol(c.easySetopt, "curl_easy_setopt") && symbol(c.easyPerform, "curl_easy_perform")
                         && symbol(c.easyCleanup, "curl_easy_cleanup") && symbol(c.easyStrerror, "curl_easy_strerror")
                         && symbol(c.slistAppend, "curl_slist_append") && symbol(c.slistFreeAll, "curl_slist_free_all");
        if (!all) {
            const char* reason = ::dlerror();
            c.error = QStringLiteral("The mail library could not be started")
                      + (reason ? QStringLiteral(": ") + QString::fromLocal8Bit(reason) : QString()) + u'.';
            return c;
        }
        // The global setup must succeed before any transfer handle is created; get() hands out the
        // table only after that.
        if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = QStringLiteral("The mail library could not be started.");
        return c;
    }
};

} // namespace

bool SmtpMailer::send(const SmtpSettings& settings, const MailMessage& message)
{
    m_errorText.clear();
    if (settings.server.trimmed().isEmpty()) {
        m_errorText = QStringLiteral("No mail server is set.");
        return false;
    }
    if (message.recipients.isEmpty()) {
        m_errorText = QStringLiteral("The message has no recipient.");
        return false;
    }
    // The checks and the building of the message come before libcurl is touched, so a bad address
    // or an unreadable attachment costs no connection.
    if (!checkAddresses(message, &m_errorText))
        return false;
    Upload upload;
    upload.data = buildMimeMessage(message, QDateTime::currentDateTime(), &m_errorText);
    // A built message always has headers, so empty data can only mean failure, and the error text
    // is already set.
    if (upload.data.isEmpty())
        return false;

    const Curl* lib = Curl::get(&m_errorText);
    if (!lib)
        return false;
    CURL* curl = lib->easyInit();
    if (!curl) {
        m_errorText = QStringLiteral("The mail library could not be started.");
        return false;
    }
    // Starts zeroed so that the first byte tells later whether libcurl wrote a detailed message.
    // Like upload and the recipient list, it must outlive the transfer, since libcurl keeps only
    // pointers to them.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = serverUrl(settings.server);
    const QByteArray from = '<' + message.senderAddress.trimmed().toUtf8() + '>';
    const QByteArray user = settings.userName.trimmed().toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = settings.caFile.toUtf8();
    QList<QByteArray> rcpt;
    curl_slist* recipients = nullptr;
    for (const QString& r : message.recipients) {
        rcpt.append('<' + r.trimmed().toUtf8() + '>');
        recipients = lib->slistAppend(recipients, rcpt.last().constData());
    }
    // The user name alone decides about logging in; a password without one is not used.
    const bool login = !user.isEmpty();
    lib->easySetopt(curl, CURLOPT_URL, url.constData());
    // The server text comes from settings: only mail protocols may run, so
    // that "file://" or another scheme cannot write or fetch anything.
    lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    lib->easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    lib->easySetopt(curl, CURLOPT_MAIL_FROM, from.constData());
    lib->easySetopt(curl, CURLOPT_MAIL_RCPT, recipients);
    lib->easySetopt(curl, CURLOPT_READFUNCTION, readPayload);
    lib->easySetopt(curl, CURLOPT_READDATA, &upload);
    lib->easySetopt(curl, CURLOPT_UPLOAD, 1L);
    // easySetopt takes variable arguments and reads numeric options as long, so an int has to be
    // converted here and constants carry the L suffix.
    lib->easySetopt(curl, CURLOPT_TIMEOUT, long(settings.timeoutSeconds));
    lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A password never crosses the network in the clear.
    lib->easySetopt(curl, CURLOPT_USE_SSL, login ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    // Set with or without a login, wherever TLS is used: the certificate must come from a known
    // authority and must name the host that was contacted.
    lib->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Left unset when empty, so that libcurl keeps its default authorities.
    if (!caFile.isEmpty())
        lib->easySetopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (login) {
        lib->easySetopt(curl, CURLOPT_USERNAME, user.constData());
        lib->easySetopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode rc = lib->easyPerform(curl);
    if (rc != CURLE_OK) {
        // Prefers the detailed text for this transfer to the general one for the code, and copies
        // it before the handle is released.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(lib->easyStrerror(rc));
        m_errorText = detail;
    }
    // Reached after success and failure alike; the list may go only now that the transfer is over.
    lib->slistFreeAll(recipients);
    lib->easyCleanup(curl);
    return rc == CURLE_OK;
}

bool checkAddresses(const MailMessage& message, QString* errorText)
{
    const QString sender = message.senderAddress.trimmed();
    QStringList refused;
    // An empty sender passes, as does an empty recipient list, which send() refuses by itself.
    if (!sender.isEmpty() && !isMailAddress(sender))
        refused << message.senderAddress;
    for (const QString& r : message.recipients)
        if (!isMailAddress(r.trimmed()))
            refused << r;
    if (refused.isEmpty())
        return true;
    if (errorText) {
        QStringList shown;
        // A refused address may hold line breaks, so it is put on one line for the message.
        for (const QString& r : refused)
            shown << u'"' + oneLine(r) + u'"';
        *errorText = QStringLiteral("Not one valid e-mail address: %1.").arg(shown.join(QStringLiteral(", ")));
    }
    return false;
}

bool openInMailProgram(const MailMessage& message)
{
    if (!checkAddresses(message, nullptr))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(message.recipients.join(QLatin1Char(',')));
    QUrlQuery query;
    // Encoded before it joins the query, so that "&" or "=" in the text cannot start another
    // field: "a & b" becomes "a%20%26%20b".
    query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(QUrl::toPercentEncoding(message.subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(message.body)));
    url.setQuery(query);
    return QDesktopServices::openUrl(url);
}

} // namespace xb

// Mail messages are built from texts users and reports supply: any sender,
// recipients, subject and body give a message whose header lines are only
// the ones the builder writes (no text can add a header of its own). The
// input's fields are separated by NUL bytes: sender name, sender address,
// recipient list, subject, body.

#include "platform/mail/mail.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const auto part = [&](int i) { return i < parts.size() ? QString::fromUtf8(parts[i]) : QString(); };
    xb::MailMessage m;
    m.senderName = part(0);
    m.senderAddress = part(1);
    m.recipients = xb::splitRecipients(part(2));
    m.subject = part(3);
    m.body = part(4);
    (void)xb::encodeHeaderText(m.subject);
    const QByteArray message =
        xb::buildMimeMessage(m, QDateTime(QDate(2026, 12, 27), QTime(10, 0), QTimeZone::utc()));
    const qsizetype end = message.indexOf("\r\n\r\n");
    if (end < 0)
        __builtin_trap();
    static const QList<QByteArray> names{"Date:", "Message-ID:", "From:", "To:", "Subject:", "MIME-Version:",
                                         "Content-Type:", "Content-Transfer-Encoding:"};
    for (const QByteArray& line : message.left(end + 2).split('\n')) {
        if (line.isEmpty())
            continue; // after the last line end
        if (!line.endsWith('\r'))
            __builtin_trap(); // a bare line feed
        if (line.startsWith(' ') || line.startsWith('\t'))
            continue; // a folded continuation
        bool known = false;
        for (const QByteArray& n : names)
            known = known || line.startsWith(n);
        if (!known)
            __builtin_trap();
    }
    return 0;
}

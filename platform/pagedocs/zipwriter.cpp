#include "platform/pagedocs/zipwriter.h"

#include "platform/os/safefile.h"

#include <array>

namespace xb::pagedocs {

namespace {

void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// DOS time and date of 1 January 2000, 00:00: the archive does not depend
// on the clock, so the same report gives the same file.
constexpr quint32 dosTime = 0;
constexpr quint32 dosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

} // namespace

quint32 ZipWriter::crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void ZipWriter::add(const QString& name, const QByteArray& data, bool compress)
{
    Entry e;
    e.name = name.toUtf8();
    e.crc = crc32(data);
    e.size = quint32(data.size());
    e.data = data;
    if (compress && data.size() > 64) {
        // qCompress gives a zlib stream after a 4-byte length: the raw
        // deflate data lies between the 2-byte header and the 4-byte checksum.
        const QByteArray z = qCompress(data, 6);
        if (z.size() > 10 && z.size() - 10 < data.size()) {
            e.data = z.mid(6, z.size() - 10);
            e.deflated = true;
        }
    }
    m_entries << e;
}

bool ZipWriter::write(const QString& path)
{
    QByteArray out, central;
    for (const Entry& e : m_entries) {
        if (quint64(out.size()) + e.data.size() > 0xFFFFFFF0ull) {
            m_error = QStringLiteral("The document is too large.");
            return false;
        }
        const quint32 offset = quint32(out.size());
        const quint32 flags = 0x0800; // names in UTF-8
        const quint32 method = e.deflated ? 8 : 0;
        // From the flags to the name's length a local header and its
        // central directory entry hold the same fields.
        const auto common = [&](QByteArray& to) {
            put16(to, flags);
            put16(to, method);
            put16(to, dosTime);
            put16(to, dosDate);
            put32(to, e.crc);
            put32(to, quint32(e.data.size()));
            put32(to, e.size);
            put16(to, quint32(e.name.size()));
        };
        put32(out, 0x04034b50);
        put16(out, 20);
        common(out);
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        common(central);
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += e.name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(m_entries.size()));
    put16(out, quint32(m_entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);

    return xb::replaceFileContents(path, out, &m_error);
}

} // namespace xb::pagedocs

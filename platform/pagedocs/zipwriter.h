#pragma once
// A zip archive written in one go (the container of OpenDocument files).
// Entries are deflated through Qt's zlib or stored as they are; names are
// UTF-8. Archives above 4 GB (zip64) are refused.

#include <QByteArray>
#include <QList>
#include <QString>

namespace xb::pagedocs {

class ZipWriter {
public:
    // Entries are kept until close(), which writes the file.
    void add(const QString& name, const QByteArray& data, bool compress = true);
    // Writes the archive; false with error() when it cannot be written.
    bool write(const QString& path);
    QString error() const { return m_error; }

    static quint32 crc32(const QByteArray& data);

private:
    struct Entry {
        QByteArray name, data; // data as stored (deflated or not)
        quint32 crc = 0, size = 0;
        bool deflated = false;
    };
    QList<Entry> m_entries;
    QString m_error;
};

} // namespace xb::pagedocs

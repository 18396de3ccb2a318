#include "tools/sampledb.h"

#include "platform/table/table.h"

#include <QFile>

#include <stdexcept>

namespace sampledb {

namespace {

// Writes each table as a dBase III file with its .DBT memo file. The table
// engine makes the files, lays out and encodes every record and writes the
// memos; the records go to the file in large writes and the header with its
// count once at the end, instead of a record write and a header write per
// append. The files are the same as those of appending record by record.
class DbfSink : public TableSink {
public:
    explicit DbfSink(const QDate& date)
        : m_date(date)
    {
    }

    void begin(const QString& dbfPath, const Table& def) override
    {
        QList<xb::FieldDef> fields;
        for (const Field& f : def.fields)
            fields << xb::FieldDef(f.name, f.type, f.width, f.decimals);
        m_def = &def;
        m_table = xb::Table::create(dbfPath, fields, xb::TableFormat::DBase3, 1252);
        m_table->setLastUpdate(m_date);
        m_file.setFileName(m_table->path());
        if (!m_file.open(QIODevice::ReadWrite))
            fail(QStringLiteral("cannot write %1").arg(dbfPath));
        m_blank = m_table->blankRecordBytes();
        m_count = 0;
        m_written = m_table->structure().headerLength;
        m_buffer.clear();
        m_buffer.reserve(kBuffer + m_blank.size() + 1);
    }

    void append(const Record& record) override
    {
        const xb::TableStructure& s = m_table->structure();
        // The table engine's limit: a file below 2 GB.
        if (s.headerLength + (m_count + 1) * s.recordLength > 0x7FFFFFF0LL)
            fail(QStringLiteral("the table %1 is full").arg(m_def->name));
        const qsizetype at = m_buffer.size();
        m_buffer.append(m_blank);
        char* rec = m_buffer.data() + at;
        const int n = int(qMin<qsizetype>(record.size(), s.fields.size()));
        for (int i = 0; i < n; ++i) {
            const xb::Value v = tableValue(m_def->fields[i], record[i]);
            if (!v.isUndefined())
                m_table->encodeValue(rec, i, v);
        }
        ++m_count;
        if (m_buffer.size() >= kBuffer)
            writeBuffer();
    }

    void end() override
    {
        m_buffer.append('\x1A'); // the end of the records
        writeBuffer();
        const xb::TableStructure s = m_table->structure();
        m_table->close();
        m_table.reset();
        m_written = 0;
        m_buffer = s.headerBytes(quint32(m_count));
        writeBuffer();
        m_file.close();
    }

private:
    static constexpr qsizetype kBuffer = 4 << 20;

    [[noreturn]] static void fail(const QString& what)
    {
        throw std::runtime_error("sample database: " + what.toStdString());
    }

    // The buffer at the file's position m_written; the buffer is emptied.
    void writeBuffer()
    {
        if (!m_file.seek(m_written) || m_file.write(m_buffer) != m_buffer.size())
            fail(QStringLiteral("cannot write %1").arg(m_file.fileName()));
        m_written += m_buffer.size();
        m_buffer.resize(0);
    }

    QDate m_date;
    const Table* m_def = nullptr;
    xb::TablePtr m_table;
    QFile m_file;
    QByteArray m_blank;
    QByteArray m_buffer; // records not yet written
    qint64 m_count = 0;
    qint64 m_written = 0; // where the buffer goes in the file
};

} // namespace

xb::Value tableValue(const Field& f, const QVariant& v)
{
    switch (f.type) {
    case 'N':
        return xb::Value(v.isValid() ? v.toDouble() : 0.0);
    case 'L':
        return xb::Value(v.isValid() && v.toBool());
    case 'D':
        return v.isValid() && v.toDate().isValid() ? xb::Value(v.toDate()) : xb::Value::emptyDate();
    case 'M':
        return v.isValid() ? xb::Value(v.toString(), xb::Type::Memo) : xb::Value::undefined();
    default:
        return v.isValid() ? xb::Value(v.toString()) : xb::Value::undefined();
    }
}

Installation writeInstallation(const QString& root, const Options& options)
{
    DbfSink sink(options.today);
    return writeInstallation(root, options, sink);
}

} // namespace sampledb

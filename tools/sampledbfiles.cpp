#include "tools/sampledb.h"

#include "platform/table/table.h"

namespace sampledb {

namespace {

// Writes each table as a dBase III file with its .DBT memo file.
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
    }

    void append(const Record& record) override
    {
        m_values.resize(record.size());
        for (int i = 0; i < record.size(); ++i)
            m_values[i] = toValue(m_def->fields[i], record[i]);
        m_table->append(m_values);
    }

    void end() override
    {
        m_table->close();
        m_table.reset();
    }

private:
    // Unset numbers are 0 and unset logicals .F., as GoldMine stores them;
    // unset texts, memos and dates stay blank.
    static xb::Value toValue(const Field& f, const QVariant& v)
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

    QDate m_date;
    const Table* m_def = nullptr;
    xb::TablePtr m_table;
    QList<xb::Value> m_values;
};

} // namespace

Installation writeInstallation(const QString& root, const Options& options)
{
    DbfSink sink(options.today);
    return writeInstallation(root, options, sink);
}

} // namespace sampledb

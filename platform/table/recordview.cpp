#include "platform/table/recordview.h"

#include "platform/runtime/error.h"
#include "platform/table/tableerrors.h"

#include <QtEndian>

#include <cstring>

namespace xb {

RecordView::RecordView(Table& table) : m_table(table), m_s(table.structure())
{
    if (!table.codec().decoderName().isEmpty())
        m_decoder = QStringDecoder(table.codec().decoderName().constData());
    layOut();
}

void RecordView::layOut()
{
    const int n = int(m_s.fields.size());
    m_decodedAt.assign(size_t(n), 0);
    m_length.assign(size_t(n), 0);
    m_slots.assign(size_t(n), Slot());
    int at = 0;
    for (int f = 0; f < n; ++f) {
        const FieldDef& d = m_s.fields[f];
        Slot& s = m_slots[size_t(f)];
        s.offset = d.offset;
        s.width = d.width;
        s.at = at;
        s.type = d.type;
        s.binary = d.binary;
        if (d.nullBit >= 0 && m_s.nullFlagsOffset >= 0) {
            s.nullByte = m_s.nullFlagsOffset + d.nullBit / 8;
            s.nullMask = quint8(1u << (d.nullBit % 8));
        }
        if (d.varBit >= 0 && m_s.nullFlagsOffset >= 0) {
            s.varByte = m_s.nullFlagsOffset + d.varBit / 8;
            s.varMask = quint8(1u << (d.varBit % 8));
        }
        at += m_decoder.isValid() ? int(m_decoder.requiredSpace(d.width)) : d.width;
    }
    m_text.resize(size_t(qMax(1, at)));
    m_laidOutFields = m_s.fields.constData();
    m_laidOutLength = m_s.recordLength;
}

void RecordView::moveTo(int recno)
{
    m_rec = nullptr;
    m_rec = m_table.recordData(recno);
    m_recno = recno;
    if (m_s.fields.constData() != m_laidOutFields || m_s.recordLength != m_laidOutLength
        || m_s.fields.size() != qsizetype(m_slots.size())) {
        layOut(); // the table's structure was changed
        m_move = 0;
    }
    if (++m_move == 0) { // wrapped: forget every field's old decoding
        std::fill(m_decodedAt.begin(), m_decodedAt.end(), 0);
        m_move = 1;
    }
}

void RecordView::badField(int field) const
{
    if (!m_rec)
        throw Error(err::RecordOutOfRange, QStringLiteral("0"), QStringLiteral("Record is out of range."));
    throw Error(err::FieldNotFound, QString::number(field + 1), QStringLiteral("Field not found."));
}

bool RecordView::isNull(int field) const
{
    return fieldIsNull(m_s, def(field), m_rec);
}

QByteArrayView RecordView::bytes(int field) const
{
    const FieldDef& f = def(field);
    return QByteArrayView(m_rec + f.offset, f.width);
}

QStringView RecordView::text(int field)
{
    def(field);
    const Slot& f = m_slots[size_t(field)];
    if (f.type != 'C' && f.type != 'V') [[unlikely]]
        throw Error(err::DataTypeMismatch, m_s.fields[field].name,
                    QStringLiteral("Field %1 is not text.").arg(m_s.fields[field].name));
    char16_t* out = m_text.data() + f.at;
    if (m_decodedAt[size_t(field)] == m_move)
        return QStringView(out, m_length[size_t(field)]);
    int n = 0;
    if (f.nullByte < 0 || !(quint8(m_rec[f.nullByte]) & f.nullMask)) {
        const char* p = m_rec + f.offset;
        n = f.width;
        if (f.varByte >= 0 && (quint8(m_rec[f.varByte]) & f.varMask))
            n = qMin(int(quint8(p[f.width - 1])), f.width - 1);
        if (f.binary) {
            for (int i = 0; i < n; ++i)
                out[i] = char16_t(quint8(p[i]));
        } else if (m_decoder.isValid()) {
            m_decoder.resetState();
            n = int(reinterpret_cast<char16_t*>(m_decoder.appendToBuffer(reinterpret_cast<QChar*>(out),
                                                                         QByteArrayView(p, n)))
                    - out);
        } else {
            n = m_table.codec().decodeInto(p, n, out);
        }
    }
    m_decodedAt[size_t(field)] = m_move;
    m_length[size_t(field)] = n;
    return QStringView(out, n);
}

double RecordView::number(int field) const
{
    const FieldDef& f = def(field);
    if (fieldIsNull(m_s, f, m_rec))
        return 0.0;
    const char* p = m_rec + f.offset;
    switch (f.type) {
    case 'N': case 'F':
        return decodeNumber(p, f.width);
    case 'I': {
        qint32 i;
        memcpy(&i, p, 4);
        return double(qFromLittleEndian(i));
    }
    case 'B': {
        double d;
        memcpy(&d, p, 8);
        return d;
    }
    case 'Y': {
        qint64 units;
        memcpy(&units, p, 8);
        return double(units) / 10000.0;
    }
    default:
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Field %1 is not a number.").arg(f.name));
    }
}

QDate RecordView::date(int field) const
{
    const FieldDef& f = def(field);
    if (f.type != 'D' && f.type != 'T')
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Field %1 is not a date.").arg(f.name));
    if (fieldIsNull(m_s, f, m_rec))
        return QDate();
    if (f.type == 'D')
        return decodeDate(m_rec + f.offset);
    return decodeField(m_s, f, m_rec, m_table.codec()).toDate();
}

bool RecordView::logical(int field) const
{
    const FieldDef& f = def(field);
    if (f.type != 'L')
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Field %1 is not logical.").arg(f.name));
    return !fieldIsNull(m_s, f, m_rec) && decodeLogical(m_rec[f.offset]);
}

Value RecordView::value(int field)
{
    def(field);
    return m_table.valueFromRecord(m_rec, field);
}

} // namespace xb

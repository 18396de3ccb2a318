/*
 * Reads the fields of one record at a time straight from the table's record bytes. layOut() works
 * out per field where its bytes, flag bits and decoded text lie; moveTo() selects the record and
 * must come before any field is read. Text is decoded on first request and kept until the next
 * move, by stamping each field with the number of the current move. StoredText compares or
 * converts stored bytes, without building a string where one byte is one character.
 */
#include "platform/table/recordview.h"

#include "platform/runtime/error.h"
#include "platform/table/tableerrors.h"

#include <QtEndian>

#include <cstring>

namespace xb {

RecordView::RecordView(Table& table) : m_table(table), m_s(table.structure())
{
    // Without a decoder name m_decoder stays invalid, and text() turns to the codec's own
    // decodeInto().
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
    m_fieldCount = n;
    int at = 0;
    for (int f = 0; f < n; ++f) {
        const FieldDef& d = m_s.fields[f];
        Slot& s = m_slots[size_t(f)];
        s.offset = d.offset;
        s.width = d.width;
        s.at = at;
        s.type = d.type;
        s.binary = d.binary;
        s.codec = d.binary ? nullptr : &m_table.codec();
        // Flag bits are numbered across bytes: bit 10 lies in the second flag byte with mask 4 (10
        // / 8 = 1, 10 % 8 = 2). Fields without such a bit are told by a negative nullByte or
        // varByte.
        if (d.nullBit >= 0 && m_s.nullFlagsOffset >= 0) {
            s.nullByte = m_s.nullFlagsOffset + d.nullBit / 8;
            s.nullMask = quint8(1u << (d.nullBit % 8));
        }
        if (d.varBit >= 0 && m_s.nullFlagsOffset >= 0) {
            s.varByte = m_s.nullFlagsOffset + d.varBit / 8;
            s.varMask = quint8(1u << (d.varBit % 8));
        }
        s.plainText = (s.type == 'C' || s.type == 'V') && s.nullByte < 0 && s.varByte < 0;
        // Each field has its own stretch of m_text, sized for the longest decoding, so reading one
        // field leaves the views of the others intact.
        at += m_decoder.isValid() ? int(m_decoder.requiredSpace(d.width)) : d.width;
    }
    m_text.resize(size_t(qMax(1, at)));
    m_laidOutFields = m_s.fields.constData();
    m_laidOutLength = m_s.recordLength;
}

void RecordView::moveTo(int recno)
{
    // Cleared first, so that if recordData() throws, no pointer to the previous record remains.
    m_rec = nullptr;
    m_rec = m_table.recordData(recno);
    m_recno = recno;
    if (m_s.fields.constData() != m_laidOutFields || m_s.recordLength != m_laidOutLength
        || m_s.fields.size() != qsizetype(m_slots.size())) {
        layOut(); // the table's structure was changed
        m_move = 0;
    }
    // A new move number makes every kept decoding stale at once. 0 stands for "never decoded", so
    // m_move must not stay at 0.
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
    // A view into the record itself at full width, with padding, whatever the null and length
    // flags say.
    return QByteArrayView(m_rec + f.offset, f.width);
}

void RecordView::notOfType(int field, const char* kind) const
{
    const QString& name = m_s.fields[field].name;
    throw Error(err::DataTypeMismatch, name, QStringLiteral("Field %1 is not %2.").arg(name, QLatin1String(kind)));
}

QStringView RecordView::text(int field)
{
    const Slot& f = slot(field);
    if (f.type != 'C' && f.type != 'V') [[unlikely]]
        notOfType(field, "text");
    char16_t* out = m_text.data() + f.at;
    // Already decoded since the last moveTo().
    if (m_decodedAt[size_t(field)] == m_move)
        return QStringView(out, m_length[size_t(field)]);
    int n = 0;
    if (f.nullByte < 0 || !(quint8(m_rec[f.nullByte]) & f.nullMask)) {
        const char* p = m_rec + f.offset;
        n = f.width;
        // With the bit set, the field's last byte holds the length: width 10 and last byte 4 give
        // 4 bytes. The limit of width - 1 keeps a bad length inside the field.
        if (f.varByte >= 0 && (quint8(m_rec[f.varByte]) & f.varMask))
            n = qMin(int(quint8(p[f.width - 1])), f.width - 1);
        if (f.binary) {
            for (int i = 0; i < n; ++i)
                out[i] = char16_t(quint8(p[i]));
        } else if (m_decoder.isValid()) {
            // A multi-byte character cut off at the end of one field must not carry over into the
            // next.
            m_decoder.resetState();
            n = int(reinterpret_cast<char16_t*>(m_decoder.appendToBuffer(reinterpret_cast<QChar*>(out),
                                                                         QByteArrayView(p, n)))
                    - out);
        } else {
            n = f.codec->decodeInto(p, n, out);
        }
    }
    m_decodedAt[size_t(field)] = m_move;
    m_length[size_t(field)] = n;
    return QStringView(out, n);
}

double RecordView::number(int field) const
{
    const FieldDef& f = def(field);
    // Tested before the type, so a null field gives 0.0 whatever its type.
    if (fieldIsNull(m_s, f, m_rec))
        return 0.0;
    const char* p = m_rec + f.offset;
    switch (f.type) {
    case 'N': case 'F':
        return decodeNumber(p, f.width);
    case 'I': {
        qint32 i;
        // Copied because the field may start at any byte, not at an aligned address.
        memcpy(&i, p, 4);
        return double(qFromLittleEndian(i));
    }
    case 'B':
        return decodeDouble(f, p);
    case 'Y': {
        qint64 units;
        memcpy(&units, p, 8);
        // Stored as ten-thousandths: 12345 units are 1.2345.
        return double(units) / 10000.0;
    }
    default:
        notOfType(field, "a number");
    }
}

QDate RecordView::otherDate(int field) const
{
    const FieldDef& f = def(field);
    // Here the type is tested first, so a null field of another type is still an error; a null
    // date gives an invalid QDate.
    if (f.type != 'D' && f.type != 'T')
        notOfType(field, "a date");
    if (fieldIsNull(m_s, f, m_rec))
        return QDate();
    if (f.type == 'D')
        return decodeDate(m_rec + f.offset);
    return decodeField(m_s, f, m_rec, m_table.codec()).toDate();
}

bool StoredText::isAscii() const
{
    return asciiBytes(m_p, m_n);
}

QString StoredText::toString() const
{
    return m_codec ? m_codec->decode(m_p, m_n) : QString::fromLatin1(m_p, m_n);
}

bool StoredText::equals(QStringView s) const
{
    if (!m_codec || m_codec->decoderName().isEmpty()) {
        // One character per byte: compare them as they are decoded.
        if (s.size() != m_n)
            return false;
        char16_t buf[256];
        const char16_t* other = s.utf16();
        for (int i = 0; i < m_n; i += 256) {
            const int k = qMin(256, m_n - i);
            if (m_codec)
                m_codec->decodeInto(m_p + i, k, buf);
            else
                for (int j = 0; j < k; ++j)
                    buf[j] = char16_t(quint8(m_p[i + j]));
            if (memcmp(buf, other + i, size_t(k) * sizeof(char16_t)) != 0)
                return false;
        }
        return true;
    }
    // With a multi-byte code page the byte count says nothing about the number of characters, so
    // the whole text is decoded.
    return toString() == s;
}

Value RecordView::value(int field)
{
    // The field and the record were checked here: only memos need the table.
    const FieldDef& f = def(field);
    return f.isMemo() ? m_table.valueFromRecord(m_rec, field) : decodeField(m_s, f, m_rec, m_table.codec());
}

} // namespace xb

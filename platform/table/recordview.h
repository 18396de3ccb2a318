#pragma once
// One record's fields read straight from its bytes. The record is found and
// checked once per move; a field is decoded only when it is asked for, and
// text comes back by reference into a buffer the view keeps, so a scan
// builds no value object and no string per field.

#include "platform/table/table.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <vector>

namespace xb {

// Text as a record stores it: the field's bytes in the table's code page,
// decoded to a string only when asked for. Valid as long as the bytes are
// (for a record view's field: until the view moves).
class StoredText {
public:
    StoredText() = default;
    // codec null: the bytes are the characters (fields kept as bytes).
    StoredText(const char* p, int n, const Codec* codec) : m_p(p), m_n(n), m_codec(codec) {}

    const char* data() const { return m_p; }
    int size() const { return m_n; } // in bytes
    bool isEmpty() const { return m_n == 0; }
    QByteArrayView bytes() const { return QByteArrayView(m_p, m_n); }
    const Codec* codec() const { return m_codec; }
    // Without its trailing blanks.
    StoredText trimmedRight() const
    {
        constexpr quint64 kBlanks = 0x2020202020202020ull;
        if (m_n < 8) {
            int n = m_n;
            while (n > 0 && m_p[n - 1] == ' ')
                --n;
            return StoredText(m_p, n, m_codec);
        }
        // Eight bytes at a time from the end; the last step reads the first
        // eight bytes, of which those past n are known to be blanks.
        int n = m_n;
        for (;;) {
            const int at = qMax(0, n - 8);
            const quint64 w = qFromLittleEndian<quint64>(m_p + at);
            if (const quint64 x = w ^ kBlanks) // the highest byte that is not a blank ends the text
                return StoredText(m_p, at + (63 - std::countl_zero(x)) / 8 + 1, m_codec);
            if (at == 0)
                return StoredText(m_p, 0, m_codec);
            n = at;
        }
    }
    // Every byte below 0x80.
    bool isAscii() const;
    // The text as the table's values give it.
    QString toString() const;
    // The same characters as s (exact: trailing blanks count).
    bool equals(QStringView s) const;
    friend bool operator==(const StoredText& a, QStringView b) { return a.equals(b); }

private:
    const char* m_p = nullptr;
    int m_n = 0;
    const Codec* m_codec = nullptr;
};

class RecordView {
public:
    explicit RecordView(Table& table);

    // Moves to a record; throws as Table::recordData does (Error 5 out of
    // range, closed table). What the view gave for the record before is no
    // longer valid.
    void moveTo(int recno);
    int recno() const { return m_recno; }
    Table& table() const { return m_table; }

    // Valid until the next move, or the next read of the table of a record
    // elsewhere (which may move the table's read window).
    const char* data() const { return m_rec; }
    bool isDeleted() const { return m_rec[0] == '*'; }
    bool isNull(int field) const;
    // The field's stored bytes: text in the table's code page, numbers as
    // their digits, as the record holds them.
    QByteArrayView bytes(int field) const;
    // C and V fields: the text, trailing blanks kept (empty for null).
    QStringView text(int field);
    // The same without decoding: the bytes in the table's code page, which
    // become a string only when asked for.
    StoredText storedText(int field) const
    {
        const Slot& s = slot(field);
        if (s.plainText) // the most common field: text never null and always as wide as the field
            return StoredText(m_rec + s.offset, s.width, s.codec);
        if (s.type != 'C' && s.type != 'V') [[unlikely]]
            notOfType(field, "text");
        if (s.nullByte >= 0 && (quint8(m_rec[s.nullByte]) & s.nullMask))
            return StoredText(m_rec + s.offset, 0, s.codec);
        int n = s.width;
        if (s.varByte >= 0 && (quint8(m_rec[s.varByte]) & s.varMask))
            n = qMin(int(quint8(m_rec[s.offset + s.width - 1])), s.width - 1);
        return StoredText(m_rec + s.offset, n, s.codec);
    }
    // N F I B Y fields: the number (0 for blank or null).
    double number(int field) const;
    // D fields: the date, a null date when empty; T fields: their day.
    QDate date(int field) const
    {
        const Slot& s = slot(field);
        if (s.type == 'D' && !isNullAt(s)) {
            const qint64 day = decodeDay(m_rec + s.offset);
            return day ? QDate::fromJulianDay(day) : QDate();
        }
        return otherDate(field);
    }
    // The same as a Julian day, 0 for a null date.
    qint64 day(int field) const
    {
        const Slot& s = slot(field);
        if (s.type == 'D')
            return isNullAt(s) ? 0 : decodeDay(m_rec + s.offset);
        const QDate d = otherDate(field);
        return d.isValid() ? d.toJulianDay() : 0;
    }
    // L fields.
    bool logical(int field) const
    {
        const Slot& s = slot(field);
        if (s.type != 'L') [[unlikely]]
            notOfType(field, "logical");
        return !isNullAt(s) && decodeLogical(m_rec[s.offset]);
    }
    // The field as Table::value gives it (memos read from the memo file).
    Value value(int field);

private:
    // What text() needs of a field, kept together.
    struct Slot {
        int offset = 0;   // in the record
        int width = 0;
        int at = 0;       // where its text goes in m_text
        int nullByte = -1; // in the record; -1: never null
        quint8 nullMask = 0;
        int varByte = -1;  // V fields: the "shorter than the width" flag
        quint8 varMask = 0;
        char type = 'C';
        bool binary = false;
        bool plainText = false; // C or V without null or length flags
        const Codec* codec = nullptr; // text: the table's, or none for bytes
    };
    const Slot& slot(int field) const
    {
        if (unsigned(field) >= unsigned(m_fieldCount) || !m_rec) [[unlikely]]
            badField(field);
        return m_slots[size_t(field)];
    }
    bool isNullAt(const Slot& s) const { return s.nullByte >= 0 && (quint8(m_rec[s.nullByte]) & s.nullMask); }
    [[noreturn]] void notOfType(int field, const char* kind) const;
    QDate otherDate(int field) const;
    const FieldDef& def(int field) const
    {
        if (field < 0 || field >= int(m_slots.size()) || !m_rec) [[unlikely]]
            badField(field);
        return m_s.fields[field];
    }
    [[noreturn]] void badField(int field) const;
    // The slots of the table's fields as they are now (again after a change
    // of the table's structure).
    void layOut();

    Table& m_table;
    const TableStructure& m_s;
    const char* m_rec = nullptr;
    int m_recno = 0;
    quint32 m_move = 0;               // counts the moves
    std::vector<quint32> m_decodedAt; // the move a field's text was decoded in
    std::vector<Slot> m_slots;
    int m_fieldCount = 0;             // m_slots.size()
    std::vector<int> m_length;        // a field's text length in m_text
    std::vector<char16_t> m_text;
    QStringDecoder m_decoder;
    const FieldDef* m_laidOutFields = nullptr; // the field list the slots were made from
    int m_laidOutLength = 0;
};

} // namespace xb

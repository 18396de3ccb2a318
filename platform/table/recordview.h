#pragma once
// One record's fields read straight from its bytes. The record is found and
// checked once per move; a field is decoded only when it is asked for, and
// text comes back by reference into a buffer the view keeps, so a scan
// builds no value object and no string per field.

#include "platform/table/table.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>

#include <vector>

namespace xb {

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
    // N F I B Y fields: the number (0 for blank or null).
    double number(int field) const;
    // D fields: the date, a null date when empty; T fields: their day.
    QDate date(int field) const;
    // L fields.
    bool logical(int field) const;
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
    };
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
    std::vector<int> m_length;        // a field's text length in m_text
    std::vector<char16_t> m_text;
    QStringDecoder m_decoder;
    const FieldDef* m_laidOutFields = nullptr; // the field list the slots were made from
    int m_laidOutLength = 0;
};

} // namespace xb

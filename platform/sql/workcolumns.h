#pragma once
// How a table's fields look in the local SQL engine's work database: the
// declared column types and the value a record's field gives there (text
// without trailing blanks, dates behind their marker). Shared by the rows
// loaded into work tables and by the tables served in place, so that both
// hold the same values.

#include "platform/table/table.h"

#include <QString>

namespace xb::sql::detail {

QString quoteId(const QString& id);
// REAL, INTEGER, BLOB or TEXT for a field type letter.
const char* declaredType(char type);
// The column of a field: quoted name, type, and the general collation for
// text when it is in force.
QString columnDeclaration(const FieldDef& field, bool general);
// Whether the field's column is declared with the general collation.
bool collatedGenerally(const FieldDef& field, bool general);

// A date, date-time or text value as the work database holds it.
QByteArray valueText(const Value& v);

// A record's field as the work database holds it, handed to a sink with
//   null(), text(bytes, size, inRecord), value(const Value&)
// (inRecord: the bytes lie in `rec`; otherwise they last only for the call).
template <typename Sink>
void fieldForSql(Sink& sink, Table& table, int field, int recno, const char* rec)
{
    const TableStructure& st = table.structure();
    const FieldDef& fd = st.fields[field];
    const char t = fd.type;
    if (fieldIsNull(st, fd, rec)) {
        sink.null();
        return;
    }
    // Plain ASCII text and dates go in straight from the record bytes.
    if (t == 'C' && !fd.binary) {
        const char* p = rec + fd.offset;
        int n = fd.width;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        if (textBytesKind(p, n) == TextBytes::Ascii) {
            sink.text(p, n, true);
            return;
        }
    } else if (t == 'D') {
        const char* p = rec + fd.offset;
        char buf[10] = {'\x01', 'D'};
        int n = 2;
        bool digits = true;
        for (int i = 0; i < 8; ++i)
            digits = digits && p[i] >= '0' && p[i] <= '9';
        if (digits) {
            memcpy(buf + 2, p, 8);
            n = 10;
        }
        sink.text(buf, n, false);
        return;
    } else if (t == 'N' || t == 'F' || t == 'L' || t == 'I' || t == 'B' || t == 'Y') {
        sink.value(decodeField(st, fd, rec, table.codec()));
        return;
    }
    if (t == 'C' || t == 'V' || t == 'M') {
        const Value v = table.value(recno, field);
        if (v.isNull()) {
            sink.null();
        } else {
            const QString s = v.toString();
            qsizetype n = s.size();
            while (n > 0 && s[n - 1] == u' ')
                --n;
            const QByteArray b = QStringView(s).left(n).toUtf8();
            sink.text(b.constData(), int(b.size()), false);
        }
    } else {
        sink.value(table.value(recno, field));
    }
}

} // namespace xb::sql::detail

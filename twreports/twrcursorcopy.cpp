// Copying a result cursor's rows straight into a new cursor: what a local
// select of plain columns with an ORDER BY gives, without loading the rows
// into the SQL engine, sorting them there and reading them back.

#include "twreports/twrcursorcopy.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

using xb::FieldDef;
using xb::Value;

namespace {

bool handled(const FieldDef& f)
{
    return !f.nullable && !f.binary && (f.type == 'C' || f.type == 'N' || f.type == 'D' || f.type == 'L');
}

// A sort key of one value: text without its trailing blanks, dates as
// "yyyyMMdd" (empty ones as nothing), numbers and logicals by their value.
struct Key {
    QString text;
    double number = 0;
};

enum class Text { Ascii, Other, Refused };

// How the engine takes text in: plain ASCII as it stands (it drops the
// trailing blanks and the copy pads them again), other text through the
// code page; text holding a NUL character is left to the engine.
Text textKind(const char* p, int n)
{
    Text kind = Text::Ascii;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '\0')
            return Text::Refused;
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            kind = Text::Other;
    }
    return kind;
}

QString withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// The general collation: ASCII letters without their case, the rest as
// Qt compares without case.
int compareGeneral(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if ((ca | cb) >= 0x80) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (ca >= u'A' && ca <= u'Z')
            ca = char16_t(ca + 32);
        if (cb >= u'A' && cb <= u'Z')
            cb = char16_t(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

xb::TablePtr TWCopyCursorInOrder(xb::Table& source, const QString& name, const QList<FieldDef>& layout,
                                 const QList<TWCursorOrder>& order)
{
    const QList<FieldDef>& from = source.fields();
    const int count = source.recordCount();
    if (count == 0 || layout.isEmpty())
        return {};
    QList<int> sourceOf;
    for (const FieldDef& d : layout) {
        const int s = source.fieldIndex(d.name);
        if (s < 0 || !handled(d) || !handled(from[s]) || from[s].type != d.type || d.width < from[s].width)
            return {};
        sourceOf << s;
    }
    for (const TWCursorOrder& o : order)
        if (o.field < 0 || o.field >= from.size() || !handled(from[o.field]))
            return {};

    xb::TablePtr out = xb::Table::createCursor(name, layout);
    const QList<FieldDef>& to = out->fields();
    const QByteArray blank = out->blankRecordBytes();
    std::vector<QByteArray> records;
    records.reserve(size_t(count));
    std::vector<Key> keys;
    keys.reserve(size_t(count) * size_t(order.size()));
    for (int r = 1; r <= count; ++r) {
        const char* rec = source.recordData(r);
        if (rec[0] == '*')
            return {};
        QByteArray bytes = blank;
        for (int i = 0; i < to.size(); ++i) {
            const FieldDef& f = from[sourceOf[i]];
            const char* p = rec + f.offset;
            const Text kind = f.type == 'C' ? textKind(p, f.width) : Text::Other;
            if (kind == Text::Refused)
                return {};
            if (kind == Text::Ascii) {
                // Trailing blanks come back as blanks to the wider width.
                std::memcpy(bytes.data() + to[i].offset, p, size_t(f.width));
                continue;
            }
            const Value v = source.valueFromRecord(rec, sourceOf[i]);
            if (v.isNull())
                return {};
            out->encodeValue(bytes.data(), i, v);
        }
        for (const TWCursorOrder& o : order) {
            const FieldDef& f = from[o.field];
            const char* p = rec + f.offset;
            Key k;
            if (f.type == 'C') {
                const Text kind = textKind(p, f.width);
                if (kind == Text::Refused)
                    return {};
                int n = f.width;
                while (n > 0 && p[n - 1] == ' ')
                    --n;
                k.text = kind == Text::Ascii ? QString::fromLatin1(p, n)
                                             : withoutTrailingBlanks(source.valueFromRecord(rec, o.field).toString());
            } else if (f.type == 'D') {
                // Empty dates sort first, then by year, month and day.
                const QDate d = source.valueFromRecord(rec, o.field).toDate();
                if (d.isValid())
                    k.text = d.toString(QStringLiteral("yyyyMMdd"));
                else if (QByteArray(p, f.width).trimmed().size() != 0)
                    return {};
            } else {
                const Value v = source.valueFromRecord(rec, o.field);
                if (v.isNull())
                    return {};
                k.number = f.type == 'L' ? (v.toBool() ? 1 : 0) : v.toDouble();
            }
            keys.push_back(std::move(k));
        }
        records.push_back(std::move(bytes));
    }

    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    const size_t width = size_t(order.size());
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (size_t k = 0; k < width; ++k) {
            const Key& x = keys[size_t(a) * width + k];
            const Key& y = keys[size_t(b) * width + k];
            const char type = from[order[int(k)].field].type;
            int c = 0;
            if (type == 'C')
                c = compareGeneral(x.text, y.text);
            else if (type == 'D')
                c = x.text.compare(y.text);
            else
                c = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
            if (c != 0)
                return order[int(k)].descending ? c > 0 : c < 0;
        }
        return false;
    });
    for (int r : rows)
        out->appendRecord(records[size_t(r)]);
    return out;
}

// Copying a result cursor's rows straight into a new cursor: what a local
// select of plain columns with an ORDER BY gives, without loading the rows
// into the SQL engine, sorting them there and reading them back.

#include "twreports/twrcursorcopy.h"

#include "platform/lang/collation.h"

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

// Where each text falls in the general collation, as a number: equal texts
// get the same one. The first 32 characters travel with each entry, folded,
// so that most comparisons need not look at the texts themselves.
std::vector<quint64> textRanks(const std::vector<QString>& texts)
{
    constexpr int kHead = 4; // eight characters each
    struct Entry {
        quint64 head[kHead] = {0, 0, 0, 0};
        bool exact = true;    // the head holds the first characters exactly (all ASCII)
        bool complete = true; // ... and the whole text
        int row = 0;
    };
    std::vector<Entry> entries(texts.size());
    for (size_t r = 0; r < texts.size(); ++r) {
        Entry& e = entries[r];
        e.row = int(r);
        const QString& t = texts[r];
        const qsizetype n = qMin<qsizetype>(t.size(), 8 * kHead);
        for (qsizetype i = 0; i < n; ++i) {
            char16_t c = t[i].unicode();
            if (c >= 0x80) {
                e.exact = false;
                break;
            }
            e.head[i / 8] |= quint64(xb::generalFoldChar(c)) << (8 * (7 - i % 8));
        }
        e.complete = e.exact && t.size() <= 8 * kHead;
    }
    const auto compare = [&](const Entry& a, const Entry& b) {
        if (a.exact && b.exact)
            for (int i = 0; i < kHead; ++i)
                if (a.head[i] != b.head[i])
                    return a.head[i] < b.head[i] ? -1 : 1;
        if (a.complete && b.complete)
            return 0;
        return xb::generalCompareSql(texts[size_t(a.row)], texts[size_t(b.row)]);
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    std::vector<quint64> ranks(texts.size());
    quint64 rank = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && compare(entries[i - 1], entries[i]) != 0)
            ++rank;
        ranks[size_t(entries[i].row)] = rank;
    }
    return ranks;
}

// A number as an unsigned key in the same order (zero has one sign).
quint64 numberKey(double d)
{
    if (d == 0)
        d = 0;
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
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

    // Up to four sort keys travel with each row.
    constexpr int kKeys = 4;
    if (order.size() > kKeys)
        return {};
    xb::TablePtr out = xb::Table::createCursor(name, layout);
    const QList<FieldDef>& to = out->fields();
    const QByteArray blank = out->blankRecordBytes();
    const qsizetype length = blank.size();
    QByteArray records;
    records.reserve(length * count);
    const size_t width = size_t(order.size());
    std::vector<quint64> keys(size_t(count) * width);
    std::vector<std::vector<QString>> texts(width);
    // The text fields of a record, each looked at once.
    QList<int> textFields;
    for (int i = 0; i < from.size(); ++i)
        if (from[i].type == 'C' && (sourceOf.contains(i) || std::any_of(order.cbegin(), order.cend(), [&](const TWCursorOrder& o) {
                                        return o.field == i;
                                    })))
            textFields << i;
    std::vector<Text> kinds(size_t(from.size()), Text::Other);
    for (int r = 1; r <= count; ++r) {
        const char* rec = source.recordData(r);
        if (rec[0] == '*')
            return {};
        for (int i : textFields)
            if ((kinds[size_t(i)] = textKind(rec + from[i].offset, from[i].width)) == Text::Refused)
                return {};
        QByteArray bytes = blank;
        for (int i = 0; i < to.size(); ++i) {
            const FieldDef& f = from[sourceOf[i]];
            const char* p = rec + f.offset;
            const Text kind = kinds[size_t(sourceOf[i])];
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
        records.append(bytes);
        for (size_t k = 0; k < width; ++k) {
            const int field = order[int(k)].field;
            const FieldDef& f = from[field];
            const char* p = rec + f.offset;
            quint64& key = keys[size_t(r - 1) * width + k];
            if (f.type == 'C') {
                const Text kind = kinds[size_t(field)];
                int n = f.width;
                while (n > 0 && p[n - 1] == ' ')
                    --n;
                texts[k].push_back(kind == Text::Ascii
                                       ? QString::fromLatin1(p, n)
                                       : withoutTrailingBlanks(source.valueFromRecord(rec, field).toString()));
            } else if (f.type == 'D') {
                // Empty dates sort first, then by year, month and day.
                const QDate d = source.valueFromRecord(rec, field).toDate();
                if (d.isValid())
                    key = quint64(d.year() * 10000 + d.month() * 100 + d.day());
                else if (QByteArray(p, f.width).trimmed().size() != 0)
                    return {};
            } else {
                const Value v = source.valueFromRecord(rec, field);
                if (v.isNull())
                    return {};
                key = f.type == 'L' ? (v.toBool() ? 1 : 0) : numberKey(v.toDouble());
            }
        }
    }
    for (size_t k = 0; k < width; ++k) {
        if (!texts[k].empty()) {
            const std::vector<quint64> ranks = textRanks(texts[k]);
            for (size_t r = 0; r < ranks.size(); ++r)
                keys[r * width + k] = ranks[r];
        }
        if (order[int(k)].descending)
            for (size_t r = 0; r < size_t(count); ++r)
                keys[r * width + k] = ~keys[r * width + k];
    }

    // Equal keys keep their order: the row number decides last.
    struct Row {
        quint64 key[kKeys] = {0, 0, 0, 0};
        int row = 0;
    };
    std::vector<Row> rows(static_cast<size_t>(count));
    for (size_t r = 0; r < rows.size(); ++r) {
        rows[r].row = int(r);
        for (size_t k = 0; k < width; ++k)
            rows[r].key[k] = keys[r * width + k];
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        for (int k = 0; k < kKeys; ++k)
            if (a.key[k] != b.key[k])
                return a.key[k] < b.key[k];
        return a.row < b.row;
    });
    for (const Row& r : rows)
        out->appendRecord(QByteArray::fromRawData(records.constData() + qsizetype(r.row) * length, length));
    return out;
}

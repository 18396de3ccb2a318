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
    switch (xb::textBytesKind(p, n)) {
    case xb::TextBytes::Ascii: return Text::Ascii;
    case xb::TextBytes::High: return Text::Other;
    default: return Text::Refused;
    }
}

QString withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// The entries of one text sort key, each row's first 32 characters folded;
// the whole text stays aside only where those do not settle the order
// (longer text, or text beyond ASCII).
struct TextEntry {
    static constexpr int kHead = 4; // eight characters each
    quint64 head[kHead] = {0, 0, 0, 0};
    int row = 0;
    int aside = -1;       // the whole text in the side list
    bool exact = true;    // the head holds the first characters exactly (all ASCII)
    bool complete = true; // ... and the whole text
};

QString owned(QStringView t) { return t.toString(); }
QString owned(QLatin1String t) { return QString(t); }

// The entry of a text (QStringView, or QLatin1String for ASCII bytes as
// they are stored, which needs no text made for the texts that fit).
template <typename View> TextEntry textEntry(View t, int row, std::vector<QString>& aside)
{
    TextEntry e;
    e.row = row;
    const qsizetype n = qMin<qsizetype>(t.size(), 8 * TextEntry::kHead);
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = t[i].unicode();
        if (c >= 0x80) {
            e.exact = false;
            break;
        }
        e.head[i / 8] |= quint64(xb::generalFoldChar(c)) << (8 * (7 - i % 8));
    }
    e.complete = e.exact && t.size() <= 8 * TextEntry::kHead;
    if (!e.complete) {
        e.aside = int(aside.size());
        aside.push_back(owned(t));
    }
    return e;
}

// Where each text falls in the general collation, as a number in `keys`
// (every width-th, from `at`): equal texts get the same one.
void rankTexts(std::vector<TextEntry>& entries, const std::vector<QString>& aside, std::vector<quint64>& keys,
               size_t width, size_t at)
{
    const auto compare = [&](const TextEntry& a, const TextEntry& b) {
        if (a.exact && b.exact)
            for (int i = 0; i < TextEntry::kHead; ++i)
                if (a.head[i] != b.head[i])
                    return a.head[i] < b.head[i] ? -1 : 1;
        if (a.complete && b.complete)
            return 0;
        // A complete text is its head: its characters, folded, compare as
        // the text itself does.
        const auto text = [&](const TextEntry& e) {
            if (e.aside >= 0)
                return QString(aside[size_t(e.aside)]);
            QString s;
            for (int i = 0; i < 8 * TextEntry::kHead; ++i) {
                const char c = char((e.head[i / 8] >> (8 * (7 - i % 8))) & 0xFF);
                if (c == 0)
                    break;
                s += QLatin1Char(c);
            }
            return s;
        };
        return xb::generalCompareSql(text(a), text(b));
    };
    std::sort(entries.begin(), entries.end(), [&](const TextEntry& a, const TextEntry& b) { return compare(a, b) < 0; });
    quint64 rank = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && compare(entries[i - 1], entries[i]) != 0)
            ++rank;
        keys[size_t(entries[i].row) * width + at] = rank;
    }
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
    constexpr int kKeys = 4;
    if (order.size() > kKeys)
        return {};
    // The sort's keys are held in memory: past three times the cursor
    // memory limit (about 1,400,000 rows of two text keys) the select sorts
    // instead, with SQLite's sorter, which goes on in its temporary files,
    // so that a list of any length runs in bounded memory (more slowly).
    const bool textKeys = std::any_of(order.cbegin(), order.cend(), [&](const TWCursorOrder& o) {
        return from[o.field].type == 'C';
    });
    const qint64 sortBytes = qint64(count) * (5 + 8 * order.size() + (textKeys ? qint64(sizeof(TextEntry)) : 0));
    if (!order.isEmpty() && sortBytes > 3 * xb::Table::cursorMemoryLimit())
        return {};

    // The copy goes on on disk past the cursors' memory limit; the records
    // are read from the source twice at most, never held a second time.
    xb::TablePtr out = xb::Table::createCursor(name, layout);
    out->allowRecordsOnDisk();
    out->reserveRecords(count);
    const QList<FieldDef>& to = out->fields();
    const QByteArray blank = out->blankRecordBytes();
    // The text fields of a record, each looked at once.
    QList<int> textFields;
    for (int i = 0; i < from.size(); ++i)
        if (from[i].type == 'C' && (sourceOf.contains(i) || std::any_of(order.cbegin(), order.cend(), [&](const TWCursorOrder& o) {
                                        return o.field == i;
                                    })))
            textFields << i;
    std::vector<Text> kinds(size_t(from.size()), Text::Other);
    // Whether the engine would give the record back as it stands, with the
    // kinds of its text fields.
    const auto takes = [&](const char* rec) {
        if (rec[0] == '*')
            return false;
        for (int i : textFields)
            if ((kinds[size_t(i)] = textKind(rec + from[i].offset, from[i].width)) == Text::Refused)
                return false;
        return true;
    };
    QByteArray bytes = blank;
    const auto append = [&](const char* rec) {
        std::memcpy(bytes.data(), blank.constData(), size_t(blank.size()));
        for (int i = 0; i < to.size(); ++i) {
            const FieldDef& f = from[sourceOf[i]];
            const char* p = rec + f.offset;
            if (kinds[size_t(sourceOf[i])] == Text::Ascii) {
                // Trailing blanks come back as blanks to the wider width.
                std::memcpy(bytes.data() + to[i].offset, p, size_t(f.width));
                continue;
            }
            const Value v = source.valueFromRecord(rec, sourceOf[i]);
            if (v.isNull())
                return false;
            out->encodeValue(bytes.data(), i, v);
        }
        out->appendRecord(bytes);
        return true;
    };
    if (order.isEmpty()) {
        for (int r = 1; r <= count; ++r) {
            const char* rec = source.recordData(r);
            if (!takes(rec) || !append(rec))
                return {};
        }
        return out;
    }

    // The sort keys of every row, one pass over the source for each text
    // key (its entries go once they are ranked) and one for the others.
    const size_t width = size_t(order.size());
    std::vector<quint64> keys(size_t(count) * width);
    const bool otherKeys = std::any_of(order.cbegin(), order.cend(), [&](const TWCursorOrder& o) {
        return from[o.field].type != 'C';
    });
    // Rows whose every text is ASCII, as the first pass finds them: the
    // later passes take them without looking at their text again.
    std::vector<char> asciiRows;
    const auto taken = [&](int r, const char* rec) {
        if (!asciiRows.empty() && asciiRows[size_t(r - 1)]) {
            for (int i : textFields)
                kinds[size_t(i)] = Text::Ascii;
            return true;
        }
        return takes(rec);
    };
    bool firstPass = true;
    for (size_t k = 0; k <= width; ++k) {
        const bool text = k < width && from[order[int(k)].field].type == 'C';
        if ((k < width && !text) || (k == width && !otherKeys))
            continue;
        std::vector<TextEntry> entries;
        std::vector<QString> aside;
        if (text)
            entries.reserve(size_t(count));
        std::vector<char> ascii;
        if (firstPass)
            ascii.resize(size_t(count));
        for (int r = 1; r <= count; ++r) {
            const char* rec = source.recordData(r);
            if (!taken(r, rec))
                return {};
            if (firstPass)
                ascii[size_t(r - 1)] = std::all_of(textFields.cbegin(), textFields.cend(), [&](int i) {
                    return kinds[size_t(i)] == Text::Ascii;
                });
            if (text) {
                const int field = order[int(k)].field;
                const FieldDef& f = from[field];
                const char* p = rec + f.offset;
                if (kinds[size_t(field)] == Text::Ascii) {
                    int n = f.width;
                    while (n > 0 && p[n - 1] == ' ')
                        --n;
                    entries.push_back(textEntry(QLatin1String(p, n), r - 1, aside));
                } else {
                    entries.push_back(textEntry(withoutTrailingBlanks(source.valueFromRecord(rec, field).toString()), r - 1, aside));
                }
                continue;
            }
            for (size_t o = 0; o < width; ++o) {
                const int field = order[int(o)].field;
                const FieldDef& f = from[field];
                if (f.type == 'C')
                    continue;
                quint64& key = keys[size_t(r - 1) * width + o];
                if (f.type == 'D') {
                    // Empty dates sort first, then by year, month and day.
                    const QDate d = source.valueFromRecord(rec, field).toDate();
                    if (d.isValid())
                        key = quint64(d.year() * 10000 + d.month() * 100 + d.day());
                    else if (QByteArray(rec + f.offset, f.width).trimmed().size() != 0)
                        return {};
                } else {
                    const Value v = source.valueFromRecord(rec, field);
                    if (v.isNull())
                        return {};
                    key = f.type == 'L' ? (v.toBool() ? 1 : 0) : numberKey(v.toDouble());
                }
            }
        }
        if (text)
            rankTexts(entries, aside, keys, width, k);
        if (firstPass)
            asciiRows = std::move(ascii);
        firstPass = false;
    }
    for (size_t k = 0; k < width; ++k)
        if (order[int(k)].descending)
            for (size_t r = 0; r < size_t(count); ++r)
                keys[r * width + k] = ~keys[r * width + k];

    // Equal keys keep their order: the row number decides last.
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const quint64* ka = keys.data() + size_t(a) * width;
        const quint64* kb = keys.data() + size_t(b) * width;
        for (size_t k = 0; k < width; ++k)
            if (ka[k] != kb[k])
                return ka[k] < kb[k];
        return a < b;
    });
    keys = std::vector<quint64>();
    if (!source.recordsOnDisk()) {
        for (int r : rows) {
            const char* rec = source.recordData(r + 1);
            if (!taken(r + 1, rec) || !append(rec))
                return {};
        }
        return out;
    }
    // Raw rows on disk are read in their own order, a slice of the copy at a
    // time (half the cursor memory limit): read in the copy's order, every
    // record would be a read of its own.
    const int length = source.structure().recordLength;
    const int slice = int(qBound(qint64(1), xb::Table::cursorMemoryLimit() / 2 / length, qint64(count)));
    std::vector<int> place(static_cast<size_t>(count)); // each raw row's place in the copy
    for (int i = 0; i < count; ++i)
        place[size_t(rows[size_t(i)])] = i;
    QByteArray held(qint64(slice) * length, Qt::Uninitialized);
    for (int first = 0; first < count; first += slice) {
        const int n = qMin(slice, count - first);
        for (int r = 0; r < count; ++r) {
            const char* rec = source.recordData(r + 1);
            const int i = place[size_t(r)] - first;
            if (i >= 0 && i < n)
                std::memcpy(held.data() + qint64(i) * length, rec, size_t(length));
        }
        for (int i = 0; i < n; ++i) {
            const char* rec = held.constData() + qint64(i) * length;
            if (!taken(rows[size_t(first + i)] + 1, rec) || !append(rec))
                return {};
        }
    }
    return out;
}

xb::TablePtr TWTakeCursorAsCopy(const xb::TablePtr& source, const QString& name)
{
    xb::Table& t = *source;
    const QList<FieldDef>& fields = t.fields();
    const int count = t.recordCount();
    if (count == 0 || fields.isEmpty() || !t.isCursor() || !std::all_of(fields.cbegin(), fields.cend(), handled))
        return {};
    // The copy's own layout, to compare with the source's.
    const xb::TablePtr empty = xb::Table::createCursor(name, fields);
    const xb::TableStructure &from = t.structure(), &to = empty->structure();
    bool same = from.recordLength == to.recordLength && from.nullFlagsOffset == to.nullFlagsOffset
                && t.codec().codePage() == empty->codec().codePage();
    for (int i = 0; same && i < fields.size(); ++i)
        same = fields[i].offset == to.fields[i].offset && fields[i].width == to.fields[i].width;
    QList<int> text;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].type == 'C')
            text << i;
    for (int r = 1; same && r <= count; ++r) {
        const char* rec = t.recordData(r);
        if (rec[0] == '*')
            return {};
        for (int i : text)
            switch (textKind(rec + fields[i].offset, fields[i].width)) {
            case Text::Ascii: break;
            case Text::Other: same = false; break;
            case Text::Refused: return {};
            }
    }
    if (!same)
        return TWCopyCursorInOrder(t, name, fields, {});
    t.renameCursor(name);
    return source;
}

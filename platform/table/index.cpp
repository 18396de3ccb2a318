#include "platform/table/index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xb {

namespace {
void appendBigEndian(QByteArray& out, quint64 v)
{
    for (int i = 7; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
}
void appendNumber(QByteArray& out, double d)
{
    if (d == 0.0)
        d = 0.0; // -0 sorts with 0
    quint64 bits;
    memcpy(&bits, &d, 8);
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    appendBigEndian(out, bits);
}
} // namespace

QByteArray indexKey(const Value& v, const Codec& codec, Collation collation)
{
    QByteArray out;
    if (v.isNull()) {
        out.append('\0');
        return out;
    }
    out.append('\1');
    if (v.isText()) {
        const QString s = collation == Collation::General ? v.toString().toUpper() : v.toString();
        out.append(codec.encode(s));
    } else if (v.isNumeric()) {
        appendNumber(out, v.type() == Type::Currency ? v.toCurrency().toDouble() : v.toDouble());
    } else if (v.isDate()) {
        appendNumber(out, v.toDate().isValid() ? double(v.toDate().toJulianDay()) : 0.0);
    } else if (v.isDateTime()) {
        const QDateTime dt = v.toDateTime();
        appendNumber(out, dt.isValid() ? double(dt.date().toJulianDay()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000
                                       : 0.0);
    } else if (v.isLogical()) {
        out.append(v.toBool() ? 'T' : 'F');
    } else if (v.isBinary()) {
        out.append(v.toBytes());
    }
    return out;
}

void IndexTag::clear()
{
    m_entries.clear();
    m_pool.clear();
}

namespace {
quint64 headOf(const char* key, int len, int from)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | (from + i < len ? quint8(key[from + i]) : 0u);
    return v;
}
} // namespace

IndexTag::Entry IndexTag::makeEntry(const char* key, int len, int recno) const
{
    return Entry{headOf(key, len, 0), headOf(key, len, 8), headOf(key, len, 16), quint32(m_pool.size()), quint32(len),
                 recno};
}

// Keys in byte order (a key before its own extensions), then record numbers.
int IndexTag::compare(const Entry& a, const char* aKey, const Entry& b, const char* bKey) const
{
    if (a.head0 != b.head0)
        return a.head0 < b.head0 ? -1 : 1;
    if (a.head1 != b.head1)
        return a.head1 < b.head1 ? -1 : 1;
    if (a.head2 != b.head2)
        return a.head2 < b.head2 ? -1 : 1;
    const quint32 common = std::min(a.length, b.length);
    if (common > 24) {
        const int c = memcmp(aKey + 24, bKey + 24, common - 24);
        if (c != 0)
            return c;
    }
    if (a.length != b.length)
        return a.length < b.length ? -1 : 1;
    return a.recno < b.recno ? -1 : (a.recno > b.recno ? 1 : 0);
}

void IndexTag::reserve(int entries, qsizetype keyBytes)
{
    m_entries.reserve(size_t(entries));
    m_pool.reserve(keyBytes);
}

void IndexTag::add(const QByteArray& key, int recno)
{
    m_entries.push_back(makeEntry(key.constData(), int(key.size()), recno));
    m_pool.append(key);
}

void IndexTag::sort()
{
    const char* pool = m_pool.constData();
    std::sort(m_entries.begin(), m_entries.end(), [this, pool](const Entry& a, const Entry& b) {
        return compare(a, pool + a.offset, b, pool + b.offset) < 0;
    });
    if (unique) {
        // Keep the first record of each key.
        auto out = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (out != m_entries.begin()) {
                const Entry& p = *(out - 1);
                if (p.length == it->length && memcmp(pool + p.offset, pool + it->offset, p.length) == 0)
                    continue;
            }
            *out++ = *it;
        }
        m_entries.erase(out, m_entries.end());
    }
}

int IndexTag::compareAt(int i, const char* key, int len, int recno) const
{
    const Entry& e = m_entries[size_t(i)];
    return compare(e, m_pool.constData() + e.offset, makeEntry(key, len, recno), key);
}

int IndexTag::lowerBound(const QByteArray& key) const
{
    int lo = 0, hi = size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareAt(mid, key.constData(), int(key.size()), -2147483647) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int IndexTag::find(const QByteArray& key, int recno) const
{
    int lo = 0, hi = size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = compareAt(mid, key.constData(), int(key.size()), recno);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

void IndexTag::insert(const QByteArray& key, int recno)
{
    if (unique) {
        const int at = lowerBound(key);
        if (at < size() && keyAt(at) == key)
            return;
    }
    int lo = 0, hi = size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareAt(mid, key.constData(), int(key.size()), recno) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const Entry e = makeEntry(key.constData(), int(key.size()), recno);
    m_pool.append(key);
    m_entries.insert(m_entries.begin() + lo, e);
}

bool IndexTag::remove(const QByteArray& key, int recno)
{
    const int i = find(key, recno);
    if (i < 0)
        return false;
    m_entries.erase(m_entries.begin() + i);
    return true;
}

QByteArray IndexTag::keyAt(int i) const
{
    const Entry& e = m_entries[size_t(i)];
    return QByteArray(m_pool.constData() + e.offset, e.length);
}

bool IndexTag::matches(int i, const QByteArray& key, bool exact) const
{
    if (i < 0 || i >= size())
        return false;
    const Entry& e = m_entries[size_t(i)];
    const char* p = m_pool.constData() + e.offset;
    if (!exact)
        return e.length >= quint32(key.size()) && memcmp(p, key.constData(), size_t(key.size())) == 0;
    auto trimmed = [](const char* s, int n) {
        while (n > 1 && s[n - 1] == ' ')
            --n;
        return n;
    };
    const int a = trimmed(p, int(e.length));
    const int b = trimmed(key.constData(), int(key.size()));
    return a == b && memcmp(p, key.constData(), size_t(a)) == 0;
}

} // namespace xb

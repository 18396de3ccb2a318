/*
 * Turns values into byte strings whose plain byte order is the order of the values, and keeps
 * pairs of key and record number sorted in a list of blocks. A bulk load goes through add() and
 * then sort(), while insert() and remove() change the sorted blocks in place. Entries hold the
 * first 24 key bytes and an offset into one shared pool of key bytes, so moving entries moves no
 * keys. Searches go by the last entry of each block, kept in step with the blocks; positions go by
 * block starts, which are renumbered only when needed.
 */
#include "platform/table/index.h"

#include "platform/lang/collation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xb {

namespace {
// Most significant byte first, so that memcmp on the bytes agrees with comparing the numbers.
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
    // Positive numbers get the sign bit set and negative ones are inverted whole, so larger
    // magnitudes below zero sort lower. 1.0 (3FF0...) becomes BFF0... and -1.0 (BFF0...) becomes
    // 400F..., which sorts before it.
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    appendBigEndian(out, bits);
}
} // namespace

// The first byte is 0 for null and 1 for everything else, so nulls sort first and an empty text
// still differs from null. The kind of value is not recorded, so keys compare meaningfully only
// with keys made from the same kind and collation.
QByteArray indexKey(const Value& v, const Codec& codec, Collation collation)
{
    QByteArray out;
    if (v.isNull()) {
        out.append('\0');
        return out;
    }
    if (v.isText()) {
        const QString s = v.toString();
        if (collation == Collation::General) {
            out.append('\1');
            out.append(generalKey(s));
        } else {
            out.reserve(1 + s.size()); // one allocation: the code page's bytes go straight in
            out.append('\1');
            codec.encodeAppend(s, out);
        }
        return out;
    }
    out.append('\1');
    if (v.isNumeric()) {
        appendNumber(out, v.type() == Type::Currency ? v.toCurrency().toDouble() : v.toDouble());
    } else if (v.isDate()) {
        // An invalid (empty) date takes 0, ahead of dates with a positive Julian day.
        appendNumber(out, v.toDate().isValid() ? double(v.toDate().toJulianDay()) : 0.0);
    } else if (v.isDateTime()) {
        const QDateTime dt = v.toDateTime();
        // The division is in integers, so milliseconds are dropped and times within one second
        // share a key: noon on 1 January 2000 gives 2451545 * 86400 + 43200 = 211813531200, and so
        // does 12:00:00.900.
        appendNumber(out, dt.isValid() ? double(dt.date().toJulianDay()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000
                                       : 0.0);
    } else if (v.isLogical()) {
        out.append(v.toBool() ? 'T' : 'F');
    } else if (v.isBinary()) {
        out.append(v.toBytes());
    }
    return out;
}

// Drops the sorted entries as well as those added but not yet sorted; the unique setting stays.
void IndexTag::clear()
{
    m_blocks.clear();
    m_lasts.clear();
    m_starts.clear();
    m_startsValid = 0;
    m_building.clear();
    m_size = 0;
    m_lastBlock = 0;
    m_pool.clear();
    m_liveKeyBytes = 0;
}

namespace {
// Eight key bytes as a big-endian number, so one integer comparison stands for eight byte
// comparisons. Places past the key's end count as zero: "AB" gives 0x4142000000000000.
quint64 headOf(const char* key, int len, int from)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | (from + i < len ? quint8(key[from + i]) : 0u);
    return v;
}
} // namespace

// The offset is the pool's present end, so an entry that is to be stored needs its key appended
// before anything else is. For a mere probe the offset is not used, as its key is passed
// alongside.
IndexTag::Entry IndexTag::makeEntry(const char* key, int len, int recno) const
{
    return Entry{headOf(key, len, 0), headOf(key, len, 8), headOf(key, len, 16), quint32(m_pool.size()), quint32(len),
                 recno};
}

// Keys in byte order (a key before its own extensions), then record numbers.
// Inline: the searches call it at every step, and a call through the
// library's symbol table costs as much as the comparison.
inline int IndexTag::compare(const Entry& a, const char* aKey, const Entry& b, const char* bKey) const
{
    if (a.head0 != b.head0)
        return a.head0 < b.head0 ? -1 : 1;
    if (a.head1 != b.head1)
        return a.head1 < b.head1 ? -1 : 1;
    if (a.head2 != b.head2)
        return a.head2 < b.head2 ? -1 : 1;
    // Equal heads settle the first 24 bytes, so memcmp is needed only when both keys run longer.
    // For shorter keys zero padding can hide a difference, as between "A" and "A" plus a NUL byte;
    // the length test below decides those.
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

inline int IndexTag::compareWith(const Entry& e, const Entry& probe, const char* key) const
{
    return compare(e, m_pool.constData() + e.offset, probe, key);
}

void IndexTag::reserve(int entries, qsizetype keyBytes)
{
    m_building.reserve(size_t(entries));
    m_pool.reserve(keyBytes);
}

// The entry stays out of searches and of the size until sort() runs, and duplicates are dropped
// only there.
void IndexTag::add(const QByteArray& key, int recno)
{
    m_building.push_back(makeEntry(key.constData(), int(key.size()), recno));
    m_pool.append(key);
}

void IndexTag::sort()
{
    // Whatever is in order already joins what was added.
    for (auto& b : m_blocks)
        m_building.insert(m_building.end(), b.begin(), b.end());
    m_blocks.clear();
    m_lasts.clear();
    m_starts.clear();
    const char* pool = m_pool.constData();
    std::sort(m_building.begin(), m_building.end(), [this, pool](const Entry& a, const Entry& b) {
        return compare(a, pool + a.offset, b, pool + b.offset) < 0;
    });
    // Equal keys are now neighbours in record order, so comparing with the last one kept is
    // enough: of records 7, 3 and 5 with one key, 3 stays.
    if (unique) {
        // Keep the first record of each key.
        auto out = m_building.begin();
        for (auto it = m_building.begin(); it != m_building.end(); ++it) {
            if (out != m_building.begin()) {
                const Entry& p = *(out - 1);
                if (p.length == it->length && memcmp(pool + p.offset, pool + it->offset, p.length) == 0)
                    continue;
            }
            *out++ = *it;
        }
        m_building.erase(out, m_building.end());
    }
    m_size = int(m_building.size());
    // Counted afresh because add() keeps no count and the unique pass may have dropped entries.
    m_liveKeyBytes = 0;
    for (const Entry& e : m_building)
        m_liveKeyBytes += e.length;
    // Blocks start half full to leave room for inserts before a split. If kBlockMax were 8, ten
    // entries would make blocks of 4, 4 and 2.
    const size_t per = kBlockMax / 2;
    for (size_t from = 0; from < m_building.size(); from += per) {
        const size_t to = std::min(m_building.size(), from + per);
        m_blocks.emplace_back(m_building.begin() + qsizetype(from), m_building.begin() + qsizetype(to));
    }
    std::vector<Entry>().swap(m_building);
    renumberFrom(0);
    // Needed for more than space: it also rebuilds m_lasts, cleared above, without which no search
    // works.
    compactPool();
}

// Block starts are made again lazily: a change marks the blocks from its
// own as out of date, and the next positional read renumbers them, so that
// a run of inserts (appends) costs a search and a shift within one block
// each, not a pass over all blocks.
void IndexTag::renumberFrom(size_t block) const
{
    m_starts.resize(m_blocks.size());
    // Builds on the start of the block before, so block must not lie past the first outdated one.
    // Blocks of 4, 4 and 2 entries start at 0, 4 and 8.
    int at = block == 0 ? 0 : m_starts[block - 1] + int(m_blocks[block - 1].size());
    for (size_t b = block; b < m_blocks.size(); ++b) {
        m_starts[b] = at;
        at += int(m_blocks[b].size());
    }
    m_startsValid = m_blocks.size();
    if (m_lastBlock >= m_blocks.size())
        m_lastBlock = 0;
}

// The minimum keeps an earlier mark: after changes in block 2 and then block 5, renumbering still
// begins at 2.
void IndexTag::startsChangedFrom(size_t block) { m_startsValid = std::min(m_startsValid, block); }

void IndexTag::ensureStarts() const
{
    // The sizes are compared too, because removing the last block can leave m_startsValid equal to
    // the new block count.
    if (m_startsValid < m_blocks.size() || m_starts.size() != m_blocks.size())
        renumberFrom(std::min(m_startsValid, m_starts.size()));
}

// i must lie from 0 to the size less one; it is not checked here.
int IndexTag::blockOf(int i) const
{
    ensureStarts();
    // The block found last time is tried first, so walking through neighbouring positions rarely
    // needs the search.
    const size_t last = m_lastBlock;
    if (last < m_blocks.size() && i >= m_starts[last] && i < m_starts[last] + int(m_blocks[last].size()))
        return int(last);
    // The first start beyond i belongs to the next block: with starts 0, 4 and 8, position 5 finds
    // 8 at index 2, giving block 1.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), i);
    const size_t b = size_t(it - m_starts.begin()) - 1;
    m_lastBlock = b;
    return int(b);
}

// The reference points into a block, so it must not be kept across a change to the tag.
const IndexTag::Entry& IndexTag::at(int i) const
{
    const int b = blockOf(i);
    return m_blocks[size_t(b)][size_t(i - m_starts[size_t(b)])];
}

std::pair<size_t, size_t> IndexTag::place(const Entry& probe, const char* key) const
{
    // The first block whose last entry is not less than the probe, then
    // the place within it; past the end: the end of the last block.
    size_t lo = 0, hi = m_blocks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compareWith(m_lasts[mid], probe, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Past the end means the last block, not a new one, so rising keys fill it up. An empty tag
    // gives 0 and 0, which insert() answers by making the first block.
    if (lo == m_blocks.size())
        return {m_blocks.empty() ? 0 : lo - 1, m_blocks.empty() ? 0 : m_blocks.back().size()};
    const std::vector<Entry>& b = m_blocks[lo];
    const auto it = std::lower_bound(b.begin(), b.end(), probe, [&](const Entry& e, const Entry& p) {
        return compareWith(e, p, key) < 0;
    });
    return {lo, size_t(it - b.begin())};
}

// Only this step from place to position needs the block starts; insert() and remove() use place()
// directly and so cause no renumbering.
int IndexTag::lowerPosition(const Entry& probe, const char* key) const
{
    const auto [b, offset] = place(probe, key);
    if (b >= m_blocks.size() || offset >= m_blocks[b].size())
        return m_size;
    ensureStarts();
    return m_starts[b] + int(offset);
}

int IndexTag::lowerBound(const QByteArray& key) const
{
    // The very low record number puts the probe before the entries of an equal key. Among A, AB,
    // ABC and B, looking for AB gives 1, where a walk over keys beginning with AB can start.
    return lowerPosition(makeEntry(key.constData(), int(key.size()), -2147483647), key.constData());
}

int IndexTag::find(const QByteArray& key, int recno) const
{
    const Entry probe = makeEntry(key.constData(), int(key.size()), recno);
    const int i = lowerPosition(probe, key.constData());
    return i < m_size && compareWith(at(i), probe, key.constData()) == 0 ? i : -1;
}

// In a unique tag a key already present is left with its record, even when the new record number
// is lower. Otherwise the pair is added without checking whether it is there already.
void IndexTag::insert(const QByteArray& key, int recno)
{
    if (unique) {
        // The first entry not less than the key, in its block or the next.
        const Entry first = makeEntry(key.constData(), int(key.size()), -2147483647);
        const auto [b, offset] = place(first, key.constData());
        const Entry* e = nullptr;
        if (b < m_blocks.size() && offset < m_blocks[b].size())
            e = &m_blocks[b][offset];
        if (e && e->length == quint32(key.size()) && memcmp(m_pool.constData() + e->offset, key.constData(), size_t(key.size())) == 0)
            return;
    }
    const Entry probe = makeEntry(key.constData(), int(key.size()), recno);
    const auto [b, offset] = place(probe, key.constData());
    // Must follow the making of probe, whose offset is the pool's end before this append.
    m_pool.append(key);
    m_liveKeyBytes += key.size();
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlockMax / 2);
        m_lasts.push_back(probe);
    }
    std::vector<Entry>& block = m_blocks[b];
    block.insert(block.begin() + qsizetype(offset), probe);
    if (offset + 1 == block.size())
        m_lasts[b] = probe;
    // If kBlockMax were 8, the ninth entry would leave 4 here and move 5 to a new block after it.
    // Inserting that block may move the others, so the reference is not used afterwards.
    if (block.size() > kBlockMax) {
        std::vector<Entry> upper(block.begin() + qsizetype(block.size() / 2), block.end());
        block.resize(block.size() / 2);
        m_lasts[b] = block.back();
        m_lasts.insert(m_lasts.begin() + qsizetype(b) + 1, upper.back());
        m_blocks.insert(m_blocks.begin() + qsizetype(b) + 1, std::move(upper));
    }
    ++m_size;
    startsChangedFrom(b);
}

// Key and record number must both match; otherwise nothing changes and the result is false.
bool IndexTag::remove(const QByteArray& key, int recno)
{
    const Entry probe = makeEntry(key.constData(), int(key.size()), recno);
    const auto [b, offset] = place(probe, key.constData());
    if (b >= m_blocks.size() || offset >= m_blocks[b].size()
        || compareWith(m_blocks[b][offset], probe, key.constData()) != 0)
        return false;
    std::vector<Entry>& block = m_blocks[b];
    m_liveKeyBytes -= block[offset].length;
    block.erase(block.begin() + qsizetype(offset));
    // An emptied block goes at once, since the search and compactPool() rely on each block having
    // a last entry.
    if (block.empty()) {
        m_blocks.erase(m_blocks.begin() + qsizetype(b));
        m_lasts.erase(m_lasts.begin() + qsizetype(b));
    } else if (offset == block.size()) {
        m_lasts[b] = block.back();
    }
    --m_size;
    startsChangedFrom(b);
    // Keys of removed and replaced entries are given back once they are
    // the larger part of the store.
    if (m_pool.size() > 2 * m_liveKeyBytes + 65536)
        compactPool();
    return true;
}

// Copies the keys still in use to a new pool in index order. Entries waiting in m_building are not
// carried over, so sort() empties it first. With 100000 live bytes, remove() calls this once the
// pool passes 265536.
void IndexTag::compactPool()
{
    QByteArray pool;
    pool.reserve(m_liveKeyBytes);
    for (auto& b : m_blocks)
        for (Entry& e : b) {
            const quint32 offset = quint32(pool.size());
            pool.append(m_pool.constData() + e.offset, e.length);
            e.offset = offset;
        }
    m_pool = std::move(pool);
    // These are copies of entries and still hold old offsets, which comparisons beyond 24 bytes
    // would follow into the wrong keys.
    m_lasts.clear();
    for (const auto& b : m_blocks)
        m_lasts.push_back(b.back());
}

QByteArray IndexTag::keyAt(int i) const
{
    const Entry& e = at(i);
    return QByteArray(m_pool.constData() + e.offset, e.length);
}

// A position outside the index is simply no match, so results of lowerBound() and find() can be
// passed unchecked. Without exact, the entry need only begin with the key.
bool IndexTag::matches(int i, const QByteArray& key, bool exact) const
{
    if (i < 0 || i >= size())
        return false;
    const Entry& e = at(i);
    const char* p = m_pool.constData() + e.offset;
    if (!exact)
        return e.length >= quint32(key.size()) && memcmp(p, key.constData(), size_t(key.size())) == 0;
    // Trailing spaces do not count in an exact match, so "AB" matches "AB" padded to a field's
    // width. At least one byte is kept, which spares the leading marker.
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

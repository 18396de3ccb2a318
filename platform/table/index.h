#pragma once
// Index tags kept in memory: keys made from an expression's value per
// record, ordered bytewise so that seeks and ordered navigation are binary
// searches.

#include "platform/table/dbf.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace xb {

enum class Collation {
    Machine, // the code page's byte order
    General, // letter case and accents ignored (platform/lang/collation.h)
};

// A value as index key bytes: one byte for null or not, then text in the
// code page (for General the folded text, see generalKey), or numbers, dates and date-times in an
// order-preserving binary form.
QByteArray indexKey(const Value& v, const Codec& codec, Collation collation);

// The longest key a tag takes, in bytes of the value (after the null byte);
// a longer one is error 112, as are keys of other programs past this limit.
constexpr int kMaxIndexKeyBytes = 240;

class IndexTag {
public:
    QString name;        // upper case
    QString expression;  // as given
    QString normalized;  // the canonical text of the expression
    QString forExpression;
    bool descending = false;
    bool unique = false; // only the first record of each key is in the tag
    // The longest key this tag takes; 0 for no limit (tags of our own
    // cursors whose keys hold whole texts).
    int maxKeyBytes = kMaxIndexKeyBytes;
    Collation collation = Collation::Machine;
    quint64 syncedWith = ~0ull; // the table's change count when last in step

    struct Entry {
        quint64 head0; // the key's first 24 bytes, big-endian: most comparisons end here
        quint64 head1;
        quint64 head2;
        quint32 offset;
        quint32 length;
        int recno;
    };

    void clear();
    // Add without keeping the order (building); sort() puts them in order.
    void add(const QByteArray& key, int recno);
    void sort();
    void reserve(int entries, qsizetype keyBytes);
    // Keep the order (single record changes): logarithmic search, and a
    // change moves the entries of one block, not of the whole tag.
    void insert(const QByteArray& key, int recno);
    bool remove(const QByteArray& key, int recno);
    int size() const { return m_size; }
    const Entry& at(int i) const;
    QByteArray keyAt(int i) const;
    // Position of (key, recno), or -1.
    int find(const QByteArray& key, int recno) const;
    // First position whose key is not less than key.
    int lowerBound(const QByteArray& key) const;
    // Does the entry's key start with (or, exact, equal after trailing blanks) key?
    bool matches(int i, const QByteArray& key, bool exact) const;

private:
    Entry makeEntry(const char* key, int len, int recno) const;
    int compare(const Entry& a, const char* aKey, const Entry& b, const char* bKey) const;
    int compareWith(const Entry& e, const Entry& probe, const char* key) const;
    // First position whose entry is not less than the probe.
    int lowerPosition(const Entry& probe, const char* key) const;
    // The block and the place in it of the first entry not less than the
    // probe (the end of the last block when there is none).
    std::pair<size_t, size_t> place(const Entry& probe, const char* key) const;
    int blockOf(int i) const; // the block holding position i
    void renumberFrom(size_t block) const;
    void startsChangedFrom(size_t block);
    void ensureStarts() const;
    void compactPool();

    // The entries in order, in blocks of up to kBlockMax; m_starts holds the
    // position of each block's first entry, up to date for the blocks
    // before m_startsValid.
    static constexpr size_t kBlockMax = 512;
    std::vector<std::vector<Entry>> m_blocks;
    std::vector<Entry> m_lasts; // each block's last entry, side by side for the search
    mutable std::vector<int> m_starts;
    mutable size_t m_startsValid = 0;
    std::vector<Entry> m_building; // add() before sort()
    int m_size = 0;
    mutable size_t m_lastBlock = 0; // ordered walks ask for neighbouring positions
    QByteArray m_pool;
    qsizetype m_liveKeyBytes = 0;
};

} // namespace xb

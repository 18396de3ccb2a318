#pragma once
// A small deterministic random source for the sample database: the same seed
// gives the same sequence on every platform and compiler (the standard
// library's distributions do not promise that).

#include <QList>
#include <QString>
#include <QtGlobal>

namespace sampledb {

class Random {
public:
    // One independent stream per (seed, purpose, index): a table can be made
    // again for one contact without replaying everything before it.
    Random(quint64 seed, quint64 purpose, quint64 index = 0)
        : m_state(mix(seed ^ mix(purpose + 0x632be59bd9b4e019ULL) ^ mix(index * 0x9e3779b97f4a7c15ULL)))
    {
    }

    quint64 next()
    {
        m_state += 0x9e3779b97f4a7c15ULL;
        return mix(m_state);
    }
    // 0 .. n-1 (n > 0); the tiny modulo bias does not matter here.
    int below(int n) { return int(next() % quint64(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }

private:
    static quint64 mix(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    quint64 m_state;
};

} // namespace sampledb

#pragma once
// What the comparison programs (a side of ours next to its yardstick, both
// run in turn) share: the median of their runs and the choice of
// comparisons by TW_BENCH_ONLY and TW_BENCH_SKIP.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace benchsupport {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// TW_BENCH_ONLY: the comparisons whose name contains one of its
// comma-separated words; TW_BENCH_SKIP: all but those (case ignored).
inline bool selected(const QString& name)
{
    const auto any = [&](const char* variable) {
        const QStringList words = qEnvironmentVariable(variable).split(u',', Qt::SkipEmptyParts);
        for (const QString& w : words)
            if (name.contains(w.trimmed(), Qt::CaseInsensitive))
                return true;
        return false;
    };
    return (qEnvironmentVariableIsEmpty("TW_BENCH_ONLY") || any("TW_BENCH_ONLY")) && !any("TW_BENCH_SKIP");
}

} // namespace benchsupport

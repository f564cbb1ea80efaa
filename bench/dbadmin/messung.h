#pragma once

#include <QElapsedTimer>
#include <QList>
#include <algorithm>

// Time figures of the benchmarks.
namespace kalvero::bench {

inline double millisekunden(const QElapsedTimer &uhr)
{
    return uhr.nsecsElapsed() / 1e6;
}

// The middle value of the runs; -1 when nothing was measured.
inline double median(QList<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte.isEmpty() ? -1 : werte.at(werte.size() / 2);
}

} // namespace kalvero::bench

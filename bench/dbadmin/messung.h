#pragma once

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <ctime>

// Time figures of the benchmarks.
namespace kalvero::bench {

inline double millisekunden(const QElapsedTimer &uhr)
{
    return uhr.nsecsElapsed() / 1e6;
}

// Processor time of this thread in milliseconds. Other builds on the machine stretch the wall
// time of a run by whatever share of the processors they take, and disk syncs wait for their
// writes; this counts neither.
inline double prozessorzeit()
{
    timespec zeit {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &zeit);
    return zeit.tv_sec * 1e3 + zeit.tv_nsec / 1e6;
}

// Processor time of every thread of this process in milliseconds.
inline double prozessorzeitDesProzesses()
{
    timespec zeit {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &zeit);
    return zeit.tv_sec * 1e3 + zeit.tv_nsec / 1e6;
}

// The middle value of the runs; -1 when nothing was measured.
inline double median(QList<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte.isEmpty() ? -1 : werte.at(werte.size() / 2);
}

} // namespace kalvero::bench

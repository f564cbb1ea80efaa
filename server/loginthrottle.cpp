#include "server/loginthrottle.h"

#include "platform/app/clock.h"

#include <algorithm>

namespace kalvero::server {

namespace {

// An address that has not failed for this long starts again with a clean record.
constexpr qint64 forgetAfterSeconds = 15 * 60;
// Above this many records the old ones are dropped, so that a flood of
// addresses cannot grow the table without bound.
constexpr qsizetype pruneAbove = 4096;

} // namespace

LoginThrottle::LoginThrottle(int freeFailures, int maxWaitSeconds)
    : m_freeFailures(freeFailures)
    , m_maxWaitSeconds(maxWaitSeconds)
{ }

int LoginThrottle::waitSeconds(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_records.constFind(address);
    if (found == m_records.constEnd() || !found->blockedUntil.isValid())
        return 0;
    // Rounded up: a client told to wait n seconds is admitted after n, not before.
    const qint64 leftMs = Clock::now().msecsTo(found->blockedUntil);
    return leftMs > 0 ? int((leftMs + 999) / 1000) : 0;
}

void LoginThrottle::failed(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const QDateTime now = Clock::now();
    if (m_records.size() > pruneAbove)
        forgetOldRecords(now);
    Record &record = m_records[address];
    if (record.lastFailure.isValid() && record.lastFailure.secsTo(now) > forgetAfterSeconds)
        record = Record();
    ++record.failures;
    record.lastFailure = now;
    const int over = record.failures - m_freeFailures;
    if (over > 0) {
        const int wait = over >= 31 ? m_maxWaitSeconds : std::min(m_maxWaitSeconds, 1 << (over - 1));
        record.blockedUntil = now.addSecs(wait);
    }
}

void LoginThrottle::succeeded(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    m_records.remove(address);
}

void LoginThrottle::forgetOldRecords(const QDateTime &now)
{
    m_records.removeIf(
        [&](const auto &entry) { return entry.value().lastFailure.secsTo(now) > forgetAfterSeconds; });
    if (m_records.size() > pruneAbove)
        m_records.clear();
}

} // namespace kalvero::server

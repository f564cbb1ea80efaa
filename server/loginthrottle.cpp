#include "server/loginthrottle.h"

#include "platform/app/clock.h"

#include <algorithm>
#include <vector>

namespace kalvero::server {

namespace {

// A record that has not failed for this long starts again clean.
constexpr qint64 forgetAfterSeconds = 15 * 60;
// The wait after the first failure beyond the free ones.
constexpr int firstWaitSeconds = 1;
// Account names are only keys here; a longer one shares its record with its
// beginning, so that names of any length cost the same memory.
constexpr qsizetype accountKeyLength = 256;

bool current(const QDateTime &lastFailure, const QDateTime &now)
{
    return lastFailure.isValid() && lastFailure.secsTo(now) <= forgetAfterSeconds;
}

QString accountKey(const QString &account)
{
    return account.left(accountKeyLength);
}

} // namespace

LoginThrottle::LoginThrottle(int freeFailures, int maxWaitSeconds)
    : m_freeFailures(freeFailures)
    , m_maxWaitSeconds(maxWaitSeconds)
{ }

int LoginThrottle::waitSeconds(const QString &address, const QString &account)
{
    const std::lock_guard lock(m_mutex);
    const QDateTime now = Clock::now();
    QDateTime until = now;
    const auto own = m_addresses.constFind(address);
    const bool clean = own == m_addresses.constEnd() || !current(own->lastFailure, now);
    if (!clean && own->blockedUntil.isValid())
        until = std::max(until, own->blockedUntil);
    const auto named = m_accounts.constFind(accountKey(account));
    if (named != m_accounts.constEnd() && named->blockedUntil.isValid()) {
        // Someone who has not failed waits for the others' failures only as
        // long as for a first one: guesses from new addresses still come at
        // most one a second, and the rightful user is let in.
        const QDateTime accountUntil = clean
            ? std::min(named->blockedUntil, named->lastFailure.addSecs(firstWaitSeconds))
            : named->blockedUntil;
        until = std::max(until, accountUntil);
    }
    // Rounded up: a client told to wait n seconds is admitted after n, not before.
    const qint64 leftMs = now.msecsTo(until);
    return leftMs > 0 ? int((leftMs + 999) / 1000) : 0;
}

void LoginThrottle::failed(const QString &address, const QString &account)
{
    const std::lock_guard lock(m_mutex);
    const QDateTime now = Clock::now();
    count(m_addresses, address, now);
    count(m_accounts, accountKey(account), now);
}

void LoginThrottle::succeeded(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    m_addresses.remove(address);
}

qsizetype LoginThrottle::recordCount()
{
    const std::lock_guard lock(m_mutex);
    return m_addresses.size() + m_accounts.size();
}

void LoginThrottle::count(Records &records, const QString &key, const QDateTime &now)
{
    if (!records.contains(key) && records.size() >= maxRecords)
        keepBounded(records, now);
    Record &record = records[key];
    if (!current(record.lastFailure, now))
        record = Record();
    ++record.failures;
    record.lastFailure = now;
    const int over = record.failures - m_freeFailures;
    if (over > 0) {
        const int wait
            = over >= 31 ? m_maxWaitSeconds : std::min(m_maxWaitSeconds, firstWaitSeconds << (over - 1));
        record.blockedUntil = now.addSecs(wait);
    }
}

// A flood of new addresses or invented names must not grow the table without
// bound, nor push out the record of the name under attack, which has failed
// more often and more recently than the flood's: the half of the records with
// the fewest failures, and of those the ones that failed longest ago, goes.
void LoginThrottle::keepBounded(Records &records, const QDateTime &now)
{
    records.removeIf([&](const auto &entry) { return !current(entry.value().lastFailure, now); });
    if (records.size() < maxRecords)
        return;
    struct Rank
    {
        int failures;
        QDateTime lastFailure;
        QString key;
        bool operator<(const Rank &other) const
        {
            return failures != other.failures ? failures < other.failures : lastFailure < other.lastFailure;
        }
    };
    std::vector<Rank> ranks;
    ranks.reserve(size_t(records.size()));
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        ranks.push_back(Rank { it->failures, it->lastFailure, it.key() });
    const auto middle = ranks.begin() + std::ptrdiff_t(ranks.size() / 2);
    std::nth_element(ranks.begin(), middle, ranks.end());
    for (auto it = ranks.begin(); it != middle; ++it)
        records.remove(it->key);
}

} // namespace kalvero::server

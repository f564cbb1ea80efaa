#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>

namespace kalvero::server {

// Slows down password guessing: after a few failed logins from one address,
// every further failure makes that address wait, twice as long each time up to
// a limit, before its next login is even checked. The same holds for the
// account name a login gives, so that guessing one account's password from
// many addresses stays as slow as from one. An address without failures of its
// own waits for an account's failures at most the first wait after the
// account's last failure: the rightful user is never locked out by an attack on
// the name. The logins of the web page and of the remote-database endpoint
// count together. Times come from Clock.
class LoginThrottle
{
public:
    explicit LoginThrottle(int freeFailures = 5, int maxWaitSeconds = 60);

    // Seconds the login of the account from the address must still wait before
    // it is checked; 0 when it may be checked now.
    int waitSeconds(const QString &address, const QString &account);
    void failed(const QString &address, const QString &account);
    // Clears the address's record; the account's record stays, so that a
    // rightful login does not reset the waits of someone guessing alongside.
    void succeeded(const QString &address);

    // Most records kept for each of addresses and accounts; beyond it those
    // with the fewest failures, and of those the oldest, are forgotten first.
    static constexpr qsizetype maxRecords = 4096;
    // For tests: the records held now, addresses and accounts together.
    qsizetype recordCount();

private:
    struct Record
    {
        int failures = 0;
        QDateTime lastFailure;
        QDateTime blockedUntil;
    };
    using Records = QHash<QString, Record>;

    void count(Records &records, const QString &key, const QDateTime &now);
    static void keepBounded(Records &records, const QDateTime &now);

    const int m_freeFailures;
    const int m_maxWaitSeconds;
    std::mutex m_mutex;
    Records m_addresses;
    Records m_accounts;
};

} // namespace kalvero::server

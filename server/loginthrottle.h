#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>

namespace kalvero::server {

// Slows down password guessing: after a few failed logins from one address,
// every further failure makes that address wait, twice as long each time up to
// a limit, before its next login is even checked. The logins of the web page
// and of the remote-database endpoint count together. Times come from Clock.
class LoginThrottle
{
public:
    explicit LoginThrottle(int freeFailures = 5, int maxWaitSeconds = 60);

    // Seconds the address must still wait before a login is checked; 0 when it may try.
    int waitSeconds(const QString &address);
    void failed(const QString &address);
    void succeeded(const QString &address);

private:
    struct Record
    {
        int failures = 0;
        QDateTime lastFailure;
        QDateTime blockedUntil;
    };

    void forgetOldRecords(const QDateTime &now);

    const int m_freeFailures;
    const int m_maxWaitSeconds;
    std::mutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace kalvero::server

#pragma once

#include "server/databasetarget.h"
#include "server/remotedbprotocol.h"
#include "platform/app/serialexecutor.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kalvero::server {

// A transaction id the endpoint does not know (never begun, finished, or
// rolled back after it lay idle too long).
class UnknownTransaction : public std::runtime_error
{
public:
    UnknownTransaction();
};

// The open transactions of remote-database clients. Each has a connection of
// its own on a thread of its own, so that its statements can come in over
// several requests. A transaction that lies idle longer than the idle time is
// rolled back, so a client that went away does not hold the database's locks.
class RemoteTransactions
{
public:
    RemoteTransactions(DatabaseTarget target, int busyTimeoutMs, int idleSeconds, ResultLimits limits);
    // Rolls back every open transaction.
    ~RemoteTransactions();
    RemoteTransactions(const RemoteTransactions &) = delete;
    RemoteTransactions &operator=(const RemoteTransactions &) = delete;

    // Opens a connection, begins a transaction and returns its id; throws db::DbError.
    QString begin();
    // Throws UnknownTransaction or StatementError.
    QJsonObject execute(const QString &id, const RemoteStatement &statement);
    void commit(const QString &id);
    void rollback(const QString &id);

    // Rolls back the transactions that were not used for longer than the idle
    // time (by Clock). Runs on its own every few seconds, too.
    void expireIdle();
    int openCount();

private:
    struct Transaction;

    std::shared_ptr<Transaction> use(const QString &id);
    void finish(const QString &id, bool commit);
    void sweepLoop();

    const DatabaseTarget m_target;
    const int m_busyTimeoutMs;
    const ResultLimits m_limits;
    const int m_idleSeconds;
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<Transaction>> m_open;
    std::condition_variable m_sweepWake;
    bool m_stopping = false;
    std::thread m_sweeper;
};

} // namespace kalvero::server

/*
 * Keeps database transactions open between HTTP requests, found by a random id in m_open. begin()
 * adds one, execute() runs statements in it, and finish() or the sweeper thread takes it out.
 * m_mutex guards the map and the times of last use, but is not held while the database works, so
 * one slow client does not block the others. Database work runs on each transaction's own
 * executor, because Qt allows a connection to be used only on the thread that created it.
 */
#include "server/remotetransactions.h"

#include "platform/app/clock.h"
#include "platform/crypto/aes.h"
#include "platform/db/errors.h"
#include "server/remoteconfinement.h"

#include <QSqlError>
#include <atomic>
#include <chrono>
#include <vector>

namespace kalvero::server {

namespace {

constexpr auto sweepInterval = std::chrono::seconds(5);

} // namespace

UnknownTransaction::UnknownTransaction()
    : std::runtime_error("unknown transaction")
{ }

struct RemoteTransactions::Transaction
{
    // Declared first, so it outlives the connection that it must close.
    kalvero::SerialExecutor executor;
    // Only touched on the executor's thread; empty once the transaction ended.
    std::unique_ptr<RemoteConnection> connection;
    // Guarded by m_mutex once the transaction is in m_open.
    QDateTime lastUse;
    // Statements in progress; atomic because execute() changes it without holding m_mutex.
    std::atomic<int> active { 0 };

    // Ends the transaction on its own thread; false when it had ended already.
    void end(bool commit)
    {
        executor.run([this, commit] {
            if (!connection)
                throw UnknownTransaction();
            bool ok = false;
            QString engineText;
            {
                // The handle must be gone before the connection is reset, as Qt complains about
                // removing a connection still in use. The error text is copied out for the same
                // reason.
                QSqlDatabase database = connection->connection().database();
                ok = commit ? database.commit() : database.rollback();
                engineText = database.lastError().text();
            }
            // Done before the throw, so a failed commit closes the connection too and the
            // transaction cannot be used again.
            connection.reset();
            if (!ok)
                throw StatementError(engineText);
        });
    }

    ~Transaction()
    {
        try {
            end(false);
        } catch (...) {
            // Already ended, or the rollback failed: the connection is closed either way.
        }
    }
};

RemoteTransactions::RemoteTransactions(
    DatabaseTarget target, int busyTimeoutMs, int idleSeconds, ResultLimits limits)
    : m_target(std::move(target))
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_limits(limits)
    , m_idleSeconds(idleSeconds)
    , m_sweeper([this] { sweepLoop(); })
{ }

RemoteTransactions::~RemoteTransactions()
{
    {
        // Setting the flag under the lock means the sweeper either sees it before it waits or is
        // woken, so join() need not sit out the interval.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_sweepWake.notify_one();
    m_sweeper.join();
    m_open.clear();
}

QString RemoteTransactions::begin()
{
    auto transaction = std::make_shared<Transaction>();
    transaction->executor.run([&] {
        auto connection = std::make_unique<RemoteConnection>(m_target, m_busyTimeoutMs, m_limits);
        QSqlDatabase database = connection->connection().database();
        if (!database.transaction())
            throw db::DbError(QStringLiteral("Die Transaktion konnte nicht begonnen werden."), QString(),
                database.lastError().text());
        // Handed over only once the transaction has begun. If that fails, the local connection
        // closes on this same thread and no id is ever given out.
        transaction->connection = std::move(connection);
    });
    const QString id = randomToken(32);
    transaction->lastUse = Clock::now();
    const std::lock_guard lock(m_mutex);
    m_open.emplace(id, std::move(transaction));
    return id;
}

std::shared_ptr<RemoteTransactions::Transaction> RemoteTransactions::use(const QString &id)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_open.find(id);
    if (found == m_open.end())
        throw UnknownTransaction();
    found->second->lastUse = Clock::now();
    return found->second;
}

QJsonObject RemoteTransactions::execute(const QString &id, const RemoteStatement &statement)
{
    const std::shared_ptr<Transaction> transaction = use(id);
    // A sweep between use() and this line spares the transaction, because use() has just renewed
    // its time. Done lowers the count again even if the statement throws.
    ++transaction->active;
    struct Done
    {
        Transaction &transaction;
        ~Done()
        {
            --transaction.active;
        }
    } done { *transaction };
    return transaction->executor.run([&] {
        // Empty if a commit or rollback got in after use() had found the transaction.
        if (!transaction->connection)
            throw UnknownTransaction();
        return runStatement(transaction->connection->connection(), statement, m_limits);
    });
}

void RemoteTransactions::commit(const QString &id)
{
    finish(id, true);
}

void RemoteTransactions::rollback(const QString &id)
{
    finish(id, false);
}

void RemoteTransactions::finish(const QString &id, bool commit)
{
    std::shared_ptr<Transaction> transaction;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_open.find(id);
        if (found == m_open.end())
            throw UnknownTransaction();
        transaction = found->second;
        // The id goes before the transaction ends: a second commit finds nothing, and after a
        // failed commit the client must begin anew.
        m_open.erase(found);
    }
    transaction->end(commit);
}

void RemoteTransactions::expireIdle()
{
    std::vector<std::shared_ptr<Transaction>> expired;
    {
        const std::lock_guard lock(m_mutex);
        const QDateTime now = Clock::now();
        for (auto it = m_open.begin(); it != m_open.end();) {
            // With 60 idle seconds, a difference of 60 stays and 61 goes. A running statement
            // protects its transaction however old the last use is.
            if (it->second->active == 0 && it->second->lastUse.secsTo(now) > m_idleSeconds) {
                expired.push_back(it->second);
                it = m_open.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Each rolls back as its last reference goes, outside the lock.
}

int RemoteTransactions::openCount()
{
    const std::lock_guard lock(m_mutex);
    return int(m_open.size());
}

void RemoteTransactions::sweepLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_sweepWake.wait_for(lock, sweepInterval);
        if (m_stopping)
            break;
        // expireIdle() takes the same mutex, which is not recursive, so keeping it here would
        // deadlock.
        lock.unlock();
        expireIdle();
        lock.lock();
    }
}

} // namespace kalvero::server

#pragma once

#include "server/databasetarget.h"
#include "server/statementdeadline.h"
#include "server/suchtrefferspeicher.h"
#include "server/workerrows.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kalvero::server {

// One worker's open connection with the statements it prepared on it. The
// pages run the same few statements again and again; preparing them once per
// connection saves most of a request's database time.
class WorkerConnection
{
public:
    explicit WorkerConnection(std::shared_ptr<db::Connection> connection);
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection &) = delete;
    WorkerConnection &operator=(const WorkerConnection &) = delete;

    db::Connection &connection();
    // The contact search's lists read on this connection.
    Suchtrefferspeicher &suchtreffer();

    // A page's statement still running after this long is cancelled, so that no request holds
    // a worker (and its locks) for good: on PostgreSQL the connection's statement_timeout, on
    // SQLite a progress handler while the statement runs and is read.
    static constexpr int statementDeadlineMs = 10000;

    // Runs a statement with named parameters (":name"), prepared at its first
    // use, and hands its rows, before the first, to read. The statement is
    // reset afterwards, so that it holds no read lock between requests. Throws
    // db::DbError.
    template <typename Read> auto select(const QString &sql, const QVariantMap &params, Read &&read)
    {
        const SqliteDeadline deadline(*m_connection, statementDeadlineMs);
        WorkerRows &rows = run(sql, params);
        struct Reset
        {
            WorkerRows &rows;
            ~Reset()
            {
                rows.finish();
            }
        } reset { rows };
        return read(rows);
    }

private:
    WorkerRows &run(const QString &sql, const QVariantMap &params);

    std::shared_ptr<db::Connection> m_connection;
    // Declared after the connection: the statements go first.
    QHash<QString, std::shared_ptr<WorkerRows>> m_statements;
    Suchtrefferspeicher m_suchtreffer;
};

// The database connections of one worker thread of the HTTP server. A Qt
// database connection may only be used by the thread that opened it, and
// opening one per request costs more than the request itself, so each worker
// keeps its own connections open between requests. A connection to an SQLite
// file is checked against the file on every use: when the file was removed
// the use fails, and when it was replaced (a restore, a repair) the
// connection is opened anew, so a request never reads a file that is gone.
class WorkerContext
{
public:
    WorkerContext();
    ~WorkerContext();
    WorkerContext(const WorkerContext &) = delete;
    WorkerContext &operator=(const WorkerContext &) = delete;

    // The context installed for the calling thread; throws when there is none.
    static WorkerContext &current();

    // Runs work with this thread's connection to target, opening it first when
    // needed. A failure drops the connection, so the next request starts afresh
    // (a restarted PostgreSQL server, a file that came back), and is rethrown.
    template <typename Work> auto withConnection(const DatabaseTarget &target, int busyTimeoutMs, Work &&work)
    {
        WorkerConnection &connection = open(target, busyTimeoutMs);
        try {
            return work(connection);
        } catch (...) {
            discard(target);
            throw;
        }
    }

    // Makes a context the calling thread's own while it lives.
    class Scope
    {
    public:
        explicit Scope(WorkerContext &context);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        WorkerContext *m_previous;
    };

private:
    struct Entry;

    WorkerConnection &open(const DatabaseTarget &target, int busyTimeoutMs);
    void discard(const DatabaseTarget &target);

    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

} // namespace kalvero::server

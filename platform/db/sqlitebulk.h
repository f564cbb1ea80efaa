#pragma once

#include "connection.h"
#include "errors.h"

#include <QString>
#include <optional>

namespace kalvero::db {

// For the length of a bulk write on SQLite (a build over every contact, an import): up to
// cacheKiB of the pages it changes stay in memory (the connection's default is 2 MB, which made
// SQLite write pages out again and again before the commit), and, unless a transaction runs already (SQLite refuses the
// change then), statement journals and temporary tables in memory rather than in files.
// Afterwards the connection's settings are as before. Nothing on PostgreSQL.
class SqliteBulkWork
{
public:
    explicit SqliteBulkWork(Connection &connection, int cacheKiB = 256 * 1024)
        : m_connection(connection)
    {
        if (connection.sqldb())
            return;
        m_cacheSize = connection.scalar(QStringLiteral("PRAGMA cache_size")).toInt();
        connection.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
        m_active = true;
        if (connection.inTransaction())
            return;
        m_tempStore = connection.scalar(QStringLiteral("PRAGMA temp_store")).toInt();
        connection.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    }

    ~SqliteBulkWork()
    {
        if (!m_active)
            return;
        try {
            m_connection.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheSize));
            if (m_tempStore)
                m_connection.exec(QStringLiteral("PRAGMA temp_store = %1").arg(*m_tempStore));
        } catch (const DbError &) {
            // A connection that cannot take the settings back keeps these.
        }
    }

    SqliteBulkWork(const SqliteBulkWork &) = delete;
    SqliteBulkWork &operator=(const SqliteBulkWork &) = delete;

private:
    Connection &m_connection;
    int m_cacheSize = 0;
    std::optional<int> m_tempStore;
    bool m_active = false;
};

} // namespace kalvero::db

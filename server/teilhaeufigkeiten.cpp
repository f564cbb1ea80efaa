#include "server/teilhaeufigkeiten.h"

#include "platform/db/errors.h"
#include "server/workercontext.h"

namespace kalvero::server {

namespace {

using namespace Qt::StringLiterals;
namespace index = schema::kontaktsuchindex;

} // namespace

std::shared_ptr<const Teilhaeufigkeiten::Stand> Teilhaeufigkeiten::fuer(WorkerConnection &connection)
{
    {
        const std::lock_guard sperre(m_sperre);
        // Counts that could not be read are not asked for again before the time either.
        const bool frisch = m_gelesen != std::chrono::steady_clock::time_point()
            && std::chrono::steady_clock::now() - m_gelesen < gueltig;
        if (frisch || m_liest)
            return m_stand;
        m_liest = true;
    }
    std::shared_ptr<const Stand> gelesen;
    try {
        gelesen = lesen(connection);
    } catch (const db::DbError &) {
        // Without counts the search asks for every trigram, as it always could.
    }
    const std::lock_guard sperre(m_sperre);
    m_liest = false;
    m_gelesen = std::chrono::steady_clock::now();
    m_stand = gelesen;
    return m_stand;
}

std::shared_ptr<const Teilhaeufigkeiten::Stand> Teilhaeufigkeiten::lesen(WorkerConnection &connection)
{
    // The vocabulary as a table of the connection's own temporary schema: the main database's
    // layout stays as it is.
    static const QString vokabeln = u"kalvero_teilvokabeln"_s;
    connection.connection().exec(u"CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1 USING fts5vocab(main, '%2', 'row')"_s
                                     .arg(vokabeln, index::teiltabelle));
    auto stand = std::make_shared<Stand>();
    connection.select(u"SELECT term, doc FROM temp.%1"_s.arg(vokabeln), {}, [&](WorkerRows &rows) {
        while (rows.next())
            stand->zeilen.insert(rows.text(0), qint64(rows.number(1)));
    });
    stand->gesamt = connection.select(u"SELECT count(*) FROM %1"_s.arg(db::quoteName(index::tabelle)), {},
        [](WorkerRows &rows) { return rows.next() ? qint64(rows.number(0)) : 0; });
    return stand;
}

} // namespace kalvero::server

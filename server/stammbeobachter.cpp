#include "server/stammbeobachter.h"

#include "platform/db/errors.h"

#include <QSqlDriver>
#include <algorithm>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kalvero::server {

namespace {

PGconn *postgresHandle(db::Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    // Qt names the type after the struct behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw db::DbError(QStringLiteral("Die Verbindung zur Datenbank ist keine PostgreSQL-Verbindung."));
    return *static_cast<PGconn *const *>(handle.data());
}

} // namespace

Stammbeobachter::Stammbeobachter(DatabaseTarget target)
    : m_target(std::move(target))
    , m_wecker(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_faden([this] { laufen(); })
{ }

Stammbeobachter::~Stammbeobachter()
{
    m_ende = true;
    const quint64 eins = 1;
    if (::write(m_wecker, &eins, sizeof eins) < 0) { }
    m_faden.join();
    ::close(m_wecker);
}

std::optional<qint64> Stammbeobachter::stand() const
{
    // Read before the state: a loss of the connection clears the flag before it moves the state.
    if (!m_hoert.load(std::memory_order_acquire))
        return std::nullopt;
    return m_stand.load(std::memory_order_acquire);
}

bool Stammbeobachter::triggerSicherstellen(db::Connection &connection)
{
    const QVariant da = connection.scalar(QStringLiteral(
        "SELECT 1 FROM pg_trigger WHERE tgname = 'stamm_geaendert' AND tgrelid = 'stamm'::regclass"));
    if (da.isValid() && !da.isNull())
        return false;
    connection.transaction([&] {
        connection.exec(QStringLiteral("CREATE OR REPLACE FUNCTION kalvero_stamm_geaendert() RETURNS trigger "
                                       "LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_notify('%1', ''); RETURN NULL; END $$")
                            .arg(QLatin1String(kanal)));
        connection.exec(QStringLiteral("CREATE OR REPLACE TRIGGER stamm_geaendert AFTER INSERT OR UPDATE OR DELETE "
                                       "OR TRUNCATE ON stamm FOR EACH STATEMENT EXECUTE FUNCTION "
                                       "kalvero_stamm_geaendert()"));
    });
    return true;
}

void Stammbeobachter::laufen()
{
    int pause = wiederholungMs;
    while (!m_ende) {
        try {
            const std::shared_ptr<db::Connection> connection
                = CreateDatabaseConnection(m_target, uniqueConnectionName(QStringLiteral("stammbeobachter")), 2000);
            zuhoeren(*connection);
        } catch (...) {
            // Not listening, whatever failed: the search reads the database until it listens again.
        }
        // Listening ended after it had begun: try again soon; never began: wait longer each time.
        pause = m_hoert ? wiederholungMs : std::min(2 * pause, hoechstePauseMs);
        m_hoert.store(false, std::memory_order_release);
        m_stand.fetch_add(1, std::memory_order_acq_rel);
        warten(-1, pause);
    }
}

void Stammbeobachter::zuhoeren(db::Connection &connection)
{
    connection.exec(QStringLiteral("SET application_name = '%1'").arg(QLatin1String(anwendungsname)));
    // The periodic trigger check must not hang this thread: a check that fails ends listening.
    connection.exec(QStringLiteral("SET statement_timeout = 10000"));
    triggerSicherstellen(connection);
    connection.exec(QStringLiteral("LISTEN %1").arg(QLatin1String(kanal)));
    PGconn *conn = postgresHandle(connection);
    // Whatever changed before listening began is not known: lists kept until now go.
    m_stand.fetch_add(1, std::memory_order_acq_rel);
    m_hoert.store(true, std::memory_order_release);
    for (;;) {
        switch (warten(PQsocket(conn), pruefabstandMs)) {
        case Warten::Ende:
            return;
        case Warten::Zeit:
            // A table rebuilt by a layout change lost the trigger with the old table: whatever
            // changed since went unnoticed.
            if (triggerSicherstellen(connection))
                m_stand.fetch_add(1, std::memory_order_acq_rel);
            break;
        case Warten::Bereit:
            if (PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK)
                return;
            break;
        }
        // Also what a statement of this connection read along with its answer.
        bool geaendert = false;
        while (PGnotify *meldung = PQnotifies(conn)) {
            geaendert = true;
            PQfreemem(meldung);
        }
        if (geaendert)
            m_stand.fetch_add(1, std::memory_order_acq_rel);
    }
}

Stammbeobachter::Warten Stammbeobachter::warten(int socket, int ms)
{
    pollfd warte[2] = { { m_wecker, POLLIN, 0 }, { socket, POLLIN, 0 } };
    for (;;) {
        if (m_ende)
            return Warten::Ende;
        const int bereit = ::poll(warte, socket < 0 ? 1 : 2, ms);
        if (bereit < 0 && errno == EINTR)
            continue;
        if (m_ende || bereit < 0 || (warte[0].revents & POLLIN))
            return Warten::Ende;
        return bereit == 0 ? Warten::Zeit : Warten::Bereit;
    }
}

} // namespace kalvero::server

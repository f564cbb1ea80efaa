/*
 * Answers the contact search over HTTP. A request's session is checked first, and without a valid
 * one the database is not touched. A search asks for the change number of the contacts, looks
 * under it in the results remembered by the worker's connection, and reads the contacts again when
 * nothing matches.
 */
#include "server/kontaktsuchemodule.h"

#include "server/contactqueries.h"
#include "server/queryparams.h"
#include "server/sessionstore.h"
#include "server/workercontext.h"

namespace kalvero::server {

TKontaktsucheModule::TKontaktsucheModule(KontaktsucheSettings settings, SessionStore &sessions)
    : m_settings(std::move(settings))
    , m_sessions(sessions)
{
    // One of the two helpers is created, and the later methods tell the kind of database by which
    // pointer is set.
    if (m_settings.database.kind == DatabaseTarget::Kind::Postgres)
        m_beobachter = std::make_unique<Stammbeobachter>(m_settings.database);
    else
        m_teilhaeufigkeiten = std::make_unique<Teilhaeufigkeiten>();
}

TKontaktsucheModule::~TKontaktsucheModule() = default;

void TKontaktsucheModule::ProcessRequest(const httplib::Request &request, httplib::Response &response)
{
    const QString parameters = parameterText(request.target);
    const QString session = GetQueryParam(parameters, QStringLiteral("session"));
    // A missing session is answered with status 200 as well, because the way back is a refresh
    // inside the page and not an HTTP redirect.
    const QByteArray content = m_sessions.checksession(session) ? page(session, parameters) : redirectPage();
    response.status = 200;
    setPrivatePageHeaders(response);
    response.set_content(content.constData(), size_t(content.size()), "text/html;charset=UTF8");
}

QByteArray TKontaktsucheModule::page(const QString &session, const QString &parameters)
{
    KontaktsuchePage page(session);
    const QString suchbegriff = GetQueryParam(parameters, QStringLiteral("suchbegriff"));
    const QString referenz = GetQueryParam(parameters, QStringLiteral("Referenz"));
    // Without either parameter the page is just the form and needs no connection. With both, the
    // result comes first and the card below it.
    if (!suchbegriff.isEmpty() || !referenz.isEmpty()) {
        WorkerContext::current().withConnection(
            m_settings.database, m_settings.busyTimeoutMs, [&](WorkerConnection &connection) {
                if (!suchbegriff.isEmpty())
                    page.addSearchResult(suchbegriff, suchen(connection, suchbegriff));
                if (!referenz.isEmpty())
                    page.addCard(contactByReferenz(connection, referenz));
            });
    }
    return page.finish(m_settings.footer);
}

QList<ContactRow> TKontaktsucheModule::suchen(WorkerConnection &connection, const QString &suchbegriff)
{
    // The number is taken before the contacts are read. A change in between files newer rows under
    // the old number, which costs one more read; taken afterwards, it could file old rows under
    // the new number and keep showing them.
    const std::optional<qint64> vorher = stand(connection);
    if (!vorher)
        return lesen(connection, suchbegriff);
    if (const QList<ContactRow> *gemerkt = connection.suchtreffer().finden(suchbegriff, *vorher))
        return *gemerkt;
    QList<ContactRow> treffer = lesen(connection, suchbegriff);
    connection.suchtreffer().merken(suchbegriff, treffer, *vorher);
    return treffer;
}

QList<ContactRow> TKontaktsucheModule::lesen(WorkerConnection &connection, const QString &suchbegriff)
{
    // Holding the shared pointer here keeps the figures alive while the search uses the bare
    // pointer, which is null for PostgreSQL.
    const std::shared_ptr<const Teilhaeufigkeiten::Stand> haeufigkeit
        = m_teilhaeufigkeiten ? m_teilhaeufigkeiten->fuer(connection) : nullptr;
    return searchContacts(connection, suchbegriff, haeufigkeit.get());
}

// SQLite's number can be compared only with earlier ones from the same connection, so results must
// stay remembered per connection.
std::optional<qint64> TKontaktsucheModule::stand(WorkerConnection &connection)
{
    if (m_beobachter)
        return m_beobachter->stand();
    // Changes by every other connection, of this process or another, move SQLite's number.
    return connection.select(QStringLiteral("PRAGMA data_version"), {}, [](WorkerRows &rows) -> std::optional<qint64> {
        if (!rows.next())
            return std::nullopt;
        return qint64(rows.number(0));
    });
}

} // namespace kalvero::server

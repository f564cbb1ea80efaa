#pragma once

#include "server/databasetarget.h"
#include "server/httpmodule.h"
#include "server/pages.h"
#include "server/stammbeobachter.h"
#include "server/teilhaeufigkeiten.h"

#include <memory>
#include <optional>

namespace kalvero::server {

class SessionStore;
class WorkerConnection;

struct KontaktsucheSettings
{
    DatabaseTarget database; // the main database as of the last connect
    int busyTimeoutMs = 2000;
    Footer footer;
};

// The contact search: by customer number or a fragment of the surname, with a
// list of at most 25 contacts and the address card of one contact. Without a
// valid session the browser is sent back to the services page.
class TKontaktsucheModule : public HttpModule
{
public:
    TKontaktsucheModule(KontaktsucheSettings settings, SessionStore &sessions);
    ~TKontaktsucheModule() override;

    void ProcessRequest(const httplib::Request &request, httplib::Response &response) override;

private:
    QByteArray page(const QString &session, const QString &parameters);
    // The contacts found for the text: the list this connection read for it before, as long as
    // the database reports no change of the contacts since, else read now.
    QList<ContactRow> suchen(WorkerConnection &connection, const QString &suchbegriff);
    // The state of the contacts as the database reports it, or nothing where it cannot tell.
    std::optional<qint64> stand(WorkerConnection &connection);

    KontaktsucheSettings m_settings;
    SessionStore &m_sessions;
    QList<ContactRow> lesen(WorkerConnection &connection, const QString &suchbegriff);

    std::unique_ptr<Stammbeobachter> m_beobachter; // PostgreSQL only
    std::unique_ptr<Teilhaeufigkeiten> m_teilhaeufigkeiten; // SQLite only
};

} // namespace kalvero::server

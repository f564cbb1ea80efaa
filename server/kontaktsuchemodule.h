#pragma once

#include "server/databasetarget.h"
#include "server/httpmodule.h"
#include "server/pages.h"

namespace kalvero::server {

class SessionStore;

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

    void ProcessRequest(const httplib::Request &request, httplib::Response &response) override;

private:
    QByteArray page(const QString &session, const QString &parameters);

    KontaktsucheSettings m_settings;
    SessionStore &m_sessions;
};

} // namespace kalvero::server

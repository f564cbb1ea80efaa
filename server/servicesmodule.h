#pragma once

#include "server/credentials.h"
#include "server/httpmodule.h"
#include "server/pages.h"

namespace kalvero::server {

class LoginThrottle;
class SessionStore;

struct ServicesSettings
{
    Credentials webLogin;
    bool kontaktsuche = false;
    Footer footer;
};

// The services page: the login of the one web user and, once logged in, the
// link to the contact search.
class TServicesModule : public HttpModule
{
public:
    TServicesModule(ServicesSettings settings, SessionStore &sessions, LoginThrottle &throttle);

    void ProcessRequest(const httplib::Request &request, httplib::Response &response) override;

private:
    QString login(const httplib::Request &request);

    ServicesSettings m_settings;
    SessionStore &m_sessions;
    LoginThrottle &m_throttle;
};

} // namespace kalvero::server

#include "server/servicesmodule.h"

#include "server/loginthrottle.h"
#include "server/queryparams.h"
#include "server/sessionstore.h"

namespace kalvero::server {

TServicesModule::TServicesModule(ServicesSettings settings, SessionStore &sessions, LoginThrottle &throttle)
    : m_settings(std::move(settings))
    , m_sessions(sessions)
    , m_throttle(throttle)
{ }

void TServicesModule::ProcessRequest(const httplib::Request &request, httplib::Response &response)
{
    QString session = GetQueryParam(parameterText(request.target), QStringLiteral("session"));
    // An id that names no valid session counts as none: the page then offers
    // the login instead of a link that only leads back here.
    if (!session.isEmpty() && !m_sessions.checksession(session))
        session.clear();
    if (session.isEmpty())
        session = login(request);
    response.status = 200;
    setPrivatePageHeaders(response);
    const QByteArray page = servicesPage(session, m_settings.kontaktsuche, m_settings.footer);
    response.set_content(page.constData(), size_t(page.size()), "text/html;charset=utf-8");
}

QString TServicesModule::login(const httplib::Request &request)
{
    const std::string contentType = request.get_header_value("Content-Type");
    if (contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return QString();
    const Credentials given { formField(request.body, QStringLiteral("Benutzername")),
        formField(request.body, QStringLiteral("Passwort")) };
    if (given.user.isEmpty() || given.password.isEmpty())
        return QString();
    const QString address = QString::fromStdString(request.remote_addr);
    // While an address waits, its logins are not even checked.
    if (m_throttle.waitSeconds(address, given.user) > 0)
        return QString();
    if (!credentialsMatch(given, m_settings.webLogin)) {
        m_throttle.failed(address, given.user);
        return QString();
    }
    m_throttle.succeeded(address);
    return m_sessions.createSession(given.user);
}

} // namespace kalvero::server

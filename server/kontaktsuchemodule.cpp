#include "server/kontaktsuchemodule.h"

#include "server/contactqueries.h"
#include "server/queryparams.h"
#include "server/sessionstore.h"
#include "server/workercontext.h"

namespace kalvero::server {

TKontaktsucheModule::TKontaktsucheModule(KontaktsucheSettings settings, SessionStore &sessions)
    : m_settings(std::move(settings))
    , m_sessions(sessions)
{ }

void TKontaktsucheModule::ProcessRequest(const httplib::Request &request, httplib::Response &response)
{
    const QString parameters = parameterText(request.target);
    const QString session = GetQueryParam(parameters, QStringLiteral("session"));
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
    if (!suchbegriff.isEmpty() || !referenz.isEmpty()) {
        WorkerContext::current().withConnection(
            m_settings.database, m_settings.busyTimeoutMs, [&](WorkerConnection &connection) {
                if (!suchbegriff.isEmpty())
                    page.addSearchResult(suchbegriff, searchContacts(connection, suchbegriff));
                if (!referenz.isEmpty())
                    page.addCard(contactByReferenz(connection, referenz));
            });
    }
    return page.finish(m_settings.footer);
}

} // namespace kalvero::server

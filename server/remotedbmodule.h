#pragma once

#include "server/credentials.h"
#include "server/databasetarget.h"
#include "server/httpmodule.h"
#include "server/remotetransactions.h"

#include <QJsonObject>

namespace kalvero::server {

class LoginThrottle;

struct RemoteDbSettings
{
    Credentials login;
    DatabaseTarget database; // the main database as the settings name it now
    int busyTimeoutMs = 2000;
    int idleSeconds = 60; // an idle transaction is rolled back after this
    ResultLimits resultLimits;
};

// The remote-database endpoint for the mobile client: runs the client's
// statements on the main database over a small JSON protocol
// (docs/remotedb.md), behind HTTP Basic authentication. Each request without a
// transaction gets a connection of its own; a transaction keeps one until it
// ends.
class TRemoteDBModule : public HttpModule
{
public:
    TRemoteDBModule(RemoteDbSettings settings, QString basePath, LoginThrottle &throttle);

    void ProcessRequest(const httplib::Request &request, httplib::Response &response) override;

private:
    bool authorized(const httplib::Request &request, httplib::Response &response);
    QJsonObject answer(const QString &operation, const httplib::Request &request);
    QJsonObject execute(const QJsonObject &body);

    RemoteDbSettings m_settings;
    QString m_basePath; // lower case
    LoginThrottle &m_throttle;
    RemoteTransactions m_transactions;
};

} // namespace kalvero::server

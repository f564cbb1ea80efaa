#pragma once

#include "server/credentials.h"
#include "server/databasetarget.h"
#include "server/loginthrottle.h"
#include "server/pages.h"
#include "server/remotedbprotocol.h"
#include "server/requestlimits.h"
#include "server/sessionstore.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kalvero::server {

class HttpModule;
class WorkerPool;
struct ConnectionShared;

// The base path of the server's modules.
const QString &basePath();
QString servicesPath();
QString kontaktsuchePath();
QString remotedbPath();

// Everything one start of the HTTP server needs, taken from the settings and
// the connect at the moment of the start.
struct ServerConfig
{
    QString bindAddress = QStringLiteral("0.0.0.0"); // every address of the machine
    int port = 2001; // 0: any free port (tests, benchmarks)
    bool https = false;
    QString certificateFile;
    QString keyFile;

    bool kontaktsuche = false;
    bool remoteDb = false;
    Credentials webLogin;
    Credentials remoteLogin;
    DatabaseTarget contactDatabase; // the connection of the last connect
    DatabaseTarget remoteDatabase; // the connection the settings name now
    QString settingsFile; // grunddatserver.db, which holds the web sessions
    Footer footer;

    int busyTimeoutMs = 2000;
    int workerThreads = 32;
    int remoteIdleSeconds = 60;
    RequestLimits limits;
    ResultLimits resultLimits; // of the remote-database endpoint
};

// The HTTP server with its modules: the services page always, the contact
// search and the remote-database endpoint when switched on. Every connection
// is read on a thread of its own under the request limits; the modules run on
// a pool of worker threads, each of which keeps its own database connections
// (WorkerContext). A request that fails is answered with a plain
// error status and never takes the server down.
class HttpServerHost
{
public:
    // Receives the text of every failure that ended a request with status 500.
    using ErrorSink = std::function<void(const QString &)>;

    explicit HttpServerHost(ServerConfig config, ErrorSink errorSink = {});
    ~HttpServerHost();
    HttpServerHost(const HttpServerHost &) = delete;
    HttpServerHost &operator=(const HttpServerHost &) = delete;

    // Binds the port and serves on a thread of its own. False when the server
    // cannot start (port in use, certificate or key not readable).
    bool start();
    void stop();
    bool running() const;
    // The port bound by start().
    int port() const;
    const ServerConfig &config() const;

private:
    void dispatch(const httplib::Request &request, httplib::Response &response);
    void addModule(const QString &path, std::unique_ptr<HttpModule> module);

    ServerConfig m_config;
    ErrorSink m_errorSink;
    LoginThrottle m_throttle;
    SessionStore m_sessions;
    std::vector<std::pair<QString, std::unique_ptr<HttpModule>>> m_modules;
    std::shared_ptr<ConnectionShared> m_connections;
    std::unique_ptr<WorkerPool> m_workers;
    std::shared_ptr<std::atomic<int>> m_inlinePermits;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_listener;
    std::atomic<bool> m_listening { false };
    int m_port = 0;
};

} // namespace kalvero::server

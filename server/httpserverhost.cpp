#include "server/httpserverhost.h"

#include "platform/db/errors.h"
#include "server/httpmodule.h"
#include "server/kontaktsuchemodule.h"
#include "server/remotedbmodule.h"
#include "server/servicesmodule.h"
#include "server/workercontext.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <sys/socket.h>

namespace kalvero::server {

namespace {

// Bodies above this size are refused (413) before a handler sees them; a
// remote-database statement with its parameters stays well below it.
constexpr size_t maxBodyBytes = 16 * 1024 * 1024;
// A browser or a benchmark keeps its connection open for many requests.
constexpr size_t keepAliveRequests = 1000;

// httplib's own pool, with a WorkerContext for each of its threads.
class WorkerPool : public httplib::TaskQueue
{
public:
    explicit WorkerPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> job) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    void work()
    {
        // The thread's connections close with it, on the thread that opened them.
        WorkerContext context;
        const WorkerContext::Scope scope(context);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, with which a second
// server on the same port would start and share the requests instead of failing.
void socketOptions(int socket)
{
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void sendPlainError(httplib::Response &response, int status, const QString &text)
{
    response = httplib::Response();
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(text.toStdString(), "text/plain; charset=utf-8");
}

bool underPath(const QString &path, const QString &modulePath)
{
    return path == modulePath
        || (path.startsWith(modulePath) && path.at(modulePath.size()) == QLatin1Char('/'));
}

} // namespace

const QString &basePath()
{
    static const QString path = QStringLiteral("/kalveroserver");
    return path;
}

QString servicesPath()
{
    return basePath() + QStringLiteral("/services");
}

QString kontaktsuchePath()
{
    return basePath() + QStringLiteral("/kontaktsuche");
}

QString remotedbPath()
{
    return basePath() + QStringLiteral("/remotedb");
}

HttpServerHost::HttpServerHost(ServerConfig config, ErrorSink errorSink)
    : m_config(std::move(config))
    , m_errorSink(std::move(errorSink))
    , m_sessions(m_config.settingsFile, m_config.busyTimeoutMs)
{
    addModule(servicesPath(),
        std::make_unique<TServicesModule>(
            ServicesSettings { m_config.webLogin, m_config.kontaktsuche, m_config.footer }, m_sessions,
            m_throttle));
    if (m_config.kontaktsuche)
        addModule(kontaktsuchePath(),
            std::make_unique<TKontaktsucheModule>(
                KontaktsucheSettings { m_config.contactDatabase, m_config.busyTimeoutMs, m_config.footer },
                m_sessions));
    if (m_config.remoteDb)
        addModule(remotedbPath(),
            std::make_unique<TRemoteDBModule>(
                RemoteDbSettings { m_config.remoteLogin, m_config.remoteDatabase, m_config.busyTimeoutMs,
                    m_config.remoteIdleSeconds },
                remotedbPath(), m_throttle));
}

HttpServerHost::~HttpServerHost()
{
    stop();
}

void HttpServerHost::addModule(const QString &path, std::unique_ptr<HttpModule> module)
{
    m_modules.emplace_back(path.toLower(), std::move(module));
}

bool HttpServerHost::start()
{
    stop();
    if (m_config.https)
        m_server = std::make_unique<httplib::SSLServer>(
            m_config.certificateFile.toLocal8Bit().constData(), m_config.keyFile.toLocal8Bit().constData());
    else
        m_server = std::make_unique<httplib::Server>();
    if (!m_server->is_valid()) {
        m_server.reset();
        return false;
    }
    const int threads = m_config.workerThreads;
    m_server->new_task_queue = [threads] { return new WorkerPool(threads); };
    m_server->set_socket_options(socketOptions);
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(keepAliveRequests);
    m_server->set_payload_max_length(maxBodyBytes);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        dispatch(request, response);
    };
    // Every method reaches the modules; they decide what they answer.
    const std::string everyPath = ".*";
    m_server->Get(everyPath, handler)
        .Post(everyPath, handler)
        .Put(everyPath, handler)
        .Patch(everyPath, handler)
        .Delete(everyPath, handler)
        .Options(everyPath, handler);

    const std::string address = m_config.bindAddress.toStdString();
    if (m_config.port == 0) {
        m_port = m_server->bind_to_any_port(address);
    } else {
        m_port = m_server->bind_to_port(address, m_config.port) ? m_config.port : -1;
    }
    if (m_port <= 0) {
        m_server.reset();
        return false;
    }
    m_listening = true;
    m_listener = std::thread([this] {
        m_server->listen_after_bind();
        m_listening = false;
    });
    // httplib's stop() does nothing until the listener runs; a stop right after
    // the start would otherwise leave the listener waiting in accept() for good.
    while (m_listening && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpServerHost::stop()
{
    if (m_server)
        m_server->stop();
    if (m_listener.joinable())
        m_listener.join();
    m_server.reset();
    m_listening = false;
}

bool HttpServerHost::running() const
{
    return m_listening;
}

int HttpServerHost::port() const
{
    return m_port;
}

const ServerConfig &HttpServerHost::config() const
{
    return m_config;
}

void HttpServerHost::dispatch(const httplib::Request &request, httplib::Response &response)
{
    // Module paths are matched without regard to case, as browsers and
    // clients of the Windows-era pages spell them either way (the login form
    // posts to "Services").
    const QString path = QString::fromStdString(request.path).toLower();
    for (const auto &[modulePath, module] : m_modules) {
        if (!underPath(path, modulePath))
            continue;
        try {
            module->ProcessRequest(request, response);
        } catch (const db::DbError &error) {
            if (m_errorSink)
                m_errorSink(error.engineText().isEmpty()
                        ? error.message()
                        : error.message() + QLatin1Char(' ') + error.engineText());
            sendPlainError(response, 500, QStringLiteral("Die Anfrage konnte nicht bearbeitet werden."));
        } catch (const std::exception &error) {
            if (m_errorSink)
                m_errorSink(QString::fromUtf8(error.what()));
            sendPlainError(response, 500, QStringLiteral("Die Anfrage konnte nicht bearbeitet werden."));
        } catch (...) {
            sendPlainError(response, 500, QStringLiteral("Die Anfrage konnte nicht bearbeitet werden."));
        }
        return;
    }
    sendPlainError(response, 404, QStringLiteral("Diese Seite gibt es nicht."));
}

} // namespace kalvero::server

#include "server/httpserverhost.h"

#include "platform/db/errors.h"
#include "server/guardedserver.h"
#include "server/httpmodule.h"
#include "server/kontaktsuchemodule.h"
#include "server/remotedbmodule.h"
#include "server/servicesmodule.h"
#include "server/workercontext.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <httplib.h>
#include <mutex>
#include <sys/socket.h>

namespace kalvero::server {

// The threads that run the modules, each with its WorkerContext. A connection's
// thread hands its request over and waits: the database connections stay few
// however many clients are connected.
class WorkerPool
{
public:
    explicit WorkerPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~WorkerPool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Runs the job on a worker and returns when it is done.
    void run(const std::function<void()> &job)
    {
        std::packaged_task<void()> task(job);
        std::future<void> done = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(task));
        }
        m_wake.notify_one();
        done.get();
    }

private:
    void work()
    {
        // The thread's connections close with it, on the thread that opened them.
        WorkerContext context;
        const WorkerContext::Scope scope(context);
        for (;;) {
            std::packaged_task<void()> job;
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
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_stopping = false;
};

// A connection thread that holds a permit runs its modules itself, with a
// WorkerContext of its own that lives until the thread ends: no hand-over for
// the clients that come first. The number of permits bounds the database
// connections these threads keep; every other connection hands over to the pool.
class InlineContext
{
public:
    explicit InlineContext(std::shared_ptr<std::atomic<int>> permits)
        : m_permits(std::move(permits))
        , m_scope(m_context)
    { }
    ~InlineContext()
    {
        ++*m_permits;
    }
    InlineContext(const InlineContext &) = delete;
    InlineContext &operator=(const InlineContext &) = delete;

    // True when the calling thread may run modules itself, taking a permit at its first request.
    static bool available(const std::shared_ptr<std::atomic<int>> &permits)
    {
        thread_local std::unique_ptr<InlineContext> mine;
        if (mine)
            return mine->m_permits == permits;
        for (int left = permits->load(); left > 0;) {
            if (permits->compare_exchange_weak(left, left - 1)) {
                mine = std::make_unique<InlineContext>(permits);
                return true;
            }
        }
        return false;
    }

private:
    std::shared_ptr<std::atomic<int>> m_permits;
    WorkerContext m_context;
    const WorkerContext::Scope m_scope;
};

namespace {

// Bodies above this size are refused (413) before a handler sees them; a
// remote-database statement with its parameters stays well below it.
constexpr size_t maxBodyBytes = 16 * 1024 * 1024;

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
                    m_config.remoteIdleSeconds, m_config.resultLimits },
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
    m_connections = std::make_shared<ConnectionShared>(m_config.limits);
    m_server = makeGuardedServer(m_connections, m_config.https,
        m_config.certificateFile.toLocal8Bit().constData(), m_config.keyFile.toLocal8Bit().constData());
    if (!m_server->is_valid()) {
        m_server.reset();
        return false;
    }
    // Half the workers run in the pool, the other half on the first connections' own threads.
    const int pooled = std::max(1, m_config.workerThreads / 2);
    m_workers = std::make_unique<WorkerPool>(pooled);
    m_inlinePermits = std::make_shared<std::atomic<int>>(std::max(0, m_config.workerThreads - pooled));
    m_server->set_socket_options(socketOptions);
    m_server->set_payload_max_length(maxBodyBytes);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        if (InlineContext::available(m_inlinePermits))
            dispatch(request, response);
        else
            m_workers->run([&] { dispatch(request, response); });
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
    m_port = bindGuardedServer(*m_server, address, m_config.port);
    if (m_port <= 0) {
        m_server.reset();
        m_workers.reset();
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
    if (m_connections)
        m_connections->stopping = true;
    if (m_server)
        m_server->stop();
    if (m_listener.joinable())
        m_listener.join();
    m_server.reset();
    m_workers.reset();
    m_connections.reset();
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

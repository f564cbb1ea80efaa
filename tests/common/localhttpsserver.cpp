/*
 * Runs httplib's TLS server on a thread of its own and answers from a table of replies that a test
 * can change while the server runs. The constructor binds a port and returns once the server's
 * loop is running. Each request is recorded and its reply copied under one mutex, then sent, after
 * a delay or cut short if the reply says so. The accessors take the same mutex and return copies.
 * The certificates lie in one temporary folder that the servers of a test program share.
 */
#include "localhttpsserver.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace kalvero::test {

namespace {

// Works inside folder, so callers pass bare file names. A tool that cannot start, takes longer
// than 60 seconds or exits with an error ends the test program.
void runOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(u' ')),
            openssl.readAllStandardError().constData());
}

// The test CA and the server certificate for 127.0.0.1, made once per test program.
const QString &certificateFolder()
{
    // C++ initializes a local static once, even when several threads arrive together. The folder
    // object is static as well, so the files outlive this lambda and are removed when the program
    // ends.
    static const QString folder = [] {
        static QTemporaryDir dir;
        const QString path = dir.path();
        const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
        // With -x509 the result is a self-signed certificate instead of a request; it signs the
        // server's certificate below. -nodes leaves the key without a passphrase, so no prompt can
        // block the run.
        runOpenssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=Kalvero Test CA") },
            path);
        runOpenssl(QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"),
                    QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1") },
            path);
        // Clients compare the address they connect to with the subjectAltName entries, where an
        // address needs the type IP. The signing call below reads the entry from this file.
        QFile ext(path + QStringLiteral("/ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        runOpenssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                       QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf") },
            path);
        return path;
    }();
    return folder;
}

} // namespace

// Shared by the test's thread and the server's threads. mutex guards routes and the three lists of
// recorded requests; stopMutex guards stopped alone, so a delayed answer never blocks the
// accessors. port is set before the thread starts and does not change afterwards, so it is read
// without a lock.
struct LocalHttpsServer::State
{
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable QMutex mutex;
    QHash<QByteArray, Reply> routes;
    QStringList requests;
    QList<QByteArray> bodies;
    QList<QByteArray> authorizations;
    std::mutex stopMutex;
    std::condition_variable stopping;
    bool stopped = false;

    void answer(const httplib::Request &request, httplib::Response &response)
    {
        Reply reply { 404, "not found", "text/plain" };
        {
            // One lock covers all three lists, so the same index in each belongs to the same
            // request. A request without an Authorization header adds an empty entry, which keeps
            // them in step.
            QMutexLocker lock(&mutex);
            requests << QString::fromStdString(request.method + ' ' + request.path);
            bodies << QByteArray::fromStdString(request.body);
            authorizations << QByteArray::fromStdString(request.get_header_value("Authorization"));
            const auto found = routes.constFind(QByteArray::fromStdString(request.path));
            if (found != routes.constEnd())
                reply = *found;
        }
        if (reply.delayMs > 0) {
            std::unique_lock lock(stopMutex);
            // Waits without holding mutex, so other requests go on meanwhile. The predicate
            // ignores spurious wakeups and ends the wait at once if the server is already
            // stopping.
            stopping.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopped; });
        }
        response.status = reply.status;
        const std::string type = reply.contentType.toStdString();
        if (!reply.truncate) {
            response.set_content(reply.body.constData(), size_t(reply.body.size()), type);
            return;
        }
        // The lambda runs after this method has returned, so it needs a copy of its own.
        const QByteArray body = reply.body;
        response.set_content_provider(
            size_t(body.size()), type, [body](size_t offset, size_t, httplib::DataSink &sink) {
                // For 10 bytes the client is promised 10: the call at offset 0 sends 5, and the
                // next one, at offset 5, returns false, which makes httplib drop the connection.
                // With a single byte the half is 0 and nothing is sent.
                if (offset >= size_t(body.size() / 2))
                    return false;
                sink.write(body.constData(), size_t(body.size() / 2));
                return true;
            });
    }
};

LocalHttpsServer::LocalHttpsServer()
    : m_state(std::make_unique<State>())
{
    const QString folder = certificateFolder();
    m_state->server = std::make_unique<httplib::SSLServer>(
        QFile::encodeName(folder + QStringLiteral("/server.crt")).constData(),
        QFile::encodeName(folder + QStringLiteral("/server.key")).constData());
    if (!m_state->server->is_valid())
        qFatal("LocalHttpsServer: the test certificate cannot be loaded");
    // The handlers and the thread keep this raw pointer. It stays valid because the destructor
    // joins the thread before m_state is destroyed.
    State *state = m_state.get();
    const auto handler = [state](const httplib::Request &request, httplib::Response &response) {
        state->answer(request, response);
    };
    // Paths without a route also reach answer(), so they are recorded before they get their 404.
    m_state->server->Get(".*", handler);
    m_state->server->Post(".*", handler);
    // Bound here and not in the thread, so the port is known when the constructor returns.
    m_state->port = m_state->server->bind_to_any_port("127.0.0.1");
    if (m_state->port <= 0)
        qFatal("LocalHttpsServer: cannot listen on 127.0.0.1");
    m_state->thread = std::thread([state] { state->server->listen_after_bind(); });
    // Stopping before the loop runs would leave it running; the socket listens already.
    while (!m_state->server->is_running())
        std::this_thread::yield();
}

LocalHttpsServer::~LocalHttpsServer()
{
    {
        // Set under the lock, so an answer between its check and its wait cannot miss it. Without
        // this wakeup before stop(), a delayed answer would hold up the join for the rest of its
        // delay.
        std::lock_guard lock(m_state->stopMutex);
        m_state->stopped = true;
    }
    m_state->stopping.notify_all();
    m_state->server->stop();
    m_state->thread.join();
}

void LocalHttpsServer::route(const QByteArray &path, const Reply &reply)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.insert(path, reply);
}

QString LocalHttpsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_state->port);
}

QStringList LocalHttpsServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

QList<QByteArray> LocalHttpsServer::bodies() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->bodies;
}

QList<QByteArray> LocalHttpsServer::authorizations() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->authorizations;
}

QString LocalHttpsServer::caCertificateFile()
{
    return certificateFolder() + QStringLiteral("/ca.crt");
}

// Changes the default of the whole process. Objects that took their TLS configuration before the
// call keep the old one, so call it before the code under test sets up its connections.
void LocalHttpsServer::trustTestCa()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(caCertificateFile()));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

quint16 closedLocalPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It is released again below and not reserved, so use
    // the number soon.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace kalvero::test

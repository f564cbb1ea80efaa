#include "server/guardedserver.h"

#include <QString>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kalvero::server {

namespace {

using GuardClock = std::chrono::steady_clock;
using Moment = GuardClock::time_point;

Moment afterMs(int ms)
{
    return GuardClock::now() + std::chrono::milliseconds(ms);
}

// Waits until the socket is ready for events or the moment passes, in short
// slices, so that a stopping server never waits for a slow client.
bool waitForSocket(int socket, short events, Moment until, const std::atomic<bool> &stopping)
{
    constexpr auto slice = std::chrono::milliseconds(50);
    for (;;) {
        if (stopping)
            return false;
        // Rounded up: the wait ends at the moment, never a fraction before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - GuardClock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry { socket, events, 0 };
        const int ready = ::poll(&entry, 1, int(std::min(left, slice).count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The address of one end of a socket: ::getpeername for the client's,
// ::getsockname for our own. Empty with port 0 when the socket has none.
template <typename Name> void socketEndpoint(Name name, int socket, std::string &ip, int &port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (name(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    std::array<char, INET6_ADDRSTRLEN> text {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text.data(), socklen_t(text.size()));
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), socklen_t(text.size()));
        port = ntohs(v6.sin6_port);
    }
    ip = text.data();
}

// The bytes of one connection, plain or through TLS, on a socket that never blocks.
class Transport
{
public:
    explicit Transport(int socket, const std::atomic<bool> &stopping)
        : m_socket(socket)
        , m_stopping(stopping)
    { }
    virtual ~Transport() = default;
    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;

    virtual bool handshake(Moment)
    {
        return true;
    }
    // Bytes read (> 0), 0 when the peer closed, -1 on failure or when the moment passed.
    virtual ssize_t receive(char *data, std::size_t size, Moment until)
    {
        for (;;) {
            const ssize_t n = ::recv(m_socket, data, size, 0);
            if (n >= 0)
                return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
            if (!waitForSocket(m_socket, POLLIN, until, m_stopping))
                return -1;
        }
    }
    virtual ssize_t send(const char *data, std::size_t size, Moment until)
    {
        for (;;) {
            const ssize_t n = ::send(m_socket, data, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
            if (!waitForSocket(m_socket, POLLOUT, until, m_stopping))
                return -1;
        }
    }
    virtual bool hasPending() const
    {
        return false;
    }
    virtual void close()
    { }

    int socket() const
    {
        return m_socket;
    }
    const std::atomic<bool> &stopping() const
    {
        return m_stopping;
    }

private:
    const int m_socket;
    const std::atomic<bool> &m_stopping;
};

class TlsTransport : public Transport
{
public:
    TlsTransport(int socket, const std::atomic<bool> &stopping, SSL_CTX *context)
        : Transport(socket, stopping)
        , m_ssl(SSL_new(context))
    {
        if (m_ssl)
            SSL_set_fd(m_ssl, socket);
    }
    ~TlsTransport() override
    {
        if (m_ssl)
            SSL_free(m_ssl);
    }

    bool handshake(Moment until) override
    {
        if (!m_ssl)
            return false;
        return retry(until, [this] { return SSL_accept(m_ssl); }) > 0;
    }
    ssize_t receive(char *data, std::size_t size, Moment until) override
    {
        const int n
            = retry(until, [&] { return SSL_read(m_ssl, data, int(std::min<std::size_t>(size, 1 << 20))); });
        if (n > 0)
            return n;
        return SSL_get_error(m_ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    ssize_t send(const char *data, std::size_t size, Moment until) override
    {
        const int n
            = retry(until, [&] { return SSL_write(m_ssl, data, int(std::min<std::size_t>(size, 1 << 20))); });
        return n > 0 ? n : -1;
    }
    bool hasPending() const override
    {
        return SSL_pending(m_ssl) > 0;
    }
    void close() override
    {
        SSL_shutdown(m_ssl);
    }

private:
    template <typename Call> int retry(Moment until, Call &&call)
    {
        for (;;) {
            ERR_clear_error();
            const int n = call();
            if (n > 0)
                return n;
            const int error = SSL_get_error(m_ssl, n);
            short events = 0;
            if (error == SSL_ERROR_WANT_READ)
                events = POLLIN;
            else if (error == SSL_ERROR_WANT_WRITE)
                events = POLLOUT;
            else
                return n;
            if (!waitForSocket(socket(), events, until, stopping()))
                return -1;
        }
    }

    SSL *m_ssl;
};

// The stream the HTTP library reads a request from and writes its answer to.
// While the head of a request is read, every read is bounded by the head's
// deadline and every byte is counted, and the body must follow within its
// own deadline; beyond the limits the stream answers
// the client itself and lets the library's own answer go nowhere.
class GuardedStream : public httplib::Stream
{
public:
    GuardedStream(Transport &transport, const RequestLimits &limits)
        : m_transport(transport)
        , m_limits(limits)
        , m_head(limits.maxHeaderLines, limits.maxHeadBytes)
    { }

    // Waits for the first byte of the next request; false when none comes in time.
    bool waitForRequest()
    {
        if (m_refused)
            return false;
        if (m_end == m_begin && !fill(afterMs(m_limits.idleKeepAliveMs)))
            return false;
        m_head.reset();
        m_headDeadline = afterMs(m_limits.headDeadlineMs);
        return true;
    }

    bool is_readable() const override
    {
        return !m_refused
            && (m_end > m_begin || m_transport.hasPending()
                || waitForSocket(
                    m_transport.socket(), POLLIN, afterMs(m_limits.readTimeoutMs), m_transport.stopping()));
    }
    bool is_writable() const override
    {
        return m_refused
            || waitForSocket(
                m_transport.socket(), POLLOUT, afterMs(m_limits.readTimeoutMs), m_transport.stopping());
    }

    ssize_t read(char *data, std::size_t size) override
    {
        if (m_refused)
            return -1;
        const bool inHead = m_head.state() == HeadGuard::State::Reading;
        if (m_end == m_begin) {
            const Moment deadline = inHead ? m_headDeadline : m_bodyDeadline;
            if (!fill(std::min(afterMs(m_limits.readTimeoutMs), deadline))) {
                if (GuardClock::now() >= deadline)
                    refuse("408 Request Timeout");
                return -1;
            }
        }
        std::size_t given = 0;
        while (given < size && m_begin < m_end) {
            const char byte = m_buffer[m_begin];
            if (inHead && m_head.state() == HeadGuard::State::Reading) {
                const HeadGuard::State state = m_head.feed(byte);
                if (state == HeadGuard::State::TooManyLines || state == HeadGuard::State::TooLarge) {
                    refuse("431 Request Header Fields Too Large");
                    return -1;
                }
                if (state == HeadGuard::State::Complete)
                    m_bodyDeadline = afterMs(m_limits.bodyDeadlineMs);
            }
            data[given++] = byte;
            ++m_begin;
        }
        return ssize_t(given);
    }

    ssize_t write(const char *data, std::size_t size) override
    {
        if (m_refused)
            return ssize_t(size);
        return m_transport.send(data, size, afterMs(m_limits.readTimeoutMs));
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        socketEndpoint(::getpeername, m_transport.socket(), ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        socketEndpoint(::getsockname, m_transport.socket(), ip, port);
    }
    int socket() const override
    {
        return m_transport.socket();
    }

    bool refused() const
    {
        return m_refused;
    }

private:
    bool fill(Moment until)
    {
        m_begin = 0;
        m_end = 0;
        const ssize_t n = m_transport.receive(m_buffer.data(), m_buffer.size(), until);
        if (n <= 0)
            return false;
        m_end = std::size_t(n);
        return true;
    }

    void refuse(const char *status)
    {
        const std::string answer
            = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        m_transport.send(answer.data(), answer.size(), afterMs(m_limits.readTimeoutMs));
        m_refused = true;
    }

    Transport &m_transport;
    const RequestLimits &m_limits;
    HeadGuard m_head;
    Moment m_headDeadline;
    Moment m_bodyDeadline;
    std::array<char, 16 * 1024> m_buffer {};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_refused = false;
};

// The threads of the connections, one each. A thread whose connection ended waits a while for
// the next one: what it keeps for its connections (its modules' database connections, opened
// and prepared at its first request) then serves the next client instead of being made anew.
// Beyond the connections admitted, at most idleThreads threads wait, each at most idleTime.
class ConnectionThreads
{
public:
    void spawn(std::function<void()> job)
    {
        const std::lock_guard lock(m_mutex);
        if (std::size_t(m_waiting) > m_jobs.size()) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
        ++m_running;
        std::thread([this, job = std::move(job)]() mutable {
            // Made before anything a job keeps for its thread (its modules' database
            // connections), so it is destroyed after them: the thread counts as ended only once
            // those are closed, and waitForAll never returns while one is still closing.
            thread_local const Ending ending(*this);
            run(std::move(job));
        }).detach();
    }

    // Lets the waiting threads end and returns when every thread has ended.
    void waitForAll()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_running == 0; });
        m_stopping = false;
    }

private:
    static constexpr int idleThreads = 16;
    static constexpr std::chrono::seconds idleTime { 30 };

    class Ending
    {
    public:
        explicit Ending(ConnectionThreads &threads)
            : m_threads(threads)
        { }
        ~Ending()
        {
            const std::lock_guard lock(m_threads.m_mutex);
            --m_threads.m_running;
            m_threads.m_done.notify_all();
        }
        Ending(const Ending &) = delete;
        Ending &operator=(const Ending &) = delete;

    private:
        ConnectionThreads &m_threads;
    };

    void run(std::function<void()> job)
    {
        for (;;) {
            job();
            job = nullptr;
            std::unique_lock lock(m_mutex);
            if (m_stopping || m_waiting >= idleThreads)
                break;
            ++m_waiting;
            m_wake.wait_for(lock, idleTime, [this] { return m_stopping || !m_jobs.empty(); });
            --m_waiting;
            // A job handed to this thread is run even while stopping: its connection was admitted.
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    int m_running = 0;
    int m_waiting = 0;
    bool m_stopping = false;
};

// Runs the library's job for a new connection on the accepting thread itself:
// the connection is admitted or refused there, in the order of arrival, and
// only then gets a thread of its own.
class AdmittingQueue : public httplib::TaskQueue
{
public:
    explicit AdmittingQueue(ConnectionThreads &threads)
        : m_threads(threads)
    { }

    void enqueue(std::function<void()> job) override
    {
        job();
    }
    void shutdown() override
    {
        m_threads.waitForAll();
    }

private:
    ConnectionThreads &m_threads;
};

QString peerAddress(int socket)
{
    std::string ip;
    int port = 0;
    socketEndpoint(::getpeername, socket, ip, port);
    return QString::fromStdString(ip);
}

template <typename Base> class GuardedServer : public Base
{
public:
    template <typename... Args>
    explicit GuardedServer(std::shared_ptr<ConnectionShared> shared, Args &&...args)
        : Base(std::forward<Args>(args)...)
        , m_shared(std::move(shared))
    {
        this->new_task_queue = [this] { return new AdmittingQueue(m_threads); };
    }

private:
    bool process_and_close_socket(int socket) override
    {
        const QString address = peerAddress(socket);
        if (m_shared->stopping || !m_shared->counter.enter(address)) {
            ::close(socket);
            return false;
        }
        m_threads.spawn([this, socket, address] {
            serve(socket);
            m_shared->counter.leave(address);
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        });
        return true;
    }

    void serve(int socket)
    {
        const int flags = ::fcntl(socket, F_GETFL, 0);
        ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const std::unique_ptr<Transport> transport = makeTransport(socket);
        const RequestLimits &limits = m_shared->limits;
        if (!transport->handshake(afterMs(limits.headDeadlineMs)))
            return;
        GuardedStream stream(*transport, limits);
        const auto noSetup = [](httplib::Request &) {};
        for (std::size_t left = keepAliveRequests; left > 0 && stream.waitForRequest(); --left) {
            bool closed = false;
            const bool lastOne = left == 1 || m_shared->stopping;
            if (!this->process_request(stream, lastOne, closed, noSetup) || closed || stream.refused())
                break;
        }
        if (stream.refused())
            drain(*transport);
        transport->close();
    }

    // Reads and drops what the refused client still sends for a moment, so that
    // closing does not reset the connection before the client has read the refusal.
    static void drain(Transport &transport)
    {
        constexpr std::size_t drainBytes = 4 * 1024 * 1024;
        const Moment until = afterMs(1000);
        std::array<char, 16 * 1024> sink {};
        ::shutdown(transport.socket(), SHUT_WR);
        for (std::size_t read = 0; read < drainBytes;) {
            const ssize_t n = transport.receive(sink.data(), sink.size(), until);
            if (n <= 0)
                break;
            read += std::size_t(n);
        }
    }

    std::unique_ptr<Transport> makeTransport(int socket)
    {
        if constexpr (std::is_same_v<Base, httplib::SSLServer>)
            return std::make_unique<TlsTransport>(socket, m_shared->stopping, this->ssl_context());
        else
            return std::make_unique<Transport>(socket, m_shared->stopping);
    }

    // A browser or a benchmark keeps its connection open for many requests.
    static constexpr std::size_t keepAliveRequests = 1000;

    std::shared_ptr<ConnectionShared> m_shared;
    ConnectionThreads m_threads;
};

// Reaches the library's listening socket, which it keeps for its derived servers.
struct ListeningSocket : httplib::Server
{
    static int of(httplib::Server &server)
    {
        return (server.*(&ListeningSocket::svr_sock_)).load();
    }
};

} // namespace

int bindGuardedServer(httplib::Server &server, const std::string &host, int port)
{
    const int bound
        = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    // The library's queue of five connections not yet accepted would drop a
    // burst of new connections; a second listen() widens it.
    if (bound > 0)
        ::listen(ListeningSocket::of(server), SOMAXCONN);
    return bound;
}

std::unique_ptr<httplib::Server> makeGuardedServer(
    std::shared_ptr<ConnectionShared> shared, bool https, const char *certificateFile, const char *keyFile)
{
    if (https)
        return std::make_unique<GuardedServer<httplib::SSLServer>>(
            std::move(shared), certificateFile, keyFile);
    return std::make_unique<GuardedServer<httplib::Server>>(std::move(shared));
}

} // namespace kalvero::server

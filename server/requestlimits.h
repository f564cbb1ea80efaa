#pragma once

#include <QHash>
#include <QString>
#include <cstddef>
#include <mutex>

namespace kalvero::server {

// What one client may ask of the HTTP server before it is refused. The head
// of a request (request line and header lines) must arrive in time and stay
// small, and its body must follow in time; a client address may hold only so
// many connections at once.
struct RequestLimits
{
    int headDeadlineMs = 10000; // from the first byte of a request to the end of its head
    int bodyDeadlineMs = 120000; // from the end of the head to the end of the body (16 MB at most)
    int maxHeaderLines = 100;
    std::size_t maxHeadBytes = 64 * 1024;
    int maxConnectionsPerAddress = 32;
    int maxConnections = 512;
    int idleKeepAliveMs = 5000; // an open connection waits this long for its next request
    int readTimeoutMs = 5000; // for each read of a body, and each write
};

// Follows the bytes of a request head as the HTTP layer consumes them and
// tells when the head is complete or has grown beyond the limits. A line ends
// at "\n"; the head ends with an empty line ("\r\n") after the request line.
class HeadGuard
{
public:
    enum class State { Reading, Complete, TooManyLines, TooLarge };

    HeadGuard(int maxHeaderLines, std::size_t maxHeadBytes);

    void reset();
    State feed(char byte);
    State state() const;

private:
    const int m_maxHeaderLines;
    const std::size_t m_maxHeadBytes;
    State m_state = State::Reading;
    std::size_t m_bytes = 0;
    int m_lines = 0; // complete lines so far, the request line included
    std::size_t m_lineBytes = 0;
    bool m_lineStartsWithReturn = false;
};

// Counts the open connections of each client address, and of all together.
class ConnectionCounter
{
public:
    ConnectionCounter(int perAddress, int total);

    // True when the address may open one more connection; it then counts until leave().
    bool enter(const QString &address);
    void leave(const QString &address);

private:
    const int m_perAddress;
    const int m_total;
    std::mutex m_mutex;
    QHash<QString, int> m_open;
    int m_all = 0;
};

} // namespace kalvero::server

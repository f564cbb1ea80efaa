#pragma once

#include "server/requestlimits.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace kalvero::server {

// Everything the connections of one server share: the limits, the count of
// connections per address and the stop signal that ends every wait.
struct ConnectionShared
{
    explicit ConnectionShared(const RequestLimits &limits)
        : limits(limits)
        , counter(limits.maxConnectionsPerAddress, limits.maxConnections)
    { }

    const RequestLimits limits;
    ConnectionCounter counter;
    std::atomic<bool> stopping { false };
};

// An HTTP or HTTPS server of the HTTP library whose connections are read by
// our own code: every connection gets a thread of its own (up to the total
// limit), so a slow client holds nothing but its thread, and each request head
// must arrive within the deadline and the size limits. A head beyond the
// limits is answered 431, one that comes too late 408; then the connection
// closes. Requests are parsed and answered by the library as before.
std::unique_ptr<httplib::Server> makeGuardedServer(
    std::shared_ptr<ConnectionShared> shared, bool https, const char *certificateFile, const char *keyFile);

// Binds the server to the address and port (0: any free port) with room for a
// burst of new connections; the port bound, or -1.
int bindGuardedServer(httplib::Server &server, const std::string &host, int port);

} // namespace kalvero::server

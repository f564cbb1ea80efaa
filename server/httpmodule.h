#pragma once

#include <httplib.h>

namespace kalvero::server {

// A module of the HTTP server: answers every request to its path (and the
// paths below it), whatever the method.
class HttpModule
{
public:
    virtual ~HttpModule() = default;
    virtual void ProcessRequest(const httplib::Request &request, httplib::Response &response) = 0;
};

// Pages that show personal data or carry a session id must not be kept by a
// cache nor leak their address (with the session id) to another site.
void setPrivatePageHeaders(httplib::Response &response);

} // namespace kalvero::server

#include "server/httpmodule.h"

namespace kalvero::server {

void setPrivatePageHeaders(httplib::Response &response)
{
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
    // No other site may show the login form in a frame and lure clicks or a password onto it.
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    response.set_header("X-Content-Type-Options", "nosniff");
}

} // namespace kalvero::server

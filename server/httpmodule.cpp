#include "server/httpmodule.h"

namespace kalvero::server {

void setPrivatePageHeaders(httplib::Response &response)
{
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
}

} // namespace kalvero::server

// The device's clock: reading the local time, and setting it from the NTP servers.
#pragma once

#include "http/request.h"

namespace maintenance {

http::Reply handle_get_time(const http::Request& request);
http::Reply handle_set_time(const http::Request& request);

} // namespace maintenance

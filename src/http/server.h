// The HTTP listener, driven by the GLib main loop: no thread of its own.
#pragma once

#include "http/router.h"

#include <span>
#include <string_view>

namespace http {

// Opens the listener on all IPv4 addresses at the port given as text and serves `routes` (which
// must outlive the server) from the default GLib main context. Returns false when the listener
// cannot be opened: a port in use, a text that is not a port, no permission.
bool server_start(std::string_view port_text, std::span<const Route> routes);

// Closes the listener and every connection; replies not yet sent are dropped.
void server_stop();

} // namespace http

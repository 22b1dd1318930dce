// The API route table: the one place that names every handler.
#pragma once

#include "http/router.h"

#include <span>

namespace app {

std::span<const http::Route> api_routes();

} // namespace app

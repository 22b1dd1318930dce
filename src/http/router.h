// The API router: an ordered table of path patterns, the first match wins.
#pragma once

#include "http/request.h"

#include <span>
#include <string_view>

namespace http {

struct Route {
    std::string_view pattern;
    Handler handler;                // every method, or every method but GET when get_handler is set
    Handler get_handler = nullptr;  // when set: exactly "GET" goes here
};

// Whole-path match: '*' stands for any run of characters without '/', an empty run too; every
// other character stands for itself, case counts.
bool route_match(std::string_view pattern, std::string_view path);

// Paths outside "/api/" go to the web UI; "/api/" paths to the first matching route, or 404.
Reply dispatch(std::span<const Route> routes, const Request& request);

} // namespace http

// What a handler sees of a request and what it hands back. Handlers are functions from one to
// the other; http/server.cpp does the rest.
#pragma once

#include "core/unique_fd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Requests (bodies, uploads included) larger than this are refused with 413.
inline constexpr std::size_t max_request_size = 3 * 1024 * 1024;

struct Request {
    std::string method;
    std::string path;  // as received: not percent-decoded, without the query string
    std::string query; // as received, after the first '?'; empty when there is none
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header with this name (any case); empty when absent.
    std::string_view header(std::string_view name) const;
};

struct Header {
    std::string_view name;
    std::string_view value;
};

struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A file sent as the body instead of `body` (static files).
    core::UniqueFd file;
    std::uint64_t file_size = 0;
    // Runs once the reply has left (or the client went away), never before.
    std::function<void()> after_reply;
};

using Handler = Reply (*)(const Request&);

} // namespace http

#include "http/router.h"

#include "http/replies.h"
#include "http/static_files.h"

namespace http {

bool route_match(std::string_view pattern, std::string_view path)
{
    std::size_t p = 0, s = 0;
    // Where the last '*' stood, and how much of the path it has taken so far; a mismatch makes
    // it take one more character, as long as that character is not '/'.
    std::size_t star = std::string_view::npos, star_path = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_path = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos && path[star_path] != '/') {
            p = star + 1;
            s = ++star_path;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Reply dispatch(std::span<const Route> routes, const Request& request)
{
    if (!request.path.starts_with("/api/"))
        return serve_web_ui(request);
    for (const Route& route : routes) {
        if (!route_match(route.pattern, request.path))
            continue;
        if (route.get_handler && request.method == "GET")
            return route.get_handler(request);
        return route.handler(request);
    }
    return reply_error(404, "Endpoint not found");
}

} // namespace http

/*
 * Builds replies by copying a header set's views into owning strings, so the constexpr tables can
 * be shared freely. Error replies are a one-field JSON object with the message escaped.
 */
#include "http/replies.h"

#include "http/json_text.h"

namespace http {

Reply reply(int status, HeaderSet set, std::string body)
{
    Reply r;
    r.status = status;
    for (const Header& h : set)
        r.headers.emplace_back(h.name, h.value);
    r.body = std::move(body);
    return r;
}

Reply reply_json(int status, std::string body)
{
    return reply(status, headers::json_reply, std::move(body));
}

Reply reply_error(int status, std::string_view message)
{
    return reply(status, headers::plain_json, "{\"error\":\"" + json_escape(message) + "\"}");
}

Reply reply_preflight(HeaderSet set) { return reply(200, set, {}); }

bool is_preflight(const Request& request) { return request.method == "OPTIONS"; }

std::optional<Reply> check_method(const Request& request, std::string_view accepted)
{
    // OPTIONS is answered before the method check, always with the default GET/POST header set,
    // whatever method the endpoint accepts.
    if (is_preflight(request))
        return reply_preflight();
    if (request.method != accepted)
        return reply_error(405, "Method not allowed");
    return std::nullopt;
}

} // namespace http

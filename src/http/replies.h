// Reply conventions every endpoint follows: the header sets, JSON replies, the error reply, the
// CORS preflight answer and the method check.
#pragma once

#include "http/request.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace http {

using HeaderSet = std::span<const Header>;

namespace headers {
inline constexpr Header json_reply[] = {{"Content-Type", "application/json"},
                                        {"Access-Control-Allow-Origin", "*"}};
inline constexpr Header plain_json[] = {{"Content-Type", "application/json"}};
inline constexpr Header origin_only[] = {{"Access-Control-Allow-Origin", "*"}};
inline constexpr Header preflight_get_post[] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "Content-Type"}};
inline constexpr Header preflight_post[] = {{"Access-Control-Allow-Origin", "*"},
                                            {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                                            {"Access-Control-Allow-Headers", "Content-Type"}};
inline constexpr Header preflight_get[] = {{"Access-Control-Allow-Origin", "*"},
                                           {"Access-Control-Allow-Methods", "GET, OPTIONS"},
                                           {"Access-Control-Allow-Headers", "Content-Type"}};
inline constexpr Header preflight_delete[] = {{"Access-Control-Allow-Origin", "*"},
                                              {"Access-Control-Allow-Methods", "DELETE, OPTIONS"},
                                              {"Access-Control-Allow-Headers", "Content-Type"}};
inline constexpr Header preflight_get_post_delete[] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS"},
    {"Access-Control-Allow-Headers", "Content-Type"}};
inline constexpr Header static_file[] = {{"Cache-Control", "max-age=3600"},
                                         {"Access-Control-Allow-Origin", "*"}};
} // namespace headers

Reply reply(int status, HeaderSet set, std::string body);

// The JSON reply headers (with CORS).
Reply reply_json(int status, std::string body);

// {"error":"<message>"} with the plain JSON headers (no CORS).
Reply reply_error(int status, std::string_view message);

// 200, empty body, one of the preflight header sets.
Reply reply_preflight(HeaderSet set = headers::preflight_get_post);

// True when the method is exactly "OPTIONS" (case counts).
bool is_preflight(const Request& request);

// For endpoints that accept one method: a preflight reply for "OPTIONS", a 405 for any other
// method than `accepted`, nothing when the handler shall go on.
std::optional<Reply> check_method(const Request& request, std::string_view accepted);

} // namespace http

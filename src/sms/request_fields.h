// Reading the SMS endpoints' requests: ids from the path, the enabled flag and numbers of a body.
#pragma once

#include <optional>
#include <string_view>

namespace sms {

// The leading decimal number of the path after `prefix` (0 when there is none).
int path_id(std::string_view path, std::string_view prefix);

// True when the body holds "enabled":true or "enabled": true (one space at most).
bool body_enabled(std::string_view body);

// The number at the top-level key of a JSON body, its fraction dropped; nothing when the body
// is not JSON or the value is not a number. Numbers beyond int are held at its limits.
std::optional<int> body_integer(std::string_view body, std::string_view key);

} // namespace sms

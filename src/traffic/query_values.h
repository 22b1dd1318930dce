// Reading values out of a raw URL query string the way the traffic and reboot endpoints read
// them: the name is found by plain substring search anywhere in the query, and the value is taken
// as it stands, with no percent decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace traffic {

// The bytes after the first "name=" anywhere in the query, up to the next '&' (or the end; a NUL
// byte ends the query). nullopt when "name=" does not occur or the value is empty.
std::optional<std::string_view> query_field(std::string_view query, std::string_view name);

// query_field cut to at most max_bytes bytes: what the pattern "name=%<max_bytes>[^&]" reads.
std::optional<std::string> query_value(std::string_view query, std::string_view name,
                                       std::size_t max_bytes);

} // namespace traffic

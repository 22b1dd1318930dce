/*
 * Pulls a named value out of a raw query string: query_field finds and bounds the field, and
 * query_value copies it with a byte cap.
 */
#include "traffic/query_values.h"

#include <algorithm>

namespace traffic {

std::optional<std::string_view> query_field(std::string_view query, std::string_view name)
{
    query = query.substr(0, query.find('\0'));
    std::string needle(name);
    needle += '=';
    const std::size_t found = query.find(needle);
    if (found == std::string_view::npos)
        return std::nullopt;
    std::string_view value = query.substr(found + needle.size());
    // For "a=1&much=20&x" and the name "much", the value starts after "much=" and stops at the
    // '&', which gives "20".
    value = value.substr(0, value.find('&'));
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name,
                                       std::size_t max_bytes)
{
    const std::optional<std::string_view> field = query_field(query, name);
    if (!field || max_bytes == 0)
        return std::nullopt;
    return std::string(field->substr(0, std::min(field->size(), max_bytes)));
}

} // namespace traffic

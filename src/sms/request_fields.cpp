/*
 * Pulls small values out of SMS requests: a numeric id after a path prefix, a textual check for an
 * enabled flag, and a JSON-parsed integer clamped to the int range.
 */
#include "sms/request_fields.h"

#include "store/sql_rows.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>

namespace sms {

int path_id(std::string_view path, std::string_view prefix)
{
    if (!path.starts_with(prefix))
        return 0;
    return store::leading_int32(path.substr(prefix.size()));
}

bool body_enabled(std::string_view body)
{
    return body.find("\"enabled\":true") != std::string_view::npos ||
           body.find("\"enabled\": true") != std::string_view::npos;
}

std::optional<int> body_integer(std::string_view body, std::string_view key)
{
    // Parsing without exceptions (null callback, false) turns malformed input into a discarded
    // value instead of a throw.
    const nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    const auto found = parsed.find(std::string(key));
    if (found == parsed.end() || !found->is_number())
        return std::nullopt;
    // Truncation then clamping: 3.9 gives 3, -2.5 gives -2, 1e12 gives INT_MAX, so the final cast
    // only sees in-range values.
    const double value = std::trunc(found->get<double>());
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace sms

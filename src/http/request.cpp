/*
 * Header lookup is a linear scan that ignores ASCII case; the length test stops prefixes from
 * matching.
 */
#include "http/request.h"

#include <strings.h>

namespace http {

std::string_view Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return {};
}

} // namespace http

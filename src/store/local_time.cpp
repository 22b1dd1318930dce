/*
 * Converts epoch seconds to local calendar fields with localtime_r, then formats them with
 * strftime.
 */
#include "store/local_time.h"

#include <ctime>

namespace store {

std::string local_time_text(std::int64_t seconds, const char* format)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr)
        return {};
    char text[128];
    // A text longer than 127 bytes makes strftime return 0, so the result is then empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

} // namespace store

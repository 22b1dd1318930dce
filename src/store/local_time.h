// Seconds since the epoch as local wall-clock text (the zone comes from TZ).
#pragma once

#include <cstdint>
#include <string>

namespace store {

// strftime of the local time; empty when the time cannot be represented.
std::string local_time_text(std::int64_t seconds, const char* format);

} // namespace store

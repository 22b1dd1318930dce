// Public NTP services, in the order they are tried; the first also serves the clock set at start.
#pragma once

#include <array>
#include <string_view>

namespace maintenance {

inline constexpr std::array<std::string_view, 3> ntp_servers = {
    "ntp.aliyun.com",
    "ntp.tencent.com",
    "pool.ntp.org",
};

} // namespace maintenance

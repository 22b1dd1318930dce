// Every absolute path of the device is named here once and read through device_path(), which puts
// the directory in CELLGATE_ROOT (empty on a real device) in front of it. Tests and the demo point
// CELLGATE_ROOT at a directory of fake device files.
#pragma once

#include <string>
#include <string_view>

namespace core {

namespace paths {
inline constexpr std::string_view drop_caches = "/proc/sys/vm/drop_caches";
inline constexpr std::string_view meminfo = "/proc/meminfo";
inline constexpr std::string_view uptime = "/proc/uptime";
inline constexpr std::string_view cpu_stat = "/proc/stat";
inline constexpr std::string_view board_info = "/home/cpuinfo";
inline constexpr std::string_view battery_status = "/sys/class/power_supply/battery/status";
inline constexpr std::string_view battery_health = "/sys/class/power_supply/battery/health";
inline constexpr std::string_view battery_capacity = "/sys/class/power_supply/battery/capacity";
inline constexpr std::string_view thermal_zones = "/sys/class/thermal";
inline constexpr std::string_view connman_settings = "/var/lib/connman/settings";
} // namespace paths

// CELLGATE_ROOT + absolute_path. Read from the environment on every call, so a root set before
// start-up is all it takes.
std::string device_path(std::string_view absolute_path);

} // namespace core

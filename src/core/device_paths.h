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
inline constexpr std::string_view vnstat = "/home/root/6677/vnstat";
inline constexpr std::string_view vnstatd = "/home/root/6677/vnstatd";
inline constexpr std::string_view vnstatd_config = "/home/root/6677/vnstatd.conf";
inline constexpr std::string_view vnstat_database = "/var/lib/vnstat/vnstat.db";
inline constexpr std::string_view cron_spool = "/var/spool/cron";
inline constexpr std::string_view cron_crontabs = "/var/spool/cron/crontabs";
inline constexpr std::string_view cron_table = "/var/spool/cron/crontabs/root";
inline constexpr std::string_view battery_uevent = "/sys/class/power_supply/battery/uevent";
inline constexpr std::string_view stop_charge = "/sys/class/power_supply/battery/charger.0/stop_charge";
inline constexpr std::string_view update_package = "/tmp/update.zip";
inline constexpr std::string_view update_directory = "/tmp/update";
inline constexpr std::string_view install_script = "/tmp/update/install.sh";
} // namespace paths

// CELLGATE_ROOT + absolute_path. Read from the environment on every call, so a root set before
// start-up is all it takes.
std::string device_path(std::string_view absolute_path);

} // namespace core

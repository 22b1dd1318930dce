// The traffic limit: the byte counts as the user reads them, the settings a /api/set/total query
// carries, the decision of one monitor cycle, and the bodies of /api/get/Total, /api/get/set and
// /api/set/total.
#pragma once

#include "traffic/vnstat_json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace traffic {

// The counted and controlled network interface.
inline constexpr std::string_view data_interface = "sipa_eth0";
// "ifconfig sipa_eth0 up" is run this many times in a row whenever the interface is brought up.
inline constexpr int interface_up_repeats = 4;

// Display units, in steps of 1024.
inline constexpr std::array<std::string_view, 5> byte_units = {"B", "KB", "MB", "GB", "TB"};
inline constexpr std::size_t max_formatted_bytes = 31;

// The count as "%.3f %s" in the largest unit that keeps the value at least 1 (never beyond TB):
// 1536 gives "1.500 KB", 1023 "1023.000 B", 1024 TB and more stay in TB.
std::string format_bytes(std::int64_t count);

struct TrafficSettings {
    std::int64_t limit = 0; // "traffic_much": bytes received plus transmitted
    int switch_value = 0;   // "traffic_switch": non-zero enforces the limit
};

// Values of a /api/set/total query are read at most this many bytes long.
inline constexpr std::size_t max_switch_bytes = 15;
inline constexpr std::size_t max_much_bytes = 31;

// The settings of a /api/set/total query ("switch=" and "much=", raw, each cut to its cap, read
// as decimal numbers held at the limits of their type; a value that is no number reads as 0).
// nullopt when either value is missing or empty: the request then resets the counters.
std::optional<TrafficSettings> read_set_total_query(std::string_view query);

enum class MonitorStep {
    end_monitor,    // switch off: bring the interface up and end the monitor thread
    interface_down, // rx + tx reached the limit
    interface_up,   // below the limit
};

// What one monitor cycle does with the settings and totals it read.
MonitorStep monitor_step(const TrafficSettings& settings, const Totals& totals);

// {"rx":"<rx>","tx":"<tx>","total":"<rx+tx>"}, each formatted with format_bytes.
std::string totals_body(const Totals& totals);

// {"much":<limit>,"switch":<switch>}
std::string traffic_settings_body(const TrafficSettings& settings);

inline constexpr std::string_view settings_saved_body = R"({"success":true,"msg":"added ok"})";
inline constexpr std::string_view counters_reset_body = R"({"success":true,"msg":"Clean ok"})";

} // namespace traffic

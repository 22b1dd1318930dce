/*
 * Turns traffic counts and settings into text and back: byte counts into unit strings, a query
 * into TrafficSettings, and settings plus totals into one monitor decision.
 */
#include "traffic/traffic_text.h"

#include "store/sql_rows.h"
#include "traffic/query_values.h"

#include <algorithm>
#include <cstdio>

namespace traffic {

std::string format_bytes(std::int64_t count)
{
    double value = static_cast<double>(count);
    std::size_t unit = 0;
    // The unit + 1 bound stops the loop at TB; 5 * 1024^3 bytes divides three times and prints
    // "5.000 GB".
    while (value >= 1024 && unit + 1 < byte_units.size()) {
        value /= 1024;
        ++unit;
    }
    char text[max_formatted_bytes + 1];
    const int length = std::snprintf(text, sizeof text, "%.3f %s", value, byte_units[unit].data());
    // snprintf returns the length it needed, which can be larger than the buffer; the min keeps
    // the copy within the bytes actually written.
    return std::string(text, length < 0 ? 0 : std::min<std::size_t>(length, max_formatted_bytes));
}

std::optional<TrafficSettings> read_set_total_query(std::string_view query)
{
    const std::optional<std::string> switch_text = query_value(query, "switch", max_switch_bytes);
    const std::optional<std::string> much_text = query_value(query, "much", max_much_bytes);
    if (!switch_text || !much_text)
        return std::nullopt;
    return TrafficSettings{store::leading_int64(*much_text), store::leading_int32(*switch_text)};
}

MonitorStep monitor_step(const TrafficSettings& settings, const Totals& totals)
{
    if (settings.switch_value == 0)
        return MonitorStep::end_monitor;
    // Reaching the limit exactly already takes the interface down, and with a limit of 0 any count
    // of zero or more does too.
    return total_bytes(totals) >= settings.limit ? MonitorStep::interface_down
                                                 : MonitorStep::interface_up;
}

std::string totals_body(const Totals& totals)
{
    return "{\"rx\":\"" + format_bytes(totals.rx) + "\",\"tx\":\"" + format_bytes(totals.tx) +
           "\",\"total\":\"" + format_bytes(total_bytes(totals)) + "\"}";
}

std::string traffic_settings_body(const TrafficSettings& settings)
{
    return "{\"much\":" + std::to_string(settings.limit) +
           ",\"switch\":" + std::to_string(settings.switch_value) + "}";
}

} // namespace traffic

/*
 * Walks the uevent text one line at a time and matches each key against six power-supply fields,
 * filling a BatteryStatus that starts from its defaults. battery_charging looks only at the status
 * text.
 */
#include "charge/battery_status.h"

#include "store/sql_rows.h"

namespace charge {

BatteryStatus read_battery_status(std::string_view uevent_text)
{
    BatteryStatus battery;
    while (!uevent_text.empty()) {
        const std::size_t end = uevent_text.find('\n');
        const std::string_view line = uevent_text.substr(0, end);
        // Without a trailing newline the last line runs to the end and the whole rest is consumed.
        // For example, "A=1\nB=2" yields "A=1" first and leaves "B=2".
        uevent_text.remove_prefix(end == std::string_view::npos ? uevent_text.size() : end + 1);
        // An empty line has no '=' and is skipped. Only the first '=' splits, so "X=a=b" gives the
        // value "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "POWER_SUPPLY_STATUS")
            battery.status = store::first_bytes(value, max_battery_text_bytes);
        else if (key == "POWER_SUPPLY_HEALTH")
            battery.health = store::first_bytes(value, max_battery_text_bytes);
        else if (key == "POWER_SUPPLY_CAPACITY")
            battery.capacity = store::leading_int32(value);
        else if (key == "POWER_SUPPLY_TEMP")
            battery.temp = store::leading_int32(value);
        else if (key == "POWER_SUPPLY_VOLTAGE_NOW")
            battery.voltage_now = store::leading_int32(value);
        else if (key == "POWER_SUPPLY_CURRENT_NOW")
            battery.current_now = store::leading_int32(value);
    }
    return battery;
}

bool battery_charging(const BatteryStatus& battery) { return battery.status == "Charging"; }

} // namespace charge

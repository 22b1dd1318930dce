/*
 * Holds the two decisions of the charge controller, both computed only from their arguments: what
 * to do for given settings and battery readings, and whether a netlink message names the battery.
 */
#include "charge/charge_rule.h"

namespace charge {

ChargeAction charge_decision(const ChargeSettings& settings, const BatteryStatus& battery)
{
    if (!settings.enabled)
        return ChargeAction::leave;
    const bool charging = battery_charging(battery);
    // With thresholds 20 and 80, charging at 80 stops and not charging at 20 allows. Any capacity
    // from 21 to 79 leaves the charger alone, so it does not flip back and forth around one value.
    if (charging && battery.capacity >= settings.stop_threshold)
        return ChargeAction::stop_charging;
    if (!charging && battery.capacity <= settings.start_threshold)
        return ChargeAction::allow_charging;
    return ChargeAction::leave;
}

bool uevent_concerns_battery(std::string_view message)
{
    bool power_supply = false;
    bool battery = false;
    while (!message.empty()) {
        const std::size_t end = message.find('\0');
        const std::string_view item = message.substr(0, end);
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        const auto has = [item](std::string_view text) {
            return item.find(text) != std::string_view::npos;
        };
        // The flags accumulate across items, so the two matches may come from different strings of
        // the same message.
        power_supply = power_supply || has("SUBSYSTEM=power_supply");
        battery = battery || has("POWER_SUPPLY_NAME=battery") || (has("DEVPATH=") && has("/battery"));
    }
    return power_supply && battery;
}

} // namespace charge

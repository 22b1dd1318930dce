// When the charge controller acts: the hysteresis rule between the two thresholds, and which
// kernel object events are about the battery.
#pragma once

#include "charge/battery_status.h"

#include <cstddef>
#include <string_view>

namespace charge {

inline constexpr int default_start_threshold = 20;
inline constexpr int default_stop_threshold = 80;

struct ChargeSettings {
    bool enabled = false;                         // "charge_enabled"
    int start_threshold = default_start_threshold; // "charge_start_threshold", percent
    int stop_threshold = default_stop_threshold;   // "charge_stop_threshold", percent
};

enum class ChargeAction {
    leave,          // do nothing
    allow_charging, // set_charging(true): write "0" to stop_charge
    stop_charging,  // set_charging(false): write "1" to stop_charge
};

// One evaluation of the rule: nothing while disabled; stop when charging at or above the stop
// threshold; allow when not charging (any status but "Charging") at or below the start
// threshold; otherwise leave the charger as it is.
ChargeAction charge_decision(const ChargeSettings& settings, const BatteryStatus& battery);

// A netlink datagram is read at most this many bytes long.
inline constexpr std::size_t max_uevent_bytes = 2047;

// True when the received bytes, taken as NUL-separated strings, concern the battery: some string
// contains "SUBSYSTEM=power_supply", and some string contains "POWER_SUPPLY_NAME=battery" or
// holds both "DEVPATH=" and "/battery".
bool uevent_concerns_battery(std::string_view message);

} // namespace charge

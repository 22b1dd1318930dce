// The battery as the kernel's power-supply uevent file describes it (KEY=value lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charge {

inline constexpr std::string_view unknown_battery_text = "Unknown";
// Status and health are kept at most this many bytes long.
inline constexpr std::size_t max_battery_text_bytes = 31;

struct BatteryStatus {
    std::string status{unknown_battery_text}; // POWER_SUPPLY_STATUS
    std::string health{unknown_battery_text}; // POWER_SUPPLY_HEALTH
    std::int32_t capacity = 0;                // POWER_SUPPLY_CAPACITY, percent
    std::int32_t temp = 0;                    // POWER_SUPPLY_TEMP, tenths of a degree Celsius
    std::int32_t voltage_now = 0;             // POWER_SUPPLY_VOLTAGE_NOW, microvolts
    std::int32_t current_now = 0;             // POWER_SUPPLY_CURRENT_NOW, microamperes
};

// The battery from the uevent file's text (empty text when the file cannot be read): each line
// split at its first '=', the key matched exactly, a later line overriding an earlier one. Texts
// are cut to max_battery_text_bytes; numbers are read as decimals (leading blanks and a sign
// allowed, 0 when there is none) held at the 32-bit limits. Lines without '=' and other keys are
// skipped; what is not given keeps its default.
BatteryStatus read_battery_status(std::string_view uevent_text);

// True exactly when the status is "Charging".
bool battery_charging(const BatteryStatus& battery);

} // namespace charge

/*
 * Reads settings from a POST body by plain substring search rather than JSON parsing, and builds
 * the GET reply by string concatenation. Only the two battery texts are escaped, since every other
 * field is a number or a fixed literal.
 */
#include "charge/charge_text.h"

#include "http/json_text.h"
#include "store/sql_rows.h"

#include <algorithm>
#include <cstdio>

namespace charge {
namespace {

int threshold(std::string_view body, std::string_view quoted_key, int fallback)
{
    const std::size_t key = body.find(quoted_key);
    if (key == std::string_view::npos)
        return fallback;
    // The colon is searched from the end of the key, so "\"startThreshold\": 30" leaves " 30",
    // which reads as 30. A value that is not a number gives 0, not the fallback.
    const std::size_t colon = body.find(':', key + quoted_key.size());
    if (colon == std::string_view::npos)
        return fallback;
    return store::leading_int32(body.substr(colon + 1));
}

std::string number_text(const char* format, double value)
{
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, value);
    // snprintf returns the length it would have written. Capping that at 63 keeps the string
    // within the buffer, and a negative result gives an empty string.
    return std::string(text, length < 0 ? 0 : std::min<std::size_t>(length, sizeof text - 1));
}

const char* flag(bool value) { return value ? "true" : "false"; }

} // namespace

ChargeSettings read_charge_config_request(std::string_view body)
{
    ChargeSettings settings;
    // Any other spelling, such as false or a different amount of spacing, leaves the settings
    // disabled.
    settings.enabled = body.find("\"enabled\":true") != std::string_view::npos ||
                       body.find("\"enabled\": true") != std::string_view::npos;
    settings.start_threshold = threshold(body, "\"startThreshold\"", default_start_threshold);
    settings.stop_threshold = threshold(body, "\"stopThreshold\"", default_stop_threshold);
    return settings;
}

bool charge_thresholds_valid(int start_threshold, int stop_threshold)
{
    // For example, 20 and 80 pass, while 80 and 80 fail because start must lie strictly below
    // stop.
    return start_threshold >= 0 && start_threshold <= 100 && stop_threshold >= 0 &&
           stop_threshold <= 100 && start_threshold < stop_threshold;
}

std::string charge_config_body(const ChargeSettings& settings, const BatteryStatus& battery)
{
    // The units are converted here: temp 253 becomes 25.3, and voltage_now 4200000 becomes
    // 4.200000.
    return std::string("{\"Code\":0,\"Error\":\"\",\"Data\":{\"config\":{\"enabled\":") +
           flag(settings.enabled) +
           ",\"startThreshold\":" + std::to_string(settings.start_threshold) +
           ",\"stopThreshold\":" + std::to_string(settings.stop_threshold) +
           "},\"battery\":{\"capacity\":" + std::to_string(battery.capacity) +
           ",\"charging\":" + flag(battery_charging(battery)) + ",\"status\":\"" +
           http::json_escape(battery.status) + "\",\"health\":\"" +
           http::json_escape(battery.health) +
           "\",\"temperature\":" + number_text("%.1f", battery.temp / 10.0) +
           ",\"voltage\":" + number_text("%.6f", battery.voltage_now / 1000000.0) +
           ",\"current\":" + number_text("%.6f", battery.current_now / 1000000.0) + "}}}";
}

} // namespace charge

// The texts of /api/charge/config, /api/charge/on and /api/charge/off: reading a settings POST,
// checking its thresholds, and the reply bodies (the "Code", "Error", "Data" envelope).
#pragma once

#include "charge/battery_status.h"
#include "charge/charge_rule.h"

#include <string>
#include <string_view>

namespace charge {

// The settings a POST body asks for, by plain text scan: enabled when the body holds
// "enabled":true or "enabled": true (only these two spellings); each threshold is the decimal
// number after the first colon that follows "startThreshold" / "stopThreshold" (quotes
// included), 20 and 80 when the key or the colon is missing.
ChargeSettings read_charge_config_request(std::string_view body);

// True when both thresholds lie in 0..100 and start < stop (checked only when enabling).
bool charge_thresholds_valid(int start_threshold, int stop_threshold);

// The GET body: the settings and the battery, temperature in degrees (%.1f), voltage in volts
// and current in amperes (%.6f); status and health escaped for JSON.
std::string charge_config_body(const ChargeSettings& settings, const BatteryStatus& battery);

inline constexpr std::string_view charge_config_updated_body =
    R"({"Code":0,"Error":"","Data":"充电配置已更新"})";
inline constexpr std::string_view invalid_thresholds_body =
    R"({"Code":1,"Error":"无效的阈值设置","Data":null})";
inline constexpr std::string_view charging_on_body = R"({"Code":0,"Error":"","Data":"已开启充电"})";
inline constexpr std::string_view charging_on_failed_body =
    R"({"Code":1,"Error":"开启充电失败","Data":null})";
inline constexpr std::string_view charging_off_body = R"({"Code":0,"Error":"","Data":"已停止充电"})";
inline constexpr std::string_view charging_off_failed_body =
    R"({"Code":1,"Error":"停止充电失败","Data":null})";

} // namespace charge

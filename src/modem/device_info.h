// The dashboard snapshot behind /api/info.
#pragma once

#include "http/request.h"

#include <cstdint>
#include <string>

namespace modem {

struct DeviceInfo {
    std::string hostname = "N/A", sysname = "N/A", release = "N/A", version = "N/A",
                machine = "N/A";
    std::uint64_t total_ram = 0, free_ram = 0, cached_ram = 0;
    double cpu_usage = 0, uptime = 0;
    std::string bridge_status = "N/A", sim_slot = "N/A", signal_strength = "N/A";
    double thermal_temp = 0;
    std::string power_status = "N/A", battery_health = "N/A";
    std::int32_t battery_capacity = 0;
    std::string ssid = "N/A", passwd = "N/A", select_network_mode = "N/A";
    int is_activated = 1;
    std::string serial, network_mode = "N/A";
    bool airplane_mode = false;
    std::string imei, iccid, imsi, carrier, network_type = "N/A", network_band = "N/A";
    int qci = 0, downlink_rate = 0, uplink_rate = 0;
};

// Fills every field it can; a source that fails leaves its field at the start value.
DeviceInfo collect_device_info();

// The JSON object of the dashboard, every text escaped.
std::string format_device_info(const DeviceInfo& info);

http::Reply handle_info(const http::Request& request);

} // namespace modem

// Readers of the dashboard's sources: kernel files, the connection manager's settings, the board
// file and the modem's identity and QoS answers. Each takes the text and returns what it found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modem {

struct MemoryInfo {
    std::uint64_t total_mb = 0, free_mb = 0, cached_mb = 0;
};
// "MemTotal", "MemFree" and "Cached" of /proc/meminfo, in MiB.
MemoryInfo parse_meminfo(std::string_view text);

// The first number of /proc/uptime, or -1.
double parse_uptime(std::string_view text);

// The run of digits after the first non-digits after "Serial" (at most size-1 of them).
// Nothing when the word is missing; an empty text when no digit follows.
std::optional<std::string> parse_board_serial(std::string_view text, std::size_t size);

// The hotspot name after "Tethering.Identifier=" up to the line's end (at most size-1 bytes).
std::optional<std::string> parse_tethering_identifier(std::string_view text, std::size_t size);

// The first line, at most size-1 bytes.
std::string first_line(std::string_view text, std::size_t size);

// A decimal number as atoi reads it: leading white space and a sign, up to the first non-digit.
int parse_leading_int(std::string_view text);

// The average of thermal zone readings (millidegrees, one file's text each), in degrees with
// two decimals; -1 when no file held a line.
double thermal_average(const std::vector<std::string>& zone_texts);

// The modem's identity answers; nothing when no line qualifies.
std::optional<std::string> parse_imei(std::string_view reply);
std::optional<std::string> parse_iccid(std::string_view reply);
std::optional<std::string> parse_imsi(std::string_view reply);
std::string_view carrier_from_imsi(std::string_view imsi);

// Airplane mode from the CFUN answer: the radio is off.
bool parse_airplane_mode(std::string_view reply);

struct QosRates {
    int qci = 0, downlink_rate = 0, uplink_rate = 0;
};
// Nothing when the answer holds no "+CGEQOSRDP:"; zeros unless exactly eight numbers were read.
std::optional<QosRates> parse_qos_rates(std::string_view reply);

struct CpuSample {
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                  steal = 0;
};
// The "cpu" line of /proc/stat; nothing when it holds fewer than four numbers.
std::optional<CpuSample> parse_cpu_line(std::string_view line);
// The busy share in percent between two samples, 0 to 100.
double cpu_usage_between(const CpuSample& previous, const CpuSample& current);

} // namespace modem

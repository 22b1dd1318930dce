/*
 * Turns raw text from kernel files, settings files and modem answers into the dashboard's values.
 * Each public reader takes the whole text and returns a value, an empty optional, or a sentinel
 * such as -1 or zeros. The modem readers share reply_lines, which trims and splits an answer so
 * each line can be tested alone. The numeric readers share to_long and clamp_int, so out-of-range
 * numbers saturate at the int limits. CPU usage takes two steps: parse_cpu_line takes a sample
 * each time, and cpu_usage_between compares two of them.
 */
#include "modem/device_info_parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace modem {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(std::string_view s, bool (*pred)(char))
{
    return std::all_of(s.begin(), s.end(), pred);
}

// The cast to unsigned char matters because isxdigit on a negative char value is undefined.
bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The answer's lines: split at line feeds (empty lines vanish), each without its leading blanks
// and tabs and its trailing blanks and carriage returns.
std::vector<std::string_view> reply_lines(std::string_view reply)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The test is <= so a reply without a final line feed still yields its last line; a reply
    // ending in a line feed makes one extra empty pass that is skipped.
    while (start <= reply.size()) {
        std::size_t end = reply.find('\n', start);
        if (end == std::string_view::npos)
            end = reply.size();
        std::string_view line = reply.substr(start, end - start);
        start = end + 1;
        // Emptiness is tested before trimming, so a line of only blanks or a lone carriage return
        // is kept as an empty view.
        if (line.empty())
            continue;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // Only blanks and carriage returns come off the end, so "OK\r" gives "OK"; a trailing tab
        // stays.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

long to_long(std::string_view token)
{
    const std::string copy(token);
    // strtol skips leading white space, takes a sign and stops at the first non-digit: " 42dBm"
    // gives 42, text without digits gives 0, and a value past the long range saturates at LONG_MIN
    // or LONG_MAX.
    return std::strtol(copy.c_str(), nullptr, 10);
}

// Saturates rather than wraps, so 3000000000 read into a 64-bit long becomes INT_MAX.
int clamp_int(long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX)); }

} // namespace

MemoryInfo parse_meminfo(std::string_view text)
{
    MemoryInfo info;
    std::size_t start = 0;
    // Lines matching none of the three patterns are passed over; a key that appears twice keeps
    // its last value.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        unsigned long value = 0;
        // Each value is in kB and is divided down with truncation: "MemTotal: 2048000 kB" gives
        // 2000. The blank in the pattern matches any run of white space.
        if (std::sscanf(line.c_str(), "MemTotal: %lu kB", &value) == 1)
            info.total_mb = value / 1024;
        else if (std::sscanf(line.c_str(), "MemFree: %lu kB", &value) == 1)
            info.free_mb = value / 1024;
        else if (std::sscanf(line.c_str(), "Cached: %lu kB", &value) == 1)
            info.cached_mb = value / 1024;
    }
    return info;
}

double parse_uptime(std::string_view text)
{
    // The copy gives sscanf a NUL-terminated string. Only the first number is read, so "12345.67
    // 54321.00" gives 12345.67, and an empty text makes sscanf fail, giving -1.
    const std::string copy(text);
    double value = 0;
    // "nan" or an overflowing number is no uptime, and would not print as JSON.
    return std::sscanf(copy.c_str(), "%lf", &value) == 1 && std::isfinite(value) ? value : -1;
}

std::optional<std::string> parse_board_serial(std::string_view text, std::size_t size)
{
    const std::size_t at = text.find("Serial");
    if (at == std::string_view::npos)
        return std::nullopt;
    // Six is the length of "Serial"; blanks and a colon before the first digit are skipped.
    // Example: "Serial\t: 00001234" with size 5 gives "0000", since one place of size is held
    // back.
    std::size_t p = at + 6;
    while (p < text.size() && !is_digit(text[p]))
        ++p;
    std::string serial;
    while (p < text.size() && is_digit(text[p]) && serial.size() + 1 < size)
        serial += text[p++];
    return serial;
}

std::optional<std::string> parse_tethering_identifier(std::string_view text, std::size_t size)
{
    constexpr std::string_view key = "Tethering.Identifier=";
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = text.substr(at + key.size());
    value = value.substr(0, value.find('\n'));
    // A size of 0 gives an empty name; otherwise the name is cut to size-1 bytes, as if size
    // counted a terminating byte.
    return std::string(value.substr(0, size > 0 ? size - 1 : 0));
}

std::string first_line(std::string_view text, std::size_t size)
{
    // With no line feed the whole text is the first line.
    text = text.substr(0, text.find('\n'));
    return std::string(text.substr(0, size > 0 ? size - 1 : 0));
}

int parse_leading_int(std::string_view text) { return clamp_int(to_long(text)); }

double thermal_average(const std::vector<std::string>& zone_texts)
{
    double sum = 0;
    long records = 0;
    for (const std::string& text : zone_texts) {
        std::size_t start = 0;
        while (start < text.size()) { // each line is one reading; the first field counts
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            // A final line feed adds no reading, since the loop ends once start reaches the end of
            // the text.
            ++records;
            sum += std::strtod(line.c_str(), nullptr);
        }
    }
    // No lines at all, or a sum that overflowed to infinity, gives -1 instead of a value that
    // would not print as JSON.
    if (records == 0 || !std::isfinite(sum))
        return -1;
    char printed[64];
    // Rounds through text to two decimals: readings 45000 and 47123 average 46061.5, which prints
    // as "46.06" and reads back as 46.06.
    std::snprintf(printed, sizeof printed, "%.2f", sum / static_cast<double>(records) / 1000.0);
    return std::strtod(printed, nullptr);
}

std::optional<std::string> parse_imei(std::string_view reply)
{
    for (std::string_view line : reply_lines(reply)) {
        // Eight is the length of "+SPIMEI:". The value after it only has to be 15 characters,
        // while a bare line must be 15 digits. The first qualifying line wins, and a +SPIMEI line
        // of another length does not end the search.
        if (line.starts_with("+SPIMEI:")) {
            std::string_view rest = line.substr(8);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            if (rest.size() == 15)
                return std::string(rest);
        } else if (line.size() == 15 && all_of(line, is_digit)) {
            return std::string(line);
        }
    }
    return std::nullopt;
}

std::optional<std::string> parse_iccid(std::string_view reply)
{
    constexpr std::size_t iccid_size = 24;
    for (std::string_view line : reply_lines(reply)) {
        // The value may be quoted and is cut at the next quote. It must be at least 19 characters,
        // and at most 23 are kept. A bare line of 19 to 22 hex digits is taken as it is.
        if (line.starts_with("+CCID:")) {
            std::string_view rest = line.substr(6);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == '"')
                rest.remove_prefix(1);
            rest = rest.substr(0, rest.find('"'));
            if (rest.size() >= 19)
                return std::string(rest.substr(0, iccid_size - 1));
        } else if (line.size() >= 19 && line.size() <= 22 && all_of(line, is_hex_digit)) {
            return std::string(line);
        }
    }
    return std::nullopt;
}

std::optional<std::string> parse_imsi(std::string_view reply)
{
    // Only a line of exactly 15 digits qualifies, so echoed commands and status lines are passed
    // over.
    for (std::string_view line : reply_lines(reply))
        if (line.size() == 15 && all_of(line, is_digit))
            return std::string(line);
    return std::nullopt;
}

std::string_view carrier_from_imsi(std::string_view imsi)
{
    // Fewer than five characters leave no two-digit code after the three-digit prefix, so the
    // shorter unknown text is returned.
    if (imsi.size() < 5)
        return "未知";
    if (imsi.substr(0, 3) != "460")
        return "未知运营商";
    struct Row {
        std::string_view codes, carrier;
    };
    static constexpr Row table[] = {
        {"00 02 04 07 08", "中国移动"},
        {"01 06 09", "中国联通"},
        {"03 05 11", "中国电信"},
        {"12 13 14 15", "中国广电"},
    };
    // Each row lists its codes as two-digit pairs one blank apart, so stepping by 3 visits each
    // pair: IMSI "46001..." gives code "01", found at offset 0 of the second row. A code in no row
    // gives the longer unknown text.
    const std::string_view code = imsi.substr(3, 2);
    for (const Row& row : table)
        for (std::size_t i = 0; i + 2 <= row.codes.size(); i += 3)
            if (row.codes.substr(i, 2) == code)
                return row.carrier;
    return "未知运营商";
}

bool parse_airplane_mode(std::string_view reply)
{
    // Any "+CFUN: 0" in the answer counts; another value, an empty answer or a failed command
    // reads as false.
    return reply.find("+CFUN: 0") != std::string_view::npos;
}

std::optional<QosRates> parse_qos_rates(std::string_view reply)
{
    constexpr std::string_view key = "+CGEQOSRDP:";
    const std::size_t at = reply.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = reply.substr(at + key.size());
    std::vector<long> numbers;
    std::size_t p = 0;
    // Fields are split at commas and line breaks, and a run of separators gives no empty field.
    // Reading stops after eight fields, so later text is never read.
    while (p < rest.size() && numbers.size() < 8) {
        const std::size_t start = rest.find_first_not_of(",\r\n", p);
        if (start == std::string_view::npos)
            break;
        std::size_t end = rest.find_first_of(",\r\n", start);
        if (end == std::string_view::npos)
            end = rest.size();
        // Blanks are not separators, but strtol skips leading ones; a field without leading digits
        // counts as 0.
        numbers.push_back(to_long(rest.substr(start, end - start)));
        p = end;
    }
    QosRates rates;
    // Example: "+CGEQOSRDP: 1,9,0,0,0,0,150000,50000" gives qci 9 from the second field, and rates
    // 150000 and 50000 from the seventh and eighth.
    if (numbers.size() == 8) {
        rates.qci = clamp_int(numbers[1]);
        rates.downlink_rate = clamp_int(numbers[6]);
        rates.uplink_rate = clamp_int(numbers[7]);
    }
    return rates;
}

std::optional<CpuSample> parse_cpu_line(std::string_view line)
{
    const std::string copy(line.substr(0, std::min<std::size_t>(line.size(), 1023)));
    unsigned long long v[8] = {};
    const int n = std::sscanf(copy.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0],
                              &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // Fields missing past the fourth stay 0, so a line with only four counters still yields a
    // sample.
    if (n < 4)
        return std::nullopt;
    return CpuSample{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

double cpu_usage_between(const CpuSample& previous, const CpuSample& current)
{
    const auto sum = [](const CpuSample& s) {
        return s.user + s.nice + s.system + s.idle + s.iowait + s.irq + s.softirq + s.steal;
    };
    // Both sums run over all eight counters, and idle time includes iowait. Example: a previous
    // sum of 1000 with idle+iowait 800, and a current sum of 1200 with 950, give total 200, idle
    // 150 and usage 25%.
    const std::uint64_t total = sum(current) - sum(previous);
    const std::uint64_t idle = (current.idle + current.iowait) - (previous.idle + previous.iowait);
    // The same sample passed twice gives no elapsed ticks and returns 0 instead of dividing by
    // zero.
    if (total == 0)
        return 0;
    const double usage =
        100.0 - 100.0 * static_cast<double>(idle) / static_cast<double>(total);
    // The clamp holds the result between 0 and 100 whatever the deltas are.
    return std::clamp(usage, 0.0, 100.0);
}

} // namespace modem

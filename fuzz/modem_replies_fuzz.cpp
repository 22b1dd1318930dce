// The dashboard's readers of modem answers and device texts (identity, QoS, memory, CPU, board
// serial, hotspot name), the printed serving-cell reply, and the AT command and reply trimming.
//
// Input: one byte for the buffer size of the size-taking readers, then the text; a separator
// in the text also splits it into two CPU lines and several thermal readings.
#include "support.h"

#include "modem/at_exchange.h"
#include "modem/device_info_parse.h"
#include "modem/serving_cell.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// True for empty text as well, since all_of holds on an empty range; callers that need at least
// one digit check the size themselves.
bool digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The six bytes isspace accepts in the C locale, tested directly so the answer does not depend on
// the locale.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void check_identity(std::string_view text)
{
    // Each reader is checked only when it returns a value; the calls cast to void only have to
    // return without crashing on any bytes.
    if (const auto imei = modem::parse_imei(text)) {
        FUZZ_CHECK(imei->size() == 15);
        FUZZ_CHECK(imei->find('\n') == std::string::npos);
    }
    if (const auto iccid = modem::parse_iccid(text)) {
        FUZZ_CHECK(iccid->size() >= 19 && iccid->size() <= 23);
        FUZZ_CHECK(iccid->find_first_of("\n\"") == std::string::npos);
    }
    if (const auto imsi = modem::parse_imsi(text)) {
        FUZZ_CHECK(imsi->size() == 15 && digits(*imsi));
        (void)modem::carrier_from_imsi(*imsi);
    }
    (void)modem::carrier_from_imsi(text);
    (void)modem::parse_airplane_mode(text);

    const auto qos = modem::parse_qos_rates(text);
    // The QoS reader must answer exactly when the reply marker appears anywhere in the text, so a
    // marker followed by junk still yields a value.
    FUZZ_CHECK(qos.has_value() == (text.find("+CGEQOSRDP:") != std::string_view::npos));
}

void check_device_texts(std::string_view text, std::size_t size)
{
    (void)modem::parse_meminfo(text);
    (void)modem::parse_uptime(text);
    (void)modem::parse_leading_int(text);

    // A missing serial is allowed only when "Serial" never occurs in the text. A result plus one
    // terminator must fit max(size, 1): with size 5 at most 4 digits, and size 0 is treated as 1,
    // so only an empty result fits.
    if (const auto serial = modem::parse_board_serial(text, size)) {
        FUZZ_CHECK(digits(*serial));
        FUZZ_CHECK(serial->size() + 1 <= std::max<std::size_t>(size, 1));
    } else {
        FUZZ_CHECK(text.find("Serial") == std::string_view::npos);
    }
    if (const auto ssid = modem::parse_tethering_identifier(text, size)) {
        FUZZ_CHECK(ssid->find('\n') == std::string::npos);
        FUZZ_CHECK(ssid->size() + 1 <= std::max<std::size_t>(size, 1));
    }
    const std::string line = modem::first_line(text, size);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line.size() + 1 <= std::max<std::size_t>(size, 1));
}

void check_cpu_and_thermal(std::string_view first, std::string_view second,
                           const std::vector<std::string>& zones)
{
    const auto previous = modem::parse_cpu_line(first);
    const auto current = modem::parse_cpu_line(second);
    // Usage is bounded only when both lines parse; a single bad line skips the check.
    if (previous && current) {
        const double usage = modem::cpu_usage_between(*previous, *current);
        FUZZ_CHECK(usage >= 0 && usage <= 100);
    }
    (void)modem::thermal_average(zones);
}

void check_serving_network(std::string_view printed)
{
    const modem::ServingNetwork network = modem::parse_serving_network(printed);
    FUZZ_CHECK(network.type == "N/A" || network.type == "5G NR" || network.type == "4G LTE");
    // A band such as "N78" or "B3": the prefix letter follows the type, and a leading zero is
    // rejected, so "B03" fails.
    if (network.band != "N/A") {
        // "N" for NR, "B" otherwise, then a positive number.
        FUZZ_CHECK(network.band.size() >= 2);
        FUZZ_CHECK(network.band[0] == (network.type == "5G NR" ? 'N' : 'B'));
        FUZZ_CHECK(network.band[1] != '0' && digits(std::string_view(network.band).substr(1)));
        FUZZ_CHECK(printed.find("\"Band\"") != std::string_view::npos);
    }
}

void check_at_text(std::string_view text)
{
    // The rest must be the whole tail of the text, opening with AT in any letter case, with only
    // spaces or tabs before it: "  at+cfun?" gives "at+cfun?".
    if (const auto rest = modem::at_command_rest(text)) {
        FUZZ_CHECK(rest->size() >= 2 && (rest->starts_with("AT") || rest->starts_with("at") ||
                                         rest->starts_with("At") || rest->starts_with("aT")));
        FUZZ_CHECK(fuzz::lies_within(*rest, text));
        FUZZ_CHECK(rest->data() + rest->size() == text.data() + text.size()); // the whole tail
        const std::string_view before = text.substr(0, text.size() - rest->size());
        FUZZ_CHECK(before.find_first_not_of(" \t") == std::string_view::npos);
    }
    const std::string trimmed = modem::trim_at_reply(text);
    // Trimming only cuts from the ends, so the result is a substring of the input, and trimming it
    // again changes nothing.
    FUZZ_CHECK(text.find(trimmed) != std::string_view::npos);
    if (!trimmed.empty())
        FUZZ_CHECK(!blank(trimmed.front()) && !blank(trimmed.back()));
    FUZZ_CHECK(modem::trim_at_reply(trimmed) == trimmed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::size_t buffer = input.byte();
    const std::string_view text = input.rest();

    check_identity(text);
    check_device_texts(text, buffer);
    check_serving_network(text);
    check_at_text(text);

    // Each part up to a separator becomes one thermal reading, and the first two are also the CPU
    // lines. A missing line becomes "", which parse_cpu_line then has to handle.
    std::vector<std::string> parts;
    for (fuzz::Input pieces = input; !pieces.rest().empty();)
        parts.emplace_back(pieces.part());
    check_cpu_and_thermal(parts.empty() ? "" : parts[0], parts.size() < 2 ? "" : parts[1], parts);
    return 0;
}

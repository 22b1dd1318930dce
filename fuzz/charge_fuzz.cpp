// Battery charge control: the kernel's uevent datagrams, the battery's uevent file, and the
// settings POST of /api/charge/config, with the GET body built from them.
//
// Input: the text; it is read as all three. The uevent datagram is also read with its first
// string moved to the end.
#include "support.h"

#include "charge/battery_status.h"
#include "charge/charge_rule.h"
#include "charge/charge_text.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Which strings of the datagram say what does not depend on their order.
    const bool battery_event = charge::uevent_concerns_battery(text);
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const std::string moved =
            std::string(text.substr(nul + 1)) + '\0' + std::string(text.substr(0, nul));
        FUZZ_CHECK(charge::uevent_concerns_battery(moved) == battery_event);
    }
    if (battery_event) {
        FUZZ_CHECK(text.find("SUBSYSTEM=power_supply") != std::string_view::npos);
        FUZZ_CHECK(text.find("POWER_SUPPLY_NAME=battery") != std::string_view::npos ||
                   text.find("/battery") != std::string_view::npos);
    }

    const charge::BatteryStatus battery = charge::read_battery_status(text);
    for (const std::string* value : {&battery.status, &battery.health}) {
        FUZZ_CHECK(value->size() <= charge::max_battery_text_bytes);
        FUZZ_CHECK(value->find('\n') == std::string::npos);
    }

    const charge::ChargeSettings settings = charge::read_charge_config_request(text);
    if (text.find("\"startThreshold\"") == std::string_view::npos)
        FUZZ_CHECK(settings.start_threshold == charge::default_start_threshold);
    if (text.find("\"stopThreshold\"") == std::string_view::npos)
        FUZZ_CHECK(settings.stop_threshold == charge::default_stop_threshold);
    if (charge::charge_thresholds_valid(settings.start_threshold, settings.stop_threshold))
        FUZZ_CHECK(settings.start_threshold < settings.stop_threshold);
    (void)charge::charge_decision(settings, battery);

    FUZZ_CHECK(fuzz::valid_json(charge::charge_config_body(settings, battery)));
    return 0;
}

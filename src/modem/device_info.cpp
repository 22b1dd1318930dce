/*
 * Builds the device status snapshot that handle_info serves. collect_device_info reads system
 * names, memory, uptime, board serial and battery state from files under core::device_path. It
 * asks the telephony daemon for the data card once and reuses the answer for signal strength,
 * technology preference and the AT queries, then adds the serving network and the QoS rates. A
 * failed read or query skips its fields, while uptime and signal strength get -1 and "N/A"
 * instead. format_device_info then writes every field into one JSON object.
 */
#include "modem/device_info.h"

#include "core/device_paths.h"
#include "core/text_file.h"
#include "http/json_text.h"
#include "http/replies.h"
#include "modem/at_channel.h"
#include "modem/bus.h"
#include "modem/device_info_parse.h"
#include "modem/serving_cell.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace modem {
namespace {

// Field sizes of the snapshot, terminator included: a text keeps at most size-1 bytes.
namespace field {
// These sizes cap each text in collect_device_info and set its escaping room in
// format_device_info.
constexpr std::size_t hostname = 64, sysname = 64, release = 128, version = 256, machine = 32,
                      bridge_status = 32, sim_slot = 16, signal_strength = 64, power_status = 32,
                      battery_health = 32, ssid = 64, passwd = 64, select_network_mode = 32,
                      serial = 32, network_mode = 32, imei = 20, iccid = 24, imsi = 20,
                      carrier = 32, network_type = 16, network_band = 16;
}

std::string capped(std::string_view text, std::size_t size)
{
    // Example: with size 20, at most 19 bytes are kept.
    return std::string(text.substr(0, size - 1));
}

std::optional<std::string> read_device_file(std::string_view path, std::size_t size)
{
    return core::read_text_file(core::device_path(path), size);
}

// The previous /proc/stat sample: the busy share covers the time since the previous request.
std::optional<CpuSample> previous_cpu_sample;

double get_cpu_usage()
{
    std::optional<std::string> text = read_device_file(core::paths::cpu_stat, 1024);
    if (!text)
        return 0;
    std::optional<CpuSample> sample = parse_cpu_line(first_line(*text, 1024));
    if (!sample)
        return 0;
    // Each successful read replaces the stored sample, and the share is computed between the old
    // sample and the new one. The first call, with nothing stored yet, therefore returns 0.
    std::optional<CpuSample> previous = std::exchange(previous_cpu_sample, sample);
    return previous ? cpu_usage_between(*previous, *sample) : 0;
}

double get_thermal_average()
{
    const std::string directory = core::device_path(core::paths::thermal_zones);
    std::vector<std::string> names;
    // An unreadable directory leaves names empty, so the average is taken over no readings.
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).starts_with("thermal_zone"))
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir returns entries in no set order, so sorting fixes the order in which the readings
    // are passed on.
    std::sort(names.begin(), names.end());
    std::vector<std::string> readings;
    for (const std::string& name : names)
        if (auto text = core::read_text_file(directory + "/" + name + "/temp", 4096))
            readings.push_back(std::move(*text));
    return thermal_average(readings);
}

std::string format_signal_strength(const DataCard& card, int card_result)
{
    // Without a known data card no query is made.
    if (card_result != 0 || card.path == unknown)
        return "N/A";
    int strength = 0, dbm = 0;
    if (ofono_get_signal_strength(card.path, &strength, &dbm, ofono_timeout_ms) != 0)
        return "N/A";
    char text[field::signal_strength];
    // Example: strength 20 and dbm 73 give "20%, -73 dBm"; the buffer limits the text to 63 bytes.
    std::snprintf(text, sizeof text, "%d%%, -%d dBm", strength, dbm);
    return text;
}

} // namespace

DeviceInfo collect_device_info()
{
    DeviceInfo info;

    struct utsname names {};
    if (::uname(&names) == 0) {
        info.hostname = capped(names.nodename, field::hostname);
        info.sysname = capped(names.sysname, field::sysname);
        info.release = capped(names.release, field::release);
        info.version = capped(names.version, field::version);
        info.machine = capped(names.machine, field::machine);
    }

    if (auto text = read_device_file(core::paths::meminfo, 4096)) {
        const MemoryInfo memory = parse_meminfo(*text);
        info.total_ram = memory.total_mb;
        info.free_ram = memory.free_mb;
        info.cached_ram = memory.cached_mb;
    }

    auto uptime = read_device_file(core::paths::uptime, 64);
    // -1 marks an unreadable uptime file.
    info.uptime = uptime ? parse_uptime(*uptime) : -1;

    if (auto text = read_device_file(core::paths::board_info, 1024))
        if (auto serial = parse_board_serial(*text, field::serial))
            info.serial = *serial;

    // The data card is asked once and serves every modem question of this snapshot.
    DataCard card;
    const int card_result = get_data_card_slot(card);
    info.sim_slot = card.slot;
    // network_mode receives the data card path, not a technology name.
    if (card_result == 0)
        info.network_mode = capped(card.path, field::network_mode);
    // The AT queries fall back to "/ril_0" when no data card is known, as modem_at_query does.
    const std::string query_path = card_result == 0 && card.path != unknown ? card.path : "/ril_0";

    info.signal_strength = format_signal_strength(card, card_result);
    info.thermal_temp = get_thermal_average();

    if (auto text = read_device_file(core::paths::battery_status, 256))
        info.power_status = first_line(*text, field::power_status);
    if (auto text = read_device_file(core::paths::battery_health, 256))
        info.battery_health = first_line(*text, field::battery_health);
    if (auto text = read_device_file(core::paths::battery_capacity, 256))
        info.battery_capacity = parse_leading_int(*text);

    std::string reply;
    // Each of these four queries is one bare attempt on the shared connection, with no trimming;
    // reply is reused, and each call clears it first.
    if (modem_at_query_on(query_path, "AT+SPIMEI?", reply) == 0)
        if (auto imei = parse_imei(reply))
            info.imei = capped(*imei, field::imei);
    if (modem_at_query_on(query_path, "AT+CCID", reply) == 0)
        if (auto iccid = parse_iccid(reply))
            info.iccid = capped(*iccid, field::iccid);
    if (modem_at_query_on(query_path, "AT+CIMI", reply) == 0)
        if (auto imsi = parse_imsi(reply)) {
            info.imsi = capped(*imsi, field::imsi);
            // The carrier is derived from the IMSI after it has been capped.
            info.carrier = capped(carrier_from_imsi(info.imsi), field::carrier);
        }
    if (modem_at_query_on(query_path, "AT+CFUN?", reply) == 0)
        info.airplane_mode = parse_airplane_mode(reply);

    if (auto text = read_device_file(core::paths::connman_settings, 256))
        if (auto ssid = parse_tethering_identifier(*text, field::ssid))
            info.ssid = *ssid;

    if (card_result == 0 && card.path != unknown && !card.path.empty()) {
        std::string preference;
        // Read with a 64-byte limit, then cut again to 31 bytes for the field.
        if (ofono_get_technology_preference(card.path, preference, 64, ofono_timeout_ms) == 0)
            info.select_network_mode = capped(preference, field::select_network_mode);
    }

    const ServingNetwork network = get_serving_network();
    info.network_type = capped(network.type, field::network_type);
    info.network_band = capped(network.band, field::network_band);

    // Unlike the queries above, this goes through the AT channel: it is serialised, retried and
    // trimmed, and a failure overwrites modem_last_error.
    if (modem_at_command("AT+CGEQOSRDP", reply) == 0)
        if (auto rates = parse_qos_rates(reply)) {
            info.qci = rates->qci;
            info.downlink_rate = rates->downlink_rate;
            info.uplink_rate = rates->uplink_rate;
        }

    // Sampled last, so the busy share runs from the previous request's sample to the end of this
    // collection.
    info.cpu_usage = get_cpu_usage();
    return info;
}

std::string format_device_info(const DeviceInfo& info)
{
    // Each text is escaped into room for twice its field, so the object stays valid JSON.
    const auto text = [](const std::string& value, std::size_t size) {
        return http::json_escape(value, 2 * size);
    };
    const auto number = [](const char* format, auto value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    std::string body;
    body.reserve(2048);
    body += "{\"hostname\":\"" + text(info.hostname, field::hostname);
    body += "\",\"sysname\":\"" + text(info.sysname, field::sysname);
    body += "\",\"release\":\"" + text(info.release, field::release);
    body += "\",\"version\":\"" + text(info.version, field::version);
    body += "\",\"machine\":\"" + text(info.machine, field::machine);
    body += "\",\"total_ram\":" + number("%" PRIu64, info.total_ram);
    body += ",\"free_ram\":" + number("%" PRIu64, info.free_ram);
    body += ",\"cached_ram\":" + number("%" PRIu64, info.cached_ram);
    body += ",\"cpu_usage\":" + number("%.2f", info.cpu_usage);
    body += ",\"uptime\":" + number("%.2f", info.uptime);
    body += ",\"bridge_status\":\"" + text(info.bridge_status, field::bridge_status);
    body += "\",\"sim_slot\":\"" + text(info.sim_slot, field::sim_slot);
    body += "\",\"signal_strength\":\"" + text(info.signal_strength, field::signal_strength);
    body += "\",\"thermal_temp\":" + number("%.2f", info.thermal_temp);
    body += ",\"power_status\":\"" + text(info.power_status, field::power_status);
    body += "\",\"battery_health\":\"" + text(info.battery_health, field::battery_health);
    body += "\",\"battery_capacity\":" + number("%u", static_cast<unsigned>(info.battery_capacity));
    body += ",\"ssid\":\"" + text(info.ssid, field::ssid);
    body += "\",\"passwd\":\"" + text(info.passwd, field::passwd);
    body += "\",\"select_network_mode\":\"" + text(info.select_network_mode, field::select_network_mode);
    body += "\",\"is_activated\":" + number("%d", info.is_activated);
    body += ",\"serial\":\"" + text(info.serial, field::serial);
    body += "\",\"network_mode\":\"" + text(info.network_mode, field::network_mode);
    body += "\",\"airplane_mode\":";
    // Written as a JSON literal, not as a string.
    body += info.airplane_mode ? "true" : "false";
    body += ",\"imei\":\"" + text(info.imei, field::imei);
    body += "\",\"iccid\":\"" + text(info.iccid, field::iccid);
    body += "\",\"imsi\":\"" + text(info.imsi, field::imsi);
    body += "\",\"carrier\":\"" + text(info.carrier, field::carrier);
    body += "\",\"network_type\":\"" + text(info.network_type, field::network_type);
    body += "\",\"network_band\":\"" + text(info.network_band, field::network_band);
    body += "\",\"qci\":" + number("%d", info.qci);
    body += ",\"downlink_rate\":" + number("%d", info.downlink_rate);
    body += ",\"uplink_rate\":" + number("%d", info.uplink_rate);
    body += "}";
    return body;
}

http::Reply handle_info(const http::Request& request)
{
    if (auto early = http::check_method(request, "GET"))
        return std::move(*early);
    // Each GET collects a fresh snapshot; only the CPU sample is kept between requests.
    return http::reply_json(200, format_device_info(collect_device_info()));
}

} // namespace modem

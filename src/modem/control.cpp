/*
 * Serves the modem control endpoints. Each handler accepts POST only, reads its fields from the
 * JSON body and checks them against the mode table or the two slot names. It then calls a modem
 * operation, which reaches the telephony daemon through the bus calls or, for raw commands,
 * through the AT channel. Malformed input is answered with 400, and most failed operations still
 * get 200 with an error status in the body.
 */
#include "modem/control.h"

#include "http/json_text.h"
#include "http/replies.h"
#include "modem/at_channel.h"
#include "modem/bus.h"

#include <glib.h>

namespace modem {
namespace {

// Indexes into technology_preference_names: during a slot switch the other modem is set to "LTE
// only" and the target to "NR 5G/LTE auto".
constexpr int lte_only = 5;
constexpr int nr_5g_lte_auto = 9;

std::string_view other_modem(std::string_view target)
{
    // Any path other than "/ril_0" maps to "/ril_0".
    return target == "/ril_0" ? "/ril_1" : "/ril_0";
}

} // namespace

bool is_valid_network_mode(std::string_view mode) { return network_mode_to_preference(mode) >= 0; }

bool is_valid_sim_slot(std::string_view slot) { return slot_modem_path(slot).has_value(); }

int network_mode_to_preference(std::string_view mode)
{
    // A linear search of the four-entry table; for example, "nr_5g_only" gives 8, which names "NR
    // 5G only".
    for (const NetworkMode& m : network_mode_values)
        if (m.value == mode)
            return m.preference;
    return -1;
}

int set_network_mode(std::string_view mode, std::string_view slot)
{
    const int index = network_mode_to_preference(mode);
    if (index < 0)
        return -1;
    std::string path;
    // A given slot picks its modem directly; an empty slot falls back to the data card, and if no
    // data card is known nothing is sent.
    if (!slot.empty()) {
        auto modem = slot_modem_path(slot);
        if (!modem)
            return -1;
        path = *modem;
    } else {
        DataCard card;
        if (get_data_card_slot(card) != 0 || card.path == unknown || card.path.empty())
            return -1;
        path = card.path;
    }
    // The codes -1, -2 and -4 from the bus call all become -1.
    return ofono_set_technology_preference(path, index, ofono_timeout_ms) == 0 ? 0 : -1;
}

int switch_sim_slot(std::string_view slot)
{
    auto target = slot_modem_path(slot);
    // bus_is_connected does not reconnect, so a switch is refused while the shared connection is
    // down.
    if (!bus_is_connected() || !target)
        return -1;
    const std::string_view other = other_modem(*target);
    // The results of this call and the two Online calls are not checked; only SetDataCard and the
    // final data card lookup decide the result.
    ofono_set_technology_preference(other, lte_only, ofono_timeout_ms);
    g_usleep(500'000);
    ofono_set_online(other, false, ofono_timeout_ms);
    ofono_set_online(*target, true, ofono_timeout_ms);
    if (!ofono_set_data_card(*target))
        return -1;
    // Waits one second after the data card moves, before the target's preference is raised.
    g_usleep(1'000'000);
    ofono_set_technology_preference(*target, nr_5g_lte_auto, ofono_timeout_ms);
    DataCard card;
    return get_data_card_slot(card) == 0 ? 0 : -1;
}

int set_airplane_mode(bool enabled)
{
    DataCard card;
    const bool known = get_data_card_slot(card) == 0 && card.path != unknown;
    // Online is the inverse of airplane mode; without a known data card "/ril_0" is addressed.
    return ofono_set_online(known ? std::string_view(card.path) : "/ril_0", !enabled,
                            ofono_timeout_ms);
}

http::Reply handle_at(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    // The command is read raw, without unescaping; a longer one is refused, not cut.
    std::string command;
    const int found = http::json_get_raw_string(request.body, "command", command, http::unlimited);
    // A missing field, an empty command or one of 256 bytes or more all get 200 with Code 1.
    if (found != 0 || command.empty() || command.size() >= at_command_size)
        return http::reply_json(200, R"({"Code":1,"Error":"命令不能为空","Data":null})");
    const bool has_prefix = command.size() >= 2 && (command[0] == 'A' || command[0] == 'a') &&
                            (command[1] == 'T' || command[1] == 't');
    // Example: "+CSQ" becomes "AT+CSQ". A 255-byte command without the prefix grows to 257 bytes
    // and keeps its first 255.
    if (!has_prefix)
        command = ("AT" + command).substr(0, at_command_size - 1);

    std::string reply;
    // The error text is whatever modem_at_command left in modem_last_error.
    if (modem_at_command(command, reply) != 0)
        return http::reply_json(200, "{\"Code\":1,\"Error\":\"" +
                                         http::json_escape(modem_last_error()) +
                                         "\",\"Data\":null}");
    return http::reply_json(200, "{\"Code\":0,\"Error\":\"\",\"Data\":\"" +
                                     http::json_escape(reply) + "\"}");
}

http::Reply handle_set_network(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    std::string mode, slot;
    // The return values are not checked; a missing field leaves its string empty, which the checks
    // below catch.
    http::json_get_raw_string(request.body, "mode", mode, mode_size);
    http::json_get_raw_string(request.body, "slot", slot, slot_size);
    if (mode.empty())
        return http::reply_json(400, R"({"error":"Mode parameter is required"})");
    if (!is_valid_network_mode(mode))
        return http::reply_json(400, R"({"error":"Invalid mode value"})");
    // The slot is optional; only a non-empty one is checked.
    if (!slot.empty() && !is_valid_sim_slot(slot))
        return http::reply_json(400, R"({"error":"Invalid slot value. Must be 'slot1' or 'slot2'"})");
    if (set_network_mode(mode, slot) == 0)
        return http::reply_json(
            200, R"({"status":"success","message":"Network mode updated successfully"})");
    return http::reply_json(200, R"({"status":"error","message":"Failed to update network mode"})");
}

http::Reply handle_switch(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    std::string slot;
    http::json_get_raw_string(request.body, "slot", slot, slot_size);
    if (slot.empty())
        return http::reply_json(400, R"({"error":"Slot parameter is required"})");
    if (!is_valid_sim_slot(slot))
        return http::reply_json(400, R"({"error":"Invalid slot value. Must be 'slot1' or 'slot2'"})");
    if (switch_sim_slot(slot) == 0)
        return http::reply_json(200, "{\"status\":\"success\",\"message\":\"Slot switched to " +
                                         slot + " successfully\"}");
    return http::reply_json(200, "{\"status\":\"error\",\"message\":\"Failed to switch slot to " +
                                     slot + "\"}");
}

http::Reply handle_airplane_mode(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    const std::string_view body = request.body;
    // The patterns are searched in this order and the first hit wins, so a body that holds both a
    // true and a false pattern counts as true. Only these exact spellings match; for example, two
    // spaces after the colon is refused.
    constexpr std::string_view patterns[] = {"\"enabled\":true", "\"enabled\": true",
                                             "\"enabled\":false", "\"enabled\": false"};
    int chosen = -1;
    for (int i = 0; i < 4 && chosen < 0; ++i)
        if (body.find(patterns[i]) != std::string_view::npos)
            chosen = i;
    if (chosen < 0)
        return http::reply_json(400, R"({"error":"Invalid request body"})");
    if (set_airplane_mode(chosen < 2) != 0)
        return http::reply_json(500, R"({"error":"Failed to set airplane mode: AT command failed"})");
    return http::reply_json(200,
                            R"({"status":"success","message":"Airplane mode updated successfully"})");
}

} // namespace modem

/*
 * Serves the radio endpoints by sending AT commands through modem::modem_at_command and turning
 * the answers into JSON replies. The read endpoints (current band, bands, cells) send their
 * queries through ask, where a failed command reads as empty text, and pass that text to the radio
 * parsers. The change endpoints build a command list and send it in order, with command_pause
 * between commands. Band changes go through band_change, which checks only the first, radio-off
 * command; cell changes check no result at all. The NR or LTE choice for the serving-cell and
 * neighbour queries comes from modem::serving_cell_nr.
 */
#include "radio/handlers.h"

#include "http/replies.h"
#include "modem/at_channel.h"
#include "modem/serving_cell.h"
#include "radio/bands.h"
#include "radio/cell_lock.h"
#include "radio/cells.h"
#include "radio/power_cycle.h"
#include "radio/serving_cell.h"

#include <glib.h>

namespace radio {
namespace {

// The modem's answer, or the empty text when the command failed.
std::string ask(std::string_view command)
{
    std::string reply;
    // Clearing the reply makes a failed command read as empty text, which the parsers turn into
    // their defaults.
    if (modem::modem_at_command(command, reply) != 0)
        reply.clear();
    return reply;
}

void pause() { g_usleep(static_cast<gulong>(std::chrono::microseconds(command_pause).count())); }

// Sends the commands in order with the modem's pause after each but the last; results unread.
void send_sequence(const std::vector<std::string>& commands, std::size_t first = 0)
{
    for (std::size_t i = first; i < commands.size(); ++i) {
        std::string reply;
        modem::modem_at_command(commands[i], reply);
        // There is no pause after the last command, so the handler replies right after sending it.
        if (i + 1 < commands.size())
            pause();
    }
}

// A band change: when the radio cannot be switched off nothing else is sent.
http::Reply band_change(const std::vector<std::string>& commands, std::string_view body)
{
    std::string reply;
    // front() is "AT+SFUN=5" in both band lists. If it fails, nothing else is sent and the modem's
    // lock state is left as it was.
    if (modem::modem_at_command(commands.front(), reply) != 0)
        return http::reply(500, http::headers::origin_only, std::string(radio_off_failed_body));
    pause();
    // Starting at index 1 keeps the radio-off command from being sent twice.
    send_sequence(commands, 1);
    return http::reply_json(200, std::string(body));
}

} // namespace

http::Reply handle_current_band(const http::Request& request)
{
    // Any method other than GET gets the early reply from check_method.
    if (auto early = http::check_method(request, "GET"))
        return std::move(*early);
    const bool nr = modem::serving_cell_nr();
    return http::reply_json(200, current_band_body(read_serving_cell(ask(serving_cell_query(nr)), nr)));
}

http::Reply handle_bands(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    // Both queries are sent even if the first fails. Each failure reads as an empty reply and
    // leaves its masks at 0.
    const std::string lte = ask(lte_band_lock_query);
    const std::string nr = ask(nr_band_lock_query);
    return http::reply_json(200, bands_body(read_band_lock(lte, nr)));
}

http::Reply handle_lock_bands(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    return band_change(lock_bands_commands(band_masks(collect_band_names(request.body))),
                       lock_bands_body);
}

http::Reply handle_unlock_bands(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    return band_change(unlock_bands_commands(), unlock_bands_body);
}

http::Reply handle_cells(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    const bool nr = modem::serving_cell_nr();
    // nr is read once, so the serving and neighbour queries use the same technology.
    const EngineeringReply serving = parse_engineering_reply(ask(serving_cell_query(nr)));
    const EngineeringReply neighbours = parse_engineering_reply(ask(neighbour_query(nr)));
    return http::reply_json(200, cells_body(survey_cells(serving, neighbours, nr)));
}

http::Reply handle_lock_cell(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    send_sequence(lock_cell_commands(read_cell_lock_request(request.body)));
    return http::reply_json(200, std::string(lock_cell_body));
}

http::Reply handle_unlock_cell(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    send_sequence(unlock_cell_commands());
    return http::reply_json(200, std::string(unlock_cell_body));
}

} // namespace radio

/*
 * Turns a /api/lock_cell body into three texts and builds the AT command lists for locking and
 * unlocking a cell. read_cell_lock_request reads technology, arfcn and pci through request_value,
 * and digits_only empties any arfcn or pci that holds a non-digit. lock_cell_commands then picks
 * the forcing mode from the technology and puts the texts into one forcing command, between the
 * radio-off, clearing, radio-on and data-drop steps.
 */
#include "radio/cell_lock.h"

#include "http/json_text.h"
#include "radio/power_cycle.h"

#include <algorithm>

namespace radio {
namespace {

std::string request_value(std::string_view body, std::string_view key)
{
    std::string value;
    // A missing key and a value over 31 bytes both give empty text, so the forcing command gets an
    // empty position instead of a cut value.
    if (http::json_get_raw_string(body, key, value, http::unlimited) != 0 ||
        value.size() > max_cell_lock_value_bytes)
        return {};
    return value;
}

// Only digits reach the forcing command.
std::string digits_only(std::string value)
{
    const bool digits =
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? value : std::string();
}

} // namespace

CellLockRequest read_cell_lock_request(std::string_view body)
{
    return {request_value(body, "technology"), digits_only(request_value(body, "arfcn")),
            digits_only(request_value(body, "pci"))};
}

std::string_view forcing_mode(std::string_view technology)
{
    // Matching is by substring, so "LTE/NR" or "5G SA" gives 16, while empty text or "LTE" gives
    // 12.
    for (const std::string_view nr : {"5G", "NR", "5g", "nr"})
        if (technology.find(nr) != std::string_view::npos)
            return "16";
    return "12";
}

std::vector<std::string> lock_cell_commands(const CellLockRequest& request)
{
    std::string force = "AT+SPFORCEFRQ=";
    force += forcing_mode(request.technology);
    // For example, technology "5G", arfcn "627264" and an empty pci give
    // "AT+SPFORCEFRQ=16,2,627264,".
    force += ",2," + request.arfcn + "," + request.pci;
    return {std::string(radio_off_command), "AT+SPFORCEFRQ=12,0", "AT+SPFORCEFRQ=16,0",
            std::move(force), std::string(radio_on_command), std::string(deactivate_data_command)};
}

std::vector<std::string> unlock_cell_commands()
{
    return {std::string(radio_off_command), "AT+SPFORCEFRQ=12,0", "AT+SPFORCEFRQ=16,0",
            std::string(radio_on_command), std::string(deactivate_data_command)};
}

} // namespace radio

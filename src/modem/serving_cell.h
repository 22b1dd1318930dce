// The serving cell as the telephony daemon's network monitor reports it, and what the dashboard
// and the radio pages read from it: the technology (NR or LTE) and the band.
//
// The reply is read through its printed form, the text `dbus-send --print-reply` shows for it,
// and the rules below work on that text. The daemon asks in-process and prints the reply itself
// (one round trip, no process), so the rules see exactly what they would see from dbus-send.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

namespace modem {

// The arguments of a reply, printed as dbus-send prints them (each at depth 1).
std::string print_reply_body(GVariant* body);

// GetServingCellInformation of "/ril_0", printed; nothing when the call failed.
std::optional<std::string> serving_cell_information();

// True when the printed reply names an NR serving cell ("nr" in quotes).
bool serving_cell_is_nr(std::string_view printed);

// Whether the serving cell is NR; LTE whenever the call fails.
bool serving_cell_nr();

struct ServingNetwork {
    std::string type = "N/A"; // "5G NR", "4G LTE" or "N/A"
    std::string band = "N/A"; // "N78" for NR, "B3" otherwise
};

// The technology and band of a printed reply. The band is the first positive number after the
// type word of the "Band" entry's variant ("variant int32 78" gives 78, never the 32).
ServingNetwork parse_serving_network(std::string_view printed);

// The dashboard's serving network: both "N/A" when the call failed.
ServingNetwork get_serving_network();

} // namespace modem

// The modem control endpoints: raw AT commands, the network mode, the SIM slot switch and
// airplane mode.
#pragma once

#include "http/request.h"

#include <array>
#include <string_view>

namespace modem {

inline constexpr std::size_t at_command_size = 256; // a command keeps at most 255 bytes
inline constexpr std::size_t mode_size = 32;
inline constexpr std::size_t slot_size = 16;

struct NetworkMode {
    std::string_view value; // the API's "mode"
    int preference;         // index into technology_preference_names
};
inline constexpr std::array<NetworkMode, 4> network_mode_values = {{
    {"lte_only", 5},
    {"nr_5g_only", 8},
    {"nr_5g_lte_auto", 9},
    {"nsa_only", 10},
}};

bool is_valid_network_mode(std::string_view mode);
bool is_valid_sim_slot(std::string_view slot);
int network_mode_to_preference(std::string_view mode); // -1 when not a mode

// An empty slot means the data card's modem. 0 or -1.
int set_network_mode(std::string_view mode, std::string_view slot);
int switch_sim_slot(std::string_view slot);
int set_airplane_mode(bool enabled);

http::Reply handle_at(const http::Request& request);
http::Reply handle_set_network(const http::Request& request);
http::Reply handle_switch(const http::Request& request);
http::Reply handle_airplane_mode(const http::Request& request);

} // namespace modem

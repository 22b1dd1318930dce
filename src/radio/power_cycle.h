// Band and cell changes take the radio down and up again around the change, then drop the data
// context so that it comes back on the new cell. The handler sends a sequence in order and waits
// command_pause after every command but the last.
#pragma once

#include <chrono>
#include <string_view>

namespace radio {

inline constexpr std::string_view radio_off_command = "AT+SFUN=5";
inline constexpr std::string_view radio_on_command = "AT+SFUN=4";
inline constexpr std::string_view deactivate_data_command = "AT+CGACT=0,1";

inline constexpr std::chrono::milliseconds command_pause{300};

} // namespace radio

// The AT command channel: every AT command of the daemon goes through modem_at_command, which
// serialises them, retries once when the modem is busy or the bus connection was lost, and keeps
// the reason of the last failure.
#pragma once

#include <string>
#include <string_view>

namespace modem {

inline constexpr int at_timeout_ms = 8000;
inline constexpr std::size_t modem_error_size = 512; // the reason keeps at most 511 bytes
inline constexpr std::size_t modem_path_size = 64;

// 0 and the answer, trimmed at both ends; -1 and the reason in modem_last_error().
int modem_at_command(std::string_view command, std::string& reply);

// The reason of the last failure; never cleared, only overwritten.
std::string modem_last_error();
void set_modem_error(std::string_view text);

// 0 when the channel is open afterwards; -1 (modem_last_error() says why).
int at_channel_open();
void at_channel_close();

// The modem the channel addresses: the data card at its last open, "/ril_0" before any.
std::string modem_path();

// One plain query on the current data card ("/ril_0" when none is known): no checks, no retry,
// no trimming, no error text. 0 and the answer as received, or -1.
int modem_at_query(std::string_view command, std::string& reply);
// The same on a modem path the caller already knows.
int modem_at_query_on(std::string_view path, std::string_view command, std::string& reply);

} // namespace modem

// The shared system-bus connection and the synchronous calls to the telephony daemon that are not
// AT commands: the data card, the technology preference, Online, and the signal strength.
#pragma once

#include "core/glib_ptr.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace modem {

inline constexpr std::string_view ofono_service = "org.ofono";
// Every caller of the property calls passes this time-out.
inline constexpr int ofono_timeout_ms = 10000;
inline constexpr int manager_timeout_ms = 5000;

inline constexpr std::string_view unknown = "unknown";
inline constexpr std::size_t data_card_path_size = 32; // the path keeps at most 31 bytes

// The values of the telephony daemon's TechnologyPreference, by the index the rest of the
// system names them with.
inline constexpr std::array<std::string_view, 11> technology_preference_names = {
    "WCDMA preferred",          "GSM only",       "WCDMA only",     "GSM/WCDMA auto",
    "LTE/GSM/WCDMA auto",       "LTE only",       "LTE/WCDMA auto", "NR 5G/LTE/GSM/WCDMA auto",
    "NR 5G only",               "NR 5G/LTE auto", "NSA only",
};

// A connection of our own to the system bus (not GIO's shared singleton), with exit-on-close off:
// losing the bus must not end the daemon, and a later open must really connect anew.
core::GPtr<GDBusConnection> open_system_bus(core::GPtr<GError>& error);

// True when a failed call failed because the connection is gone.
bool is_connection_lost(const GError* error, GDBusConnection* connection);

// --- the shared connection ---
bool bus_is_connected();     // held and open; drops a closed one
bool bus_ensure_connected(); // connects anew when not connected
bool bus_connect();          // the start-up connect
void bus_disconnect();
GDBusConnection* system_bus(); // borrowed; null while not connected

// --- calls ---
// The data card's object path; nothing on failure, without a bus (no reconnect here), or when the
// reply path is empty.
std::optional<std::string> ofono_get_data_card();
bool ofono_set_data_card(std::string_view path);
// 0 and the text (at most size-1 bytes) in out; -1 on any failure (out untouched).
int ofono_get_technology_preference(std::string_view path, std::string& out, std::size_t size,
                                    int timeout_ms);
// 0; -1 no path or no bus; -2 index outside the table; -4 the call failed.
int ofono_set_technology_preference(std::string_view path, int index, int timeout_ms);
// 0; -1 no path or no bus; -3 the call failed.
int ofono_set_online(std::string_view path, bool online, int timeout_ms);
// 0 when "Strength" was found: strength 0..255 and dbm = 113 - 2 * strength (printed after a
// minus sign); -1 no path, no bus or no "Strength"; -3 the call failed.
int ofono_get_signal_strength(std::string_view path, int* strength, int* dbm, int timeout_ms);

struct DataCard {
    std::string slot{unknown}; // "slot1", "slot2" or "unknown"
    std::string path{unknown}; // "/ril_0", "/ril_1", another path (cut to 31 bytes) or "unknown"
};
// 0 when the telephony daemon named a data card, else -1 (both "unknown").
int get_data_card_slot(DataCard& card);

// The slot of a modem path and back: "slot1" is "/ril_0", "slot2" is "/ril_1".
std::optional<std::string_view> slot_modem_path(std::string_view slot);

} // namespace modem

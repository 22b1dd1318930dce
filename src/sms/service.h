// The SMS service: receives every message the telephony daemon announces, stores and forwards
// it; sends messages; keeps its subscription alive while the telephony daemon and the bus come
// and go; switches the modem's new-message routing (the receive fix).
#pragma once

#include <string>
#include <string_view>

namespace sms {

inline constexpr int send_timeout_ms = 15000;
inline constexpr std::size_t max_sender_bytes = 63;

// 0 when the service runs. The database path is kept for every later run of sqlite3.
int sms_service_start(std::string_view db_path);
void sms_service_stop();
// Called every 30 seconds: reconnects a lost bus, renews the watch and the subscription.
void sms_health_check();

// 0 and the message object's path when the telephony daemon accepted the message (it is then
// recorded in the sent box), else -1.
int sms_send(std::string_view recipient, std::string_view content, std::string& path);

// Switches the receive fix on or off at the modem, then stores the flag. 0 or -1.
int set_receive_fix(bool on);

} // namespace sms

// The JSON arrays that list the inbox and the sent box. Each is one complete array, as long as
// its records need; every text goes through http::json_escape, so it is valid JSON and UTF-8.
#pragma once

#include "store/records.h"

#include <span>
#include <string>

namespace sms {

// Arrival time in the inbox list: local time without a zone.
inline constexpr const char* list_time_format = "%Y-%m-%dT%H:%M:%S";

// [{"id":1,"sender":"…","content":"…","timestamp":"2024-05-01T08:30:00","read":false},…]
std::string received_list_json(std::span<const store::ReceivedSms> messages);

// [{"id":1,"recipient":"…","content":"…","timestamp":1714552200,"status":"sent"},…]
std::string sent_list_json(std::span<const store::SentSms> messages);

} // namespace sms

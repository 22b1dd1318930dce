// The inbox and the sent box: insert with the trim to the limit in force, list newest first,
// delete by row id.
#pragma once

#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

// 0 when the row was inserted (the box is then trimmed), else -1.
int store_received_sms(std::string_view sender, std::string_view content, std::int64_t timestamp);
int store_sent_sms(std::string_view recipient, std::string_view content, std::int64_t timestamp);

// At most `capacity` messages, newest first; empty when the box cannot be read.
std::vector<ReceivedSms> list_received_sms(int capacity);
std::vector<SentSms> list_sent_sms(int capacity);

int delete_received_sms(int id);
int delete_sent_sms(int id);

} // namespace store

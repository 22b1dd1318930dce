// Reading the rows of list_received_sql / list_sent_sql back into records.
#pragma once

#include "store/records.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace store {

// The records of the output, newest first as printed, at most `capacity` of them. Rows that do
// not hold five complete fields are skipped; texts are cut to their record caps.
std::vector<ReceivedSms> read_received_rows(std::string_view output, std::size_t capacity);
std::vector<SentSms> read_sent_rows(std::string_view output, std::size_t capacity);

} // namespace store

// The statements and queries of the message store, each one SQL text for sqlite3. Every outside
// text in them goes through sql_quote. Inserting is two runs: the insert, then the trim of its
// box to the limit in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Status written for every sent message.
inline constexpr std::string_view sent_status = "sent";

// The content as it goes into a statement: quoted, and cut once the quoted copy holds 1022 bytes
// or more (at most 1023 when a doubled quote ends it). The cut counts bytes only.
std::string quoted_content(std::string_view content);

// INSERT of a received message with is_read 0. The sender is cut to its 63 bytes.
std::string insert_received_sql(std::string_view sender, std::string_view content,
                                std::int64_t timestamp);

// INSERT of a sent message with the status "sent". The recipient is cut to its 63 bytes.
std::string insert_sent_sql(std::string_view recipient, std::string_view content,
                            std::int64_t timestamp);

// DELETE of every row but the max_count (max_sent_count) ones with the highest ids.
std::string trim_received_sql(int max_count);
std::string trim_sent_sql(int max_sent_count);

// SELECT of at most `limit` (above 0) rows, newest first, for read_received_rows /
// read_sent_rows. The rows do not depend on sqlite3's separator option.
std::string list_received_sql(int limit);
std::string list_sent_sql(int limit);

// Capture size (terminator included) that holds `limit` list rows of either box whole.
std::size_t list_capture_size(int limit);

// DELETE of one row by its id; an id that does not exist is no failure.
std::string delete_received_sql(int id);
std::string delete_sent_sql(int id);

} // namespace store

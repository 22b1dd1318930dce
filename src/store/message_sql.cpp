/*
 * Builds the SQL text for inserting, trimming, listing and deleting messages in the sms and
 * sent_sms tables. Both inserts go through insert_sql, which cuts the address to max_address_bytes
 * and quotes the content under the quoted_content cap. The list queries join each column with '|'
 * and hex-encode the texts, and list_capture_size sizes the capture from the longest such row.
 */
#include "store/message_sql.h"

#include "store/records.h"
#include "store/sql_text.h"

#include <algorithm>

namespace store {
namespace {

// The longest row a list query prints: id, hex of address, content and status, timestamp, the
// five '|' and the line feed.
constexpr std::size_t list_row_bytes =
    11 + 2 * max_address_bytes + 2 * max_content_bytes + 20 + 2 * max_status_bytes + 5 + 1;

// Writes head, the quoted address and content, and the timestamp; tail supplies the last column
// and closes the VALUES list and the statement.
std::string insert_sql(std::string_view head, std::string_view address, std::string_view content,
                       std::int64_t timestamp, std::string_view tail)
{
    std::string sql(head);
    sql += '\'';
    // Cutting before quoting means a doubled quote is never split at the cap, though the quoted
    // copy can exceed 63 bytes.
    sql += sql_quote(address.substr(0, std::min(address.size(), max_address_bytes)));
    sql += "', '";
    sql += quoted_content(content);
    sql += "', ";
    sql += std::to_string(timestamp);
    sql += tail;
    return sql;
}

} // namespace

std::string quoted_content(std::string_view content)
{
    return sql_quote(content, quoted_content_size);
}

std::string insert_received_sql(std::string_view sender, std::string_view content,
                                std::int64_t timestamp)
{
    return insert_sql("INSERT INTO sms (sender, content, timestamp, is_read) VALUES (", sender,
                      content, timestamp, ", 0);");
}

std::string insert_sent_sql(std::string_view recipient, std::string_view content,
                            std::int64_t timestamp)
{
    return insert_sql("INSERT INTO sent_sms (recipient, content, timestamp, status) VALUES (",
                      recipient, content, timestamp,
                      ", '" + std::string(sent_status) + "');");
}

std::string trim_received_sql(int max_count)
{
    // Keeps the rows with the highest ids; under AUTOINCREMENT ids only grow, so these are the
    // newest ones.
    return "DELETE FROM sms WHERE id NOT IN (SELECT id FROM sms ORDER BY id DESC LIMIT " +
           std::to_string(max_count) + ");";
}

std::string trim_sent_sql(int max_sent_count)
{
    return "DELETE FROM sent_sms WHERE id NOT IN (SELECT id FROM sent_sms ORDER BY id DESC "
           "LIMIT " +
           std::to_string(max_sent_count) + ");";
}

std::string list_received_sql(int limit)
{
    // The trailing '|' is what lets split_row tell a complete row from one cut by the capture.
    return "SELECT id || '|' || hex(sender) || '|' || hex(content) || '|' || timestamp || '|' || "
           "is_read || '|' FROM sms ORDER BY id DESC LIMIT " +
           std::to_string(limit) + ";";
}

std::string list_sent_sql(int limit)
{
    return "SELECT id || '|' || hex(recipient) || '|' || hex(content) || '|' || timestamp || '|' "
           "|| hex(status) || '|' FROM sent_sms ORDER BY id DESC LIMIT " +
           std::to_string(limit) + ";";
}

std::size_t list_capture_size(int limit)
{
    // Worked number: list_row_bytes is 11 + 126 + 2046 + 20 + 62 + 5 + 1 = 2271, so limit 10 gives
    // 22711; a negative limit counts as 0 and gives 1.
    return static_cast<std::size_t>(std::max(limit, 0)) * list_row_bytes + 1;
}

std::string delete_received_sql(int id)
{
    return "DELETE FROM sms WHERE id = " + std::to_string(id) + ";";
}

std::string delete_sent_sql(int id)
{
    return "DELETE FROM sent_sms WHERE id = " + std::to_string(id) + ";";
}

} // namespace store

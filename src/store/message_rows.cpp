/*
 * Parses the '|'-joined, hex-encoded rows printed by the list queries into ReceivedSms and SentSms
 * records. Both readers share read_rows, which walks the non-empty output lines, asks split_row
 * for the first five fields and hands them to a per-box lambda. The lambda decodes the hex texts
 * with their record caps and reads the numbers with leading_int32 or leading_int64.
 */
#include "store/message_rows.h"

#include "store/sql_rows.h"
#include "store/sql_text.h"

namespace store {
namespace {

constexpr std::size_t list_fields = 5;

// Calls fill(fields) for each complete row until `capacity` records are made.
template <typename Record, typename Fill>
std::vector<Record> read_rows(std::string_view output, std::size_t capacity, Fill fill)
{
    std::vector<Record> records;
    for (const std::string_view line : output_lines(output)) {
        // Checked before parsing, so rows beyond capacity are never decoded, even when the output
        // holds more.
        if (records.size() >= capacity)
            break;
        // A last line cut short by the capture lacks its closing '|' and is skipped here, not read
        // half.
        if (const auto fields = split_row(line, list_fields))
            records.push_back(fill(*fields));
    }
    return records;
}

} // namespace

std::vector<ReceivedSms> read_received_rows(std::string_view output, std::size_t capacity)
{
    return read_rows<ReceivedSms>(output, capacity, [](const auto& f) {
        ReceivedSms r;
        r.id = leading_int32(f[0]);
        r.sender = hex_decode(f[1], max_address_bytes);
        r.content = hex_decode(f[2], max_content_bytes);
        r.timestamp = leading_int64(f[3]);
        r.is_read = leading_int32(f[4]);
        return r;
    });
}

std::vector<SentSms> read_sent_rows(std::string_view output, std::size_t capacity)
{
    return read_rows<SentSms>(output, capacity, [](const auto& f) {
        SentSms r;
        r.id = leading_int32(f[0]);
        r.recipient = hex_decode(f[1], max_address_bytes);
        r.content = hex_decode(f[2], max_content_bytes);
        r.timestamp = leading_int64(f[3]);
        r.status = hex_decode(f[4], max_status_bytes);
        return r;
    });
}

} // namespace store

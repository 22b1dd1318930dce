// What sqlite3 prints back, read into records: lines, '|'-ended fields, leading numbers (checked
// against strtoll, whose rules they follow), hex columns; and the escaping of stored texts, which
// must read back as the text that was stored.
//
// Input: one byte for the record capacity and buffer size, then the text.
#include "support.h"

#include "store/message_rows.h"
#include "store/records.h"
#include "store/sql_rows.h"
#include "store/sql_text.h"

#include <cstdlib>
#include <string>

namespace {

// Single quotes back to one each, as SQL reads a quoted literal.
std::string unquoted(std::string_view quoted)
{
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        out += quoted[i];
        if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'')
            ++i;
    }
    return out;
}

void check_rows(std::string_view output, std::size_t capacity)
{
    for (const std::string_view line : store::output_lines(output)) {
        FUZZ_CHECK(!line.empty() && line.find('\n') == std::string_view::npos);
        FUZZ_CHECK(fuzz::lies_within(line, output));
        if (const auto fields = store::split_row(line, 3)) {
            FUZZ_CHECK(fields->size() == 3);
            for (const std::string_view field : *fields)
                FUZZ_CHECK(field.find('|') == std::string_view::npos);
        }
    }
    const auto received = store::read_received_rows(output, capacity);
    FUZZ_CHECK(received.size() <= capacity);
    for (const store::ReceivedSms& sms : received) {
        FUZZ_CHECK(sms.sender.size() <= store::max_address_bytes);
        FUZZ_CHECK(sms.content.size() <= store::max_content_bytes);
    }
    const auto sent = store::read_sent_rows(output, capacity);
    FUZZ_CHECK(sent.size() <= capacity);
    for (const store::SentSms& sms : sent) {
        FUZZ_CHECK(sms.recipient.size() <= store::max_address_bytes);
        FUZZ_CHECK(sms.content.size() <= store::max_content_bytes);
        FUZZ_CHECK(sms.status.size() <= store::max_status_bytes);
    }
}

void check_numbers(std::string_view text)
{
    const std::string terminated(text.substr(0, text.find('\0')));
    const long long expected = std::strtoll(terminated.c_str(), nullptr, 10);
    FUZZ_CHECK(store::leading_int64(terminated) == expected);
    const std::int32_t narrow = store::leading_int32(terminated);
    FUZZ_CHECK(expected > INT32_MAX ? narrow == INT32_MAX
               : expected < INT32_MIN ? narrow == INT32_MIN
                                      : narrow == expected);
}

void check_texts(std::string_view text, std::size_t size)
{
    const std::string_view terminated = text.substr(0, text.find('\0'));

    FUZZ_CHECK(store::hex_decode(store::hex_encode(text)) == text);
    FUZZ_CHECK(store::hex_decode(text, size).size() <= size);

    FUZZ_CHECK(unquoted(store::sql_quote(text)) == terminated);
    FUZZ_CHECK(store::sql_quote(text, size).size() + 1 <= std::max<std::size_t>(size, 1));

    FUZZ_CHECK(store::unescape_stored_text(unquoted(store::escape_stored_text(text))) == terminated);
    FUZZ_CHECK(store::escape_stored_text(text, size).size() + 1 <= std::max<std::size_t>(size, 1));
    (void)store::unescape_stored_text(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::size_t number = input.byte();
    const std::string_view text = input.rest();

    check_rows(text, number);
    check_numbers(text);
    check_texts(text, number);
    return 0;
}

/*
 * Builds the inbox and sent-box JSON arrays by hand. json_array writes each record's opening brace
 * and id, then hands the output string to a per-list lambda that appends the remaining fields,
 * each with a leading comma, before closing the brace.
 */
#include "sms/message_json.h"

#include "http/json_text.h"
#include "store/local_time.h"

namespace sms {
namespace {

// Appends ,"key":"text" with only the text escaped; the key goes in raw, so the callers here pass
// plain literal keys.
void add_string(std::string& out, std::string_view key, std::string_view text)
{
    out += ",\"";
    out += key;
    out += "\":\"";
    out += http::json_escape(text);
    out += '"';
}

template <typename Record, typename Entry>
std::string json_array(std::span<const Record> records, Entry entry)
{
    std::string out = "[";
    for (const Record& r : records) {
        // out holds just "[" until the first record is written, so a size above 1 means a comma is
        // due; an empty span yields "[]".
        if (out.size() > 1)
            out += ',';
        out += "{\"id\":";
        out += std::to_string(r.id);
        entry(out, r);
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace

std::string received_list_json(std::span<const store::ReceivedSms> messages)
{
    return json_array(messages, [](std::string& out, const store::ReceivedSms& m) {
        add_string(out, "sender", m.sender);
        add_string(out, "content", m.content);
        add_string(out, "timestamp", store::local_time_text(m.timestamp, list_time_format));
        out += ",\"read\":";
        out += m.is_read != 0 ? "true" : "false";
    });
}

std::string sent_list_json(std::span<const store::SentSms> messages)
{
    return json_array(messages, [](std::string& out, const store::SentSms& m) {
        add_string(out, "recipient", m.recipient);
        add_string(out, "content", m.content);
        out += ",\"timestamp\":";
        out += std::to_string(m.timestamp);
        add_string(out, "status", m.status);
    });
}

} // namespace sms

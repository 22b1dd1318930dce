// The records of the message store and the web-hook settings, with the byte caps of their texts.
// A text longer than its cap is cut at that many bytes wherever a record is filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace store {

inline constexpr std::size_t max_address_bytes = 63;  // sender, recipient
inline constexpr std::size_t max_content_bytes = 1023; // message text
inline constexpr std::size_t max_status_bytes = 31;

inline constexpr std::size_t max_platform_bytes = 31;
inline constexpr std::size_t max_url_bytes = 511;
inline constexpr std::size_t max_body_bytes = 2047;
inline constexpr std::size_t max_headers_bytes = 511;

// One received message (table sms).
struct ReceivedSms {
    std::int32_t id = 0;
    std::string sender;
    std::string content;
    std::int64_t timestamp = 0; // seconds since the epoch
    std::int32_t is_read = 0;
};

// One sent message (table sent_sms).
struct SentSms {
    std::int32_t id = 0;
    std::string recipient;
    std::string content;
    std::int64_t timestamp = 0;
    std::string status;
};

// The web-hook settings (row 1 of webhook_config).
struct WebhookSettings {
    std::int32_t enabled = 0; // 0 off, anything else on
    std::string platform;     // name of the receiving service, only stored and reported
    std::string url;
    std::string body;    // template with the placeholders #{sender}, #{content}, #{time}
    std::string headers; // extra request headers, one "Name: value" per line

    bool operator==(const WebhookSettings&) const = default;
};

} // namespace store

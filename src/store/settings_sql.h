// The statements and queries of the settings tables (sms_config, webhook_config, config), and
// the readers of what the queries print. Texts read back travel hex-encoded.
#pragma once

#include "store/records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace store {

inline constexpr int default_max_count = 50;
inline constexpr int min_max_count = 10;
inline constexpr int max_max_count = 150;
inline constexpr int default_max_sent_count = 10;
inline constexpr int min_max_sent_count = 1;
inline constexpr int max_max_sent_count = 50;

inline constexpr std::string_view default_platform = "pushplus";

struct SmsLimits {
    int max_count = default_max_count;
    int max_sent_count = default_max_sent_count;
};

// --- message limits and the receive-fix flag (row 1 of sms_config)

inline constexpr std::string_view sms_limits_query =
    "SELECT max_count || '|' || max_sent_count || '|' FROM sms_config WHERE id = 1;";

// `current` with each limit the output holds above 0 put in; `current` as it is when the output
// is empty (failed run, no row) or holds no '|'.
SmsLimits read_sms_limits(std::string_view output, SmsLimits current);

inline constexpr std::string_view receive_fix_query =
    "SELECT sms_fix_enabled FROM sms_config WHERE id = 1;";

// The stored flag: 0 when the output is empty (failed run, no row), else its decimal value.
int read_receive_fix(std::string_view output);

// Writes row 1 of sms_config whole: both limits and the flag (1 when non-zero, else 0).
std::string write_sms_config_sql(SmsLimits limits, int receive_fix);

// --- web-hook settings (row 1 of webhook_config)

inline constexpr std::string_view webhook_query =
    "SELECT enabled || '|' || hex(platform) || '|' || hex(url) || '|' || hex(body) || '|' || "
    "hex(headers) || '|' FROM webhook_config WHERE id = 1;";

// Capture size (terminator included) that holds the web-hook row whole.
inline constexpr std::size_t webhook_capture_size =
    11 + 2 * (max_platform_bytes + 2 * (max_url_bytes + max_body_bytes + max_headers_bytes)) +
    5 + 2;

// The settings a webhook_query output holds. Empty output (failed run, no row): disabled with
// platform "pushplus". A row without five complete fields: all empty. Texts are cut to their caps.
WebhookSettings read_webhook_row(std::string_view output);

// Writes row 1 of webhook_config: url, body and headers in their stored form, platform quoted.
// Each text is first cut to its cap, so what is stored always reads back exactly.
std::string save_webhook_sql(const WebhookSettings& settings);

// --- key/value settings (table config)

// SELECT of the value stored for the key, hex-encoded.
std::string config_get_sql(std::string_view key);

// The value a config_get_sql output holds; nullopt when the output is empty (failed run, no
// row, or an empty value).
std::optional<std::string> read_config_value(std::string_view output);

// Stores the value for the key, replacing any earlier one.
std::string config_set_sql(std::string_view key, std::string_view value);

} // namespace store

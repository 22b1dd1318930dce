/*
 * Builds the SQL for the settings tables and parses what their queries print. Web-hook texts are
 * written in escape_stored_text form and read back hex-encoded, then decoded, unescaped and cut to
 * their caps; config values are written through sql_quote and also read back hex-encoded.
 */
#include "store/settings_sql.h"

#include "store/sql_rows.h"
#include "store/sql_text.h"

namespace store {
namespace {

constexpr std::size_t webhook_fields = 5;

// The whole text when it holds no line feed.
std::string_view cut_at_line_feed(std::string_view text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

SmsLimits read_sms_limits(std::string_view output, SmsLimits current)
{
    // For output "50|10|" the first number ends at the '|'; the second is read from after it, and
    // leading_int32 stops at its own '|'.
    const std::size_t bar = output.find('|');
    if (bar == std::string_view::npos)
        return current;
    const std::int32_t count = leading_int32(output.substr(0, bar));
    const std::int32_t sent = leading_int32(output.substr(bar + 1));
    if (count > 0)
        current.max_count = count;
    if (sent > 0)
        current.max_sent_count = sent;
    return current;
}

int read_receive_fix(std::string_view output)
{
    return output.empty() ? 0 : leading_int32(output);
}

std::string write_sms_config_sql(SmsLimits limits, int receive_fix)
{
    return "INSERT OR REPLACE INTO sms_config (id, max_count, max_sent_count, sms_fix_enabled) "
           "VALUES (1, " +
           std::to_string(limits.max_count) + ", " + std::to_string(limits.max_sent_count) +
           ", " + (receive_fix != 0 ? "1" : "0") + ");";
}

WebhookSettings read_webhook_row(std::string_view output)
{
    WebhookSettings settings;
    const auto lines = output_lines(output);
    // No line at all: no row or a failed run, which gets the default platform.
    if (lines.empty()) {
        settings.platform = default_platform;
        return settings;
    }
    const auto fields = split_row(lines.front(), webhook_fields);
    // A row without five '|'-ended fields returns the defaults with an empty platform, unlike the
    // no-row case.
    if (!fields)
        return settings;
    const auto& f = *fields;
    settings.enabled = leading_int32(f[0]);
    settings.platform = hex_decode(f[1], max_platform_bytes);
    // The caps hold for the texts themselves, so they apply once the stored form is undone.
    settings.url = first_bytes(unescape_stored_text(hex_decode(f[2])), max_url_bytes);
    settings.body = first_bytes(unescape_stored_text(hex_decode(f[3])), max_body_bytes);
    // Headers alone are cut at their first raw line feed before unescaping, so escaped \n
    // sequences still become line breaks afterwards.
    settings.headers = first_bytes(
        unescape_stored_text(cut_at_line_feed(hex_decode(f[4]))), max_headers_bytes);
    return settings;
}

std::string save_webhook_sql(const WebhookSettings& s)
{
    std::string sql =
        "INSERT OR REPLACE INTO webhook_config (id, enabled, platform, url, body, headers) "
        "VALUES (1, ";
    sql += std::to_string(s.enabled);
    sql += ", '";
    // The platform is only quoted, not escaped, because it is read back with hex_decode alone and
    // no unescaping.
    sql += sql_quote(first_bytes(s.platform, max_platform_bytes));
    sql += "', '";
    sql += escape_stored_text(first_bytes(s.url, max_url_bytes));
    sql += "', '";
    sql += escape_stored_text(first_bytes(s.body, max_body_bytes));
    sql += "', '";
    sql += escape_stored_text(first_bytes(s.headers, max_headers_bytes));
    sql += "');";
    return sql;
}

std::string config_get_sql(std::string_view key)
{
    return "SELECT hex(value) FROM config WHERE key='" + sql_quote(key) + "';";
}

std::optional<std::string> read_config_value(std::string_view output)
{
    const auto lines = output_lines(output);
    if (lines.empty())
        return std::nullopt;
    // hex() of an empty value prints an empty line, which output_lines drops; that is why an empty
    // value reads as nullopt.
    return hex_decode(lines.front());
}

std::string config_set_sql(std::string_view key, std::string_view value)
{
    return "INSERT OR REPLACE INTO config (key, value) VALUES ('" + sql_quote(key) + "', '" +
           sql_quote(value) + "');";
}

} // namespace store

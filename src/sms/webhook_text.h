// The texts of a web-hook POST: the body filled from its template, the extra header lines, and
// the curl argument vector. curl reads the body from its standard input.
#pragma once

#include "core/run_command.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

inline constexpr std::string_view sender_placeholder = "#{sender}";
inline constexpr std::string_view content_placeholder = "#{content}";
inline constexpr std::string_view time_placeholder = "#{time}";

// How #{time} shows the arrival time (local time).
inline constexpr const char* webhook_time_format = "%Y-%m-%d %H:%M:%S";

// The filled body is cut at this many bytes.
inline constexpr std::size_t max_filled_body_bytes = 4095;

inline constexpr std::string_view default_content_type = "Content-Type: application/json";

// The message a test notification forwards.
inline constexpr std::string_view test_sender = "+8613800138000";
inline constexpr std::string_view test_content = "这是一条测试短信";

// curl arguments besides the header pairs: -s, -X POST, --url <url>, -d @-.
inline constexpr std::size_t fixed_curl_arguments = 7;
// "-H" pairs that still reach curl (default content type included); later lines are left out.
inline constexpr std::size_t max_header_pairs =
    (core::max_command_arguments - fixed_curl_arguments) / 2;

struct TemplateValues {
    std::string_view sender;
    std::string_view content;
    std::string_view time; // already formatted with webhook_time_format
};

// The template with each placeholder replaced by its value. Values go in as they are (no JSON
// escaping) and are never scanned again, so a value holding a placeholder stays literal. Cut at
// max_filled_body_bytes.
std::string fill_template(std::string_view body_template, const TemplateValues& values);

// The extra headers of a headers text: one per line (lines split at line feeds), leading spaces
// and carriage returns skipped, each line cut at its first carriage return, and only lines that
// then hold a colon kept. A line beginning with '@' (curl would read headers from that file) is
// left out.
std::vector<std::string> parse_header_lines(std::string_view headers);

// True when no header line contains "Content-Type" (exact case, anywhere in the line).
bool needs_default_content_type(const std::vector<std::string>& header_lines);

// curl, -s, -X POST, --url <url>, -H with the default content type when needed (ahead of the
// others), -H with each header line, -d @- (body from standard input, line breaks dropped by
// curl). At most max_header_pairs -H pairs. nullopt when the url is empty or begins with '@'
// (which curl would read as a file of URLs).
std::optional<std::vector<std::string>> curl_arguments(std::string_view url,
                                                       std::vector<std::string> header_lines);

} // namespace sms

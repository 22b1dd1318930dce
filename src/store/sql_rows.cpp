/*
 * Splits captured sqlite3 output into rows and fields and reads numbers and prefixes from them.
 * output_lines and split_row return views into the caller's output, so that output must outlive
 * their results. leading_int64 saturates at the limits, and leading_int32 clamps its result into
 * 32 bits.
 */
#include "store/sql_rows.h"

#include <algorithm>
#include <limits>

namespace store {

std::vector<std::string_view> output_lines(std::string_view output)
{
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        // Empty lines, such as the one after a final line feed or one printed for an empty value,
        // are skipped.
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        output.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::vector<std::string_view>> split_row(std::string_view row, std::size_t count)
{
    std::vector<std::string_view> fields;
    fields.reserve(count);
    // Example: "3|AB|x|" with count 2 gives "3" and "AB" and ignores "x|"; "3|AB" with count 2
    // gives nullopt.
    while (fields.size() < count) {
        const std::size_t bar = row.find('|');
        if (bar == std::string_view::npos)
            return std::nullopt;
        fields.push_back(row.substr(0, bar));
        row.remove_prefix(bar + 1);
    }
    return fields;
}

std::int64_t leading_int64(std::string_view text)
{
    std::size_t i = 0;
    // Skips spaces and the control bytes from tab through carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0; // kept negative when the sign is, so the minimum is reachable
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Each step checks before multiplying, and once at a limit the value stays there for
        // further digits. Built negative, "-9223372036854775808" ends exactly at the minimum.
        if (negative)
            value = value < (std::numeric_limits<std::int64_t>::min() + digit) / 10
                        ? std::numeric_limits<std::int64_t>::min()
                        : value * 10 - digit;
        else
            value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

std::int32_t leading_int32(std::string_view text)
{
    // Values past 32 bits are clamped: "3000000000" becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        leading_int64(text), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

std::string first_bytes(std::string_view text, std::size_t max_bytes)
{
    return std::string(text.substr(0, std::min(text.size(), max_bytes)));
}

} // namespace store

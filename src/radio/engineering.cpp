#include "radio/engineering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace radio {
namespace {

// An item's text cut into fields the way strtok cuts at commas: runs of commas are one separator,
// so no field is empty; leading spaces are skipped and each field keeps at most 31 bytes.
std::vector<std::string> split_fields(std::string_view item)
{
    std::vector<std::string> fields;
    std::size_t p = 0;
    while (fields.size() < max_engineering_fields) {
        p = item.find_first_not_of(',', p);
        if (p == std::string_view::npos)
            break;
        std::size_t end = item.find(',', p);
        if (end == std::string_view::npos)
            end = item.size();
        std::string_view field = item.substr(p, end - p);
        field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
        fields.emplace_back(field.substr(0, max_engineering_field_bytes));
        p = end;
    }
    return fields;
}

} // namespace

const std::string& EngineeringReply::field(std::size_t item, std::size_t field) const
{
    static const std::string empty;
    if (item >= items.size() || field >= items[item].size())
        return empty;
    return items[item][field];
}

EngineeringReply parse_engineering_reply(std::string_view reply)
{
    EngineeringReply result;
    std::string_view text = reply.substr(0, reply.find('\0'));
    text = text.substr(0, text.find("OK"));

    std::string joined; // the line breaks taken out, the pieces joined directly
    joined.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            joined += c;

    std::string current;
    const auto store = [&] {
        if (!current.empty())
            result.items.push_back(split_fields(current));
        current.clear();
    };
    for (std::size_t i = 0; i < joined.size() && result.items.size() < max_engineering_items; ++i) {
        const char c = joined[i];
        if (c != '-' || (i > 0 && joined[i - 1] == ',')) {
            current += c;
            continue;
        }
        store();
        if (i + 1 < joined.size() && joined[i + 1] == '-') {
            current = "-"; // the second dash is the minus sign of the next item's first value
            ++i;
        }
    }
    if (result.items.size() < max_engineering_items)
        store();
    return result;
}

std::int32_t engineering_integer(std::string_view field)
{
    const std::string text(field);
    // strtoll, not strtol: the same 64-bit reading before the narrowing on 32-bit devices too.
    return static_cast<std::int32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

double engineering_measurement(std::string_view field)
{
    const std::string text(field);
    const double value = std::strtod(text.c_str(), nullptr);
    // "nan", "inf" or an overflow would print as a word that no JSON reader accepts.
    return std::isfinite(value) ? value / 100.0 : 0.0;
}

} // namespace radio

// The modem's engineering-mode replies: one splitter that turns a reply into items of fields, and
// the two ways a field is read as a number. Pure text work; the commands are sent elsewhere.
//
// The modem separates items with a dash and fields with commas. A dash right after a comma is
// the minus sign of a number; two dashes in a row are a separator followed by the minus sign of
// the next item's first value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

inline constexpr std::size_t max_engineering_items = 64;
inline constexpr std::size_t max_engineering_fields = 16;
inline constexpr std::size_t max_engineering_field_bytes = 31;

// The items of one reply, in order: at most 64 items of at most 16 fields of at most 31 bytes.
struct EngineeringReply {
    std::vector<std::vector<std::string>> items;

    // Field `field` of item `item`; empty when the reply did not fill it.
    const std::string& field(std::size_t item, std::size_t field) const;
    // "The value of item k": field 0 of item k.
    const std::string& value(std::size_t item) const { return field(item, 0); }
};

// Splits a reply: the text ends at a NUL byte and at its first "OK", carriage returns and line
// feeds are removed, then items are cut at dashes and fields at runs of commas (empty fields
// never appear), leading spaces of a field skipped.
EngineeringReply parse_engineering_reply(std::string_view reply);

// A field read with strtol rules (base 10, leading white space and a sign allowed, stops at the
// first non-digit) and narrowed to 32 bits; an empty or unreadable field gives 0.
std::int32_t engineering_integer(std::string_view field);

// A measurement: the field read with strtod rules and divided by 100; an empty or unreadable
// field, and one that reads as infinite or not-a-number, gives 0.
double engineering_measurement(std::string_view field);

} // namespace radio

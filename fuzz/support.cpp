/*
 * Carries the shared helpers behind every fuzz target. Input keeps one view of the unread bytes
 * that only ever shrinks from the front, so a target must call byte, part and rest in the order
 * its input layout lists them. valid_utf8 walks the text one encoded sequence at a time and stops
 * at the first bad byte. valid_json hands the whole text to nlohmann's accept, and fail reports a
 * broken FUZZ_CHECK and ends the process.
 */
#include "support.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

std::uint8_t Input::byte()
{
    // Running out gives 0 rather than a failure, so a target can read its flag or size byte from
    // any input, even an empty one.
    if (rest_.empty())
        return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
}

std::string_view Input::part()
{
    const std::size_t end = rest_.find(part_separator);
    const std::string_view text = rest_.substr(0, end);
    // With no separator left, end is npos and end + 1 would wrap to 0, so the whole rest is taken
    // instead. For example, "ab\x1fcd" gives "ab" and leaves "cd".
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return text;
}

bool valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        // The lead byte narrows this range below. Only the second byte can show an overlong form,
        // a surrogate or a value past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            if (c == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        } else {
            return false;
        }
        // Example: a 0xE2 lead with only two bytes left needs three, so the text is rejected here
        // before any index past the end is read.
        if (text.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool valid_json(std::string_view text)
{
    return nlohmann::json::accept(text.begin(), text.end());
}

void fail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, condition);
    // abort skips the normal stdio cleanup, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz

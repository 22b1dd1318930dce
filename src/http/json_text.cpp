/*
 * Escapes text for JSON strings and picks string fields out of a body by scanning plain text. Both
 * getters cut the body at its first NUL. They then take the first place where the quoted key
 * appears anywhere, so a key-like text inside another value also matches. `size` always counts a
 * terminator, so every result holds at most size-1 bytes. The escaper and the decoding getter both
 * stop at a whole unit and never emit part of one.
 */
#include "http/json_text.h"

namespace http {
namespace {

// Length of the valid UTF-8 sequence that starts s[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t len;
    // The narrowed second-byte ranges reject overlong forms (after E0 or F0), UTF-16 surrogates
    // (after ED) and code points above U+10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the text counts as invalid, so each of its bytes becomes
    // U+FFFD.
    if (i + len > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
}

// The body as the terminated copy the scans work on: it ends at the first NUL byte.
std::string_view terminated(std::string_view body)
{
    const std::size_t nul = body.find('\0');
    return nul == std::string_view::npos ? body : body.substr(0, nul);
}

std::string quoted_key(std::string_view key)
{
    std::string pattern;
    pattern.reserve(key.size() + 2);
    pattern += '"';
    pattern += key;
    pattern += '"';
    return pattern;
}

} // namespace

std::string json_escape(std::string_view source, std::size_t size)
{
    std::string out;
    if (size == 0)
        return out;
    const std::size_t room = size - 1;
    std::size_t i = 0;
    while (i < source.size()) {
        if (i > 0 && size >= 2 && out.size() >= size - 2)
            break;
        const unsigned char c = static_cast<unsigned char>(source[i]);
        std::string_view piece;
        std::size_t consumed = 1;
        char pair[2] = {'\\', 0};
        switch (c) {
        case '"': pair[1] = '"'; break;
        case '\\': pair[1] = '\\'; break;
        case '\n': pair[1] = 'n'; break;
        case '\r': pair[1] = 'r'; break;
        case '\t': pair[1] = 't'; break;
        default: break;
        }
        if (pair[1]) {
            piece = std::string_view(pair, 2);
        } else if (c < 0x20) {
            ++i; // other control bytes are dropped
            continue;
        } else if (c < 0x80) {
            piece = source.substr(i, 1);
        } else if (std::size_t len = utf8_sequence_length(source, i)) {
            piece = source.substr(i, len);
            consumed = len;
        } else {
            // consumed stays 1 here, so every invalid byte gets its own replacement: three output
            // bytes for each input byte.
            piece = "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
        }
        // A piece that does not fit ends the result instead of being split. With size 4 (room 3)
        // and output "ab", a following two-byte character needs 4 bytes, so the result stays "ab".
        if (out.size() + piece.size() > room)
            break;
        out += piece;
        i += consumed;
    }
    return out;
}

int json_get_string(std::string_view body, std::string_view key, std::string& out,
                    std::size_t size)
{
    const std::string_view text = terminated(body);
    const std::size_t at = text.find(quoted_key(key));
    if (at == std::string_view::npos)
        return -1;
    // The scan skips past the quoted key and then over any run of spaces and colons. `"k" :: "v"`
    // still finds v, but a tab or line feed before the value makes the call fail.
    std::size_t p = at + key.size() + 2;
    while (p < text.size() && (text[p] == ' ' || text[p] == ':'))
        ++p;
    if (p >= text.size() || text[p] != '"')
        return -1;
    ++p;

    // With size 0, room is 0 and the loop never runs, so out becomes empty and the call still
    // returns 0.
    const std::size_t room = size > 0 ? size - 1 : 0;
    std::string value;
    // A value with no closing quote ends at the end of the text. It is still a success, as is a
    // value cut short at room bytes.
    while (p < text.size() && value.size() < room) {
        const char c = text[p];
        if (c == '"')
            break;
        if (c != '\\') {
            value += c;
            ++p;
            continue;
        }
        if (p + 1 >= text.size()) { // a backslash that ends the text stays
            value += c;
            ++p;
            continue;
        }
        const char e = text[p + 1];
        switch (e) {
        case 'n': value += '\n'; p += 2; break;
        case 'r': value += '\r'; p += 2; break;
        case 't': value += '\t'; p += 2; break;
        case 'u':
            if (text.size() - (p + 2) >= 4) { // no \u decoding: the whole escape stands for '?'
                value += '?';
                p += 6;
            } else { // a cut-off \u: what follows it is the rest of the value, as it is
                p += 2;
                while (p < text.size() && value.size() < room)
                    value += text[p++];
            }
            break;
        // Any other escape yields the character after the backslash. `\"` gives a quote, `\/`
        // gives a slash, and `\b` gives the letter b.
        default: value += e; p += 2; break;
        }
    }
    out = std::move(value);
    return 0;
}

int json_get_raw_string(std::string_view body, std::string_view key, std::string& out,
                        std::size_t size)
{
    const std::string_view text = terminated(body);
    const std::size_t at = text.find(quoted_key(key));
    if (at == std::string_view::npos)
        return -1;
    // The colon may lie anywhere after the key, even past other text, and the value is whatever
    // the next pair of quotes encloses.
    const std::size_t colon = text.find(':', at + key.size() + 2);
    if (colon == std::string_view::npos)
        return -1;
    const std::size_t open = text.find('"', colon + 1);
    if (open == std::string_view::npos)
        return -1;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return -1;
    const std::size_t room = size > 0 ? size - 1 : 0;
    // An escaped quote ends the value. For `"k":"a\"b"` the result is `a\`.
    out = std::string(text.substr(open + 1, std::min(close - open - 1, room)));
    return 0;
}

} // namespace http

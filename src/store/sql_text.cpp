/*
 * Turns text into SQL literal bodies and back out of what sqlite3 prints. sql_quote and
 * escape_stored_text first cut their source at a NUL byte and stop copying near a size limit;
 * unescape_stored_text reverses escape_stored_text, and hex_encode and hex_decode follow SQLite's
 * hex() format.
 */
#include "store/sql_text.h"

#include "core/hex.h"

namespace store {
namespace {

std::string_view terminated(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}


} // namespace

std::string sql_quote(std::string_view source, std::size_t size)
{
    std::string out;
    if (size < 2)
        return out;
    // Room for a quote doubled at the cut plus the terminator. Example: size 6 gives stop 4;
    // "abc'de" copies a, b, c, then the quote and its double, 5 bytes.
    const std::size_t stop = size - 2;
    for (const char c : terminated(source)) {
        if (out.size() >= stop)
            break;
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

std::string escape_stored_text(std::string_view source, std::size_t size)
{
    std::string out;
    if (size < 3) // not even one escape pair and its terminator fit
        return out;
    // The check follows each append, so a final escape pair can bring the output to size-3. With
    // size 8, stop is 4: "abc" then a line feed gives 5 bytes, the last two its escape pair.
    const std::size_t stop = size > 4 ? size - 4 : 0;
    for (const char c : terminated(source)) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "''"; break;
        default: out += c; break;
        }
        if (out.size() >= stop)
            break;
    }
    return out;
}

// Doubled quotes need no undoing here: SQLite stored each pair as one quote.
std::string unescape_stored_text(std::string_view stored)
{
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c != '\\' || i + 1 == stored.size()) {
            out += c;
            continue;
        }
        const char next = stored[++i];
        // Only n and r map to control bytes; an escaped backslash or any other byte yields that
        // byte, which undoes the backslash doubling.
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string hex_encode(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string hex_decode(std::string_view hex, std::size_t max_bytes)
{
    std::string out;
    for (std::size_t i = 0; i < hex.size() && out.size() < max_bytes; i += 2) {
        const int high = core::hex_digit_value(hex[i]);
        if (high < 0)
            break;
        if (i + 1 == hex.size()) { // an odd last digit is read alone
            out += static_cast<char>(high);
            break;
        }
        const int low = core::hex_digit_value(hex[i + 1]);
        if (low < 0)
            break;
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

} // namespace store

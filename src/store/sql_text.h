// Text helpers for SQL literals and for what sqlite3 prints: quoting, the stored form of the
// web-hook texts, and hexadecimal columns. A source text ends at its first NUL byte, as an
// argument of sqlite3 would.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// Size of the buffer a message content is quoted into: the quoted copy stops once it holds
// quoted_content_size - 2 (1022) bytes or more, so it holds at most 1023.
inline constexpr std::size_t quoted_content_size = 1024;

// The text for use between single quotes in a statement: each single quote doubled, every other
// byte as it is. `size` counts a terminator: copying stops as soon as the copy holds size-2 bytes
// or more, so a doubled quote at the cut can take it to size-1.
std::string sql_quote(std::string_view source, std::size_t size = unlimited);

// The stored form of a web-hook text, ready to stand between single quotes: carriage return and
// line feed become \r and \n, a backslash \\, a single quote two single quotes. With a `size`,
// copying stops after the byte that brings the output to size-4 bytes or more.
std::string escape_stored_text(std::string_view source, std::size_t size = unlimited);

// Undoes escape_stored_text on the value as read back: \n and \r become line feed and carriage
// return, a backslash before any other byte leaves that byte alone, a final backslash stays.
std::string unescape_stored_text(std::string_view stored);

// Upper-case hexadecimal digits of every byte, as SQLite's hex() prints them.
std::string hex_encode(std::string_view bytes);

// The bytes of a hex text, two digits each (either case). Stops at the first pair that is not
// hexadecimal and after max_bytes bytes; an odd last digit is read alone as one byte.
std::string hex_decode(std::string_view hex, std::size_t max_bytes = unlimited);

} // namespace store

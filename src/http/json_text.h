// Small JSON text helpers: escaping a text for a JSON string, and picking a string field out of
// a request body by a plain text scan (not a JSON parse, on purpose: the web UI's bodies are read
// exactly this way).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace http {

inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// The text escaped for use between the double quotes of a JSON string. `size` is the size of the
// buffer the result must fit in, terminator included: the result holds at most size-1 bytes and
// is cut without notice, never inside a UTF-8 character. Quote, backslash, line feed, carriage
// return and tab become two-character escapes; other bytes below 0x20 are dropped; bytes that
// are not valid UTF-8 become U+FFFD, so a reply stays valid UTF-8 whatever the source held.
std::string json_escape(std::string_view source, std::size_t size = unlimited);

// The decoded string value of the first "key" in body, at most size-1 bytes. Returns 0, or -1
// (out untouched) when the key is missing or its value is not a string.
int json_get_string(std::string_view body, std::string_view key, std::string& out,
                    std::size_t size);

// The bytes between the first two double quotes after the first colon after "key", without
// escape handling, at most size-1 of them. Returns 0, or -1 (out untouched).
int json_get_raw_string(std::string_view body, std::string_view key, std::string& out,
                        std::size_t size);

} // namespace http

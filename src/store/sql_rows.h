// Reading what sqlite3 prints for the queries built in this directory. Each of those queries
// joins its columns itself and ends every row with '|': texts travel as hex(...), numbers as
// they are. No byte of a stored text can then pass for a separator or a line break, and a row
// that lost its end (output longer than its capture) lacks the final '|' and is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The non-empty lines of the output, in order; each is one row.
std::vector<std::string_view> output_lines(std::string_view output);

// The first `count` fields of a row, each ended by a '|'; whatever follows them is ignored.
// nullopt when fewer than `count` fields are ended by a '|'.
std::optional<std::vector<std::string_view>> split_row(std::string_view row, std::size_t count);

// The leading decimal number of a text (white space and a sign may precede the digits), 0 when
// the text does not begin with one; held at the limits of the type instead of overflowing.
std::int64_t leading_int64(std::string_view text);
std::int32_t leading_int32(std::string_view text);

// At most max_bytes bytes from the start of the text.
std::string first_bytes(std::string_view text, std::size_t max_bytes);

} // namespace store

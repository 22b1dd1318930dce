// What every fuzz target shares: cutting one input into the arguments of the calls under test,
// and the checks whose failure is a finding (the message names the condition; libFuzzer keeps
// the input that broke it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Separates the texts of one input (the ASCII unit separator, 0x1F).
inline constexpr char part_separator = '\x1f';

// An input read front to back: single bytes for flags and sizes, then texts.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size)
    {
    }

    // The next byte, 0 once the input is used up.
    std::uint8_t byte();
    // The text up to the next separator (or to the end), taken off with its separator.
    std::string_view part();
    // Everything not taken yet.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut at the end.
bool valid_utf8(std::string_view text);

// One complete JSON text, by a real parser; strings must be valid UTF-8 without raw control bytes.
bool valid_json(std::string_view text);

// True when `inner` is a view into `outer` (the same bytes, not an equal copy).
inline bool lies_within(std::string_view inner, std::string_view outer)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(outer.data());
    const auto at = reinterpret_cast<std::uintptr_t>(inner.data());
    return at >= begin && at + inner.size() <= begin + outer.size();
}

[[noreturn]] void fail(const char* file, int line, const char* condition);

} // namespace fuzz

// Stops the run with the failed condition; the input is kept as a crash artefact.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : ::fuzz::fail(__FILE__, __LINE__, #condition))

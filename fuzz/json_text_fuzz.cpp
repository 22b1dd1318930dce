// The JSON text helpers: escaping any bytes for a reply, and the plain scans that read string
// fields out of request bodies.
//
// Input: one byte for the buffer size, the key, a separator, then the body (or the text to escape).
#include "support.h"

#include "http/json_text.h"

#include <string>

namespace {

// Between the quotes of a JSON string: every backslash opens one of the escapes json_escape makes,
// and no quote stands alone.
bool escapes_well_formed(std::string_view escaped)
{
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '"')
            return false;
        if (escaped[i] != '\\')
            continue;
        if (i + 1 == escaped.size())
            return false;
        const char e = escaped[++i];
        if (e != '"' && e != '\\' && e != 'n' && e != 'r' && e != 't')
            return false;
    }
    return true;
}

void check_escape(std::string_view source, std::size_t size)
{
    const std::string whole = http::json_escape(source);
    FUZZ_CHECK(fuzz::valid_utf8(whole));
    FUZZ_CHECK(escapes_well_formed(whole));
    for (const char c : whole)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    FUZZ_CHECK(fuzz::valid_json("\"" + whole + "\""));

    // A cut result is a beginning of the whole one, fits the buffer and still splits no character
    // or escape pair.
    const std::string cut = http::json_escape(source, size);
    FUZZ_CHECK(cut.size() + 1 <= (size == 0 ? 1 : size));
    FUZZ_CHECK(whole.compare(0, cut.size(), cut) == 0);
    FUZZ_CHECK(fuzz::valid_utf8(cut));
    FUZZ_CHECK(escapes_well_formed(cut));

    // What a reply carries reads back as the text it was made from, by the request-side scan.
    std::string back;
    FUZZ_CHECK(http::json_get_string("{\"k\":\"" + whole + "\"}", "k", back, http::unlimited) == 0);
    FUZZ_CHECK(http::json_escape(back) == whole);
}

void check_scans(std::string_view body, std::string_view key, std::size_t size)
{
    const std::string untouched = "\x01untouched";
    const std::string_view text = body.substr(0, body.find('\0'));
    const std::string quoted_key = "\"" + std::string(key) + "\"";

    std::string value = untouched;
    const int found = http::json_get_string(body, key, value, size);
    FUZZ_CHECK(found == 0 || found == -1);
    if (found == 0) {
        FUZZ_CHECK(text.find(quoted_key) != std::string_view::npos);
        FUZZ_CHECK(value.size() + 1 <= (size == 0 ? 1 : size));
    } else {
        FUZZ_CHECK(value == untouched);
    }

    std::string raw = untouched;
    const int raw_found = http::json_get_raw_string(body, key, raw, size);
    FUZZ_CHECK(raw_found == 0 || raw_found == -1);
    if (raw_found == 0) {
        FUZZ_CHECK(text.find(quoted_key) != std::string_view::npos);
        FUZZ_CHECK(raw.size() + 1 <= (size == 0 ? 1 : size));
        FUZZ_CHECK(raw.find('"') == std::string::npos);
        FUZZ_CHECK(text.find(raw) != std::string_view::npos); // bytes of the body, as they are
    } else {
        FUZZ_CHECK(raw == untouched);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::size_t buffer = input.byte();
    const std::string_view key = input.part();
    const std::string_view body = input.rest();

    check_escape(body, buffer);
    check_scans(body, key, buffer);
    check_scans(body, key, http::unlimited);
    return 0;
}

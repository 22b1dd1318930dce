// The SMS side's readers of outside text: the web-hook template, header lines and curl argument
// vector (all set by the owner, the filled values come from any sender), and the ids and numbers
// of the SMS endpoints' requests.
//
// Input: the template, a separator, a value (sender, content and time at once), a separator, the
// headers text, a separator, the url; the whole input is also read as a request body and path.
#include "support.h"

#include "core/run_command.h"
#include "sms/request_fields.h"
#include "sms/webhook_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void check_template(std::string_view body_template, std::string_view value)
{
    const std::string filled = sms::fill_template(body_template, {value, value, value});
    FUZZ_CHECK(filled.size() <= sms::max_filled_body_bytes);
    if (body_template.find("#{") == std::string_view::npos)
        FUZZ_CHECK(filled == body_template.substr(0, sms::max_filled_body_bytes));
    // Values are put in once and never read as a template themselves: each placeholder filled
    // with its own name gives the template back.
    const std::string same = sms::fill_template(
        body_template, {sms::sender_placeholder, sms::content_placeholder, sms::time_placeholder});
    FUZZ_CHECK(same == body_template.substr(0, sms::max_filled_body_bytes));
}

void check_curl(std::string_view headers, std::string_view url)
{
    const std::vector<std::string> lines = sms::parse_header_lines(headers);
    for (const std::string& line : lines) {
        FUZZ_CHECK(!line.empty() && line.find(':') != std::string::npos);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(line.front() != ' ' && line.front() != '@');
    }

    const auto argv = sms::curl_arguments(url, lines);
    FUZZ_CHECK(argv.has_value() == (!url.empty() && url.front() != '@'));
    if (!argv)
        return;
    // Nothing is dropped by the runner: every argument after the program name reaches curl.
    FUZZ_CHECK(argv->size() - 1 <= core::max_command_arguments);
    // The url is only ever read as the value of --url.
    FUZZ_CHECK((*argv)[4] == "--url" && (*argv)[5] == url);
    FUZZ_CHECK((*argv)[argv->size() - 2] == "-d" && argv->back() == "@-");
    std::size_t pairs = 0;
    for (std::size_t i = 6; i + 2 < argv->size(); i += 2, ++pairs) {
        FUZZ_CHECK((*argv)[i] == "-H");
        FUZZ_CHECK(!(*argv)[i + 1].starts_with("@"));
    }
    FUZZ_CHECK(argv->size() == 1 + sms::fixed_curl_arguments + 2 * pairs);
    FUZZ_CHECK(pairs <= sms::max_header_pairs);
    if (sms::needs_default_content_type(lines))
        FUZZ_CHECK((*argv)[7] == sms::default_content_type);
    else
        FUZZ_CHECK(pairs == std::min(lines.size(), sms::max_header_pairs));
}

void check_request(std::string_view text)
{
    const int id = sms::path_id(text, "/api/sms/");
    if (!text.starts_with("/api/sms/"))
        FUZZ_CHECK(id == 0);
    (void)sms::body_enabled(text);
    (void)sms::body_integer(text, "max_count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::string_view whole = input.rest();
    const std::string_view body_template = input.part();
    const std::string_view value = input.part();
    const std::string_view headers = input.part();
    const std::string_view url = input.rest();

    check_template(body_template, value);
    check_curl(headers, url);
    check_request(whole);
    return 0;
}

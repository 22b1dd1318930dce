/*
 * Checks the steps that turn a received message into a webhook call. fill_template puts sender,
 * content and time into a body template, and parse_header_lines keeps usable header lines from
 * free text. needs_default_content_type decides whether a JSON content type is added, and
 * curl_arguments builds the curl argument list with the body read from standard input. The list is
 * checked for order and length, so the URL stays the value of --url and -d @- always ends it.
 */
#include "sms/webhook_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sms;

namespace {

using Lines = std::vector<std::string>;

// Values go sender, content, time, as the adjacent case shows: #{sender}#{time}#{content} with s,
// c, t gives stc.
const TemplateValues test_message{test_sender, test_content, "2024-05-01 08:30:00"};

} // namespace

TEST(WebhookTemplate, FillsThePlaceholders)
{
    // Replacement is a single pass over the template: values are inserted raw and never rescanned,
    // and unknown or unterminated placeholders are copied as they are.
    struct Case {
        const char* name;
        std::string body_template;
        TemplateValues values;
        std::string filled;
    } cases[] = {
        {"test message", R"({"from":"#{sender}","text":"#{content}","at":"#{time}"})",
         test_message,
         R"({"from":"+8613800138000","text":"这是一条测试短信","at":"2024-05-01 08:30:00"})"},
        {"no placeholder", "{\"x\":1}\n", test_message, "{\"x\":1}\n"},
        {"content twice", "#{content}/#{content}", {"s", "c", "t"}, "c/c"},
        {"adjacent", "#{sender}#{time}#{content}", {"s", "c", "t"}, "stc"},
        {"unknown or broken placeholders stay", "#{other} #{sende #{time", {"s", "c", "t"},
         "#{other} #{sende #{time"},
        {"values are not escaped", "\"#{content}\"", {"s", "a\"b\nc", "t"}, "\"a\"b\nc\""},
        {"a value holding a placeholder is not scanned again", "#{content}|#{sender}",
         {"#{content}", "#{sender} and #{time}", "t"}, "#{sender} and #{time}|#{content}"},
        {"empty values", "[#{sender}]", {"", "", ""}, "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill_template(c.body_template, c.values), c.filled) << c.name;
}

TEST(WebhookTemplate, CutAt4095Bytes)
{
    // Two 3000-byte contents make 6000 bytes, cut to max_filled_body_bytes; a 5000-byte template
    // with no placeholder is cut the same way.
    const std::string content(3000, 'c');
    const std::string filled = fill_template("#{content}#{content}", {"s", content, "t"});
    EXPECT_EQ(filled, std::string(max_filled_body_bytes, 'c'));
    EXPECT_EQ(fill_template(std::string(5000, 'x'), test_message).size(), max_filled_body_bytes);
}

TEST(WebhookHeaders, OneHeaderPerLineAndNoLineBreakSurvives)
{
    // Each line loses leading spaces and carriage returns and is cut at its first remaining CR. It
    // is kept only if a colon survives and it does not begin with @. Kept text is otherwise
    // unchanged, shell characters and leading dashes included.
    struct Case {
        const char* name;
        std::string headers;
        Lines lines;
    } cases[] = {
        {"two lines, leading spaces and a trailing CR", "Authorization: Bearer t\n   X-Two: 2\r",
         {"Authorization: Bearer t", "X-Two: 2"}},
        {"no colon adds nothing", "just text\nX-A: 1", {"X-A: 1"}},
        {"empty and blank lines", "\n\n \r \r\nX-A: 1\n\n", {"X-A: 1"}},
        {"CRLF line ends", "X-A: 1\r\nX-B: 2\r\n", {"X-A: 1", "X-B: 2"}},
        {"a CR inside a line cannot start a header", "X-A: 1\rX-Injected: 2", {"X-A: 1"}},
        {"the colon must survive the CR cut", "X-A\r: 1", {}},
        {"a leading CR is skipped", "\r\rX-A: 1", {"X-A: 1"}},
        {"curl reads @file as a header file", "@/etc/passwd:x\n  @x: y\nX-A: @kept",
         {"X-A: @kept"}},
        {"option-like lines stay header values", "--url: x\n-o: /tmp/x",
         {"--url: x", "-o: /tmp/x"}},
        {"shell text passes unchanged", "X-C: $(reboot) `id`; 'q'", {"X-C: $(reboot) `id`; 'q'"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_header_lines(c.headers), c.lines) << c.name;
}

TEST(WebhookHeaders, DefaultContentTypeOnlyWithoutAnExactCaseOne)
{
    // Only the exact text Content-Type, found anywhere in any line, suppresses the default. Lower
    // case does not, while a longer header name containing it does.
    EXPECT_TRUE(needs_default_content_type({}));
    EXPECT_TRUE(needs_default_content_type({"X-A: 1"}));
    EXPECT_TRUE(needs_default_content_type({"content-type: text/plain"}));
    EXPECT_FALSE(needs_default_content_type({"X-A: 1", "Content-Type: text/plain"}));
    EXPECT_FALSE(needs_default_content_type({"X-Original-Content-Type: a"})); // anywhere
}

TEST(WebhookCurl, ArgumentsInOrderWithTheBodyFromStandardInput)
{
    // Fixed order: curl -s -X POST, --url and the URL, the default content type when needed, each
    // header after -H, then -d @- so curl reads the body from standard input.
    EXPECT_EQ(curl_arguments("http://127.0.0.1:8080/hook", {"X-A: 1"}),
              (Lines{"curl", "-s", "-X", "POST", "--url", "http://127.0.0.1:8080/hook", "-H",
                     "Content-Type: application/json", "-H", "X-A: 1", "-d", "@-"}));
    EXPECT_EQ(curl_arguments("https://h/x", {"Content-Type: text/plain"}),
              (Lines{"curl", "-s", "-X", "POST", "--url", "https://h/x", "-H",
                     "Content-Type: text/plain", "-d", "@-"}));
    // Lower case does not count, so both content types are sent.
    EXPECT_EQ(curl_arguments("http://h", {"content-type: text/plain"}),
              (Lines{"curl", "-s", "-X", "POST", "--url", "http://h", "-H",
                     "Content-Type: application/json", "-H", "content-type: text/plain", "-d",
                     "@-"}));
}

TEST(WebhookCurl, TheUrlIsOnlyEverAUrl)
{
    // URLs that look like options stay a single entry right after --url; a URL starting with @, or
    // an empty one, yields no argument list at all.
    const std::string urls[] = {"-o/etc/passwd", "--config=/x", "-K", "http://h/'$(reboot)';`id`"};
    for (const std::string& url : urls) {
        const auto argv = curl_arguments(url, {});
        ASSERT_TRUE(argv.has_value()) << url;
        const auto at = std::find(argv->begin(), argv->end(), url);
        ASSERT_NE(at, argv->end()) << url;
        EXPECT_EQ(*(at - 1), "--url") << url; // the value of --url, never an option of its own
        EXPECT_EQ(std::count(argv->begin(), argv->end(), url), 1) << url;
    }
    EXPECT_EQ(curl_arguments("@/etc/urls", {}), std::nullopt); // curl would read URLs from the file
    EXPECT_EQ(curl_arguments("@-", {}), std::nullopt);         // ... or from the body
    EXPECT_EQ(curl_arguments("", {}), std::nullopt);
}

TEST(WebhookCurl, ManyHeadersStillEndWithTheBody)
{
    Lines many;
    for (int i = 0; i < 40; ++i)
        many.push_back("X-" + std::to_string(i) + ": v");
    Lines with_type = many;
    with_type.insert(with_type.begin(), "Content-Type: text/plain");
    // Forty headers exceed what fits, so -H pairs stop at max_header_pairs, the count stays within
    // core::max_command_arguments, and -d @- still closes the list. A user Content-Type takes one
    // of those pairs instead of the default, which is why entry 7, the first header value,
    // differs.
    for (const Lines& headers : {many, with_type}) {
        const auto argv = curl_arguments("http://h", headers);
        ASSERT_TRUE(argv.has_value());
        EXPECT_LE(argv->size() - 1, core::max_command_arguments); // all reach curl
        EXPECT_EQ(argv->at(argv->size() - 2), "-d");
        EXPECT_EQ(argv->back(), "@-");
        EXPECT_EQ(std::count(argv->begin(), argv->end(), "-H"),
                  static_cast<std::ptrdiff_t>(max_header_pairs));
        EXPECT_EQ(argv->at(7), headers == many ? "Content-Type: application/json"
                                               : "Content-Type: text/plain");
    }
}

/*
 * Tests the text layer of the message store: building SQL statements with quoted literals,
 * escaping settings to one line, splitting and hex-decoding the bar-separated rows that the
 * sqlite3 command prints, and turning rows into JSON lists. A local parser, parse_sql, reads each
 * generated statement back as SQLite would. This lets a test check both that every outside text
 * returns whole as one literal and that the rest of the statement (its shape) is unchanged. Row
 * readers get hand-built output in which every text field is hex-encoded, so bars and line feeds
 * inside a text cannot split a row. The JSON fixture pins the time zone so formatted timestamps do
 * not depend on the host.
 */
#include "sms/message_json.h"
#include "store/message_rows.h"
#include "store/message_sql.h"
#include "store/settings_sql.h"
#include "store/sql_rows.h"
#include "store/sql_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace store;
using sms::received_list_json;
using sms::sent_list_json;

namespace {

// Texts that have broken quoting, row splitting or line-based reading somewhere.
const std::string hostile_texts[] = {
    "it's",
    "'); DROP TABLE sms; --",
    "a|b||c|",
    "line1\nline2\r\nline3\r",
    "$(reboot) `reboot` ; rm -rf /",
    "back\\slash \\n \\\\ \\",
    "say \"hi\"",
    "中文短信内容",
    "emoji 😀👍",
    "",
};

// A statement as SQLite reads it: the value of each '...' literal (a doubled quote stands for
// one), and the statement with every literal replaced by '?', to show what stayed SQL.
struct ParsedSql {
    // Literal values in the order they appear, with each doubled quote folded back to one.
    std::vector<std::string> literals;
    // The statement with each literal replaced by one '?'. Comparing it with a fixed string proves
    // that no part of a text escaped its quotes and became SQL.
    std::string shape;
};

// Walks the text once. Bytes outside quotes go straight to shape. After an opening quote, bytes
// are collected until a lone quote, and '' counts as one quote: "'it''s'" gives the literal it's
// and the shape "?". An unterminated literal records a test failure and returns what was parsed so
// far.
ParsedSql parse_sql(std::string_view sql)
{
    ParsedSql parsed;
    std::size_t i = 0;
    while (i < sql.size()) {
        if (sql[i] != '\'') {
            parsed.shape += sql[i++];
            continue;
        }
        std::string value;
        for (++i;; ++i) {
            if (i >= sql.size()) {
                ADD_FAILURE() << "unterminated literal in " << sql;
                return parsed;
            }
            if (sql[i] == '\'') {
                // The second quote of a pair is skipped here so the next pass does not mistake it
                // for the closing quote.
                if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                    value += '\'';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            value += sql[i];
        }
        parsed.literals.push_back(std::move(value));
        parsed.shape += '?';
    }
    return parsed;
}

// The line sqlite3 prints for webhook_query once save_webhook_sql has run.
std::string webhook_row_after_save(const WebhookSettings& settings)
{
    // The enabled flag goes into the SQL as a number, so exactly the four text fields should
    // appear as literals.
    const ParsedSql saved = parse_sql(save_webhook_sql(settings));
    EXPECT_EQ(saved.literals.size(), 4u);
    // Rebuilds the line as sqlite3 would print it: the flag, then each saved value hex-encoded and
    // ended by a bar. read_webhook_row can then be checked against what the database would return.
    std::string row = std::to_string(settings.enabled) + "|";
    for (const std::string& value : saved.literals)
        row += hex_encode(value) + "|";
    return row;
}

} // namespace

// Only a single quote can end an SQLite literal, so sql_quote doubles each one and copies every
// other byte unchanged, including line feeds, backslashes and shell characters.
TEST(StoreSqlQuote, DoublesSingleQuotesAndKeepsEverythingElse)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"it's", "it''s"},
        {"''", "''''"},
        {"a\nb\r\\c`$(x)|\"", "a\nb\r\\c`$(x)|\""},
        {"中文😀", "中文😀"},
        {std::string("ab\0'c", 5), "ab"}, // the text ends at a NUL, as an argument would
    };
    for (const Case& c : cases)
        EXPECT_EQ(sql_quote(c.in), c.out) << c.in;
}

// Worked cases for size 6. Plain bytes stop at four. A quote that starts when three bytes are held
// adds its whole pair and reaches five. A quote arriving at four would reach six, so it is left
// out rather than split.
TEST(StoreSqlQuote, StopsOnceTheCopyHoldsSizeLessTwo)
{
    EXPECT_EQ(sql_quote("abcdef", 6), "abcd");
    EXPECT_EQ(sql_quote("abc'def", 6), "abc''"); // a doubled quote at the cut: size-1 bytes
    EXPECT_EQ(sql_quote("abcd'ef", 6), "abcd");
    EXPECT_EQ(sql_quote("abc", 2), "");
    EXPECT_EQ(sql_quote("abc", 0), "");
}

// Each text is passed as every text argument. The shape check shows that the fixed SQL and the
// numbers are untouched, and the literal check shows that the text came back byte for byte.
TEST(StoreSqlText, OutsideTextsStayInsideTheirLiterals)
{
    for (const std::string& text : hostile_texts) {
        const ParsedSql received = parse_sql(insert_received_sql(text, text, 1700000000));
        EXPECT_EQ(received.shape, "INSERT INTO sms (sender, content, timestamp, is_read) "
                                  "VALUES (?, ?, 1700000000, 0);");
        EXPECT_EQ(received.literals, (std::vector<std::string>{text, text})) << text;

        const ParsedSql sent = parse_sql(insert_sent_sql(text, text, -5));
        EXPECT_EQ(sent.shape, "INSERT INTO sent_sms (recipient, content, timestamp, status) "
                              "VALUES (?, ?, -5, ?);");
        // insert_sent_sql adds the status as a third literal, here always "sent".
        EXPECT_EQ(sent.literals, (std::vector<std::string>{text, text, "sent"})) << text;

        const ParsedSql set = parse_sql(config_set_sql(text, text));
        EXPECT_EQ(set.shape, "INSERT OR REPLACE INTO config (key, value) VALUES (?, ?);");
        EXPECT_EQ(set.literals, (std::vector<std::string>{text, text}));

        const ParsedSql get = parse_sql(config_get_sql(text));
        EXPECT_EQ(get.shape, "SELECT hex(value) FROM config WHERE key=?;");
        EXPECT_EQ(get.literals, std::vector<std::string>{text});
    }
}

// Each stored value is the literal as read back, so a doubled quote counts two bytes toward the
// cap but returns as one: a quote followed by 1500 a's keeps the quote and 1020 a's, which is 2 +
// 1020 = 1022 quoted bytes.
TEST(StoreSqlText, ContentIsCutAt1022QuotedBytes)
{
    const std::string a1500(1500, 'a');
    const std::string chinese = [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "中";
        return s;
    }();
    struct Case {
        const char* name;
        std::string content, stored;
    } cases[] = {
        {"1500 bytes, no quote", a1500, a1500.substr(0, 1022)},
        {"a quote takes two of the 1022", "'" + a1500, "'" + a1500.substr(0, 1020)},
        {"a quote at the cut takes the copy to 1023", a1500.substr(0, 1021) + "'" + a1500,
         a1500.substr(0, 1021) + "'"},
        {"short content whole", "it's short", "it's short"},
        // The cut counts bytes: 1022 is not a multiple of 3, so the last character is split.
        {"cut counts bytes", chinese, chinese.substr(0, 1022)},
    };
    for (const Case& c : cases) {
        // The quoted form can reach 1023 bytes only when a pair lands at the cut, as in the third
        // case: 1021 bytes plus the two-byte pair.
        EXPECT_LE(quoted_content(c.content).size(), 1023u) << c.name;
        const ParsedSql sql = parse_sql(insert_received_sql("+1", c.content, 1));
        ASSERT_EQ(sql.literals.size(), 2u) << c.name;
        EXPECT_EQ(sql.literals[1], c.stored) << c.name;
    }
    // Sender and recipient keep their 63 bytes.
    const std::string long_address(80, '7');
    // Addresses have a separate cap: 80 sevens come back as the first 63.
    EXPECT_EQ(parse_sql(insert_sent_sql(long_address, "x", 1)).literals[0],
              long_address.substr(0, 63));
}

// escape_stored_text turns line feeds and carriage returns into backslash escapes. It doubles
// backslashes so that text which already holds backslash-n stays distinct from a real line feed,
// and it doubles quotes for the SQL literal. Bars and shell characters pass through unchanged.
TEST(StoreStoredText, EscapesToOneLineWithQuotesDoubled)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a\\nb"},
        {"\r\n", "\\r\\n"},
        {"it's", "it''s"},
        {"C:\\dir", "C:\\\\dir"},
        {"\\n", "\\\\n"}, // a literal backslash-n is not a line feed
        {"|$(x)`y`", "|$(x)`y`"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escape_stored_text(c.in), c.out) << c.in;

    EXPECT_EQ(escape_stored_text("abcdefgh", 8), "abcd"); // stops at size-4 bytes
    // Here the escape begins when three bytes are held and is finished whole, so the copy ends at
    // five bytes.
    EXPECT_EQ(escape_stored_text("abc\ndef", 8), "abc\\n"); // a pair is never split
}

// unescape_stored_text undoes the escaping. A backslash before n or r gives a line feed or
// carriage return, and a backslash before any other character gives that character. Quotes are
// left alone, because the stored value is what the literal already held after SQLite folded its
// pairs.
TEST(StoreStoredText, UnescapeEdges)
{
    struct Case {
        std::string stored, text;
    } cases[] = {
        {"a\\nb\\rc", "a\nb\rc"},
        {"\\\\n", "\\n"},
        {"\\q", "q"},
        {"end\\", "end\\"}, // a final backslash stays
        {"it's", "it's"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unescape_stored_text(c.stored), c.text) << c.stored;
}

// Round trip: save the settings, rebuild the line sqlite3 would print, and read it back. Every
// field must equal the original, and the line must stay under webhook_capture_size.
TEST(StoreStoredText, WebhookSettingsComeBackExactlyAsSaved)
{
    std::vector<WebhookSettings> cases;
    for (const std::string& text : hostile_texts)
        cases.push_back({1, "pushplus", "http://127.0.0.1/hook?q=" + text,
                         "{\"t\":\"#{content}\"}\n" + text, "X-Note: " + text});
    cases.push_back({0, "自定义 '|", "", "", ""});
    // Every byte of these needs two in the stored form.
    cases.push_back({7, std::string(31, '\''), std::string(max_url_bytes, '\\'),
                     std::string(max_body_bytes, '\n'), std::string(max_headers_bytes, '\r')});

    // The last case fills every field to its cap, so its line is as long as saved settings can
    // make it. If that line fits, the capture cannot cut any saved row.
    for (const WebhookSettings& settings : cases) {
        const std::string row = webhook_row_after_save(settings);
        EXPECT_LT(row.size(), webhook_capture_size);
        EXPECT_EQ(read_webhook_row(row), settings) << row;
    }
}

// Fields that are too long are cut when saved: the type to 31 bytes, the URL and headers to 511,
// and the body to 2047. The row read back holds those cut values.
TEST(StoreStoredText, SavedSettingsKeepTheirCaps)
{
    const WebhookSettings over{1, std::string(40, 'p'), std::string(600, 'u'),
                               std::string(3000, 'b'), std::string(600, 'h')};
    const WebhookSettings capped{1, std::string(31, 'p'), std::string(511, 'u'),
                                 std::string(2047, 'b'), std::string(511, 'h')};
    EXPECT_EQ(read_webhook_row(webhook_row_after_save(over)), capped);
}

// An empty output gives enabled 0 with type "pushplus". A row with fewer than five fields, or one
// whose last field lacks its closing bar, gives WebhookSettings{}. The fields are hex, so the last
// row decodes to the values shown.
TEST(StoreSettingsRows, WebhookRowWithoutItsFiveFields)
{
    const WebhookSettings defaults{0, "pushplus", "", "", ""};
    EXPECT_EQ(read_webhook_row(""), defaults); // failed run or no row
    EXPECT_EQ(read_webhook_row("1|7070|"), WebhookSettings{});
    EXPECT_EQ(read_webhook_row("1|7070|68|68|68"), WebhookSettings{}); // cut before its end
    EXPECT_EQ(read_webhook_row("1|7070|68|6869|6A3A6B|"),
              (WebhookSettings{1, "pp", "h", "hi", "j:k"}));
}

// read_sms_limits keeps each current value unless the output supplies a value above 0 for that
// field. "|9|" replaces only the sent count, "0|-3|" replaces neither, and text with no bar
// changes nothing.
TEST(StoreSettingsRows, LimitsFixFlagAndConfigValues)
{
    const SmsLimits current{70, 20};
    struct LimitCase {
        std::string output;
        int max_count, max_sent_count;
    } limits[] = {
        {"", 70, 20},
        {"100|5|", 100, 5},
        {"0|-3|", 70, 20}, // loaded values must be above 0
        {"|9|", 70, 9},
        {"120", 70, 20}, // no '|'
    };
    for (const LimitCase& c : limits) {
        const SmsLimits read = read_sms_limits(c.output, current);
        EXPECT_EQ(read.max_count, c.max_count) << c.output;
        EXPECT_EQ(read.max_sent_count, c.max_sent_count) << c.output;
    }

    EXPECT_EQ(read_receive_fix(""), 0);
    EXPECT_EQ(read_receive_fix("1"), 1);
    EXPECT_EQ(read_receive_fix("0"), 0);

    // An empty output means the key has no row, so the result is nullopt. Otherwise the value is
    // hex-decoded, which keeps line feeds and bars intact.
    EXPECT_EQ(read_config_value(""), std::nullopt);
    EXPECT_EQ(read_config_value(hex_encode("12345")), "12345");
    EXPECT_EQ(read_config_value(hex_encode("a\nb|c")), "a\nb|c");
}

// hex_decode accepts either letter case, reads an odd last digit as a value of its own, and stops
// at the first pair that is not two hex digits while keeping what it has already decoded. With a
// size argument it stops after that many bytes: four pairs with a cap of 3 give three bytes.
TEST(StoreHex, DecodeStopsAtOddEndsAndBadDigits)
{
    struct Case {
        std::string hex, bytes;
    } cases[] = {
        {"", ""},
        {"414243", "ABC"},
        {"e4b8ad", "中"},
        {"E4B8AD", "中"},
        {"4142434", "ABC\x04"}, // an odd last digit is read alone
        {"41G242", "A"},        // stops at the first pair that is not hexadecimal
        {"G1", ""},
        {"41 42", "A"},
        {"0041", std::string("\0A", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_decode(c.hex), c.bytes) << c.hex;
    EXPECT_EQ(hex_decode("41424344", 3), "ABC");

    std::string every_byte;
    for (int b = 0; b < 256; ++b)
        every_byte += static_cast<char>(b);
    // Encoding and then decoding all 256 byte values shows that nothing is lost, NUL included.
    EXPECT_EQ(hex_decode(hex_encode(every_byte)), every_byte);
}

// split_row takes the first n fields, and each must end with a bar. Fields after the nth are
// ignored. A row whose last wanted field lacks its bar is refused as cut short. output_lines
// splits on line feeds and drops empty lines.
TEST(StoreRows, SplitNeedsEveryFieldEndedByABar)
{
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(split_row("1|2|3|4|5|", 5), (Fields{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(split_row("1|2|3|4|5|6|7", 5), (Fields{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(split_row("|||||", 5), (Fields{"", "", "", "", ""}));
    EXPECT_EQ(split_row("1|2|3|4|5", 5), std::nullopt); // lost its end
    EXPECT_EQ(split_row("1|2|3", 5), std::nullopt);
    EXPECT_EQ(split_row("", 5), std::nullopt);

    EXPECT_EQ(output_lines("a|\n\nb|\n"), (Fields{"a|", "b|"}));
    EXPECT_TRUE(output_lines("").empty());
}

// leading_int64 skips leading spaces, takes an optional sign and the digits after it, returns 0
// when no digits start the text, and clamps overflow to the int64 limits. leading_int32 clamps at
// the 32-bit limits in the same way.
TEST(StoreRows, LeadingNumbers)
{
    struct Case {
        std::string text;
        std::int64_t value;
    } cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leading_int64(c.text), c.value) << c.text;
    EXPECT_EQ(leading_int32("3000000000"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(leading_int32("-3000000000"), std::numeric_limits<std::int32_t>::min());
}

// Ids count down from 100 so each parsed row can be matched to its position in hostile_texts.
TEST(StoreRows, ListTextsComeBackWhole)
{
    std::string output;
    int id = 100;
    for (const std::string& text : hostile_texts)
        output += std::to_string(id--) + "|" + hex_encode(text) + "|" + hex_encode(text) +
                  "|1700000000|0|\n";
    // The second argument caps how many rows are returned. 100 is above the ten rows built here,
    // so all of them must come back.
    const auto received = read_received_rows(output, 100);
    ASSERT_EQ(received.size(), std::size(hostile_texts));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].id, 100 - static_cast<int>(i));
        EXPECT_EQ(received[i].sender, hostile_texts[i]);
        EXPECT_EQ(received[i].content, hostile_texts[i]);
        EXPECT_EQ(received[i].timestamp, 1700000000);
        EXPECT_EQ(received[i].is_read, 0);
    }

    const std::string sent_output = "9|" + hex_encode("+86 '1'|2") + "|" + hex_encode("a|b\nc") +
                                    "|1700000001|" + hex_encode("sent") + "|";
    const auto sent = read_sent_rows(sent_output, 10);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 9);
    EXPECT_EQ(sent[0].recipient, "+86 '1'|2");
    EXPECT_EQ(sent[0].content, "a|b\nc");
    EXPECT_EQ(sent[0].timestamp, 1700000001);
    EXPECT_EQ(sent[0].status, "sent");
}

// Of four lines, only the two complete ones are read. A cap of 2 over three good rows returns two.
// A cap of 1 still reads one row, and its over-long fields are cut to max_address_bytes,
// max_content_bytes and max_status_bytes.
TEST(StoreRows, CapacityCapsAndDamagedRows)
{
    const std::string good = "3|41|42|10|0|\n";
    // A row cut short by the capture and a row with too few fields are skipped.
    const auto rows = read_received_rows(good + "2|41|\n" + good + "1|41|42|10|0", 10);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(read_received_rows(good + good + good, 2).size(), 2u);
    EXPECT_TRUE(read_received_rows("", 5).empty());

    const std::string long_row = "1|" + hex_encode(std::string(100, 's')) + "|" +
                                 hex_encode(std::string(2000, 'c')) + "|5|" +
                                 hex_encode(std::string(40, 't')) + "|";
    const auto sent = read_sent_rows(long_row, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipient.size(), max_address_bytes);
    EXPECT_EQ(sent[0].content.size(), max_content_bytes);
    EXPECT_EQ(sent[0].status.size(), max_status_bytes);
}

// The widest row uses the most negative id and timestamp, whose decimal forms are the longest, and
// each text at its cap, which hex doubles. 150 such rows must fit in list_capture_size(150) with
// one byte to spare.
TEST(StoreRows, CaptureHoldsTheLongestRows)
{
    const auto hex_of = [](std::size_t bytes) { return hex_encode(std::string(bytes, 'x')); };
    const std::string widest = "-2147483648|" + hex_of(max_address_bytes) + "|" +
                               hex_of(max_content_bytes) + "|-9223372036854775808|" +
                               hex_of(max_status_bytes) + "|\n";
    std::string output;
    for (int i = 0; i < 150; ++i)
        output += widest;
    EXPECT_LE(output.size(), list_capture_size(150) - 1);
}

// Sets TZ to UTC before each test so timestamp formatting does not depend on the host's zone, then
// restores the earlier value, or its absence, afterwards. tzset makes the C library read TZ again
// after each change.
class StoreJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            saved_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        if (saved_tz_)
            setenv("TZ", saved_tz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // TZ as it was before SetUp. An empty optional means TZ was unset, so TearDown unsets it
    // rather than setting an empty zone.
    std::optional<std::string> saved_tz_;
};

// The received list is parsed back with nlohmann::json, which proves every text was escaped into
// valid JSON. Timestamps become formatted local time strings, and is_read becomes the boolean
// "read".
TEST_F(StoreJson, ListsAreValidJsonWithEveryTextIntact)
{
    EXPECT_EQ(received_list_json({}), "[]");
    EXPECT_EQ(sent_list_json({}), "[]");

    std::vector<ReceivedSms> inbox;
    for (const std::string& text : hostile_texts)
        inbox.push_back({static_cast<std::int32_t>(inbox.size() + 1), text, text, 1700000000, 0});
    inbox.back().is_read = 1;
    const auto parsed = nlohmann::json::parse(received_list_json(inbox));
    ASSERT_EQ(parsed.size(), inbox.size());
    for (std::size_t i = 0; i < inbox.size(); ++i) {
        EXPECT_EQ(parsed[i]["id"], inbox[i].id);
        EXPECT_EQ(parsed[i]["sender"], inbox[i].sender);
        EXPECT_EQ(parsed[i]["content"], inbox[i].content);
        EXPECT_EQ(parsed[i]["timestamp"], "2023-11-14T22:13:20");
        EXPECT_EQ(parsed[i]["read"], inbox[i].is_read != 0);
    }

    // The sent list is compared as exact text. Timestamps stay plain numbers, quotes and
    // backslashes are escaped, and content cut inside a multi-byte character has each stray byte
    // replaced by U+FFFD.
    const std::vector<SentSms> sent = {{5, "+1\"0", "a\nb", 1700000000, "sent"},
                                       {4, "x", "cut \xe4\xb8", -1, "s\\"}};
    EXPECT_EQ(sent_list_json(sent),
              "[{\"id\":5,\"recipient\":\"+1\\\"0\",\"content\":\"a\\nb\",\"timestamp\":1700000000,"
              "\"status\":\"sent\"},"
              "{\"id\":4,\"recipient\":\"x\",\"content\":\"cut \xEF\xBF\xBD\xEF\xBF\xBD\","
              "\"timestamp\":-1,\"status\":\"s\\\\\"}]");
}

#include "http/json_text.h"

#include <gtest/gtest.h>

using http::json_escape;
using http::json_get_raw_string;
using http::json_get_string;

TEST(JsonEscape, EscapesDropsAndCopies)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"line1\nline2\r\tend", "line1\\nline2\\r\\tend"},
        {std::string("x\x01y\x1fz", 5), "xyz"},            // other control bytes are dropped
        {"中文", "中文"},                                    // UTF-8 copied as it is
        {"ok \x7f", "ok \x7f"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},        // not UTF-8: replaced, reply stays valid
        {"cut \xe4\xb8", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated sequence
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_escape(c.in), c.out) << c.in;
}

TEST(JsonEscape, CutsToTheBufferSizeButNeverInsideACharacter)
{
    EXPECT_EQ(json_escape("abcdef", 4), "ab"); // stops once size-2 bytes are written
    EXPECT_EQ(json_escape("abcdef", 1), "");
    EXPECT_EQ(json_escape("abcdef", 0), "");
    EXPECT_EQ(json_escape("a\"b", 3), "a");   // the pair and the terminator do not fit
    EXPECT_EQ(json_escape("\"", 3), "\\\"");  // they do
    EXPECT_EQ(json_escape("ab中", 5), "ab");   // 3-byte character does not fit in 4
    EXPECT_EQ(json_escape("ab中", 6), "ab中");
}

TEST(JsonGetString, DecodesLikeThePlainScan)
{
    struct Case {
        std::string body, key;
        int result;
        std::string value;
    } cases[] = {
        {R"({"action":"reboot"})", "action", 0, "reboot"},
        {R"({"action" : : "reboot"})", "action", 0, "reboot"},
        {"{\"action\":\t\"reboot\"}", "action", -1, "untouched"}, // only spaces and colons skipped
        {R"({"n":12})", "n", -1, "untouched"},
        {R"({"n":null})", "n", -1, "untouched"},
        {R"({"other":"x"})", "n", -1, "untouched"},
        {R"({"t":"a\nb\rc\td"})", "t", 0, "a\nb\rc\td"},
        {R"({"t":"q\"q\\s\/x\by"})", "t", 0, "q\"q\\s/xby"},
        {R"({"t":"\u4e2dZ"})", "t", 0, "?Z"},            // \u and four characters: one '?'
        {R"({"t":"\uZZZZ"})", "t", 0, "?"},              // the four are not checked
        {R"({"t":"ab\u12)", "t", 0, "ab12"},             // fewer than four: the rest as it is
        {R"({"t":"ab\u)", "t", 0, "ab"},
        {R"({"t":"ab\)", "t", 0, "ab\\"},                // a backslash that ends the text stays
        {R"({"t":"no end)", "t", 0, "no end"},
        {R"({"t":""})", "t", 0, ""},
        {R"({"a":"t","t":"real"})", "t", -1, "untouched"}, // first occurrence wins
        {std::string("{\"t\":\"a\0b\"}", 11), "t", 0, "a"}, // the body ends at a NUL byte
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(json_get_string(c.body, c.key, out, 64), c.result) << c.body;
        EXPECT_EQ(out, c.value) << c.body;
    }
}

TEST(JsonGetString, StopsAtSizeLessOne)
{
    std::string out;
    EXPECT_EQ(json_get_string(R"({"a":"abcdefgh"})", "a", out, 4), 0);
    EXPECT_EQ(out, "abc");
}

TEST(JsonGetRawString, TakesTheBytesBetweenTheNextTwoQuotes)
{
    struct Case {
        std::string body, key;
        int result;
        std::string value;
    } cases[] = {
        {R"({"action":"reboot"})", "action", 0, "reboot"},
        {R"({"a":"x\"y"})", "a", 0, "x\\"},               // an escaped quote ends the value
        {R"({"a":"x\ny"})", "a", 0, "x\\ny"},             // no escape handling
        {R"({"n":12,"k":"v"})", "n", 0, "k"},             // not a string: the next string
        {R"({"a":"t","t":"real"})", "t", 0, "real"},      // goes on to the next colon
        {R"({"a":12})", "a", -1, "untouched"},
        {R"({"a" "b"})", "a", -1, "untouched"},
        {R"({"a":"open)", "a", -1, "untouched"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(json_get_raw_string(c.body, c.key, out, 32), c.result) << c.body;
        EXPECT_EQ(out, c.value) << c.body;
    }
    std::string out;
    EXPECT_EQ(json_get_raw_string(R"({"action":"0123456789012345678901234567890123"})", "action",
                                  out, 32),
              0);
    EXPECT_EQ(out.size(), 31u);
}

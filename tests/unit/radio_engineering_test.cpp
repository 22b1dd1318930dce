#include "radio/engineering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using radio::EngineeringReply;
using radio::parse_engineering_reply;

namespace {
using Items = std::vector<std::vector<std::string>>;
} // namespace

TEST(EngineeringReply, SplitsItemsAtDashesAndFieldsAtCommas)
{
    struct Case {
        std::string reply;
        Items items;
    } cases[] = {
        {"A1,B1- C1--5,7-OK", {{"A1", "B1"}, {"C1"}, {"-5", "7"}}},
        {"1,,2", {{"1", "2"}}},
        {",5,6,", {{"5", "6"}}},
        {"-5-6", {{"5"}, {"6"}}},          // the leading dash is a separator with nothing before it
        {"4,-7-8", {{"4", "-7"}, {"8"}}},  // a dash after a comma is a minus sign
        {"1-2\n3", {{"1"}, {"23"}}},       // line breaks join the pieces around them
        {"OK", {}},
        {"", {}},
        {"\r\n\r\nOK\r\n", {}},
        {"78-627264\r\n\r\nOK", {{"78"}, {"627264"}}},
        {"1-2OK3-4", {{"1"}, {"2"}}},        // everything from the first OK on is dropped
        {"10-\r\n-950", {{"10"}, {"-950"}}}, // a line break between the two dashes
        {"5-,,", {{"5"}, {}}},               // an item of commas alone has no field but counts
        {"5-,,-6", {{"5"}, {"-6"}}},
        {"7,  ,8", {{"7", "", "8"}}},        // a field of spaces stays in its place, empty
        {"  12,  3", {{"12", "3"}}},
        {std::string("1-2\0-3", 6), {{"1"}, {"2"}}}, // the text ends at a NUL byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_engineering_reply(c.reply).items, c.items) << c.reply;
}

TEST(EngineeringReply, KeepsAtMost64ItemsOf16FieldsOf31Bytes)
{
    std::string many_items;
    for (int i = 0; i < 70; ++i)
        many_items += std::to_string(i) + "--";
    const EngineeringReply items = parse_engineering_reply(many_items);
    ASSERT_EQ(items.items.size(), 64u);
    EXPECT_EQ(items.value(0), "0");
    EXPECT_EQ(items.value(1), "-1");
    EXPECT_EQ(items.value(63), "-63");

    std::string many_fields;
    for (int i = 0; i < 20; ++i)
        many_fields += std::to_string(i) + ",";
    many_fields.back() = '-';
    const EngineeringReply fields = parse_engineering_reply(many_fields + "x");
    ASSERT_EQ(fields.items.size(), 2u);
    ASSERT_EQ(fields.items[0].size(), 16u);
    EXPECT_EQ(fields.field(0, 15), "15");
    EXPECT_EQ(fields.value(1), "x"); // the fields over 16 do not spill into the next item

    const std::string forty(40, 'a');
    const EngineeringReply cut = parse_engineering_reply("1," + forty + ",2");
    EXPECT_EQ(cut.items, (Items{{"1", std::string(31, 'a'), "2"}}));
}

TEST(EngineeringReply, UnfilledFieldsReadAsEmpty)
{
    const EngineeringReply reply = parse_engineering_reply("1,2-3");
    EXPECT_EQ(reply.field(0, 1), "2");
    EXPECT_EQ(reply.field(0, 2), "");
    EXPECT_EQ(reply.field(1, 15), "");
    EXPECT_EQ(reply.value(63), "");
    EXPECT_EQ(reply.field(1000, 1000), "");
}

TEST(EngineeringReply, HugeAndGarbledRepliesStayWithinTheCaps)
{
    const std::size_t mib = 1 << 20;
    const std::string cases[] = {
        std::string(mib, '-'),     std::string(mib, ','), std::string(mib, 'x'),
        std::string(mib, ' '),     std::string(mib, '\n'),
        [&] {
            std::string s;
            for (std::size_t i = 0; s.size() < mib; ++i)
                s += static_cast<char>((i * 131 + 7) % 256); // every byte value, NUL too
            return s;
        }(),
    };
    for (const std::string& reply : cases) {
        const EngineeringReply parsed = parse_engineering_reply(reply);
        EXPECT_LE(parsed.items.size(), radio::max_engineering_items);
        for (const auto& item : parsed.items) {
            EXPECT_LE(item.size(), radio::max_engineering_fields);
            for (const std::string& field : item)
                EXPECT_LE(field.size(), radio::max_engineering_field_bytes);
        }
    }
    EXPECT_EQ(parse_engineering_reply(std::string(mib, 'x')).value(0), std::string(31, 'x'));
}

TEST(EngineeringReply, ALongReplyIsReadToItsEnd)
{
    // 64 neighbour rows of about 70 bytes each: well over 4 KiB, and the last row stays whole.
    std::string reply;
    for (int i = 1; i <= 64; ++i)
        reply += "38950," + std::to_string(100 + i) +
                 ",-10250,-1150,-7400,12,-350,40,65535,1,255,0,41,460,11,12345-";
    reply += "\r\n\r\nOK";
    ASSERT_GT(reply.size(), 4096u);
    const EngineeringReply parsed = parse_engineering_reply(reply);
    ASSERT_EQ(parsed.items.size(), 64u);
    EXPECT_EQ(parsed.field(63, 1), "164");
    EXPECT_EQ(parsed.field(63, 15), "12345");
}

TEST(EngineeringValues, ReadLikeStrtolAndStrtod)
{
    struct Case {
        std::string field;
        std::int32_t integer;
        double measurement;
    } cases[] = {
        {"", 0, 0},
        {"101", 101, 1.01},
        {"-985", -985, -9.85},
        {" -985", -985, -9.85},
        {"+7", 7, 0.07},
        {"12abc", 12, 0.12},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"-12.5", -12, -0.125},
        {"4294967397", 101, 42949673.97}, // narrowed to 32 bits
        {"nan", 0, 0},                     // never a word that JSON cannot carry
        {"-inf", 0, 0},
        {"1e999", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(radio::engineering_integer(c.field), c.integer) << c.field;
        EXPECT_DOUBLE_EQ(radio::engineering_measurement(c.field), c.measurement) << c.field;
    }
}

/*
 * Checks the serving-cell path: the query text per technology, read_serving_cell followed by
 * current_band_body producing a fixed-shape JSON body, and format_measurement. Whenever the reply
 * is too short, lacks its sinr item or is an error text, the body falls back to default_body. That
 * body holds N/A and zeros instead of partial values.
 */
#include "radio/serving_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using radio::current_band_body;
using radio::read_serving_cell;

namespace {

// "AT+SPENGMD=0,14,1": band, arfcn, pci, rsrp, rsrq ... sinr in item 15.
const std::string nr_reply = "78-627264-101--9850--1050-460,01,460,00,460,11-1A2B3C4D5-30-100-4-"
                             "0,1,0,1,0,1,0,1--7400-2,2,4,4-0-1-2150-273-0,0,0,0\r\n\r\nOK";
// Stops at item 14, one short of the sinr in item 15, so the whole reply is rejected.
const std::string nr_reply_15_items = "78-627264-101--9850--1050-460,01,460,00,460,11-1A2B3C4D5-"
                                      "30-100-4-0,1,0,1,0,1,0,1--7400-2,2,4,4-0-1\r\n\r\nOK";
// "AT+SPENGMD=0,6,0": the same first five, sinr in item 33.
const std::string lte_reply = "3-1650-256--8925--1075-460,00,460,01-6A2B01-20-5-1-0-2-3-1-0-15-2-"
                              "0,0,0,0-1-100-50-0-1-0-1-0-3-0-2-0-0-0--300-1320-0-1,2\r\n\r\nOK";
// Ends at item 32, so the LTE sinr item is missing and the default body results.
const std::string lte_reply_33_items = "3-1650-256--8925--1075-460,00,460,01-6A2B01-20-5-1-0-2-3-"
                                       "1-0-15-2-0,0,0,0-1-100-50-0-1-0-1-0-3-0-2-0-0-0--300\r\n\r\nOK";

// The fallback body: both texts N/A and every number zero, still written with two decimals.
const std::string default_body = R"({"Code":0,"Error":"","Data":{"network_type":"N/A","band":"N/A",)"
                                 R"("arfcn":0,"pci":0,"rsrp":0.00,"rsrq":0.00,"sinr":0.00}})";

std::string body(const std::string& type, const std::string& band, const std::string& rest)
{
    return R"({"Code":0,"Error":"","Data":{"network_type":")" + type + R"(","band":")" + band +
           "\"," + rest + "}}";
}

// Thirty-four items of one digit each, padded with line breaks to the given length.
std::string short_lte_reply(std::size_t length)
{
    // One character plus 33 times two gives 67, so length must be at least 67 or the padding size
    // wraps around.
    std::string reply = "5";
    for (int i = 1; i < 34; ++i)
        reply += "-5";
    // Line breaks are dropped by the parser, so the padding changes the length but not the items.
    return reply + std::string(length - reply.size(), '\n');
}

} // namespace

TEST(RadioServingCell, QueryFollowsTheTechnology)
{
    EXPECT_EQ(radio::serving_cell_query(true), "AT+SPENGMD=0,14,1");
    EXPECT_EQ(radio::serving_cell_query(false), "AT+SPENGMD=0,6,0");
}

TEST(RadioServingCell, CurrentBandBodyFromTheReply)
{
    const std::string nr_values =
        R"("arfcn":627264,"pci":101,"rsrp":-98.50,"rsrq":-10.50,"sinr":21.50)";
    struct Case {
        const char* what;
        std::string reply;
        bool nr;
        std::string body;
    } cases[] = {
        {"NR", nr_reply, true, body("5G NR", "N78", nr_values)},
        {"LTE", lte_reply, false,
         body("4G LTE", "B3",
              R"("arfcn":1650,"pci":256,"rsrp":-89.25,"rsrq":-10.75,"sinr":13.20)")},
        {"NR with 15 items", nr_reply_15_items, true, default_body},
        {"LTE with 33 items", lte_reply_33_items, false, default_body},
        {"NR reply read as LTE: no fallback", nr_reply, false, default_body},
        {"empty item 0", " " + lte_reply.substr(1), false,
         body("4G LTE", "N/A", R"("arfcn":1650,"pci":256,"rsrp":-89.25,"rsrq":-10.75,"sinr":13.20)")},
        {"100 characters", short_lte_reply(100), false, default_body},
        {"101 characters", short_lte_reply(101), false,
         body("4G LTE", "B5", R"("arfcn":5,"pci":5,"rsrp":0.05,"rsrq":0.05,"sinr":0.05)")},
        {"failed query", "", true, default_body},
        {"band cut to 31 bytes", std::string(31, '4') + nr_reply.substr(2), true,
         body("5G NR", "N" + std::string(30, '4'), nr_values)},
        {"band escaped", "7\"\\" + nr_reply.substr(2), true, body("5G NR", "N7\\\"\\\\", nr_values)},
        {"ERROR", "+CME ERROR: 100" + std::string(100, ' ') + "\r\n", true, default_body},
    };
    // The 100- and 101-character cases show a reply must be longer than 100 characters to be read,
    // even with all 34 items present. An NR reply read as LTE has only 18 items and gets no NR
    // fallback. Thirty-one fours in item 0 become N plus 30 fours, so the band text with its
    // prefix is held to 31 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(current_band_body(read_serving_cell(c.reply, c.nr)), c.body) << c.what;
}

TEST(RadioServingCell, MeasurementsShowTwoDecimals)
{
    struct Case {
        double value;
        std::string text;
    } cases[] = {
        {-9.85, "-9.85"},
        {0, "0.00"},
        {21.5, "21.50"},
        {1e6, "1000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00"},
        {-std::numeric_limits<double>::infinity(), "0.00"},
    };
    // NaN and infinity come out as 0.00, so the body never carries a word JSON cannot hold.
    for (const Case& c : cases)
        EXPECT_EQ(radio::format_measurement(c.value), c.text) << c.value;
    // The largest double has 309 digits before the point, so with the point and two decimals the
    // text is 312 characters, not cut short.
    EXPECT_EQ(radio::format_measurement(std::numeric_limits<double>::max()).size(), 312u);
}

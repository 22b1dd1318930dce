/*
 * Unit tests for the parsers that turn proc-style file text and modem AT replies into
 * device-information values. Each test passes literal text and checks the number, string or
 * optional that comes back, including the fallbacks (0, -1, an empty optional, a default name)
 * used when the text is malformed.
 */
#include "modem/device_info_parse.h"

#include <gtest/gtest.h>

using namespace modem;

TEST(DeviceInfoParse, Meminfo)
{
    // Values are kB divided by 1024 and rounded down: 998244 gives 974, 412560 gives 402, 196608
    // gives exactly 192; SwapCached must not be read as Cached though it ends with the same word.
    const MemoryInfo m = parse_meminfo("MemTotal:         998244 kB\nMemFree:    412560 kB\n"
                                       "SwapCached: 999999 kB\nCached:  196608 kB\n");
    EXPECT_EQ(m.total_mb, 974u);
    EXPECT_EQ(m.free_mb, 402u);
    EXPECT_EQ(m.cached_mb, 192u);
    // Text with no MemTotal line leaves the fields at 0.
    EXPECT_EQ(parse_meminfo("garbage").total_mb, 0u);
}

TEST(DeviceInfoParse, UptimeSerialSsidFirstLine)
{
    EXPECT_DOUBLE_EQ(parse_uptime("12345.67 23456.78\n"), 12345.67);
    // -1 marks an uptime that could not be read; NaN and out-of-range values get it too.
    EXPECT_DOUBLE_EQ(parse_uptime("x"), -1);
    EXPECT_DOUBLE_EQ(parse_uptime(""), -1);
    EXPECT_DOUBLE_EQ(parse_uptime("nan 1"), -1);   // would print as "nan", which is not JSON
    EXPECT_DOUBLE_EQ(parse_uptime("1e400"), -1);

    // Only the run of digits after the Serial word and its colon is taken, cut to size minus one
    // bytes (40 sevens with size 32 give 31). An empty optional means no Serial word at all; an
    // empty string means the word was found with no digits.
    EXPECT_EQ(parse_board_serial("Hardware: x\nSerial\t\t: 1834562097\n", 32), "1834562097");
    EXPECT_EQ(parse_board_serial("Serial : 12ab34", 32), "12");       // letters end the run
    EXPECT_EQ(parse_board_serial("Serial : abc", 32), "");
    EXPECT_EQ(parse_board_serial("Serial: " + std::string(40, '7'), 32), std::string(31, '7'));
    EXPECT_FALSE(parse_board_serial("no word here 123", 32));

    // The value is the rest of the key's line after the equals sign, quotes included, up to a line
    // feed or the end of the text.
    EXPECT_EQ(parse_tethering_identifier("a=b\nTethering.Identifier=my \"net\"\nx=y", 64),
              "my \"net\"");
    EXPECT_EQ(parse_tethering_identifier("Tethering.Identifier=last", 64), "last");
    EXPECT_FALSE(parse_tethering_identifier("Tethering=true\n", 64));

    EXPECT_EQ(first_line("Charging\nmore", 32), "Charging");
    EXPECT_EQ(first_line(std::string(40, 'c'), 32), std::string(31, 'c'));
    // Leading white space and a sign are accepted, reading stops at the first non-digit, and text
    // with no number gives 0.
    EXPECT_EQ(parse_leading_int("  76\n"), 76);
    EXPECT_EQ(parse_leading_int("-5x"), -5);
    EXPECT_EQ(parse_leading_int("full"), 0);
}

TEST(DeviceInfoParse, ThermalAverage)
{
    // Readings are millidegrees averaged over the inputs: (41000 + 43500) / 2 / 1000 = 42.25.
    EXPECT_DOUBLE_EQ(thermal_average({"41000\n", "43500\n"}), 42.25);
    EXPECT_DOUBLE_EQ(thermal_average({"40004\n"}), 40.0);   // two decimals, as printed
    EXPECT_DOUBLE_EQ(thermal_average({"", ""}), -1);         // no reading at all
    EXPECT_DOUBLE_EQ(thermal_average({}), -1);
    // The junk line reads 0 but still counts in the divisor: (0 + 50000) / 2 / 1000 = 25.
    EXPECT_DOUBLE_EQ(thermal_average({"junk\n", "50000"}), 25.0); // a bad line reads 0
    EXPECT_DOUBLE_EQ(thermal_average({"nan\n"}), -1);
    EXPECT_DOUBLE_EQ(thermal_average({"1e400\n"}), -1);
}

TEST(DeviceInfoParse, Identity)
{
    // The cases show an IMEI line must be exactly 15 characters after an optional +SPIMEI: prefix,
    // an ICCID must be 20 characters with quotes stripped and may end in F, and an IMSI line is
    // trimmed before it is checked.
    struct Case {
        std::optional<std::string> (*parse)(std::string_view);
        const char* reply;
        const char* value; // nullptr: no line qualifies
    } cases[] = {
        {parse_imei, "\r\n+SPIMEI: 869814061372540\r\n\r\nOK\r\n", "869814061372540"},
        {parse_imei, "\r\n869814061372540\r\nOK\r\n", "869814061372540"},
        {parse_imei, "\r\n86981406137254\r\nOK\r\n", nullptr},    // 14 digits
        {parse_imei, "\r\n8698140613725401\r\nOK\r\n", nullptr},  // 16 digits
        {parse_imei, "+SPIMEI:\"8698140613725\"\r\n", "\"8698140613725\""}, // any 15 characters
        {parse_iccid, "\r\n+CCID: \"89860121801097564211\"\r\nOK\r\n", "89860121801097564211"},
        {parse_iccid, "\r\n+CCID: 89860121801097564211\r\nOK\r\n", "89860121801097564211"},
        {parse_iccid, "\r\n8986012180109756421F\r\nOK\r\n", "8986012180109756421F"},
        {parse_iccid, "\r\n898601218010975642\r\nOK\r\n", nullptr},  // 18 characters
        {parse_iccid, "\r\n+CCID: \"123\"\r\nOK\r\n", nullptr},
        {parse_imsi, "\r\n460015802142768\r\n\r\nOK\r\n", "460015802142768"},
        {parse_imsi, "  460015802142768  \r\n", "460015802142768"},
        {parse_imsi, "\r\nERROR\r\n", nullptr},
        {parse_imsi, "", nullptr},
    };
    for (const Case& c : cases) {
        auto got = c.parse(c.reply);
        if (c.value) {
            ASSERT_TRUE(got) << c.reply;
            EXPECT_EQ(*got, c.value);
        } else {
            EXPECT_FALSE(got) << c.reply;
        }
    }
}

TEST(DeviceInfoParse, Carrier)
{
    // The carrier is chosen from the digits after the 460 prefix, several digit pairs mapping to
    // each name; an unlisted pair or another prefix gives the unknown-carrier name, and an IMSI
    // shorter than five characters gives the short fallback.
    struct Case {
        const char* imsi;
        const char* carrier;
    } cases[] = {
        {"460001234567890", "中国移动"}, {"460081234567890", "中国移动"},
        {"460011234567890", "中国联通"}, {"460091234567890", "中国联通"},
        {"460111234567890", "中国电信"}, {"460031234567890", "中国电信"},
        {"460151234567890", "中国广电"}, {"460121234567890", "中国广电"},
        {"460201234567890", "未知运营商"}, {"310260123456789", "未知运营商"},
        {"4600", "未知"},                  {"", "未知"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(carrier_from_imsi(c.imsi), c.carrier) << c.imsi;
}

TEST(DeviceInfoParse, AirplaneAndQos)
{
    // Only the form with a space after the colon counts as airplane mode.
    EXPECT_TRUE(parse_airplane_mode("\r\n+CFUN: 0\r\n\r\nOK\r\n"));
    EXPECT_FALSE(parse_airplane_mode("\r\n+CFUN: 1\r\n\r\nOK\r\n"));
    EXPECT_FALSE(parse_airplane_mode("+CFUN:0"));

    // Tokens after +CGEQOSRDP: are split on commas and white space; the second is the QCI and the
    // seventh and eighth are the downlink and uplink rates.
    auto full = parse_qos_rates("\r\n+CGEQOSRDP: 1,9,0,0,0,0,1000000,200000\r\n\r\nOK\r\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->qci, 9);
    EXPECT_EQ(full->downlink_rate, 1000000);
    EXPECT_EQ(full->uplink_rate, 200000);

    auto extra = parse_qos_rates("+CGEQOSRDP: 1,8,0,0,0,0,5,6,7,8\r\nOK");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->uplink_rate, 6); // the first eight count

    auto short_reply = parse_qos_rates("\r\n+CGEQOSRDP: 1,9\r\n\r\nOK\r\n");
    ASSERT_TRUE(short_reply);          // found, but three tokens (OK is one)
    EXPECT_EQ(short_reply->qci, 0);
    EXPECT_FALSE(parse_qos_rates("\r\nOK\r\n"));
}

TEST(DeviceInfoParse, CpuUsage)
{
    EXPECT_FALSE(parse_cpu_line("cpu 1 2 3"));
    EXPECT_FALSE(parse_cpu_line("intr 1 2 3 4"));
    auto a = parse_cpu_line("cpu  100 0 100 800");
    auto b = parse_cpu_line("cpu  200 0 200 1400 0 0 0 0 0 0");
    ASSERT_TRUE(a && b);
    // From a to b the total grows by 100 + 0 + 100 + 600 = 800 and the fourth (idle) field by 600,
    // so the busy share is 200 / 800 = 25%.
    EXPECT_DOUBLE_EQ(cpu_usage_between(*a, *b), 25.0);
    EXPECT_DOUBLE_EQ(cpu_usage_between(*a, *a), 0.0);
    EXPECT_DOUBLE_EQ(cpu_usage_between(*b, *a), 0.0); // counters that ran back: clamped
}

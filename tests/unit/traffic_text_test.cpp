/*
 * Tests the text helpers behind the traffic and scheduled-reboot features: formatting byte counts,
 * reading rx/tx totals from vnstat JSON, reading values from raw query strings, choosing the
 * interface step, and building, finding and replacing the crontab reboot line. The totals tests
 * start from a vnstat capture on disk and patch used numbers into it, so they run against the real
 * document layout. The query and cron tests feed quoted, spaced, encoded and line-broken input and
 * expect a refusal rather than a cleaned value. The JSON bodies are checked as exact text or
 * parsed back to show they stay valid.
 */
#include "traffic/query_values.h"
#include "traffic/reboot_job.h"
#include "traffic/traffic_text.h"
#include "traffic/vnstat_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

using namespace traffic;

namespace {

// Bounds used by the clamping cases below.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// `vnstat -i sipa_eth0 --json` of vnStat 2.10, as captured on a fresh database.
std::string captured_vnstat()
{
    // Reading the fixture relative to CELLGATE_SOURCE_DIR means the test does not depend on the
    // working directory.
    std::ifstream file(std::string(CELLGATE_SOURCE_DIR) + "/tests/fixtures/vnstat-2.10-json.txt");
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
}

// The captured output with a used database's numbers: the total, and per-period entries whose own
// "rx"/"tx" come after the total (and one "top" day bigger than any real total).
std::string used_vnstat()
{
    std::string text = captured_vnstat();
    // Each fragment must occur in the capture. ASSERT_NE inside the lambda returns only from the
    // lambda, so a missing fragment fails the test while the other replacements still run.
    const auto replace = [&text](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The total becomes 5 × 2^30 bytes received and 2^30 sent. The per-period entries patched in
    // after it carry their own, different rx/tx, so a reader that took the last rx or the largest
    // one would get a wrong answer.
    replace(R"("total":{"rx":0,"tx":0})", R"("total":{"rx":5368709120,"tx":1073741824})");
    replace(R"("fiveminute":[])",
            R"("fiveminute":[{"id":1,"date":{"year":2026,"month":12,"day":15},)"
            R"("time":{"hour":7,"minute":25},"timestamp":1797319500,"rx":111,"tx":222}])");
    replace(R"("day":[])", R"("day":[{"id":1,"date":{"year":2026,"month":12,"day":15},)"
                           R"("timestamp":1797292800,"rx":5368709120,"tx":1073741824}])");
    replace(R"("top":[])", R"("top":[{"id":1,"date":{"year":2026,"month":12,"day":15},)"
                           R"("timestamp":1797292800,"rx":999999999999,"tx":888888888888}])");
    return text;
}

} // namespace

// The unit is chosen from the exact count before rounding, so 1073741823 stays in MB and prints
// 1024.000. TB is the largest unit, so int64_max prints 8388608.000 TB. Negative counts are never
// scaled and stay in B.
TEST(TrafficFormatBytes, PicksTheUnitAndKeepsThreeDecimals)
{
    const std::int64_t tb = 1LL << 40;
    struct Case {
        std::int64_t count;
        std::string text;
    } cases[] = {
        {0, "0.000 B"},
        {1, "1.000 B"},
        {1023, "1023.000 B"},
        {1024, "1.000 KB"},
        {1536, "1.500 KB"},
        {1048575, "1023.999 KB"},
        {1073741823, "1024.000 MB"}, // 1023.999999 rounds up, the unit stays
        {1048576, "1.000 MB"},
        {5LL << 30, "5.000 GB"},
        {tb, "1.000 TB"},
        {1024 * tb, "1024.000 TB"},
        {int64_max, "8388608.000 TB"},
        {-1, "-1.000 B"},
        {int64_min, "-9223372036854775808.000 B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_bytes(c.count), c.text) << c.count;
        // int64_min gives the longest text, at 26 bytes, and every result must fit
        // max_formatted_bytes.
        EXPECT_LE(format_bytes(c.count).size(), max_formatted_bytes);
    }
}

TEST(TrafficTotals, ReadsTheTotalOfRealVnstatOutput)
{
    const Totals fresh = read_totals(captured_vnstat());
    EXPECT_EQ(fresh.rx, 0);
    EXPECT_EQ(fresh.tx, 0);

    const Totals used = read_totals(used_vnstat());
    EXPECT_EQ(used.rx, 5368709120);
    EXPECT_EQ(used.tx, 1073741824);

    // A long database outgrows the capture: the total comes before the per-period arrays, so a
    // capture cut inside them still reads. The runner hands back standard error too.
    const std::string used_text = used_vnstat();
    // Cutting 40 bytes past this point ends the text inside the first fiveminute entry, after the
    // total is complete. A warning line ahead of the JSON must not hide the total either.
    const std::size_t cut = used_text.find("\"fiveminute\":[{");
    ASSERT_NE(cut, std::string::npos);
    const Totals cut_short = read_totals(used_text.substr(0, cut + 40));
    EXPECT_EQ(cut_short.rx, 5368709120);
    EXPECT_EQ(cut_short.tx, 1073741824);
    const Totals warned = read_totals("Warning: database is old\n" + used_text);
    EXPECT_EQ(warned.rx, 5368709120);
}

// Only the direct members of the first "total" whose value is an object count, however deep that
// object sits. Values that are not numbers read as 0. Numbers beyond int64 are clamped, and
// fractions are cut toward zero (1.9e3 gives 1900, -2.5 gives -2). A total object left unclosed
// gives 0 for both fields.
TEST(TrafficTotals, TakesOnlyTheMembersOfTheFirstTotalObject)
{
    struct Case {
        const char* name;
        std::string output;
        std::int64_t rx, tx;
    } cases[] = {
        {"rx only before total reads 0", R"({"rx":5,"tx":6,"traffic":{"total":{"other":1}}})", 0, 0},
        {"rx before total, total after",
         R"({"rx":5,"traffic":{"day":[{"rx":1,"tx":2}],"total":{"tx":20,"rx":10}}})", 10, 20},
        {"period entries ahead of the total are not taken",
         R"({"hour":[{"rx":7,"tx":8}],"total":{"rx":1,"tx":2}})", 1, 2},
        {"tx missing from total", R"({"total":{"rx":9},"day":[{"tx":4}]})", 9, 0},
        {"nested rx inside total is not a member",
         R"({"total":{"x":{"rx":3,"tx":4},"rx":1,"tx":2}})", 1, 2},
        {"total that is no object is passed over",
         R"({"alias":"total","total":5,"t":{"total":{"rx":6,"tx":7}}})", 6, 7},
        {"only the first total object counts",
         R"({"total":{"rx":1},"again":{"total":{"rx":2,"tx":3}}})", 1, 0},
        {"a total inside the total is not the total",
         R"({"total":{"total":{"rx":8,"tx":8},"rx":1,"tx":2}})", 1, 2},
        {"values that are no numbers", R"({"total":{"rx":"5","tx":null}})", 0, 0},
        {"beyond int64", R"({"total":{"rx":18446744073709551615,"tx":-99999999999999999999}})",
         int64_max, int64_min},
        {"fractions dropped", R"({"total":{"rx":1.9e3,"tx":-2.5}})", 1900, -2},
        {"cut inside the total: the last number may be cut short", R"({"total":{"rx":12,"tx":3)", 0,
         0},
        {"no JSON at all", "vnstat: command not found", 0, 0},
        {"empty", "", 0, 0},
        {"garbled", "{\"total\":{\"rx\":\x01\xff}}", 0, 0},
    };
    for (const Case& c : cases) {
        const Totals totals = read_totals(c.output);
        EXPECT_EQ(totals.rx, c.rx) << c.name;
        EXPECT_EQ(totals.tx, c.tx) << c.name;
    }
}

// An array nesting 200000 deep yields 0 rather than failing, and a total placed after a
// one-megabyte string is still found.
TEST(TrafficTotals, HugeOrDeeplyNestedOutputIsReadWithoutHarm)
{
    const std::string deep = "{\"a\":" + std::string(200000, '[');
    EXPECT_EQ(read_totals(deep).rx, 0);
    std::string padded = "{\"pad\":\"" + std::string(1 << 20, 'x') + "\",\"total\":{\"rx\":4,\"tx\":5}}";
    EXPECT_EQ(read_totals(padded).tx, 5);
}

// total_bytes adds rx and tx but holds the sum at the int64 limits instead of wrapping. Mixed
// signs add normally: int64_max plus int64_min gives -1.
TEST(TrafficTotals, SumIsHeldAtTheLimits)
{
    EXPECT_EQ(total_bytes({3, 4}), 7);
    EXPECT_EQ(total_bytes({int64_max, 1}), int64_max);
    EXPECT_EQ(total_bytes({int64_min, -1}), int64_min);
    EXPECT_EQ(total_bytes({int64_max, int64_min}), -1);
}

// query_value finds the first "name=" anywhere in the text, even at the end of a longer name, and
// returns the raw bytes up to the next '&' without decoding them. An empty first value gives
// nullopt even when a later one exists. The value is cut to the cap given, and a NUL ends the
// query as it would in a C string.
TEST(TrafficQueryValue, ReadsTheRawValueAfterTheName)
{
    struct Case {
        const char* name;
        std::string query;
        std::optional<std::string> value; // of "much", cut at 31
    } cases[] = {
        {"plain", "switch=1&much=1073741824", "1073741824"},
        {"first position", "much=5&switch=0", "5"},
        {"no percent decoding", "much=1%2C2&x", "1%2C2"},
        {"quotes, semicolons and spaces kept", "much='5; rm -rf /' \"x\"", "'5; rm -rf /' \"x\""},
        {"plus is not a space", "much=1+2", "1+2"},
        {"found inside another name", "toomuch=7", "7"},
        {"first occurrence wins", "much=&much=9", std::nullopt},
        {"empty value", "much=&switch=1", std::nullopt},
        {"missing", "switch=1", std::nullopt},
        {"name without '='", "much", std::nullopt},
        {"empty query", "", std::nullopt},
        {"cut at the cap", "much=" + std::string(40, '9'), std::string(31, '9')},
        {"a NUL ends the query", std::string("much=12\0" "34", 10), "12"},
        {"a NUL before the name hides it", std::string("a\0much=1", 8), std::nullopt},
        {"equals sign inside the value", "much=a=b&", "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(query_value(c.query, "much", max_much_bytes), c.value) << c.name;
}

// Both switch and much must be present and non-empty, otherwise the result is nullopt. Each value
// is read from its leading digits: much as an int64 clamped at its limit, and switch clamped to
// int.
TEST(TrafficSetTotal, BothValuesOrAReset)
{
    struct Case {
        const char* name;
        std::string query;
        std::optional<TrafficSettings> settings;
    } cases[] = {
        {"both", "switch=1&much=1073741824", TrafficSettings{1073741824, 1}},
        {"switch off", "switch=0&much=5", TrafficSettings{5, 0}},
        {"order does not matter", "much=5&switch=2", TrafficSettings{5, 2}},
        {"no query resets", "", std::nullopt},
        {"only switch resets", "switch=1", std::nullopt},
        {"only much resets", "much=100", std::nullopt},
        {"empty switch resets", "switch=&much=100", std::nullopt},
        {"not numbers read as 0", "switch=on&much=lots", TrafficSettings{0, 0}},
        {"leading digits", "switch=1x&much=12abc", TrafficSettings{12, 1}},
        {"percent escapes are not decoded", "switch=%31&much=%35", TrafficSettings{0, 0}},
        {"negative limit", "switch=1&much=-5", TrafficSettings{-5, 1}},
        {"switch held at int", "switch=99999999999&much=1", TrafficSettings{1, 2147483647}},
        {"much held at int64", "switch=1&much=99999999999999999999", TrafficSettings{int64_max, 1}},
    };
    for (const Case& c : cases) {
        const std::optional<TrafficSettings> read = read_set_total_query(c.query);
        ASSERT_EQ(read.has_value(), c.settings.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->limit, c.settings->limit) << c.name;
            EXPECT_EQ(read->switch_value, c.settings->switch_value) << c.name;
        }
    }
}

// A switch of 0 ends the monitor whatever the counts. Otherwise the interface goes down once
// total_bytes reaches the limit, so a limit of 0 or below takes it down at once. The sum is
// clamped, so two int64_max counts stay at int64_max and still reach an int64_max limit.
TEST(TrafficMonitor, DecidesTheInterfaceFromTheCount)
{
    struct Case {
        const char* name;
        TrafficSettings settings;
        Totals totals;
        MonitorStep step;
    } cases[] = {
        {"switch off ends the monitor", {0, 0}, {5, 5}, MonitorStep::end_monitor},
        {"switch off even above the limit", {1, 0}, {5, 5}, MonitorStep::end_monitor},
        {"below the limit", {100, 1}, {40, 59}, MonitorStep::interface_up},
        {"reaching the limit", {100, 1}, {40, 60}, MonitorStep::interface_down},
        {"beyond the limit", {100, 1}, {400, 0}, MonitorStep::interface_down},
        {"any non-zero switch", {100, -3}, {0, 0}, MonitorStep::interface_up},
        {"limit 0 takes it down at once", {0, 1}, {0, 0}, MonitorStep::interface_down},
        {"negative limit too", {-1, 1}, {0, 0}, MonitorStep::interface_down},
        {"a huge count does not wrap below the limit", {int64_max, 1}, {int64_max, int64_max},
         MonitorStep::interface_down},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor_step(c.settings, c.totals), c.step) << c.name;
}

// totals_body formats rx, tx and their clamped sum as strings: 1536 + 1048576 = 1050112 bytes,
// which is 1.001 MB. The settings body prints both numbers raw. The body must still parse when the
// sum is clamped.
TEST(TrafficBodies, TotalsAndSettings)
{
    EXPECT_EQ(totals_body({}), R"({"rx":"0.000 B","tx":"0.000 B","total":"0.000 B"})");
    EXPECT_EQ(totals_body({1536, 1048576}),
              R"({"rx":"1.500 KB","tx":"1.000 MB","total":"1.001 MB"})");
    EXPECT_EQ(traffic_settings_body({}), R"({"much":0,"switch":0})");
    EXPECT_EQ(traffic_settings_body({int64_max, -1}), R"({"much":9223372036854775807,"switch":-1})");
    EXPECT_FALSE(nlohmann::json::parse(totals_body({int64_max, int64_max}), nullptr, false)
                     .is_discarded());
}

// The good values use only digits and * , - /. Each bad value is empty or adds a space, quote,
// separator, line break, percent escape, letter or NUL, and is refused, so none of these can reach
// the crontab line.
TEST(CronField, AllowsOnlyTheCharactersOfATimeField)
{
    for (const char* good : {"0", "*", "1,3,5", "1-5", "*/15", "0-59/5", "30"})
        EXPECT_TRUE(cron_field_valid(good)) << good;
    const std::string bad_values[] = {"", " ", "1 2", "1;reboot", "'1'", "\"1\"", "1\n* * * * * evil", "%2A", "mon", "1\t",
          std::string("1\0", 2), "$(id)", "1&2"};
    for (const std::string& bad : bad_values)
        EXPECT_FALSE(cron_field_valid(bad)) << bad;
}

// Day, hour and minute must all be present, non-empty, accepted by cron_field_valid and within
// their length caps, or the query is refused; an over-long value is never cut. reboot_job_line
// writes minute, hour, two stars and day, then /sbin/reboot and a line feed.
TEST(RebootQuery, ReadsDayHourAndMinuteOrRefuses)
{
    struct Case {
        const char* name;
        std::string query;
        std::optional<std::string> line;
    } cases[] = {
        {"the web UI's request", "day=1,3,5&hour=4&minute=30", "30 4 * * 1,3,5 /sbin/reboot\n"},
        {"every day at midnight", "day=*&hour=0&minute=0", "0 0 * * * /sbin/reboot\n"},
        {"any order", "minute=*/15&day=1-5&hour=2", "*/15 2 * * 1-5 /sbin/reboot\n"},
        {"longest values", "day=" + std::string(31, '1') + "&hour=0,1,2,3&minute=0-59/5",
         "0-59/5 0,1,2,3 * * " + std::string(31, '1') + " /sbin/reboot\n"},
        {"empty query", "", std::nullopt},
        {"missing minute", "day=1&hour=4", std::nullopt},
        {"empty hour", "day=1&hour=&minute=3", std::nullopt},
        {"quote", "day=1'&hour=4&minute=30", std::nullopt},
        {"semicolon", "day=1;reboot&hour=4&minute=30", std::nullopt},
        {"space", "day=1 2&hour=4&minute=30", std::nullopt},
        {"encoded line break", "day=1%0A*&hour=4&minute=30", std::nullopt},
        {"raw line break", "day=1\n* * * * * /bin/sh&hour=4&minute=30", std::nullopt},
        {"minute longer than 7 is refused, not cut", "day=1&hour=4&minute=0,15,30,45",
         std::nullopt},
        {"day longer than 31", "day=" + std::string(32, '1') + "&hour=4&minute=30", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RebootSchedule> schedule = read_reboot_query(c.query);
        ASSERT_EQ(schedule.has_value(), c.line.has_value()) << c.name;
        if (schedule) {
            EXPECT_EQ(reboot_job_line(*schedule), *c.line) << c.name;
        }
    }
}

// Lines holding /sbin/reboot count as jobs, and the first one is returned. It stops at its line
// feed, keeping any carriage return, and is cut to 255 bytes: 300 '#' followed by " /sbin/reboot"
// returns only the hashes.
TEST(RebootTable, FindsTheFirstJobLine)
{
    struct Case {
        const char* name;
        std::string table;
        std::optional<std::string> job;
    } cases[] = {
        {"job", "30 4 * * 1,3,5 /sbin/reboot\n", "30 4 * * 1,3,5 /sbin/reboot"},
        {"first of two, other lines skipped",
         "# m h dom mon dow command\n0 1 * * * /usr/bin/backup\n0 0 * * * /sbin/reboot\n"
         "1 1 * * * /sbin/reboot\n",
         "0 0 * * * /sbin/reboot"},
        {"last line without a line feed", "5 5 * * * /sbin/reboot", "5 5 * * * /sbin/reboot"},
        {"carriage return kept", "5 5 * * * /sbin/reboot\r\n", "5 5 * * * /sbin/reboot\r"},
        {"reboot without /sbin/reboot is no job", "0 3 * * * /usr/bin/reboot-helper\n",
         std::nullopt},
        {"no table", "", std::nullopt},
        {"cut at 255 bytes", std::string(300, '#') + " /sbin/reboot\n", std::string(255, '#')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_reboot_job(c.table), c.job) << c.name;
}

// remove_reboot_jobs drops every job line and keeps the other lines in order, including a last
// line with no line feed. replace_reboot_job removes the old jobs and appends the new line, adding
// a line feed first when the kept text lacks one, so replacing twice still leaves a single job.
TEST(RebootTable, RemovingAndReplacingTheJob)
{
    const std::string table = "# keep me\n"
                              "0 1 * * * /usr/bin/backup\n"
                              "0 3 * * * /usr/bin/reboot-helper\n"
                              "30 4 * * 1 /sbin/reboot\n"
                              "0 2 * * * /usr/bin/other";
    const std::string kept = "# keep me\n0 1 * * * /usr/bin/backup\n0 2 * * * /usr/bin/other";
    EXPECT_EQ(remove_reboot_jobs(table), kept);
    EXPECT_EQ(remove_reboot_jobs(""), "");
    EXPECT_EQ(remove_reboot_jobs("0 0 * * * /sbin/reboot\n"), "");

    const RebootSchedule first{"1,3,5", "4", "30"};
    const RebootSchedule second{"*", "0", "0"};
    // The kept last line had no line feed: the job must not be glued to it.
    const std::string once = replace_reboot_job(table, first);
    EXPECT_EQ(once, kept + "\n30 4 * * 1,3,5 /sbin/reboot\n");
    const std::string twice = replace_reboot_job(once, second);
    EXPECT_EQ(twice, kept + "\n0 0 * * * /sbin/reboot\n");
    EXPECT_EQ(find_reboot_job(twice), "0 0 * * * /sbin/reboot");
    EXPECT_EQ(replace_reboot_job("", first), "30 4 * * 1,3,5 /sbin/reboot\n");
    EXPECT_EQ(replace_reboot_job("\n", first), "\n30 4 * * 1,3,5 /sbin/reboot\n");
}

// success is true only for a non-empty job; an absent or empty job gives false with an empty job
// string. Any bytes on a hand-edited line still come out as valid JSON, with quotes and
// backslashes escaped and an invalid byte replaced by U+FFFD.
TEST(RebootBodies, JobAndTime)
{
    const std::string time = "2024-05-01 08:30:00";
    EXPECT_EQ(reboot_job_body("30 4 * * 1,3,5 /sbin/reboot", time),
              R"({"success":true,"job":"30 4 * * 1,3,5 /sbin/reboot","time":"2024-05-01 08:30:00"})");
    EXPECT_EQ(reboot_job_body(std::nullopt, time),
              R"({"success":false,"job":"","time":"2024-05-01 08:30:00"})");
    EXPECT_EQ(reboot_job_body("", time),
              R"({"success":false,"job":"","time":"2024-05-01 08:30:00"})");
    // A hand-edited table may hold anything on the job's line.
    const std::string odd = reboot_job_body("0 0 * * * /sbin/reboot # \"x\" \\ \xff\r", time);
    const auto parsed = nlohmann::json::parse(odd, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << odd;
    EXPECT_EQ(parsed["job"], "0 0 * * * /sbin/reboot # \"x\" \\ \xEF\xBF\xBD\r");
}

/*
 * Unit tests of the battery charge code: reading a uevent file into BatteryStatus, the charge
 * decision between two thresholds, the filter for uevent messages, the text scan of a charge
 * config request, the threshold range check and the JSON body. Most tests are tables of named
 * cases checked in a loop, with each name streamed into the failure message so a failing row
 * identifies itself. The shared charging_uevent text feeds both the reader test and the body test,
 * so changing its numbers changes the expected values in both.
 */
#include "charge/battery_status.h"
#include "charge/charge_rule.h"
#include "charge/charge_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace charge;

namespace {

// /sys/class/power_supply/battery/uevent of a charging battery.
const std::string charging_uevent = "POWER_SUPPLY_NAME=battery\n"
                                    "POWER_SUPPLY_TYPE=Battery\n"
                                    "POWER_SUPPLY_STATUS=Charging\n"
                                    "POWER_SUPPLY_HEALTH=Good\n"
                                    "POWER_SUPPLY_PRESENT=1\n"
                                    "POWER_SUPPLY_TECHNOLOGY=Li-ion\n"
                                    "POWER_SUPPLY_CAPACITY=76\n"
                                    "POWER_SUPPLY_TEMP=315\n"
                                    "POWER_SUPPLY_VOLTAGE_NOW=3950000\n"
                                    "POWER_SUPPLY_CURRENT_NOW=-120000\n";

// Only status and capacity are set and every other field keeps its default, so each decision case
// states just the two fields it varies.
BatteryStatus battery(std::string status, int capacity)
{
    BatteryStatus b;
    b.status = std::move(status);
    b.capacity = capacity;
    return b;
}

} // namespace

TEST(ChargeBatteryStatus, ReadsTheUeventFile)
{
    const BatteryStatus read = read_battery_status(charging_uevent);
    EXPECT_EQ(read.status, "Charging");
    EXPECT_EQ(read.health, "Good");
    EXPECT_EQ(read.capacity, 76);
    EXPECT_EQ(read.temp, 315);
    EXPECT_EQ(read.voltage_now, 3950000);
    EXPECT_EQ(read.current_now, -120000);
    EXPECT_TRUE(battery_charging(read));

    // An empty file gives the defaults, "Unknown" texts and capacity 0, and battery_charging
    // treats that as not charging.
    const BatteryStatus missing = read_battery_status("");
    EXPECT_EQ(missing.status, "Unknown");
    EXPECT_EQ(missing.health, "Unknown");
    EXPECT_EQ(missing.capacity, 0);
    EXPECT_FALSE(battery_charging(missing));
}

TEST(ChargeBatteryStatus, OddLines)
{
    // Each row pins one parsing rule: the last of duplicate keys counts, keys match whole names
    // only, a value splits at the first '=', a value that is no number gives 0 while a too-large
    // one is held at 2147483647, and the status is cut to 31 bytes.
    struct Case {
        const char* name;
        std::string uevent;
        std::string status;
        int capacity;
    } cases[] = {
        {"later line wins", "POWER_SUPPLY_CAPACITY=10\nPOWER_SUPPLY_CAPACITY=55\n", "Unknown", 55},
        {"no line feed at the end", "POWER_SUPPLY_STATUS=Full", "Full", 0},
        {"lines without '=' skipped", "garbage\nPOWER_SUPPLY_CAPACITY=5\n=\n", "Unknown", 5},
        {"key matched exactly", "POWER_SUPPLY_CAPACITY_LEVEL=Normal\nXPOWER_SUPPLY_STATUS=Charging",
         "Unknown", 0},
        {"split at the first '='", "POWER_SUPPLY_STATUS=a=b\n", "a=b", 0},
        {"empty value", "POWER_SUPPLY_STATUS=\nPOWER_SUPPLY_CAPACITY=\n", "", 0},
        {"not a number", "POWER_SUPPLY_CAPACITY=full\n", "Unknown", 0},
        {"blanks and sign before the digits", "POWER_SUPPLY_CAPACITY= +42%\n", "Unknown", 42},
        {"held at the 32-bit limit", "POWER_SUPPLY_CAPACITY=99999999999\n", "Unknown", 2147483647},
        {"status cut at 31 bytes", "POWER_SUPPLY_STATUS=" + std::string(40, 's') + "\n",
         std::string(31, 's'), 0},
        {"a carriage return stays in the text", "POWER_SUPPLY_STATUS=Charging\r\n", "Charging\r", 0},
        {"a line longer than 255 bytes is still one line",
         "POWER_SUPPLY_MODEL_NAME=" + std::string(300, 'm') + "POWER_SUPPLY_CAPACITY=9\n",
         "Unknown", 0},
    };
    for (const Case& c : cases) {
        const BatteryStatus read = read_battery_status(c.uevent);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.capacity, c.capacity) << c.name;
    }
    // The carriage return kept in "Charging\r" makes the status differ from "Charging", so the
    // battery does not count as charging.
    EXPECT_FALSE(battery_charging(read_battery_status("POWER_SUPPLY_STATUS=Charging\r\n")));
}

TEST(ChargeRule, KeepsTheBatteryBetweenTheThresholds)
{
    // With start 20 and stop 80, charging stops at 80 or more, a battery that is not charging may
    // charge again at 20 or less, and between the two nothing changes.
    const ChargeSettings on{true, 20, 80};
    // Any status other than exactly "Charging" counts as not charging, including "Full" and a
    // lowercase "charging"; with enabled false every row leaves things as they are.
    struct Case {
        const char* name;
        ChargeSettings settings;
        BatteryStatus battery;
        ChargeAction action;
    } cases[] = {
        {"charging at the stop threshold stops", on, battery("Charging", 80),
         ChargeAction::stop_charging},
        {"charging above it stops", on, battery("Charging", 100), ChargeAction::stop_charging},
        {"charging at 79 goes on", on, battery("Charging", 79), ChargeAction::leave},
        {"charging at 50 goes on", on, battery("Charging", 50), ChargeAction::leave},
        {"charging at the start threshold goes on", on, battery("Charging", 20),
         ChargeAction::leave},
        {"not charging at 21 waits", on, battery("Discharging", 21), ChargeAction::leave},
        {"not charging at the start threshold allows", on, battery("Discharging", 20),
         ChargeAction::allow_charging},
        {"not charging below it allows", on, battery("Not charging", 3),
         ChargeAction::allow_charging},
        {"full counts as not charging", {true, 20, 80}, battery("Full", 100), ChargeAction::leave},
        {"full at a low level allows", {true, 20, 80}, battery("Full", 15),
         ChargeAction::allow_charging},
        {"unknown battery (no uevent file) allows", on, BatteryStatus{},
         ChargeAction::allow_charging},
        {"status is matched exactly", on, battery("charging", 90), ChargeAction::leave},
        {"disabled does nothing", {false, 20, 80}, battery("Charging", 100), ChargeAction::leave},
        {"disabled does nothing when low", {false, 20, 80}, battery("Discharging", 0),
         ChargeAction::leave},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charge_decision(c.settings, c.battery), c.action) << c.name;
}

TEST(UeventFilter, OnlyBatteryEventsOfThePowerSupplySubsystem)
{
    using namespace std::string_literals;
    // A message is a run of NUL-separated strings; a match needs the exact string
    // SUBSYSTEM=power_supply plus either a DEVPATH string naming /battery or
    // POWER_SUPPLY_NAME=battery.
    struct Case {
        const char* name;
        std::string message;
        bool battery;
    } cases[] = {
        {"kernel change event of the battery",
         "change@/devices/platform/charger/power_supply/battery\0ACTION=change\0"
         "DEVPATH=/devices/platform/charger/power_supply/battery\0SUBSYSTEM=power_supply\0"
         "POWER_SUPPLY_NAME=battery\0POWER_SUPPLY_CAPACITY=80\0SEQNUM=4711\0"s,
         true},
        {"subsystem and devpath only",
         "SUBSYSTEM=power_supply\0DEVPATH=/devices/platform/charger/power_supply/battery\0"s, true},
        {"subsystem and name only, any order", "POWER_SUPPLY_NAME=battery\0SUBSYSTEM=power_supply"s,
         true},
        {"usb supply", "change@/devices/x/power_supply/usb\0ACTION=change\0"
                       "DEVPATH=/devices/x/power_supply/usb\0SUBSYSTEM=power_supply\0"
                       "POWER_SUPPLY_NAME=usb\0"s,
         false},
        {"battery named but another subsystem",
         "DEVPATH=/devices/x/battery\0SUBSYSTEM=input\0POWER_SUPPLY_NAME=battery\0"s, false},
        {"devpath and /battery must be in one string",
         "SUBSYSTEM=power_supply\0DEVPATH=/devices/x/usb\0NOTE=/battery\0"s, false},
        {"strings are split at NUL bytes", "SUBSYSTEM=power_\0supply\0POWER_SUPPLY_NAME=battery"s,
         false},
        {"empty", ""s, false},
        {"only NUL bytes", std::string(2047, '\0'), false},
        {"no terminator at the end", "SUBSYSTEM=power_supply\0POWER_SUPPLY_NAME=battery"s, true},
    };
    // The last row shows that the final string needs no NUL after it, and the all-NUL row shows
    // that empty strings between separators match nothing.
    for (const Case& c : cases)
        EXPECT_EQ(uevent_concerns_battery(c.message), c.battery) << c.name;
}

TEST(ChargeConfigRequest, ReadsEnabledAndThresholdsByTextScan)
{
    // The body is scanned as text, not parsed: "enabled":true is accepted with at most one space
    // after the colon and none before it, while a threshold number may have spaces on both sides
    // of the colon and after the number.
    struct Case {
        const char* name;
        std::string body;
        bool enabled;
        int start, stop;
    } cases[] = {
        {"web UI body", R"({"enabled":true,"startThreshold":30,"stopThreshold":90})", true, 30, 90},
        {"one space after the colon", R"({"enabled": true})", true, 20, 80},
        {"space before the colon does not enable", R"({"enabled" : true})", false, 20, 80},
        {"two spaces do not enable", R"({"enabled":  true})", false, 20, 80},
        {"false", R"({"enabled":false,"startThreshold":5,"stopThreshold":6})", false, 5, 6},
        {"no thresholds: the defaults", R"({"enabled":true})", true, 20, 80},
        {"spaces around the number", R"({"startThreshold" :  15 ,"stopThreshold":-1})", false, 15,
         -1},
        {"a quoted number reads 0", R"({"startThreshold":"50"})", false, 0, 80},
        {"key without a colon after it", R"({"stopThreshold")", false, 20, 80},
        {"held at int", R"({"stopThreshold":99999999999})", false, 20, 2147483647},
        {"not JSON", "enabled=true", false, 20, 80},
    };
    // A missing threshold key keeps its default of 20 or 80, but a key whose value is no number,
    // such as a quoted "50", reads as 0; a key with no colon after it counts as missing.
    for (const Case& c : cases) {
        const ChargeSettings read = read_charge_config_request(c.body);
        EXPECT_EQ(read.enabled, c.enabled) << c.name;
        EXPECT_EQ(read.start_threshold, c.start) << c.name;
        EXPECT_EQ(read.stop_threshold, c.stop) << c.name;
    }
}

TEST(ChargeConfigRequest, ThresholdRanges)
{
    struct Case {
        int start, stop;
        bool valid;
    } cases[] = {
        {20, 80, true}, {0, 100, true}, {0, 1, true},    {80, 80, false},  {81, 80, false},
        {-1, 80, false}, {20, 101, false}, {-5, -1, false}, {100, 101, false},
    };
    // Valid means 0 <= start < stop <= 100, so equal thresholds, a negative start and a stop of
    // 101 are all refused.
    for (const Case& c : cases)
        EXPECT_EQ(charge_thresholds_valid(c.start, c.stop), c.valid) << c.start << ".." << c.stop;
}

TEST(ChargeBodies, ConfigBodyScalesTheReadings)
{
    // Temperature is divided by 10, so 315 gives 31.5, and voltage and current by 1000000, so
    // 3950000 gives 3.950000 and -120000 gives -0.120000.
    EXPECT_EQ(charge_config_body({true, 20, 80}, read_battery_status(charging_uevent)),
              R"({"Code":0,"Error":"","Data":{"config":{"enabled":true,"startThreshold":20,)"
              R"("stopThreshold":80},"battery":{"capacity":76,"charging":true,"status":"Charging",)"
              R"("health":"Good","temperature":31.5,"voltage":3.950000,"current":-0.120000}}})");
    // Default settings and an unread battery still give the whole body, with thresholds 20 and 80
    // and zero readings printed at the same precision.
    EXPECT_EQ(charge_config_body({}, BatteryStatus{}),
              R"({"Code":0,"Error":"","Data":{"config":{"enabled":false,"startThreshold":20,)"
              R"("stopThreshold":80},"battery":{"capacity":0,"charging":false,"status":"Unknown",)"
              R"("health":"Unknown","temperature":0.0,"voltage":0.000000,"current":0.000000}}})");

    // Whatever the driver writes, the body stays JSON and the numbers stay numbers.
    BatteryStatus odd = read_battery_status("POWER_SUPPLY_STATUS=say \"hi\"\\\t\xff\n"
                                            "POWER_SUPPLY_TEMP=-2147483648\n"
                                            "POWER_SUPPLY_VOLTAGE_NOW=2147483647\n");
    // With exceptions off, bad JSON parses to a discarded value, so the ASSERT ends the test
    // before any field lookup if the body is not JSON.
    const auto parsed = nlohmann::json::parse(charge_config_body({}, odd), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    // Quote, backslash and tab come back unchanged after escaping, and the byte 0xff, which is not
    // valid UTF-8, comes back as the three bytes the expected string spells.
    EXPECT_EQ(parsed["Data"]["battery"]["status"], "say \"hi\"\\\t\xEF\xBF\xBD");
    // The lowest int temperature divided by 10 gives -214748364.8 and the highest int voltage
    // divided by 1000000 gives 2147.483647, so the scaling holds at both ends of the int range.
    EXPECT_DOUBLE_EQ(parsed["Data"]["battery"]["temperature"].get<double>(), -214748364.8);
    EXPECT_DOUBLE_EQ(parsed["Data"]["battery"]["voltage"].get<double>(), 2147.483647);
}

/*
 * Unit tests for the modem AT helpers: checking and stripping a command, trimming a reply, mapping
 * an error text to an Outcome, and the retrying exchange. run_at_exchange is driven through
 * Script, which gives each send the next queued AtAttempt and counts sends, reopens and pauses, so
 * each case checks the result, the reply or error text and how often each step ran.
 */
#include "modem/at_exchange.h"

#include <gtest/gtest.h>

#include <deque>

using modem::AtAttempt;
using Outcome = AtAttempt::Outcome;

TEST(AtCommandRest, AcceptsOnlyCommandsStartingWithAt)
{
    // Leading spaces and tabs are skipped, then the next two characters must be A and T in either
    // case; the rest, spaces included, is returned as it stands.
    struct Case {
        const char* command;
        const char* rest; // nullptr: refused
    } cases[] = {
        {"  at+csq", "at+csq"}, {"AT", "AT"}, {"\t aT+X", "aT+X"}, {"AT AT+CSQ", "AT AT+CSQ"},
        {"A", nullptr},         {"+CSQ", nullptr}, {"", nullptr},   {"\tXT", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        auto rest = modem::at_command_rest(c.command);
        if (c.rest) {
            ASSERT_TRUE(rest) << c.command;
            EXPECT_EQ(*rest, c.rest);
        } else {
            EXPECT_FALSE(rest) << c.command;
        }
    }
}

TEST(AtReply, OnlyTheEndsAreTrimmed)
{
    // The CR/LF pairs at both ends go, while the blank line between the value and OK is kept.
    EXPECT_EQ(modem::trim_at_reply("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"), "+CSQ: 20,99\r\n\r\nOK");
    EXPECT_EQ(modem::trim_at_reply(" \t\f\v\r\n"), "");
    EXPECT_EQ(modem::trim_at_reply("OK"), "OK");
}

TEST(AtFailure, LostConnectionIsToldBeforeBusy)
{
    // A message holding both the closed-connection text and the in-progress text counts as
    // connection_lost; text matching neither gives failed.
    EXPECT_EQ(modem::classify_at_failure("Underlying connection closed", false), Outcome::connection_lost);
    EXPECT_EQ(modem::classify_at_failure("The connection is closed", true), Outcome::connection_lost);
    EXPECT_EQ(modem::classify_at_failure("GDBus.Error:org.ofono.Error.InProgress: Operation already in progress", false),
              Outcome::busy);
    EXPECT_EQ(modem::classify_at_failure("connection closed; Operation already in progress", false),
              Outcome::connection_lost);
    EXPECT_EQ(modem::classify_at_failure("Timeout was reached", false), Outcome::failed);
}

namespace {

// A scripted modem: each send takes the next attempt; reopen and pause are counted.
struct Script {
    // Sends take attempts from the front, so each case lists at least as many attempts as the
    // sends it expects.
    std::deque<AtAttempt> attempts;
    bool reopen_works = true;
    int sends = 0, reopens = 0, pauses = 0;

    // Callbacks come in the order send, reopen, pause; they capture this, so the Script must
    // outlive the steps.
    modem::AtExchangeSteps steps()
    {
        return {[this](std::string_view) {
                    ++sends;
                    AtAttempt a = attempts.front();
                    attempts.pop_front();
                    return a;
                },
                [this] {
                    ++reopens;
                    return reopen_works;
                },
                [this] { ++pauses; }};
    }
};

} // namespace

TEST(AtExchange, RetryPaths)
{
    const AtAttempt ok{Outcome::reply, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"};
    const AtAttempt busy{Outcome::busy, "Operation already in progress"};
    const AtAttempt lost{Outcome::connection_lost, "The connection is closed"};
    // From the rows, each busy attempt is followed by a pause and each lost one by a reopen, even
    // the last, and there are at most two sends: busy then lost gives 2 sends, 1 pause, 1 reopen
    // and the lost-connection error. A failed reopen stops after one send.
    struct Case {
        const char* name;
        std::vector<AtAttempt> attempts;
        bool reopen_works;
        int result, sends, reopens, pauses;
        std::string reply, error;
    } cases[] = {
        {"answer at once", {ok}, true, 0, 1, 0, 0, "+CSQ: 20,99\r\n\r\nOK", ""},
        {"busy then answer", {busy, ok}, true, 0, 2, 0, 1, "+CSQ: 20,99\r\n\r\nOK", ""},
        {"busy twice", {busy, busy}, true, -1, 2, 0, 2, "", "modem busy"},
        {"lost then answer", {lost, ok}, true, 0, 2, 1, 0, "+CSQ: 20,99\r\n\r\nOK", ""},
        {"lost twice", {lost, lost}, true, -1, 2, 2, 0, "", "D-Bus connection lost"},
        {"lost, reopen fails", {lost}, false, -1, 1, 1, 0, "", "重新初始化 D-Bus 失败"},
        {"busy then lost", {busy, lost}, true, -1, 2, 1, 1, "", "D-Bus connection lost"},
        {"other error", {{Outcome::failed, "Timeout was reached"}}, true, -1, 1, 0, 0, "",
         "调用 SendAtcmd 失败: Timeout was reached"},
        {"no string", {{Outcome::no_string, ""}}, true, -1, 1, 0, 0, "", "空响应"},
        {"no error record", {{Outcome::no_error_record, ""}}, true, -1, 1, 0, 0, "",
         "调用 SendAtcmd 失败: unknown"},
    };
    for (const Case& c : cases) {
        Script script{{c.attempts.begin(), c.attempts.end()}, c.reopen_works};
        std::string reply, error;
        // On success the reply is trimmed and error stays empty; on failure reply stays empty.
        EXPECT_EQ(modem::run_at_exchange("AT+CSQ", script.steps(), reply, error), c.result) << c.name;
        EXPECT_EQ(script.sends, c.sends) << c.name;
        EXPECT_EQ(script.reopens, c.reopens) << c.name;
        EXPECT_EQ(script.pauses, c.pauses) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

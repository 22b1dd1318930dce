/*
 * Checks http::route_match pattern rules, dispatch over a route table, that every row of
 * app::api_routes can be reached, and http::check_method answers for preflight and wrong methods.
 * Small handlers that reply with their own name let each dispatch case show which row ran.
 */
#include "app/routes.h"
#include "http/replies.h"
#include "http/router.h"

#include <gtest/gtest.h>

using http::route_match;

TEST(RouteMatch, WholePathStarWithoutSlashCaseCounts)
{
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    } cases[] = {
        {"/api/info", "/api/info", true},
        {"/api/info", "/api/info/", false},
        {"/api/info", "/api/Info", false},
        {"/api/info", "/api/inf", false},
        {"/api/get/Total", "/api/get/total", false},
        {"/api/sms/sent/*", "/api/sms/sent/17", true},
        {"/api/sms/sent/*", "/api/sms/sent/", true},
        {"/api/sms/sent/*", "/api/sms/sent/17/x", false},
        {"/api/sms/*", "/api/sms/17", true},
        {"/api/sms/*", "/api/sms/", true},
        {"/api/sms/*", "/api/sms/a/b", false},
        {"/api/sms/*", "/api/sms/send", true},
        {"/api/sms/*", "/api/sms", false},
        {"/api/sms/webhook", "/api/sms/webhook/test", false},
        {"/a/*/c", "/a/b/c", true},
        {"/a/*/c", "/a//c", true},
        {"/a/*/c", "/a/b/d/c", false},
        {"/a/*x", "/a/yyx", true},
        {"/a/*x", "/a/xyx", true},
        {"/a/*x", "/a/x/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(route_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

namespace {
// Each handler replies with its own name so a test can see which row ran.
http::Reply first(const http::Request&) { return http::reply_json(200, "first"); }
http::Reply second(const http::Request&) { return http::reply_json(200, "second"); }
http::Reply reader(const http::Request&) { return http::reply_json(200, "reader"); }

http::Request request(std::string method, std::string path)
{
    http::Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    return r;
}
} // namespace

TEST(Dispatch, FirstMatchWinsAndGetIsChosenExactly)
{
    const http::Route table[] = {
        {"/api/sms/send", first},
        {"/api/sms/config", second, reader},
        {"/api/sms/*", second},
    };
    EXPECT_EQ(dispatch(table, request("POST", "/api/sms/send")).body, "first");
    EXPECT_EQ(dispatch(table, request("GET", "/api/sms/config")).body, "reader");
    EXPECT_EQ(dispatch(table, request("get", "/api/sms/config")).body, "second");
    EXPECT_EQ(dispatch(table, request("OPTIONS", "/api/sms/config")).body, "second");
    EXPECT_EQ(dispatch(table, request("GET", "/api/sms/12")).body, "second");

    // An unmatched path gets 404 with a fixed JSON error and a single Content-Type header.
    http::Reply missing = dispatch(table, request("GET", "/api/nothing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"error":"Endpoint not found"})");
    ASSERT_EQ(missing.headers.size(), 1u);
    EXPECT_EQ(missing.headers[0].first, "Content-Type");
}

TEST(Dispatch, EveryRouteOfTheTableIsReachable)
{
    // A row hidden behind an earlier pattern would never run.
    auto routes = app::api_routes();
    // Each pattern is made concrete by replacing its first star with 17, then every earlier row is
    // checked not to match that path.
    for (std::size_t i = 0; i < routes.size(); ++i) {
        std::string path(routes[i].pattern);
        if (auto star = path.find('*'); star != std::string::npos)
            path.replace(star, 1, "17");
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(route_match(routes[j].pattern, path))
                << routes[j].pattern << " hides " << routes[i].pattern;
    }
}

TEST(CheckMethod, PreflightMethodNotAllowedOrGoOn)
{
    // check_method returns a reply to send at once, or nothing when the handler may go on. OPTIONS
    // gets 200 with an empty body and three headers, the second listing the allowed methods.
    auto options = http::check_method(request("OPTIONS", "/api/x"), "POST");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 200);
    EXPECT_EQ(options->body, "");
    ASSERT_EQ(options->headers.size(), 3u);
    EXPECT_EQ(options->headers[1].second, "GET, POST, OPTIONS");

    // A method that differs from the allowed one only in case still gets 405.
    auto wrong = http::check_method(request("post", "/api/x"), "POST");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 405);
    EXPECT_EQ(wrong->body, R"({"error":"Method not allowed"})");

    EXPECT_FALSE(http::check_method(request("POST", "/api/x"), "POST"));
}

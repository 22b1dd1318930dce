/*
 * Answers the time endpoints. The get handler reads the clock once and reports that same second as
 * date-time, date and time text and as a Unix timestamp. The set handler tries each entry of
 * ntp_servers in order with ntpdate; after the first success it writes the hardware clock and
 * names that server in the reply. If every server fails, the reply is 500. Both handlers answer a
 * CORS preflight first.
 */
#include "maintenance/clock.h"

#include "core/run_command.h"
#include "http/replies.h"
#include "maintenance/ntp_servers.h"

#include <chrono>
#include <ctime>

namespace maintenance {
namespace {

// One unreachable server must not hold the device's only thread for long.
constexpr std::chrono::seconds ntpdate_time_limit{20};
constexpr std::chrono::seconds hwclock_time_limit{10};
constexpr std::size_t output_size = 512;

std::string local_text(const std::tm& local, const char* format)
{
    char buffer[64];
    // strftime returns 0 when the text does not fit, so an overlong result would give an empty
    // string rather than a cut one.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

} // namespace

http::Reply handle_get_time(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return http::reply_json(200, "{\"Code\":0,\"Data\":{\"datetime\":\"" +
                                     local_text(local, "%Y-%m-%d %H:%M:%S") + "\",\"date\":\"" +
                                     local_text(local, "%Y-%m-%d") + "\",\"time\":\"" +
                                     local_text(local, "%H:%M:%S") +
                                     "\",\"timestamp\":" + std::to_string(now) + "}}");
}

http::Reply handle_set_time(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    std::string output;
    // With three servers and a 20-second limit each, the request waits at most about a minute
    // before the 500 reply.
    for (std::string_view server : ntp_servers) {
        if (core::run_command(output, output_size, {"ntpdate", std::string(server)},
                              ntpdate_time_limit) != 0)
            continue;
        // Its result does not change the reply, since the system time is already set by then.
        core::run_command(output, output_size, {"hwclock", "-w"}, hwclock_time_limit);
        return http::reply_json(200, "{\"Code\":0,\"Data\":\"NTP同步成功\",\"server\":\"" +
                                         std::string(server) + "\"}");
    }
    return http::reply_json(500, R"({"Code":1,"Error":"所有NTP服务器同步失败"})");
}

} // namespace maintenance

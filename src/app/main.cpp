// cellgate: the management daemon of a cellular hotspot. The only argument is the HTTP port.
#include "app/service.h"
#include "core/run_command.h"
#include "maintenance/ntp_servers.h"
#include "modem/bus.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view default_port = "6677";

// Sets the clock in the background; nobody waits for it or looks at the result.
void start_clock_set()
{
    const std::string line =
        "ntpdate " + std::string(maintenance::ntp_servers[0]) + " >/dev/null 2>&1";
    core::BackgroundOptions options;
    options.time_limit = std::chrono::seconds(120);
    core::run_background({"sh", "-c", line}, options);
}

} // namespace

int main(int argc, char** argv)
{
    // A peer that closes its connection early must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string_view port = argc > 1 ? argv[1] : default_port;

    start_clock_set();
    if (!modem::bus_connect())
        std::fputs("警告: ofono D-Bus 连接失败，部分功能可能不可用\n", stderr);
    if (app::start_server(port) != 0) {
        std::fputs("服务器启动失败\n", stderr);
        modem::bus_disconnect();
        return 1;
    }
    app::run_main_loop();
    app::stop_server();
    modem::bus_disconnect();
    return 0;
}

#include "traffic/monitor.h"

#include "core/device_paths.h"
#include "core/run_command.h"
#include "http/replies.h"
#include "store/database.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace traffic {
namespace {

constexpr std::chrono::seconds cycle_pause{15};
constexpr std::chrono::seconds program_time_limit{30};
constexpr std::size_t output_size = 256;
constexpr std::size_t vnstat_output_size = 4096;

// The monitor thread's life. `running` is true from the moment a thread is started until it has
// decided, under the lock, to end; a switch-on that comes while a thread is about to end sets
// `recheck`, so the ending thread reads the settings once more instead of leaving.
struct Monitor {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    bool recheck = false;
};
// Never destroyed: the detached thread may still wait on it while the process exits.
Monitor& monitor = *new Monitor;

void run(const std::vector<std::string>& argv)
{
    std::string output;
    core::run_command(output, output_size, argv, program_time_limit);
}

void interface(bool up)
{
    const std::string name(data_interface);
    if (!up) {
        run({"ifconfig", name, "down"});
        return;
    }
    for (int i = 0; i < interface_up_repeats; ++i)
        run({"ifconfig", name, "up"});
}

void monitor_thread()
{
    for (;;) {
        const TrafficSettings settings = traffic_read_settings();
        const MonitorStep step = monitor_step(settings, traffic_read_totals());
        if (step == MonitorStep::end_monitor) {
            interface(true);
            std::unique_lock guard(monitor.lock);
            if (!monitor.recheck) {
                monitor.running = false;
                return;
            }
            monitor.recheck = false;
            continue;
        }
        interface(step == MonitorStep::interface_up);
        std::unique_lock guard(monitor.lock);
        // New settings wake the thread at once; otherwise one cycle every 15 seconds.
        monitor.wake.wait_for(guard, cycle_pause, [] { return monitor.recheck; });
        monitor.recheck = false;
    }
}

// Makes sure a monitor thread runs and looks at the settings soon: never two threads, and a
// request that meets a thread on its way out is not lost.
void ensure_monitor()
{
    std::lock_guard guard(monitor.lock);
    monitor.recheck = true;
    monitor.wake.notify_all();
    if (monitor.running)
        return;
    monitor.running = true;
    monitor.recheck = false;
    std::thread(monitor_thread).detach();
}

void wake_monitor()
{
    std::lock_guard guard(monitor.lock);
    if (!monitor.running)
        return;
    monitor.recheck = true;
    monitor.wake.notify_all();
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

http::Reply reset_counters()
{
    run({"rm", "-f", core::device_path(core::paths::vnstat_database)});
    traffic_start_daemon();
    return http::reply_json(200, std::string(counters_reset_body));
}

} // namespace

void traffic_start_daemon()
{
    const std::string vnstatd = core::device_path(core::paths::vnstatd);
    if (!exists(core::device_path(core::paths::vnstat_database))) {
        run({vnstatd, "--initdb"});
        run({core::device_path(core::paths::vnstat), "--add", "-i", std::string(data_interface)});
    }
    run({vnstatd, "--noadd", "--config", core::device_path(core::paths::vnstatd_config), "-d"});
}

TrafficSettings traffic_read_settings()
{
    TrafficSettings settings;
    settings.limit = store::config_get_int64("traffic_much", 0);
    settings.switch_value = store::config_get_int("traffic_switch", 0);
    return settings;
}

Totals traffic_read_totals()
{
    std::string output;
    if (core::run_command(output, vnstat_output_size,
                          {core::device_path(core::paths::vnstat), "-i", std::string(data_interface),
                           "--json"},
                          program_time_limit) != 0)
        return {};
    return read_totals(output);
}

void traffic_monitor_start()
{
    traffic_start_daemon();
    if (traffic_read_settings().switch_value != 0)
        ensure_monitor();
}

http::Reply handle_get_total(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    return http::reply_json(200, totals_body(traffic_read_totals()));
}

http::Reply handle_get_traffic_settings(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    return http::reply_json(200, traffic_settings_body(traffic_read_settings()));
}

http::Reply handle_set_total(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    if (request.query.empty())
        return reset_counters();
    const std::optional<TrafficSettings> settings = read_set_total_query(request.query);
    if (!settings)
        return reset_counters();
    store::config_set_int("traffic_switch", settings->switch_value);
    store::config_set_int64("traffic_much", settings->limit);
    if (settings->switch_value != 0) {
        ensure_monitor();
    } else {
        interface(true);
        wake_monitor(); // a running monitor sees the switch off now, not in 15 seconds
    }
    return http::reply_json(200, std::string(settings_saved_body));
}

} // namespace traffic

/*
 * Handles power and memory upkeep: reboot and poweroff run their programs with the output thrown
 * away, and drop_caches syncs, then writes to the kernel's drop_caches file. The control handler
 * only puts the chosen program in after_reply, so the success reply goes out before the device
 * goes down. The cache handler runs drop_caches at once and reports its result. Both handlers turn
 * away other methods through check_method.
 */
#include "maintenance/power.h"

#include "core/device_paths.h"
#include "core/run_command.h"
#include "core/unique_fd.h"
#include "http/json_text.h"
#include "http/replies.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace maintenance {
namespace {

constexpr std::size_t action_size = 32; // the action holds at most 31 bytes
constexpr std::size_t scratch_size = 64;
constexpr std::chrono::seconds power_time_limit{60};

int run_quietly(const char* program)
{
    std::string scratch;
    return core::run_command(scratch, scratch_size, {program}, power_time_limit);
}

} // namespace

int reboot_device() { return run_quietly("reboot"); }

int power_off_device() { return run_quietly("poweroff"); }

int drop_caches()
{
    // Flushing dirty pages first lets the drop free them as well; the sync result is ignored.
    run_quietly("sync");
    const std::string path = core::device_path(core::paths::drop_caches);
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd)
        return -1;
    // Counts as success only when both bytes were written; "3" asks the kernel to drop the page
    // cache and the reclaimable slab objects.
    return ::write(fd.get(), "3\n", 2) == 2 ? 0 : -1;
}

http::Reply handle_device_control(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    std::string action;
    // A missing or unreadable field leaves action empty, which gives the 400 below.
    http::json_get_raw_string(request.body, "action", action, action_size);
    if (action.empty())
        return http::reply_json(400, R"({"error":"Action parameter is required"})");
    if (action == "reboot") {
        http::Reply r = http::reply_json(200, R"({"status":"success","message":"Reboot command sent"})");
        r.after_reply = [] { reboot_device(); };
        return r;
    }
    if (action == "poweroff") {
        http::Reply r =
            http::reply_json(200, R"({"status":"success","message":"Poweroff command sent"})");
        r.after_reply = [] { power_off_device(); };
        return r;
    }
    return http::reply_json(400, R"({"error":"Invalid action. Must be 'reboot' or 'poweroff'"})");
}

http::Reply handle_clear_cache(const http::Request& request)
{
    if (auto early = http::check_method(request, "POST"))
        return std::move(*early);
    if (drop_caches() == 0)
        return http::reply_json(200, R"({"status":"success","message":"Cache cleared successfully"})");
    return http::reply_json(500, R"({"error":"Failed to clear cache"})");
}

} // namespace maintenance

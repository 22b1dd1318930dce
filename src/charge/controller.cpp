/*
 * Keeps the charge settings under a mutex shared by the HTTP handlers and the main-loop callbacks,
 * and mirrors every settings change into the config store. While the controller is enabled, a
 * netlink socket for kernel object events is watched. Each battery event, and each start of the
 * watch, rereads the uevent file and applies charge_decision by writing the charger's stop_charge
 * file. The config handler starts or stops the watch as the enabled flag changes, while the on and
 * off handlers write the charger directly.
 */
#include "charge/controller.h"

#include "charge/battery_status.h"
#include "charge/charge_rule.h"
#include "charge/charge_text.h"
#include "core/device_paths.h"
#include "core/text_file.h"
#include "core/unique_fd.h"
#include "http/replies.h"
#include "store/database.h"

#include <glib-unix.h>
#include <glib.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <mutex>

namespace charge {
namespace {

constexpr std::size_t uevent_read_size = 4096;

// Guards settings only; the watcher is not under this lock.
std::mutex charge_lock;
ChargeSettings settings;

// The watch on the kernel's event socket; only the main loop touches it.
struct Watcher {
    core::UniqueFd socket;
    guint source = 0;
};
Watcher watcher;

ChargeSettings current_settings()
{
    std::lock_guard guard(charge_lock);
    // Returns a copy, so callers evaluate the rule without holding the lock.
    return settings;
}

BatteryStatus read_battery()
{
    // A missing file gives empty text: status "Unknown" and capacity 0, which counts as not
    // charging at or below any non-negative start threshold.
    return read_battery_status(
        core::read_text_file(core::device_path(core::paths::battery_uevent), uevent_read_size)
            .value_or(""));
}

void store_settings(const ChargeSettings& s)
{
    store::config_set_int("charge_enabled", s.enabled ? 1 : 0);
    store::config_set_int("charge_start_threshold", s.start_threshold);
    store::config_set_int("charge_stop_threshold", s.stop_threshold);
}

// Declared ahead because restart_watch must call it.
void charge_watch_start();

void charge_watch_stop()
{
    if (watcher.source)
        g_source_remove(watcher.source);
    watcher.source = 0;
    watcher.socket.reset();
}

gboolean restart_watch(gpointer)
{
    // Runs once from idle and does nothing if the watch was restarted meanwhile or the controller
    // was disabled.
    if (!watcher.source && current_settings().enabled)
        charge_watch_start();
    return G_SOURCE_REMOVE;
}

gboolean on_battery_uevent(gint fd, GIOCondition condition, gpointer)
{
    if (condition & G_IO_IN) {
        // The extra byte lies beyond what recv may fill. A longer datagram is cut short, and only
        // its first part is scanned.
        char message[max_uevent_bytes + 1];
        const ssize_t n = ::recv(fd, message, max_uevent_bytes, MSG_DONTWAIT);
        if (n > 0 && uevent_concerns_battery(std::string_view(message, static_cast<std::size_t>(n))))
            charge_control_step();
    }
    if (condition & (G_IO_ERR | G_IO_HUP)) {
        // The socket failed (for instance its buffer overran): drop it and watch anew, so the
        // controller does not go on believing it watches.
        watcher.source = 0;
        watcher.socket.reset();
        // The restart is deferred to an idle callback because this source ends by its own return
        // value.
        g_idle_add(restart_watch, nullptr);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void charge_watch_start()
{
    core::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               NETLINK_KOBJECT_UEVENT));
    if (!fd) {
        std::perror("[charge] 创建 Netlink socket 失败");
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_pid = static_cast<__u32>(::getpid());
    // Group 1 subscribes to the kernel's uevent multicast, and the process id serves as the
    // socket's port.
    address.nl_groups = 1;
    // On failure fd is closed on return and watcher.source stays 0, so a later enable tries again.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("[charge] 绑定 Netlink socket 失败");
        return;
    }
    watcher.source = g_unix_fd_add(fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
                                   on_battery_uevent, nullptr);
    if (!watcher.source)
        return;
    watcher.socket = std::move(fd);
    // Evaluates once right away, so the battery is brought into range without waiting for the next
    // event.
    charge_control_step();
}

} // namespace

void charge_controller_init()
{
    ChargeSettings loaded;
    // Stored values are taken as they are; the thresholds are not checked here.
    loaded.enabled = store::config_get_int("charge_enabled", 0) != 0;
    loaded.start_threshold = store::config_get_int("charge_start_threshold", default_start_threshold);
    loaded.stop_threshold = store::config_get_int("charge_stop_threshold", default_stop_threshold);
    {
        std::lock_guard guard(charge_lock);
        settings = loaded;
    }
    // The source check keeps a repeated init from opening a second socket.
    if (loaded.enabled && !watcher.source)
        charge_watch_start();
}

int set_charging(bool allow)
{
    const std::string path = core::device_path(core::paths::stop_charge);
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd)
        return -1;
    const char* value = allow ? "0" : "1";
    [[maybe_unused]] const ssize_t written = ::write(fd.get(), value, 1);
    return 0;
}

void charge_control_step()
{
    const ChargeSettings s = current_settings();
    // Public entry point, so callers need not check the flag themselves.
    if (!s.enabled)
        return;
    switch (charge_decision(s, read_battery())) {
    case ChargeAction::stop_charging: set_charging(false); break;
    case ChargeAction::allow_charging: set_charging(true); break;
    case ChargeAction::leave: break;
    }
}

http::Reply handle_charge_config(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    if (request.method == "GET")
        return http::reply_json(200, charge_config_body(current_settings(), read_battery()));
    if (request.method != "POST")
        return http::reply_error(405, "Method not allowed");

    // A POST without "enabled":true disables the controller, yet its thresholds are still stored.
    const ChargeSettings wanted = read_charge_config_request(request.body);
    if (wanted.enabled) {
        // Invalid thresholds reject the whole request with Code 1 in a 200 reply, leaving the
        // settings and the store unchanged.
        if (!charge_thresholds_valid(wanted.start_threshold, wanted.stop_threshold))
            return http::reply_json(200, std::string(invalid_thresholds_body));
        {
            std::lock_guard guard(charge_lock);
            settings = wanted;
        }
        store_settings(wanted);
        if (!watcher.source)
            charge_watch_start();
    } else {
        bool was_enabled;
        {
            std::lock_guard guard(charge_lock);
            // The old flag is read under the same lock as the write, so the watch stops only when
            // this request turned the controller off.
            was_enabled = settings.enabled;
            settings = wanted;
        }
        store_settings(wanted);
        if (was_enabled)
            charge_watch_stop();
    }
    return http::reply_json(200, std::string(charge_config_updated_body));
}

http::Reply handle_charge_on(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    // Writes the charger without touching the settings. While the controller is enabled, a later
    // battery event may reverse this.
    return http::reply_json(200, std::string(set_charging(true) == 0 ? charging_on_body
                                                                       : charging_on_failed_body));
}

http::Reply handle_charge_off(const http::Request& request)
{
    if (http::is_preflight(request))
        return http::reply_preflight();
    return http::reply_json(200, std::string(set_charging(false) == 0 ? charging_off_body
                                                                        : charging_off_failed_body));
}

} // namespace charge

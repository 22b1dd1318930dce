#include "app/service.h"

#include "app/routes.h"
#include "core/glib_ptr.h"
#include "http/server.h"
#include "charge/controller.h"
#include "modem/at_channel.h"
#include "sms/service.h"
#include "traffic/monitor.h"

#include <glib-unix.h>

#include <csignal>

namespace app {
namespace {

constexpr guint health_check_seconds = 30;
constexpr std::string_view database_path = "6677.db";

core::GPtr<GMainLoop> main_loop;
guint health_timer = 0;

gboolean on_health_check(gpointer)
{
    sms::sms_health_check();
    return G_SOURCE_CONTINUE;
}

gboolean on_stop_signal(gpointer)
{
    if (main_loop)
        g_main_loop_quit(main_loop.get());
    return G_SOURCE_CONTINUE;
}

} // namespace

int start_server(std::string_view port_text)
{
    // A subsystem that cannot start leaves the daemon running without it.
    modem::at_channel_open();
    traffic::traffic_monitor_start();
    charge::charge_controller_init();
    sms::sms_service_start(database_path);
    if (!http::server_start(port_text, api_routes()))
        return -1;
    main_loop.reset(g_main_loop_new(nullptr, FALSE));
    // Until here SIGINT and SIGTERM keep their default action and end the process at once.
    g_unix_signal_add(SIGINT, on_stop_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
    // The only timer of an idle daemon: the first check runs after 30 seconds, not at start.
    health_timer = g_timeout_add_seconds(health_check_seconds, on_health_check, nullptr);
    return 0;
}

void run_main_loop()
{
    if (main_loop)
        g_main_loop_run(main_loop.get());
}

void stop_server()
{
    http::server_stop();
    if (health_timer)
        g_source_remove(health_timer);
    health_timer = 0;
    sms::sms_service_stop();
    modem::at_channel_close();
    main_loop.reset();
}

} // namespace app

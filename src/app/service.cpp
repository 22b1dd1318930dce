#include "app/service.h"

#include "app/routes.h"
#include "core/glib_ptr.h"
#include "http/server.h"
#include "modem/at_channel.h"

#include <glib-unix.h>

#include <csignal>

namespace app {
namespace {

core::GPtr<GMainLoop> main_loop;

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
    if (!http::server_start(port_text, api_routes()))
        return -1;
    main_loop.reset(g_main_loop_new(nullptr, FALSE));
    // Until here SIGINT and SIGTERM keep their default action and end the process at once.
    g_unix_signal_add(SIGINT, on_stop_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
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
    modem::at_channel_close();
    main_loop.reset();
}

} // namespace app

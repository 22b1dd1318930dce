// The floor of the HTTP benchmark: libmicrohttpd with nothing around it. It is driven exactly as
// the daemon drives it (MHD_USE_EPOLL without a thread of its own, the epoll descriptor watched
// from the GLib main loop, MHD_run when it is ready, a GLib timeout re-armed from
// MHD_get_timeout, the same connection options) and answers every request with one fixed JSON
// body and the daemon's JSON reply headers. The reply is made once and queued again each time.
//
//     bench_bare_server PORT BODY
//
// It runs until SIGINT or SIGTERM.
#include <glib-unix.h>
#include <glib.h>
#include <microhttpd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The same values the daemon sets.
constexpr unsigned connection_timeout_seconds = 30;
constexpr unsigned connection_limit = 512;
constexpr unsigned connections_per_address = 256;

MHD_Daemon* daemon_handle = nullptr;
MHD_Response* fixed_reply = nullptr;
guint timer_source = 0;
GMainLoop* loop = nullptr;

// The library's own idiom: the first call only sees the headers; the reply goes on the next
// one, once the request has been read whole. (A reply queued on the first call makes the
// library close the connection, which would end keep-alive.)
MHD_Result on_request(void*, MHD_Connection* connection, const char*, const char*, const char*,
                      const char*, size_t* upload_data_size, void** con_cls)
{
    static int request_seen;
    if (*con_cls != &request_seen) {
        *con_cls = &request_seen;
        return MHD_YES;
    }
    if (*upload_data_size > 0) {
        *upload_data_size = 0; // a body is read and dropped
        return MHD_YES;
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, fixed_reply);
}

void rearm_timer();

gboolean on_timer(gpointer)
{
    timer_source = 0;
    MHD_run(daemon_handle);
    rearm_timer();
    return G_SOURCE_REMOVE;
}

void rearm_timer()
{
    if (timer_source) {
        g_source_remove(timer_source);
        timer_source = 0;
    }
    MHD_UNSIGNED_LONG_LONG timeout_ms = 0;
    if (MHD_get_timeout(daemon_handle, &timeout_ms) != MHD_YES)
        return;
    const guint ms = timeout_ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(timeout_ms);
    timer_source = g_timeout_add(ms, on_timer, nullptr);
}

gboolean on_ready(gint, GIOCondition, gpointer)
{
    MHD_run(daemon_handle);
    rearm_timer();
    return G_SOURCE_CONTINUE;
}

gboolean on_stop(gpointer)
{
    g_main_loop_quit(loop);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: bench_bare_server PORT BODY\n", stderr);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const std::string body = argv[2];

    fixed_reply = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                  MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(fixed_reply, "Content-Type", "application/json");
    MHD_add_response_header(fixed_reply, "Access-Control-Allow-Origin", "*");

    daemon_handle = MHD_start_daemon(
        MHD_USE_EPOLL, port, nullptr, nullptr, on_request, nullptr,             //
        MHD_OPTION_CONNECTION_TIMEOUT, connection_timeout_seconds,               //
        MHD_OPTION_CONNECTION_LIMIT, connection_limit,                           //
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, connections_per_address,             //
        MHD_OPTION_END);
    if (!daemon_handle) {
        std::fputs("bench_bare_server: cannot open the port\n", stderr);
        return 1;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_handle, MHD_DAEMON_INFO_EPOLL_FD);
    if (!info)
        return 1;
    const guint fd_source = g_unix_fd_add(info->epoll_fd, G_IO_IN, on_ready, nullptr);
    rearm_timer();

    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, on_stop, nullptr);
    g_unix_signal_add(SIGTERM, on_stop, nullptr);
    g_main_loop_run(loop);

    g_source_remove(fd_source);
    if (timer_source)
        g_source_remove(timer_source);
    MHD_stop_daemon(daemon_handle);
    MHD_destroy_response(fixed_reply);
    g_main_loop_unref(loop);
    return 0;
}

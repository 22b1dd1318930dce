/*
 * Runs libmicrohttpd in epoll mode inside the GLib main loop. One watch sits on the daemon's epoll
 * fd, and one timer is re-armed from MHD_get_timeout after every MHD_run. Each request gets an
 * Exchange, created in the URI callback and carried through con_cls. on_request runs several times
 * per request: first to take the method and headers, then once per body chunk, and last with no
 * data, when it dispatches. on_completed frees the Exchange and posts the reply's after-action to
 * the main loop. All state lives in the single file-level `server`.
 */
#include "http/server.h"

#include "http/replies.h"

#include <glib-unix.h>
#include <glib.h>
#include <microhttpd.h>

#include <charconv>
#include <cstdint>
#include <memory>

namespace http {
namespace {

// An idle keep-alive connection is closed after this long.
constexpr unsigned connection_timeout_seconds = 30;
// Total connections the daemon accepts at once.
constexpr unsigned connection_limit = 512;
// Connections accepted at once from a single client address.
constexpr unsigned connections_per_address = 256;

// The running listener: the daemon, the routes it serves, and the GLib source ids, where 0 means
// none is set.
struct Server {
    MHD_Daemon* daemon = nullptr;
    std::span<const Route> routes;
    guint fd_source = 0;
    guint timer_source = 0;
};
// There is a single instance, and server_start refuses to run while its daemon is set.
Server server;

// One request's state, from the moment its URI is read until it is finished with.
struct Exchange {
    Request request;
    // Set after the first on_request call, which only reads headers.
    bool started = false;
    // Set once the body passes max_request_size; the rest of the upload is read and thrown away.
    bool too_large = false;
    // Taken from the queued Reply and run from the main loop once the exchange completes.
    std::function<void()> after_reply;
};

// The value returned here becomes the request's initial con_cls. The Exchange is owned from then
// on and deleted in on_completed.
void* on_uri(void*, const char* uri, MHD_Connection*)
{
    auto* exchange = new Exchange;
    const std::string_view raw = uri ? uri : "";
    // Only the first '?' splits: "/a?b?c" gives path "/a" and query "b?c".
    const std::size_t q = raw.find('?');
    exchange->request.path = std::string(raw.substr(0, q));
    if (q != std::string_view::npos)
        exchange->request.query = std::string(raw.substr(q + 1));
    return exchange;
}

MHD_Result collect_header(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
    headers->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

MHD_Result send_reply(MHD_Connection* connection, Exchange& exchange, Reply reply)
{
    MHD_Response* response;
    if (reply.file) {
        response = MHD_create_response_from_fd64(reply.file_size, reply.file.get());
        if (response)
            reply.file.release(); // the response closes it
    } else {
        // The body is copied because `reply` is destroyed when this function returns.
        response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return MHD_NO;
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    // The action is moved only after a response was created. If creation fails, the function
    // returns before this line and the action never runs.
    exchange.after_reply = std::move(reply.after_reply);
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // This drops the local reference only; the queued response stays with the connection until it
    // is sent.
    MHD_destroy_response(response);
    return queued;
}

Reply too_large_reply() { return reply_error(413, "Request body too large"); }

MHD_Result on_request(void*, MHD_Connection* connection, const char*, const char* method,
                      const char*, const char* upload_data, size_t* upload_data_size,
                      void** con_cls)
{
    auto* exchange = static_cast<Exchange*>(*con_cls);
    if (!exchange) // no URI callback ran: cannot happen, but never dereference it
        return MHD_NO;
    Request& request = exchange->request;

    // The first call carries no body. A declared Content-Length above the limit gets an immediate
    // 413; for example, 4000000 is more than 3145728.
    if (!exchange->started) {
        exchange->started = true;
        request.method = method ? method : "";
        MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request.headers);
        const std::string_view length = request.header("Content-Length");
        std::uint64_t declared = 0;
        auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
        // A missing or non-numeric length, or one that overflows, skips this check; the byte count
        // below still enforces the limit.
        if (!length.empty() && ec == std::errc{} && declared > max_request_size)
            return send_reply(connection, *exchange, too_large_reply());
        return MHD_YES;
    }

    if (*upload_data_size > 0) {
        // Past the limit the rest of the body is read and dropped, then answered with 413.
        if (!exchange->too_large && request.body.size() + *upload_data_size > max_request_size) {
            exchange->too_large = true;
            // Swapping with an empty string releases the buffer's memory, which clear() would
            // keep.
            std::string().swap(request.body);
        }
        if (!exchange->too_large)
            request.body.append(upload_data, *upload_data_size);
        *upload_data_size = 0;
        return MHD_YES;
    }

    // This is the final call for the request: no upload data is left.
    if (exchange->too_large)
        return send_reply(connection, *exchange, too_large_reply());
    return send_reply(connection, *exchange, dispatch(server.routes, request));
}

gboolean run_after_reply(gpointer data)
{
    // Takes ownership of the std::function allocated in on_completed, so it is deleted after it
    // runs.
    std::unique_ptr<std::function<void()>> action(static_cast<std::function<void()>*>(data));
    (*action)();
    return G_SOURCE_REMOVE;
}

void on_completed(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode code)
{
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*con_cls));
    *con_cls = nullptr;
    // Without an action, or when the daemon is shutting down, only the Exchange is freed.
    if (!exchange || !exchange->after_reply || code == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN)
        return;
    // The reply has left (or its client went away); the action runs from the main loop, outside
    // the library's call-back.
    g_idle_add(run_after_reply, new std::function<void()>(std::move(exchange->after_reply)));
}

void rearm_timer();

gboolean on_timer(gpointer)
{
    // The id is cleared first because returning G_SOURCE_REMOVE ends this source. rearm_timer must
    // not try to remove it a second time.
    server.timer_source = 0;
    MHD_run(server.daemon);
    rearm_timer();
    return G_SOURCE_REMOVE;
}

void rearm_timer()
{
    if (server.timer_source) {
        g_source_remove(server.timer_source);
        server.timer_source = 0;
    }
    MHD_UNSIGNED_LONG_LONG timeout_ms = 0;
    // MHD_NO means no timeout is pending, so no timer is set.
    if (MHD_get_timeout(server.daemon, &timeout_ms) != MHD_YES)
        return; // nothing is due: sleep until the socket speaks
    // The delay is clamped to what g_timeout_add takes; a timeout of 0 fires on the next loop
    // iteration.
    const guint ms = timeout_ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(timeout_ms);
    server.timer_source = g_timeout_add(ms, on_timer, nullptr);
}

gboolean on_ready(gint, GIOCondition, gpointer)
{
    MHD_run(server.daemon);
    rearm_timer();
    return G_SOURCE_CONTINUE;
}

// The text must be all digits and at most 65535. Empty text and "80x" are rejected, while "0" is
// accepted.
bool parse_port(std::string_view text, std::uint16_t& port)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool server_start(std::string_view port_text, std::span<const Route> routes)
{
    std::uint16_t port = 0;
    // A second start while a daemon runs fails just as a bad port does.
    if (server.daemon || !parse_port(port_text, port))
        return false;
    server.routes = routes;
    server.daemon = MHD_start_daemon(
        MHD_USE_EPOLL, port, nullptr, nullptr, on_request, nullptr,         //
        MHD_OPTION_URI_LOG_CALLBACK, on_uri, nullptr,                        //
        MHD_OPTION_NOTIFY_COMPLETED, on_completed, nullptr,                  //
        MHD_OPTION_CONNECTION_TIMEOUT, connection_timeout_seconds,           //
        MHD_OPTION_CONNECTION_LIMIT, connection_limit,                       //
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, connections_per_address,         //
        MHD_OPTION_END);
    if (!server.daemon)
        return false;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(server.daemon, MHD_DAEMON_INFO_EPOLL_FD);
    // Without the epoll fd the daemon cannot be driven from the main loop, so it is shut down
    // again.
    if (!info) {
        server_stop();
        return false;
    }
    // The epoll fd becomes readable whenever any socket it watches has events, so one watch covers
    // the listener and every connection.
    server.fd_source = g_unix_fd_add(info->epoll_fd, G_IO_IN, on_ready, nullptr);
    rearm_timer();
    return true;
}

void server_stop()
{
    if (server.fd_source)
        g_source_remove(server.fd_source);
    if (server.timer_source)
        g_source_remove(server.timer_source);
    // Clearing the ids and the daemon pointer lets server_start succeed again later.
    server.fd_source = server.timer_source = 0;
    if (server.daemon)
        MHD_stop_daemon(server.daemon);
    server.daemon = nullptr;
}

} // namespace http

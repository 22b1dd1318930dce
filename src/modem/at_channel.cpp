/*
 * Carries AT commands to the telephony daemon's SendAtcmd method over D-Bus. modem_at_command
 * checks the command and opens the channel's own connection when needed. Under at_channel_lock it
 * hands run_at_exchange three steps bound to the globals below, so a reopen inside the exchange is
 * seen by the next send. modem_at_query_on and modem_at_query use the shared bus connection
 * instead, for one bare attempt. Failure reasons go to modem_error under their own lock, so
 * modem_last_error can be read while a command runs.
 */
#include "modem/at_channel.h"

#include "core/glib_ptr.h"
#include "modem/at_exchange.h"
#include "modem/bus.h"

#include <mutex>

namespace modem {
namespace {

// The wait before the second attempt after a busy answer: 500,000 microseconds, half a second, as
// g_usleep counts.
constexpr auto busy_pause_us = 500'000;

// Held for a whole exchange, so only one command at a time reaches the modem over the channel.
std::mutex at_channel_lock;
// The channel's own connection to the system bus and the modem it addresses. The channel is
// open exactly while the connection is held.
core::GPtr<GDBusConnection> channel_bus;
std::string channel_path = "/ril_0";
std::mutex error_lock;
std::string modem_error;

// Both strings are checked before the call is built, because GVariant requires a valid object path
// and valid UTF-8 text.
AtAttempt send_atcmd(GDBusConnection* bus, std::string_view path, std::string_view command)
{
    const std::string object(path), text(command);
    if (!g_variant_is_object_path(object.c_str()))
        return {AtAttempt::Outcome::failed, "no such modem: " + object};
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return {AtAttempt::Outcome::failed, "the command is not valid UTF-8"};
    core::GPtr<GError> error;
    core::GPtr<GVariant> reply(g_dbus_connection_call_sync(
        bus, "org.ofono", object.c_str(), "org.ofono.Modem", "SendAtcmd",
        g_variant_new("(s)", text.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, at_timeout_ms,
        nullptr, core::GErrorOut(error)));
    if (reply) {
        // No reply type is given to the call, so its shape is checked here; anything other than a
        // single string counts as no_string.
        if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(s)")))
            return {AtAttempt::Outcome::no_string, {}};
        const char* answer = nullptr;
        g_variant_get(reply.get(), "(&s)", &answer);
        // The answer is borrowed from reply and is copied into the result before reply is
        // released.
        return {AtAttempt::Outcome::reply, answer ? answer : ""};
    }
    if (!error)
        return {AtAttempt::Outcome::no_error_record, {}};
    const std::string message = error->message ? error->message : "";
    // The outcome comes from the error message together with whether the connection itself has
    // closed.
    return {classify_at_failure(message, is_connection_lost(error.get(), bus)), message};
}

} // namespace

std::string modem_last_error()
{
    std::lock_guard guard(error_lock);
    return modem_error;
}

void set_modem_error(std::string_view text)
{
    std::lock_guard guard(error_lock);
    modem_error = std::string(text.substr(0, modem_error_size - 1));
}

std::string modem_path() { return channel_path; }

int at_channel_open()
{
    // An open channel is reused as it is, so its modem path is not looked up again until a close
    // and a new open.
    if (channel_bus)
        return 0;
    DataCard card;
    // get_data_card_slot only asks over an existing shared connection, so without one, or with no
    // data card named, the previous path stays ("/ril_0" at first).
    if (get_data_card_slot(card) == 0 && card.path != unknown)
        channel_path = card.path.substr(0, modem_path_size - 1);
    core::GPtr<GError> error;
    channel_bus = open_system_bus(error);
    if (!channel_bus) {
        set_modem_error(std::string("连接系统 D-Bus 失败: ") +
                        (error && error->message ? error->message : "unknown"));
        return -1;
    }
    return 0;
}

void at_channel_close() { channel_bus.reset(); }

int modem_at_command(std::string_view command, std::string& reply)
{
    reply.clear();
    const std::optional<std::string_view> rest = at_command_rest(command);
    if (!rest) {
        // The error quotes the command without its leading blanks and tabs.
        const std::size_t start = command.find_first_not_of(" \t");
        set_modem_error("无效的 AT 命令格式: " +
                        std::string(start == std::string_view::npos ? "" : command.substr(start)));
        return -1;
    }
    if (!channel_bus && at_channel_open() != 0)
        return -1;

    std::lock_guard guard(at_channel_lock);
    AtExchangeSteps steps;
    // channel_bus and channel_path are read on every call, so a send after a reopen goes over the
    // new connection.
    steps.send = [](std::string_view text) { return send_atcmd(channel_bus.get(), channel_path, text); };
    steps.reopen = [] {
        at_channel_close();
        return at_channel_open() == 0;
    };
    steps.pause = [] { g_usleep(busy_pause_us); };
    std::string error;
    if (run_at_exchange(*rest, steps, reply, error) != 0) {
        set_modem_error(error);
        return -1;
    }
    return 0;
}

int modem_at_query_on(std::string_view path, std::string_view command, std::string& reply)
{
    reply.clear();
    if (!bus_ensure_connected())
        return -1;
    AtAttempt result = send_atcmd(system_bus(), path, command);
    if (result.outcome != AtAttempt::Outcome::reply)
        return -1;
    reply = std::move(result.text);
    return 0;
}

int modem_at_query(std::string_view command, std::string& reply)
{
    DataCard card;
    const bool known = get_data_card_slot(card) == 0 && card.path != unknown;
    // Goes over the shared connection; the channel is neither opened nor locked.
    return modem_at_query_on(known ? std::string_view(card.path) : "/ril_0", command, reply);
}

} // namespace modem

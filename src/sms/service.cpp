/*
 * Keeps one private system-bus connection in a file-wide Service record and drives SMS through it.
 * Start opens the database and the bus, watches the org.ofono name and subscribes to
 * IncomingMessage; each signal is stored and, with the web hook on, forwarded. Losing the name
 * drops the subscription. A closed connection clears the state and is released later from the main
 * loop, and the health check reconnects and resubscribes. Sending calls SendMessage on the same
 * connection and records the message; the receive fix sends an AT+CNMI command, then stores its
 * flag.
 */
#include "sms/service.h"

#include "core/glib_ptr.h"
#include "modem/at_channel.h"
#include "modem/bus.h"
#include "sms/webhook.h"
#include "store/database.h"
#include "store/message_store.h"
#include "store/settings.h"

#include <ctime>

namespace sms {
namespace {

// The bus daemon routes only signals matching this rule to the connection.
constexpr const char* match_rule =
    "type='signal',interface='org.ofono.MessageManager',member='IncomingMessage'";
constexpr std::string_view fix_on_command = "AT+CNMI=3,2,0,1,0";
constexpr std::string_view fix_off_command = "AT+CNMI=3,1,0,1,0";

// State shared by every callback in this file; a zero id or a null bus means nothing of that kind
// is held.
struct Service {
    core::GPtr<GDBusConnection> bus;
    gulong closed_handler = 0;
    guint incoming_subscription = 0;
    guint ofono_watch = 0;
    bool ofono_present = false;
    bool started = false;
};
Service service;

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

void unsubscribe_incoming()
{
    if (service.incoming_subscription && service.bus)
        g_dbus_connection_signal_unsubscribe(service.bus.get(), service.incoming_subscription);
    service.incoming_subscription = 0;
}

void on_incoming_message(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer)
{
    // A signal of any other shape is ignored, so the g_variant_get below can rely on a string
    // followed by a dictionary.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})")))
        return;
    const char* text = nullptr;
    GVariant* raw_info = nullptr;
    // &s borrows the text from parameters for the length of the callback; @a{sv} returns a new
    // reference, which info takes over.
    g_variant_get(parameters, "(&s@a{sv})", &text, &raw_info);
    core::GPtr<GVariant> info(raw_info);

    std::string sender = "未知";
    // The sender is taken only when present as a string, then cut to max_sender_bytes, e.g. a
    // 70-byte sender keeps its first 63 bytes.
    if (core::GPtr<GVariant> value{g_variant_lookup_value(info.get(), "Sender", G_VARIANT_TYPE_STRING)})
        sender = std::string(std::string_view(g_variant_get_string(value.get(), nullptr))
                                 .substr(0, max_sender_bytes));
    const std::int64_t arrival = now();
    const std::string_view content = text;
    // A nonzero result from the store returns here, so a message that was not stored is not
    // forwarded either.
    if (store::store_received_sms(sender, content, arrival) != 0)
        return;

    const store::WebhookSettings& settings = store::webhook_settings();
    if (settings.enabled && !settings.url.empty()) {
        store::ReceivedSms message;
        message.sender = sender;
        message.content = std::string(content.substr(0, store::max_content_bytes));
        message.timestamp = arrival;
        forward_sms(message);
    }
}

void subscribe_incoming()
{
    // A subscription in place is kept: dropping it and subscribing again leaves a gap (the
    // AddMatch round trip) in which an arriving message would be lost.
    if (service.incoming_subscription || !service.bus)
        return;
    core::GPtr<GError> error;
    core::GPtr<GVariant> reply(g_dbus_connection_call_sync(
        service.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "AddMatch", g_variant_new("(s)", match_rule), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        core::GErrorOut(error)));
    // A nonzero id from here is what makes the early return above keep later calls from
    // subscribing twice.
    service.incoming_subscription = g_dbus_connection_signal_subscribe(
        service.bus.get(), "org.ofono", "org.ofono.MessageManager", "IncomingMessage", nullptr,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_incoming_message, nullptr, nullptr);
}

void on_ofono_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer)
{
    // GIO also calls this right after watching when the name already has an owner; sms_send checks
    // ofono_present.
    service.ofono_present = true;
    if (service.bus)
        subscribe_incoming();
}

void on_ofono_vanished(GDBusConnection*, const gchar*, gpointer)
{
    service.ofono_present = false;
    unsubscribe_incoming();
}

void watch_ofono()
{
    if (service.ofono_watch)
        g_bus_unwatch_name(service.ofono_watch);
    service.ofono_watch =
        g_bus_watch_name_on_connection(service.bus.get(), "org.ofono", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_ofono_appeared, on_ofono_vanished, nullptr, nullptr);
}

void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer)
{
    // The subscription and the watch end with the connection; the health check renews them.
    service.incoming_subscription = 0;
    if (service.ofono_watch)
        g_bus_unwatch_name(service.ofono_watch);
    service.ofono_watch = 0;
    service.ofono_present = false;
    // Dropped from the main loop, not from inside the connection's own signal.
    g_idle_add(
        [](gpointer) {
            // Only a connection that is still set and closed is released; if the bus was already
            // reset or replaced, nothing is done.
            if (service.bus && g_dbus_connection_is_closed(service.bus.get())) {
                g_signal_handler_disconnect(service.bus.get(), service.closed_handler);
                service.closed_handler = 0;
                service.bus.reset();
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// A connection of the service's own, with the closed handler in place.
bool connect_bus()
{
    core::GPtr<GError> error;
    service.bus = modem::open_system_bus(error);
    if (!service.bus)
        return false;
    service.closed_handler =
        g_signal_connect(service.bus.get(), "closed", G_CALLBACK(on_bus_closed), nullptr);
    return true;
}

void release_bus()
{
    service.incoming_subscription = 0; // it belongs to the connection and ends with it
    if (!service.bus)
        return;
    if (service.closed_handler)
        g_signal_handler_disconnect(service.bus.get(), service.closed_handler);
    service.closed_handler = 0;
    service.bus.reset();
}

int send_fix_command(bool on)
{
    std::string reply;
    return modem::modem_at_command(on ? fix_on_command : fix_off_command, reply);
}

} // namespace

int sms_service_start(std::string_view db_path)
{
    if (service.started)
        return 0;
    if (!db_path.empty())
        store::set_db_path(db_path);
    if (store::db_create_schema() != 0)
        return -1;
    // Limits and web-hook settings are loaded before the bus opens, so the first arriving message
    // already sees them.
    store::load_sms_limits();
    store::use_webhook_settings(store::load_webhook_settings());
    if (!connect_bus())
        return -1;
    // Subscribing below does not wait for the watch's first callback; when that callback later
    // reports the name, subscribe_incoming finds the id set and keeps it.
    watch_ofono();
    if (store::read_receive_fix_flag())
        send_fix_command(true);
    subscribe_incoming();
    service.ofono_present = true;
    service.started = true;
    return 0;
}

void sms_service_stop()
{
    if (!service.started)
        return;
    unsubscribe_incoming();
    if (service.ofono_watch)
        g_bus_unwatch_name(service.ofono_watch);
    service.ofono_watch = 0;
    release_bus();
    service.ofono_present = false;
    service.started = false;
}

void sms_health_check()
{
    if (!service.started)
        return;
    // A null bus (after the idle release) or a closed one is rebuilt with a fresh watch; an open
    // bus without a subscription is only subscribed again.
    if (!service.bus || g_dbus_connection_is_closed(service.bus.get())) {
        release_bus();
        if (!connect_bus())
            return;
        // A new connection: watch the telephony daemon on it too, so sending comes back.
        watch_ofono();
        subscribe_incoming();
    } else if (!service.incoming_subscription) {
        subscribe_incoming();
    }
}

int sms_send(std::string_view recipient, std::string_view content, std::string& path)
{
    if (recipient.empty() || content.empty())
        return -1;
    if (!service.bus || !service.ofono_present)
        return -1;
    const std::string to(recipient), text(content);
    // GVariant strings must be valid UTF-8, so invalid text is refused here instead of being
    // passed to g_variant_new.
    if (!g_utf8_validate(to.data(), static_cast<gssize>(to.size()), nullptr) ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return -1;
    core::GPtr<GError> error;
    // Blocks for up to send_timeout_ms; with the expected reply type (o), a reply of another shape
    // fails like an error and returns -1.
    core::GPtr<GVariant> reply(g_dbus_connection_call_sync(
        service.bus.get(), "org.ofono", "/ril_0", "org.ofono.MessageManager", "SendMessage",
        g_variant_new("(ss)", to.c_str(), text.c_str()), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, send_timeout_ms, nullptr, core::GErrorOut(error)));
    if (!reply)
        return -1;
    const char* object = nullptr;
    g_variant_get(reply.get(), "(&o)", &object);
    path = object ? object : "";
    store::store_sent_sms(recipient, content, now());
    return 0;
}

int set_receive_fix(bool on)
{
    // The flag is written only after the modem accepted the command, so a failed switch leaves the
    // stored setting unchanged.
    if (send_fix_command(on) != 0)
        return -1;
    return store::write_receive_fix_flag(on ? 1 : 0);
}

} // namespace sms

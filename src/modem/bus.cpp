/*
 * Keeps one shared system-bus connection and makes synchronous calls to the telephony daemon over
 * it. bus_ensure_connected opens the connection lazily, and bus_is_connected drops it once it has
 * closed, so each public call that starts with bus_ensure_connected reconnects after a loss.
 * ofono_get_data_card only renews a connection that was already held. Every request goes through
 * call, with get_properties and set_property on top of it. The public functions check their
 * inputs, pick the interface and property, and turn failures into the return codes listed in
 * bus.h.
 */
#include "modem/bus.h"

namespace modem {
namespace {

// Null until the first bus_ensure_connected, and null again after a disconnect or a detected
// close.
core::GPtr<GDBusConnection> shared_bus;

constexpr const char* service = "org.ofono";

// One method call on the telephony daemon; the reply, or null with the error filled.
core::GPtr<GVariant> call(GDBusConnection* bus, std::string_view path, const char* interface,
                          const char* method, GVariant* args, const GVariantType* reply_type,
                          int timeout_ms, core::GPtr<GError>& error)
{
    const std::string object(path);
    if (!bus || !g_variant_is_object_path(object.c_str())) {
        // A floating argument tuple is normally consumed by the call; when no call is made it is
        // sunk and released here so it is not left behind.
        if (args)
            core::take_variant(args); // sinks and releases the unused arguments
        return nullptr;
    }
    return core::GPtr<GVariant>(g_dbus_connection_call_sync(
        bus, service, object.c_str(), interface, method, args, reply_type,
        G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, core::GErrorOut(error)));
}

// The property dictionary of a GetProperties reply.
core::GPtr<GVariant> get_properties(std::string_view path, const char* interface, int timeout_ms,
                                    bool& call_failed)
{
    core::GPtr<GError> error;
    core::GPtr<GVariant> reply = call(shared_bus.get(), path, interface, "GetProperties", nullptr,
                                      nullptr, timeout_ms, error);
    // Lets callers tell a failed call (no reply) from a reply of the wrong shape, since both
    // return null.
    call_failed = !reply;
    if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE_TUPLE) ||
        g_variant_n_children(reply.get()) < 1)
        return nullptr;
    // The child is a new reference owned by dict, so it outlives reply.
    core::GPtr<GVariant> dict(g_variant_get_child_value(reply.get(), 0));
    if (!g_variant_is_of_type(dict.get(), G_VARIANT_TYPE("a{sv}")))
        return nullptr;
    return dict;
}

int set_property(std::string_view path, const char* interface, const char* name, GVariant* value,
                 int timeout_ms)
{
    core::GPtr<GError> error;
    core::GPtr<GVariant> reply = call(shared_bus.get(), path, interface, "SetProperty",
                                      g_variant_new("(sv)", name, value), nullptr, timeout_ms,
                                      error);
    return reply ? 0 : -1;
}

} // namespace

core::GPtr<GDBusConnection> open_system_bus(core::GPtr<GError>& error)
{
    // The address is resolved first and a new connection is made to it; either step fills error
    // and returns null when it fails.
    core::GPtr<char> address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, core::GErrorOut(error)));
    if (!address)
        return nullptr;
    core::GPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, core::GErrorOut(error)));
    if (connection)
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

bool is_connection_lost(const GError* error, GDBusConnection* connection)
{
    // Any one of three signs counts: the connection reports closed, the error is
    // G_IO_ERROR_CLOSED, or the message contains "connection closed".
    if (connection && g_dbus_connection_is_closed(connection))
        return true;
    if (!error)
        return false;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
        return true;
    const std::string_view message = error->message ? error->message : "";
    return message.find("connection closed") != std::string_view::npos;
}

bool bus_is_connected()
{
    if (!shared_bus)
        return false;
    // A closed connection is released here so that the next bus_ensure_connected opens a new one
    // instead of keeping the dead one.
    if (g_dbus_connection_is_closed(shared_bus.get())) {
        shared_bus.reset();
        return false;
    }
    return true;
}

bool bus_ensure_connected()
{
    if (bus_is_connected())
        return true;
    core::GPtr<GError> error;
    shared_bus = open_system_bus(error);
    // The error is dropped, so callers see only false.
    return shared_bus != nullptr;
}

bool bus_connect() { return bus_ensure_connected(); }

void bus_disconnect()
{
    // Sends any queued outgoing messages before the last reference is released.
    if (shared_bus)
        g_dbus_connection_flush_sync(shared_bus.get(), nullptr, nullptr);
    shared_bus.reset();
}

GDBusConnection* system_bus() { return shared_bus.get(); }

std::optional<std::string> ofono_get_data_card()
{
    // Never connects a bus that was not there; a connection that was lost is renewed.
    if (!shared_bus || !bus_ensure_connected())
        return std::nullopt;
    core::GPtr<GError> error;
    // Because reply_type "(o)" is given, a reply of another shape arrives as an error with a null
    // reply, so the "(&o)" read below always matches.
    core::GPtr<GVariant> reply = call(shared_bus.get(), "/", "org.ofono.Manager", "GetDataCard",
                                      nullptr, G_VARIANT_TYPE("(o)"), manager_timeout_ms, error);
    if (!reply)
        return std::nullopt;
    const char* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    if (!path || !*path)
        return std::nullopt;
    // The path is borrowed from reply and is copied before reply is released.
    return std::string(path);
}

bool ofono_set_data_card(std::string_view path)
{
    if (path.empty() || !bus_ensure_connected())
        return false;
    const std::string object(path);
    // Checked before g_variant_new, which requires a valid object path.
    if (!g_variant_is_object_path(object.c_str()))
        return false;
    core::GPtr<GError> error;
    return call(shared_bus.get(), "/", "org.ofono.Manager", "SetDataCard",
                g_variant_new("(o)", object.c_str()), nullptr, manager_timeout_ms, error) !=
           nullptr;
}

int ofono_get_technology_preference(std::string_view path, std::string& out, std::size_t size,
                                    int timeout_ms)
{
    // A size of 0 is refused, since the size - 1 below would wrap around.
    if (size == 0 || path.empty() || !bus_ensure_connected())
        return -1;
    bool call_failed = false;
    core::GPtr<GVariant> dict =
        get_properties(path, "org.ofono.RadioSettings", timeout_ms, call_failed);
    if (!dict)
        return -1;
    GVariantIter iter;
    g_variant_iter_init(&iter, dict.get());
    const char* key = nullptr;
    GVariant* raw = nullptr;
    // Each value comes with its own reference, which value releases at the end of each pass; key
    // is borrowed from dict.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &raw)) {
        core::GPtr<GVariant> value(raw);
        if (g_strcmp0(key, "TechnologyPreference") != 0)
            continue;
        // The first "TechnologyPreference" entry decides: a non-string value fails instead of
        // searching further.
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
            return -1;
        const std::string_view text = g_variant_get_string(value.get(), nullptr);
        // With size 64, a longer text keeps its first 63 bytes.
        out = std::string(text.substr(0, size - 1));
        return 0;
    }
    return -1;
}

int ofono_set_technology_preference(std::string_view path, int index, int timeout_ms)
{
    if (path.empty() || !bus_ensure_connected())
        return -1;
    // A negative index becomes a large unsigned value, so it also fails this test and gives -2.
    if (static_cast<unsigned>(index) >= technology_preference_names.size())
        return -2;
    const std::string name(technology_preference_names[static_cast<std::size_t>(index)]);
    if (set_property(path, "org.ofono.RadioSettings", "TechnologyPreference",
                     g_variant_new_string(name.c_str()), timeout_ms) != 0)
        return -4;
    return 0;
}

int ofono_set_online(std::string_view path, bool online, int timeout_ms)
{
    if (path.empty() || !bus_ensure_connected())
        return -1;
    if (set_property(path, "org.ofono.Modem", "Online", g_variant_new_boolean(online),
                     timeout_ms) != 0)
        return -3;
    return 0;
}

int ofono_get_signal_strength(std::string_view path, int* strength, int* dbm, int timeout_ms)
{
    if (path.empty() || !bus_ensure_connected())
        return -1;
    bool call_failed = false;
    core::GPtr<GVariant> dict =
        get_properties(path, "org.ofono.NetworkRegistration", timeout_ms, call_failed);
    if (!dict)
        return call_failed ? -3 : -1;
    bool found = false;
    int value = 0;
    GVariantIter iter;
    g_variant_iter_init(&iter, dict.get());
    const char* key = nullptr;
    GVariant* raw = nullptr;
    // Every entry is visited, so a later "Strength" byte overrides an earlier one; with a null
    // strength nothing is recorded and the result is -1.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &raw)) {
        core::GPtr<GVariant> entry(raw);
        if (strength && g_strcmp0(key, "Strength") == 0 &&
            g_variant_is_of_type(entry.get(), G_VARIANT_TYPE_BYTE)) {
            value = g_variant_get_byte(entry.get());
            found = true;
        }
    }
    if (!found)
        return -1;
    *strength = value;
    if (dbm)
        *dbm = 113 - 2 * value;
    return 0;
}

int get_data_card_slot(DataCard& card)
{
    // Reset first, so that on failure both fields read "unknown".
    card = DataCard{};
    std::optional<std::string> path = ofono_get_data_card();
    if (!path)
        return -1;
    // The names are searched for anywhere in the returned path, "/ril_0" first, and the stored
    // path is then the bare name.
    if (path->find("/ril_0") != std::string::npos) {
        card.slot = "slot1";
        card.path = "/ril_0";
    } else if (path->find("/ril_1") != std::string::npos) {
        card.slot = "slot2";
        card.path = "/ril_1";
    } else {
        // Any other path is kept, cut to 31 bytes, and its slot stays "unknown".
        card.path = path->substr(0, data_card_path_size - 1);
    }
    return 0;
}

std::optional<std::string_view> slot_modem_path(std::string_view slot)
{
    if (slot == "slot1")
        return "/ril_0";
    if (slot == "slot2")
        return "/ril_1";
    return std::nullopt;
}

} // namespace modem

/*
 * Opens private D-Bus connections by address and claims names on them, both with blocking calls.
 * Failures come back as text, not exceptions: connect_to_bus() fills `failure`, while
 * own_bus_name() returns the reason itself.
 */
#include "support/bus_service.hpp"

namespace orlavinth::test {

using platform::gtk::GErrorPtr;
using platform::gtk::GObjectPtr;

GObjectPtr<GDBusConnection> connect_to_bus(const std::string& address, std::string& failure) {
    GError* raw = nullptr;
    // The message bus flag makes GDBus send the Hello call that a bus expects before anything else
    // from a client.
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    const GErrorPtr error(raw);
    if (!connection) {
        failure = error ? error->message : "cannot connect";
        return connection;
    }
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

std::string own_bus_name(GDBusConnection* connection, const char* name) {
    constexpr guint32 do_not_queue = 4;
    constexpr guint32 primary_owner = 1;
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, do_not_queue), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    const GErrorPtr error(raw);
    guint32 outcome = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
    }
    // A failed call leaves `outcome` at 0. A reply of 3, the name having another owner, is no
    // GError, so the text then ends after the name.
    if (outcome == primary_owner) return {};
    return std::string("cannot own ") + name + (error ? std::string(": ") + error->message : "");
}

}  // namespace orlavinth::test

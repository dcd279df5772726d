/*
 * Opens a D-Bus connection, either to an explicit address or to the session bus, after checking
 * that the environment points at one. A failure yields a null connection and, if the caller asked,
 * a text saying why.
 */
#include "platform/linux/session_bus.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orlavinth::platform::gtk {
namespace {

bool session_bus_named() {
    // An address set to the empty string counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload makes an unreadable folder count as no bus instead of throwing.
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

GObjectPtr<GDBusConnection> connect_bus(const std::optional<std::string>& address, std::string* failure) {
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> connection;
    if (address) {
        // The message bus flag performs the Hello exchange, without which a bus daemon would not
        // accept further calls.
        connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw_error));
        if (connection) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    } else if (session_bus_named()) {
        connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    } else if (failure != nullptr) {
        *failure = "no session bus in the environment";
    }
    // Takes over the error on every path, so it is freed even when the caller wants no text.
    const GErrorPtr error(raw_error);
    if (!connection && error && failure != nullptr) *failure = error->message;
    return connection;
}

}  // namespace orlavinth::platform::gtk

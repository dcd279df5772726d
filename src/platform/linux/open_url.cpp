#include "platform/open_url.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "platform/linux/gobject.hpp"

namespace orlavinth::platform {
namespace {

// A handler that is D-Bus activated is started by a message still queued on the session bus: send it before a
// short-lived caller (the crash reporter) exits.
void flush_session_bus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
    const auto bus = gtk::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return;
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

}  // namespace

Result<void> open_url(std::string_view url) {
    const std::string text(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error) != FALSE) {
        flush_session_bus();
        return {};
    }
    const std::string reason = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);

    // Detached (GLib spawns through an intermediate child): the handler, a mail program say, must outlive us.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(text.c_str()), nullptr};
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error) != FALSE)
        return {};
    const std::string fallback = error != nullptr ? error->message : "cannot start xdg-open";
    g_clear_error(&error);
    return Error(fallback).context("cannot open the link: " + reason);
}

}  // namespace orlavinth::platform

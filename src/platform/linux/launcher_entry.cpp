/*
 * Turns a progress request into a property dictionary and broadcasts it as one D-Bus signal. The
 * connection is opened by the first request and shared by later ones, under a mutex. A missing bus
 * counts as success, while a failed emission is returned as an error.
 */
#include "platform/linux/launcher_entry.hpp"

#include <algorithm>
#include <string>

#include "base/logging.hpp"
#include "platform/linux/session_bus.hpp"

namespace orlavinth::platform {
namespace gtk {
namespace {

constexpr const char* k_target = "orlavinth::platform::taskbar";

// Returns a floating variant, which the "@a{sv}" in the caller's format consumes. A property the
// request says nothing about is left out: with neither state nor value the dictionary is empty.
GVariant* update_properties(const ProgressRequest& request) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (request.value) {
        // Caps before dividing: 40 gives 0.4, and 250 gives 1.0.
        const double fraction = static_cast<double>(std::min<std::uint64_t>(*request.value, 100)) / 100.0;
        g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(fraction));
    }
    // Like the Windows task bar, a value alone makes the indicator appear.
    const bool visible = request.state ? *request.state != ProgressState::none : request.value.has_value();
    if (request.state || request.value)
        g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible ? TRUE : FALSE));
    return g_variant_builder_end(&properties);
}

}  // namespace

GDBusConnection* LauncherEntryProgress::connection() {
    const std::lock_guard lock(m_mutex);
    if (m_tried) return m_connection.get();
    // Set before connecting, so a failure is remembered too: later calls get null at once instead
    // of trying again.
    m_tried = true;
    std::string failure;
    m_connection = connect_bus(m_bus_address, &failure);
    if (!m_connection) logging::debug(k_target, "no session bus for the task-bar progress", {{"error", failure}});
    return m_connection.get();
}

Result<void> LauncherEntryProgress::set_progress(const ProgressRequest& request) {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return {};
    const std::string interface(k_launcher_interface);
    const std::string path(k_launcher_path);
    const std::string uri(k_launcher_app_uri);
    GError* raw_error = nullptr;
    const gboolean sent =
        g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), interface.c_str(), "Update",
                                      g_variant_new("(s@a{sv})", uri.c_str(), update_properties(request)), &raw_error);
    // Takes ownership, so the error is freed on both return paths.
    const GErrorPtr error(raw_error);
    if (sent == FALSE)
        return Error(std::string("cannot update the task-bar progress: ") + (error ? error->message : ""));
    return {};
}

}  // namespace gtk

std::shared_ptr<TaskbarProgress> desktop_taskbar_progress() {
    static const auto progress = std::make_shared<gtk::LauncherEntryProgress>();
    return progress;
}

}  // namespace orlavinth::platform

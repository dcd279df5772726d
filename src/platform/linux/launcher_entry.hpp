// Task-bar progress over the Unity launcher-entry protocol, which docks and task managers (Plasma, Dash to Dock,
// Plank) follow: an Update signal on the session bus naming the application's desktop file.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gobject.hpp"
#include "platform/taskbar.hpp"

namespace orlavinth::platform::gtk {

inline constexpr std::string_view k_launcher_interface = "com.canonical.Unity.LauncherEntry";
inline constexpr std::string_view k_launcher_path = "/com/orlavinth/app/LauncherEntry";
inline constexpr std::string_view k_launcher_app_uri = "application://com.orlavinth.app.desktop";

class LauncherEntryProgress final : public TaskbarProgress {
public:
    // The session bus, or the bus at `bus_address` (tests); connected on first use.
    explicit LauncherEntryProgress(std::optional<std::string> bus_address = std::nullopt)
        : m_bus_address(std::move(bus_address)) {}

    // Progress goes as "progress" 0..1 with "progress-visible" true; the state none hides it. Without a session
    // bus there is no task bar to show anything on, and nothing is sent. Any thread.
    Result<void> set_progress(const ProgressRequest& request) override;

private:
    // Null when no bus can be reached.
    GDBusConnection* connection();

    std::optional<std::string> m_bus_address;
    std::mutex m_mutex;
    bool m_tried = false;                      // guarded by m_mutex
    GObjectPtr<GDBusConnection> m_connection;  // guarded by m_mutex
};

}  // namespace orlavinth::platform::gtk

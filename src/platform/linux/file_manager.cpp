#include "platform/linux/file_manager.hpp"

#include <gio/gio.h>

#include <system_error>

#include "platform/linux/gobject.hpp"
#include "platform/linux/session_bus.hpp"

namespace orlavinth::platform {
namespace gtk {
namespace {

namespace fs = std::filesystem;

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};

std::optional<std::string> file_uri(const fs::path& path) {
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

}  // namespace

bool FileManagerOpener::show_items(const std::string& uri) const {
    const auto bus = connect_bus(m_bus_address);
    if (!bus) return false;
    const gchar* uris[] = {uri.c_str(), nullptr};
    // A file manager that is not running is started by the bus; the default time-out covers its start.
    const std::unique_ptr<GVariant, VariantDeleter> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    // Private connections (tests) are closed here; the shared session bus stays open.
    if (m_bus_address) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return reply != nullptr;
}

void FileManagerOpener::reveal(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec || !fs::exists(fs::symlink_status(absolute, ec))) return;
    fs::path item = absolute.lexically_normal();
    // "/a/logs/" names the folder "logs", whose folder is "/a".
    if (!item.has_filename() && item != item.root_path()) item = item.parent_path();
    const auto uri = file_uri(item);
    if (uri && show_items(*uri)) return;
    if (m_open_folder) m_open_folder(item.parent_path());
}

void open_folder_with_default_app(const fs::path& folder) {
    const auto uri = file_uri(folder);
    if (!uri) return;
    if (g_app_info_launch_default_for_uri(uri->c_str(), nullptr, nullptr) != FALSE) return;
    // The desktop knows no default for folders: xdg-open decides, detached so nothing waits for it.
    const gchar* argv[] = {"xdg-open", uri->c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<gchar**>(argv),  // NOLINT(cppcoreguidelines-pro-type-const-cast)
                  nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace gtk

std::shared_ptr<Opener> desktop_opener() {
    static const auto opener =
        std::make_shared<gtk::FileManagerOpener>(std::nullopt, gtk::open_folder_with_default_app);
    return opener;
}

}  // namespace orlavinth::platform

#include <glib.h>

#include "platform/documents_dir.hpp"

namespace orlavinth::platform {

std::optional<std::filesystem::path> documents_dir() {
    // GLib answers from user-dirs.dirs; without an entry there it gives null.
    if (const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir);
    }
    const gchar* home = g_get_home_dir();
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home) / "Documents";
}

}  // namespace orlavinth::platform

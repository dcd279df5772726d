/*
 * Answers where the user's folders are, from GLib's lookups and XDG environment variables. Folders
 * GLib may not know, and the runtime directory, come back as an optional, while the executable and
 * font directories are built from a base directory when no setting applies.
 */
#include "platform/known_folders.hpp"

#include <glib.h>

#include "platform/dirs.hpp"

namespace orlavinth::platform {
namespace {

GUserDirectory glib_folder(UserFolder folder) {
    switch (folder) {
        case UserFolder::music:
            return G_USER_DIRECTORY_MUSIC;
        case UserFolder::desktop:
            return G_USER_DIRECTORY_DESKTOP;
        case UserFolder::downloads:
            return G_USER_DIRECTORY_DOWNLOAD;
        case UserFolder::pictures:
            return G_USER_DIRECTORY_PICTURES;
        case UserFolder::public_share:
            return G_USER_DIRECTORY_PUBLIC_SHARE;
        case UserFolder::templates:
            return G_USER_DIRECTORY_TEMPLATES;
        case UserFolder::videos:
            return G_USER_DIRECTORY_VIDEOS;
    }
    // Reached only by a value outside the enumerators handled above.
    return G_USER_DIRECTORY_DESKTOP;
}

// Only absolute settings count, as the XDG base-directory rules say.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = g_getenv(name);
    // An empty value is refused here too, since its first character is the terminator.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
    const char* dir = g_get_user_special_dir(glib_folder(folder));
    if (dir == nullptr) return std::nullopt;
    // GLib owns the string, so the path takes its own copy.
    return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> runtime_dir() {
    return absolute_env("XDG_RUNTIME_DIR");
}

// Unlike runtime_dir, an unset or relative variable leads to a fallback under the home directory.
std::optional<std::filesystem::path> user_executable_dir() {
    if (auto bin = absolute_env("XDG_BIN_HOME")) return bin;
    return home_dir() / ".local" / "bin";
}

std::filesystem::path user_font_dir() {
    return user_data_dir() / "fonts";
}

std::filesystem::path home_dir() {
    return g_get_home_dir();
}

}  // namespace orlavinth::platform

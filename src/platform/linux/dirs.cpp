#include <glib.h>

#include "platform/dirs.hpp"

namespace orlavinth::platform {

// GLib reads the XDG variables once and caches them, which is what a running app wants.
std::filesystem::path user_config_dir() {
    return g_get_user_config_dir();
}
std::filesystem::path user_data_dir() {
    return g_get_user_data_dir();
}
std::filesystem::path user_cache_dir() {
    return g_get_user_cache_dir();
}

}  // namespace orlavinth::platform

#include <glib.h>

#include "platform/app_folders.hpp"
#include "platform/dirs.hpp"
#include "platform/permissions.hpp"

namespace orlavinth::platform {

ScopeDirs desktop_scope_dirs() {
    const std::filesystem::path id(k_identifier);
    ScopeDirs d;
    d.home = g_get_home_dir();
    d.config = user_config_dir();
    d.data = user_data_dir();
    d.app_config = d.config / id;
    // Roaming and local data are one folder on Linux; the daily logs live in the configuration folder.
    d.app_data = d.data / id;
    d.app_local_data = d.app_data;
    d.app_cache = user_cache_dir() / id;
    d.app_log = d.app_config;
    return d;
}

}  // namespace orlavinth::platform

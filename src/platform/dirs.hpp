// The per-user base folders of the desktop, from which the application's own folders are built.
#pragma once

#include <filesystem>

namespace orlavinth::platform {

std::filesystem::path user_config_dir();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path user_data_dir();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path user_cache_dir();   // $XDG_CACHE_HOME or ~/.cache

}  // namespace orlavinth::platform

// The application's own folders under the user's configuration and data folders. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

inline constexpr std::string_view k_identifier = "com.orlavinth.app";

// $XDG_CONFIG_HOME/com.orlavinth.app: settings store, window state, daily logs. Not created here.
Result<std::filesystem::path> config_folder();
// $XDG_DATA_HOME/com.orlavinth.app: web storage, yt-dlp. Not created here.
Result<std::filesystem::path> local_data_folder();

}  // namespace orlavinth::platform

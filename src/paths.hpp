// The application's folders and the small path helpers many modules share. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace orlavinth::paths {

namespace fs = std::filesystem;

inline constexpr std::string_view k_identifier = "com.orlavinth.app";

// $XDG_CONFIG_HOME/com.orlavinth.app: settings store, window state, daily logs. Not created here.
Result<fs::path> config_folder();
// $XDG_DATA_HOME/com.orlavinth.app: web storage, yt-dlp. Not created here.
Result<fs::path> local_data_folder();
// Where the daily log files lie (the configuration folder). Not created here.
Result<fs::path> logs_folder();
// The models folder: the store's `models_folder` text, else $XDG_DATA_HOME/Orlavinth/models. Not created.
Result<fs::path> models_folder_path();
// base/name, else the first sub-folder S of base with S/name existing, else base/name.
fs::path find_in_folder_or_subfolders(const fs::path& base, std::string_view name);
// The private per-user temporary root (mode 0700, owned by this user), created on demand; it stands for the
// system temporary folder everywhere in the application.
fs::path temp_root();
// temp_root()/orlavinth_temp_<local date>, created on demand; temp_root() when that fails. Never fails.
fs::path day_temp_folder();
// The local time now as "%Y-%m-%dT%H-%M-%S".
std::string timestamp_for_file_name();
// The user's Documents folder, when the desktop knows one.
std::optional<fs::path> documents_folder();

}  // namespace orlavinth::paths

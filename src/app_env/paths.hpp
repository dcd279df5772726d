// The application's folders and the small path helpers many modules share. Any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_folders.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::app_env {

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;

using platform::k_identifier;
// The settings store in the configuration folder, and the one key of it the core reads.
inline constexpr std::string_view k_app_config_store = "app_config.json";
inline constexpr std::string_view k_models_folder_key = "models_folder";

using platform::config_folder;
using platform::local_data_folder;
// Where the daily log files lie (the configuration folder). Not created here.
Result<fs::path> logs_folder();
// config_folder()/app_config.json.
Result<fs::path> app_config_store_path();

// The models folder: the text under `models_folder` in the settings store as it stands, else
// $XDG_DATA_HOME/Orlavinth/models; "Can't get data directory" when there is no data folder. Not created.
Result<fs::path> models_folder_path();
// The same rule over its inputs: `stored` is the store's `models_folder` entry (none when the store did not
// open or has no such key), `data_dir` the user data folder (empty when unknown).
Result<fs::path> models_folder_from(const std::optional<platform::Json>& stored, const fs::path& data_dir);

// base/name when it exists, else S/name for the first sub-folder S of base where that exists, else base/name.
// An entry of base that cannot be read is skipped; only a listing that keeps failing ends the search.
fs::path find_in_folder_or_subfolders(const fs::path& base, std::string_view name);

// One folder's listing, a read at a time: an entry's name, an error for a read that failed (the next read goes
// on after it), or nullopt at the end.
using NextFolderEntry = std::function<std::optional<Result<std::string>>()>;
// find_in_folder_or_subfolders over a given listing of base.
fs::path find_in_folder_or_subfolders(const fs::path& base, std::string_view name, const NextFolderEntry& next_entry);

// The private per-user temporary root (mode 0700, owned by this user), created on demand; it stands for the
// system temporary folder everywhere in the application.
fs::path temp_root();
// temp_root()/orlavinth_temp_<local date>, created on demand; temp_root() when that fails. Never fails.
fs::path day_temp_folder();
fs::path day_temp_folder(SystemClock::time_point now);

// The local time as "%Y-%m-%dT%H-%M-%S".
std::string timestamp_for_file_name();
std::string timestamp_for_file_name(SystemClock::time_point now);

// The user's Documents folder, when the desktop knows one.
std::optional<fs::path> documents_folder();

}  // namespace orlavinth::app_env

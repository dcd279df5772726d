/*
 * Each function appends the application's identifier to a per-user base folder, or returns an
 * Error when that base is empty.
 */
#include "platform/app_folders.hpp"

#include "platform/dirs.hpp"

namespace orlavinth::platform {

Result<std::filesystem::path> config_folder() {
    const std::filesystem::path base = user_config_dir();
    // An empty base would otherwise give the relative path "com.orlavinth.app", which resolves
    // against the working directory.
    if (base.empty()) return Error("the user configuration folder is unknown");
    return base / k_identifier;
}

Result<std::filesystem::path> local_data_folder() {
    const std::filesystem::path base = user_data_dir();
    if (base.empty()) return Error("the user data folder is unknown");
    return base / k_identifier;
}

}  // namespace orlavinth::platform

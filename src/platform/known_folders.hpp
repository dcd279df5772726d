// The user's folders that the desktop names beyond the XDG base folders. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace orlavinth::platform {

enum class UserFolder { music, desktop, downloads, pictures, public_share, templates, videos };

// The folder as the desktop's user-dirs settings name it; none when they name none.
std::optional<std::filesystem::path> user_folder(UserFolder folder);
// $XDG_RUNTIME_DIR; none when unset.
std::optional<std::filesystem::path> runtime_dir();
// $XDG_BIN_HOME, else ~/.local/bin.
std::optional<std::filesystem::path> user_executable_dir();
// The data folder's "fonts".
std::filesystem::path user_font_dir();
std::filesystem::path home_dir();

}  // namespace orlavinth::platform

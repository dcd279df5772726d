// The application's private temporary folder: it stands for the system temporary folder everywhere, so that
// no temporary file of ours lies in a folder that other users can write to.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::platform {

// "orlavinth-<uid>" under `base`, made a folder with mode 0700 owned by this user. What is found there is
// never followed: a link, a file or a folder of ours that others could write to is removed and the folder made
// anew; a folder with too wide but read-only permissions is narrowed. When the name belongs to another user, a
// fresh folder "orlavinth-<uid>-XXXXXX" is made instead and kept for the rest of the process. Any thread.
Result<std::filesystem::path> private_temp_folder_in(const std::filesystem::path& base);

// private_temp_folder_in($TMPDIR when it is an absolute path, else /tmp). When no private folder can be made,
// a path under which nothing can be created, so that writes fail instead of landing in a shared folder.
std::filesystem::path private_temp_folder();

}  // namespace orlavinth::platform

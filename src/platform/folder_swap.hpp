// Replacing a folder by another in one step, and whether this user may change a folder: what an update needs to
// put a new copy of the application where the running one lies. Any thread.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::platform {

// Swaps the two paths atomically (both must exist on the same file system): each afterwards names what the other
// named. Errors carry the system's text.
Result<void> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether this process may create and remove entries in the folder (by its effective ids).
bool folder_writable(const std::filesystem::path& folder);

}  // namespace orlavinth::platform

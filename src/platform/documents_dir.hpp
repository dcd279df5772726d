// The user's Documents folder as the desktop names it.
#pragma once

#include <filesystem>
#include <optional>

namespace orlavinth::platform {

// The desktop's Documents folder, else "Documents" in the home folder; none when there is no home folder.
// Not created here. Any thread.
std::optional<std::filesystem::path> documents_dir();

}  // namespace orlavinth::platform

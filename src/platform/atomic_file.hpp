// Replacing a file so that readers see either the old or the new content, never a part of it.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

// Writes `content` to a new file beside `file` (created exclusively, mode 0600), flushes it to disk and renames
// it over `file`. Missing parent folders are created. On failure `file` is left as it was. Any thread.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace orlavinth::platform

// Reading and writing whole files, with the operating system's texts ("... (os error N)") as errors.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::file_ops {

// The file's bytes. Any thread.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates `path` or replaces its whole contents with `content`. The bytes go to a new file beside it that is renamed
// over it once complete, so a failed write leaves the old file as it was; a replaced file keeps its permissions, a
// new one gets the usual ones (0666 less the umask). Any thread.
Result<void> replace_whole_file(const std::filesystem::path& path, std::string_view content);

}  // namespace orlavinth::file_ops

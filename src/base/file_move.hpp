// Moving a finished file to where the user wants it, also onto another file system.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::file_ops {

// Moves `src` to `dst`, replacing a file at `dst`; missing folders of `dst` are created first. A rename when
// both lie on one file system; otherwise a copy, renamed into place only once complete, and then the removal of
// `src`. Errors carry the operating system's text: of the folder creation, of the copy (`src` is then untouched
// and `dst` as it was), or of the removal (the copy then stays at `dst`). The rename's own error is never shown.
// Any thread; blocks while copying.
Result<void> move_file(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace orlavinth::file_ops

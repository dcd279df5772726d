// The crash marker files "crash.txt" and "crash.1.txt" of the dated temporary folder. Nothing in the program writes
// "crash.txt"; the front end only asks whether it exists and moves it aside.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::shell {

// Whether anything exists at "crash.txt" in `folder`; a failed test counts as not existing.
bool crashed_recently(const std::filesystem::path& folder);

// Renames "crash.txt" to "crash.1.txt" in `folder`, replacing it; "Can't delete file" on any failure.
Result<void> rename_crash_file(const std::filesystem::path& folder);

}  // namespace orlavinth::shell

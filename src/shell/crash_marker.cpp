/*
 * Looks for the crash marker in a folder and moves it aside by renaming, so that the next look no
 * longer finds it.
 */
#include "shell/crash_marker.hpp"

#include <cstdio>

#include "base/logging.hpp"

namespace orlavinth::shell {

bool crashed_recently(const std::filesystem::path& folder) {
    const std::filesystem::path marker = folder / "crash.txt";
    logging::debug("orlavinth::cmd::app", "checking path " + marker.string());
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at this path counts as found.
    const bool found = std::filesystem::exists(std::filesystem::symlink_status(marker, ec));
    return !ec && found;
}

Result<void> rename_crash_file(const std::filesystem::path& folder) {
    if (std::rename((folder / "crash.txt").c_str(), (folder / "crash.1.txt").c_str()) != 0)
        return Error("Can't delete file");
    return {};
}

}  // namespace orlavinth::shell

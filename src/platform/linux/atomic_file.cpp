/*
 * Replaces a file so that a reader finds either the old content or the new, not a mixture. The
 * content goes into a temporary file beside the target, is synced and closed, and is then renamed
 * over the target. The first step that fails skips the later ones and the temporary file is
 * removed, which leaves the target as it was.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/os_error.hpp"
#include "base/process.hpp"
#include "platform/atomic_file.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;
using process::UniqueFd;

Result<void> write_all(int fd, std::string_view content) {
    // write may take fewer bytes than asked, so the rest is offered again; EINTR means a signal
    // came before anything was written.
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(os_error_message(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Makes the rename itself durable; a failure here loses nothing already visible, so it is ignored.
void sync_folder(const fs::path& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

Result<void> write_file_atomically(const fs::path& file, std::string_view content) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error(fmt::format("could not create the folder {}: {}", folder.string(), ec.message()));

    // The same folder keeps the rename within one file system. mkostemp replaces the X's in place,
    // so `temp` then holds the real name.
    std::string temp = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return Error(fmt::format("could not create a file in {}: {}", folder.string(), os_error_message(errno)));

    Result<void> written = write_all(fd.get(), content);
    if (written && ::fsync(fd.get()) != 0) written = Error(os_error_message(errno));
    // release() gives up ownership first, so the descriptor is not closed twice.
    if (written && ::close(fd.release()) != 0) written = Error(os_error_message(errno));
    if (written && ::rename(temp.c_str(), file.c_str()) != 0) written = Error(os_error_message(errno));
    if (!written) {
        ::unlink(temp.c_str());
        return Error(fmt::format("could not write {}: {}", file.string(), written.error().message()));
    }
    sync_folder(folder);
    return {};
}

}  // namespace orlavinth::platform

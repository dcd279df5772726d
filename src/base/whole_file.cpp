/*
 * Reads a file in blocks until end of file, and replaces one by filling a staged file that takes
 * the target's place only on commit. Any error returns before the commit.
 */
#include "base/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "base/process.hpp"
#include "base/staged_file.hpp"

namespace orlavinth::file_ops {

namespace fs = std::filesystem;
using process::UniqueFd;

Result<std::string> read_whole_file(const fs::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error(os_error_text(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal that arrives before any byte is read is no failure: the same read is tried
            // again.
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<void> replace_whole_file(const fs::path& path, std::string_view content) {
    StagedFile staged = ORL_TRY(StagedFile::create(path, 0666));
    struct stat existing {};
    // The create mode is subject to the umask, so an existing regular file's exact bits, such as
    // 0664, are set explicitly, and before the commit makes the new file visible.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(staged.fd(), existing.st_mode & 07777);
    if (auto written = staged.write(content); !written) return written;
    return staged.commit();
}

}  // namespace orlavinth::file_ops

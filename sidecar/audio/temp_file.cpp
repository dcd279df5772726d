/*
 * Keeps upload bytes in an unnamed file that lives only as long as its descriptors. create opens
 * it, append extends it at m_size, and clear takes both file and count back to zero.
 */
#include "audio/temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nolt {
namespace {

Error io_error(const char* what) {
    return make_error(ErrorCode::internal_error,
                      std::string("Could not store the upload: ") + what + ": " + std::strerror(errno));
}

}  // namespace

std::filesystem::path system_temp_dir() {
    const char* dir = std::getenv("TMPDIR");
    // An empty or relative TMPDIR is ignored.
    if (dir != nullptr && dir[0] == '/') return dir;
    return "/tmp";
}

Result<TempFile> TempFile::create() {
    const std::filesystem::path dir = system_temp_dir();
    // With O_TMPFILE, O_EXCL means the file can never be linked to a name later.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string pattern = (dir / "nolt-upload-XXXXXX").string();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    if (fd < 0) return io_error(dir.c_str());
    return TempFile(orlavinth::process::UniqueFd(fd));
}

Result<void> TempFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        // Writing at m_size leaves the descriptor's own offset alone, and a short write continues
        // with the remaining bytes.
        const ssize_t n = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(m_size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error("write");
        }
        m_size += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> TempFile::clear() {
    if (::ftruncate(m_fd.get(), 0) != 0) return io_error("truncate");
    // Reset only after the truncation worked, so the count still matches the file on failure.
    m_size = 0;
    return {};
}

}  // namespace nolt

/*
 * Makes writes fail as on a full or limited disk without filling one, either by pointing an open
 * descriptor at /dev/full or by lowering the process's file size limit. The limit ends with its
 * FileSizeLimit object.
 */
#include "support/full_disk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace orlavinth::test {

namespace fs = std::filesystem;

bool fill_disk_under(const fs::path& file) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // The link holds the absolute path of the open file, so `file` must be spelled the same
        // way.
        if (fs::read_symlink(entry.path(), ec) != file) continue;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        // dup2() keeps the descriptor's number, so its owner writes on as before and gets ENOSPC.
        const bool moved = full >= 0 && ::dup2(full, std::stoi(entry.path().filename().string())) >= 0;
        if (full >= 0) ::close(full);
        return moved;
    }
    return false;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process; ignored, a write beyond the limit fails with EFBIG
    // instead.
    ignore.sa_handler = SIG_IGN;
    m_ignoring = ::sigaction(SIGXFSZ, &ignore, &m_xfsz_before) == 0;
    if (!m_ignoring || ::getrlimit(RLIMIT_FSIZE, &m_before) != 0) return;
    rlimit limited = m_before;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    m_held = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    // Raising the soft limit back is allowed: the hard one was never touched.
    if (m_held) ::setrlimit(RLIMIT_FSIZE, &m_before);
    if (m_ignoring) ::sigaction(SIGXFSZ, &m_xfsz_before, nullptr);
}

}  // namespace orlavinth::test

#include "base/file_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/os_error.hpp"
#include "base/process.hpp"
#include "base/staged_file.hpp"

namespace orlavinth::file_ops {
namespace {

namespace fs = std::filesystem;
using process::UniqueFd;

Result<void> copy_bytes(int from, StagedFile& to) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        if (n == 0) return {};
        if (auto written = to.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
            return written;
    }
}

// The copy lands beside `dst` and replaces it only once complete, so a failed copy never leaves a partial file
// where the user expects the whole one.
Result<void> copy_into_place(const fs::path& src, const fs::path& dst) {
    const UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return Error(os_error_text(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return Error(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return Error("the source path is neither a regular file nor a symlink to a regular file");

    StagedFile staged = ORL_TRY(StagedFile::create(dst, st.st_mode & 07777));
    // The mode asked for at creation was narrowed by the umask; the copy keeps the original's.
    ::fchmod(staged.fd(), st.st_mode & 07777);
    if (auto copied = copy_bytes(in.get(), staged); !copied) return copied;
    return staged.commit();
}

}  // namespace

Result<void> move_file(const fs::path& src, const fs::path& dst) {
    if (dst.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(dst.parent_path(), ec);
        if (ec) return Error(os_error_text(ec));
    }
    if (::rename(src.c_str(), dst.c_str()) == 0) return {};
    if (auto copied = copy_into_place(src, dst); !copied) return copied;
    if (::unlink(src.c_str()) != 0) return Error(os_error_text(errno));
    return {};
}

}  // namespace orlavinth::file_ops

/*
 * Writes to a hidden, randomly named file in the target's own folder, then syncs, closes and
 * renames it over the target. Until the rename succeeds m_staged keeps its path, which is how the
 * destructor knows there is a file to remove.
 */
#include "base/staged_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/fd_write.hpp"
#include "base/os_error.hpp"
#include "base/random_name.hpp"

namespace orlavinth::file_ops {

namespace fs = std::filesystem;

Result<StagedFile> StagedFile::create(const fs::path& target, mode_t mode) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0;; ++attempt) {
        fs::path staged = folder / ("." + target.filename().string() + "." + random_alphanumeric(8) + ".part");
        process::UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid()) return StagedFile(target, std::move(staged), std::move(fd));
        // Only a name clash is worth another random name; any other error, or a clash on the 17th
        // try, is returned.
        if (errno != EEXIST || attempt >= 16) return Error(os_error_text(errno));
    }
}

StagedFile::~StagedFile() {
    if (m_staged.empty()) return;
    m_fd.reset();
    ::unlink(m_staged.c_str());
}

Result<void> StagedFile::write(std::string_view bytes) {
    return write_all(m_fd.get(), bytes);
}

Result<void> StagedFile::commit() {
    if (::fsync(m_fd.get()) != 0) return Error(os_error_text(errno));
    // release() comes first so that the destructor does not close the same descriptor again.
    if (::close(m_fd.release()) != 0) return Error(os_error_text(errno));
    if (::rename(m_staged.c_str(), m_target.c_str()) != 0) return Error(os_error_text(errno));
    m_staged.clear();
    return {};
}

}  // namespace orlavinth::file_ops

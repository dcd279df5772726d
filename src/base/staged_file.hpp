// A new file beside a target that replaces the target only once it is complete, so that no reader ever finds a
// part of it where the whole is expected. Errors carry the operating system's texts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "base/process.hpp"

namespace orlavinth::file_ops {

class StagedFile {
public:
    // Creates the file exclusively in the target's folder with `mode` (less the umask).
    static Result<StagedFile> create(const std::filesystem::path& target, mode_t mode);

    StagedFile(StagedFile&& other) noexcept
        : m_target(std::move(other.m_target)),
          m_staged(std::exchange(other.m_staged, {})),
          m_fd(std::move(other.m_fd)) {}
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the staged file unless it was committed.
    ~StagedFile();

    int fd() const { return m_fd.get(); }
    Result<void> write(std::string_view bytes);
    // Flushes it to disk and renames it over the target.
    Result<void> commit();

private:
    StagedFile(std::filesystem::path target, std::filesystem::path staged, process::UniqueFd fd)
        : m_target(std::move(target)), m_staged(std::move(staged)), m_fd(std::move(fd)) {}

    std::filesystem::path m_target;
    std::filesystem::path m_staged;  // empty once committed or moved from
    process::UniqueFd m_fd;
};

}  // namespace orlavinth::file_ops

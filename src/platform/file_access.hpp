// File operations beyond std::filesystem that the file-system plug-in needs: full status, files opened with
// create/append/exclusive flags and a mode, folders made with a mode. Failures read "<what> at path: <path>
// with error: <system text> (os error <n>)". Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform::files {

namespace fs = std::filesystem;

struct FileStatus {
    bool is_file = false;
    bool is_directory = false;
    bool is_symlink = false;
    std::uint64_t size = 0;
    // Milliseconds since 1970; none where the file system keeps no such time.
    std::optional<std::int64_t> mtime_ms;
    std::optional<std::int64_t> atime_ms;
    std::optional<std::int64_t> birthtime_ms;
    bool readonly = false;  // no write permission bit at all
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t mode = 0;
    std::uint64_t nlink = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t rdev = 0;
    std::uint64_t blksize = 0;
    std::uint64_t blocks = 0;
};

enum class FollowLinks { yes, no };
Result<FileStatus> status(const fs::path& path, FollowLinks follow);

struct OpenFlags {
    bool read = false;
    bool write = false;
    bool append = false;
    bool create = false;
    bool create_new = false;  // fails when the file exists
    bool truncate = false;
};

// An open file; closed when destroyed. One thread at a time.
class OpenFile {
public:
    // `mode` applies to a file this call creates (before the process's umask); none: 0666.
    static Result<OpenFile> open(const fs::path& path, OpenFlags flags, std::optional<std::uint32_t> mode = {});

    OpenFile(OpenFile&&) noexcept;
    OpenFile& operator=(OpenFile&&) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    Result<void> write_all(std::string_view bytes);
    Result<void> set_length(std::uint64_t length);
    Result<std::string> read_to_end();
    // Up to `size` bytes; 0 at the end of the file.
    Result<std::size_t> read_some(char* buffer, std::size_t size);
    const fs::path& path() const { return m_path; }

private:
    OpenFile(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    fs::path m_path;
};

enum class Recursive { no, yes };
// Without `recursive` the folder must not exist yet and its parent must; with it, missing parents are made
// too and an existing folder is fine. `mode` applies to every folder made (before the umask); none: 0777.
Result<void> make_directory(const fs::path& path, Recursive recursive, std::optional<std::uint32_t> mode = {});

// "<system text> (os error <n>)".
std::string os_error_text(int error_number);

}  // namespace orlavinth::platform::files

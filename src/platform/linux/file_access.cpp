/*
 * Wraps the Linux calls for file metadata, open files and new directories, turning each failure
 * into an error that names the operation, the path and the system's reason. An OpenFile owns one
 * descriptor from open until destruction; moving it hands the descriptor on. Reads and writes go
 * on from the descriptor's current position, and those interrupted by a signal are tried again, so
 * callers never see EINTR from them.
 */
#include "platform/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "base/utf8_text.hpp"

namespace orlavinth::platform::files {
namespace {

Error failure(std::string_view what, const fs::path& path, int error_number) {
    return Error(
        fmt::format("{} at path: {} with error: {}", what, lossy_utf8(path.native()), os_error_text(error_number)));
}

// Nanoseconds count forward from the second, also before 1970: 2 s and 345678901 ns give 2345, -1
// s and 500000000 ns give -500.
std::optional<std::int64_t> millis(const struct statx_timestamp& t, bool known) {
    if (!known) return std::nullopt;
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type, so 0100644 becomes
// 0644.
mode_t mode_or(std::optional<std::uint32_t> mode, mode_t fallback) {
    return mode ? static_cast<mode_t>(*mode & 07777) : fallback;
}

}  // namespace

std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::generic_category().message(error_number), error_number);
}

Result<FileStatus> status(const fs::path& path, FollowLinks follow) {
    struct statx sx {};
    // Without following, a link is described itself; is_symlink can be true only then.
    const int flags = follow == FollowLinks::yes ? 0 : AT_SYMLINK_NOFOLLOW;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), flags, mask, &sx) != 0) return failure("failed to get metadata", path, errno);
    FileStatus s;
    const mode_t type = sx.stx_mode & S_IFMT;
    s.is_file = type == S_IFREG;
    s.is_directory = type == S_IFDIR;
    s.is_symlink = type == S_IFLNK;
    s.size = sx.stx_size;
    // The returned mask tells which times the filesystem supplied; one it does not keep, often the
    // birth time, stays empty instead of reading as 1970.
    s.mtime_ms = millis(sx.stx_mtime, (sx.stx_mask & STATX_MTIME) != 0);
    s.atime_ms = millis(sx.stx_atime, (sx.stx_mask & STATX_ATIME) != 0);
    s.birthtime_ms = millis(sx.stx_btime, (sx.stx_mask & STATX_BTIME) != 0);
    // True when owner, group and others all lack the write bit; it does not tell whether this
    // process may write.
    s.readonly = (sx.stx_mode & 0222) == 0;
    s.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.ino = sx.stx_ino;
    s.mode = sx.stx_mode;
    s.nlink = sx.stx_nlink;
    s.uid = sx.stx_uid;
    s.gid = sx.stx_gid;
    s.rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    s.blksize = sx.stx_blksize;
    s.blocks = sx.stx_blocks;
    return s;
}

Result<OpenFile> OpenFile::open(const fs::path& path, OpenFlags flags, std::optional<std::uint32_t> mode) {
    // Programs started later with exec do not inherit the descriptor.
    int oflags = O_CLOEXEC;
    if (flags.read && (flags.write || flags.append))
        oflags |= O_RDWR;
    else if (flags.write || flags.append)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags.append) oflags |= O_APPEND;
    // O_EXCL makes the call fail when the path exists, so create_new wins over create when both
    // are set.
    if (flags.create_new)
        oflags |= O_CREAT | O_EXCL;
    else if (flags.create)
        oflags |= O_CREAT;
    if (flags.truncate) oflags |= O_TRUNC;
    // The mode matters only when the file is created, and the process umask still takes bits away:
    // 0666 under umask 022 gives 0644.
    const int fd = ::open(path.c_str(), oflags, mode_or(mode, 0666));
    if (fd < 0) return failure("failed to open file", path, errno);
    return OpenFile(fd, path);
}

// The source is left with -1, which the destructor skips, so the descriptor is closed once.
OpenFile::OpenFile(OpenFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (m_fd >= 0) ::close(m_fd);
}

// One write may take only part of the bytes; the loop sends the rest. After an error, an earlier
// part may already be in the file.
Result<void> OpenFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure("failed to write to file", m_path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> OpenFile::set_length(std::uint64_t length) {
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) return failure("failed to truncate file", m_path, errno);
    return {};
}

Result<std::string> OpenFile::read_to_end() {
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure("failed to read file", m_path, errno);
        }
        if (n == 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// May return fewer bytes than asked for; 0 for a non-empty buffer means the end of the file.
Result<std::size_t> OpenFile::read_some(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return failure("failed to read file", m_path, errno);
    }
}

Result<void> make_directory(const fs::path& path, Recursive recursive, std::optional<std::uint32_t> mode) {
    const mode_t m = mode_or(mode, 0777);
    if (recursive == Recursive::no) {
        if (::mkdir(path.c_str(), m) != 0) return failure("failed to create directory", path, errno);
        return {};
    }
    // Parents first; one that appears meanwhile (another caller) is no failure.
    fs::path partial;
    // "a/b/c" makes "a", "a/b" and "a/b/c" in turn, each with the same mode, so the mode must let
    // the owner create entries inside.
    for (const fs::path& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), m) == 0 || errno == EEXIST) continue;
        return failure("failed to create directory", path, errno);
    }
    // EEXIST also comes up when a plain file has the name, so the final path is checked to be a
    // directory.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure("failed to create directory", path, errno);
    if (!S_ISDIR(st.st_mode)) return failure("failed to create directory", path, ENOTDIR);
    return {};
}

}  // namespace orlavinth::platform::files

#include "downloads/tar_bz2.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/fd_write.hpp"
#include "base/os_error.hpp"
#include "base/process.hpp"
#include "base/utf8_text.hpp"
#include "downloads/archive_entry_path.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;
using process::UniqueFd;

constexpr std::size_t k_read_block = 1 << 20;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

class Failures {
public:
    explicit Failures(UnpackWording wording) : m_wording(wording) {}

    // The underlying error in the caller's wording.
    Error make(std::string underlying, std::string prefixed) const {
        Error error(std::move(underlying));
        if (m_wording == UnpackWording::plain) return error;
        return std::move(error).context(std::move(prefixed));
    }

private:
    UnpackWording m_wording;
};

std::string archive_text(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

// The entry's path as UTF-8; none when it is not valid UTF-8 in any form libarchive can give.
std::optional<std::string> entry_path(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry); utf8 != nullptr) return std::string(utf8);
    if (const char* raw = archive_entry_pathname(entry); raw != nullptr && is_valid_utf8(raw)) return std::string(raw);
    return std::nullopt;
}

std::optional<std::string> link_target(archive_entry* entry, ArchiveLinkKind& kind) {
    if (const char* hard = archive_entry_hardlink(entry); hard != nullptr) {
        kind = ArchiveLinkKind::hard;
        return std::string(hard);
    }
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        kind = ArchiveLinkKind::symbolic;
        const char* target = archive_entry_symlink(entry);
        return std::string(target != nullptr ? target : "");
    }
    return std::nullopt;
}

// Copies the entry's data to a new file at `out`; holes of sparse entries are kept as holes.
Result<void> write_entry_file(archive* a, archive_entry* entry, const fs::path& out, const Failures& failures) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failures.make(os_error_text(errno), fmt::format("Failed to create file {}", out.string()));
    UniqueFd file(fd);
    const auto write_failure = [&](std::string underlying) {
        return failures.make(std::move(underlying), fmt::format("Failed to write file {}", out.string()));
    };

    la_int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(a, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return write_failure(archive_text(a));
        if (offset != position && ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            return write_failure(os_error_text(errno));
        }
        if (Result<void> written = file_ops::write_all(file.get(), {static_cast<const char*>(block), size}); !written) {
            return write_failure(written.error().message());
        }
        position = offset + static_cast<la_int64_t>(size);
    }
    // A sparse entry may end in a hole.
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > position &&
        ::ftruncate(file.get(), static_cast<off_t>(archive_entry_size(entry))) != 0) {
        return write_failure(os_error_text(errno));
    }
    const int raw = file.release();
    if (::close(raw) != 0 && errno != EINTR) return write_failure(os_error_text(errno));
    return {};
}

Result<void> create_folder(const fs::path& folder, const std::string& prefixed, const Failures& failures) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return failures.make(os_error_text(ec), prefixed);
    return {};
}

Result<void> unpack_entry(archive* a, archive_entry* entry, const fs::path& destination, const Failures& failures) {
    const std::optional<std::string> path = entry_path(entry);
    if (!path) return failures.make("the entry's path is not valid UTF-8", "Failed to get entry path");

    const PlacedEntry placed = place_archive_entry(*path);
    const std::string refusal = fmt::format("Refusing archive entry {} outside the destination", *path);
    if (placed.placement == EntryPlacement::unsafe) return Error(refusal);
    if (placed.placement == EntryPlacement::top_level) return {};
    ArchiveLinkKind kind = ArchiveLinkKind::symbolic;
    if (const std::optional<std::string> target = link_target(entry, kind)) {
        if (link_escapes(placed, *target, kind)) return Error(refusal);
    }

    const fs::path out = destination / placed.relative;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
        return create_folder(out, fmt::format("Failed to create dir {}", out.string()), failures);
    }
    // Links, devices and anything else become plain files with the entry's data (none for links).
    const fs::path parent = out.parent_path();
    if (Result<void> made =
            create_folder(parent, fmt::format("Failed to create parent dir {}", parent.string()), failures);
        !made) {
        return made;
    }
    return write_entry_file(a, entry, out, failures);
}

}  // namespace

Result<void> unpack_tar_bz2(const fs::path& archive_path, const fs::path& destination, UnpackWording wording) {
    const Failures failures(wording);
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failures.make(os_error_text(errno), fmt::format("Failed to open temp file {}", archive_path.string()));
    }
    const UniqueFd file(fd);

    ArchiveReader reader(archive_read_new());
    if (!reader || archive_read_support_filter_bzip2(reader.get()) < ARCHIVE_WARN ||
        archive_read_support_format_tar(reader.get()) < ARCHIVE_WARN) {
        return failures.make(reader ? archive_text(reader.get()) : "out of memory", "Failed to read tar entries");
    }
    // Opening already reads the first block, so data that is not an archive fails here, at the first entry.
    if (archive_read_open_fd(reader.get(), file.get(), k_read_block) != ARCHIVE_OK) {
        return failures.make(archive_text(reader.get()), "Failed to read tar entry");
    }

    bool first = true;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (first && (rc == ARCHIVE_OK || rc == ARCHIVE_WARN || rc == ARCHIVE_EOF) &&
            archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_BZIP2) {
            // Only bzip2 is decoded; a plain tar would otherwise pass through the "none" filter.
            return failures.make("the archive is not bzip2-compressed", "Failed to read tar entry");
        }
        first = false;
        if (rc == ARCHIVE_EOF) return {};
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            return failures.make(archive_text(reader.get()), "Failed to read tar entry");
        }
        if (Result<void> done = unpack_entry(reader.get(), entry, destination, failures); !done) return done;
    }
}

}  // namespace orlavinth::downloads

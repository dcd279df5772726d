/*
 * Streams a gzip-compressed tar archive entry by entry into a destination folder. Each entry's
 * path and type are checked before anything is written for it, and the first one refused ends the
 * whole run. One byte budget is handed from file to file, so the limit applies to the sum of the
 * unpacked data and not to each file.
 */
#include "updates/release_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/fd_write.hpp"
#include "base/os_error.hpp"
#include "base/unique_fd.hpp"
#include "downloads/archive_entry_path.hpp"

namespace orlavinth::updates {
namespace {

namespace fs = std::filesystem;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive may have no message to give, and building a string from a null pointer is undefined.
std::string archive_text(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

Error damaged(archive* a) {
    return Error(archive_text(a)).context("The update archive is damaged or incomplete");
}

// Writes the data of the entry whose header was just read; the reader must still stand on it.
// `budget` is what remains for the whole archive and shrinks with each block.
Result<void> write_file(archive* a, archive_entry* entry, const fs::path& out, std::uint64_t& budget) {
    // Any execute bit makes the file 0755, otherwise it is 0644: 0700 becomes 0755 and 0640
    // becomes 0644. Other bits, such as set-user-id, are not carried over.
    const mode_t mode = (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
    const int raw = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (raw < 0) return Error(os_error_text(errno)).context(fmt::format("Failed to create {}", out.string()));
    process::UniqueFd file(raw);
    // O_CREAT leaves the mode of a file an earlier entry made, and the umask applies: set it outright.
    if (::fchmod(file.get(), mode) != 0)
        return Error(os_error_text(errno)).context(fmt::format("Failed to create {}", out.string()));
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(a, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return damaged(a);
        // Compared before subtracting, because the unsigned budget would wrap around. With 100
        // bytes left, a block of 60 leaves 40 and a second block of 60 is refused.
        if (size > budget) return Error("The update archive unpacks to more than its limit");
        budget -= size;
        // Blocks come with their own offset, and a sparse file skips ranges; seeking leaves those
        // as holes that read as zeros.
        if (::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return Error(os_error_text(errno)).context(fmt::format("Failed to write {}", out.string()));
        if (auto w = file_ops::write_all(file.get(), {static_cast<const char*>(block), size}); !w)
            return std::move(w).error().context(fmt::format("Failed to write {}", out.string()));
    }
    // Closed by hand because close can report a write error that a destructor could not return.
    // Releasing the descriptor first prevents a second close; on Linux it is gone even after
    // EINTR.
    if (::close(file.release()) != 0 && errno != EINTR)
        return Error(os_error_text(errno)).context(fmt::format("Failed to write {}", out.string()));
    return {};
}

// A folder that already exists counts as success, so entries may share parents and come in any
// order.
Result<void> make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error(os_error_text(ec)).context(fmt::format("Failed to create {}", folder.string()));
    return {};
}

}  // namespace

Result<void> unpack_release(const fs::path& archive_path, const fs::path& destination, std::uint64_t max_bytes) {
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    archive* a = reader.get();
    if (a == nullptr) return Error("out of memory");
    // Only gzip and tar are enabled, and this has to happen before the archive is opened.
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, archive_path.c_str(), 1 << 16) != ARCHIVE_OK) return damaged(a);

    std::uint64_t budget = max_bytes;
    // Serves twice: the compression is checked once, after the first header has been read, and a
    // flag still set after the loop means there were no entries.
    bool first = true;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return damaged(a);
        // Only a compressed archive tells a cut-off end from a complete one.
        if (first && archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP)
            return Error("The update archive is not a gzip-compressed tar archive");
        first = false;

        const char* name = archive_entry_pathname(entry);
        const std::string path = name != nullptr ? name : "";
        const downloads::PlacedEntry placed = downloads::place_archive_entry(path);
        if (placed.placement == downloads::EntryPlacement::unsafe)
            return Error(fmt::format("Refusing the update: its entry {} reaches outside the installation", path));
        const mode_t type = archive_entry_filetype(entry);
        // Hard links need their own test, since such an entry can carry the type of a regular
        // file.
        if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR))
            return Error(fmt::format("Refusing the update: its entry {} is not a plain file or folder", path));
        // Skipped only after the type check, so a link in this place is refused as well.
        if (placed.placement == downloads::EntryPlacement::top_level) continue;

        const fs::path out = destination / placed.relative;
        if (type == AE_IFDIR) {
            ORL_TRY(make_folder(out));
            continue;
        }
        // An archive may list a file before its folder, or never list the folder.
        ORL_TRY(make_folder(out.parent_path()));
        ORL_TRY(write_file(a, entry, out, budget));
    }
    if (first) return Error("The update archive is empty");
    return {};
}

}  // namespace orlavinth::updates

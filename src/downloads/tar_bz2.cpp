/*
 * Unpacks a tar from the first bzip2 stream of a file. libarchive pulls decoded blocks from
 * FirstBzip2Stream through a callback, while unpack_tar_bz2() walks the headers and gives each
 * entry to unpack_entry(), which checks its path and link target before it writes a folder or a
 * file. One Budget spans the whole run: admit() judges a file as it grows, and add() counts it
 * once it is written. Failures puts system and archive errors into the caller's wording; refused
 * paths and exceeded limits keep their own text in both wordings.
 */
#include "downloads/tar_bz2.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// What the archive has written so far against its limits.
class Budget {
public:
    // Keeps a reference to the limits, which must outlive the Budget.
    Budget(const UnpackLimits& limits, fs::path destination)
        : m_limits(limits), m_destination(std::move(destination)) {}

    // Whether the file `out` may grow to `extent` bytes, on top of what the earlier files wrote.
    Result<void> admit(const fs::path& out, std::uint64_t extent) {
        // The min() keeps the subtraction from wrapping once more than the cap is written. With a
        // cap of 100 and 70 written, an extent of 30 passes and 31 is refused; with 120 written,
        // the room is 0.
        if (extent > m_limits.max_total_bytes - std::min(m_written, m_limits.max_total_bytes)) {
            return Error(
                fmt::format("Refusing the archive: it unpacks to more than {} bytes", m_limits.max_total_bytes));
        }
        // The figure stays as first learnt, so the bytes written since are subtracted below;
        // asking again would count them twice.
        if (!m_free_space) {
            Result<std::uint64_t> space = m_limits.free_space(m_destination);
            if (!space) return std::move(space).error().context("Failed to learn the free disk space");
            m_free_space = *space;
        }
        const std::uint64_t used = m_written + m_limits.free_space_reserve;
        const std::uint64_t left = *m_free_space > used ? *m_free_space - used : 0;
        if (extent > left) {
            return Error(
                fmt::format("Not enough free disk space to unpack the archive: {} needs {} bytes, {} are available",
                            out.string(), extent, left));
        }
        return {};
    }
    // Called after a file is finished. Until then admit() gets the file's whole extent each time,
    // so adding block by block would count its bytes twice.
    void add(std::uint64_t written) { m_written += written; }

private:
    const UnpackLimits& m_limits;
    fs::path m_destination;
    std::uint64_t m_written = 0;
    std::optional<std::uint64_t> m_free_space;
};

// Decodes the archive's first bzip2 stream and hands libarchive the tar inside. Whatever follows that stream is
// never read: libarchive's own bzip2 layer would go on into a next stream and take its entries too.
class FirstBzip2Stream {
public:
    // Borrows the descriptor, which must stay open for as long as libarchive may ask for data.
    explicit FirstBzip2Stream(int fd) : m_fd(fd), m_in(k_read_block), m_out(k_read_block) {}
    ~FirstBzip2Stream() {
        if (m_started) BZ2_bzDecompressEnd(&m_stream);
    }
    // A copy's m_stream would point into the other object's buffers, and both destructors would
    // release the same decoder.
    FirstBzip2Stream(const FirstBzip2Stream&) = delete;
    FirstBzip2Stream& operator=(const FirstBzip2Stream&) = delete;

    // libarchive's read callback.
    static la_ssize_t read(archive* a, void* self, const void** buffer) {
        return static_cast<FirstBzip2Stream*>(self)->next(a, buffer);
    }

private:
    // Leaves the text on the archive, where archive_text() finds it after the libarchive call has
    // failed. It goes through "%s" so that a percent sign in it is not taken for a format.
    la_ssize_t fail(archive* a, int code, const std::string& text) {
        archive_set_error(a, code, "%s", text.c_str());
        return ARCHIVE_FATAL;
    }

    // Gives libarchive the next decoded block. A return of 0 means the end of the data to
    // libarchive, so the loop runs until at least one byte is decoded, the stream ends or an error
    // stops it.
    la_ssize_t next(archive* a, const void** buffer) {
        if (!m_started) {
            if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK) return fail(a, ENOMEM, "out of memory");
            m_started = true;
        }
        if (m_ended) return 0;
        m_stream.next_out = m_out.data();
        m_stream.avail_out = static_cast<unsigned>(m_out.size());
        while (m_stream.avail_out == m_out.size()) {
            // New input is read only when the decoder has used up the last block: one input block
            // can decode to more than m_out holds, and its rest serves the next call.
            if (m_stream.avail_in == 0 && !m_input_done) {
                ssize_t n = 0;
                do {
                    n = ::read(m_fd, m_in.data(), m_in.size());
                } while (n < 0 && errno == EINTR);
                if (n < 0) return fail(a, errno, os_error_text(errno));
                m_input_done = n == 0;
                m_stream.next_in = m_in.data();
                m_stream.avail_in = static_cast<unsigned>(n);
            }
            const int rc = BZ2_bzDecompress(&m_stream);
            if (rc == BZ_STREAM_END) {
                // Input left in m_in after this point belongs to whatever follows the stream and
                // is dropped; later calls return 0.
                m_ended = true;
                break;
            }
            if (rc == BZ_DATA_ERROR_MAGIC) return fail(a, EILSEQ, "the archive is not bzip2-compressed");
            if (rc == BZ_MEM_ERROR) return fail(a, ENOMEM, "out of memory");
            if (rc != BZ_OK) return fail(a, EILSEQ, "the bzip2 data is damaged");
            // With no input left, nothing decoded and no end mark, the decoder would return BZ_OK
            // forever, so a cut-off file has to be caught here to end the loop.
            if (m_input_done && m_stream.avail_in == 0 && m_stream.avail_out == m_out.size()) {
                return fail(a, EILSEQ, "the bzip2 data ends before its stream does");
            }
        }
        *buffer = m_out.data();
        return static_cast<la_ssize_t>(m_out.size() - m_stream.avail_out);
    }

    int m_fd;
    std::vector<char> m_in;
    std::vector<char> m_out;
    bz_stream m_stream{};
    bool m_started = false;
    bool m_input_done = false;
    bool m_ended = false;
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

// Sets `kind` only when it returns a target. Hard links are asked for first because libarchive
// marks them by their target, not by a file type. A symbolic link without a target gives an empty
// string, so it is still checked as a link.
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
Result<void> write_entry_file(archive* a, archive_entry* entry, const fs::path& out, const Failures& failures,
                              Budget& budget) {
    // An unset or negative size counts as 0. This first check refuses a file that declares too
    // much before it is created; the blocks are checked again as they arrive.
    const la_int64_t declared =
        archive_entry_size_is_set(entry) != 0 ? std::max<la_int64_t>(archive_entry_size(entry), 0) : 0;
    ORL_TRY(budget.admit(out, static_cast<std::uint64_t>(declared)));
    // A path that occurs twice ends up with the later entry's data, though the budget counts both.
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failures.make(os_error_text(errno), fmt::format("Failed to create file {}", out.string()));
    UniqueFd file(fd);
    const auto write_failure = [&](std::string underlying) {
        return failures.make(std::move(underlying), fmt::format("Failed to write file {}", out.string()));
    };

    // Where the file offset stands. Blocks of 4096 bytes at offsets 0 and 8192 leave it at 4096
    // after the first, so the second seeks ahead and bytes 4096 to 8191 become a hole.
    la_int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(a, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return write_failure(archive_text(a));
        // Checked against the data itself too: a sparse entry's blocks may lie beyond its declared size.
        if (offset < 0) return write_failure("a data block before the start of the file");
        ORL_TRY(budget.admit(out, static_cast<std::uint64_t>(offset) + size));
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
    // A file that declares 10000 bytes and has its last data end at 6000 counts as 10000, because
    // ftruncate() has extended it to that size.
    budget.add(static_cast<std::uint64_t>(std::max(position, declared)));
    // Released first so that the UniqueFd does not close the number again. close() may be the
    // first call to report a failed write; EINTR is accepted without a retry, since the descriptor
    // may already be gone and its number reused.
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

Result<void> unpack_entry(archive* a, archive_entry* entry, const fs::path& destination, const Failures& failures,
                          Budget& budget) {
    const std::optional<std::string> path = entry_path(entry);
    if (!path) return failures.make("the entry's path is not valid UTF-8", "Failed to get entry path");

    const PlacedEntry placed = place_archive_entry(*path);
    const std::string refusal = fmt::format("Refusing archive entry {} outside the destination", *path);
    if (placed.placement == EntryPlacement::unsafe) return Error(refusal);
    // Nothing is written for such an entry; the next header read skips any data it has.
    if (placed.placement == EntryPlacement::top_level) return {};
    ArchiveLinkKind kind = ArchiveLinkKind::symbolic;
    if (const std::optional<std::string> target = link_target(entry, kind)) {
        // No link is created in either case, yet a target that escapes ends the whole unpacking
        // instead of just this entry.
        if (link_escapes(placed, *target, kind)) return Error(refusal);
    }

    const fs::path out = destination / placed.relative;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
        return create_folder(out, fmt::format("Failed to create dir {}", out.string()), failures);
    }
    // Links, devices and anything else become plain files with the entry's data (none for links).
    const fs::path parent = out.parent_path();
    // An archive need not list a folder before the files in it.
    if (Result<void> made =
            create_folder(parent, fmt::format("Failed to create parent dir {}", parent.string()), failures);
        !made) {
        return made;
    }
    return write_entry_file(a, entry, out, failures, budget);
}

}  // namespace

Result<std::uint64_t> available_disk_space(const fs::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return Error(os_error_text(errno));
    // f_bavail counts units of f_frsize, not f_bsize: 1000 units of 4096 bytes give 4096000. The
    // cast comes first so that the product is computed in at least 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

Result<void> unpack_tar_bz2(const fs::path& archive_path, const fs::path& destination, UnpackWording wording,
                            const UnpackLimits& limits) {
    const Failures failures(wording);
    Budget budget(limits, destination);
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failures.make(os_error_text(errno), fmt::format("Failed to open temp file {}", archive_path.string()));
    }
    const UniqueFd file(fd);

    // The reader holds a pointer to the stream, and the stream reads the descriptor. Declared in
    // this order, they are destroyed from the reader back to the file.
    FirstBzip2Stream stream(file.get());
    ArchiveReader reader(archive_read_new());
    // No filter is enabled: the only decoding is ours, so a plain or gzip tar is refused, not passed through.
    if (!reader || archive_read_support_format_tar(reader.get()) < ARCHIVE_WARN) {
        return failures.make(reader ? archive_text(reader.get()) : "out of memory", "Failed to read tar entries");
    }
    // Opening already reads the first block, so data that is not an archive fails here, at the first entry.
    if (archive_read_open(reader.get(), &stream, nullptr, &FirstBzip2Stream::read, nullptr) != ARCHIVE_OK) {
        return failures.make(archive_text(reader.get()), "Failed to read tar entry");
    }

    // Reaching the end of the archive is the one successful way out. A header read with a warning
    // is still usable and is unpacked like the others.
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) return {};
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            return failures.make(archive_text(reader.get()), "Failed to read tar entry");
        }
        if (Result<void> done = unpack_entry(reader.get(), entry, destination, failures, budget); !done) return done;
    }
}

}  // namespace orlavinth::downloads

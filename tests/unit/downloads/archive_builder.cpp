/*
 * Builds archives in memory with libarchive and reads folders back as sorted text, so that tests
 * can compare an unpacked tree with a plain list. Both builders run the same sequence: choose
 * format and filter, open with a callback that appends to a string, write header and data, then
 * close. A failing libarchive call becomes an exception, and smart pointers free the handles on
 * the way out.
 */
#include "archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace orlavinth::test {
namespace {

// Lets unique_ptr free the writer also when check throws halfway through.
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The write callback for libarchive. The client pointer is the output string given at open, and
// the returned length tells the library that all bytes were taken.
la_ssize_t append(archive*, void* client, const void* buffer, std::size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// Warnings pass: libarchive's codes are negative and grow worse downwards, so only those below
// ARCHIVE_WARN throw.
void check(archive* a, int rc) {
    if (rc < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
}

}  // namespace

std::string make_tar(const std::vector<TarEntry>& entries, Compression compression) {
    // Declared before the writer so that it is destroyed after it: freeing a writer that is still
    // open can call append once more.
    std::string out;
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    archive* a = writer.get();
    check(a, archive_write_set_format_pax_restricted(a));
    if (compression == Compression::bzip2) check(a, archive_write_add_filter_bzip2(a));
    if (compression == Compression::gzip) check(a, archive_write_add_filter_gzip(a));
    // A last block size of 1 means no padding, so the result is no longer than its content needs.
    check(a, archive_write_set_bytes_in_last_block(a, 1));
    check(a, archive_write_open(a, &out, nullptr, append, nullptr));
    for (const TarEntry& e : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        switch (e.type) {
            case TarEntry::Type::file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // The header records the size, so it has to be known before the header is written.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
                break;
            case TarEntry::Type::directory:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                archive_entry_set_perm(entry.get(), 0755);
                break;
            case TarEntry::Type::symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), e.target.c_str());
                break;
            case TarEntry::Type::hardlink:
                // A hard link is a regular entry with a link target. No size is set, as the
                // content belongs to the target.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), e.target.c_str());
                break;
        }
        // Comes after the switch so that it overrides the permissions set there.
        if (e.mode != 0) archive_entry_set_perm(entry.get(), e.mode);
        check(a, archive_write_header(a, entry.get()));
        if (!e.data.empty()) {
            // Returns a byte count, or a negative value on failure, so it does not go through
            // check.
            if (archive_write_data(a, e.data.data(), e.data.size()) < 0)
                throw std::runtime_error(archive_error_string(a));
        }
    }
    // Writes the end of the archive and flushes the compressor; until then the string is
    // incomplete. Closing here, not in the deleter, lets an error be seen.
    check(a, archive_write_close(a));
    return out;
}

std::string bzip2_stream(const std::string& bytes) {
    std::string out;
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    archive* a = writer.get();
    // The raw format stores just the data of a single entry, so the path set below does not appear
    // in the output.
    check(a, archive_write_set_format_raw(a));
    check(a, archive_write_add_filter_bzip2(a));
    check(a, archive_write_set_bytes_in_last_block(a, 1));
    check(a, archive_write_open(a, &out, nullptr, append, nullptr));
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    check(a, archive_write_header(a, entry.get()));
    if (!bytes.empty() && archive_write_data(a, bytes.data(), bytes.size()) < 0)
        throw std::runtime_error(archive_error_string(a));
    check(a, archive_write_close(a));
    return out;
}

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed;
    for (char& c : out) {
        state = state * 1664525U + 1013904223U;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        // The unsigned state wraps at 32 bits by definition.
        c = static_cast<char>(state >> 24);
    }
    return out;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    // Earlier content is replaced.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> list_tree(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code instead of exceptions, a missing folder gives an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = std::filesystem::relative(it->path(), folder).string();
        // Tested first because is_directory follows links and would list a link to a folder as a
        // folder.
        if (it->is_symlink()) {
            out.push_back(relative + " -> link");
        } else if (it->is_directory()) {
            out.push_back(relative + "/");
        } else {
            out.push_back(relative + "=" + read_bytes(it->path()));
        }
    }
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orlavinth::test

// Writing files: whole files from bytes or text, files opened for writing through a resource, truncation.
#include <mutex>

#include "base/base64.hpp"
#include "platform/file_access.hpp"
#include "platform/plugins/fs_call.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {
namespace {

// A file opened by `create`. One write at a time.
class WritableFile final : public Resource {
public:
    // Takes over the open file, which then lives as long as the resource.
    explicit WritableFile(files::OpenFile file) : m_file(std::move(file)) {}

    // The lock spans the whole write, so the bytes of two calls on one resource cannot mix.
    Result<void> write(std::string_view bytes) {
        const std::lock_guard lock(m_mutex);
        return m_file.write_all(bytes);
    }
    // Shares the lock with write, so the length does not change halfway through a write.
    Result<void> set_length(std::uint64_t length) {
        const std::lock_guard lock(m_mutex);
        return m_file.set_length(length);
    }

private:
    std::mutex m_mutex;
    files::OpenFile m_file;  // guarded by m_mutex
};

// Opens, writes and closes in one call. Without options the file is created if missing and its old
// content replaced.
Result<void> write_whole(const fs::path& path, const WriteFileOptions& options, std::string_view data) {
    const bool append = options.append.value_or(false);
    // Appending and truncating exclude each other: append = true keeps the old content, and
    // anything else empties the file on opening.
    const files::OpenFlags flags{.write = true,
                                 .append = append,
                                 .create = options.create.value_or(true),
                                 .create_new = options.create_new.value_or(false),
                                 .truncate = !append};
    auto file = ORL_TRY(files::OpenFile::open(path, flags, options.mode));
    return file.write_all(data);
}

}  // namespace

// Missing options become a default WriteFileOptions, so write_whole applies its own defaults.
Result<void> fs_write_file(const Call& /*call*/, const FileBytes& data, std::optional<WriteFileOptions> options,
                           const fs::path& path) {
    return write_whole(path, options.value_or(WriteFileOptions{}), data.bytes);
}

Result<void> fs_write_text_file(const Call& /*call*/, const std::string& data, std::optional<WriteFileOptions> options,
                                const fs::path& path) {
    return write_whole(path, options.value_or(WriteFileOptions{}), data);
}

// An existing file is emptied at once, before the first write. The returned id is registered for
// the calling window, and fs_write and fs_ftruncate look it up with that window.
Result<ResourceId> fs_create(const Call& call, std::optional<BaseDirOptions> /*options*/, const fs::path& path) {
    auto file = ORL_TRY(files::OpenFile::open(path, {.write = true, .create = true, .truncate = true}));
    return resource_table(call.app)->add(call.window, std::make_shared<WritableFile>(std::move(file)));
}

Result<std::size_t> fs_write(const Call& call, ResourceId rid, const FileBytes& data) {
    auto file = ORL_TRY(resource_table(call.app)->get<WritableFile>(call.window, rid));
    // write_all either takes everything or fails, so the count returned is the full size of the
    // data.
    ORL_TRY(file->write(data.bytes));
    return data.bytes.size();
}

Result<void> fs_truncate(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/, const fs::path& path,
                         std::optional<std::uint64_t> length) {
    // Opened without the create flag, so truncating does not ask for a missing file to be made.
    auto file = ORL_TRY(files::OpenFile::open(path, {.write = true}));
    // No length means 0, which empties the file.
    return file.set_length(length.value_or(0));
}

// Like fs_truncate, but on a file that fs_create left open; no length again means 0.
Result<void> fs_ftruncate(const Call& call, ResourceId rid, std::optional<std::uint64_t> length) {
    auto file = ORL_TRY(resource_table(call.app)->get<WritableFile>(call.window, rid));
    return file->set_length(length.value_or(0));
}

}  // namespace orlavinth::platform::plugins

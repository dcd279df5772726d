// Files and folders as entries: existence, status, listing, making, removing, renaming and copying.
#include <system_error>

#include <fmt/core.h>

#include "base/utf8_text.hpp"
#include "platform/file_access.hpp"
#include "platform/plugins/fs_call.hpp"

namespace orlavinth::platform::plugins {
namespace {

// The path's native bytes need not be valid UTF-8, so they are converted before they go into the
// message. For "failed to rename" and /tmp/a the text begins "failed to rename at path: /tmp/a
// with error: ".
Error failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
    return Error(fmt::format("{} at path: {} with error: {}", what, lossy_utf8(path.native()),
                             files::os_error_text(ec.value())));
}

// A time that is not known is answered as null, which keeps it distinct from 0, a real time.
Json time_json(const std::optional<std::int64_t>& ms) {
    return ms ? Json(*ms) : Json(nullptr);
}

// `fileAttributes` is null for every entry; the other values come from the status.
Json file_info(const files::FileStatus& s) {
    return Json{{"isFile", s.is_file},
                {"isDirectory", s.is_directory},
                {"isSymlink", s.is_symlink},
                {"size", s.size},
                {"mtime", time_json(s.mtime_ms)},
                {"atime", time_json(s.atime_ms)},
                {"birthtime", time_json(s.birthtime_ms)},
                {"readonly", s.readonly},
                {"fileAttributes", nullptr},
                {"dev", s.dev},
                {"ino", s.ino},
                {"mode", s.mode},
                {"nlink", s.nlink},
                {"uid", s.uid},
                {"gid", s.gid},
                {"rdev", s.rdev},
                {"blksize", s.blksize},
                {"blocks", s.blocks}};
}

// The listing is all or nothing: an error part way through discards the entries gathered so far.
// The error_code overloads turn file-system failures into results instead of exceptions.
Result<Json> list_directory(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return failure("failed to read directory", path, ec);
    Json entries = Json::array();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // The entry itself, not what a link points to.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec) return failure("failed to read directory", path, ec);
        // A link to a folder has isSymlink true and isDirectory false, and an entry of another
        // kind, such as a socket, has all three false.
        entries.push_back({{"name", lossy_utf8(it->path().filename().native())},
                           {"isDirectory", type == fs::file_type::directory},
                           {"isFile", type == fs::file_type::regular},
                           {"isSymlink", type == fs::file_type::symlink}});
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if
    // finished. This check is what tells a broken listing from a complete one.
    if (ec) return failure("failed to read directory", path, ec);
    return entries;
}

Result<void> remove_entry(const fs::path& path, bool recursive) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return failure("failed to remove", path, ec);
    // A link is removed itself, never what it points to.
    if (status.type() == fs::file_type::directory && recursive)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    // Covers both branches. Without `recursive`, a directory that still has entries fails here,
    // because fs::remove deletes a directory only when it is empty.
    if (ec) return failure("failed to remove", path, ec);
    return {};
}

}  // namespace

Result<bool> fs_exists(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/, const fs::path& path) {
    std::error_code ec;
    // Links are followed, so a link whose target is gone answers false. A failed lookup, for
    // instance in a folder that may not be searched, also answers false rather than an error.
    return fs::exists(path, ec) && !ec;
}

Result<Json> fs_stat(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/, const fs::path& path) {
    // Follows links, so the answer describes the target, whereas fs_read_dir describes the link
    // itself.
    auto status = ORL_TRY(files::status(path, files::FollowLinks::yes));
    return file_info(status);
}

Result<Json> fs_read_dir(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/, const fs::path& path) {
    return list_directory(path);
}

Result<void> fs_mkdir(const Call& /*call*/, std::optional<MkdirOptions> options, const fs::path& path) {
    const MkdirOptions given = options.value_or(MkdirOptions{});
    // Missing options and a missing `recursive` both come out as Recursive::no.
    const auto recursive = given.recursive.value_or(false) ? files::Recursive::yes : files::Recursive::no;
    return files::make_directory(path, recursive, given.mode);
}

Result<void> fs_remove(const Call& /*call*/, std::optional<RemoveOptions> options, const fs::path& path) {
    return remove_entry(path, options.value_or(RemoveOptions{}).recursive.value_or(false));
}

Result<void> fs_rename(const Call& /*call*/, std::optional<RenameOptions> /*options*/, const fs::path& from,
                       const fs::path& to) {
    std::error_code ec;
    // An existing file at `to` is replaced. Nothing is copied, so a move to another file system
    // fails; the message then names `from`, not `to`.
    fs::rename(from, to, ec);
    if (ec) return failure("failed to rename", from, ec);
    return {};
}

Result<void> fs_copy_file(const Call& /*call*/, std::optional<CopyFileOptions> /*options*/, const fs::path& from,
                          const fs::path& to) {
    std::error_code ec;
    // Without overwrite_existing, a file already at `to` would make the copy fail. copy_file
    // handles regular files, so a directory as `from` is answered with an error.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return failure("failed to copy", from, ec);
    return {};
}

}  // namespace orlavinth::platform::plugins

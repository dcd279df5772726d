// Files and folders as entries: existence, status, listing, making, removing, renaming and copying.
#include <system_error>

#include <fmt/core.h>

#include "base/utf8_text.hpp"
#include "platform/file_access.hpp"
#include "platform/plugins/fs_call.hpp"

namespace orlavinth::platform::plugins {
namespace {

Error failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
    return Error(fmt::format("{} at path: {} with error: {}", what, lossy_utf8(path.native()),
                             files::os_error_text(ec.value())));
}

Json time_json(const std::optional<std::int64_t>& ms) {
    return ms ? Json(*ms) : Json(nullptr);
}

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

Result<Json> list_directory(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return failure("failed to read directory", path, ec);
    Json entries = Json::array();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // The entry itself, not what a link points to.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec) return failure("failed to read directory", path, ec);
        entries.push_back({{"name", lossy_utf8(it->path().filename().native())},
                           {"isDirectory", type == fs::file_type::directory},
                           {"isFile", type == fs::file_type::regular},
                           {"isSymlink", type == fs::file_type::symlink}});
    }
    if (ec) return failure("failed to read directory", path, ec);
    return entries;
}

Result<Json> remove_entry(const fs::path& path, bool recursive) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return failure("failed to remove", path, ec);
    // A link is removed itself, never what it points to.
    if (status.type() == fs::file_type::directory && recursive)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    if (ec) return failure("failed to remove", path, ec);
    return Json(nullptr);
}

}  // namespace

void fs_exists(const FsCall& call, Invocation& inv) {
    auto options = read_options<BaseDirOptions>(inv, "exists");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "exists", "path", options->base_dir);
    if (refuse(inv, path)) return;
    reply_later(inv, [path = std::move(*path)]() -> Result<Json> {
        std::error_code ec;
        return Json(fs::exists(path, ec) && !ec);
    });
}

void fs_stat(const FsCall& call, Invocation& inv) {
    auto options = read_options<BaseDirOptions>(inv, "stat");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "stat", "path", options->base_dir);
    if (refuse(inv, path)) return;
    reply_later(inv, [path = std::move(*path)]() -> Result<Json> {
        auto status = ORL_TRY(files::status(path, files::FollowLinks::yes));
        return file_info(status);
    });
}

void fs_read_dir(const FsCall& call, Invocation& inv) {
    auto options = read_options<BaseDirOptions>(inv, "read_dir");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "read_dir", "path", options->base_dir);
    if (refuse(inv, path)) return;
    reply_later(inv, [path = std::move(*path)] { return list_directory(path); });
}

void fs_mkdir(const FsCall& call, Invocation& inv) {
    auto options = read_options<MkdirOptions>(inv, "mkdir");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "mkdir", "path", options->base_dir);
    if (refuse(inv, path)) return;
    const auto recursive = options->recursive.value_or(false) ? files::Recursive::yes : files::Recursive::no;
    reply_later(inv, [path = std::move(*path), recursive, mode = options->mode]() -> Result<Json> {
        if (auto made = files::make_directory(path, recursive, mode); !made) return std::move(made).error();
        return Json(nullptr);
    });
}

void fs_remove(const FsCall& call, Invocation& inv) {
    auto options = read_options<RemoveOptions>(inv, "remove");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "remove", "path", options->base_dir);
    if (refuse(inv, path)) return;
    reply_later(inv, [path = std::move(*path), recursive = options->recursive.value_or(false)] {
        return remove_entry(path, recursive);
    });
}

void fs_rename(const FsCall& call, Invocation& inv) {
    auto options = read_options<RenameOptions>(inv, "rename");
    if (refuse(inv, options)) return;
    auto from = read_path(call, inv, "rename", "oldPath", options->old_path_base_dir);
    if (refuse(inv, from)) return;
    auto to = read_path(call, inv, "rename", "newPath", options->new_path_base_dir);
    if (refuse(inv, to)) return;
    reply_later(inv, [from = std::move(*from), to = std::move(*to)]() -> Result<Json> {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) return failure("failed to rename", from, ec);
        return Json(nullptr);
    });
}

void fs_copy_file(const FsCall& call, Invocation& inv) {
    auto options = read_options<CopyFileOptions>(inv, "copy_file");
    if (refuse(inv, options)) return;
    auto from = read_path(call, inv, "copy_file", "fromPath", options->from_path_base_dir);
    if (refuse(inv, from)) return;
    auto to = read_path(call, inv, "copy_file", "toPath", options->to_path_base_dir);
    if (refuse(inv, to)) return;
    reply_later(inv, [from = std::move(*from), to = std::move(*to)]() -> Result<Json> {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return failure("failed to copy", from, ec);
        return Json(nullptr);
    });
}

}  // namespace orlavinth::platform::plugins

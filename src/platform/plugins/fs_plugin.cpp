/*
 * Builds the command table that connects the front end's file calls to their handlers, together
 * with the permission sets that unlock them. Each entry describes its arguments in the order its
 * handler takes them. Commands that name a file get a path argument tied to the shared context and
 * to a base-directory field of their options; commands that continue with an open file take a
 * resource id instead. Reading, listing, existence checks and mkdir are allowed by default, while
 * the other changes to files need a permission.
 */
#include "platform/plugins/fs_plugin.hpp"

#include <memory>

#include "platform/plugin_commands.hpp"
#include "platform/plugins/fs_call.hpp"

namespace orlavinth::platform::plugins {
namespace {

using Context = std::shared_ptr<const FsContext>;

// Describes a path argument by its key in the call and by the options field that holds its base
// directory. The field is a parameter because rename and copy_file have two paths, each with a
// base directory of its own.
template <typename Options>
PathArg<Options> path(std::string_view key, std::optional<std::uint16_t> Options::*base_dir, const Context& c) {
    return {key, base_dir, c};
}

// A command of one path, resolved with the base directory of its `options`.
template <typename Options, typename Handler>
CommandEntry on_path(std::string name, const Context& c, Handler handler) {
    // The options are listed before the path, as in the other entries with a path, and the
    // handler's parameters follow the same order: the call, the options, the path.
    return command(std::move(name), Kind::async)
        .args(optional<Options>("options"), path("path", &Options::base_dir, c))
        .run(handler);
}

}  // namespace

// A new writing command must also be named in the "allow-app-write" set if that set is to cover
// it. "write" and "ftruncate" stand there beside "create" because they work on the resource id
// that "create" returns.
Plugin fs_plugin(FsContext context) {
    // One read-only context is shared by the path arguments, so the commands resolve and check
    // paths with the same functions.
    const Context c = std::make_shared<const FsContext>(std::move(context));
    return plugin(
        "fs",
        {
            on_path<BaseDirOptions>("read_file", c, fs_read_file).allowed_by_default(),
            on_path<BaseDirOptions>("read_text_file", c, fs_read_text_file).allowed_by_default(),
            on_path<BaseDirOptions>("read_text_file_lines", c, fs_read_text_file_lines).allowed_by_default(),
            command("read_text_file_lines_next", Kind::async)
                .args(required<ResourceId>("rid"))
                .run(fs_read_text_file_lines_next)
                .allowed_by_default(),
            command("write_file", Kind::async)
                .args(required<FileBytes>("data"), optional<WriteFileOptions>("options"),
                      path("path", &WriteFileOptions::base_dir, c))
                .run(fs_write_file),
            command("write_text_file", Kind::async)
                .args(required<std::string>("data"), optional<WriteFileOptions>("options"),
                      path("path", &WriteFileOptions::base_dir, c))
                .run(fs_write_text_file),
            on_path<BaseDirOptions>("create", c, fs_create),
            command("write", Kind::async).args(required<ResourceId>("rid"), required<FileBytes>("data")).run(fs_write),
            command("truncate", Kind::async)
                .args(optional<BaseDirOptions>("options"), path("path", &BaseDirOptions::base_dir, c),
                      optional<std::uint64_t>("len"))
                .run(fs_truncate),
            command("ftruncate", Kind::async)
                .args(required<ResourceId>("rid"), optional<std::uint64_t>("len"))
                .run(fs_ftruncate),
            on_path<BaseDirOptions>("exists", c, fs_exists).allowed_by_default(),
            on_path<BaseDirOptions>("stat", c, fs_stat),
            on_path<BaseDirOptions>("read_dir", c, fs_read_dir).allowed_by_default(),
            on_path<MkdirOptions>("mkdir", c, fs_mkdir).allowed_by_default(),
            on_path<RemoveOptions>("remove", c, fs_remove),
            command("rename", Kind::async)
                .args(optional<RenameOptions>("options"), path("oldPath", &RenameOptions::old_path_base_dir, c),
                      path("newPath", &RenameOptions::new_path_base_dir, c))
                .run(fs_rename),
            command("copy_file", Kind::async)
                .args(optional<CopyFileOptions>("options"), path("fromPath", &CopyFileOptions::from_path_base_dir, c),
                      path("toPath", &CopyFileOptions::to_path_base_dir, c))
                .run(fs_copy_file),
        },
        PluginArgs::as_sent,
        {
            .default_markers = {"scope-app-index", "scope-app-recursive"},
            .sets =
                {
                    // Writing within the application's own folders.
                    {"allow-app-write",
                     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                      "write_file", "write_text_file"},
                     {{"$APPCONFIG"},
                      {"$APPCONFIG/*"},
                      {"$APPDATA"},
                      {"$APPDATA/*"},
                      {"$APPLOCALDATA"},
                      {"$APPLOCALDATA/*"},
                      {"$APPCACHE"},
                      {"$APPCACHE/*"},
                      {"$APPLOG"},
                      {"$APPLOG/*"}}},
                    // The paths the capability names, without commands of its own.
                    {"scope", {}, {}},
                },
        });
}

}  // namespace orlavinth::platform::plugins

// What the file-system plug-in's commands share: their option records, argument readers and handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/json_read.hpp"
#include "platform/args.hpp"
#include "platform/command.hpp"
#include "platform/plugins/fs_paths.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {

using commands::Call;

// For commands that need no option beyond the base directory. PathArg has already applied it when
// the handler runs, so the handler's path is not to be resolved a second time.
struct BaseDirOptions {
    std::optional<std::uint16_t> base_dir;
};
// The flags are optional rather than plain bools, so a handler can tell one that was left out from
// an explicit false.
struct WriteFileOptions {
    std::optional<bool> append;
    std::optional<bool> create;
    std::optional<bool> create_new;
    std::optional<std::uint32_t> mode;
    std::optional<std::uint16_t> base_dir;
};
// An absent `recursive` counts as false. `mode` is handed to files::make_directory as it came,
// absent included.
struct MkdirOptions {
    std::optional<bool> recursive;
    std::optional<std::uint32_t> mode;
    std::optional<std::uint16_t> base_dir;
};
// `recursive` makes a difference for real directories alone; files and links are removed the same
// way with or without it.
struct RemoveOptions {
    std::optional<bool> recursive;
    std::optional<std::uint16_t> base_dir;
};
// The two paths have separate base directories, and one is not a fallback for the other: with just
// `oldPathBaseDir` given, the new path is resolved without a base directory.
struct RenameOptions {
    std::optional<std::uint16_t> old_path_base_dir;
    std::optional<std::uint16_t> new_path_base_dir;
};
// As in RenameOptions, each path is resolved against its own field.
struct CopyFileOptions {
    std::optional<std::uint16_t> from_path_base_dir;
    std::optional<std::uint16_t> to_path_base_dir;
};

// File contents as the front end sends them: base64 text or a list of byte values.
struct FileBytes {
    // Decoded content, not text: it may contain zero bytes and need not be valid UTF-8, so use its
    // size and not a terminator.
    std::string bytes;
};

// A path argument, resolved against the base directory its command's `options` name and checked against the
// scope. It is read with the other arguments, so a refused path is answered like a malformed one, in argument
// order. The `options` argument comes before it and has already been read successfully.
template <typename Options>
struct PathArg {
    using Value = fs::path;
    // The JSON key of the path. It is a view, so the text behind it must outlive this object, as a
    // string literal does.
    std::string_view key;
    // Points to the member of Options that holds this path's base directory. This lets a command
    // with two paths use the same template twice, for example with
    // RenameOptions::old_path_base_dir and RenameOptions::new_path_base_dir.
    std::optional<std::uint16_t> Options::*base_dir;
    // Shared ownership keeps the context alive for as long as an argument reader may still use it.
    std::shared_ptr<const FsContext> context;

    std::string signature() const { return std::string(key) + " text"; }
    // The first failure ends the reading: a missing or non-text path, then unreadable options,
    // then a path that resolve_path refuses. The handler therefore does not run with an unchecked
    // path.
    Result<fs::path> extract(const Call& call, const Payload& payload) const {
        auto text = ORL_TRY(commands::read_required<std::string>(payload, call.command, key));
        // Read from the payload again, because a reader is given the call and the payload but not
        // the values other readers produced.
        auto options = ORL_TRY(commands::read_optional<Options>(payload, call.command, "options"));
        // Missing options and options without this field both end up as nullopt, so resolve_path
        // has a single case for "no base directory".
        return resolve_path(*context, call.command, text, options ? (*options).*base_dir : std::nullopt);
    }
};

// Handlers, by module. Each runs on the task pool with its arguments read and its paths checked.
Result<std::string> fs_read_file(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
Result<std::string> fs_read_text_file(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
// Reading by lines spans several calls: this one answers a resource id, and
// fs_read_text_file_lines_next takes an id in place of a path.
Result<ResourceId> fs_read_text_file_lines(const Call& call, std::optional<BaseDirOptions> options,
                                           const fs::path& path);
Result<Json> fs_read_text_file_lines_next(const Call& call, ResourceId rid);

Result<void> fs_write_file(const Call& call, const FileBytes& data, std::optional<WriteFileOptions> options,
                           const fs::path& path);
Result<void> fs_write_text_file(const Call& call, const std::string& data, std::optional<WriteFileOptions> options,
                                const fs::path& path);
// Answers a resource id instead of contents or a path; fs_write and fs_ftruncate take such an id
// and have no options or path to resolve.
Result<ResourceId> fs_create(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
Result<std::size_t> fs_write(const Call& call, ResourceId rid, const FileBytes& data);
// Works by path, where fs_ftruncate takes a resource id. In both, an absent length reaches the
// handler as nullopt and stays distinct from 0.
Result<void> fs_truncate(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path,
                         std::optional<std::uint64_t> length);
Result<void> fs_ftruncate(const Call& call, ResourceId rid, std::optional<std::uint64_t> length);

Result<bool> fs_exists(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
Result<Json> fs_stat(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
Result<Json> fs_read_dir(const Call& call, std::optional<BaseDirOptions> options, const fs::path& path);
Result<void> fs_mkdir(const Call& call, std::optional<MkdirOptions> options, const fs::path& path);
Result<void> fs_remove(const Call& call, std::optional<RemoveOptions> options, const fs::path& path);
Result<void> fs_rename(const Call& call, std::optional<RenameOptions> options, const fs::path& from,
                       const fs::path& to);
Result<void> fs_copy_file(const Call& call, std::optional<CopyFileOptions> options, const fs::path& from,
                          const fs::path& to);

}  // namespace orlavinth::platform::plugins

namespace orlavinth {

// Lets FileBytes be used as an argument type like any other. An error from bytes_from_json is
// passed on, so content that cannot be decoded is refused before the handler runs.
template <>
struct JsonRead<platform::plugins::FileBytes> {
    static std::string signature() { return "bytes"; }
    static Result<platform::plugins::FileBytes> read(const Json& value) {
        auto bytes = ORL_TRY(bytes_from_json(value));
        return platform::plugins::FileBytes{std::move(bytes)};
    }
};

template <>
struct RecordTraits<platform::plugins::BaseDirOptions> {
    using T = platform::plugins::BaseDirOptions;
    static constexpr std::string_view name = "BaseOptions";
    static constexpr auto fields = std::tuple{field("baseDir", &T::base_dir)};
};
// A member is filled from JSON through its entry in this list. A new option needs both the member
// and the entry; without the entry it would stay nullopt whatever the front end sends.
template <>
struct RecordTraits<platform::plugins::WriteFileOptions> {
    using T = platform::plugins::WriteFileOptions;
    static constexpr std::string_view name = "WriteFileOptions";
    static constexpr auto fields =
        std::tuple{field("append", &T::append), field("create", &T::create), field("createNew", &T::create_new),
                   field("mode", &T::mode), field("baseDir", &T::base_dir)};
};
template <>
struct RecordTraits<platform::plugins::MkdirOptions> {
    using T = platform::plugins::MkdirOptions;
    static constexpr std::string_view name = "MkdirOptions";
    static constexpr auto fields =
        std::tuple{field("recursive", &T::recursive), field("mode", &T::mode), field("baseDir", &T::base_dir)};
};
template <>
struct RecordTraits<platform::plugins::RemoveOptions> {
    using T = platform::plugins::RemoveOptions;
    static constexpr std::string_view name = "RemoveOptions";
    static constexpr auto fields = std::tuple{field("recursive", &T::recursive), field("baseDir", &T::base_dir)};
};
template <>
struct RecordTraits<platform::plugins::RenameOptions> {
    using T = platform::plugins::RenameOptions;
    static constexpr std::string_view name = "RenameOptions";
    static constexpr auto fields =
        std::tuple{field("oldPathBaseDir", &T::old_path_base_dir), field("newPathBaseDir", &T::new_path_base_dir)};
};
template <>
struct RecordTraits<platform::plugins::CopyFileOptions> {
    using T = platform::plugins::CopyFileOptions;
    static constexpr std::string_view name = "CopyFileOptions";
    static constexpr auto fields =
        std::tuple{field("fromPathBaseDir", &T::from_path_base_dir), field("toPathBaseDir", &T::to_path_base_dir)};
};

}  // namespace orlavinth

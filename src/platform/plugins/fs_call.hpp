// What the file-system plug-in's commands share: their context, their option records and argument readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"
#include "platform/args.hpp"
#include "platform/plugins/fs_paths.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {

struct FsCall {
    const FsContext& fs;
    const AppHandle& app;
};

struct BaseDirOptions {
    std::optional<std::uint16_t> base_dir;
};
struct WriteFileOptions {
    std::optional<bool> append;
    std::optional<bool> create;
    std::optional<bool> create_new;
    std::optional<std::uint32_t> mode;
    std::optional<std::uint16_t> base_dir;
};
struct MkdirOptions {
    std::optional<bool> recursive;
    std::optional<std::uint32_t> mode;
    std::optional<std::uint16_t> base_dir;
};
struct RemoveOptions {
    std::optional<bool> recursive;
    std::optional<std::uint16_t> base_dir;
};
struct RenameOptions {
    std::optional<std::uint16_t> old_path_base_dir;
    std::optional<std::uint16_t> new_path_base_dir;
};
struct CopyFileOptions {
    std::optional<std::uint16_t> from_path_base_dir;
    std::optional<std::uint16_t> to_path_base_dir;
};

// `options` of a command: absent or null gives the defaults.
template <typename Options>
Result<Options> read_options(const Invocation& inv, std::string_view command) {
    auto options = ORL_TRY(commands::read_optional<Options>(inv.payload, command, "options"));
    return options.value_or(Options{});
}

// The path argument under `key`, resolved and checked.
Result<fs::path> read_path(const FsCall& call, const Invocation& inv, std::string_view command, std::string_view key,
                           std::optional<std::uint16_t> base_dir);

// Handlers, by module.
void fs_read_file(const FsCall& call, Invocation& inv);
void fs_read_text_file(const FsCall& call, Invocation& inv);
void fs_read_text_file_lines(const FsCall& call, Invocation& inv);
void fs_read_text_file_lines_next(const FsCall& call, Invocation& inv);

void fs_write_file(const FsCall& call, Invocation& inv);
void fs_write_text_file(const FsCall& call, Invocation& inv);
void fs_create(const FsCall& call, Invocation& inv);
void fs_write(const FsCall& call, Invocation& inv);
void fs_truncate(const FsCall& call, Invocation& inv);
void fs_ftruncate(const FsCall& call, Invocation& inv);

void fs_exists(const FsCall& call, Invocation& inv);
void fs_stat(const FsCall& call, Invocation& inv);
void fs_read_dir(const FsCall& call, Invocation& inv);
void fs_mkdir(const FsCall& call, Invocation& inv);
void fs_remove(const FsCall& call, Invocation& inv);
void fs_rename(const FsCall& call, Invocation& inv);
void fs_copy_file(const FsCall& call, Invocation& inv);

}  // namespace orlavinth::platform::plugins

namespace orlavinth::cmd {

template <>
struct RecordTraits<platform::plugins::BaseDirOptions> {
    using T = platform::plugins::BaseDirOptions;
    static constexpr std::string_view name = "BaseOptions";
    static constexpr auto fields = std::tuple{field("baseDir", &T::base_dir)};
};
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

}  // namespace orlavinth::cmd

#include "platform/plugins/fs_plugin.hpp"

#include <memory>

#include "platform/plugins/fs_call.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr CommandSpec<FsCall> k_commands[] = {
    {"read_file", fs_read_file},
    {"read_text_file", fs_read_text_file},
    {"read_text_file_lines", fs_read_text_file_lines},
    {"read_text_file_lines_next", fs_read_text_file_lines_next},
    {"write_file", fs_write_file},
    {"write_text_file", fs_write_text_file},
    {"create", fs_create},
    {"write", fs_write},
    {"truncate", fs_truncate},
    {"ftruncate", fs_ftruncate},
    {"exists", fs_exists},
    {"stat", fs_stat},
    {"read_dir", fs_read_dir},
    {"mkdir", fs_mkdir},
    {"remove", fs_remove},
    {"rename", fs_rename},
    {"copy_file", fs_copy_file},
};

}  // namespace

Result<fs::path> read_path(const FsCall& call, const Invocation& inv, std::string_view command, std::string_view key,
                           std::optional<std::uint16_t> base_dir) {
    auto text = ORL_TRY(commands::read_required<std::string>(inv.payload, command, key));
    return resolve_path(call.fs, command, text, base_dir);
}

Plugin fs_plugin(FsContext context) {
    auto shared = std::make_shared<const FsContext>(std::move(context));
    return Plugin{"fs", nullptr, [shared](const AppHandle& app, Invocation& inv) {
                      const FsCall call{*shared, app};
                      return dispatch<FsCall>("fs", k_commands, call, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins

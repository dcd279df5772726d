// How the file-system plug-in turns a call's path arguments into checked absolute paths: a path, a "file://"
// URL, or a path relative to a base directory (the framework's BaseDirectory numbers), resolved with the same
// folders the permission scopes use, then checked against the plug-in's scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/permissions.hpp"

namespace orlavinth::platform::plugins {

namespace fs = std::filesystem;

// The framework's numbering of base directories.
enum class BaseDirectory : std::uint16_t {
    cache = 2,
    config = 3,
    data = 4,
    local_data = 5,
    document = 6,
    temp = 12,
    app_config = 13,
    app_data = 14,
    app_local_data = 15,
    app_cache = 16,
    app_log = 17,
    home = 21,
};

// What the plug-in resolves and checks paths with; tests point it at folders of their own.
struct FsContext {
    std::function<ScopeDirs()> dirs = desktop_scope_dirs;
    // Whether a call of `command` ("plugin:fs|read_file") may use the absolute `path`.
    std::function<bool(std::string_view command, const fs::path& path, const ScopeDirs& dirs)> allowed =
        [](std::string_view command, const fs::path& path, const ScopeDirs& scope_dirs) {
            return allowed_path(command, path, scope_dirs);
        };
};

// The folder of a base-directory number; an error for numbers this system does not provide.
Result<fs::path> base_directory(std::uint16_t id, const ScopeDirs& dirs);

// "file:///a%20b" -> "/a b"; an error for other URLs or a path that is not absolute.
Result<fs::path> path_from_file_url(std::string_view url);

// The absolute, scope-checked path of one path argument of `command` (its short name, "read_file"). Refuses
// "..", relative paths without a base directory, and paths outside the scope ("forbidden path: <path>").
Result<fs::path> resolve_path(const FsContext& context, std::string_view command, std::string_view path,
                              std::optional<std::uint16_t> base_dir);

}  // namespace orlavinth::platform::plugins

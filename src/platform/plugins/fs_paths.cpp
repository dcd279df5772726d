/*
 * Turns a path argument from the front end into an absolute path that has passed the permission
 * check. resolve_path takes a plain path or hands a file URL to path_from_file_url, refuses "..",
 * joins a relative path to the folder base_directory gives for its number, normalises the result
 * and asks the context whether the command may use it. Failures come back as an Error, and nothing
 * here opens the file.
 */
#include "platform/plugins/fs_paths.hpp"

#include "base/ascii_text.hpp"
#include "base/utf8_text.hpp"
#include "platform/asset_protocol.hpp"
#include "platform/documents_dir.hpp"
#include "platform/private_temp.hpp"

namespace orlavinth::platform::plugins {

Result<fs::path> base_directory(std::uint16_t id, const ScopeDirs& dirs) {
    switch (static_cast<BaseDirectory>(id)) {
        case BaseDirectory::cache:
            // The application's cache folder is "<cache>/<identifier>".
            return dirs.app_cache.parent_path();
        case BaseDirectory::config:
            return dirs.config;
        case BaseDirectory::data:
        case BaseDirectory::local_data:
            // Both data numbers, 4 and 5, give the same folder.
            return dirs.data;
        case BaseDirectory::document:
            if (auto documents = documents_dir()) return *documents;
            return Error("unknown path: the Documents folder");
        case BaseDirectory::temp:
            return private_temp_folder();
        case BaseDirectory::app_config:
            return dirs.app_config;
        case BaseDirectory::app_data:
            return dirs.app_data;
        case BaseDirectory::app_local_data:
            return dirs.app_local_data;
        case BaseDirectory::app_cache:
            return dirs.app_cache;
        case BaseDirectory::app_log:
            return dirs.app_log;
        case BaseDirectory::home:
            return dirs.home;
    }
    // Numbers without a case end up here, so 99 gives an error rather than a folder.
    return Error("base directory " + std::to_string(id) + " is not available");
}

Result<fs::path> path_from_file_url(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!istarts_with(url, scheme)) return Error("not a file URL");
    url.remove_prefix(scheme.size());
    if (url.starts_with("localhost/")) url.remove_prefix(std::string_view("localhost").size());
    if (!url.starts_with('/')) return Error("a file URL must name a local absolute path");
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the file name.
    url = url.substr(0, url.find_first_of("?#"));
    auto decoded = ORL_TRY(percent_decode(url));
    return fs::path(decoded);
}

Result<fs::path> resolve_path(const FsContext& context, std::string_view command, std::string_view path,
                              std::optional<std::uint16_t> base_dir) {
    fs::path given;
    if (path.starts_with("file:") || path.starts_with("FILE:")) {
        auto from_url = path_from_file_url(path);
        if (!from_url) return Error("invalid file URL " + lossy_utf8(path) + ": " + from_url.error().message());
        given = std::move(*from_url);
    } else {
        given = fs::path(std::string(path));
    }
    if (given.empty()) return Error("path must not be empty");
    // Compares whole components after URL decoding, so "%2e%2e" is caught and a name such as
    // "a..b" passes. This must precede lexically_normal, which would fold the ".." away.
    for (const fs::path& part : given)
        if (part == "..")
            return Error("cannot traverse directory, rewrite the path without the use of `../`: " + lossy_utf8(path));

    const ScopeDirs dirs = context.dirs();
    fs::path absolute;
    // An absolute path ignores base_dir, even a number base_directory would refuse.
    if (given.is_absolute()) {
        absolute = given;
    } else {
        if (!base_dir) return Error("path must be absolute or have a base directory: " + lossy_utf8(path));
        auto base = ORL_TRY(base_directory(*base_dir, dirs));
        if (base.empty() || !base.is_absolute())
            return Error("unknown path: base directory " + std::to_string(*base_dir));
        absolute = base / given;
    }
    // Normalised before the check, so that the path checked is the path returned: "/a/./b" becomes
    // "/a/b".
    absolute = absolute.lexically_normal();
    if (!context.allowed("plugin:fs|" + std::string(command), absolute, dirs))
        return Error("forbidden path: " + lossy_utf8(absolute.native()));
    return absolute;
}

}  // namespace orlavinth::platform::plugins

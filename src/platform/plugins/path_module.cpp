/*
 * Answers the front end's path questions: where a numbered base folder lies, and how paths are
 * joined, split and normalized. Folder numbers go through base_directory, which checks the range,
 * asks folder_of and turns an unknown folder into an error. The other commands pass their text to
 * path_text, and of these only `resolve` consults the system, for the working folder.
 */
#include "platform/plugins/path_module.hpp"

#include <array>
#include <optional>
#include <string>
#include <system_error>

#include "platform/args.hpp"
#include "platform/dirs.hpp"
#include "platform/documents_dir.hpp"
#include "platform/executable.hpp"
#include "platform/known_folders.hpp"
#include "platform/permissions.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/plugins/path_text.hpp"
#include "platform/private_temp.hpp"

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;

// Indexed by the directory number, so the order must match the cases in folder_of: index 6 is
// "Document" and case 6 returns the documents folder. Number 0 is unused and has an empty name.
// The names serve error messages, and the array's size sets the upper limit in base_directory.
constexpr std::array<std::string_view, 24> k_names = {
    "",         "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",
    "Picture",  "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData",
    "AppCache", "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

// Maps a directory number to its folder, looked up afresh on each call. None means that the number
// is unknown or the system has no such folder; base_directory tells the two apart by checking the
// range first.
std::optional<fs::path> folder_of(std::uint16_t directory) {
    // The application's folders are the ones the file-system scope names, so the two always agree.
    const ScopeDirs app = desktop_scope_dirs();
    switch (directory) {
        case 1:
            return user_folder(UserFolder::music);
        case 2:
            return user_cache_dir();
        case 3:
            return user_config_dir();
        case 4:
        // Numbers 4 (Data) and 5 (LocalData) share one folder here.
        case 5:
            return user_data_dir();
        case 6:
            return documents_dir();
        case 7:
            return user_folder(UserFolder::downloads);
        case 8:
            return user_folder(UserFolder::pictures);
        case 9:
            return user_folder(UserFolder::public_share);
        case 10:
            return user_folder(UserFolder::videos);
        case 11:
            // Resources are looked for beside the running executable; if its path cannot be found,
            // the folder counts as unknown.
            if (auto exe = current_executable()) return exe->parent_path();
            return std::nullopt;
        case 12:
            return private_temp_folder();
        case 13:
            return app.app_config;
        case 14:
            return app.app_data;
        case 15:
            return app.app_local_data;
        case 16:
            return app.app_cache;
        case 17:
            return app.app_log;
        case 18:
            return user_folder(UserFolder::desktop);
        case 19:
            return user_executable_dir();
        case 20:
            return user_font_dir();
        case 21:
            return home_dir();
        case 22:
            return runtime_dir();
        case 23:
            return user_folder(UserFolder::templates);
        default:
            return std::nullopt;
    }
}

// Gives a base folder, optionally with a relative path below it. Without `sub`, or with an empty
// one, the folder is returned as it is, not normalized.
Result<std::string> resolve_directory(const Call& call, std::uint16_t directory,
                                      const std::optional<std::string>& sub) {
    auto base = ORL_TRY(base_directory(directory));
    if (!sub || sub->empty()) return base.string();
    // Refused because the text is simply appended: "/etc" would otherwise end up below the base
    // folder instead of naming the place it says.
    if (path_text::is_absolute(*sub))
        return Error(commands::invalid_args("path", call.command, "must be relative to the base directory"));
    // With base "/home/u/.cache" and sub "a/./b", the joined text "/home/u/.cache/a/./b" is what
    // gets normalized.
    return path_text::normalize(base.string() + "/" + *sub);
}

Result<std::string> resolve(const Call&, const std::vector<std::string>& paths) {
    std::error_code ec;
    // Read on each call because the working folder can change or be deleted; the error_code form
    // turns that failure into an error answer instead of an exception.
    const fs::path cwd = fs::current_path(ec);
    if (ec) return Error("cannot read the working folder: " + ec.message());
    return path_text::resolve(paths, cwd.string());
}

Result<std::string> normalize(const Call&, const std::string& path) {
    return path_text::normalize(path);
}

Result<std::string> join(const Call&, const std::vector<std::string>& paths) {
    return path_text::join(paths);
}

Result<std::string> dirname(const Call&, const std::string& path) {
    return path_text::dirname(path);
}

Result<std::string> extname(const Call&, const std::string& path) {
    return path_text::extname(path);
}

// `ext` is optional and passed on as such, so path_text can tell an absent extension from an empty
// one.
Result<std::string> basename(const Call&, const std::string& path, const std::optional<std::string>& ext) {
    return path_text::basename(path, ext);
}

Result<bool> is_absolute(const Call&, const std::string& path) {
    return path_text::is_absolute(path);
}

}  // namespace

// Also usable from outside this module. The range check comes first because the number later
// indexes k_names: 23 is the last valid one, while 0 and 24 are refused.
Result<fs::path> base_directory(std::uint16_t directory) {
    if (directory == 0 || directory >= k_names.size())
        return Error("unknown base directory " + std::to_string(directory));
    auto folder = folder_of(directory);
    // An empty path counts as unknown too; otherwise resolve_directory would append to "" and
    // produce a path directly under the root.
    if (!folder || folder->empty())
        return Error("the " + std::string(k_names[directory]) + " folder is not known on this system");
    return *folder;
}

Plugin path_module() {
    // These two argument descriptions are reused by several commands, so renaming a key here
    // renames it for all of them.
    const auto path = required<std::string>("path");
    const auto paths = required<std::vector<std::string>>("paths");
    return plugin(
        "path",
        {
            command("resolve_directory", Kind::sync)
                .args(required<std::uint16_t>("directory"), optional<std::string>("path"))
                .run(resolve_directory)
                .allowed_by_default(),
            command("resolve", Kind::sync).args(paths).run(resolve).allowed_by_default(),
            command("normalize", Kind::sync).args(path).run(normalize).allowed_by_default(),
            command("join", Kind::sync).args(paths).run(join).allowed_by_default(),
            command("dirname", Kind::sync).args(path).run(dirname).allowed_by_default(),
            command("extname", Kind::sync).args(path).run(extname).allowed_by_default(),
            command("basename", Kind::sync).args(path, optional<std::string>("ext")).run(basename).allowed_by_default(),
            command("is_absolute", Kind::sync).args(path).run(is_absolute).allowed_by_default(),
        },
        PluginArgs::object);
}

}  // namespace orlavinth::platform::plugins

#include "platform/plugins/path_module.hpp"

#include <array>
#include <optional>
#include <string>
#include <system_error>

#include "platform/dirs.hpp"
#include "platform/documents_dir.hpp"
#include "platform/executable.hpp"
#include "platform/known_folders.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/path_text.hpp"
#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"
#include "platform/private_temp.hpp"

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view k_module = "path";

constexpr std::array<std::string_view, 24> k_names = {
    "",         "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",
    "Picture",  "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData",
    "AppCache", "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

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

template <typename Fn>
void run(Invocation& inv, Fn fn) {
    const Args args(inv, command_of(k_module, inv.command));
    if (auto ok = args.valid(); !ok) return reply_with(inv.reply, std::move(ok).error());
    reply_with(inv.reply, fn(args));
}

// The text form of a Result<std::string>, as the reply wants it.
Result<Json> text(Result<std::string> r) {
    if (!r) return std::move(r).error();
    return Json(std::move(r).value());
}

void resolve_directory(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto directory = ORL_TRY(args.required<std::uint16_t>("directory"));
        auto sub = ORL_TRY(args.optional<std::string>("path"));
        auto base = ORL_TRY(base_directory(directory));
        if (!sub || sub->empty()) return Json(base.string());
        if (path_text::is_absolute(*sub)) return args.fail("path", "must be relative to the base directory");
        return Json(path_text::normalize(base.string() + "/" + *sub));
    });
}

void resolve(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto paths = ORL_TRY(args.required<std::vector<std::string>>("paths"));
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return Error("cannot read the working folder: " + ec.message());
        return Json(path_text::resolve(paths, cwd.string()));
    });
}

void normalize(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto path = ORL_TRY(args.required<std::string>("path"));
        return Json(path_text::normalize(path));
    });
}

void join(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto paths = ORL_TRY(args.required<std::vector<std::string>>("paths"));
        return Json(path_text::join(paths));
    });
}

void dirname(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto path = ORL_TRY(args.required<std::string>("path"));
        return text(path_text::dirname(path));
    });
}

void extname(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto path = ORL_TRY(args.required<std::string>("path"));
        return text(path_text::extname(path));
    });
}

void basename(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto path = ORL_TRY(args.required<std::string>("path"));
        auto ext = ORL_TRY(args.optional<std::string>("ext"));
        return text(path_text::basename(path, ext));
    });
}

void is_absolute(const AppHandle&, Invocation& inv) {
    run(inv, [](const Args& args) -> Result<Json> {
        auto path = ORL_TRY(args.required<std::string>("path"));
        return Json(path_text::is_absolute(path));
    });
}

const CommandSpec<AppHandle> k_commands[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", normalize},
    {"join", join},
    {"dirname", dirname},
    {"extname", extname},
    {"basename", basename},
    {"is_absolute", is_absolute},
};

}  // namespace

Result<fs::path> base_directory(std::uint16_t directory) {
    if (directory == 0 || directory >= k_names.size())
        return Error("unknown base directory " + std::to_string(directory));
    auto folder = folder_of(directory);
    if (!folder || folder->empty())
        return Error("the " + std::string(k_names[directory]) + " folder is not known on this system");
    return *folder;
}

Plugin path_module() {
    return Plugin{std::string(k_module), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_module, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins

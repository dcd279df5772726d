#include "platform/plugins/opener_plugin.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/utf8_text.hpp"
#include "platform/args.hpp"
#include "platform/open_url.hpp"
#include "platform/opener.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;

struct OpenerCall {
    const OpenerContext& context;
    const AppHandle& app;
};

void open_url_command(const OpenerCall& call, Invocation& inv) {
    auto url = commands::read_required<std::string>(inv.payload, "open_url", "url");
    if (refuse(inv, url)) return;
    auto with = commands::read_optional<std::string>(inv.payload, "open_url", "with");
    if (refuse(inv, with)) return;
    // Naming the program to run is not ours to allow: only the desktop's own handler opens links.
    if (with->has_value()) return inv.reply.error(Json("Not allowed to open url " + *url + " with " + **with));
    if (!call.context.allowed("plugin:opener|open_url", *url))
        return inv.reply.error(Json("Not allowed to open url " + *url));
    reply_later(inv, [open = call.context.open_url, url = std::move(*url)]() -> Result<Json> {
        if (auto opened = open(url); !opened) return std::move(opened).error();
        return Json(nullptr);
    });
}

Result<std::vector<fs::path>> reveal_paths(const Invocation& inv) {
    auto one = ORL_TRY(commands::read_optional<std::string>(inv.payload, "reveal_item_in_dir", "path"));
    auto many = ORL_TRY(commands::read_optional<std::vector<std::string>>(inv.payload, "reveal_item_in_dir", "paths"));
    std::vector<std::string> texts = many.value_or(std::vector<std::string>{});
    if (one) texts.insert(texts.begin(), *one);
    if (texts.empty())
        return Error(commands::invalid_args("path", "reveal_item_in_dir",
                                            "command reveal_item_in_dir missing required key path"));
    std::vector<fs::path> out;
    for (const std::string& text : texts) {
        fs::path path(text);
        if (!path.is_absolute()) return Error("path must be absolute: " + lossy_utf8(text));
        std::error_code ec;
        if (!fs::exists(path, ec)) return Error("path does not exist: " + lossy_utf8(text));
        out.push_back(path.lexically_normal());
    }
    return out;
}

void reveal_item_in_dir(const OpenerCall& call, Invocation& inv) {
    auto paths = reveal_paths(inv);
    if (refuse(inv, paths)) return;
    reply_later(inv, [opener = opener(call.app), paths = std::move(*paths)]() -> Result<Json> {
        for (const fs::path& path : paths) opener->reveal(path);
        return Json(nullptr);
    });
}

constexpr CommandSpec<OpenerCall> k_commands[] = {
    {"open_url", open_url_command},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

OpenerContext default_opener_context() {
    return OpenerContext{[](std::string_view command, std::string_view url) { return allowed_url(command, url); },
                         [](std::string_view url) { return platform::open_url(url); }};
}

Plugin opener_plugin(OpenerContext context) {
    auto shared = std::make_shared<const OpenerContext>(std::move(context));
    return Plugin{"opener", nullptr, [shared](const AppHandle& app, Invocation& inv) {
                      const OpenerCall call{*shared, app};
                      return dispatch<OpenerCall>("opener", k_commands, call, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins

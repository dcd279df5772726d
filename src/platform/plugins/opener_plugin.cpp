/*
 * Opens links with the desktop's handler and shows files in their folders. A link passes two
 * checks, no program named and URL allowed by the context, before the context's open function gets
 * it. Paths to show are gathered while the arguments are read, then checked as a group before the
 * first is revealed.
 */
#include "platform/plugins/opener_plugin.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/utf8_text.hpp"
#include "platform/args.hpp"
#include "platform/open_url.hpp"
#include "platform/opener.hpp"
#include "platform/permissions.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

namespace fs = std::filesystem;

// The items of `path` and `paths` together; at least one is needed. Read with the arguments, so a call naming
// none is refused at once.
struct RevealItems {
    using Value = std::vector<std::string>;

    static std::string signature() { return "path text?, paths list of text?"; }
    // Merges both keys into one list with `path` first: path "/a" with paths ["/b", "/c"] gives
    // "/a", "/b", "/c". Duplicates stay. An empty `paths` without `path` is refused just like a
    // call with neither key.
    static Result<Value> extract(const Call& call, const Payload& payload) {
        auto one = ORL_TRY(commands::read_optional<std::string>(payload, call.command, "path"));
        auto many = ORL_TRY(commands::read_optional<std::vector<std::string>>(payload, call.command, "paths"));
        std::vector<std::string> texts = many.value_or(std::vector<std::string>{});
        if (one) texts.insert(texts.begin(), *one);
        if (texts.empty())
            return Error(commands::invalid_args("path", call.command,
                                                "command " + std::string(call.command) + " missing required key path"));
        return texts;
    }
};

// Checks every path before revealing any, so one bad entry means that nothing is shown.
Result<void> reveal_item_in_dir(const Call& call, const std::vector<std::string>& texts) {
    std::vector<fs::path> paths;
    for (const std::string& text : texts) {
        fs::path path(text);
        // A relative path would depend on this process's working folder, which the caller does not
        // know.
        if (!path.is_absolute()) return Error("path must be absolute: " + lossy_utf8(text));
        std::error_code ec;
        // The error_code overload does not throw on a file-system error; it returns false, so a
        // path that cannot be examined is reported as not existing.
        if (!fs::exists(path, ec)) return Error("path does not exist: " + lossy_utf8(text));
        // Tidies the text only: "/home/a/./b.txt" becomes "/home/a/b.txt".
        paths.push_back(path.lexically_normal());
    }
    const std::shared_ptr<Opener> shown_by = opener(call.app);
    for (const fs::path& path : paths) shown_by->reveal(path);
    return {};
}

}  // namespace

// The real scope check and the real desktop call; passing another context to opener_plugin
// replaces both.
OpenerContext default_opener_context() {
    return OpenerContext{[](std::string_view command, std::string_view url) { return allowed_url(command, url); },
                         [](std::string_view url) { return platform::open_url(url); }};
}

Plugin opener_plugin(OpenerContext context) {
    auto c = std::make_shared<const OpenerContext>(std::move(context));
    auto open_url = [c](const Call& /*call*/, const std::string& url,
                        const std::optional<std::string>& with) -> Result<void> {
        // Naming the program to run is not ours to allow: only the desktop's own handler opens links.
        if (with) return Error("Not allowed to open url " + url + " with " + *with);
        // The scope is looked up under the full command name, so this string has to match the
        // plug-in and command registered below.
        if (!c->allowed("plugin:opener|open_url", url)) return Error("Not allowed to open url " + url);
        return c->open_url(url);
    };
    return plugin(
        "opener",
        {
            command("open_url", Kind::async)
                .args(required<std::string>("url"), optional<std::string>("with"))
                .run(open_url)
                .allowed_by_default(),
            command("reveal_item_in_dir", Kind::async).args(RevealItems{}).run(reveal_item_in_dir).allowed_by_default(),
        },
        PluginArgs::as_sent,
        // Mail, telephone and web links, each opened by the desktop's own handler.
        {.default_scope = {{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}});
}

}  // namespace orlavinth::platform::plugins

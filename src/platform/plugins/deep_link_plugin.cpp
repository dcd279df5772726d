/*
 * Picks out of the start-up arguments those that begin with a configured scheme and a colon. The
 * schemes are read from the settings once, when the plug-in is built, and captured by the handler;
 * the arguments are scanned again on each call. Settings that are missing or of an unexpected
 * shape give no schemes, and so a null answer.
 */
#include "platform/plugins/deep_link_plugin.hpp"

#include "base/ascii_text.hpp"
#include "platform/app_config.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

std::vector<std::string> schemes_of(const Json& settings) {
    std::vector<std::string> out;
    if (!settings.is_object() || !settings.contains("desktop")) return out;
    const Json& desktop = settings["desktop"];
    if (!desktop.is_object() || !desktop.contains("schemes") || !desktop["schemes"].is_array()) return out;
    for (const Json& s : desktop["schemes"])
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

bool has_scheme(std::string_view arg, std::string_view scheme) {
    // The size check comes first so that the colon's index is in range: for the scheme "demo",
    // "demo:x" has its colon at index 4, while "demo" alone fails.
    return arg.size() > scheme.size() && arg[scheme.size()] == ':' && istarts_with(arg, scheme);
}

}  // namespace

std::vector<std::string> deep_links_in(const std::vector<std::string>& argv, const std::vector<std::string>& schemes) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < argv.size(); ++i)
        for (const std::string& scheme : schemes)
            if (has_scheme(argv[i], scheme)) {
                out.push_back(argv[i]);
                // Without the break, a scheme configured twice would add the same link twice.
                break;
            }
    return out;
}

Plugin deep_link_plugin(const Json& settings) {
    auto get_current = [schemes = schemes_of(settings)](const Call& call) -> Result<Json> {
        const std::vector<std::string> links = deep_links_in(call.app.args(), schemes);
        return links.empty() ? Json(nullptr) : Json(links);
    };
    return plugin("deep-link", {command("get_current", Kind::sync).run(get_current).allowed_by_default()});
}

Plugin deep_link_plugin() {
    auto config = parse_app_config(builtin_config_text());
    const Json settings = config && config->plugins.is_object() && config->plugins.contains("deep-link")
                              ? config->plugins["deep-link"]
                              : Json();
    return deep_link_plugin(settings);
}

}  // namespace orlavinth::platform::plugins

#include "platform/plugins/app_module.hpp"

#include "platform/plugin_commands.hpp"
#include "platform/web_view_info.hpp"

namespace orlavinth::platform::plugins {
namespace {

auto text(std::string value) {
    return [value = std::move(value)](const Call&) -> Result<std::string> { return value; };
}

Result<Json> null(const Call&) {
    return Json(nullptr);
}

Result<std::string> framework_version(const Call&) {
    return web_view_version().value_or("unknown");
}

}  // namespace

Plugin app_module(const AppConfig& config) {
    return plugin("app", {
                             command("name", Kind::sync).run(text(config.package.name)),
                             command("version", Kind::sync).run(text(config.package.version)),
                             command("identifier", Kind::sync).run(text(config.identifier)),
                             // Run from the build or an unpacked archive; no installer format to report.
                             command("bundle_type", Kind::sync).run(null),
                             command("framework_version", Kind::sync).run(framework_version),
                             // The listeners are for a mobile back button; accepting them keeps the front end's
                             // code the same everywhere.
                             command("register_listener", Kind::sync).run(null),
                             command("remove_listener", Kind::sync).run(null),
                         });
}

Plugin app_module() {
    auto config = parse_app_config(builtin_config_text());
    return app_module(config ? config.value() : AppConfig{});
}

}  // namespace orlavinth::platform::plugins

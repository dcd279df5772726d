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
                             command("name", Kind::sync).run(text(config.package.name)).allowed_by_default(),
                             command("version", Kind::sync).run(text(config.package.version)).allowed_by_default(),
                             command("identifier", Kind::sync).run(text(config.identifier)).allowed_by_default(),
                             // Run from the build or an unpacked archive; no installer format to report.
                             command("bundle_type", Kind::sync).run(null).allowed_by_default(),
                             command("framework_version", Kind::sync).run(framework_version).allowed_by_default(),
                             // The listeners are for a mobile back button; accepting them keeps the front end's
                             // code the same everywhere.
                             command("register_listener", Kind::sync).run(null).allowed_by_default(),
                             command("remove_listener", Kind::sync).run(null).allowed_by_default(),
                         });
}

Plugin app_module() {
    auto config = parse_app_config(builtin_config_text());
    return app_module(config ? config.value() : AppConfig{});
}

}  // namespace orlavinth::platform::plugins

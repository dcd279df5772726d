#include "platform/plugins/app_module.hpp"

#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"
#include "platform/web_view_info.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_module = "app";

struct Identity {
    std::string name;
    std::string version;
    std::string identifier;
};

void answer(const Identity& id, Invocation& inv, std::string_view command) {
    if (command == "name") return inv.reply.ok(id.name);
    if (command == "version") return inv.reply.ok(id.version);
    if (command == "identifier") return inv.reply.ok(id.identifier);
    // Run from the build or an unpacked archive; no installer format to report.
    if (command == "bundle_type") return inv.reply.ok(nullptr);
    if (command == "framework_version") return inv.reply.ok(web_view_version().value_or("unknown"));
    // The listeners are for a mobile back button; accepting them keeps the front end's code the same everywhere.
    inv.reply.ok(nullptr);
}

}  // namespace

Plugin app_module(const AppConfig& config) {
    Identity id{config.package.name, config.package.version, config.identifier};
    return Plugin{std::string(k_module), nullptr, [id = std::move(id)](const AppHandle&, Invocation& inv) {
                      const std::string_view command = command_of(k_module, inv.command);
                      for (std::string_view known : {"name", "version", "identifier", "bundle_type",
                                                     "framework_version", "register_listener", "remove_listener"})
                          if (command == known) {
                              answer(id, inv, command);
                              return true;
                          }
                      return false;
                  }};
}

Plugin app_module() {
    auto config = parse_app_config(builtin_config_text());
    return app_module(config ? config.value() : AppConfig{});
}

}  // namespace orlavinth::platform::plugins

#include "platform/plugins/process_plugin.hpp"

#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"
#include "platform/relaunch.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "process";

}  // namespace

Plugin process_plugin(ProcessControl control) {
    return Plugin{std::string(k_plugin), nullptr,
                  [control = std::move(control)](const AppHandle& app, Invocation& inv) {
                      const std::string_view command = command_of(k_plugin, inv.command);
                      if (command == "exit") {
                          const Args args(inv, command);
                          auto code = args.optional<std::int32_t>("code");
                          if (refuse(inv, code)) return true;
                          inv.reply.ok(nullptr);
                          control.exit(app, code->value_or(0));
                          return true;
                      }
                      if (command == "restart") {
                          if (auto armed = control.relaunch_after_exit(app.args()); !armed) {
                              inv.reply.error(Json("cannot restart: " + armed.error().message()));
                              return true;
                          }
                          inv.reply.ok(nullptr);
                          control.exit(app, 0);
                          return true;
                      }
                      return false;
                  }};
}

Plugin process_plugin() {
    return process_plugin(ProcessControl{[](const AppHandle& app, int code) { request_exit(app, code); },
                                         relaunch_at_exit});
}

}  // namespace orlavinth::platform::plugins

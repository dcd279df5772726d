/*
 * Registers two commands over a ProcessControl, whose two functions do the actual exit and
 * relaunch, so a caller can pass in others. Each handler sends its success reply itself and then
 * returns an empty Deferred.
 */
#include "platform/plugins/process_plugin.hpp"

#include <cstdint>
#include <memory>

#include "platform/plugin_commands.hpp"
#include "platform/relaunch.hpp"

namespace orlavinth::platform::plugins {

Plugin process_plugin(ProcessControl control) {
    auto c = std::make_shared<const ProcessControl>(std::move(control));
    // Both answer before the loop ends.
    auto exit = [c](const Call& call, std::optional<std::int32_t> code) -> Result<Deferred> {
        call.take_reply().ok(nullptr);
        c->exit(call.app, code.value_or(0));
        return Deferred{};
    };
    auto restart = [c](const Call& call) -> Result<Deferred> {
        // Arming comes first because it can fail: the error then goes back to the caller and no
        // exit is requested. Once the reply is taken and sent, only the exit is left.
        if (auto armed = c->relaunch_after_exit(call.app.args()); !armed)
            return Error("cannot restart: " + armed.error().message());
        call.take_reply().ok(nullptr);
        c->exit(call.app, 0);
        return Deferred{};
    };
    return plugin("process",
                  {
                      command("exit", Kind::sync).args(optional<std::int32_t>("code")).run(exit).allowed_by_default(),
                      command("restart", Kind::sync).run(restart).allowed_by_default(),
                  },
                  PluginArgs::nulls_absent);
}

Plugin process_plugin() {
    return process_plugin(
        ProcessControl{[](const AppHandle& app, int code) { request_exit(app, code); }, relaunch_at_exit});
}

}  // namespace orlavinth::platform::plugins

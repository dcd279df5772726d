/*
 * Builds platform invocations in the test's thread and turns their replies into futures. The
 * constructor wires an AppHandle to the recording bus, state registry and inline loop unless the
 * Setup names others. start() routes by the "plugin:" prefix, and call() is start() followed by
 * wait().
 */
#include "support/invoke.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

#include "platform/dispatcher.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::test {

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.ok ? "ok " : "error ") << answer.value.dump();
}

bool plugin_takes(const platform::Plugin& plugin, const platform::AppHandle& app, platform::Invocation& inv) {
    return plugin.commands && platform::dispatch_plugin(*plugin.commands, app, inv);
}

// m_handle is declared last in the class, so the members passed to it here are already
// constructed.
Invoker::Invoker(Setup setup)
    : m_plugins(std::move(setup.plugins)),
      m_table(&cmd::application_commands()),
      m_args(std::move(setup.args)),
      m_handle(setup.events != nullptr ? *setup.events : m_events, m_states,
               setup.main_loop != nullptr ? *setup.main_loop : m_inline_loop, setup.windows, &m_args) {}

std::future<Answer> Invoker::start(std::string command, platform::Payload args, std::string window) {
    // The reply lambda shares ownership of the promise, so a command that answers after start()
    // has returned still has somewhere to put its result.
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    platform::Invocation inv{std::move(command), std::move(args), std::move(window),
                             platform::Reply([promise](bool ok, const Json& value) {
                                 promise->set_value(Answer{ok, value});
                             })};
    // As the application routes a call, less the window's permissions (their own tests cover them).
    if (inv.command.starts_with("plugin:")) {
        for (const platform::Plugin& plugin : m_plugins)
            if (plugin_takes(plugin, m_handle, inv)) return answer;
    } else if (platform::commands::dispatch(*m_table, m_handle, inv)) {
        return answer;
    }
    // Reached when nobody took the call. A prefixed name is not looked up in the table, nor a
    // plain one among the plug-ins.
    inv.reply.error(Json("Command " + inv.command + " not found"));
    return answer;
}

Answer Invoker::call(std::string command, Json args, std::string window) {
    return call(std::move(command), platform::Payload(std::move(args)), std::move(window));
}

Answer Invoker::call(std::string command, platform::Payload args, std::string window) {
    std::future<Answer> answer = start(std::move(command), std::move(args), std::move(window));
    return wait(answer);
}

Answer Invoker::wait(std::future<Answer>& answer) {
    // On timeout the future is left unread, and a late reply can still fill its promise.
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply";
        return Answer{false, Json("no reply")};
    }
    return answer.get();
}

}  // namespace orlavinth::test

// The application builder: plug-ins in registration order, managed states, the command handler and
// the setup hook, then the run of the window event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_config.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

struct PluginCommands;  // platform/plugin_commands.hpp

struct Plugin {
    std::string name;
    std::function<Result<void>(const AppHandle&)> init;  // optional; runs while the app is built
    // Optional: the "plugin:<name>|<command>" calls it answers and the permissions it declares.
    std::shared_ptr<const PluginCommands> commands;
};

// Returns false for a name that is not an application command.
using InvokeHandler = std::function<bool(const AppHandle&, Invocation&)>;
using SetupHook = std::function<Result<void>(const AppHandle&)>;

class AppBuilder {
public:
    AppBuilder& plugin(Plugin plugin) {
        m_plugins.push_back(std::move(plugin));
        return *this;
    }
    AppBuilder& setup(SetupHook hook) {
        m_setup = std::move(hook);
        return *this;
    }
    template <typename T>
    AppBuilder& manage(std::shared_ptr<T> state) {
        m_states.manage(std::move(state));
        return *this;
    }
    AppBuilder& invoke_handler(InvokeHandler handler) {
        m_invoke = std::move(handler);
        return *this;
    }
    // The process's arguments, the program's own path first; commands read them as `app.args()`.
    AppBuilder& args(std::vector<std::string> args) {
        m_args = std::move(args);
        return *this;
    }
    // A script run in every page before its own (tests and benchmarks only).
    AppBuilder& page_script(std::string script) {
        m_page_script = std::move(script);
        return *this;
    }

    // Builds the windows of the configuration once the event loop is ready, runs the setup hook, and
    // runs the loop until the application exits. Main thread. Returns the exit code.
    int run(const AppConfig& config);

private:
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    InvokeHandler m_invoke;
    std::string m_page_script;
    std::vector<std::string> m_args;
    StateRegistry m_states;
};

// Ends the event loop; run() then returns `code`. Any thread.
void request_exit(const AppHandle& app, int code);

}  // namespace orlavinth::platform

// Calls commands the way the front end's bridge delivers them, against an application handle over the shared
// fakes: an application command by name through the real dispatcher, a plug-in command "plugin:<name>|<command>"
// through the plug-ins' own handlers, each from the window the test names. Replies come back as {ok, value};
// what the commands emit stays in events().
#pragma once

#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/application_commands.hpp"
#include "platform/app_builder.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "platform/states.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::test {

using platform::Json;

struct Answer {
    bool ok = false;
    Json value;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer);

class Invoker {
public:
    struct Setup {
        std::vector<platform::Plugin> plugins = {};
        // The desktop's windows; none unless given.
        platform::WindowControl* windows = nullptr;
        // Posted work runs at once on the posting thread unless another loop is given.
        platform::MainLoop* main_loop = nullptr;
        // Emissions reach this bus instead of the recording one.
        platform::EventBus* events = nullptr;
        // The process's arguments as the application would see them.
        std::vector<std::string> args = {};
    };

    Invoker() : Invoker(Setup{}) {}
    explicit Invoker(Setup setup);
    Invoker(const Invoker&) = delete;
    Invoker& operator=(const Invoker&) = delete;

    // Starts a call; the future holds the reply. A sync command has replied before this returns. A name that no
    // command has answers "Command <name> not found", as the application does.
    std::future<Answer> start(std::string command, platform::Payload args = Json::object(),
                              std::string window = "main");
    // Starts a call and waits for its reply.
    Answer call(std::string command, Json args = Json::object(), std::string window = "main");
    Answer call(std::string command, platform::Payload args, std::string window = "main");
    // Waits for a started call's reply; a call that never answers fails the test instead of hanging it.
    static Answer wait(std::future<Answer>& answer);

    // Application commands come from `table` from now on instead of the application's; it must outlive the calls.
    void use_commands(const platform::commands::CommandTable& table) { m_table = &table; }
    // Plug-ins answer in the order they were added.
    void add_plugin(platform::Plugin plugin) { m_plugins.push_back(std::move(plugin)); }

    const platform::AppHandle& handle() const { return m_handle; }
    platform::StateRegistry& states() { return m_states; }
    RecordingEvents& events() { return m_events; }
    // The process's arguments the handle carries; tests may change them between calls.
    std::vector<std::string>& args() { return m_args; }

private:
    std::vector<platform::Plugin> m_plugins;
    const platform::commands::CommandTable* m_table;
    RecordingEvents m_events;
    platform::StateRegistry m_states;
    InlineMainLoop m_inline_loop;
    std::vector<std::string> m_args;
    platform::AppHandle m_handle;
};

// Whether `plugin` took the call (it then answers it, now or later). The one place that knows how a plug-in
// answers its calls.
bool plugin_takes(const platform::Plugin& plugin, const platform::AppHandle& app, platform::Invocation& inv);

}  // namespace orlavinth::test

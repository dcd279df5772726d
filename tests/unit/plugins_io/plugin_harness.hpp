// Calls plug-in commands the way the bridge does, against an application handle of fakes, and waits for the
// reply wherever it comes from.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/app_builder.hpp"
#include "platform/events.hpp"
#include "platform/states.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::test {

using platform::Json;

struct Answer {
    bool ok = false;
    Json value;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "ok " : "error ") << a.value.dump();
}

class PluginHarness {
public:
    explicit PluginHarness(std::vector<platform::Plugin> plugins) : m_plugins(std::move(plugins)) {}

    // Starts a call; the future holds the reply. A command no plug-in knows answers "not found".
    std::future<Answer> start(std::string command, platform::Payload args, std::string window = "main") {
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> answer = promise->get_future();
        platform::Invocation inv{std::move(command), std::move(args), std::move(window),
                                 platform::Reply([promise](bool ok, const Json& value) {
                                     promise->set_value(Answer{ok, value});
                                 })};
        for (const platform::Plugin& p : m_plugins)
            if (p.commands && p.commands(m_app, inv)) return answer;
        inv.reply.error(Json("Command " + inv.command + " not found"));
        return answer;
    }

    // Waits for the reply; a call that never answers fails the test instead of hanging it.
    static Answer wait(std::future<Answer>& answer) {
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply";
            return Answer{false, Json("no reply")};
        }
        return answer.get();
    }

    Answer call(std::string command, Json args = Json::object(), std::string window = "main") {
        auto answer = start(std::move(command), platform::Payload(std::move(args)), std::move(window));
        return wait(answer);
    }

    platform::StateRegistry& states() { return m_states; }
    const platform::AppHandle& app() const { return m_app; }

private:
    std::vector<platform::Plugin> m_plugins;
    SilentEvents m_events;
    platform::StateRegistry m_states;
    InlineMainLoop m_main;
    platform::AppHandle m_app{m_events, m_states, m_main};
};

}  // namespace orlavinth::test

// Stand-ins for the desktop around the shell's commands: an event channel that records, a main loop that runs
// posts at once, and a way to call a command of a family by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/command.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::test {

class RecordingEvents final : public platform::EventBus {
public:
    struct Emitted {
        std::string name;
        std::string payload;  // as JSON text
        platform::EventTarget target;
    };

    Result<void> emit(std::string_view name, const platform::Json& payload, platform::EventTarget target) override {
        const std::lock_guard lock(m_mutex);
        m_emitted.push_back({std::string(name), payload.dump(), target});
        return {};
    }
    platform::ListenerId listen(std::string, platform::EventHandler) override { return 1; }
    void unlisten(platform::ListenerId) override {}
    bool has_window(std::string_view label) const override { return m_main_window && label == "main"; }

    void close_main_window() { m_main_window = false; }
    std::vector<Emitted> emitted() const {
        const std::lock_guard lock(m_mutex);
        return m_emitted;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Emitted> m_emitted;
    bool m_main_window = true;
};

class InlineMainLoop final : public platform::MainLoop {
public:
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
};

// An application handle over the fakes; platform services are registered as managed states.
struct FakeApp {
    RecordingEvents events;
    platform::StateRegistry states;
    InlineMainLoop main_loop;
    platform::AppHandle handle{events, states, main_loop};
};

inline cmd::ReplyValue call_command(const std::vector<cmd::CommandEntry>& family, const platform::AppHandle& app,
                                    std::string_view name, platform::Json args = platform::Json::object()) {
    for (const cmd::CommandEntry& entry : family) {
        if (entry.name != name) continue;
        const cmd::Call call{app, name, "main"};
        return entry.invoke(call, platform::Payload(std::move(args)));
    }
    ADD_FAILURE() << "no command " << name;
    return {false, platform::Json()};
}

}  // namespace orlavinth::test

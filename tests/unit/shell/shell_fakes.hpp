// An application handle over fakes for the shell's commands, and a way to call a command of a family by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/command_family.hpp"
#include "platform/app_handle.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::test {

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

// An application handle for fuzz targets that call code taking one: events are dropped, no state is managed,
// nothing reaches a main loop and no window exists.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"

namespace orlavinth::fuzz {

class DroppedEvents : public platform::EventBus {
public:
    Result<void> emit(std::string_view, const platform::Json&, platform::EventTarget) override { return {}; }
    Result<void> emit_to(std::string_view, std::string_view, const platform::Json&) override { return {}; }
    platform::ListenerId listen(std::string, platform::EventHandler) override { return 0; }
    void unlisten(platform::ListenerId) override {}
    bool has_window(std::string_view) const override { return false; }
};

class NoMainLoop : public platform::MainLoop {
public:
    void post(std::function<void()>) override {}
    bool on_main_thread() const override { return true; }
};

struct DiscardingApp {
    DroppedEvents events;
    platform::StateRegistry states;
    NoMainLoop main_loop;
    platform::AppHandle handle{events, states, main_loop};
};

}  // namespace orlavinth::fuzz

// What commands and services reach of the running application: events, managed states, the main loop.
// Cheap to copy; every member outlives the handle (the application owns them for the whole run).
#pragma once

#include <functional>

#include "platform/events.hpp"
#include "platform/states.hpp"

namespace orlavinth::platform {

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Runs fn on the main (GTK) thread later. Any thread.
    virtual void post(std::function<void()> fn) = 0;
    virtual bool on_main_thread() const = 0;
};

class AppHandle {
public:
    AppHandle(EventBus& events, StateRegistry& states, MainLoop& main_loop)
        : m_events(&events), m_states(&states), m_main(&main_loop) {}

    EventBus& events() const { return *m_events; }
    StateRegistry& states() const { return *m_states; }
    MainLoop& main_loop() const { return *m_main; }

private:
    EventBus* m_events;
    StateRegistry* m_states;
    MainLoop* m_main;
};

}  // namespace orlavinth::platform

// Stopping long work from a window: while an AbortOnEvent lives, the named event raises its flag, which the work
// polls. Any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/app_handle.hpp"
#include "platform/events.hpp"

namespace orlavinth::platform {

// Raised by a listener, polled by its job. Only ever set to true.
using AbortFlag = std::shared_ptr<std::atomic<bool>>;

// Builds the event's listener from the flag it must raise: the place for what an abort does besides (clearing
// the task-bar progress, say).
using AbortListener = std::function<EventHandler(const AppHandle& app, AbortFlag flag)>;

// The listener that only raises the flag.
EventHandler raise_abort_flag(const AppHandle& app, AbortFlag flag);

class AbortOnEvent {
public:
    AbortOnEvent(const AppHandle& app, std::string event, const AbortListener& listener = raise_abort_flag);
    // Stops listening, so later events do not reach a flag nobody reads.
    ~AbortOnEvent();
    AbortOnEvent(const AbortOnEvent&) = delete;
    AbortOnEvent& operator=(const AbortOnEvent&) = delete;

    const AbortFlag& flag() const { return m_flag; }
    // The listener itself, for aborting the same way without the event.
    const EventHandler& handler() const { return m_handler; }

private:
    AppHandle m_app;
    AbortFlag m_flag = std::make_shared<std::atomic<bool>>(false);
    EventHandler m_handler;
    ListenerId m_id = 0;
};

}  // namespace orlavinth::platform

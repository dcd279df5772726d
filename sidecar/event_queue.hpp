// Hands events from the inference thread to the thread that writes the response. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "events.hpp"

namespace nolt {

class EventQueue {
public:
    void push(Event event);
    // No further events will come; pop() drains what is queued and then reports Closed.
    void close();

    struct Popped {
        enum class Status { event, timeout, closed };
        Status status = Status::timeout;
        Event event;
    };
    Popped pop_for(std::chrono::milliseconds wait);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Event> m_events;
    bool m_closed = false;
};

}  // namespace nolt

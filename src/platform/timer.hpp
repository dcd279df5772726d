// Delayed one-shot work, such as the debounced save of a settings store. Tests give their own timer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orlavinth::platform {

class Timer {
public:
    virtual ~Timer() = default;
    // Runs fn once, `delay` from now, on the timer's own thread. Any thread.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// The process-wide timer: one thread, started on first use and kept until shutdown begins (runtime), when it
// ends and drops the jobs not yet due. Jobs run one after another; keep them short.
std::shared_ptr<Timer> shared_timer();

}  // namespace orlavinth::platform

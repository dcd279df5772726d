// Runs work on the main thread and waits for it.
#pragma once

#include <future>
#include <memory>
#include <type_traits>

#include "platform/app_handle.hpp"

namespace orlavinth::platform {

// Runs fn on the main thread and waits for its result; runs it inline when already there.
// Never call from a thread the main thread may be waiting on.
template <typename F>
auto call_on_main(MainLoop& loop, F&& fn) -> std::invoke_result_t<F> {
    if (loop.on_main_thread()) return fn();
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto result = task->get_future();
    loop.post([task] { (*task)(); });
    return result.get();
}

}  // namespace orlavinth::platform

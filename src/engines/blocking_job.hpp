// Running an engine's blocking body on a blocking worker and waiting for it, from a command's task.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"

namespace orlavinth::engines {

// The job's own result; `failure` when it ended without one (it threw). Any thread but the event loop.
template <typename F>
auto run_engine_job(F&& job, std::string_view failure) -> std::invoke_result_t<std::decay_t<F>&> {
    try {
        return runtime::run_blocking(std::forward<F>(job)).get();
    } catch (const std::exception& e) {
        logging::error("orlavinth::engines", std::string(failure), {{"reason", e.what()}});
    } catch (...) {
        logging::error("orlavinth::engines", std::string(failure));
    }
    return Error(std::string(failure));
}

}  // namespace orlavinth::engines

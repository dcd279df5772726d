// The use case every in-process engine command runs, in this order: the pinned library, the models folder, the
// model the arguments name, the line before the job, the job on a blocking worker, the line after it. A command
// only decodes its arguments into these steps and replies with what comes back; the first failure is the reply.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app_env/paths.hpp"
#include "base/error.hpp"
#include "engines/blocking_job.hpp"
#include "engines/engine_guard.hpp"

namespace orlavinth::engines {

// For a use case with no line before or after its job.
struct NoLine {
    template <typename... Args>
    void operator()(const Args&... /*unused*/) const {}
};
inline constexpr NoLine no_line{};

// The model `resolve` finds: the value type of its Result.
template <typename Resolve>
using ResolvedModel =
    std::remove_cvref_t<decltype(*std::declval<std::invoke_result_t<Resolve&, const std::filesystem::path&>&>())>;

//   resolve(models_folder) -> Result<Model>   the model's folder and files, checked before anything is loaded
//   started(const Model&)                      the line before the job
//   job(Model) -> Result<T>                    the blocking body; when it throws, `failure` is logged and replied
//   finished(const T&, double seconds)         the line after a job that gave its result, timed from `started`
// From a command's task (it waits for the blocking worker), never the event loop.
template <typename Resolve, typename Started, typename Job, typename Finished>
auto run_engine_use_case(Resolve&& resolve, Started&& started, Job&& job, std::string_view failure, Finished&& finished)
    -> std::invoke_result_t<std::decay_t<Job>&, ResolvedModel<Resolve>> {
    using Clock = std::chrono::steady_clock;
    if (Result<void> library = require_engine_library(); !library) return library.error();
    std::filesystem::path models_folder = ORL_TRY(app_env::models_folder_path());
    auto model = ORL_TRY(resolve(std::as_const(models_folder)));

    const Clock::time_point start = Clock::now();
    started(std::as_const(model));
    auto result = run_engine_job(
        [body = std::forward<Job>(job), resolved = std::move(model)]() mutable { return body(std::move(resolved)); },
        failure);
    if (result) finished(std::as_const(*result), std::chrono::duration<double>(Clock::now() - start).count());
    return result;
}

}  // namespace orlavinth::engines

// Language-model jobs (summaries, local translation, one-shot prompts) run one at a time, in the order they were
// handed in: each loads a model of up to several GB, and two at once would hold two copies and halve each other's
// speed. Any thread hands a job in; the jobs run on a blocking worker.
#pragma once

#include <exception>
#include <future>
#include <string>
#include <type_traits>
#include <utility>

#include "base/runtime.hpp"

namespace orlavinth::llm {

// Queues the job behind those handed in before it. An exception escaping it is logged and dropped.
void enqueue_job(runtime::Job job);

// Queues fn; the future carries its result or its exception.
template <typename F>
auto queue_job(F&& fn) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    std::packaged_task<R()> task(std::forward<F>(fn));
    auto result = task.get_future();
    enqueue_job(std::move(task));
    return result;
}

// The text of an exception that ended a job, for the callers' own "the job failed" messages.
std::string job_failure_text(const std::exception_ptr& failure);

}  // namespace orlavinth::llm

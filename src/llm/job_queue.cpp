#include "llm/job_queue.hpp"

#include <deque>
#include <mutex>

#include "base/logging.hpp"
#include "llm/log_targets.hpp"

namespace orlavinth::llm {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<runtime::Job> jobs;  // guarded by mutex
    bool draining = false;          // a worker is running the queue; guarded by mutex
};

Queue& queue() {
    static Queue q;
    return q;
}

void drain() {
    Queue& q = queue();
    while (true) {
        runtime::Job job;
        {
            const std::lock_guard lock(q.mutex);
            // At exit the jobs still waiting are dropped: their callers get a broken promise, not a hang.
            if (runtime::stop_token().stop_requested()) q.jobs.clear();
            if (q.jobs.empty()) {
                q.draining = false;
                return;
            }
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            logging::error(k_llm_target, "a language-model job failed",
                           {{"reason", job_failure_text(std::current_exception())}});
        }
    }
}

}  // namespace

void enqueue_job(runtime::Job job) {
    Queue& q = queue();
    {
        const std::lock_guard lock(q.mutex);
        q.jobs.push_back(std::move(job));
        if (q.draining) return;
        q.draining = true;
    }
    runtime::spawn_blocking(drain);
}

std::string job_failure_text(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("task panicked: ") + e.what();
    } catch (...) {
        return "task panicked";
    }
    return "task panicked";
}

}  // namespace orlavinth::llm

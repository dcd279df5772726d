/*
 * Parses the built-in configuration on a helper thread and passes the outcome back through a job
 * on the caller's stack. The caller joins before it reads the job, so no lock is needed. A failure
 * of any kind leaves the configuration unset, which the caller turns into process exit.
 */
#include "shell/app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/threads.hpp"

namespace orlavinth::shell {
namespace {

constexpr size_t k_context_stack = 8 * 1024 * 1024;

struct ContextJob {
    std::optional<platform::AppConfig> config;
    std::string failure;
};

void* build_context(void* arg) {
    threads::prepare_this_thread();
    auto* job = static_cast<ContextJob*>(arg);
    // An exception leaving a thread's entry function would terminate the process, so its text is
    // kept for the caller to print.
    try {
        auto parsed = platform::parse_app_config(platform::builtin_config_text());
        if (parsed)
            job->config = std::move(parsed).value();
        else
            job->failure = parsed.error().chain();
    } catch (const std::exception& e) {
        job->failure = e.what();
    }
    return nullptr;
}

}  // namespace

platform::AppConfig create_generated_context() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, k_context_stack);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, build_context, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The size in this text is k_context_stack spelled out; change both together.
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    if (!job.config) {
        std::fprintf(stderr, "the generated application context panicked during creation: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(*job.config);
}

}  // namespace orlavinth::shell

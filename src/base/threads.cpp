/*
 * Keeps a process-wide count of threads and sets up each new one. starting() adds one, and either
 * start_failed() or the end of a Running object takes it off again; Running's constructor does not
 * count, so starting() has to come first. Each change wakes whoever is in
 * wait_until_none_running().
 */
#include "base/threads.hpp"

#include <pthread.h>
#include <csignal>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace orlavinth::threads {
namespace {

struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
};

// Never destroyed: threads may still end while static destructors run.
Count& count() {
    static auto* c = new Count;
    return *c;
}

void add(std::ptrdiff_t delta) {
    Count& c = count();
    {
        const std::lock_guard lock(c.mutex);
        c.running = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c.running) + delta);
    }
    c.changed.notify_all();
}

// Gives a thread a separate stack for signal handlers installed with SA_ONSTACK, which can then
// run even when the normal stack has overflowed.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        // One the thread already has (set up by someone else) stays.
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
        const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(SIGSTKSZ), std::size_t{64} * 1024);
        m_memory = new char[size];
        stack_t stack{};
        stack.ss_sp = m_memory;
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) {
            delete[] m_memory;
            m_memory = nullptr;
        }
    }
    ~AlternateStack() {
        if (m_memory == nullptr) return;
        stack_t off{};
        // The kernel must let go of the memory before it is freed, or a late signal would run on
        // freed memory.
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        delete[] m_memory;
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    char* m_memory = nullptr;
};

}  // namespace

void prepare_this_thread() {
    // Built on a thread's first call and destroyed when that thread ends; further calls on the
    // same thread do nothing.
    thread_local const AlternateStack stack;
}

namespace detail {

void starting() {
    add(1);
}

void start_failed() {
    add(-1);
}

Running::Running(const std::string& name) {
    prepare_this_thread();
    // Linux allows 15 characters plus the terminator and refuses a longer name outright, hence the
    // cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

Running::~Running() {
    add(-1);
}

}  // namespace detail

std::size_t running() {
    Count& c = count();
    const std::lock_guard lock(c.mutex);
    return c.running;
}

bool wait_until_none_running(std::chrono::milliseconds limit) {
    Count& c = count();
    std::unique_lock lock(c.mutex);
    // Returns at once when the count is already zero; at the limit the result is whether it is
    // zero by then.
    return c.changed.wait_for(lock, limit, [&] { return c.running == 0; });
}

}  // namespace orlavinth::threads

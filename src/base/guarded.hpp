// A value behind a mutex, reached only through a guard. A holder that unwinds by an exception marks the
// value poisoned, so the next holder can tell that the last change may be half done.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace orlavinth {

template <typename T>
class Guarded {
public:
    template <typename... Args>
    explicit Guarded(Args&&... args) : m_value(std::forward<Args>(args)...) {}

    class Guard {
    public:
        explicit Guard(Guarded& owner)
            : m_owner(&owner), m_lock(owner.m_mutex), m_exceptions(std::uncaught_exceptions()) {}
        Guard(Guarded& owner, std::try_to_lock_t)
            : m_owner(&owner), m_lock(owner.m_mutex, std::try_to_lock), m_exceptions(std::uncaught_exceptions()) {}
        ~Guard() {
            // A moved-from guard holds no lock: it neither touches the flag nor blames the value.
            if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned = true;
        }
        Guard(Guard&&) noexcept = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

        T* operator->() { return &m_owner->m_value; }
        T& operator*() { return m_owner->m_value; }
        bool held() const { return m_lock.owns_lock(); }
        // A previous holder unwound while holding the lock.
        bool poisoned() const { return m_owner->m_poisoned; }

    private:
        Guarded* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    // Blocks until the lock is free. Any thread; never from the main thread when a worker may hold it long.
    Guard lock() { return Guard(*this); }
    // The guard when the lock is free now, else nullopt; never waits. Any thread, audio callbacks included.
    std::optional<Guard> try_lock() {
        Guard guard(*this, std::try_to_lock);
        if (!guard.held()) return std::nullopt;
        return guard;
    }

private:
    std::mutex m_mutex;
    bool m_poisoned = false;  // guarded by m_mutex
    T m_value;
};

}  // namespace orlavinth

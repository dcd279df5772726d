// Runs inferences one at a time, in the order their requests asked (whisper_full is CPU-bound and not safe to
// run twice on one context). Any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nolt {

class InferenceQueue;

// The right to run one inference; passes the turn on when destroyed. Move-only.
class InferenceTurn {
public:
    InferenceTurn(InferenceTurn&& other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
    InferenceTurn& operator=(InferenceTurn&&) = delete;
    InferenceTurn(const InferenceTurn&) = delete;
    InferenceTurn& operator=(const InferenceTurn&) = delete;
    ~InferenceTurn();

private:
    friend class InferenceQueue;
    explicit InferenceTurn(InferenceQueue* queue) : m_queue(queue) {}
    InferenceQueue* m_queue;
};

class InferenceQueue {
public:
    // Blocks until it is this caller's turn; nullopt once the queue is closed.
    std::optional<InferenceTurn> wait_turn();
    // Wakes every waiter with nullopt and refuses new ones (shutdown).
    void close();

private:
    friend class InferenceTurn;
    void release();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_next_ticket = 0;
    std::uint64_t m_serving = 0;
    bool m_closed = false;
};

}  // namespace nolt

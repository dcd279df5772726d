// What the live tests share: a session clock the test sets, a tick the test releases one at a time, and a
// scripted sidecar that answers each file with the next scripted answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "live/environment.hpp"
#include "sidecar_client/nolt_events.hpp"

namespace orlavinth::test {

// The chunk loop's waits return only when the test ticks or the stop fires. Any thread.
class Ticker {
public:
    // Lets one wait return as a timer would, and waits until the loop has done that tick's work (it is waiting
    // again) or the session has ended; false when that did not happen (the bound only keeps a fault from hanging).
    bool tick();
    bool wait_for_stop(const OneShotSignal& stop);
    // The loop has left for good; tick() no longer waits.
    void ended();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_released = 0;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_waiting = 0;  // calls that are waiting now
    bool m_ended = false;
};

// One scripted answer of the sidecar: its items, and an optional refusal.
struct SidecarAnswer {
    std::vector<sidecar_client::NoltItem> items;
    std::optional<std::string> refused;  // the request cannot start
};

class ScriptedSidecar {
public:
    void push(SidecarAnswer answer);
    // The requests seen so far: their options, and the bytes of the file when it was sent.
    struct Seen {
        sidecar_client::TranscribeOptions options;
        std::vector<float> samples;  // normalised, as read from the WAV
        std::uint32_t sample_rate = 0;
        std::uint16_t channels = 0;
    };
    std::vector<Seen> seen() const;
    // Waits (bounded) until `count` requests have arrived; whether they did.
    bool wait_for_requests(std::size_t count);
    // Holds every answer until release() (a slow sidecar).
    void hold();
    void release();

    // Requests dropped by their caller while held.
    std::size_t aborted() const;

    Result<void> answer(const sidecar_client::TranscribeOptions& options, const live::ItemSink& sink,
                        const std::shared_ptr<std::atomic<bool>>& abort);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SidecarAnswer> m_answers;
    std::vector<Seen> m_seen;
    bool m_held = false;
    std::size_t m_aborted = 0;
};

// A standard environment whose clock reads `now_ns`, whose loop waits on `ticker`, whose files go to `folder`,
// and whose sidecar is `sidecar` (nullptr: none runs).
std::shared_ptr<live::Environment> test_environment(const std::filesystem::path& folder,
                                                    std::shared_ptr<std::atomic<std::int64_t>> now_ns,
                                                    std::shared_ptr<Ticker> ticker,
                                                    std::shared_ptr<ScriptedSidecar> sidecar);

sidecar_client::NoltItem segment(double start, double end, std::string text, std::optional<std::int32_t> speaker = {});

}  // namespace orlavinth::test

// Small pieces a live session shares between its task, its chunk tasks and its capture callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sync.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::live {

inline constexpr std::string_view k_target = "orlavinth::cmd::live";

// The no-speech warning, without its end: the chunk path adds how to switch its silence test off, the streaming
// path (which has no such test) only a full stop.
inline constexpr std::string_view k_no_speech =
    "No speech detected from the input device. Check the microphone volume in the system's sound settings";

// Marks the one chunk recognition in flight. Any thread.
class ChunkGate {
public:
    void enter() {
        const std::lock_guard lock(m_mutex);
        m_busy = true;
    }
    void leave() {
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
    bool busy() const {
        const std::lock_guard lock(m_mutex);
        return m_busy;
    }
    // Whether the gate was free within `limit`.
    bool wait_free(std::chrono::milliseconds limit) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return !m_busy; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_busy = false;
};

// Streams that stopped delivering, reported by their callbacks. When every source has failed, the session is
// asked to end, as by a stop: it saves what it captured and reports the end as usual. Any thread.
class DeviceWatch {
public:
    DeviceWatch(std::size_t sources, std::shared_ptr<OneShotSignal> stop)
        : m_sources(sources), m_stop(std::move(stop)) {}

    void failed(const std::string& text) {
        bool all_failed = false;
        {
            const std::lock_guard lock(m_mutex);
            m_unreported.push_back(text);
            all_failed = ++m_failed >= m_sources;
        }
        if (all_failed) m_stop->fire();
    }
    // Failures not yet reported to the user.
    std::vector<std::string> take_unreported() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_unreported, {});
    }

private:
    std::mutex m_mutex;
    std::size_t m_sources;
    std::size_t m_failed = 0;
    std::vector<std::string> m_unreported;
    std::shared_ptr<OneShotSignal> m_stop;
};

// `live_error` {message}; a failed emission is ignored.
void emit_live_error(const platform::AppHandle& app, const std::string& message);
// `live_partial` {text}.
void emit_live_partial(const platform::AppHandle& app, const std::string& text);

// The cause of a decode the recogniser broke off by throwing, for the user: a model whose files do not belong
// together, such as a tokens.txt of another model, ends that way. `what` is the library's own text.
std::string undecodable(std::string_view what);

// A failure that may recur with every chunk or poll: the session's user hears of the first one only. Any thread.
class OnceError {
public:
    void say(const platform::AppHandle& app, const std::string& message) {
        if (!m_said.exchange(true)) emit_live_error(app, message);
    }

private:
    std::atomic<bool> m_said{false};
};

// "{prefix}{8 letters and digits}.wav" in `folder`.
std::filesystem::path temp_file(const std::filesystem::path& folder, std::string_view prefix);

// Removes a file, ignoring errors.
void remove_quietly(const std::filesystem::path& path);

}  // namespace orlavinth::live

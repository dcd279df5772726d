// Stand-ins for the application's event bus, main loop and task bar, for tests that build an application handle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/events.hpp"
#include "platform/taskbar.hpp"

namespace orlavinth::test {

// Drops every event; every window exists.
class SilentEvents : public platform::EventBus {
public:
    Result<void> emit(std::string_view, const platform::Json&, platform::EventTarget) override { return {}; }
    Result<void> emit_to(std::string_view, std::string_view, const platform::Json&) override { return {}; }
    platform::ListenerId listen(std::string, platform::EventHandler) override { return 0; }
    void unlisten(platform::ListenerId) override {}
    bool has_window(std::string_view) const override { return true; }
};

// Records what is emitted and keeps the core's listeners, which only raise() reaches. Any thread.
class RecordingEvents : public platform::EventBus {
public:
    struct Emitted {
        std::string name;
        platform::Json payload;
        platform::EventTarget target;
        std::string window = {};                                                      // the one window of an emit_to
        std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();  // when it was emitted
    };

    Result<void> emit(std::string_view name, const platform::Json& payload, platform::EventTarget target) override;
    Result<void> emit_to(std::string_view label, std::string_view name, const platform::Json& payload) override;
    platform::ListenerId listen(std::string name, platform::EventHandler handler) override;
    void unlisten(platform::ListenerId id) override;
    bool has_window(std::string_view label) const override;

    // As a window emitting `name`: reaches the core's listeners only.
    void raise(const std::string& name, const std::string& payload_json = "null");
    // The windows that exist; only "main" at first.
    void set_windows(std::set<std::string> labels);

    std::size_t listener_count(std::string_view name) const;
    std::vector<Emitted> emitted() const;
    std::vector<Emitted> emitted(std::string_view name) const;
    std::vector<platform::Json> payloads(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    // Waits until `count` events of that name were emitted, and returns those there are. The bound only keeps a
    // fault from hanging the test.
    std::vector<Emitted> wait_for(std::string_view name, std::size_t count = 1) const;
    void clear();

private:
    std::vector<Emitted> emitted_locked(std::string_view name) const;
    std::vector<platform::EventHandler> handlers_locked(std::string_view name) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Emitted> m_emitted;
    std::map<platform::ListenerId, std::pair<std::string, platform::EventHandler>> m_listeners;
    platform::ListenerId m_next = 1;
    std::set<std::string, std::less<>> m_windows{"main"};
};

// Runs posted work at once, on the posting thread.
class InlineMainLoop : public platform::MainLoop {
public:
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
};

// Drops posted work; no thread is the main thread.
class NoMainLoop : public platform::MainLoop {
public:
    void post(std::function<void()>) override {}
    bool on_main_thread() const override { return false; }
};

// Keeps posted work until drain() runs it, in order.
class QueueLoop : public platform::MainLoop {
public:
    void post(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
    bool on_main_thread() const override { return true; }
    void drain() {
        while (!queue.empty()) {
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
    }
    std::deque<std::function<void()>> queue;
};

// Records the progress requests. Any thread.
class RecordingTaskbar : public platform::TaskbarProgress {
public:
    Result<void> set_progress(const platform::ProgressRequest& request) override;
    std::vector<platform::ProgressRequest> requests() const;
    // Whether the last request cleared the indicator.
    bool cleared() const;

private:
    mutable std::mutex m_mutex;
    std::vector<platform::ProgressRequest> m_requests;
};

}  // namespace orlavinth::test

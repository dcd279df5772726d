// What the download tests run commands in: an event bus that records what the core emits and lets the test
// emit as a window would, a task-bar fake, a home of temporary folders, and the application's command table.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cmd/command_table.hpp"
#include "platform/app_handle.hpp"
#include "platform/taskbar.hpp"

namespace orlavinth::test {

namespace fs = std::filesystem;
using platform::Json;

struct EmittedEvent {
    std::string name;
    Json payload;
};

class RecordingEvents : public platform::EventBus {
public:
    Result<void> emit(std::string_view name, const Json& payload, platform::EventTarget) override {
        std::vector<platform::EventHandler> handlers;
        {
            const std::lock_guard lock(m_mutex);
            m_events.push_back({std::string(name), payload});
            for (const auto& [id, entry] : m_listeners)
                if (entry.first == name) handlers.push_back(entry.second);
        }
        m_changed.notify_all();
        for (const auto& handler : handlers) handler(payload.dump());
        return {};
    }
    platform::ListenerId listen(std::string name, platform::EventHandler handler) override {
        const std::lock_guard lock(m_mutex);
        m_listeners.emplace(++m_next, std::make_pair(std::move(name), std::move(handler)));
        return m_next;
    }
    void unlisten(platform::ListenerId id) override {
        const std::lock_guard lock(m_mutex);
        m_listeners.erase(id);
    }
    bool has_window(std::string_view label) const override {
        const std::lock_guard lock(m_mutex);
        return m_windows.count(std::string(label)) > 0;
    }

    // As a window emitting `name`: reaches the core's listeners only.
    void window_emits(const std::string& name) {
        std::vector<platform::EventHandler> handlers;
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& [id, entry] : m_listeners)
                if (entry.first == name) handlers.push_back(entry.second);
        }
        for (const auto& handler : handlers) handler("null");
    }
    void set_windows(std::set<std::string> labels) {
        const std::lock_guard lock(m_mutex);
        m_windows = std::move(labels);
    }
    std::size_t listener_count(const std::string& name) const {
        const std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& [id, entry] : m_listeners) n += entry.first == name ? 1U : 0U;
        return n;
    }
    std::vector<EmittedEvent> events() const {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Json> payloads(const std::string& name) const {
        std::vector<Json> out;
        for (const EmittedEvent& e : events())
            if (e.name == name) out.push_back(e.payload);
        return out;
    }
    // Waits (up to a generous bound, so a fault fails rather than hangs) for an event of that name.
    bool wait_for(const std::string& name) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const EmittedEvent& e : m_events)
                if (e.name == name) return true;
            return false;
        });
    }
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EmittedEvent> m_events;
    std::map<platform::ListenerId, std::pair<std::string, platform::EventHandler>> m_listeners;
    platform::ListenerId m_next = 0;
    std::set<std::string> m_windows{"main"};
};

class InlineMainLoop : public platform::MainLoop {
public:
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
};

class FakeTaskbar : public platform::TaskbarProgress {
public:
    Result<void> set_progress(const platform::ProgressRequest& request) override {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        return {};
    }
    std::vector<platform::ProgressRequest> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::ProgressRequest> m_requests;
};

class TestApp {
public:
    TestApp() { m_states.manage<platform::TaskbarProgress>(m_taskbar); }

    cmd::ReplyValue call(std::string_view name, Json args = Json::object()) {
        const auto entry = cmd::CommandTable::application().find(name);
        if (!entry) {
            ADD_FAILURE() << "no command " << name;
            return {false, Json()};
        }
        const cmd::Call call{m_app, name, "main"};
        return entry->invoke(call, platform::Payload(std::move(args)));
    }

    RecordingEvents& events() { return m_events; }
    FakeTaskbar& taskbar() { return *m_taskbar; }
    const platform::AppHandle& app() const { return m_app; }

private:
    RecordingEvents m_events;
    platform::StateRegistry m_states;
    InlineMainLoop m_main;
    std::shared_ptr<FakeTaskbar> m_taskbar = std::make_shared<FakeTaskbar>();
    platform::AppHandle m_app{m_events, m_states, m_main};
};

// GLib reads the XDG folders once per process: each test binary points them, the temporary folder and the
// session bus at a temporary home before any test runs, and removes it at the end.
class TemporaryHome : public ::testing::Environment {
public:
    static fs::path root() { return s_root; }
    static fs::path models() { return s_root / "data" / "Orlavinth" / "models"; }
    static fs::path local_data() { return s_root / "data" / "com.orlavinth.app"; }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlavinth_dl_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "share"})
            fs::create_directories(s_root / sub);
        ::setenv("HOME", (s_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s_root / "cache").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (s_root / "share").c_str(), 1);
        ::setenv("TMPDIR", (s_root / "tmp").c_str(), 1);
        // No desktop to talk to: a bus address that refuses at once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (s_root / "no-bus").string()).c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(s_root, ec);
    }

private:
    static inline fs::path s_root;
};

// Registered once in every test binary that includes this header.
[[maybe_unused]] inline const auto* const g_temporary_home = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

// Every file below `folder` (relative paths), for "nothing left behind" checks.
inline std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orlavinth::test

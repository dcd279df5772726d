// Stand-ins on a private D-Bus bus for what the desktop offers: a dock that listens for launcher-entry updates, and
// a file manager that serves ShowItems.
#pragma once

#include <gio/gio.h>

#include <memory>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlavinth::test {

struct MainContextDeleter {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextDeleter>;

// One Update signal of com.canonical.Unity.LauncherEntry.
struct LauncherUpdate {
    std::string path;
    std::string app_uri;
    std::optional<double> progress;
    std::optional<bool> progress_visible;
};

// Listens for launcher-entry updates from anyone on the bus, as a dock does. Serves on a thread of its own.
class FakeDock {
public:
    // Throws when it cannot connect; once constructed its match rule is in place on the bus.
    explicit FakeDock(const std::string& address);
    ~FakeDock();
    FakeDock(const FakeDock&) = delete;
    FakeDock& operator=(const FakeDock&) = delete;

    // The updates so far, once there are at least `count` of them or `bound` has passed.
    std::vector<LauncherUpdate> wait_for(std::size_t count, std::chrono::milliseconds bound) const;

private:
    void serve(const std::string& address);
    static void on_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self);

    MainContextPtr m_context{g_main_context_new()};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_ready = false;
    std::string m_setup_error;
    std::vector<LauncherUpdate> m_updates;
};

// Owns org.freedesktop.FileManager1 and records the URIs of each ShowItems call; answers with an error when asked to.
class FakeFileManager {
public:
    enum class Answer { success, failure };

    FakeFileManager(const std::string& address, Answer answer);
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    std::vector<std::vector<std::string>> calls() const;

private:
    void serve(const std::string& address);
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    Answer m_answer;
    MainContextPtr m_context{g_main_context_new()};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_ready = false;
    std::string m_setup_error;
    std::vector<std::vector<std::string>> m_calls;
};

}  // namespace orlavinth::test

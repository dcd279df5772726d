// A stand-in for the desktop's tray host: owns org.kde.StatusNotifierWatcher on a bus and records the items that
// register with it. It serves D-Bus from a thread of its own, so the test thread is free to wait.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlavinth::test {

class FakeWatcher {
public:
    struct Item {
        std::string service;  // the bus name that serves the item
        std::string path;     // its object path
    };

    // Throws when the name cannot be owned on the bus at `address`.
    explicit FakeWatcher(const std::string& address);
    ~FakeWatcher();
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    std::vector<Item> items() const;
    // The first registered item; nullopt when none came within `bound`.
    std::optional<Item> wait_for_item(std::chrono::milliseconds bound) const;

private:
    struct ContextDeleter {
        void operator()(GMainContext* c) const { g_main_context_unref(c); }
    };

    void serve(const std::string& address);
    void record(Item item);

    static void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar* object_path,
                               const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender, const gchar* object_path,
                                     const gchar* interface_name, const gchar* property_name, GError** error,
                                     gpointer self);

    std::unique_ptr<GMainContext, ContextDeleter> m_context;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_ready = false;       // guarded by m_mutex
    std::string m_setup_error;  // guarded by m_mutex
    std::vector<Item> m_items;  // guarded by m_mutex
};

}  // namespace orlavinth::test

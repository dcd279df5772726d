/*
 * Runs two D-Bus peers for tests, each on a thread and main context of its own: one records
 * launcher-entry signals, the other answers ShowItems calls and records their URIs. Each
 * constructor starts serve() and blocks in await_ready until that thread has reported through
 * m_ready and m_setup_error. From then on the callbacks append to a vector under m_mutex, and
 * tests read copies of it. To stop, m_stop is set first, then the context is woken so that the
 * blocked loop sees it, and the thread is joined.
 */
#include "bus_fakes.hpp"

#include <stdexcept>
#include <utility>

#include "platform/linux/gobject.hpp"
#include "support/bus_service.hpp"

namespace orlavinth::test {
namespace {

constexpr auto k_setup_patience = std::chrono::seconds(30);

using platform::gtk::GErrorPtr;
using platform::gtk::GObjectPtr;

// A method call to the bus itself: once answered, everything sent before it (a match rule) has been handled.
bool round_trip(GDBusConnection* connection) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// Waits until a serving thread reported that it is ready; throws what it reported otherwise.
void await_ready(std::mutex& mutex, std::condition_variable& changed, const bool& ready, const std::string& error,
                 const char* what) {
    std::unique_lock lock(mutex);
    const bool answered = changed.wait_for(lock, k_setup_patience, [&] { return ready; });
    // The lock is held again here, so `error` may be read. With `what` as "fake dock", a silent
    // bus gives "fake dock: no answer from the bus".
    if (!answered || !error.empty())
        throw std::runtime_error(std::string(what) + ": " + (answered ? error : "no answer from the bus"));
}

constexpr const char* k_file_manager_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg name="uris" type="as" direction="in"/><arg name="startup" type="s" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

// ---- FakeDock ----

FakeDock::FakeDock(const std::string& address) {
    // Started in the body, not in the initialiser list: m_thread is declared before the mutex, the
    // condition variable and the results, which serve() uses.
    m_thread = std::thread([this, address] { serve(address); });
    try {
        await_ready(m_mutex, m_changed, m_ready, m_setup_error, "fake dock");
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a thread that
        // is still joinable ends the process, so the thread is stopped and joined here.
        m_stop = true;
        g_main_context_wakeup(m_context.get());
        m_thread.join();
        throw;
    }
}

FakeDock::~FakeDock() {
    m_stop = true;
    g_main_context_wakeup(m_context.get());
    m_thread.join();
}

void FakeDock::serve(const std::string& address) {
    const ThreadDefaultContext thread_default(m_context.get());
    std::string failure;
    const auto connection = connect_to_bus(address, failure);
    guint subscription = 0;
    if (connection) {
        // Signals come to the context that is the thread default now: this thread's.
        subscription = g_dbus_connection_signal_subscribe(
            connection.get(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &FakeDock::on_signal, this, nullptr);
        // Subscribing does not wait for the bus. Without this, an update sent from another
        // connection right after construction could arrive before the match rule and be missed.
        if (!round_trip(connection.get())) failure = "the bus did not answer";
    }
    {
        const std::lock_guard lock(m_mutex);
        // Error and flag are set under one lock, so a waiter that sees `ready` also sees the
        // matching error. The lock is released before the loop, whose callbacks take it.
        m_setup_error = failure;
        m_ready = true;
        m_changed.notify_all();
    }
    if (!failure.empty()) return;
    while (!m_stop) g_main_context_iteration(m_context.get(), TRUE);
    g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

void FakeDock::on_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
    LauncherUpdate update;
    update.path = path;
    // Anyone on the bus may send this signal, and g_variant_get needs a matching type; other
    // shapes are dropped unrecorded.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    // "&s" borrows the text, while "@a{sv}" hands over a reference, hence the unref below.
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    update.app_uri = uri;
    gdouble progress = 0;
    // A key that is absent or of another type leaves the optional empty: {"progress": 0.5} gives
    // progress 0.5 and no value for progress_visible, which is not the same as false.
    if (g_variant_lookup(properties, "progress", "d", &progress)) update.progress = progress;
    gboolean visible = FALSE;
    if (g_variant_lookup(properties, "progress-visible", "b", &visible)) update.progress_visible = visible != FALSE;
    g_variant_unref(properties);

    auto* dock = static_cast<FakeDock*>(self);
    const std::lock_guard lock(dock->m_mutex);
    dock->m_updates.push_back(std::move(update));
    dock->m_changed.notify_all();
}

// Returns whatever is there when the wait ends, which may be fewer than `count` after a timeout,
// or more; the caller has to check the size.
std::vector<LauncherUpdate> FakeDock::wait_for(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, bound, [&] { return m_updates.size() >= count; });
    return m_updates;
}

// ---- FakeFileManager ----

FakeFileManager::FakeFileManager(const std::string& address, Answer answer) : m_answer(answer) {
    // m_answer is set before the thread starts and not changed later, so on_method_call reads it
    // without the lock.
    m_thread = std::thread([this, address] { serve(address); });
    try {
        await_ready(m_mutex, m_changed, m_ready, m_setup_error, "fake file manager");
    } catch (...) {
        m_stop = true;
        g_main_context_wakeup(m_context.get());
        m_thread.join();
        throw;
    }
}

FakeFileManager::~FakeFileManager() {
    m_stop = true;
    g_main_context_wakeup(m_context.get());
    m_thread.join();
}

void FakeFileManager::serve(const std::string& address) {
    const ThreadDefaultContext thread_default(m_context.get());
    std::string failure;
    const auto connection = connect_to_bus(address, failure);
    const std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> node(
        g_dbus_node_info_new_for_xml(k_file_manager_xml, nullptr));
    guint registration = 0;
    if (connection) {
        static const GDBusInterfaceVTable vtable{&FakeFileManager::on_method_call, nullptr, nullptr, {}};
        registration = g_dbus_connection_register_object(
            connection.get(), "/org/freedesktop/FileManager1",
            g_dbus_node_info_lookup_interface(node.get(), "org.freedesktop.FileManager1"), &vtable, this, nullptr,
            nullptr);
        // The object is exported before the name is requested, so a caller that finds the name
        // finds the object too. A text from own_bus_name that is not empty counts as a failure.
        if (registration == 0)
            failure = "cannot export the file manager";
        else if (!own_bus_name(connection.get(), "org.freedesktop.FileManager1").empty())
            failure = "cannot own the name";
    }
    {
        const std::lock_guard lock(m_mutex);
        m_setup_error = failure;
        m_ready = true;
        m_changed.notify_all();
    }
    if (!failure.empty()) return;
    while (!m_stop) g_main_context_iteration(m_context.get(), TRUE);
    g_dbus_connection_unregister_object(connection.get(), registration);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

void FakeFileManager::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<FakeFileManager*>(self);
    if (std::string(method) != "ShowItems") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &startup);
    std::vector<std::string> uris;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    {
        // Recorded before the answer and whichever answer is set, so a caller that got its reply,
        // even the error, finds its URIs in calls().
        const std::lock_guard lock(manager->m_mutex);
        manager->m_calls.push_back(std::move(uris));
    }
    if (manager->m_answer == Answer::success) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot show");
    }
}

std::vector<std::vector<std::string>> FakeFileManager::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

}  // namespace orlavinth::test

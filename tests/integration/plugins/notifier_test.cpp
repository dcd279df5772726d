// The desktop notifier over libnotify against a notification service of our own on the test session's bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifications.hpp"

namespace orlavinth::platform {
namespace {

// GDBus checks incoming calls against this description before on_call sees them: an undeclared
// method or wrong argument types are answered with an error. on_call relies on that when it reads
// arguments by position and takes what is left after three names for CloseNotification.
constexpr const char* k_interface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>)";

// Owns org.freedesktop.Notifications on a connection and a thread of its own, and records what it is asked:
// "notify <app>|<summary>|<body> -> <id>" and "close <id>".
class FakeNotificationService {
public:
    // `client`: the unique bus name whose calls are recorded.
    explicit FakeNotificationService(std::string client) : m_client(std::move(client)), m_thread([this] { run(); }) {
        // Blocks until run() knows whether the name was obtained, so owns_name() has an answer as
        // soon as the constructor returns.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_state != State::starting; });
    }
    // The join lets run() withdraw the name and the object before the members that on_call reaches
    // through `this` are destroyed.
    ~FakeNotificationService() {
        g_main_loop_quit(m_loop);
        m_thread.join();
    }
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    bool owns_name() const {
        const std::lock_guard lock(m_mutex);
        return m_state == State::owning;
    }
    // Returns a copy, as the service thread may append while the caller compares.
    std::vector<std::string> calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    enum class State { starting, owning, failed };

    // GDBus delivers callbacks to the context that is the thread default at registration, so the
    // push has to come before the connection, the object and the name are set up. on_call,
    // on_acquired and on_lost then run on this thread, from the loop below.
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = connect();
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(k_interface, nullptr);
        guint object = 0;
        guint owner = 0;
        if (bus != nullptr && info != nullptr) {
            static const GDBusInterfaceVTable k_vtable = {&FakeNotificationService::on_call, nullptr, nullptr, {}};
            object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                                       &k_vtable, this, nullptr, nullptr);
            // on_lost is also called when another owner already holds the name, so a taken name
            // ends the constructor's wait with `failed`. The object is registered first, so
            // whoever sees the name can already call it.
            owner = g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                 &FakeNotificationService::on_acquired,
                                                 &FakeNotificationService::on_lost, this, nullptr);
        } else {
            // No name callback comes on this path, so the waiting constructor has to be released
            // here.
            set_state(State::failed);
        }
        g_main_loop_run(m_loop);
        // Undone in reverse order while the connection is still open; zero marks a step that did
        // not take place.
        if (owner != 0) g_bus_unown_name(owner);
        if (object != 0) g_dbus_connection_unregister_object(bus, object);
        if (info != nullptr) g_dbus_node_info_unref(info);
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // A connection of its own: the notifier's calls then cross the bus as they would from another process.
    static GDBusConnection* connect() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr) return nullptr;
        // The second flag makes GDBus say Hello to the bus and get a unique name, without which no
        // well-known name can be requested. A failure gives null, which run() turns into `failed`.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        return bus;
    }

    void set_state(State state) {
        const std::lock_guard lock(m_mutex);
        m_state = state;
        m_changed.notify_all();
    }

    static void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeNotificationService*>(self)->set_state(State::owning);
    }
    static void on_lost(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeNotificationService*>(self)->set_state(State::failed);
    }

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationService*>(data);
        const std::string name = method;
        if (name == "GetCapabilities") {
            const gchar* caps[] = {"body", nullptr};
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        }
        if (name == "GetServerInformation")
            return g_dbus_method_invocation_return_value(invocation,
                                                         g_variant_new("(ssss)", "fake", "e2e", "1", "1.2"));
        // Held to the end of the call, for the id counter and the list; the two replies above
        // touch neither.
        const std::lock_guard lock(self->m_mutex);
        // Other processes of the test session may notify too: only this one's calls are recorded.
        const bool ours = sender != nullptr && self->m_client == sender;
        if (name == "Notify") {
            const gchar* app = nullptr;
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            // "&s" borrows the text from `params`, so nothing is freed here. Positions 0, 3 and 4
            // of a Notify call are the application name, the summary and the body.
            g_variant_get_child(params, 0, "&s", &app);
            g_variant_get_child(params, 3, "&s", &summary);
            g_variant_get_child(params, 4, "&s", &body);
            // Incremented before use, so ids start at 1; zero is not a valid notification id.
            // Argument 1, the id to be replaced, is not looked at: each Notify gets a new id.
            const guint32 id = ++self->m_next_id;
            // Recorded before the reply goes out, so a caller that waited for the answer finds its
            // call in calls().
            if (ours)
                self->m_calls.push_back("notify " + std::string(app) + "|" + summary + "|" + body + " -> " +
                                        std::to_string(id));
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        }
        guint32 id = 0;
        g_variant_get(params, "(u)", &id);
        if (ours) self->m_calls.push_back("close " + std::to_string(id));
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::starting;   // guarded by m_mutex
    std::vector<std::string> m_calls;  // guarded by m_mutex
    guint32 m_next_id = 0;             // guarded by m_mutex
    const std::string m_client;
    // Set by run() before it reports a state, so it is valid once the constructor has returned.
    GMainLoop* m_loop = nullptr;
    // Declared last, so that the mutex, the state and the other members exist before the thread
    // starts to use them.
    std::thread m_thread;
};

// Numbers 7 and 8 get the service's ids 1 and 2. Showing 7 again closes id 1 and gets id 3, so
// closing 8 later sends "close 2", and closing 99 sends nothing.
TEST(DesktopNotifier, ShowsReplacesAndClosesThroughTheNotificationService) {
    // libnotify calls over the process's shared session connection; held so that it stays the same one.
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> shared(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
    ASSERT_NE(shared, nullptr);
    FakeNotificationService service(g_dbus_connection_get_unique_name(shared.get()));
    ASSERT_TRUE(service.owns_name());
    const auto notifier = desktop_notifier();

    ASSERT_TRUE(notifier->show({7, "Transcript ready", "meeting.wav", ""}).ok());
    ASSERT_TRUE(notifier->show({8, "Model installed", "", ""}).ok());
    // The same number again replaces the first.
    ASSERT_TRUE(notifier->show({7, "Transcript saved", "notes.txt", ""}).ok());
    ASSERT_EQ(notifier->active().size(), 2U);
    // The replaced entry was taken out and the new one added at the end, so the order is 8, 7.
    EXPECT_EQ(notifier->active()[0].id, 8);
    notifier->close(8);
    notifier->close(99);  // unknown: nothing to do

    EXPECT_EQ(service.calls(), (std::vector<std::string>{
                                   "notify Orlavinth|Transcript ready|meeting.wav -> 1",
                                   "notify Orlavinth|Model installed| -> 2",
                                   "close 1",
                                   "notify Orlavinth|Transcript saved|notes.txt -> 3",
                                   "close 2",
                               }));
    ASSERT_EQ(notifier->active().size(), 1U);
    EXPECT_EQ(notifier->active()[0].title, "Transcript saved");
}

}  // namespace
}  // namespace orlavinth::platform

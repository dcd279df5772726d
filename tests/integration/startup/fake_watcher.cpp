/*
 * Plays the tray host on a D-Bus connection that is served by a thread with its own GLib main
 * context. The constructor starts `serve()` on that thread and blocks until it reports either
 * success or an error text; the destructor raises `m_stop`, wakes the context and joins.
 * Registrations arrive in `on_method_call` and go through `record()` into a list that property
 * reads and waiting tests share under `m_mutex`. `m_changed` announces both the end of the setup
 * and each new item.
 */
#include "fake_watcher.hpp"

#include <stdexcept>
#include <utility>

#include "platform/linux/gobject.hpp"
#include "support/bus_service.hpp"

namespace orlavinth::test {
namespace {

constexpr const char* k_name = "org.kde.StatusNotifierWatcher";
constexpr const char* k_path = "/StatusNotifierWatcher";
constexpr const char* k_interface = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before the handlers run, so
// `on_method_call` can unpack a single string without testing the type. The interface name in it
// must equal `k_interface`, or the lookup in `serve()` finds nothing to export.
constexpr const char* k_introspection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

constexpr auto k_setup_patience = std::chrono::seconds(30);

// The one form in which an item is compared, listed and announced: service ":1.7" with path
// "/StatusNotifierItem" becomes ":1.7/StatusNotifierItem".
std::string item_key(const FakeWatcher::Item& item) {
    return item.service + item.path;
}

}  // namespace

FakeWatcher::FakeWatcher(const std::string& address) : m_context(g_main_context_new()) {
    // Started in the body and not in the initializer list, because `m_mutex` and `m_changed` are
    // declared after `m_thread` and would not exist yet.
    m_thread = std::thread([this, address] { serve(address); });
    std::unique_lock lock(m_mutex);
    const bool answered = m_changed.wait_for(lock, k_setup_patience, [this] { return m_ready; });
    const std::string failure = answered ? m_setup_error : "no answer from the bus";
    // The thread may still need `m_mutex` to report its failure, so joining it with the lock held
    // could deadlock.
    lock.unlock();
    if (!failure.empty()) {
        m_stop = true;
        g_main_context_wakeup(m_context.get());
        // A constructor that throws gets no destructor call, and destroying a thread that is still
        // joinable ends the program. The join therefore has to happen before the throw.
        m_thread.join();
        throw std::runtime_error("fake tray host: " + failure);
    }
}

FakeWatcher::~FakeWatcher() {
    // The flag is set before the wakeup, so the loop in `serve()` sees it as soon as its blocking
    // iteration returns.
    m_stop = true;
    g_main_context_wakeup(m_context.get());
    m_thread.join();
}

void FakeWatcher::serve(const std::string& address) {
    const ThreadDefaultContext thread_default(m_context.get());
    // `m_ready` means that the setup is over, not that it worked. The constructor tells the two
    // apart by whether `m_setup_error` is empty, so the text must be stored before the flag is
    // seen, which the lock ensures.
    auto fail = [this](std::string message) {
        const std::lock_guard lock(m_mutex);
        m_setup_error = std::move(message);
        m_ready = true;
        m_changed.notify_all();
    };

    std::string failure;
    const auto connection = connect_to_bus(address, failure);
    if (!connection) return fail(failure);
    platform::gtk::GErrorPtr error;
    GError* raw_error = nullptr;

    const std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> node(g_dbus_node_info_new_for_xml(k_introspection, nullptr));
    // The null entry is the property setter; the introspection data declares every property
    // read-only.
    static const GDBusInterfaceVTable vtable{&FakeWatcher::on_method_call, &FakeWatcher::on_get_property, nullptr, {}};
    // Method calls come to the context that is the thread default now: this thread's.
    const guint registration = g_dbus_connection_register_object(
        connection.get(), k_path, g_dbus_node_info_lookup_interface(node.get(), k_interface), &vtable, this, nullptr,
        &raw_error);
    error.reset(std::exchange(raw_error, nullptr));
    if (registration == 0) return fail(error ? error->message : "cannot export the watcher");

    // The name is claimed after the object is exported, so a client that sees the name appear can
    // call the object at once. An empty string means the name is owned; otherwise it is the error
    // text.
    if (std::string owned = own_bus_name(connection.get(), k_name); !owned.empty()) {
        g_dbus_connection_unregister_object(connection.get(), registration);
        return fail(std::move(owned));
    }

    {
        const std::lock_guard lock(m_mutex);
        m_ready = true;
        m_changed.notify_all();
    }
    while (!m_stop) g_main_context_iteration(m_context.get(), TRUE);

    // The registration holds a raw `this`, so it is withdrawn before the thread ends and the
    // object can go away.
    g_dbus_connection_unregister_object(connection.get(), registration);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

void FakeWatcher::record(Item item) {
    const std::lock_guard lock(m_mutex);
    // An item that registers twice is kept once and wakes nobody, although its caller still gets a
    // reply and the signal is sent again.
    for (const Item& known : m_items)
        if (item_key(known) == item_key(item)) return;
    m_items.push_back(std::move(item));
    m_changed.notify_all();
}

std::vector<FakeWatcher::Item> FakeWatcher::items() const {
    const std::lock_guard lock(m_mutex);
    // Hands out a copy, because the serving thread may add to the list as soon as the lock is
    // released.
    return m_items;
}

std::optional<FakeWatcher::Item> FakeWatcher::wait_for_item(std::chrono::milliseconds bound) const {
    std::unique_lock lock(m_mutex);
    // An item that registered before this call satisfies the condition immediately, so a test
    // cannot miss an early one.
    if (!m_changed.wait_for(lock, bound, [this] { return !m_items.empty(); })) return std::nullopt;
    return m_items.front();
}

void FakeWatcher::on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                                 const gchar* method_name, GVariant* parameters, GDBusMethodInvocation* invocation,
                                 gpointer self) {
    const std::string method = method_name;
    if (method == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        // `&s` borrows the string from `parameters`: it must not be freed, and `Item` copies it.
        g_variant_get(parameters, "(&s)", &service);
        // Items name either their object path (served by the caller) or a bus name (at the protocol's path).
        Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
        // The key is built before `item` is moved away, since the signal below still needs it.
        const std::string key = item_key(item);
        // Recorded before the reply is sent, so a caller that has its answer is already in
        // `items()`.
        static_cast<FakeWatcher*>(self)->record(std::move(item));
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(connection, nullptr, k_path, k_interface, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", key.c_str()), nullptr);
    } else if (method == "RegisterStatusNotifierHost") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // Each branch answers the invocation exactly once; a call left unanswered would keep its
        // sender waiting until it times out.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method_name);
    }
}

GVariant* FakeWatcher::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* property_name, GError** error, gpointer self) {
    const std::string name = property_name;
    if (name == "RegisteredStatusNotifierItems") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const Item& item : static_cast<FakeWatcher*>(self)->items())
            g_variant_builder_add(&builder, "s", item_key(item).c_str());
        return g_variant_builder_end(&builder);
    }
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    // Returning null tells GDBus that the read failed, and this must come with an error set.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property_name);
    return nullptr;
}

}  // namespace orlavinth::test

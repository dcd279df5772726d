// Pieces of the fake D-Bus services that tests run on a thread of their own, each on a private connection.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/linux/gobject.hpp"

namespace orlavinth::test {

// Makes `context` the thread default for one scope, so that signals and calls of connections made in it come there.
class ThreadDefaultContext {
public:
    explicit ThreadDefaultContext(GMainContext* context) : m_context(context) {
        g_main_context_push_thread_default(m_context);
    }
    ~ThreadDefaultContext() { g_main_context_pop_thread_default(m_context); }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

private:
    GMainContext* m_context;
};

struct NodeInfoDeleter {
    void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

// A private connection to the bus at `address` that does not end the process when it closes; null, with
// `failure` set, when it cannot be made.
platform::gtk::GObjectPtr<GDBusConnection> connect_to_bus(const std::string& address, std::string& failure);

// Asks for `name` without queueing. Empty when it is now ours, else why not.
std::string own_bus_name(GDBusConnection* connection, const char* name);

}  // namespace orlavinth::test

/*
 * Writes a bus configuration into a folder, starts `dbus-daemon` with it and takes the bus address
 * from the first line the daemon prints. `BusConnection` then opens a connection to such an
 * address and makes blocking calls over it, with `property()` built on `call()`. Setup problems
 * are thrown as exceptions, while a failed call comes back as an `Error`.
 */
#include "private_bus.hpp"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace orlavinth::test {
namespace {

// Its `error` member is passed to GLib as the out parameter, so it starts as null, as GLib
// requires, and is freed on every way out of the scope, including a throw.
struct GErrorOwner {
    GError* error = nullptr;
    ~GErrorOwner() {
        if (error != nullptr) g_error_free(error);
    }
    std::string message() const { return error != nullptr ? error->message : "unknown error"; }
};

// The daemon prints its address once it listens.
struct AddressSlot {
    std::mutex mutex;
    std::condition_variable arrived;
    std::string address;
};

constexpr auto k_daemon_patience = std::chrono::seconds(30);

}  // namespace

VariantPtr adopt_variant(GVariant* v) {
    // `g_variant_ref_sink` must not be given null, so null becomes an empty pointer.
    return VariantPtr(v != nullptr ? g_variant_ref_sink(v) : nullptr);
}

PrivateBus::PrivateBus(const std::filesystem::path& folder) {
    // The socket is created in the same folder, and Unix socket paths are limited to roughly 100
    // bytes, so the folder's path has to be short.
    const auto config = folder / "bus.conf";
    {
        // The enclosing block closes the file, so its content is complete before the daemon reads
        // it.
        std::ofstream out(config);
        // No <servicedir>: nothing is started on demand, so nothing outlives the test.
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
            << "  <listen>unix:path=" << (folder / "bus").string() << "</listen>\n"
            << "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    // Shared with the output callback, which may still run after this constructor has returned or
    // thrown; a local variable would be gone by then.
    auto slot = std::make_shared<AddressSlot>();
    process::SpawnOptions options;
    options.stdout_sink = process::OutputSink::lines([slot](std::string_view line) {
        const std::lock_guard lock(slot->mutex);
        // Only the first line counts as the address; later output must not overwrite it.
        if (slot->address.empty()) slot->address = std::string(line);
        slot->arrived.notify_all();
    });
    options.stderr_mode = process::OutputMode::null;
    // `--nofork` keeps the daemon as the direct child, so the process held in `m_daemon` is the
    // bus itself.
    auto daemon = process::Child::spawn(
        {"dbus-daemon", "--nofork", "--print-address", "--config-file=" + config.string()}, std::move(options));
    if (!daemon) throw std::runtime_error("cannot start dbus-daemon: " + daemon.error().message());
    // Stored before the wait, so when no address arrives the exception destroys the member and the
    // child with it.
    m_daemon.emplace(std::move(daemon).value());

    std::unique_lock lock(slot->mutex);
    if (!slot->arrived.wait_for(lock, k_daemon_patience, [&] { return !slot->address.empty(); }))
        throw std::runtime_error("dbus-daemon printed no address");
    m_address = slot->address;
}

BusConnection::BusConnection(const std::string& address) {
    GErrorOwner error;
    // The message-bus flag makes GLib introduce itself to the daemon, which assigns the unique
    // name; without it the connection would have none. This call opens a new connection instead of
    // sharing the process-wide one, so closing it disturbs nobody else.
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error.error);
    if (m_connection == nullptr) throw std::runtime_error("cannot connect to " + address + ": " + error.message());
    // With exit-on-close set, GLib would end the whole test process when the daemon goes away.
    g_dbus_connection_set_exit_on_close(m_connection, FALSE);
}

BusConnection::~BusConnection() {
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

std::string BusConnection::unique_name() const {
    const char* name = g_dbus_connection_get_unique_name(m_connection);
    // Building a `std::string` from null is undefined, so a missing name becomes an empty string.
    return name != nullptr ? name : "";
}

Result<VariantPtr> BusConnection::call(const std::string& destination, const std::string& path,
                                       const std::string& interface, const std::string& method,
                                       GVariant* params) const {
    GErrorOwner error;
    // A null reply type accepts any answer, which leaves type checks to the caller. The call gives
    // up after 30000 ms and then reports an error.
    GVariant* reply =
        g_dbus_connection_call_sync(m_connection, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                                    params, nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error.error);
    if (reply == nullptr) return Error(method + " on " + destination + path + ": " + error.message());
    return adopt_variant(reply);
}

Result<VariantPtr> BusConnection::property(const std::string& destination, const std::string& path,
                                           const std::string& interface, const std::string& name) const {
    auto reply = ORL_TRY(call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", interface.c_str(), name.c_str())));
    // Taking child 0 is only valid for a one-element tuple holding a variant. An empty tuple, for
    // instance, would end here as "replied ()".
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)")))
        return Error("Get " + name + " replied " + g_variant_get_type_string(reply.get()));
    // Two layers come off: `(<5>,)` gives the variant `<5>` as its child, and that gives the value
    // 5.
    VariantPtr boxed = adopt_variant(g_variant_get_child_value(reply.get(), 0));
    return adopt_variant(g_variant_get_variant(boxed.get()));
}

}  // namespace orlavinth::test

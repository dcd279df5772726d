// A D-Bus session bus of the test's own, and a client connection to it. Tests that own well-known names
// (a tray host) then run side by side without meeting each other on the desktop's bus.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/process.hpp"

namespace orlavinth::test {

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Takes over a reference the caller owns, sinking a floating one.
VariantPtr adopt_variant(GVariant* v);

// A dbus-daemon listening in `folder`, with no service activation, stopped when this goes away.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder);

    const std::string& address() const { return m_address; }

private:
    std::optional<process::Child> m_daemon;
    std::string m_address;
};

// A private connection to a bus, closed when this goes away. Calls block and may come from any thread.
class BusConnection {
public:
    explicit BusConnection(const std::string& address);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    GDBusConnection* get() const { return m_connection; }
    std::string unique_name() const;

    // `params` may be floating (it is consumed) or null. The reply tuple, or the D-Bus error.
    Result<VariantPtr> call(const std::string& destination, const std::string& path, const std::string& interface,
                            const std::string& method, GVariant* params) const;
    // The property's value, unwrapped from its variant.
    Result<VariantPtr> property(const std::string& destination, const std::string& path, const std::string& interface,
                                const std::string& name) const;

private:
    GDBusConnection* m_connection = nullptr;
};

}  // namespace orlavinth::test

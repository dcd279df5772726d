// Handles that outlive one call (open files, line readers, requests, stores), by resource id, per window:
// a window reaches only the ids it was given. "plugin:resources|close" closes any of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

using ResourceId = std::uint32_t;

class Resource {
public:
    virtual ~Resource() = default;
    // Called once when the resource is closed by the page or the table goes away; stops what it runs.
    virtual void on_close() {}
};

// Any thread.
class ResourceTable {
public:
    ResourceTable() = default;
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;
    ~ResourceTable();

    ResourceId add(std::string_view window, std::shared_ptr<Resource> resource);

    // The resource of this id and window as T; "resource id <n> is invalid" otherwise.
    template <typename T>
    Result<std::shared_ptr<T>> get(std::string_view window, ResourceId rid) const {
        auto found = std::dynamic_pointer_cast<T>(find(window, rid));
        if (!found) return invalid(rid);
        return found;
    }
    // Removes it without closing it (its owner keeps it going under another id or ends it).
    template <typename T>
    Result<std::shared_ptr<T>> take(std::string_view window, ResourceId rid) {
        auto found = std::dynamic_pointer_cast<T>(find(window, rid));
        if (!found) return invalid(rid);
        remove(rid);
        return found;
    }
    // Removes and closes it.
    Result<void> close(std::string_view window, ResourceId rid);

    std::size_t size() const;

private:
    struct Entry {
        std::string window;
        std::shared_ptr<Resource> resource;
    };
    std::shared_ptr<Resource> find(std::string_view window, ResourceId rid) const;
    void remove(ResourceId rid);
    static Error invalid(ResourceId rid);

    mutable std::mutex m_mutex;
    std::map<ResourceId, Entry> m_entries;  // guarded by m_mutex
    ResourceId m_next = 1;                  // guarded by m_mutex
};

// The application's table, made on first use and kept as a managed state.
std::shared_ptr<ResourceTable> resource_table(const AppHandle& app);

// Reads the `rid` argument of a command.
Result<ResourceId> read_rid(const Payload& payload, std::string_view command);

// The core module "resources": `close` {rid}.
Plugin resources_module();

}  // namespace orlavinth::platform::plugins

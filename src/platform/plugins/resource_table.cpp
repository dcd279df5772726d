/*
 * Keeps shared resources under numeric ids, each tied to the window it was added for. Lookups
 * compare the window as well as the id, and a wrong window gets the same answer as an unknown id.
 * The table holds one reference, so code that already got a resource can still use the object
 * after its id is gone. The table itself lives in the application's states and is created by the
 * first call that asks for it.
 */
#include "platform/plugins/resource_table.hpp"

#include <vector>

#include "platform/args.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {

// Takes no lock, since no other thread may still be using the table when its destructor runs.
ResourceTable::~ResourceTable() {
    for (auto& [rid, entry] : m_entries) entry.resource->on_close();
}

ResourceId ResourceTable::add(std::string_view window, std::shared_ptr<Resource> resource) {
    const std::lock_guard lock(m_mutex);
    // Ids are never reused within a run, so a stale id can never reach a newer resource.
    const ResourceId rid = m_next++;
    m_entries.emplace(rid, Entry{std::string(window), std::move(resource)});
    return rid;
}

Result<void> ResourceTable::close(std::string_view window, ResourceId rid) {
    std::shared_ptr<Resource> closing;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(rid);
        if (it == m_entries.end() || it->second.window != window) return invalid(rid);
        closing = std::move(it->second.resource);
        m_entries.erase(it);
    }
    // Runs after the lock is released, so a slow on_close does not block other threads and may
    // itself call the table.
    closing->on_close();
    return {};
}

std::size_t ResourceTable::size() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::shared_ptr<Resource> ResourceTable::find(std::string_view window, ResourceId rid) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(rid);
    if (it == m_entries.end() || it->second.window != window) return nullptr;
    return it->second.resource;
}

// Does not call on_close; erasing an id that is not there does nothing.
void ResourceTable::remove(ResourceId rid) {
    const std::lock_guard lock(m_mutex);
    m_entries.erase(rid);
}

Error ResourceTable::invalid(ResourceId rid) {
    return Error("resource id " + std::to_string(rid) + " is invalid");
}

std::shared_ptr<ResourceTable> resource_table(const AppHandle& app) {
    if (auto table = app.states().get<ResourceTable>()) return table;
    // A second registration is ignored, so two first callers still end up with the same table.
    app.states().manage(std::make_shared<ResourceTable>());
    return app.states().get<ResourceTable>();
}

Result<ResourceId> read_rid(const Payload& payload, std::string_view command) {
    return commands::read_required<ResourceId>(payload, command, "rid");
}

namespace {

Result<void> close(const Call& call, ResourceId rid) {
    return resource_table(call.app)->close(call.window, rid);
}

}  // namespace

Plugin resources_module() {
    return plugin("resources",
                  {command("close", Kind::sync).args(required<ResourceId>("rid")).run(close).allowed_by_default()});
}

}  // namespace orlavinth::platform::plugins

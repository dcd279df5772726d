// A JSON key-value settings file, such as "app_config.json": kept in memory, saved atomically a short delay
// after the last change (so a burst of changes is one write), and at once on save() and on destruction.
// Every member is safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/ipc.hpp"
#include "platform/timer.hpp"

namespace orlavinth::platform {

struct StoreOptions {
    std::chrono::milliseconds save_delay{100};
    std::shared_ptr<Timer> timer;  // null: shared_timer()
};

class Store : public std::enable_shared_from_this<Store> {
public:
    // Reads `file`. A missing or blank file is an empty store. Content that is not a JSON object is moved
    // aside to "<name>.corrupt-<local time>" with a warning, and the store starts empty. Fails when the file
    // exists but cannot be read, or a corrupt file cannot be moved aside (so it is never overwritten).
    static Result<std::shared_ptr<Store>> open(std::filesystem::path file, StoreOptions options = {});

    // Saves unsaved changes; a failure is logged.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::filesystem::path& path() const { return m_file; }
    // Where open() moved a corrupt file, for callers that opened the store before logging started.
    const std::optional<std::filesystem::path>& moved_aside() const { return m_moved_aside; }

    std::optional<Json> get(std::string_view key) const;
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;  // in insertion order
    Json entries() const;                   // a copy of the whole object
    std::size_t size() const;

    void set(std::string key, Json value);
    bool remove(std::string_view key);  // false when the key was not there
    void clear();

    // Writes unsaved changes now. Writes happen one at a time and in the order of the changes.
    Result<void> save();

private:
    Store(std::filesystem::path file, StoreOptions options, Json data, std::optional<std::filesystem::path> aside);

    // Call with m_mutex held; returns the generation to hand to schedule_save once the lock is released.
    std::uint64_t mark_changed();
    void schedule_save(std::uint64_t generation);
    void save_if_unchanged_since(std::uint64_t generation);

    const std::filesystem::path m_file;
    const StoreOptions m_options;
    const std::optional<std::filesystem::path> m_moved_aside;

    mutable std::mutex m_mutex;
    Json m_data;                     // always an object; guarded by m_mutex
    std::uint64_t m_generation = 0;  // counts changes; guarded by m_mutex

    std::mutex m_save_mutex;               // held across a whole write
    std::uint64_t m_saved_generation = 0;  // guarded by m_save_mutex
};

// The store of `file` that is open in this process, else a newly opened one with the default options: every
// caller of the same file shares one instance while anyone holds it. Any thread.
Result<std::shared_ptr<Store>> open_store(const std::filesystem::path& file);

}  // namespace orlavinth::platform

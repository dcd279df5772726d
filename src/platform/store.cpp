/*
 * Holds settings as a JSON object in memory and mirrors them to a file. Each change raises a
 * generation number and schedules a delayed save, which runs only if that number is still the
 * newest. The timer and the destructor both go through save, which skips the write when nothing
 * changed since the last good one. m_mutex guards the data and its generation; m_save_mutex puts
 * writers in order and is taken first. open_store hands callers with the same path the same live
 * Store.
 */
#include "platform/store.hpp"

#include <cerrno>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/atomic_file.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_store_target = "orlavinth::platform::store";

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// An empty optional means there is no file; an error means something is there but unreadable.
// Keeping these apart stops load from treating unreadable settings as empty ones.
Result<std::optional<std::string>> read_if_present(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Checked before ec, because a missing file can set ec as well.
    if (status.type() == fs::file_type::not_found) return std::optional<std::string>();
    if (ec) return Error(fmt::format("could not read the settings store {}: {}", file.string(), ec.message()));
    if (fs::is_directory(status)) {
        return Error(fmt::format("could not read the settings store {}: it is a folder", file.string()));
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // Copying an empty file sets the fail bit on content, not on in, so it counts as a successful
    // read of empty text.
    if (in) content << in.rdbuf();
    if (!in || in.bad()) {
        // Taken before the message is built, since formatting could change errno.
        const int err = errno;
        return Error(fmt::format("could not read the settings store {}: {}", file.string(),
                                 std::generic_category().message(err)));
    }
    return std::optional<std::string>(content.str());
}

// The first free "<name>.corrupt-<time>[-n]" beside the file.
fs::path corrupt_name(const fs::path& file) {
    const std::string stamp = fmt::format("{:%Y-%m-%dT%H-%M-%S}", fmt::localtime(std::time(nullptr)));
    const std::string base = file.filename().string() + ".corrupt-" + stamp;
    fs::path candidate = file.parent_path() / base;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    for (int n = 1; fs::symlink_status(candidate, ec).type() != fs::file_type::not_found; ++n) {
        candidate = file.parent_path() / fmt::format("{}-{}", base, n);
    }
    return candidate;
}

struct Loaded {
    Json data;
    std::optional<fs::path> moved_aside;
};

// The stored object; a file that is not one is moved aside first.
Result<Loaded> load(const fs::path& file) {
    std::optional<std::string> text = ORL_TRY(read_if_present(file));
    if (!text.has_value() || is_blank(*text)) return Loaded{Json::object(), std::nullopt};

    std::string reason;
    try {
        Json data = Json::parse(*text);
        // Valid JSON of another kind, such as [1, 2], is moved aside just like text that does not
        // parse.
        if (data.is_object()) return Loaded{std::move(data), std::nullopt};
        reason = "not a JSON object";
    } catch (const Json::exception& e) {
        reason = e.what();
    }

    const fs::path aside = corrupt_name(file);
    std::error_code ec;
    fs::rename(file, aside, ec);
    // Opening fails here because going on with empty settings would let the next save overwrite
    // the file that could not be moved.
    if (ec) {
        return Error(fmt::format("the settings store {} is not valid and could not be moved aside: {}", file.string(),
                                 ec.message()));
    }
    logging::warn(k_store_target, fmt::format("the settings store {} was not valid ({}); moved it to {} and started "
                                              "with empty settings",
                                              file.string(), reason, aside.string()));
    return Loaded{Json::object(), aside};
}

}  // namespace

// Returns the Store in a shared_ptr, which schedule_save needs for weak_from_this. Options without
// a timer get the shared one.
Result<std::shared_ptr<Store>> Store::open(fs::path file, StoreOptions options) {
    Loaded loaded = ORL_TRY(load(file));
    if (!options.timer) options.timer = shared_timer();
    return std::shared_ptr<Store>(
        new Store(std::move(file), std::move(options), std::move(loaded.data), std::move(loaded.moved_aside)));
}

Store::Store(fs::path file, StoreOptions options, Json data, std::optional<fs::path> aside)
    : m_file(std::move(file)),
      m_options(std::move(options)),
      m_moved_aside(std::move(aside)),
      m_data(std::move(data)) {}

// Writes changes whose delayed save has not run yet; those callbacks can no longer lock their weak
// pointer. Exceptions are caught because one leaving a destructor would end the process.
Store::~Store() {
    try {
        Result<void> saved = save();
        if (!saved) logging::warn(k_store_target, saved.error().message());
    } catch (const std::exception& e) {
        logging::warn(k_store_target, fmt::format("could not save {}: {}", m_file.string(), e.what()));
    }
}

std::optional<Json> Store::get(std::string_view key) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_data.find(key);
    if (it == m_data.end()) return std::nullopt;
    // Returns a copy, since a reference into m_data would be used after the lock is released.
    return *it;
}

bool Store::has(std::string_view key) const {
    const std::lock_guard lock(m_mutex);
    return m_data.contains(key);
}

std::vector<std::string> Store::keys() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    out.reserve(m_data.size());
    for (const auto& item : m_data.items()) out.push_back(item.key());
    return out;
}

Json Store::entries() const {
    const std::lock_guard lock(m_mutex);
    return m_data;
}

std::size_t Store::size() const {
    const std::lock_guard lock(m_mutex);
    return m_data.size();
}

// Counts as a change even when the value is the same. The generation is taken under the lock and
// the timer called after it is released.
void Store::set(std::string key, Json value) {
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_data[std::move(key)] = std::move(value);
        generation = mark_changed();
    }
    schedule_save(generation);
}

bool Store::remove(std::string_view key) {
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_data.find(key);
        // Removing an absent key is no change: the generation stays and no save is scheduled.
        if (it == m_data.end()) return false;
        m_data.erase(it);
        generation = mark_changed();
    }
    schedule_save(generation);
    return true;
}

void Store::clear() {
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_data = Json::object();
        generation = mark_changed();
    }
    schedule_save(generation);
}

// Call with m_mutex held; the returned number identifies this change to its delayed save.
std::uint64_t Store::mark_changed() {
    return ++m_generation;
}

// A save is scheduled per change and carried out only by the last one: that is the debounce.
void Store::schedule_save(std::uint64_t generation) {
    // The weak pointer keeps a pending save from prolonging the Store's life.
    m_options.timer->after(m_options.save_delay, [weak = weak_from_this(), generation] {
        if (const std::shared_ptr<Store> self = weak.lock()) self->save_if_unchanged_since(generation);
    });
}

// After three quick changes numbered 1, 2 and 3, the first two callbacks find 3 and return, and
// the third writes all the changes at once.
void Store::save_if_unchanged_since(std::uint64_t generation) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_generation != generation) return;
    }
    Result<void> saved = save();
    if (!saved) logging::warn(k_store_target, saved.error().message());
}

Result<void> Store::save() {
    // Held through the write, so that two saves cannot finish in the wrong order and leave older
    // content in the file.
    const std::lock_guard save_lock(m_save_mutex);
    std::string content;
    std::uint64_t generation = 0;
    {
        // Held only while the content is copied out, so readers and setters do not wait for the
        // disk.
        const std::lock_guard lock(m_mutex);
        if (m_generation == m_saved_generation) return {};
        content = m_data.dump(2, ' ', false, Json::error_handler_t::replace);
        generation = m_generation;
    }
    Result<void> written = write_file_atomically(m_file, content);
    if (!written) return Error(fmt::format("could not save the settings: {}", written.error().message()));
    // Records the generation that was written, not the current one: a change made during the write
    // stays unsaved. After a failed write the old number remains, so the next save tries again.
    m_saved_generation = generation;
    return {};
}

Result<std::shared_ptr<Store>> open_store(const fs::path& file) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Store>> open_stores;  // guarded by mutex

    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    // "a/../s.json" and "s.json" give the same key. Links are not resolved, so two links to one
    // file count as different stores.
    const std::string key = (ec ? file : absolute).lexically_normal().string();

    // Held while the file loads too, so two callers cannot create separate stores for one path.
    const std::lock_guard lock(mutex);
    std::erase_if(open_stores, [](const auto& entry) { return entry.second.expired(); });
    if (const auto it = open_stores.find(key); it != open_stores.end()) {
        // The last owner may let go after the clean-up above; lock then gives null and the file is
        // opened again.
        if (std::shared_ptr<Store> store = it->second.lock()) return store;
    }
    Result<std::shared_ptr<Store>> store = Store::open(key);
    // Only a success is remembered, and weakly, so a failed open is tried again on the next call.
    if (store) open_stores[key] = *store;
    return store;
}

}  // namespace orlavinth::platform

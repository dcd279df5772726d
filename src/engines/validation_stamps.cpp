/*
 * Remembers which models passed validation, so that an unchanged model need not be tried again. A
 * caller makes a stamp with files_stamp, asks stamp_is_validated, and after a successful run hands
 * the same key and stamp to remember_validated. Those two share one process-wide map behind one
 * mutex, filled from the JSON file on first use and written out whole at each new pass.
 */
#include "engines/validation_stamps.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "base/saved_json.hpp"
#include "engines/log_targets.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_stamps_file = "validated_models.json";

// The time is a raw tick count of the file clock, good only for comparing with another stamp.
std::optional<std::string> entry_stamp(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return std::nullopt;
    const auto mtime = fs::last_write_time(path, ec).time_since_epoch().count();
    if (ec) return std::nullopt;
    // A folder gets 0, as file_size has no portable meaning for it.
    const std::uintmax_t size = fs::is_directory(status) ? 0 : fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return fmt::format("{}:{}", size, mtime);
}

struct Store {
    std::mutex mutex;
    bool loaded = false;                        // guarded by mutex
    std::map<std::string, std::string> stamps;  // key -> stamp; guarded by mutex
};

Store& store() {
    static Store s;
    return s;
}

std::optional<fs::path> stamps_path() {
    Result<fs::path> folder = app_env::local_data_folder();
    if (!folder) return std::nullopt;
    return *folder / k_stamps_file;
}

void load_locked(Store& s) {
    if (s.loaded) return;
    // Set before reading, so a missing folder or file is not tried again at each call. The caller
    // holds the mutex.
    s.loaded = true;
    if (const std::optional<fs::path> file = stamps_path()) s.stamps = read_stamps(*file);
}

void save_locked(const Store& s) {
    const std::optional<fs::path> file = stamps_path();
    if (!file) return;
    std::error_code ec;
    // A failure here is not handled on the spot: opening the temporary file then fails and is
    // logged below.
    fs::create_directories(file->parent_path(), ec);
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, stamp] : s.stamps) json[key] = stamp;
    // Written beside the file and renamed over it, so a reader never sees half a record.
    const fs::path temp = file->string() + fmt::format(".{}.tmp", ::getpid());
    {
        // The inner block closes the stream before the rename, so buffered text is written out
        // first.
        std::ofstream out(temp, std::ios::trunc);
        // File names in a stamp may hold bytes that are not UTF-8; without `replace` dump would
        // throw on them.
        out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out) {
            logging::warn(k_engines_target, "could not write the validated-model stamps", {{"path", temp.string()}});
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, *file, ec);
    if (ec) {
        logging::warn(k_engines_target, "could not write the validated-model stamps", {{"error", ec.message()}});
        fs::remove(temp, ec);
    }
}

}  // namespace

// At worst a stamp that is not read makes its model validated once more.
std::map<std::string, std::string> read_stamps(const fs::path& file) {
    std::map<std::string, std::string> stamps;
    const SavedJson saved(file, k_engines_target);
    const Json doc = saved.read_object().value_or(Json::object());
    for (const auto& [key, value] : doc.items()) {
        if (std::optional<std::string> stamp = saved.read<std::string>(value, key)) stamps[key] = std::move(*stamp);
    }
    return stamps;
}

// A 10-byte file at tick 5 gives "10:5;". A folder at tick 9 holding a 3-byte "a" at tick 7 gives
// "0:9;a=3:7,;".
std::optional<std::string> files_stamp(const std::vector<fs::path>& files) {
    std::ostringstream out;
    for (const fs::path& file : files) {
        const std::optional<std::string> stamp = entry_stamp(file);
        if (!stamp) return std::nullopt;
        out << *stamp << ';';
        std::error_code ec;
        if (!fs::is_directory(file, ec)) continue;
        std::vector<std::string> inner;  // sorted: listing order is no part of the stamp
        for (fs::directory_iterator it(file, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // An entry inside a folder that cannot be read is left out; only a listed path turns
            // the answer into nullopt.
            if (const std::optional<std::string> stamp_inner = entry_stamp(it->path())) {
                inner.push_back(it->path().filename().native() + '=' + *stamp_inner);
            }
        }
        std::sort(inner.begin(), inner.end());
        for (const std::string& entry : inner) out << entry << ',';
        out << ';';
    }
    return out.str();
}

bool stamp_is_validated(const std::string& key, const std::string& stamp) {
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    load_locked(s);
    const auto found = s.stamps.find(key);
    // An unknown key and a changed stamp get the same answer, false.
    return found != s.stamps.end() && found->second == stamp;
}

void remember_validated(const std::string& key, const std::string& stamp) {
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    load_locked(s);
    // One stamp per key: the new one replaces that of the earlier files.
    s.stamps[key] = stamp;
    // Saved under the lock because the temporary name differs only by process, so two threads
    // would write the same file.
    save_locked(s);
}

}  // namespace orlavinth::engines

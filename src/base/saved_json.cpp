/*
 * Parses saved JSON text and reports what is malformed or of the wrong type as a warning. Those
 * reports meet in give(), which drops repeats and then either logs the warning or, while no log
 * file is open, puts it on a held list. The record of warnings given and the held list are
 * process-wide and share one mutex. Held warnings go out when log_held_saved_json_warnings() is
 * called.
 */
#include "base/saved_json.hpp"

#include <cstddef>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "base/logging.hpp"
#include "base/strict_json.hpp"

namespace orlavinth {
namespace {

struct Warning {
    std::string target;
    std::string message;
    std::string path;
    std::string where;  // empty: the whole file
    std::string problem;
};

// Before logging starts the first warnings wait for it; more would only repeat what a broken file says.
constexpr std::size_t k_most_held = 64;

struct Warnings {
    std::mutex mutex;
    std::set<std::string> given;  // guarded by mutex
    std::vector<Warning> held;    // guarded by mutex
};

Warnings& warnings() {
    static Warnings all;
    return all;
}

void log_now(const Warning& w) {
    if (w.where.empty()) {
        logging::warn(w.target, w.message, {{"path", w.path}, {"error", w.problem}});
    } else {
        logging::warn(w.target, w.message, {{"path", w.path}, {"value", w.where}, {"error", w.problem}});
    }
}

// A file is read again and again (each save of the window places, each models-folder lookup): one warning each.
void give(Warning warning) {
    Warnings& all = warnings();
    {
        const std::lock_guard lock(all.mutex);
        // The key leaves out target and message, so the same problem at the same place in a file
        // counts once, whichever SavedJson reports it.
        if (!all.given.insert(warning.path + '\n' + warning.where + '\n' + warning.problem).second) return;
        if (!logging::open_log_file()) {
            if (all.held.size() < k_most_held) all.held.push_back(std::move(warning));
            return;
        }
    }
    // Logged after the lock is released, so that writing to the log does not hold up other threads
    // that have a warning to give.
    log_now(warning);
}

}  // namespace

Json SavedJson::parse_object(std::string_view text) const {
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::exception& e) {
        give({m_target, "ignoring a saved file that is not JSON", m_file.string(), {}, json_error_text(e.what())});
        return Json::object();
    }
    if (value.is_object()) return value;
    wrong_value({}, invalid_type(value, "a map"));
    return Json::object();
}

std::optional<Json> SavedJson::read_object() const {
    std::ifstream in(m_file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return parse_object(text.str());
}

const Json* SavedJson::object(const Json& value, std::string_view where) const {
    if (value.is_object()) return &value;
    wrong_value(where, invalid_type(value, "a map"));
    return nullptr;
}

void SavedJson::wrong_value(std::string_view where, const std::string& problem) const {
    give({m_target, "ignoring a saved value of the wrong type", m_file.string(), std::string(where), problem});
}

void log_held_saved_json_warnings() {
    std::vector<Warning> held;
    {
        Warnings& all = warnings();
        const std::lock_guard lock(all.mutex);
        // The swap empties the shared list under the lock, so a second call finds nothing to
        // repeat and the logging below runs unlocked.
        held.swap(all.held);
    }
    for (const Warning& w : held) log_now(w);
}

}  // namespace orlavinth

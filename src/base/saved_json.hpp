// Reading back a JSON file that the program saved but anyone may have changed since (window places, settings,
// validation stamps): every value is read on its own, and one of the wrong type or shape is a warning in the log
// and the caller's default for that value alone, never an exception. Each distinct warning is logged once per
// run; those given before logging started are held until log_held_saved_json_warnings(). Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/json_read.hpp"

namespace orlavinth {

class SavedJson {
public:
    // `file` names the file in the warnings; `target` is their log target.
    SavedJson(std::filesystem::path file, std::string_view target) : m_file(std::move(file)), m_target(target) {}

    // The file's text as a JSON object; an empty one, with a warning, when the text is not JSON or holds
    // another kind of value.
    Json parse_object(std::string_view text) const;
    // The file's own text, read as parse_object does; nullopt when the file cannot be opened (a missing one too).
    std::optional<Json> read_object() const;

    // `value` when it is a JSON object, else null with a warning. `where` names the value within the file
    // ("main", "main.width"); empty for the whole file.
    const Json* object(const Json& value, std::string_view where = {}) const;

    // `value` as T; nullopt, with a warning, when it is of another type or beyond T's range.
    template <typename T>
    std::optional<T> read(const Json& value, std::string_view where) const {
        Result<T> read = JsonRead<T>::read(value);
        if (read) return std::move(read).value();
        wrong_value(where, read.error().message());
        return std::nullopt;
    }

    // The member `key` of `object` as T; nullopt when there is none, and with a warning when it cannot be read
    // as T. `where` names the object within the file.
    template <typename T>
    std::optional<T> member(const Json& object, std::string_view key, std::string_view where = {}) const {
        const auto found = object.find(std::string(key));
        if (found == object.end()) return std::nullopt;
        return read<T>(*found, where.empty() ? std::string(key) : std::string(where) + "." + std::string(key));
    }

    template <typename T>
    T member_or(const Json& object, std::string_view key, T fallback, std::string_view where = {}) const {
        return member<T>(object, key, where).value_or(std::move(fallback));
    }

private:
    void wrong_value(std::string_view where, const std::string& problem) const;

    std::filesystem::path m_file;
    std::string m_target;
};

// Logs the warnings that were held because logging had not started; the start-up sequence calls it once
// logging runs.
void log_held_saved_json_warnings();

}  // namespace orlavinth

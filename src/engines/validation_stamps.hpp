// Which model files have passed a validation run as they are now: a stamp of each file's size and
// modification time, kept in the local data folder so a model is validated once after it was installed or
// changed, not once per run. Any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlavinth::engines {

// Size and modification time of every file (a folder: of itself and the files directly in it), in order;
// nullopt when one of them cannot be read.
std::optional<std::string> files_stamp(const std::vector<std::filesystem::path>& files);

// The stamps `file` holds, by key: none when it is missing or unreadable; a stamp of the wrong type is left out
// (and logged).
std::map<std::string, std::string> read_stamps(const std::filesystem::path& file);

// Whether `key` passed with exactly this stamp.
bool stamp_is_validated(const std::string& key, const std::string& stamp);
// Remembers the pass, in memory and, when the local data folder is known, on disk.
void remember_validated(const std::string& key, const std::string& stamp);

}  // namespace orlavinth::engines

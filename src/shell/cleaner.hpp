// Start-up clean-up: deletes the log files of earlier days, the dated temporary folders of earlier
// days and leftover folders of the updater. Never fails: every error is logged. Main thread, during start-up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::shell {

namespace fs = std::filesystem;

// What the clean-up works on; the start-up wrapper fills it from the application folders and log_file_path.
struct CleanerFolders {
    Result<fs::path> current_log;  // today's log file, kept
    Result<fs::path> logs_folder;  // where "log*.txt" files are deleted
    fs::path temp_root;            // the (private) system temporary folder
    fs::path today_temp_folder;    // today's dated temporary folder, kept
};

// Three steps in order: old logs, "orlavinth_temp*" folders, "orlavinth*-updater*" folders. An error ends only
// the step where it arose and is logged with log_error; a folder that cannot be deleted is logged and skipped.
void clean_old_files(const CleanerFolders& folders);

// The start-up step: clean_old_files over log_file_path(), logs_folder(), temp_root()
// and day_temp_folder().
void clean_old_files();

// Whether a file name matches a pattern in which '*' stands for any run of characters (case-sensitive; every
// other character is literal).
bool file_name_matches(std::string_view pattern, std::string_view name);

// The entries of one folder whose names match name_pattern, as base_text + "/" + name, sorted by name. The base
// is taken literally, never as a pattern. A base that is not a folder has no matches; a folder or
// entry that cannot be read fails.
Result<std::vector<fs::path>> glob_in_folder(const std::string& base_text, std::string_view name_pattern);

}  // namespace orlavinth::shell

// Start-up clean-up: deletes the log files of earlier days, the dated temporary folders of earlier days, leftover
// folders of the updater and what interrupted downloads left behind. Never fails: every error is logged. Main
// thread, during start-up.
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
    // Where interrupted downloads leave their leftovers: the models folder (empty when unknown) and the folders
    // in it that downloads write to. A link among the latter is not looked into.
    fs::path models_folder = {};
    std::vector<fs::path> model_subfolders = {};
    // No other instance of the application can be running, so none can be using the leftovers; without this
    // they are kept.
    bool only_instance = false;
};

// Four steps in order: old logs, "orlavinth_temp*" folders, "orlavinth*-updater*" folders, and (only_instance)
// leftovers of interrupted downloads: "orlavinth_asr_*.tar.bz2" and "orlavinth_download_*.tar.bz2" files in the
// temporary folder, partial model files ("*.bin.part", "*.onnx.part", "*.gguf.part") and staging folders
// (".<name>.staging-" and ten letters or digits) in the models folder and its download folders. Links are never
// followed, and a link or an entry of another kind by such a name is kept. An error ends only the step where it
// arose and is logged with log_error; an entry that cannot be deleted is logged and skipped.
void clean_old_files(const CleanerFolders& folders);

// The start-up step: clean_old_files over log_file_path(), logs_folder(), temp_root(), day_temp_folder() and
// the models folder with the folders that downloads write to. `only_instance`: this process holds the
// single-instance claim.
void clean_old_files(bool only_instance);

// Whether a file name matches a pattern in which '*' stands for any run of characters (case-sensitive; every
// other character is literal).
bool file_name_matches(std::string_view pattern, std::string_view name);

// The entries of one folder whose names match name_pattern, as base_text + "/" + name, sorted by name. The base
// is taken literally, never as a pattern. A base that is not a folder has no matches; a folder or
// entry that cannot be read fails.
Result<std::vector<fs::path>> glob_in_folder(const std::string& base_text, std::string_view name_pattern);

}  // namespace orlavinth::shell

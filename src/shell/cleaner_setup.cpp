// The start-up sequence's clean-up step over the application's folders. Kept apart from cleaner.cpp so that
// the clean-up logic links without the folder resolver.
#include "shell/cleaner.hpp"
#include "shell/logging_setup.hpp"
#include "shell/paths.hpp"

namespace orlavinth::shell {

void clean_old_files() {
    clean_old_files(CleanerFolders{
        .current_log = log_file_path(),
        .logs_folder = logs_folder(),
        .temp_root = temp_root(),
        .today_temp_folder = day_temp_folder(),
    });
}

}  // namespace orlavinth::shell

// The start-up sequence's clean-up step over the application's folders. Kept apart from cleaner.cpp so that
// the clean-up logic links without the folder resolver.
#include "shell/cleaner.hpp"
#include "shell/logging_setup.hpp"
#include "shell/paths.hpp"

namespace orlavinth::cleaner {

void clean_old_files() {
    clean_old_files(Folders{
        .current_log = logging::log_file_path(),
        .logs_folder = paths::logs_folder(),
        .temp_root = paths::temp_root(),
        .today_temp_folder = paths::day_temp_folder(),
    });
}

}  // namespace orlavinth::cleaner

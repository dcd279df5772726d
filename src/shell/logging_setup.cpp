// The start-up sequence's logging step over the application's folders. Kept apart from logging.cpp so that a
// module that only logs does not link the folder resolver.
#include "shell/logging_setup.hpp"
#include "shell/paths.hpp"

namespace orlavinth::logging {

Result<std::filesystem::path> log_file_path() {
    Result<std::filesystem::path> folder = paths::logs_folder();
    if (!folder) return std::move(folder).error();
    return log_file_path(*folder, std::chrono::system_clock::now());
}

Result<void> setup_logging() {
    Result<std::filesystem::path> path = log_file_path();
    if (!path) return std::move(path).error();
    return setup_logging(*path, options_from_environment());
}

}  // namespace orlavinth::logging

// The start-up sequence's logging step over the application's folders. Kept apart from logging.cpp so that a
// module that only logs does not link the folder resolver.
#include "shell/logging_setup.hpp"
#include "shell/paths.hpp"

namespace orlavinth::shell {

Result<std::filesystem::path> log_file_path() {
    std::filesystem::path folder = ORL_TRY(logs_folder());
    return logging::log_file_path(folder, std::chrono::system_clock::now());
}

Result<void> setup_logging() {
    std::filesystem::path path = ORL_TRY(log_file_path());
    return logging::setup_logging(path, logging::options_from_environment());
}

}  // namespace orlavinth::shell

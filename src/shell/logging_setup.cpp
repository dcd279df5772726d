// The start-up sequence's logging step over the application's folders. Kept apart from logging.cpp so that a
// module that only logs does not link the folder resolver.
#include "shell/logging_setup.hpp"
#include "app_env/paths.hpp"

namespace orlavinth::shell {

Result<std::filesystem::path> log_file_path() {
    if (std::optional<std::filesystem::path> open = logging::open_log_file()) return *open;
    std::filesystem::path folder = ORL_TRY(app_env::logs_folder());
    return log_file_path(folder, std::chrono::system_clock::now());
}

std::filesystem::path log_file_path(const std::filesystem::path& logs_folder,
                                    std::chrono::system_clock::time_point now) {
    if (std::optional<std::filesystem::path> open = logging::open_log_file()) return *open;
    return logging::log_file_path(logs_folder, now);
}

Result<void> setup_logging() {
    std::filesystem::path folder = ORL_TRY(app_env::logs_folder());
    std::filesystem::path path = logging::log_file_path(folder, std::chrono::system_clock::now());
    return logging::setup_logging(path, logging::options_from_environment());
}

}  // namespace orlavinth::shell

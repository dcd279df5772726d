// The start-up sequence's logging step over the application's folders (base/logging.hpp knows no folders).
#pragma once

#include <chrono>
#include <filesystem>

#include "base/error.hpp"
#include "base/logging.hpp"

namespace orlavinth::shell {

// The log file being written: the one setup_logging opened, kept past midnight so that readers and the clean-up
// see the file that is really written; before setup_logging, the file of today in logs_folder(). Any thread.
Result<std::filesystem::path> log_file_path();
// log_file_path() for a given folder and time.
std::filesystem::path log_file_path(const std::filesystem::path& logs_folder,
                                    std::chrono::system_clock::time_point now);
// logging::setup_logging(log_file_path(), logging::options_from_environment()): the start-up sequence's step.
Result<void> setup_logging();

}  // namespace orlavinth::shell

// The start-up sequence's logging step over the application's folders (base/logging.hpp knows no folders).
#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "base/logging.hpp"

namespace orlavinth::shell {

// Today's log file in logs_folder(). Main thread or any.
Result<std::filesystem::path> log_file_path();
// logging::setup_logging(log_file_path(), logging::options_from_environment()): the start-up sequence's step.
Result<void> setup_logging();

}  // namespace orlavinth::shell

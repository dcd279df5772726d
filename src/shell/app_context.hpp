// The generated application context: the built-in configuration, built on a thread of its own.
#pragma once

#include "platform/app_config.hpp"

namespace orlavinth::shell {

// Builds the context on a thread with an 8 MiB stack and joins it. When building fails, writes one
// line to standard error and ends the process with exit code 101.
platform::AppConfig create_generated_context();

}  // namespace orlavinth::shell

// The path of the running executable, as the kernel knows it (links resolved). Any thread.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::platform {

Result<std::filesystem::path> current_executable();

}  // namespace orlavinth::platform

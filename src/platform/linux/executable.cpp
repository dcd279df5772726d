/*
 * Finds the path of the running program by reading the kernel's /proc/self/exe link, with an error
 * when that fails.
 */
#include "platform/executable.hpp"

#include <system_error>

namespace orlavinth::platform {

Result<std::filesystem::path> current_executable() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Error(ec.message()).context("cannot tell the path of the running executable");
    return exe;
}

}  // namespace orlavinth::platform

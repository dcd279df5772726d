/*
 * Swaps two paths in one step and tells whether a folder's entries may be changed.
 */
#include "platform/folder_swap.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

#include <cerrno>

#include "base/os_error.hpp"

namespace orlavinth::platform {

Result<void> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Both paths must exist, on the same filesystem; neither name is missing at any moment.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return Error(os_error_text(errno));
    return {};
}

bool folder_writable(const std::filesystem::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace orlavinth::platform

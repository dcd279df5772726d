/*
 * Keeps calling write(2) on the unsent tail until it is empty; an error can leave earlier bytes
 * already written.
 */
#include "base/fd_write.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace orlavinth::file_ops {

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // Nothing was written, so the same bytes are retried.
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace orlavinth::file_ops

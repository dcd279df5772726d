/*
 * Closes a descriptor it still holds before adopting another; negative means none.
 */
#include "base/unique_fd.hpp"

#include <unistd.h>

namespace orlavinth::process {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

}  // namespace orlavinth::process

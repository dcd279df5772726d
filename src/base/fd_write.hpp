// Writing a whole buffer to a file descriptor, through short writes and interruptions. Any thread.
#pragma once

#include <string_view>

#include "base/error.hpp"

namespace orlavinth::file_ops {

// Fails with the operating system's text, such as "No space left on device (os error 28)".
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace orlavinth::file_ops

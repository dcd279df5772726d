// Writing to a pipe whose reader may have gone away.
#pragma once

#include <string_view>

namespace orlavinth {

// Writes all of `bytes` to `fd`, retrying after interruptions. SIGPIPE is blocked on this thread for the write and
// one the write raised is consumed, so a reader that went away shows up as EPIPE and cannot end the process.
// Returns 0, or the errno of the write that failed. Any thread.
int write_all_without_sigpipe(int fd, std::string_view bytes);

}  // namespace orlavinth

/*
 * Writes to a descriptor and turns a vanished reader into an error code instead of a signal.
 */
#include "base/pipe_write.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace orlavinth {

int write_all_without_sigpipe(int fd, std::string_view bytes) {
    sigset_t pipe_set;
    sigset_t old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    // A SIGPIPE pending before is not ours to consume.
    sigset_t pending;
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

    int error = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The failed write left SIGPIPE pending on this thread; it must be taken before the old mask
    // returns, or it would be delivered then.
    if (error == EPIPE && !already_pending) {
        // A zero timeout makes this a poll that cannot block.
        timespec zero{};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return error;
}

}  // namespace orlavinth

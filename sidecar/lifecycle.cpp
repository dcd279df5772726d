/*
 * Turns SIGTERM, SIGINT or the loss of the parent process into one orderly stop. The signals must
 * be blocked first; then the watcher's thread sleeps in poll on a signalfd and an eventfd. On a
 * signal or a changed parent it runs the callback, then waits a limited time for the destructor's
 * write to the eventfd. If that does not come, it ends the process itself.
 */
#include "lifecycle.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "log.hpp"

namespace nolt {
namespace {

constexpr int parent_check_ms = 1000;
constexpr int shutdown_grace_ms = 20000;

// Shared by the signal mask and the signalfd, which must agree: a signal blocked but not watched
// would stay pending and stop nothing.
sigset_t shutdown_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Waits for `fd` to become readable; false on timeout.
bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int rc = 0;
    while ((rc = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return rc > 0;
}

}  // namespace

Result<void> block_shutdown_signals() {
    const sigset_t set = shutdown_signals();
    // Returns the error number rather than setting errno.
    if (const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
        return make_error(ErrorCode::internal_error,
                          std::string("blocking shutdown signals failed: ") + std::strerror(rc));
    }
    return {};
}

Result<orlavinth::process::UniqueFd> checked_fd(int fd, std::string_view what) {
    if (fd < 0) {
        return make_error(ErrorCode::internal_error, std::string(what) + " failed: " + std::strerror(errno));
    }
    return orlavinth::process::UniqueFd(fd);
}

Result<std::unique_ptr<ShutdownWatcher>> ShutdownWatcher::start(pid_t parent, std::function<void()> on_shutdown) {
    const sigset_t set = shutdown_signals();
    // signalfd delivers only blocked signals; without block_shutdown_signals first, SIGTERM would
    // still take its default action and kill the process.
    Result<orlavinth::process::UniqueFd> signals = checked_fd(::signalfd(-1, &set, SFD_CLOEXEC), "signalfd");
    if (!signals) return std::move(signals).error();
    Result<orlavinth::process::UniqueFd> wake = checked_fd(::eventfd(0, EFD_CLOEXEC), "eventfd");
    if (!wake) return std::move(wake).error();
    return std::unique_ptr<ShutdownWatcher>(
        new ShutdownWatcher(parent, std::move(on_shutdown), std::move(*signals), std::move(*wake)));
}

ShutdownWatcher::ShutdownWatcher(pid_t parent, std::function<void()> on_shutdown, orlavinth::process::UniqueFd signals,
                                 orlavinth::process::UniqueFd wake)
    : m_on_shutdown(std::move(on_shutdown)), m_parent(parent), m_signals(std::move(signals)), m_wake(std::move(wake)) {
    m_thread = std::thread([this] { watch(); });
}

ShutdownWatcher::~ShutdownWatcher() {
    const std::uint64_t one = 1;
    // Nothing reads the counter back, so the eventfd stays readable and either poll sees it, even
    // when this write comes while the callback still runs.
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

void ShutdownWatcher::watch() {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{m_signals.get(), POLLIN, 0}, pollfd{m_wake.get(), POLLIN, 0}};
        // The timeout bounds how late a lost parent is noticed, since neither descriptor reports
        // that.
        const int rc = ::poll(fds.data(), fds.size(), parent_check_ms);
        if (rc < 0 && errno != EINTR) return;
        // Tested before the signals: when both are ready, the callback is not run.
        if (fds[1].revents != 0) return;  // ending on its own
        if (fds[0].revents != 0) {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t n = ::read(m_signals.get(), &info, sizeof info);
            log_info("signal {}: shutting down", info.ssi_signo);
            break;
        }
        // An orphan is adopted by init or a subreaper, so comparing with the saved pid works
        // whichever one takes over.
        if (::getppid() != m_parent) {
            log_info("parent process ended: shutting down");
            break;
        }
    }
    m_on_shutdown();
    if (!wait_readable(m_wake.get(), shutdown_grace_ms)) {
        log_warn("shutdown did not finish in time; exiting");
        ::_exit(0);
    }
}

}  // namespace nolt

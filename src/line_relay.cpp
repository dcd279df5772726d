#include "line_relay.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace orlavinth {
namespace {

// Writes all of `bytes`; false when the descriptor refused. A SIGPIPE raised by the write is consumed on this
// thread, so a reader that went away cannot end the application.
bool write_all_quietly(int fd, std::string_view bytes) {
    sigset_t pipe_set;
    sigset_t old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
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
    if (error == EPIPE && !already_pending) {
        timespec zero{};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return error == 0;
}

}  // namespace

void LineRelay::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_pending.append(bytes);
            break;
        }
        if (m_pending.empty()) {
            write_line(bytes.substr(0, end));
        } else {
            m_pending.append(bytes.substr(0, end));
            write_line(m_pending);
            m_pending.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    // A line without end is passed on in pieces; a "\r" is held back, as it may belong to the line end.
    if (m_pending.size() >= k_relay_hold_bytes) {
        const std::size_t keep = m_pending.back() == '\r' ? 1 : 0;
        write_bytes(std::string_view(m_pending).substr(0, m_pending.size() - keep));
        m_pending.erase(0, m_pending.size() - keep);
    }
}

void LineRelay::finish() {
    if (m_pending.empty()) return;
    // Without its "\n" a last "\r" is not a line end: it stays.
    m_pending.push_back('\n');
    write_bytes(m_pending);
    m_pending.clear();
}

void LineRelay::write_line(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    write_bytes(whole);
}

void LineRelay::write_bytes(std::string_view bytes) {
    if (m_broken) return;
    if (!write_all_quietly(m_fd, bytes)) m_broken = true;
}

}  // namespace orlavinth

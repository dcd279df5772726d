/*
 * Runs each connection on one pool thread, from accept to close, and bounds how long a client can
 * hold that thread. A request passes through two phases: while its line and headers arrive, the
 * socket is listed as waiting and reads share one deadline; once they are complete, it leaves the
 * list and its body must keep up a minimal rate. The stream enforces the time limits, the server
 * owns the waiting list under its mutex, and the connection loop switches between the phases in a
 * callback from httplib. A handler can ask for the connection to be closed through a thread-local
 * flag.
 */
#include "http/connection_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace nolt {
namespace {

using Clock = std::chrono::steady_clock;

// A handler runs on the same thread as its connection's loop, so the flag needs no lock. The loop
// clears it before each request.
thread_local bool t_close_after_answer = false;

int poll_one(int sock, short events, std::chrono::milliseconds timeout) {
    pollfd p{sock, events, 0};
    // Clamped at 0 because poll takes a negative timeout as no limit at all.
    const auto ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT32_MAX));
    for (;;) {
        const int rc = ::poll(&p, 1, ms);
        if (rc < 0 && errno == EINTR) continue;
        return rc;
    }
}

std::chrono::milliseconds from_timeval(time_t sec, time_t usec) {
    // 5 s and 500000 us give 5500 ms.
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    // On failure `ip` and `port` keep what the caller put in them.
    if ((peer ? ::getpeername(sock, sa, &len) : ::getsockname(sock, sa, &len)) != 0) return;
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size());
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size());
        port = ntohs(in6->sin6_port);
    }
    ip = text.data();
}

// A socket read through a small buffer, with a deadline while a request's line and headers arrive.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
        : m_sock(sock), m_read_timeout(read_timeout), m_write_timeout(write_timeout) {}

    void set_deadline(std::optional<Clock::time_point> deadline) { m_deadline = deadline; }
    // From now on, reads (of a body) fail once fewer than `min_rate` bytes a second have arrived on average
    // after `grace`.
    void start_body(std::chrono::milliseconds grace, std::size_t min_rate) {
        m_body_start = Clock::now() + grace;
        m_body_rate = min_rate;
        m_body_bytes = 0;
    }
    // Called before each request's headers, so that the body rate and the cut flag of the previous
    // request do not carry over.
    void end_body() {
        m_body_start.reset();
        m_body_cut = false;
    }
    // Bytes of a next request may already sit here, where a poll on the socket cannot see them.
    bool has_buffered() const { return m_at < m_end; }

    bool is_readable() const override { return has_buffered() || poll_one(m_sock, POLLIN, read_wait()) > 0; }

    bool is_writable() const override {
        if (poll_one(m_sock, POLLOUT, m_write_timeout) <= 0) return false;
        // Still connected: a readable socket that returns no bytes has been closed by the peer.
        if (poll_one(m_sock, POLLIN, std::chrono::milliseconds(0)) <= 0) return true;
        char byte = 0;
        // MSG_PEEK leaves the byte in place for the next real read.
        const ssize_t n = ::recv(m_sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    ssize_t read(char* ptr, size_t size) override {
        const ssize_t n = body_too_slow() ? -1 : read_some(ptr, size);
        if (n > 0) m_body_bytes += static_cast<std::size_t>(n);
        // Both an error and the end of the stream count as a cut while a body is being read.
        if (n <= 0 && m_body_start) m_body_cut = true;
        return n;
    }
    // Whether a body was cut short: what is left of it must not be taken for the next request.
    bool body_cut() const { return m_body_cut; }

    ssize_t read_some(char* ptr, size_t size) {
        if (!has_buffered()) {
            if (poll_one(m_sock, POLLIN, read_wait()) <= 0) return -1;
            // A read of 4096 bytes or more goes straight to the caller's memory; smaller ones,
            // such as those for header lines, are served from the buffer to save system calls.
            if (size >= m_buffer.size()) return receive(ptr, size);
            const ssize_t n = receive(m_buffer.data(), m_buffer.size());
            if (n <= 0) return n;
            m_at = 0;
            m_end = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, m_end - m_at);
        std::memcpy(ptr, m_buffer.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }

    // May send less than `size`, and returns the count sent. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE, which would end the process.
    ssize_t write(const char* ptr, size_t size) override {
        if (poll_one(m_sock, POLLOUT, m_write_timeout) <= 0) return -1;
        for (;;) {
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    bool body_too_slow() const {
        if (!m_body_start) return false;
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *m_body_start);
        // At 1024 bytes a second, 2500 ms after the grace, fewer than 2560 bytes in total is too
        // slow. The average runs over the whole body, so a fast start makes up for a later pause.
        return late.count() > 0 && m_body_bytes < static_cast<std::size_t>(late.count()) * m_body_rate / 1000;
    }

    // The time left shrinks from read to read, so sending single bytes does not extend the
    // deadline. Once it has passed, the wait is 0 and only bytes that have already arrived are
    // read.
    std::chrono::milliseconds read_wait() const {
        if (!m_deadline) return m_read_timeout;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - Clock::now());
        return std::clamp(left, std::chrono::milliseconds(0), m_read_timeout);
    }

    ssize_t receive(char* ptr, size_t size) const {
        for (;;) {
            const ssize_t n = ::recv(m_sock, ptr, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    int m_sock;
    std::chrono::milliseconds m_read_timeout;
    std::chrono::milliseconds m_write_timeout;
    std::optional<Clock::time_point> m_deadline;
    // The end of the grace, not the start of the body; set only while the body rule applies.
    std::optional<Clock::time_point> m_body_start;
    std::size_t m_body_rate = 0;
    std::size_t m_body_bytes = 0;
    bool m_body_cut = false;
    std::array<char, 4096> m_buffer{};
    // The unread bytes are those from m_at up to, but not including, m_end.
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

}  // namespace

void close_connection_after_answer() {
    t_close_after_answer = true;
}

ConnectionServer::ConnectionServer(const ConnectionLimits& limits) : m_limits(limits) {
    // At least one thread more than the waiting places: 16 threads with 32 places become 33.
    const std::size_t threads = std::max(limits.threads, limits.header_waits + 1);
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

void ConnectionServer::widen_backlog() {
    ::listen(svr_sock_, SOMAXCONN);
}

void ConnectionServer::start_waiting(int sock) {
    const std::lock_guard lock(m_mutex);
    // The test for empty covers a limit of 0, where there is no older connection to close. With 16
    // places taken, the 17th connection pushes out the first.
    if (m_waiting.size() >= m_limits.header_waits && !m_waiting.empty()) {
        // Its thread wakes from the poll, reads the end of the stream and closes the socket.
        ::shutdown(m_waiting.front(), SHUT_RDWR);
        // The evicted thread still calls stop_waiting(), which then finds nothing to remove.
        m_waiting.pop_front();
    }
    m_waiting.push_back(sock);
}

void ConnectionServer::stop_waiting(int sock) {
    const std::lock_guard lock(m_mutex);
    m_waiting.remove(sock);
}

bool ConnectionServer::wait_for_request(int sock, std::chrono::milliseconds idle) const {
    // In slices, so that a stopping server does not wait for idle connections.
    constexpr std::chrono::milliseconds slice{100};
    for (auto waited = std::chrono::milliseconds(0); waited < idle; waited += slice) {
        if (svr_sock_ == INVALID_SOCKET) return false;
        // An idle time of 250 ms is waited as 100, 100 and 50. A closed connection also counts as
        // readable, and the read that follows finds the end.
        const int rc = poll_one(sock, POLLIN, std::min(slice, idle - waited));
        if (rc != 0) return rc > 0;
    }
    return false;
}

// The time limit is fixed at the start, so a client that never stops sending cannot hold the
// thread.
void ConnectionServer::drain(int sock) const {
    constexpr std::chrono::milliseconds slice{100};
    const auto give_up = Clock::now() + m_limits.header_deadline;
    std::array<char, 16384> dropped{};
    while (svr_sock_ != INVALID_SOCKET && Clock::now() < give_up) {
        const int rc = poll_one(sock, POLLIN, slice);
        if (rc < 0) return;
        if (rc == 0) continue;
        const ssize_t n = ::recv(sock, dropped.data(), dropped.size(), 0);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, from_timeval(read_timeout_sec_, read_timeout_usec_),
                          from_timeval(write_timeout_sec_, write_timeout_usec_));
    bool ret = false;
    bool answered_early = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        // Registered anew for each request, so an idle keep-alive connection goes to the back of
        // the list as the newest.
        start_waiting(sock);
        const auto deadline = Clock::now() + m_limits.header_deadline;
        stream.set_deadline(deadline);
        stream.end_body();
        const auto idle = std::min<std::chrono::milliseconds>(std::chrono::seconds(keep_alive_timeout_sec_),
                                                              m_limits.header_deadline);
        // The buffer comes first: a request already read into it would otherwise be waited for on
        // a silent socket.
        if (!stream.has_buffered() && !wait_for_request(sock, idle)) {
            stop_waiting(sock);
            break;
        }
        t_close_after_answer = false;
        bool closed = false;
        bool headers_complete = false;
        // `left == 1` tells httplib that this is the connection's last request. The callback runs
        // once the headers are parsed and before the body is read.
        ret = process_request(stream, left == 1, closed, [&](httplib::Request& req) {
            headers_complete = true;
            // A request with neither a length nor chunks has no body; httplib would read one up to the end of the
            // connection, without limit (and a bodiless DELETE would wait for it).
            if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
                req.set_header("Content-Length", "0");
            }
            stop_waiting(sock);
            // From here the header deadline must not cut off the body, which has the plain read
            // timeout and the rate rule instead.
            stream.set_deadline(std::nullopt);
            stream.start_body(m_limits.body_grace, m_limits.body_min_rate);
        });
        // Needed when the headers never completed and the callback did not run; otherwise it
        // changes nothing.
        stop_waiting(sock);
        answered_early = t_close_after_answer;
        // Another request is read only if this one was parsed and its body was not cut, since
        // leftover body bytes would be taken for a request line.
        if (!ret || closed || !headers_complete || answered_early || stream.body_cut()) break;
    }
    if (answered_early) {
        // The client may still be sending the body. A socket closed with bytes unread resets the connection, and
        // a client still writing then loses the answer it was sent; so only our side closes first.
        ::shutdown(sock, SHUT_WR);
        drain(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

}  // namespace nolt

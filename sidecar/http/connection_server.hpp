// cpp-httplib's server with our own connection loop, so that slow clients cannot hold every connection thread:
// the request line and headers of each request must arrive within a deadline, and at most a fixed number of
// connections may be waiting for them; when one more arrives, the one that has waited longest is closed. A request
// whose headers are complete (every request of the app's client, which writes them at once) keeps its thread
// until it is answered, as long as its body arrives at a minimal rate.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>

namespace nolt {

struct ConnectionLimits {
    std::size_t threads = 32;
    // Connections waiting for a request's headers at once (idle keep-alive ones included). Fewer than `threads`,
    // so that requests past their headers always find a thread.
    std::size_t header_waits = 16;
    std::chrono::milliseconds header_deadline{10000};
    // A body must arrive at this many bytes a second on average once the grace has passed: the app's uploads
    // stream a local file, and a trickled body would hold its thread as long as it lasted.
    std::chrono::milliseconds body_grace{10000};
    std::size_t body_min_rate = 1024;
};

// Asks the connection loop to close this request's connection once the answer is written: for answers given
// before the body was read. Only on a connection thread, from a handler.
void close_connection_after_answer();

class ConnectionServer : public httplib::Server {
public:
    explicit ConnectionServer(const ConnectionLimits& limits);

    // After binding: httplib listens with a backlog of 5, so that a burst of connections has the kernel drop the
    // next ones (the app's among them) for a second or more.
    void widen_backlog();

private:
    bool process_and_close_socket(socket_t sock) override;

    // Registers a connection as waiting for headers, closing the longest waiting one when all places are taken.
    void start_waiting(int sock);
    void stop_waiting(int sock);
    // Whether the next request starts within `idle`; false also when the server stops.
    bool wait_for_request(int sock, std::chrono::milliseconds idle) const;
    // Reads and drops what the client still sends, until it closes its side, the server stops or the header
    // deadline has passed.
    void drain(int sock) const;

    ConnectionLimits m_limits;
    std::mutex m_mutex;
    std::list<int> m_waiting;  // oldest first
};

}  // namespace nolt

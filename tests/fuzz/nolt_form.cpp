// nolt's upload form, through its own HTTP server on loopback: the input is what follows the request line of a
// transcription request (headers, blank line, body), so the server's reading of the request, its guard, the
// multipart form and the options in its text parts all see it. No model is loaded: a form that reads is answered
// "no model" before any audio is decoded.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_input.hpp"
#include "http/http_server.hpp"
#include "http/server_context.hpp"
#include "log.hpp"

using namespace orlavinth;

namespace {

struct Server {
    nolt::ServerContext context;
    nolt::HttpServer http{context};
    std::uint16_t port = 0;
    std::thread thread;

    Server() {
        nolt::set_log_level(nolt::LogLevel::error);
        auto bound = http.bind("127.0.0.1", 0);
        fuzz::check(static_cast<bool>(bound), "nolt listens on loopback");
        port = *bound;
        thread = std::thread([this] { http.run(); });
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
};

void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the server may answer and close before the body is through
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server server;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzz::check(fd >= 0, "socket");
    timeval limit{50, 0};  // below the fuzzer's own time-out, so that this says why
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (connected != 0 && errno == EINTR) {
        // The fuzzer's timer signal; the connection goes on and is waited for here.
        pollfd writable{fd, POLLOUT, 0};
        while (::poll(&writable, 1, 50000) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        connected = error == 0 ? 0 : -1;
        errno = error;
    }
    if (connected != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
        fuzz::violated("connect to nolt");
    }

    std::string request =
        "POST /v1/audio/transcriptions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    request.append(fuzz::as_text(data, size));
    send_all(fd, request);
    ::shutdown(fd, SHUT_WR);

    // The answer, to its end: the server must neither hang nor fall over. A server that answers before it has read
    // the whole request and closes resets the connection, which may also cut its answer off; that is TCP, not a
    // fault.
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ECONNRESET) break;
        if (n < 0) {
            std::fprintf(stderr, "recv: %s\n", std::strerror(errno));
            fuzz::violated("nolt answers and closes within 50 s");
        }
        if (n == 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // Closing with a reset leaves no connection waiting out its time on either side: hundreds of connections a
    // second would otherwise use up the loopback's ephemeral ports within a minute.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    if (!answer.empty() && !answer.starts_with("HTTP/1.1 ")) {
        std::fprintf(stderr, "answer: %.200s\n", answer.c_str());
        fuzz::violated("an answer is HTTP");
    }
    return 0;
}

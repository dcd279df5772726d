// nolt's HTTP server under requests no app sends, run in process on 127.0.0.1: bodies it must refuse from their
// headers alone (before reading or inflating them), long paths it must not echo whole, and slow clients that must
// not take the threads the app's requests need. Every wait here is a guard against a hang, not a measurement.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/http_client.hpp"
#include "base/unique_fd.hpp"
#include "http/http_server.hpp"
#include "http/server_context.hpp"

namespace orlavinth::test {
namespace {

using namespace std::chrono_literals;
using orlavinth::process::UniqueFd;

constexpr auto guard = 30s;

class RunningServer {
public:
    explicit RunningServer(const nolt::HttpLimits& limits = {}) : m_server(m_context, limits) {
        auto port = m_server.bind("127.0.0.1", 0);
        if (!port) throw std::runtime_error(port.error().message);
        m_port = *port;
        m_thread = std::thread([this] { m_server.run(); });
    }
    ~RunningServer() {
        m_server.stop();
        m_thread.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // A request the way the app sends one, with a guard against waiting for ever.
    int health() const {
        http::Options options;
        options.proxy = http::ProxyUse::off;
        options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(guard);
        auto reply = http::Client(options).send(http::Request::get(url("/health")));
        return reply ? reply->status : 0;
    }

private:
    nolt::ServerContext m_context;
    nolt::HttpServer m_server;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// A plain TCP connection for bytes no HTTP client would send.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    bool connected() const { return m_connected; }
    bool send(std::string_view bytes) const {
        return ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes the connection; nullopt when it is still open after the guard.
    std::optional<std::string> read_until_closed() const {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(m_fd.get(), buf, sizeof buf, 0);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

private:
    UniqueFd m_fd;
    bool m_connected = false;
};

int status_of(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string error_code_of(const std::string& answer) {
    const auto body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    const auto json = nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
    return json.is_object() && json.contains("error") ? json["error"].value("code", "") : "";
}

struct EarlyCase {
    const char* name;
    std::string request;  // headers only, or headers and a body cut short: the server must not wait for the rest
    int status;
    const char* code;
};

// "Host: 127.0.0.1" in `text` gets the server's port, as the server's guard requires.
std::string with_port(std::string text, std::uint16_t port) {
    const std::string host = "Host: 127.0.0.1";
    for (auto at = text.find(host); at != std::string::npos; at = text.find(host, at + host.size())) {
        text.insert(at + host.size(), ":" + std::to_string(port));
    }
    return text;
}

std::string load_headers(const std::string& extra) {
    return "POST /v1/models/load HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

TEST(NoltHttpLimits, RefusesFromTheHeadersAloneAndClosesTheConnection) {
    RunningServer server;
    const std::string gzip_start("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const std::vector<EarlyCase> cases{
        {"gzip_body", load_headers("Content-Encoding: gzip\r\nContent-Length: 100000\r\n") + gzip_start, 415,
         "unsupported_media"},
        {"gzip_body_expecting_continue",
         load_headers("Content-Encoding: gzip\r\nContent-Length: 100000\r\nExpect: 100-continue\r\n"), 415,
         "unsupported_media"},
        {"load_body_over_the_cap", load_headers("Content-Length: 70000\r\n") + "{\"path\":\"", 413, "invalid_request"},
        {"length_with_letters", load_headers("Content-Length: 12abc\r\n"), 400, "invalid_request"},
        {"length_past_64_bits", load_headers("Content-Length: 99999999999999999999999\r\n"), 400, "invalid_request"},
        {"two_lengths", load_headers("Content-Length: 2\r\nContent-Length: 3\r\n") + "{}", 400, "invalid_request"},
        {"upload_past_the_cap",
         "POST /v1/audio/transcriptions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
         "boundary=x\r\nContent-Length: 999999999999999\r\n\r\n--x\r\n",
         413, "invalid_request"},
        {"body_to_a_route_without_one", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n",
         413, "invalid_request"},
        {"chunked_body_to_a_route_without_one",
         "DELETE /health HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n", 413,
         "invalid_request"},
        // Neither length nor chunks: no body, rather than one read up to the end of the connection.
        {"post_without_framing", "POST /v1/models/load HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 400,
         "invalid_request"},
        {"delete_without_framing", "DELETE /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 405,
         "method_not_allowed"},
    };
    for (const EarlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(with_port(c.request, server.port())));
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer) << "the server waited for the body";
        EXPECT_EQ(status_of(*answer), c.status) << *answer;
        EXPECT_EQ(error_code_of(*answer), c.code) << *answer;
    }
    EXPECT_EQ(server.health(), 200);
}

TEST(NoltHttpLimits, CapsAChunkedLoadBodyAndShortensPathsItEchoes) {
    RunningServer server;
    {
        // 80 KiB in chunks: no length to refuse it by, so the cap applies while reading.
        std::string request = "POST /v1/models/load HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 20; ++i) request += "1000\r\n" + std::string(4096, 'a') + "\r\n";
        request += "0\r\n\r\n";
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(with_port(request, server.port())));
        const auto answer = connection.read_until_closed();
        ASSERT_TRUE(answer);
        EXPECT_EQ(status_of(*answer), 413) << answer->substr(0, 200);
    }
    // Under the cap, a missing model's path comes back shortened, its end kept.
    const std::string path = "/" + std::string(60000, 'd') + "/absent.bin";
    http::Options options;
    options.proxy = http::ProxyUse::off;
    auto reply = http::Client(options).send(
        http::Request::post(server.url("/v1/models/load"), nlohmann::json{{"path", path}}.dump(), "application/json"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 404);
    EXPECT_LT(reply->body.size(), 2000u);
    EXPECT_NE(reply->body.find("absent.bin"), std::string::npos) << reply->body;
}

TEST(NoltHttpLimits, AnswersTheAppWhileManySlowClientsWaitInTheirHeaders) {
    RunningServer server;  // the default deadline: the slow clients stay for the whole test
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send("GET /health HTTP/1.1\r\nHo"));  // and nothing more
    }
    EXPECT_EQ(server.health(), 200);
    EXPECT_EQ(server.health(), 200);
}

TEST(NoltHttpLimits, ClosesAConnectionWhoseHeadersOutlastTheDeadline) {
    nolt::HttpLimits limits;
    limits.connections.header_deadline = 500ms;
    RunningServer server(limits);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send("GET /health HTTP/1.1\r\n"));
    // A header byte every 50 ms: each read is quick, only the whole is too slow.
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!closed && std::chrono::steady_clock::now() < until) {
        closed = !connection.send("X");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(closed) << "still reading headers after " << guard.count() << " s";
    EXPECT_EQ(server.health(), 200);
}

TEST(NoltHttpLimits, ClosesAConnectionWhoseBodyTrickles) {
    nolt::HttpLimits limits;
    limits.connections.body_grace = 200ms;
    RunningServer server(limits);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send(with_port(load_headers("Content-Length: 60000\r\n"), server.port())));
    // A body byte every 50 ms, far below a kilobyte a second.
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!closed && std::chrono::steady_clock::now() < until) {
        closed = !connection.send(" ");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(closed) << "still reading the body after " << guard.count() << " s";
    EXPECT_EQ(server.health(), 200);
}

}  // namespace
}  // namespace orlavinth::test

// The HTTP server: loopback only, the two API endpoints plus /health, JSON error bodies for everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/connection_server.hpp"
#include "http/request_guard.hpp"
#include "result.hpp"

namespace nolt {

struct ServerContext;

struct HttpLimits {
    ConnectionLimits connections;
    std::size_t small_body_max = std::size_t{64} * 1024;  // every request but an upload
    std::uint64_t upload_max = std::uint64_t{16} << 30;
};

// An answer given from the request's headers alone, before its body is read.
struct Refusal {
    int status;
    Error error;
};

class HttpServer {
public:
    explicit HttpServer(ServerContext& context, const HttpLimits& limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens, so a client may connect as soon as this returns; port 0 takes any free port.
    // Fails with the reason in one line.
    Result<std::uint16_t> bind(const std::string& host, std::uint16_t port);
    // Serves until stop(). Blocks.
    void run();
    // Stops accepting, aborts running inferences and makes run() return. Any thread, more than once.
    void stop();

private:
    void install_routes();
    void install_guards();
    // Why a request is refused before its body is read, if it is.
    std::optional<Refusal> check(const httplib::Request& req) const;

    ServerContext& m_context;
    HttpLimits m_limits;
    std::unique_ptr<ConnectionServer> m_http;
    std::optional<RequestGuard> m_guard;  // set by bind(), before any request
};

}  // namespace nolt

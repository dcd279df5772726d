// The HTTP server: loopback only, the two API endpoints plus /health, JSON error bodies for everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/request_guard.hpp"
#include "result.hpp"

namespace httplib {
class Server;
}

namespace nolt {

struct ServerContext;

class HttpServer {
public:
    explicit HttpServer(ServerContext& context);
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

    ServerContext& m_context;
    std::unique_ptr<httplib::Server> m_http;
    std::optional<RequestGuard> m_guard;  // set by bind(), before any request
};

}  // namespace nolt

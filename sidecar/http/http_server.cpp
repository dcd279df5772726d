#include "http/http_server.hpp"

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>

#include "http/error_response.hpp"
#include "http/routes.hpp"
#include "http/server_context.hpp"
#include "log.hpp"

namespace nolt {
namespace {

constexpr std::size_t connection_threads = 16;
constexpr std::size_t requests_per_connection = 1000;
// Long enough for an encoder step of a large model on a busy machine to notice the abort.
constexpr std::chrono::milliseconds stream_drain_limit{10000};

// Every route answers its other methods with 405 and the one it takes.
void refuse_other_methods(httplib::Server& http, const std::string& path, const char* allowed) {
    const auto refuse = [allowed](const httplib::Request&, httplib::Response& res) {
        send_error(res, make_error(ErrorCode::method_not_allowed, std::string("Use ") + allowed + " here."));
        res.set_header("Allow", allowed);
    };
    if (std::string_view(allowed) != "GET") http.Get(path, refuse);
    if (std::string_view(allowed) != "POST") http.Post(path, refuse);
    http.Put(path, refuse);
    http.Patch(path, refuse);
    http.Delete(path, refuse);
    http.Options(path, refuse);
}

Error default_error_for(int status) {
    switch (status) {
        case 404:
            return make_error(ErrorCode::not_found, "No such endpoint.");
        case 400:
        case 413:
        case 414:
            return make_error(ErrorCode::invalid_request, "The request could not be read.");
        default:
            return make_error(ErrorCode::internal_error, "The server could not handle the request.");
    }
}

}  // namespace

HttpServer::HttpServer(ServerContext& context) : m_context(context), m_http(std::make_unique<httplib::Server>()) {
    m_http->new_task_queue = [] { return new httplib::ThreadPool(connection_threads); };
    m_http->set_tcp_nodelay(true);  // event lines are small and must not wait for more
    // httplib's default adds SO_REUSEPORT, which would let a second server share our port and take our requests.
    m_http->set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_http->set_keep_alive_max_count(requests_per_connection);
    m_http->set_read_timeout(60, 0);
    m_http->set_write_timeout(30, 0);
    install_guards();
    install_routes();
}

HttpServer::~HttpServer() = default;

void HttpServer::install_guards() {
    const auto refuse = [](httplib::Response& res) {
        send_error(res, make_error(ErrorCode::forbidden, "Requests from web pages or for another host are refused."));
    };
    // Runs before "100 Continue" goes out, so a refused upload is never sent. httplib writes this early answer
    // without a Content-Length of its own, and the client must not wait for more.
    m_http->set_expect_100_continue_handler([this, refuse](const httplib::Request& req, httplib::Response& res) {
        if (m_guard && m_guard->allows(req)) return 100;
        log_warn("refused {} {}: Origin header or foreign Host", req.method, req.path);
        refuse(res);
        res.set_header("Content-Length", std::to_string(res.body.size()));
        res.set_header("Connection", "close");
        return res.status;
    });
    m_http->set_pre_routing_handler([this, refuse](const httplib::Request& req, httplib::Response& res) {
        if (m_guard && m_guard->allows(req)) return httplib::Server::HandlerResponse::Unhandled;
        log_warn("refused {} {}: Origin header or foreign Host", req.method, req.path);
        refuse(res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Bodies for the errors httplib answers itself (unknown path, unreadable request).
    const httplib::Server::HandlerWithResponse fill_error = [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const int status = res.status;
        send_error(res, default_error_for(status));
        res.status = status;
        return httplib::Server::HandlerResponse::Handled;
    };
    m_http->set_error_handler(fill_error);
    m_http->set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, const std::exception_ptr& ep) {
            std::string what = "unknown error";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            log_error("{} {} failed: {}", req.method, req.path, what);
            send_error(res, make_error(ErrorCode::internal_error, "The server could not handle the request."));
        });
}

void HttpServer::install_routes() {
    ServerContext& context = m_context;
    m_http->Post("/v1/models/load", [&context](const httplib::Request& req, httplib::Response& res) {
        handle_load_model(req, res, context);
    });
    m_http->Post("/v1/audio/transcriptions",
                 [&context](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                     handle_transcription(req, res, reader, context);
                 });
    m_http->Get("/health",
                [&context](const httplib::Request& req, httplib::Response& res) { handle_health(req, res, context); });
    refuse_other_methods(*m_http, "/v1/models/load", "POST");
    refuse_other_methods(*m_http, "/v1/audio/transcriptions", "POST");
    refuse_other_methods(*m_http, "/health", "GET");
}

Result<std::uint16_t> HttpServer::bind(const std::string& host, std::uint16_t port) {
    errno = 0;
    int bound = port;
    if (port == 0) {
        bound = m_http->bind_to_any_port(host);
    } else if (!m_http->bind_to_port(host, port)) {
        bound = -1;
    }
    if (bound <= 0) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "address unavailable";
        return make_error(ErrorCode::internal_error,
                          "cannot listen on " + host + ":" + std::to_string(port) + ": " + reason);
    }
    const auto actual = static_cast<std::uint16_t>(bound);
    m_guard.emplace(host, actual);
    return actual;
}

void HttpServer::run() {
    if (!m_context.stopping.load()) m_http->listen_after_bind();
}

void HttpServer::stop() {
    m_context.stopping.store(true);
    m_context.inference.close();
    // The aborted streams end with an error line; closing the connections first would cut them off.
    if (!m_context.streams.wait_until_idle(stream_drain_limit)) log_warn("closing unfinished event streams");
    m_http->stop();
}

}  // namespace nolt

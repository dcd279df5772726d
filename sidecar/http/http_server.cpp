#include "http/http_server.hpp"

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "base/ascii_text.hpp"
#include "http/error_response.hpp"
#include "http/routes.hpp"
#include "http/server_context.hpp"
#include "log.hpp"

namespace nolt {
namespace {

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

constexpr const char* upload_path = "/v1/audio/transcriptions";
constexpr const char* load_path = "/v1/models/load";

Refusal refusal(int status, const char* message) {
    return {status, make_error(status == 415 ? ErrorCode::unsupported_media : ErrorCode::invalid_request, message)};
}

// A Content-Length of ASCII digits that fits in 64 bits; httplib would read anything else as 0 and take the body for
// the next request.
std::optional<std::uint64_t> parse_length(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    return std::stoull(text);
}

// What can be refused from the headers alone, before any of the body is read (and, for a compressed body,
// inflated: httplib inflates gzip and brotli bodies by itself, without bound).
std::optional<Refusal> refusal_for(const httplib::Request& req, const HttpLimits& limits) {
    if (req.has_header("Content-Encoding")) return refusal(415, "Compressed request bodies are not accepted.");
    const bool upload = req.method == "POST" && req.path == upload_path;
    const bool takes_body = upload || (req.method == "POST" && req.path == load_path);
    const bool chunked = req.has_header("Transfer-Encoding");
    if (chunked) {
        if (req.get_header_value_count("Transfer-Encoding") != 1 ||
            orlavinth::ascii_lowercase(req.get_header_value("Transfer-Encoding")) != "chunked") {
            return refusal(400, "Only the chunked transfer coding is accepted.");
        }
        if (req.has_header("Content-Length")) return refusal(400, "A request cannot have both a length and chunks.");
        if (!takes_body) return refusal(413, "This request takes no body.");
    }
    const std::size_t lengths = req.get_header_value_count("Content-Length");
    std::optional<std::uint64_t> length;
    for (std::size_t i = 0; i < lengths; ++i) {
        const auto value = parse_length(req.get_header_value("Content-Length", i));
        if (!value || (length && *length != *value)) return refusal(400, "The Content-Length header is not valid.");
        length = value;
    }
    if (length && *length > (upload ? limits.upload_max : limits.small_body_max)) {
        return refusal(413, "The request body is too large.");
    }
    return std::nullopt;
}

void refuse(httplib::Response& res, const Refusal& refused) {
    send_error(res, refused.error);
    res.status = refused.status;
    // Its body, if any, was not read: the connection cannot carry another request.
    res.set_header("Connection", "close");
    close_connection_after_answer();
}

}  // namespace

HttpServer::HttpServer(ServerContext& context, const HttpLimits& limits)
    : m_context(context), m_limits(limits), m_http(std::make_unique<ConnectionServer>(limits.connections)) {
    m_http->set_payload_max_length(static_cast<std::size_t>(limits.upload_max));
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

std::optional<Refusal> HttpServer::check(const httplib::Request& req) const {
    if (!m_guard || !m_guard->allows(req)) {
        log_warn("refused {} {}: Origin header or foreign Host", req.method, shortened_path(req.path));
        return Refusal{403,
                       make_error(ErrorCode::forbidden, "Requests from web pages or for another host are refused.")};
    }
    auto refused = refusal_for(req, m_limits);
    if (refused) log_warn("refused {} {}: {}", req.method, shortened_path(req.path), refused->error.message);
    return refused;
}

void HttpServer::install_guards() {
    // Runs before "100 Continue" goes out, so a refused upload is never sent. httplib writes this early answer
    // without a Content-Length of its own, and the client must not wait for more.
    m_http->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        const auto refused = check(req);
        if (!refused) return 100;
        refuse(res, *refused);
        res.set_header("Content-Length", std::to_string(res.body.size()));
        return res.status;
    });
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const auto refused = check(req);
        if (!refused) return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, *refused);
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
            log_error("{} {} failed: {}", req.method, shortened_path(req.path), what);
            send_error(res, make_error(ErrorCode::internal_error, "The server could not handle the request."));
        });
}

void HttpServer::install_routes() {
    ServerContext& context = m_context;
    m_http->Post(load_path,
                 [&context, max = m_limits.small_body_max](const httplib::Request& req, httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
                     handle_load_model(req, res, reader, context, max);
                 });
    m_http->Post(upload_path, [&context, max = m_limits.upload_max](const httplib::Request& req, httplib::Response& res,
                                                                    const httplib::ContentReader& reader) {
        handle_transcription(req, res, reader, context, max);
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
    m_http->widen_backlog();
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

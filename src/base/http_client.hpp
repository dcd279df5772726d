// The HTTP client over libcurl that every outside request goes through. Failures carry the user-facing texts
// ("error sending request for url (…)", "HTTP status client error (404 Not Found) for url (…)", …) as their
// outermost message and curl's own detail in the cause chain.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::http {

struct Header {
    std::string name;
    std::string value;
};

// One part of a multipart/form-data body: a text field, bytes with a file name, or a file read while sending.
struct FormPart {
    static FormPart text(std::string name, std::string value);
    static FormPart bytes(std::string name, std::string data, std::string filename, std::string content_type = {});
    // The file name sent is the path's last component.
    static FormPart file(std::string name, std::filesystem::path path, std::string content_type = {});

    std::string name;
    std::string data;                           // the content when `path` is empty
    std::optional<std::filesystem::path> path;  // the content is this file's
    std::string filename;                       // empty: none sent (text field)
    std::string content_type;                   // empty: none sent
};

using Multipart = std::vector<FormPart>;

struct Request {
    static Request get(std::string url);
    static Request post(std::string url, std::string body, std::string content_type);
    static Request post_form(std::string url, Multipart parts);

    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    // No body, raw bytes (sent with no Content-Type unless `headers` gives one), or a multipart form.
    std::variant<std::monostate, std::string, Multipart> body;
};

struct Response;

enum class Redirects { follow, refuse };
enum class ProxyUse { from_environment, off };
enum class LowSpeedLimit { off, on };
enum class StatusPolicy { return_any, error_for_status };

// Receives the response body chunk by chunk; returning false stops the transfer.
using BodySink = std::function<bool(std::string_view chunk)>;
// Receives the final response's status once its headers are complete, before any body chunk; returning false
// stops the transfer. Lets a streaming reader tell an error page from the stream it expects.
using ResponseStart = std::function<bool(int status)>;
// Bytes of the body received so far, and the announced length (0 when the server sent none).
using ProgressCallback = std::function<void(std::uint64_t received, std::uint64_t total)>;
// Receives the final response's status line, headers and URL (its body empty) once the headers are complete,
// before any body chunk; returning false stops the transfer.
using ResponseHead = std::function<bool(const Response& head)>;
// Asked before a redirect is followed, with its target; an error refuses it and the request fails.
using RedirectCheck = std::function<Result<void>(std::string_view url)>;

// Per-request settings. Callbacks run on the thread that sends the request; they must not throw, and one that does
// ends the transfer with a body error.
struct Options {
    std::vector<std::string> allowed_schemes{"http", "https"};  // for the URL and every redirect
    Redirects redirects = Redirects::follow;
    long max_redirects = 10;
    // off also ignores http_proxy, https_proxy and the like.
    ProxyUse proxy = ProxyUse::from_environment;
    // on: the transfer fails when fewer than `low_speed_bytes` per second arrive for `low_speed_window`.
    LowSpeedLimit low_speed = LowSpeedLimit::off;
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_window{60};
    std::optional<std::chrono::milliseconds> timeout;          // the whole transfer; none by default
    std::optional<std::chrono::milliseconds> connect_timeout;  // each connection; curl's own by default
    std::optional<std::string> user_agent;                     // none: no User-Agent header at all
    // Set from any thread to stop the transfer within about a tenth of a second; the request then fails.
    std::shared_ptr<std::atomic<bool>> abort;
    BodySink body_sink;  // when set, Response::body stays empty
    ResponseStart on_response_start;
    ResponseHead on_response_head;
    // When set, redirects are followed one hop at a time as a browser's fetch does: only 301, 302, 303, 307 and
    // 308 with a Location, each target checked here first (and against `allowed_schemes`); a 303, or a 301/302
    // after a POST, continues as GET without the body; Authorization, Cookie and Proxy-Authorization go only to
    // the origin they were given for.
    RedirectCheck check_redirect;
    ProgressCallback on_progress;
    StatusPolicy status = StatusPolicy::return_any;
};

inline Options default_options() {
    return {};
}

struct Response {
    int status = 0;
    std::string reason;  // the standard phrase for `status`, empty when it has none (HTTP/2 sends none)
    std::vector<Header> headers;
    std::string body;
    std::string url;  // the URL that answered, after redirects

    bool is_success() const { return status >= 200 && status < 300; }
    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
};

// Sends requests. Cheap to copy; copies share the default options and a small pool of connections, so requests
// through one client (or its copies) may reuse connections. Any thread may call; requests on different threads run
// in parallel.
class Client {
public:
    explicit Client(Options defaults = default_options());

    const Options& defaults() const;

    Result<Response> send(const Request& request) const;
    Result<Response> send(const Request& request, const Options& options) const;
    Result<Response> get(const std::string& url) const { return send(Request::get(url)); }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// What a cancelled stream answers.
inline constexpr std::string_view k_request_cancelled = "Request cancelled";

// A response handed to a reader that pulls it: the request starts at once on a worker, its head is awaited on its
// own and its body taken chunk by chunk as it arrives, at most a little buffered ahead so that a slow reader slows
// the transfer rather than filling memory. Any thread.
class ResponseStream {
public:
    struct Chunk {
        std::string bytes;
        bool done = false;  // nothing follows
    };

    // `options` as for Client::send; the stream sets its own head callback, body sink and abort flag.
    static std::shared_ptr<ResponseStream> start(Client client, Request request, Options options);

    // Blocks until the final response's head is in (its body empty), the request failed or it was cancelled.
    Result<Response> wait_head();
    // Blocks until body bytes are in or the body ended.
    Result<Chunk> next_chunk();
    // Stops the transfer; waiting and later calls fail with "Request cancelled".
    void cancel();

    // Bytes buffered ahead of the reader before the transfer waits for it.
    static constexpr std::size_t k_buffer_limit = std::size_t{1024} * 1024;

private:
    ResponseStream(Client client, Request request, Options options);
    void run();
    bool publish_head(const Response& head);
    bool push_body(std::string_view bytes);
    void finish(std::optional<Error> error);

    // The worker's own.
    const Client m_client;
    const Request m_request;
    const Options m_options;
    const std::shared_ptr<std::atomic<bool>> m_abort = std::make_shared<std::atomic<bool>>(false);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Response> m_head;  // guarded by m_mutex
    std::string m_queued;            // body bytes not yet handed out; guarded by m_mutex
    bool m_finished = false;         // guarded by m_mutex
    std::optional<Error> m_error;    // guarded by m_mutex
    bool m_cancelled = false;        // guarded by m_mutex
};

// The standard reason phrase for a status code, if it has one.
std::optional<std::string_view> canonical_reason(int status);
// "404 Not Found"; "599 <unknown status code>".
std::string status_text(int status);
// Fails with "HTTP status client error (…) for url (…)" for 4xx and "… server error …" for 5xx.
Result<void> error_for_status(const Response& response);
// The body as JSON; "error decoding response body for url (…)" when it is not.
Result<nlohmann::ordered_json> json_body(const Response& response);

// Percent-encodes every byte except ASCII letters, digits and "-._~", as "%XX" with upper-case hex.
std::string percent_encode(std::string_view bytes);

}  // namespace orlavinth::http

// One request of the HTTP plug-in: started at once on a worker, its response head awaited separately from its
// body, which is handed out in chunks as it arrives (at most a little buffered ahead, so a slow reader slows the
// transfer rather than filling memory). http and https only, also for redirects, each redirect target checked
// like the first URL. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/http_client.hpp"

namespace orlavinth::platform::plugins {

struct FetchRequest {
    std::string method = "GET";
    std::string url;
    std::vector<http::Header> headers;
    std::optional<std::string> body;
    std::uint32_t max_redirections = 10;  // 0: a redirect is the response
    std::optional<std::chrono::milliseconds> connect_timeout;
};

struct FetchHead {
    int status = 0;
    std::string status_text;
    std::string url;  // after redirects
    std::vector<http::Header> headers;
};

struct BodyChunk {
    std::string bytes;
    bool done = false;  // nothing follows
};

// nullopt when `url` may be fetched; else why not.
using UrlCheck = std::function<std::optional<std::string>(std::string_view url)>;

// nullopt for an http or https URL; else why it is refused.
std::optional<std::string> http_scheme_refusal(std::string_view url);

inline constexpr std::string_view k_request_cancelled = "Request cancelled";

class FetchTransfer : public std::enable_shared_from_this<FetchTransfer> {
public:
    static std::shared_ptr<FetchTransfer> start(FetchRequest request, UrlCheck check);

    // Block until the response head is in, the request failed or it was cancelled.
    Result<FetchHead> wait_head();
    Result<BodyChunk> next_chunk();

    // Stops the transfer; waiting and later calls fail with "Request cancelled".
    void cancel();

    // Bytes buffered ahead of the reader before the transfer waits for it.
    static constexpr std::size_t k_buffer_limit = 1024 * 1024;

private:
    FetchTransfer(FetchRequest request, UrlCheck check) : m_request(std::move(request)), m_check(std::move(check)) {}
    struct Hop;
    void run();
    Result<void> perform(Hop& hop);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
    static int on_progress(void* user, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    // Called by the transfer's callbacks.
    void publish_head(FetchHead head);
    bool push_body(std::string_view bytes);
    bool cancelled() const;
    void finish(std::optional<Error> error);

    FetchRequest m_request;  // the worker's own
    const UrlCheck m_check;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<FetchHead> m_head;  // guarded by m_mutex
    std::string m_queued;             // body bytes not yet handed out; guarded by m_mutex
    bool m_finished = false;          // guarded by m_mutex
    std::optional<Error> m_error;     // guarded by m_mutex
    bool m_cancelled = false;         // guarded by m_mutex
};

}  // namespace orlavinth::platform::plugins

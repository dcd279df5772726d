/*
 * Runs web requests for a window and hands back their responses piece by piece. Starting a request
 * checks the caller's configuration, starts a stream and files a handle under a resource id,
 * without waiting for the network. Waiting for the head swaps that id for a second one, which body
 * reads then use until the last chunk or a failure closes it. Both waits run on the task pool and
 * hold their own share of the handle, so a cancel can close the table entry while they block.
 */
#include "platform/plugins/http_plugin.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/ascii_text.hpp"
#include "base/base64.hpp"
#include "base/http_client.hpp"
#include "base/runtime.hpp"
#include "platform/args.hpp"
#include "platform/permissions.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {

// The call's configuration as sent, before any checking. Headers stay lists of lists and `data`,
// `proxy` and `danger` stay raw JSON, so request_from decides what is acceptable and words the
// refusal itself.
struct ClientConfig {
    std::string method;
    std::string url;
    std::vector<std::vector<std::string>> headers;
    std::optional<Json> data;
    std::optional<std::uint32_t> max_redirections;
    std::optional<std::uint64_t> connect_timeout;
    std::optional<Json> proxy;
    std::optional<Json> danger;
};

}  // namespace orlavinth::platform::plugins

namespace orlavinth {
template <>
struct RecordTraits<platform::plugins::ClientConfig> {
    using T = platform::plugins::ClientConfig;
    static constexpr std::string_view name = "ClientConfig";
    // Pairs the sender's camelCase keys with the members; a key changed here changes what callers
    // must send.
    static constexpr auto fields = std::tuple{field("method", &T::method),
                                              field("url", &T::url),
                                              field("headers", &T::headers),
                                              field("data", &T::data),
                                              field("maxRedirections", &T::max_redirections),
                                              field("connectTimeout", &T::connect_timeout),
                                              field("proxy", &T::proxy),
                                              field("danger", &T::danger)};
};
}  // namespace orlavinth

namespace orlavinth::platform::plugins {
namespace {

// A request from `fetch` until its body is read or it is cancelled; one resource id before `fetch_send`,
// another for the body after.
class FetchHandle final : public Resource {
public:
    explicit FetchHandle(std::shared_ptr<http::ResponseStream> stream) : m_stream(std::move(stream)) {}
    http::ResponseStream& stream() const { return *m_stream; }
    // Closing the handle cancels its stream, which is how a cancel command reaches a task still
    // blocked in wait_head or next_chunk.
    void on_close() override { m_stream->cancel(); }

private:
    // Shared ownership lets the table drop its entry while a task is still using the stream.
    const std::shared_ptr<http::ResponseStream> m_stream;
};

// What `fetch` asks of the client.
struct FetchRequest {
    http::Request request;
    http::Options options;
};

// nullopt for an http or https URL; else why it is refused.
std::optional<std::string> http_scheme_refusal(std::string_view url) {
    // Only the text before the first colon counts: "/index" and ":80" have no scheme, while
    // "localhost:8080" is refused because its scheme reads as "localhost".
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "URL has no scheme";
    const std::string_view scheme = url.substr(0, colon);
    if (iequals(scheme, "http") || iequals(scheme, "https")) return std::nullopt;
    return "scheme " + std::string(scheme) + " not supported";
}

// RFC 9110 token characters: a method or a header name.
bool is_token(std::string_view text) {
    // An empty name is refused here, since the loop below would let it through.
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Refuses CR, LF and NUL, because a line break inside a value would end the header line and begin
// another. The explicit length 3 is needed: without it the view would stop at the NUL and search
// for two characters only.
bool is_header_value(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Builds the client's request and options, or gives the first reason not to. Everything is checked
// before the caller starts a stream, so a refused configuration causes no network traffic.
Result<FetchRequest> request_from(const HttpContext& context, const ClientConfig& config) {
    const auto invalid = [](std::string_view why) {
        return Error(commands::invalid_args("clientConfig", "fetch", why));
    };
    FetchRequest fetch;
    http::Request& request = fetch.request;
    http::Options& options = fetch.options;
    if (!is_token(config.method)) return invalid("the method must be an HTTP token");
    request.method = config.method;
    // Methods are upper-cased by ASCII arithmetic, independent of locale: "post" is sent as
    // "POST", and digits or symbols stay as they are.
    for (char& c : request.method)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (auto refusal = http_scheme_refusal(config.url)) return Error(*refusal);
    // Captures its own copy of the `allowed` function because the check is also stored in the
    // options and runs later, when a redirect arrives and this call has long returned.
    const auto in_scope = [allowed = context.allowed](std::string_view url) -> Result<void> {
        if (allowed("plugin:http|fetch", url)) return {};
        return Error("url not allowed on the configured scope: " + std::string(url));
    };
    ORL_TRY(in_scope(config.url));
    request.url = config.url;
    // Order and repeated names are kept, as each pair is appended. An inner list of one or three
    // strings is refused here, since the type alone does not enforce pairs.
    for (const auto& pair : config.headers) {
        if (pair.size() != 2) return invalid("each header must be a [name, value] pair");
        if (!is_token(pair[0])) return invalid("invalid header name: " + pair[0]);
        if (!is_header_value(pair[1])) return invalid("invalid value for header " + pair[0]);
        request.headers.push_back({pair[0], pair[1]});
    }
    // A JSON null counts as no body, the same as leaving the key out.
    if (config.data && !config.data->is_null()) {
        auto body = bytes_from_json(*config.data);
        if (!body) return invalid(body.error().message());
        request.body = std::move(*body);
    }
    // Redirect targets are checked like the first URL; none allowed makes a redirect the response.
    options.max_redirects = config.max_redirections.value_or(10);
    // With a limit of 0 the mode changes as well, so that a redirect comes back as the response
    // itself; an absent limit means 10.
    if (options.max_redirects == 0) options.redirects = http::Redirects::refuse;
    options.check_redirect = in_scope;
    if (config.connect_timeout) options.connect_timeout = std::chrono::milliseconds(*config.connect_timeout);
    // Refused rather than ignored, so a caller does not believe a proxy is in use when it is not.
    // Null passes as absent.
    if (config.proxy && !config.proxy->is_null()) return invalid("proxy settings are not supported");
    if (config.danger && !config.danger->is_null()) {
        if (!config.danger->is_object()) return invalid("danger must be an object");
        // Each entry must be exactly false: an object holding only false values passes and changes
        // nothing, while true, null or 0 under some key refuses the whole call.
        for (const auto& [key, value] : config.danger->items())
            if (value != Json(false)) return invalid("certificate and host name checks cannot be turned off");
    }
    return fetch;
}

// Headers go out as an array of [name, value] pairs, not as an object, so repeated names such as
// Set-Cookie all survive in order.
Json head_json(const http::Response& head, ResourceId body_rid) {
    Json headers = Json::array();
    for (const http::Header& h : head.headers) headers.push_back(Json::array({h.name, h.value}));
    return Json{{"status", head.status},
                {"statusText", head.reason},
                {"url", head.url},
                {"headers", std::move(headers)},
                {"rid", body_rid}};
}

// Answers the call from the task pool with what `work` (returning Result<Json>) gives: waiting on the network
// never happens on the main thread. The handle is looked up before, on the caller's turn, so a cancel sent right
// after still finds it. What the work holds is released before the reply, so a caller that got its answer finds
// no request still held on its behalf.
template <typename Work>
Result<Deferred> answer_later(const Call& call, Work work) {
    // The reply is moved into the task, which then has to answer it. `work` sits in an optional so
    // that it can be destroyed at a chosen moment, and the lambda is mutable because it resets
    // that optional and uses up the reply.
    runtime::spawn_task([reply = call.take_reply(), work = std::optional<Work>(std::move(work))]() mutable {
        Result<Json> result = Error("no result");
        try {
            result = (*work)();
        } catch (const std::exception& e) {
            // An exception becomes an error reply, so the caller still gets its answer.
            result = Error(std::string("unexpected failure: ") + e.what());
        }
        work.reset();
        if (result)
            reply.ok(*result);
        else
            reply.error(Json(result.error().message()));
    });
    return Deferred{};
}

// Waits for the response head, then moves the handle from the request's id to a new one for the
// body. An unknown id fails at once, before any task is spawned.
Result<Deferred> fetch_send(const Call& call, ResourceId rid) {
    auto table = resource_table(call.app);
    auto handle = ORL_TRY(table->get<FetchHandle>(call.window, rid));
    // The request keeps its id while it waits, so `fetch_cancel` can still reach it.
    return answer_later(call,
                        [table, handle = std::move(handle), rid, window = std::string(call.window)]() -> Result<Json> {
                            auto head = handle->stream().wait_head();
                            // The old id is taken out before the head is examined, so it is gone
                            // after a failure too. If a cancel closed the entry during the wait,
                            // the take fails and no body id is issued.
                            auto taken = table->take<FetchHandle>(window, rid);
                            if (!head) return std::move(head).error();
                            if (!taken) return std::move(taken).error();
                            return head_json(*head, table->add(window, std::move(*taken)));
                        });
}

// Answers one chunk per call; the caller repeats until `done` is true.
Result<Deferred> fetch_read_body(const Call& call, ResourceId rid) {
    auto table = resource_table(call.app);
    auto handle = ORL_TRY(table->get<FetchHandle>(call.window, rid));
    return answer_later(call,
                        [table, handle = std::move(handle), rid, window = std::string(call.window)]() -> Result<Json> {
                            auto chunk = handle->stream().next_chunk();
                            // The last chunk or an error closes the entry, so the caller need not
                            // cancel after reading to the end. The chunk is already held locally
                            // and its bytes are still sent.
                            if (!chunk || chunk->done) (void)table->close(window, rid);
                            if (!chunk) return std::move(chunk).error();
                            // Base64, because a JSON string cannot carry arbitrary bytes.
                            return Json{{"data", to_base64(chunk->bytes)}, {"done", chunk->done}};
                        });
}

// `fetch_cancel` before the head, `fetch_cancel_body` after.
Result<void> cancel(const Call& call, ResourceId rid) {
    return resource_table(call.app)->close(call.window, rid);
}

}  // namespace

HttpContext default_http_context() {
    return HttpContext{[](std::string_view command, std::string_view url) { return allowed_url(command, url); }};
}

Plugin http_plugin(HttpContext context) {
    // One immutable context shared with the fetch handler, which outlives this function.
    auto shared = std::make_shared<const HttpContext>(std::move(context));
    auto fetch = [shared](const Call& call, const ClientConfig& config) -> Result<ResourceId> {
        auto [request, options] = ORL_TRY(request_from(*shared, config));
        // A client per request: its connections close when the request ends rather than idling in a pool.
        auto stream = http::ResponseStream::start(http::Client(), std::move(request), std::move(options));
        // The id is answered while the request may still be connecting; a network failure
        // therefore shows up in `fetch_send`, not here.
        return resource_table(call.app)->add(call.window, std::make_shared<FetchHandle>(std::move(stream)));
    };
    const auto rid = required<ResourceId>("rid");
    return plugin(
        "http",
        {
            command("fetch", Kind::sync).args(required<ClientConfig>("clientConfig")).run(fetch).allowed_by_default(),
            command("fetch_cancel", Kind::sync).args(rid).run(cancel).allowed_by_default(),
            command("fetch_send", Kind::sync).args(rid).run(fetch_send).allowed_by_default(),
            command("fetch_read_body", Kind::sync).args(rid).run(fetch_read_body).allowed_by_default(),
            command("fetch_cancel_body", Kind::sync).args(rid).run(cancel).allowed_by_default(),
        });
}

}  // namespace orlavinth::platform::plugins

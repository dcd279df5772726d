/*
 * Runs an HTTP request on a worker thread and hands the response over piece by piece. start
 * launches run, which performs one curl exchange per hop and decides after each whether to follow
 * a redirect. The curl callbacks collect headers in the Hop, publish the head of the final
 * response and queue its body. The caller takes the head with wait_head and then calls next_chunk
 * until it reports done or an error. Both sides meet in the state guarded by m_mutex, and each
 * change to it notifies m_changed.
 */
#include "platform/plugins/http_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "base/ascii_text.hpp"
#include "base/runtime.hpp"

namespace orlavinth::platform::plugins {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Header lines arrive with their line break, so CR and LF are stripped at the end too; an
    // empty result then marks the end of the headers.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Other 3xx codes, such as 304, are ordinary responses for the caller.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "scheme://host:port" with the scheme's default port filled in; empty when the URL does not parse.
std::string origin_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (const auto& [part, flags] : std::array{std::pair{CURLUPART_SCHEME, 0U}, std::pair{CURLUPART_HOST, 0U},
                                                std::pair{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), part, &text, flags) != CURLUE_OK) return {};
        origin += text;
        origin += '|';
        // curl_url_get hands over an allocated string that the caller must free.
        curl_free(text);
    }
    return origin;
}

}  // namespace

// One request/response exchange; a redirect ends it and starts the next.
struct FetchTransfer::Hop {
    FetchTransfer& transfer;
    // The address of this exchange; perform replaces it with the target when a redirect is to be
    // followed.
    std::string url;
    bool follow_redirects = true;
    int status = 0;
    std::vector<http::Header> headers;
    bool is_final = false;     // the response the caller gets: its body is passed on
    bool redirecting = false;  // a redirect to follow once this exchange ends
};

// curl calls this once per header line, including the status line and the blank line that ends the
// headers. Returning anything but the full size would make curl abort the transfer.
std::size_t FetchTransfer::on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<FetchTransfer::Hop*>(user);
    const std::string_view line(data, size * count);
    // A status line starts a new response, so what an interim one left behind is dropped. From
    // "HTTP/1.1 204 No Content" the three digits build up as 2, 20, 204.
    if (line.starts_with("HTTP/")) {
        hop.headers.clear();
        hop.status = 0;
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos)
            for (const char c : line.substr(space + 1, 3)) {
                if (c < '0' || c > '9') break;
                hop.status = hop.status * 10 + (c - '0');
            }
        return line.size();
    }
    const std::string_view content = trim(line);
    if (!content.empty()) {
        const std::size_t colon = content.find(':');
        if (colon != std::string_view::npos)
            hop.headers.push_back(
                {std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1)))});
        return line.size();
    }
    if (hop.status < 200) return line.size();  // an interim response ("100 Continue")
    // A redirect status without a Location header leads nowhere and is passed to the caller as the
    // final response.
    const bool has_location = std::any_of(hop.headers.begin(), hop.headers.end(),
                                          [](const http::Header& h) { return iequals(h.name, "location"); });
    if (hop.follow_redirects && is_redirect(hop.status) && has_location) {
        hop.redirecting = true;
        return line.size();
    }
    hop.is_final = true;
    FetchHead head;
    head.status = hop.status;
    head.status_text = std::string(http::canonical_reason(hop.status).value_or(""));
    head.url = hop.url;
    head.headers = hop.headers;
    // Published at the end of the headers, so the caller can have the head while the body is still
    // arriving.
    hop.transfer.publish_head(std::move(head));
    return line.size();
}

std::size_t FetchTransfer::on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<FetchTransfer::Hop*>(user);
    const std::size_t n = size * count;
    // Claiming the bytes as handled discards them and lets the exchange end normally.
    if (!hop.is_final) return n;  // the body of a redirect
    // push_body may block here, which holds curl back until the reader catches up. After a
    // cancellation, 0 tells curl to stop.
    return hop.transfer.push_body({data, n}) ? n : 0;
}

int FetchTransfer::on_progress(void* user, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
    const auto& hop = *static_cast<FetchTransfer::Hop*>(user);
    // A non-zero result makes curl abort, which ends a transfer that is receiving no data and so
    // never reaches on_body.
    return hop.transfer.cancelled() ? 1 : 0;
}

std::shared_ptr<FetchTransfer> FetchTransfer::start(FetchRequest request, UrlCheck check) {
    std::shared_ptr<FetchTransfer> transfer(new FetchTransfer(std::move(request), std::move(check)));
    // The worker keeps the transfer alive until it ends, whoever else lets go of it.
    runtime::spawn_blocking([transfer] { transfer->run(); });
    return transfer;
}

Result<FetchHead> FetchTransfer::wait_head() {
    std::unique_lock lock(m_mutex);
    // m_finished is part of the condition because a request can fail before there is any head.
    m_changed.wait(lock, [&] { return m_head || m_finished || m_cancelled; });
    if (m_cancelled) return Error(std::string(k_request_cancelled));
    // A head wins over an error: if the body fails later, next_chunk reports it.
    if (m_head) return *m_head;
    // Reading the URL is free of races with run, which changes the request's method, body and
    // headers but not its url.
    return m_error.value_or(Error("error sending request for url (" + m_request.url + ")"));
}

// Takes everything queued at once and blocks while there is nothing to report.
Result<BodyChunk> FetchTransfer::next_chunk() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_queued.empty() || m_finished || m_cancelled; });
    if (m_cancelled) return Error(std::string(k_request_cancelled));
    BodyChunk chunk;
    chunk.bytes = std::exchange(m_queued, {});
    m_changed.notify_all();  // room for the transfer again
    // Bytes received before a failure are delivered first; the error follows on the next call,
    // when the queue is empty.
    if (chunk.bytes.empty() && m_error) return *m_error;
    // The last bytes may come together with done, or done may come with an empty chunk. It stays
    // false while an error is pending, so the caller asks again.
    chunk.done = m_finished && !m_error;
    return chunk;
}

void FetchTransfer::cancel() {
    const std::lock_guard lock(m_mutex);
    // Wakes both sides: a waiting reader gets the cancelled error, and the worker stops at its
    // next curl callback.
    m_cancelled = true;
    m_changed.notify_all();
}

void FetchTransfer::publish_head(FetchHead head) {
    const std::lock_guard lock(m_mutex);
    m_head = std::move(head);
    m_changed.notify_all();
}

bool FetchTransfer::push_body(std::string_view bytes) {
    std::unique_lock lock(m_mutex);
    // The limit is tested before appending, so the queue can exceed it by one piece. A piece
    // larger than the limit therefore still gets through.
    m_changed.wait(lock, [&] { return m_queued.size() < k_buffer_limit || m_cancelled; });
    if (m_cancelled) return false;
    m_queued.append(bytes);
    m_changed.notify_all();
    return true;
}

bool FetchTransfer::cancelled() const {
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// Called once, when run ends; no error means the body is complete.
void FetchTransfer::finish(std::optional<Error> error) {
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    m_error = std::move(error);
    m_changed.notify_all();
}

// Performs a single exchange with a fresh curl handle. On success either the final response has
// been delivered, or hop.redirecting is set and hop.url holds the next address.
Result<void> FetchTransfer::perform(Hop& hop) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return Error("error sending request for url (" + hop.url + ")");
    CURL* e = easy.get();
    std::array<char, CURL_ERROR_SIZE> detail{};
    // Keeps curl from using signals, which are process-wide and do not suit a worker thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail.data());
    curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // run follows redirects itself, so that it can check each target and drop credentials.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (m_request.connect_timeout)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_request.connect_timeout->count()));

    // A GET with a body needs its method named, because setting POSTFIELDS turns the request into
    // a POST.
    if (m_request.method == "HEAD")
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else if (m_request.method != "GET" || m_request.body)
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_request.method.c_str());
    if (m_request.body) {
        // An explicit size lets the body contain zero bytes. curl does not copy the data, so
        // m_request.body must stay unchanged until the exchange ends.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_request.body->data());
    }
    curl_slist* raw_list = nullptr;
    // An empty value is written "Name;" or curl would drop the header.
    for (const http::Header& h : m_request.headers)
        raw_list = curl_slist_append(raw_list, (h.name + (h.value.empty() ? ";" : ": " + h.value)).c_str());
    // curl's own "Expect: 100-continue" would hold a body back for a second with some servers.
    raw_list = curl_slist_append(raw_list, "Expect:");
    // curl uses the list without copying it, so it must live until curl_easy_perform returns.
    const std::unique_ptr<curl_slist, ListDeleter> list(raw_list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
    // Despite its name this switches progress calls on; without it on_progress would not run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop);

    const CURLcode rc = curl_easy_perform(e);
    // Tested before rc, because a cancellation makes curl fail with an abort or write error that
    // would hide the real reason.
    if (cancelled()) return Error(std::string(k_request_cancelled));
    if (rc != CURLE_OK) {
        const std::string why = detail[0] != '\0' ? detail.data() : curl_easy_strerror(rc);
        // Once the head has been delivered, a failure concerns the body, and the text says so.
        const std::string text = hop.is_final ? "request or response body error for url (" + hop.url + ")"
                                              : "error sending request for url (" + hop.url + ")";
        return Error(why).context(text);
    }
    if (!hop.redirecting) {
        if (!hop.is_final) return Error("error sending request for url (" + hop.url + ")");
        return {};
    }
    char* target = nullptr;
    // With following switched off, curl reports here the absolute address it would have gone to.
    // The string belongs to the handle.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr) return Error("error following redirect for url (" + hop.url + ")");
    hop.url = target;  // copied before the handle goes
    return {};
}

void FetchTransfer::run() {
    // With max_redirections at 0 a redirect is not followed, and the 3xx response itself goes to
    // the caller.
    Hop hop{*this, m_request.url, m_request.max_redirections > 0, 0, {}, false, false};
    for (std::uint32_t redirects = 0;;) {
        // Kept because perform overwrites hop.url, while the error texts and the origin comparison
        // need the address that redirected.
        const std::string from = hop.url;
        hop.status = 0;
        hop.headers.clear();
        hop.is_final = false;
        hop.redirecting = false;
        if (auto done = perform(hop); !done) return finish(std::move(done).error());
        if (!hop.redirecting) return finish(std::nullopt);

        const auto refused = [&](const std::string& why) {
            finish(Error(why).context("error following redirect for url (" + from + ")"));
        };
        // With a limit of 2, the first two redirects are followed and the third is refused.
        if (++redirects > m_request.max_redirections) return refused("too many redirects");
        // The target comes from the server, so its scheme and the caller's own check are applied
        // before anything is sent there.
        if (auto why = http_scheme_refusal(hop.url)) return refused(*why);
        if (auto why = m_check(hop.url)) return refused(*why);
        // As browsers do: 303 always, and 301/302 after a POST, continue as GET without the body.
        if ((hop.status == 303 && m_request.method != "HEAD") ||
            ((hop.status == 301 || hop.status == 302) && m_request.method == "POST")) {
            // Changes the stored request, so later hops stay GET as well. A 307 or 308 keeps both
            // method and body.
            m_request.method = "GET";
            m_request.body.reset();
        }
        // Credentials go only to the origin they were meant for.
        if (origin_of(from) != origin_of(hop.url)) {
            // The removal is permanent: a later redirect back to the first origin does not bring
            // the credentials back.
            std::erase_if(m_request.headers, [](const http::Header& h) {
                return iequals(h.name, "authorization") || iequals(h.name, "cookie") ||
                       iequals(h.name, "proxy-authorization");
            });
        }
    }
}

std::optional<std::string> http_scheme_refusal(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "URL has no scheme";
    const std::string_view scheme = url.substr(0, colon);
    if (iequals(scheme, "http") || iequals(scheme, "https")) return std::nullopt;
    return "scheme " + std::string(scheme) + " not supported";
}

}  // namespace orlavinth::platform::plugins

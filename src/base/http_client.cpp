/*
 * Sends HTTP requests through libcurl and hands back a response or an error. Client::send checks
 * the URL, borrows a pair of curl handles from the client's pool and runs either one exchange, in
 * which curl follows redirects, or a loop of single-hop exchanges when the options carry a
 * redirect check. An exchange sets up the easy handle, lets perform drive it and gathers what the
 * header and body callbacks store in a Transfer on its stack. ResponseStream turns that push into
 * a pull: a worker runs send while the callbacks pass the head and body bytes to the reader under
 * one mutex and condition variable. The remaining functions build requests and turn statuses, JSON
 * bodies and raw bytes into results or text.
 */
#include "base/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/runtime.hpp"

namespace orlavinth::http {

namespace {

// --- curl handles, one owner each ---

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
    // Strings from curl_url_get come from libcurl's allocator and have to go back through
    // curl_free, not delete or free.
    void operator()(char* s) const { curl_free(s); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlFree>;

// Owns the header lines of one request. curl keeps the pointer given to CURLOPT_HTTPHEADER without
// copying the list, so this object has to outlive the transfer.
class HeaderList {
public:
    bool append(const std::string& line) {
        curl_slist* next = curl_slist_append(m_list.get(), line.c_str());
        // On failure the old list is untouched and still owned by m_list, so it is freed as usual.
        if (next == nullptr) return false;
        // Appending to a list returns its unchanged head; only the first append makes a new one.
        if (!m_list) m_list.reset(next);
        return true;
    }
    curl_slist* get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

// libcurl's global set-up is not safe to race; do it once for the process and never undo it.
CURLcode global_init() {
    // The initialisation of a function-local static is thread-safe, so concurrent first sends wait
    // for one call. A failure is remembered too: later sends then fail with the same code instead
    // of trying again.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

// --- error texts ---

enum class Kind { builder, request, redirect, body, decode };

std::string_view kind_text(Kind kind) {
    switch (kind) {
        case Kind::builder:
            return "builder error";
        case Kind::request:
            return "error sending request";
        case Kind::redirect:
            return "error following redirect";
        case Kind::body:
            return "request or response body error";
        case Kind::decode:
            return "error decoding response body";
    }
    // Reached only for a value outside the enum; the switch names each enumerator.
    return "error sending request";
}

Error failure(Kind kind, std::string_view url, std::string detail) {
    return Error(std::move(detail)).context(fmt::format("{} for url ({})", kind_text(kind), url));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Line ends are stripped at the back only. This is how on_header recognises the end of a
    // header block: "\r\n" trims to an empty view. The result still points into the caller's
    // buffer.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const auto& item : items) {
        // The separator goes in once `out` has text: "http" and "https" joined with "," give
        // "http,https", the list form curl takes for its protocol options.
        if (!out.empty()) out += sep;
        out += item;
    }
    return out;
}

// --- one transfer ---

// Who follows the redirects of one exchange.
enum class Hops {
    by_curl,  // curl, within the exchange
    one,      // the caller, so it can check each: a redirect ends the exchange
};

// True when send has to walk the redirects itself: curl cannot ask check_redirect before it moves
// on, so following with a check means one exchange per hop. Without a check, curl follows on its
// own.
bool one_hop(const Options& options) {
    return options.redirects == Redirects::follow && options.check_redirect != nullptr;
}

// A redirect that is followed is not the response the caller gets.
bool followed_redirect(int status, bool has_location, Redirects redirects, Hops hops) {
    if (redirects != Redirects::follow || !has_location) return false;
    // The two modes differ for the rarer codes: a 300 with a Location is an ordinary response to
    // the caller in single-hop mode, but counts as followed when curl does the following.
    if (hops == Hops::one) return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return status >= 300 && status < 400 && status != 304 && status != 305 && status != 306;
}

std::string effective_url(CURL* easy, const std::string& fallback) {
    char* url = nullptr;
    // The pointer belongs to the easy handle, so the text is copied into a string before the
    // handle is reset or used again.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) return url;
    return fallback;
}

// The state of one exchange, shared by the callbacks through curl's user pointer. exchange keeps
// it on its stack and reads it once perform has returned; it must not move while the transfer
// runs, as curl holds its address.
struct Transfer {
    const Options& options;
    Hops hops;
    CURL* easy;
    std::vector<Header> headers;
    int status = 0;
    // The final response's headers are complete: a failure from here on is a body error.
    bool in_body = false;
    std::string body;
    // Body bytes seen so far, counted also when a sink takes them and `body` stays empty.
    std::uint64_t received = 0;
    std::optional<std::string> stop_reason;  // why our own callbacks stopped the transfer
    bool refused_status = false;             // stopped at the headers by StatusPolicy::error_for_status
    bool redirecting = false;                // Hops::one: a redirect for the caller to follow
};

// Runs a caller's callback where curl called us; nothing may unwind through libcurl.
template <typename F>
bool guarded(Transfer& t, std::string_view what, F&& f) {
    // False means stop, whether the callback returned false or threw. A throw leaves its text in
    // stop_reason, which is why callers set their own default reason only when none is there yet.
    try {
        return std::forward<F>(f)();
    } catch (const std::exception& e) {
        t.stop_reason = fmt::format("the {} threw: {}", what, e.what());
    } catch (...) {
        t.stop_reason = fmt::format("the {} threw", what);
    }
    return false;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A status line opens each response of the transfer: an interim 1xx, a redirect curl
        // follows, then the final one. Starting afresh here means the headers and status left at
        // the end are those of the last response alone.
        t.headers.clear();
        t.in_body = false;
        std::size_t sp = line.find(' ');
        t.status = 0;
        if (sp != std::string_view::npos) {
            // At most three digits are read: "HTTP/1.1 404 Not Found" gives 404, and so does
            // "HTTP/2 404". A line without a space leaves the status at 0, which never counts as a
            // final response.
            for (char c : line.substr(sp + 1, 3)) {
                if (c < '0' || c > '9') break;
                t.status = t.status * 10 + (c - '0');
            }
        }
        return line.size();
    }
    std::string_view content = trim(line);
    // The blank line closes the header block. Only now are the status and all headers known, so
    // this is where the response is judged to be final or not, and where the caller's head
    // callbacks run.
    if (content.empty()) {
        bool has_location = std::any_of(t.headers.begin(), t.headers.end(),
                                        [](const Header& h) { return iequals(h.name, "location"); });
        const bool followed = followed_redirect(t.status, has_location, t.options.redirects, t.hops);
        t.redirecting = t.hops == Hops::one && followed;
        // 1xx responses and followed redirects are not final. on_body drops the bytes of a
        // response for which this is false, and failures are then reported as request errors
        // rather than body errors.
        t.in_body = t.status >= 200 && !followed;
        // A refused status ends the transfer here, so no error page reaches a body sink.
        if (t.in_body && t.options.status == StatusPolicy::error_for_status && t.status >= 400 && t.status < 600) {
            t.refused_status = true;
            // Returning a count other than the line's size makes curl end the transfer with
            // CURLE_WRITE_ERROR. exchange looks at refused_status before that code, so the caller
            // gets the HTTP status error instead.
            return 0;
        }
        if (t.in_body && t.options.on_response_start &&
            !guarded(t, "response callback", [&] { return t.options.on_response_start(t.status); })) {
            if (!t.stop_reason) t.stop_reason = "the response callback stopped the transfer";
            return 0;
        }
        if (t.in_body && t.options.on_response_head) {
            Response head;
            head.status = t.status;
            head.reason = std::string(canonical_reason(t.status).value_or(""));
            head.headers = t.headers;
            // While curl follows redirects this is the URL of the hop that answered, which may
            // differ from the one requested.
            head.url = effective_url(t.easy, {});
            if (!guarded(t, "response callback", [&] { return t.options.on_response_head(head); })) {
                if (!t.stop_reason) t.stop_reason = "the response callback stopped the transfer";
                return 0;
            }
        }
        return line.size();
    }
    std::size_t colon = content.find(':');
    if (colon != std::string_view::npos) {
        t.headers.push_back(
            {std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1)))});
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (!t.in_body) return n;  // the body of a redirect being followed
    // The view points into curl's buffer and is valid only during this call, so a sink that keeps
    // the bytes has to copy them.
    std::string_view chunk(data, n);
    t.received += n;
    if (t.options.body_sink) {
        bool keep = guarded(t, "body sink", [&] { return t.options.body_sink(chunk); });
        if (!keep) {
            if (!t.stop_reason) t.stop_reason = "the body sink stopped the transfer";
            return 0;
        }
    } else {
        t.body.append(chunk);
    }
    if (t.options.on_progress) {
        // The length stays at -1 when the server announced none; the callback then gets a total of
        // 0, meaning unknown.
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::uint64_t total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
        // on_progress returns nothing, so the lambda answers true for it and only an exception can
        // stop the transfer here.
        if (!guarded(t, "progress callback", [&] {
                t.options.on_progress(t.received, total);
                return true;
            })) {
            return 0;
        }
    }
    return n;
}

bool abort_requested(const Options& options) {
    // A null flag means the transfer cannot be aborted from outside. Relaxed order is enough
    // because the flag stands alone: no other data is read on the strength of it.
    return options.abort && options.abort->load(std::memory_order_relaxed);
}

int on_xferinfo(void* user, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/, curl_off_t /*ultotal*/,
                curl_off_t /*ulnow*/) {
    const auto& t = *static_cast<Transfer*>(user);
    // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. curl calls this only while
    // CURLOPT_NOPROGRESS is 0, which exchange sets.
    return abort_requested(t.options) ? 1 : 0;
}

// The URL as curl will use it; an error when it cannot be parsed or its scheme is not allowed.
Result<std::string> checked_url(const std::string& url, const Options& options) {
    UrlHandle handle(curl_url());
    if (!handle) return Error("builder error");
    // The flag lets schemes curl has no support for through the parser, so they are turned down
    // below by allowed_schemes, with an error that names the URL.
    CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return Error(curl_url_strerror(rc)).context("builder error");
    char* raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return Error("builder error");
    // Taken into ownership at once, so the returns below free it. Returning this text rather than
    // the input means that the checked URL and the one curl is given are the same.
    CurlString normalized(raw);
    char* raw_scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
        return failure(Kind::builder, normalized.get(), "URL has no scheme");
    }
    CurlString scheme(raw_scheme);
    bool allowed = std::any_of(options.allowed_schemes.begin(), options.allowed_schemes.end(),
                               [&](const std::string& s) { return iequals(s, scheme.get()); });
    if (!allowed) return failure(Kind::builder, normalized.get(), "URL scheme is not allowed");
    return std::string(normalized.get());
}

Result<MimeHandle> build_form(CURL* easy, const Multipart& parts, const std::string& url) {
    // The form is bound to this easy handle and owned here until it is complete, so each early
    // return frees the parts added so far.
    MimeHandle mime(curl_mime_init(easy));
    if (!mime) return failure(Kind::builder, url, "curl_mime_init failed");
    for (const auto& part : parts) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        if (p == nullptr) return failure(Kind::builder, url, "curl_mime_addpart failed");
        curl_mime_name(p, part.name.c_str());
        if (part.path) {
            // Found missing now rather than half-way through the upload.
            std::FILE* f = std::fopen(part.path->c_str(), "rb");
            if (f == nullptr) return failure(Kind::builder, url, fmt::format("cannot read {}", part.path->string()));
            std::fclose(f);
            // curl opens and reads the file during the transfer, so it must stay in place until
            // then; its contents are not loaded here.
            if (curl_mime_filedata(p, part.path->c_str()) != CURLE_OK) {
                return failure(Kind::builder, url, fmt::format("cannot attach {}", part.path->string()));
            }
        } else {
            // The data is copied, and the explicit size lets it contain zero bytes.
            curl_mime_data(p, part.data.data(), part.data.size());
        }
        // This has to come after curl_mime_filedata, which sets the file name to the path's last
        // component; a name given in the part replaces that one.
        if (!part.filename.empty()) curl_mime_filename(p, part.filename.c_str());
        if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
    }
    return mime;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return iequals(h.name, name); });
}

Kind failure_kind(CURLcode code, const Transfer& t, long last_status) {
    switch (code) {
        // Codes that point to one stage by themselves are mapped first; the others, such as a
        // timeout, are judged by how far the transfer got. A timeout while connecting is a request
        // error, the same timeout after the final headers a body error.
        case CURLE_TOO_MANY_REDIRECTS:
            return Kind::redirect;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            // The URL itself was checked before sending, so after a 3xx this can only be its Location.
            return last_status >= 300 && last_status < 400 ? Kind::redirect : Kind::request;
        case CURLE_BAD_CONTENT_ENCODING:
            return Kind::decode;
        case CURLE_PARTIAL_FILE:
        case CURLE_WRITE_ERROR:
            return Kind::body;
        default:
            return t.in_body ? Kind::body : Kind::request;
    }
}

// Options that hold for the whole transfer. Fails only when the scheme limits cannot be set: without them a
// redirect could reach any protocol curl knows.
bool apply_options(CURL* easy, const Options& options, const std::string& schemes, Hops hops) {
    // Keeps curl from using signals for its timeouts, which would not be fit for a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, schemes.c_str()) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, schemes.c_str()) != CURLE_OK) {
        return false;
    }
    // In single-hop mode curl's following stays off, its default, so a redirect ends the transfer
    // normally and follow_hops counts the hops against max_redirects.
    if (options.redirects == Redirects::follow && hops == Hops::by_curl) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects);
    }
    if (options.proxy == ProxyUse::off) {
        // An empty proxy switches off the *_proxy environment variables; "*" covers any left.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    // A proxy's answer to CONNECT has a status line and headers of its own. Passed to on_header,
    // its 200 would look like the final response and start the caller's callbacks too early.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.low_speed == LowSpeedLimit::on) {
        // Gives up when the speed stays below low_speed_bytes per second for the whole window.
        // Unlike the total timeout, this lets a long but steady download finish.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_window.count()));
    }
    // This function runs for each exchange, so when follow_hops walks a chain the limit applies to
    // each hop by itself, not to their sum.
    if (options.timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    if (options.connect_timeout) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
    }
    if (options.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent->c_str());
    return true;
}

}  // namespace

// --- the client ---

// A multi handle keeps its connections between transfers, so a pooled pair gives reuse; each pair is used by one
// thread at a time (curl's shared connection cache is not safe across threads).
struct Connection {
    // Members are destroyed in reverse order, so the easy handle goes before the multi handle.
    // perform has detached it by then.
    MultiHandle multi;
    EasyHandle easy;
};

// The client's default options and its pool of idle connections. The mutex guards `idle` alone; a
// connection taken out belongs to one send until it is given back.
struct Client::Shared {
    explicit Shared(Options o) : defaults(std::move(o)) {}

    Options defaults;
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> idle;

    // Limits the idle connections, not the running transfers: a sixth parallel send still gets a
    // new pair, but at most four pairs are kept once they finish.
    static constexpr std::size_t max_idle = 4;

    std::unique_ptr<Connection> take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                // The most recently returned pair goes out first, as its connections are the
                // likeliest to be still open.
                auto c = std::move(idle.back());
                idle.pop_back();
                return c;
            }
        }
        // New handles are made after the lock is released, so other threads are not held up. Null
        // tells send that curl could not create one of the two.
        auto c = std::make_unique<Connection>();
        c->multi.reset(curl_multi_init());
        c->easy.reset(curl_easy_init());
        if (!c->multi || !c->easy) return nullptr;
        return c;
    }

    void give_back(std::unique_ptr<Connection> c) {
        curl_easy_reset(c->easy.get());
        std::lock_guard lock(mutex);
        // With the pool full, the pair is destroyed when `c` goes out of scope, which closes its
        // connections.
        if (idle.size() < max_idle) idle.push_back(std::move(c));
    }
};

namespace {

// Drives one transfer; polling in short steps lets the abort flag stop even a stalled one promptly.
CURLcode perform(Connection& c, const Options& options, std::string& multi_failure) {
    // A flag raised before the start ends the exchange without any network traffic.
    if (abort_requested(options)) return CURLE_ABORTED_BY_CALLBACK;
    CURLMcode mc = curl_multi_add_handle(c.multi.get(), c.easy.get());
    if (mc != CURLM_OK) {
        multi_failure = curl_multi_strerror(mc);
        // Errors of the multi interface have no CURLcode, so a general one is returned and the
        // real text goes to multi_failure, which exchange prefers in its message.
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        mc = curl_multi_perform(c.multi.get(), &running);
        if (mc != CURLM_OK) {
            multi_failure = curl_multi_strerror(mc);
            result = CURLE_FAILED_INIT;
            break;
        }
        // Checked before the abort flag, so a transfer that has just completed keeps its own
        // result. This multi handle carries a single easy handle, so the finished message read
        // here belongs to it.
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(c.multi.get(), &queued)) {
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            }
            done = true;
            break;
        }
        if (abort_requested(options)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Sleeps until there is socket activity, for at most 100 ms. That bounds how long an abort
        // goes unnoticed while the server is silent.
        mc = curl_multi_poll(c.multi.get(), nullptr, 0, 100, nullptr);
        if (mc != CURLM_OK) {
            multi_failure = curl_multi_strerror(mc);
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Reached on every path after a successful add. An easy handle left attached could not be
    // added again for the next exchange; removing it also ends a transfer still under way.
    curl_multi_remove_handle(c.multi.get(), c.easy.get());
    return result;
}

// Clears a handle's options, which point at buffers of the exchange that set them.
class ResetOnExit {
public:
    explicit ResetOnExit(CURL* easy) : m_easy(easy) {}
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;
    // curl_easy_reset clears the options but keeps live connections, so the pair remains useful
    // for reuse.
    ~ResetOnExit() { curl_easy_reset(m_easy); }

private:
    CURL* m_easy;
};

// One request and its response on `c`. With Hops::one a redirect to follow ends it: `redirect_to` gets the
// target and the response returned is the redirect's, its body skipped.
Result<Response> exchange(Connection& c, const Request& request, const std::string& url, const Options& options,
                          Hops hops, std::optional<std::string>& redirect_to) {
    // Declared before the handle that points at them, so they outlive it on every return.
    const std::string schemes = join(options.allowed_schemes, ",");
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    HeaderList headers;
    MimeHandle mime;
    CURL* easy = c.easy.get();
    Transfer t{options, hops, easy, {}, 0, false, {}, 0, {}};
    const ResetOnExit reset(easy);  // before the buffers above go, whichever way this returns

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // curl writes into this buffer during the transfer. It starts zeroed, so an empty first byte
    // later means curl had no detail and the generic text for the code is used.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer.data());
    if (!apply_options(easy, options, schemes, hops)) {
        return failure(Kind::builder, url, fmt::format("unsupported scheme list \"{}\"", schemes));
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_xferinfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    // Appending goes on after a failure and the result is tested once below, so a request never
    // goes out with part of its headers missing.
    bool headers_ok = true;
    for (const auto& h : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        headers_ok &= headers.append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    // No "Expect: 100-continue" round trip, and no form Content-Type guessed for raw bytes.
    if (!has_header(request.headers, "expect")) headers_ok &= headers.append("Expect:");
    if (std::holds_alternative<std::string>(request.body) && !has_header(request.headers, "content-type")) {
        headers_ok &= headers.append("Content-Type:");
    }
    if (!headers_ok) return failure(Kind::builder, url, "curl_slist_append failed");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    if (const auto* bytes = std::get_if<std::string>(&request.body)) {
        // curl keeps the body pointer without copying, so the request must stay unchanged until
        // perform returns. The explicit size stops curl from measuring the body as a C string,
        // which would end at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes->data());
    } else if (const auto* parts = std::get_if<Multipart>(&request.body)) {
        auto form = ORL_TRY(build_form(easy, *parts, url));
        mime = std::move(form);
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
    }
    const bool has_body = !std::holds_alternative<std::monostate>(request.body);
    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // POST stays implicit so that a 301/302/303 turns it into a GET, as browsers do.
        if (!has_body) {
            // Without a body, the zero size and empty data are what turn the request into a POST;
            // otherwise curl would send a GET.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    } else if (request.method != "GET" || has_body) {
        // A body alone would make curl send POST.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    std::string multi_failure;
    CURLcode code = perform(c, options, multi_failure);

    long last_status = 0;
    // Stays 0 when no response arrived. This and the two queries below need the handle before
    // ResetOnExit clears it.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &last_status);
    std::string final_url = effective_url(easy, url);
    if (code == CURLE_OK && t.redirecting) {
        char* target = nullptr;
        // curl does not follow here but still works out the target, with a relative Location
        // resolved against the current URL. Without one the target is "", which follow_hops
        // rejects as a redirect error because it does not parse.
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
        redirect_to = target != nullptr ? target : "";
    }

    if (t.refused_status) {
        Response refused;
        refused.status = t.status;
        refused.url = std::move(final_url);
        // on_header refuses only 400 to 599, the same range in which error_for_status fails, so an
        // error is certain to be present here.
        return error_for_status(refused).error();
    }
    if (code != CURLE_OK) {
        std::string detail;
        // The most specific cause comes first. A callback that stopped the transfer shows up in
        // curl's code only as a write error, which would hide the reason from the caller.
        if (t.stop_reason) {
            detail = *t.stop_reason;
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            detail = "aborted by the caller";
        } else if (!multi_failure.empty()) {
            detail = multi_failure;
        } else {
            detail = fmt::format("curl error {}: {}", static_cast<int>(code),
                                 error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(code));
        }
        Kind kind = failure_kind(code, t, last_status);
        // For a stop from our side the code says nothing about the stage, so in_body decides: an
        // abort while connecting is a request error, one after the final headers a body error.
        if (t.stop_reason || code == CURLE_ABORTED_BY_CALLBACK) kind = t.in_body ? Kind::body : Kind::request;
        return failure(kind, final_url, std::move(detail));
    }

    Response response;
    response.status = static_cast<int>(last_status);
    response.reason = std::string(canonical_reason(response.status).value_or(""));
    response.headers = std::move(t.headers);
    response.body = std::move(t.body);
    response.url = std::move(final_url);
    if (options.status == StatusPolicy::error_for_status) {
        if (auto r = error_for_status(response); !r) return std::move(r).error();
    }
    return response;
}

// "scheme|host|port" with the scheme's default port filled in; empty when the URL does not parse.
std::string origin_of(const std::string& url) {
    const UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    // With the default port filled in, a URL without a port and the same one with ":443" both give
    // "https|host|443|" and count as one origin.
    std::string origin;
    for (const auto& [part, flags] : std::array{std::pair{CURLUPART_SCHEME, 0U}, std::pair{CURLUPART_HOST, 0U},
                                                std::pair{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
        char* raw = nullptr;
        if (curl_url_get(handle.get(), part, &raw, flags) != CURLUE_OK) return {};
        const CurlString text(raw);
        origin += text.get();
        origin += '|';
    }
    return origin;
}

bool is_credential(const Header& h) {
    // follow_hops drops these headers when a redirect leads to another origin; headers under other
    // names stay in the request.
    return iequals(h.name, "authorization") || iequals(h.name, "cookie") || iequals(h.name, "proxy-authorization");
}

// Follows redirects one exchange at a time, each target checked before it is reached.
Result<Response> follow_hops(Connection& c, Request request, std::string url, const Options& options) {
    // `request` and `url` are the function's own copies and change from hop to hop, while the
    // caller's request stays as it was.
    for (long redirects = 0;; ++redirects) {
        std::optional<std::string> target;
        Response response = ORL_TRY(exchange(c, request, url, options, Hops::one, target));
        if (!target) return response;
        const std::string refused = fmt::format("{} for url ({})", kind_text(Kind::redirect), url);
        // Tested after the redirect has arrived: with max_redirects 2, two are followed and a
        // third is an error, so at most three requests go out. With 0 the first redirect already
        // fails.
        if (redirects >= options.max_redirects) return failure(Kind::redirect, url, "too many redirects");
        // The target passes the same parsing and scheme check as the first URL, and check_redirect
        // sees the normalised text that the next exchange will use.
        Result<std::string> next = checked_url(*target, options);
        if (!next) return std::move(next).error().context(refused);
        if (Result<void> allowed = options.check_redirect(*next); !allowed) {
            return std::move(allowed).error().context(refused);
        }
        // A 303 turns a PUT or DELETE into a GET too, while 301 and 302 change only a POST. With
        // 307 and 308 the method and body are sent again unchanged.
        if ((response.status == 303 && request.method != "HEAD") ||
            ((response.status == 301 || response.status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body = std::monostate{};
        }
        // Has to run before `url` is overwritten, as it compares the old hop with the new one.
        // Headers dropped here are gone for the rest of the chain, even if a later redirect
        // returns to the first origin.
        if (origin_of(url) != origin_of(*next)) std::erase_if(request.headers, is_credential);
        url = std::move(*next);
    }
}

}  // namespace

Client::Client(Options defaults) : m_shared(std::make_shared<Shared>(std::move(defaults))) {}

const Options& Client::defaults() const {
    return m_shared->defaults;
}

Result<Response> Client::send(const Request& request) const {
    return send(request, m_shared->defaults);
}

Result<Response> Client::send(const Request& request, const Options& options) const {
    // The options passed in are used as they are; nothing is merged in from the client's defaults.
    // Global set-up comes first because checked_url already calls into libcurl.
    if (global_init() != CURLE_OK) return failure(Kind::builder, request.url, "curl_global_init failed");
    auto url = ORL_TRY(checked_url(request.url, options));
    auto connection = m_shared->take();
    if (!connection) return failure(Kind::builder, url, "curl handle creation failed");
    // Never filled in this mode: `redirecting` is set only for single-hop exchanges.
    std::optional<std::string> unused;
    Result<Response> response = one_hop(options) ? follow_hops(*connection, request, std::move(url), options)
                                                 : exchange(*connection, request, url, options, Hops::by_curl, unused);
    // Given back after failures as well, since perform has detached the easy handle and the
    // exchange has reset it. If something throws before this line, the pair is destroyed instead
    // of returning to the pool.
    m_shared->give_back(std::move(connection));
    return response;
}

// --- a response pulled by its reader ---

ResponseStream::ResponseStream(Client client, Request request, Options options)
    : m_client(std::move(client)), m_request(std::move(request)), m_options(std::move(options)) {}

std::shared_ptr<ResponseStream> ResponseStream::start(Client client, Request request, Options options) {
    std::shared_ptr<ResponseStream> stream(
        new ResponseStream(std::move(client), std::move(request), std::move(options)));
    // The worker keeps the stream alive until the transfer ends, whoever else lets go of it.
    runtime::spawn_blocking([stream] { stream->run(); });
    return stream;
}

Result<Response> ResponseStream::wait_head() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_head || m_finished || m_cancelled; });
    // Cancellation wins over a head that has already come. After that the head wins over an error,
    // so a transfer that broke off in the body still yields its head here, and next_chunk reports
    // the failure.
    if (m_cancelled) return Error(std::string(k_request_cancelled));
    if (m_head) return *m_head;
    if (m_error) return *m_error;
    return failure(Kind::request, m_request.url, "no response");
}

Result<ResponseStream::Chunk> ResponseStream::next_chunk() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_queued.empty() || m_finished || m_cancelled; });
    if (m_cancelled) return Error(std::string(k_request_cancelled));
    Chunk chunk;
    // Takes everything queued since the last call, so a slow reader gets fewer but larger chunks.
    chunk.bytes = std::exchange(m_queued, {});
    m_changed.notify_all();  // room for the transfer again
    // Bytes received before a failure are delivered first, with `done` false; the next call finds
    // the queue empty and returns the error. After a good end, the last bytes and `done` can
    // arrive together.
    if (chunk.bytes.empty() && m_error) return *m_error;
    chunk.done = m_finished && !m_error;
    return chunk;
}

void ResponseStream::cancel() {
    const std::lock_guard lock(m_mutex);
    // Both flags are needed, as the transfer thread may be in either of two places: m_cancelled
    // ends the wait in push_body, and m_abort is what perform and on_xferinfo look at while curl
    // is busy.
    m_cancelled = true;
    m_abort->store(true);
    m_changed.notify_all();
}

void ResponseStream::run() {
    // Works on a copy, in which the abort flag, the head callback and the sink are replaced by the
    // stream's own. Since the sink takes the body, the Response that send returns has an empty one
    // and only its success or error is used.
    Options options = m_options;
    options.abort = m_abort;
    options.on_response_head = [this](const Response& head) { return publish_head(head); };
    options.body_sink = [this](std::string_view bytes) { return push_body(bytes); };
    // A transfer that ends well without a head (only a 1xx came) fails `wait_head` as not sent.
    Result<Response> sent = m_client.send(m_request, options);
    finish(sent ? std::nullopt : std::optional<Error>(std::move(sent).error()));
}

bool ResponseStream::publish_head(const Response& head) {
    const std::lock_guard lock(m_mutex);
    m_head = head;
    m_changed.notify_all();
    // Does not check for a cancel; that is picked up by the abort flag or by the next push_body.
    return true;
}

bool ResponseStream::push_body(std::string_view bytes) {
    std::unique_lock lock(m_mutex);
    // Blocks the transfer thread, so curl reads no more from the server while the reader lags
    // behind. Only next_chunk and cancel end this wait, so a reader that stops early has to call
    // cancel. The size is tested before the append, so the queue may pass the limit by one chunk.
    m_changed.wait(lock, [&] { return m_queued.size() < k_buffer_limit || m_cancelled; });
    if (m_cancelled) return false;
    m_queued.append(bytes);
    m_changed.notify_all();
    return true;
}

void ResponseStream::finish(std::optional<Error> error) {
    // The flag and the error change under one lock, so a woken reader cannot see the end of the
    // transfer without its error.
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    m_error = std::move(error);
    m_changed.notify_all();
}

// --- requests and responses ---

FormPart FormPart::text(std::string name, std::string value) {
    FormPart p;
    p.name = std::move(name);
    p.data = std::move(value);
    return p;
}

FormPart FormPart::bytes(std::string name, std::string data, std::string filename, std::string content_type) {
    FormPart p;
    p.name = std::move(name);
    p.data = std::move(data);
    p.filename = std::move(filename);
    p.content_type = std::move(content_type);
    return p;
}

FormPart FormPart::file(std::string name, std::filesystem::path path, std::string content_type) {
    FormPart p;
    p.name = std::move(name);
    // The name is read before the path is moved from in the next statement.
    p.filename = path.filename().string();
    // A set path makes build_form send the file and ignore `data`. The file is not touched here,
    // so a missing one comes to light only when the request is sent.
    p.path = std::move(path);
    p.content_type = std::move(content_type);
    return p;
}

Request Request::get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::post(std::string url, std::string body, std::string content_type) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers.push_back({"Content-Type", std::move(content_type)});
    r.body = std::move(body);
    return r;
}

Request Request::post_form(std::string url, Multipart parts) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    // No Content-Type is added: curl writes it with the boundary of the form it builds, which a
    // fixed header could not know.
    r.body = std::move(parts);
    return r;
}

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        // The first match wins, so for a repeated header such as Set-Cookie the caller has to walk
        // `headers`. The view points into this response and is valid only as long as the header
        // stays in place.
        if (iequals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

std::optional<std::string_view> canonical_reason(int status) {
    // The phrases are string literals, so the views stay valid for good. Response::reason is
    // filled from here and not from the status line, so it reads the same for HTTP/2, which sends
    // no phrase.
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return std::nullopt;
    }
}

std::string status_text(int status) {
    // 404 gives "404 Not Found"; a code missing from the table, such as 299, gives "299 <unknown
    // status code>".
    return fmt::format("{} {}", status, canonical_reason(status).value_or("<unknown status code>"));
}

Result<void> error_for_status(const Response& response) {
    std::string_view side;
    if (response.status >= 400 && response.status < 500) {
        side = "client";
    } else if (response.status >= 500 && response.status < 600) {
        side = "server";
    } else {
        // Only 400 to 599 are errors: a redirect that was not followed, such as a 302, counts as
        // success, and so does a code of 600 or more.
        return {};
    }
    return Error(
        fmt::format("HTTP status {} error ({}) for url ({})", side, status_text(response.status), response.url));
}

Result<nlohmann::ordered_json> json_body(const Response& response) {
    try {
        // An empty body is not valid JSON, so it also ends as a decode error with the response's
        // URL. ordered_json keeps object keys in the order in which they arrived.
        return nlohmann::ordered_json::parse(response.body);
    } catch (const std::exception& e) {
        return failure(Kind::decode, response.url, e.what());
    }
}

std::string percent_encode(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Made unsigned first: where char is signed, a byte such as 0xE9 would be negative and
        // index `hex` out of range below. As unsigned it splits into 0xE and 9 and becomes "%E9".
        auto b = static_cast<unsigned char>(c);
        // The unreserved characters of a URI. Everything else is escaped, "/" and "%" included, so
        // this suits a single path segment or query value, not a whole URL, and encoding twice
        // changes the text again.
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                     b == '.' || b == '_' || b == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace orlavinth::http

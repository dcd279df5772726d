#include "platform/linux/media_relay.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/process.hpp"
#include "base/runtime.hpp"
#include "base/threads.hpp"
#include "platform/asset_protocol.hpp"
#include "platform/permissions.hpp"

namespace orlavinth::platform::gtk {
namespace {

constexpr const char* k_host = "127.0.0.1";
constexpr std::size_t k_read_chunk = 64 * 1024;

Result<std::string> random_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error("no random bytes for the media relay's token");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr std::string_view k_hex = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token.push_back(k_hex[b >> 4U]);
        token.push_back(k_hex[b & 0xFU]);
    }
    return token;
}

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return diff == 0;
}

}  // namespace

struct MediaRelay::State {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> ended{false};  // the server's loop has returned
    std::string token;
    std::string host;  // "127.0.0.1:<port>"
    std::string base_url;
    // At shutdown the server stops, so that its thread ends before the process does.
    std::optional<std::stop_callback<std::function<void()>>> on_shutdown;

    void serve(const httplib::Request& req, httplib::Response& res) const;
};

void MediaRelay::State::serve(const httplib::Request& req, httplib::Response& res) const {
    const auto fail = [&res](int status) { res.status = status; };
    if (!same_secret(req.get_header_value("Host"), host)) return fail(404);
    // The target as sent, still percent-encoded: "/<token>/<encoded path>".
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    if (!target.starts_with('/')) return fail(404);
    target.remove_prefix(1);
    const std::size_t slash = target.find('/');
    if (slash == std::string_view::npos || !same_secret(target.substr(0, slash), token)) return fail(404);

    auto path = local_asset_path(target.substr(slash));
    if (!path) return fail(400);
    if (!allowed_asset_path(*path)) return fail(403);
    // Shared with the response's provider, which reads from it while the answer is sent. Non-blocking, or a
    // named pipe would hold this thread (and the relay's shutdown) until some writer opened it.
    auto file = std::make_shared<process::UniqueFd>(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!file->valid() || ::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(404);
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // Ranges are answered here: the library's own answer to a range past the end is a 206 whose length wraps
    // around. It cuts ranges only out of a response whose length it knows, so it is never told one: the
    // provider below streams exactly our answer, and the status and Content-Length are ours.
    const bool has_range = req.has_header("Range");
    const std::string range_header = req.get_header_value("Range");
    const RangeAnswer range = answer_range(has_range ? std::optional<std::string_view>(range_header) : std::nullopt,
                                           size, std::numeric_limits<std::uint64_t>::max());

    res.set_header("Accept-Ranges", "bytes");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    if (range.kind == RangeAnswer::Kind::unsatisfiable) {
        res.set_header("Content-Range", content_range(range, size));
        return fail(416);
    }
    const std::uint64_t first = range.kind == RangeAnswer::Kind::partial ? range.first : 0;
    const std::uint64_t length = range.kind == RangeAnswer::Kind::partial ? range.length : size;
    // Set for a whole file too: left unset with a Range header, the library would call the answer partial.
    res.status = 200;
    if (range.kind == RangeAnswer::Kind::partial) {
        res.status = 206;
        res.set_header("Content-Range", content_range(range, size));
    }
    res.set_header("Content-Length", std::to_string(length));
    res.set_content_provider(mime_for(*path), [file, first, length](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= length) {
            sink.done();
            return true;
        }
        std::array<char, k_read_chunk> buffer{};
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, buffer.size()));
        const ssize_t n = ::pread(file->get(), buffer.data(), want, static_cast<off_t>(first + offset));
        if (n <= 0) return false;  // the file shrank or failed: end the response (and the connection)
        return sink.write(buffer.data(), static_cast<std::size_t>(n));
    });
}

Result<std::unique_ptr<MediaRelay>> MediaRelay::start() {
    auto token = ORL_TRY(random_token());
    auto state = std::make_unique<State>();
    state->token = std::move(token);
    const int port = state->server.bind_to_any_port(k_host);
    if (port <= 0) return Error("the media relay could not listen on the loopback address");
    state->host = std::string(k_host) + ":" + std::to_string(port);
    state->base_url = "http://" + state->host + "/" + state->token + "/";
    State* s = state.get();
    s->server.Get(".*", [s](const httplib::Request& req, httplib::Response& res) { s->serve(req, res); });
    s->thread = threads::start("media relay", [s] {
        s->server.listen_after_bind();
        s->ended = true;
    });
    s->on_shutdown.emplace(runtime::stop_token(), [s] { s->server.stop(); });
    return std::unique_ptr<MediaRelay>(new MediaRelay(std::move(state)));
}

MediaRelay::MediaRelay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

MediaRelay::~MediaRelay() {
    // stop() reaches only a loop that has begun: repeat it until the loop has returned.
    while (!m_state->ended) {
        m_state->server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_state->thread.join();
}

const std::string& MediaRelay::base_url() const {
    return m_state->base_url;
}

}  // namespace orlavinth::platform::gtk

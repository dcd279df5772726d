/*
 * Answers each GET with the behaviour set for its path, on a server thread of its own, while the
 * test steers it from outside. A request enters handle(), waits there if its path is on hold, is
 * counted, and takes a copy of its Served; the body is then sent by callbacks that run after
 * handle() has returned. One mutex guards all the maps, and one condition variable carries every
 * wait, in both directions. A path should be put on hold before the request that is to be caught
 * is sent.
 */
#include "fake_web.hpp"

#include <algorithm>

namespace orlavinth::test {

FakeWeb::FakeWeb() {
    m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    // Without it every small reply waits out a delayed ACK.
    m_server.set_tcp_nodelay(true);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::yield();
}

FakeWeb::~FakeWeb() {
    {
        const std::lock_guard lock(m_mutex);
        // Set before stop() and join(), because held and stalled requests sleep inside the
        // server's threads and only this flag frees them all. Without it the join would wait
        // forever.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server.stop();
    m_thread.join();
}

std::string FakeWeb::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FakeWeb::serve(const std::string& path, Served served) {
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier behaviour; a request that has already taken its copy finishes with the
    // old one.
    m_served.insert_or_assign(path, std::move(served));
}

void FakeWeb::forget(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    m_served.erase(path);
}

int FakeWeb::requests(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

std::optional<std::string> FakeWeb::user_agent(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_agents.find(path);
    // Empty also when the path was never requested.
    return it == m_agents.end() ? std::nullopt : it->second;
}

void FakeWeb::wait_until_stalled(const std::string& path) {
    std::unique_lock lock(m_mutex);
    // The stall count never goes down, so once a path has stalled, later calls return at once.
    m_changed.wait(lock, [&] { return m_stalled[path] > 0 || m_stopping; });
}

void FakeWeb::hold(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    // A path already on hold keeps its count of waiting requests.
    m_held.try_emplace(path, 0);
}

void FakeWeb::release(const std::string& path) {
    {
        const std::lock_guard lock(m_mutex);
        // Erasing the entry both frees the waiting requests and resets the count, so held() is 0
        // from here on.
        m_held.erase(path);
    }
    m_changed.notify_all();
}

int FakeWeb::held(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_held.find(path);
    return it == m_held.end() ? 0 : it->second;
}

void FakeWeb::wait_until_held(const std::string& path, int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        const auto it = m_held.find(path);
        return (it != m_held.end() && it->second >= count) || m_stopping;
    });
}

void FakeWeb::handle(const httplib::Request& req, httplib::Response& res) {
    Served served;
    {
        std::unique_lock lock(m_mutex);
        if (const auto it = m_held.find(req.path); it != m_held.end()) {
            // Counted before the wait, which gives up the lock, so wait_until_held() can see it.
            // The iterator is not used afterwards, as release() erases the entry.
            ++it->second;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held.contains(req.path) || m_stopping; });
        }
        // Comes after the hold: a waiting request is not yet in requests(). Paths answered with
        // 404 are counted too.
        ++m_requests[req.path];
        m_agents[req.path] =
            req.has_header("User-Agent") ? std::optional(req.get_header_value("User-Agent")) : std::nullopt;
        const auto it = m_served.find(req.path);
        if (it == m_served.end()) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
            return;
        }
        served = it->second;
    }
    // Shared with the callbacks below, which outlive this function's locals.
    auto body = std::make_shared<const std::string>(std::move(served.body));
    switch (served.kind) {
        case Served::Kind::content:
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // Sends at most 65536 bytes per call and is called again
                                         // from the new offset: 150000 bytes go out as 65536,
                                         // 65536 and 18928.
                                         return sink.write(body->data() + offset, std::min<std::size_t>(length, 65536));
                                     });
            return;
        case Served::Kind::chunked:
            res.set_chunked_content_provider(
                "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(body->size() - offset, 65536);
                    return sink.write(body->data() + offset, n);
                });
            return;
        case Served::Kind::status:
            res.status = served.code;
            res.set_content(*body, "text/html");
            return;
        case Served::Kind::redirect:
            res.set_redirect(served.location);
            return;
        case Served::Kind::cut_short: {
            const std::size_t cut = served.cut_at;
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // With a body of 1000 and a cut at 400, the client is
                                         // promised 1000 bytes, gets 400 in the first call, and
                                         // the second call breaks off. The cut must not exceed the
                                         // body's size.
                                         if (offset >= cut) return false;
                                         return sink.write(body->data() + offset, cut - offset);
                                     });
            return;
        }
        case Served::Kind::stall: {
            const std::size_t cut = served.cut_at;
            const std::string path = req.path;
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, body, cut, path](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset < cut)
                                                     return sink.write(body->data() + offset, cut - offset);
                                                 std::unique_lock lock(m_mutex);
                                                 ++m_stalled[path];
                                                 m_changed.notify_all();
                                                 // Only the destructor ends this wait; returning
                                                 // false then drops the response without a proper
                                                 // end.
                                                 m_changed.wait(lock, [&] { return m_stopping; });
                                                 return false;
                                             });
            return;
        }
    }
}

}  // namespace orlavinth::test

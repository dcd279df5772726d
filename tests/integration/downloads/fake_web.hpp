// One loopback HTTP server that plays the model hub, the code host with its release assets and checksum lists,
// and the code host's release API. Each path is given a behaviour; unknown paths answer 404. Port 0, 127.0.0.1.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orlavinth::test {

struct Served {
    enum class Kind {
        content,    // the body with its length
        chunked,    // the body without a length
        status,     // `status` with `body`
        redirect,   // 302 to `location`
        cut_short,  // announces the body's length, sends `cut_at` bytes, closes
        stall,      // sends `cut_at` bytes without a length, then nothing until the server stops
    };

    static Served content(std::string body) { return make(Kind::content, std::move(body)); }
    static Served chunked(std::string body) { return make(Kind::chunked, std::move(body)); }
    static Served status(int code, std::string body = "error page") {
        Served s = make(Kind::status, std::move(body));
        s.code = code;
        return s;
    }
    static Served redirect(std::string location) {
        Served s = make(Kind::redirect, {});
        s.location = std::move(location);
        return s;
    }
    static Served cut_short(std::string body, std::size_t cut_at) {
        Served s = make(Kind::cut_short, std::move(body));
        s.cut_at = cut_at;
        return s;
    }
    static Served stall(std::string body, std::size_t cut_at) {
        Served s = make(Kind::stall, std::move(body));
        s.cut_at = cut_at;
        return s;
    }

    Kind kind = Kind::content;
    std::string body;
    int code = 200;
    std::string location;
    std::size_t cut_at = 0;

private:
    static Served make(Kind kind, std::string body) {
        Served s;
        s.kind = kind;
        s.body = std::move(body);
        return s;
    }
};

class FakeWeb {
public:
    FakeWeb();
    ~FakeWeb();
    FakeWeb(const FakeWeb&) = delete;
    FakeWeb& operator=(const FakeWeb&) = delete;

    // "http://127.0.0.1:<port>".
    std::string origin() const;
    void serve(const std::string& path, Served served);
    void forget(const std::string& path);

    int requests(const std::string& path) const;
    // The User-Agent of the last request for the path; none when it carried none.
    std::optional<std::string> user_agent(const std::string& path) const;
    // Blocks until a stalled response for the path has sent its bytes.
    void wait_until_stalled(const std::string& path);
    // Requests for the path wait in the server, before any answer, until release(path).
    void hold(const std::string& path);
    void release(const std::string& path);
    // How many requests for the path have come to wait since hold(path).
    int held(const std::string& path) const;
    // Blocks until `count` requests for the path wait.
    void wait_until_held(const std::string& path, int count);

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::map<std::string, Served> m_served;
    std::map<std::string, int> m_requests;
    std::map<std::string, std::optional<std::string>> m_agents;
    std::map<std::string, int> m_stalled;
    std::map<std::string, int> m_held;  // only paths on hold
};

}  // namespace orlavinth::test

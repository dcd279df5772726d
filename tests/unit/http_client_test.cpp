/*
 * Runs the HTTP client against a real server on the loopback interface and checks what it returns,
 * how its failures are worded and when a transfer stops. FakeServer has a route for each behaviour
 * under test, such as redirects, a body cut short or a stalled stream, and listens on a thread of
 * its own; the Http fixture gives each test a fresh server and client. Handlers run on server
 * threads, so what they record passes through atomics, a mutex or a one-shot signal before a test
 * reads it. The last tests check the text helpers without a server.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "base/http_client.hpp"
#include "base/sync.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::http {
namespace {

using namespace std::chrono_literals;

// What /upload has received: the text of a plain field and the two parts that carry a file name. A
// part missing from a request leaves the earlier value in place.
struct Upload {
    std::string field;
    httplib::MultipartFormData file;
    httplib::MultipartFormData blob;
};

// A local server with the behaviours the client must handle; port 0, loopback only.
class FakeServer {
public:
    // Routes are registered before the listening thread starts, and the constructor returns only
    // once the server is running, so a test can send its first request at once.
    FakeServer() {
        m_server.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hello_requests;
            res.set_content("hello world", "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // Byte n of the body is n % 251. As 251 is prime, the pattern does not line up with
            // common buffer sizes, and a lost or repeated block shows up as wrong values.
            res.set_content_provider(big_size, "application/octet-stream",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // At most 10,000 bytes per call, so the 1,048,576 bytes
                                         // take at least 105 calls and the client gets the body in
                                         // pieces.
                                         std::string chunk(std::min<std::size_t>(length, 10000), '\0');
                                         for (std::size_t i = 0; i < chunk.size(); ++i) {
                                             chunk[i] = static_cast<char>((offset + i) % 251);
                                         }
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        // Far more than a client that stops early reads: counts what it hands to the connection.
        m_server.Get("/huge", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                huge_size, "application/octet-stream",
                [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    const std::string chunk(std::min<std::size_t>(length, 1 << 16), 'h');
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    // Counted after the write succeeded, so the total is what the connection
                    // accepted, including bytes in socket buffers that the client may never have
                    // read.
                    m_huge_served += chunk.size();
                    return true;
                },
                [this](bool) { m_huge_finished.fire(); });
        });
        // The number in the path becomes the status. The body is the same for each, so it serves
        // as an error page and also as a reply that cannot be parsed as JSON.
        m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("not json", "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            // Without a status argument the redirect is a 302. The body set next lets a test tell
            // this reply from the one at the target.
            res.set_redirect("/hello");
            res.set_content("the redirect's own body", "text/plain");
        });
        m_server.Get("/to-file",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        m_server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        m_server.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            // Announces 1000 bytes, sends 10, then drops the connection.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write("0123456789", 10);
                                         return false;
                                     });
        });
        m_server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The first call sends five bytes; the next one, at
                                                 // offset 5, blocks until the server is destroyed.
                                                 // The client is left with a transfer that has begun
                                                 // but does not move.
                                                 if (offset > 0) {
                                                     m_stall.wait();
                                                     return false;
                                                 }
                                                 return sink.write("first", 5);
                                             });
        });
        m_server.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Headers, then nothing.
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink&) {
                // Blocks on the first call already, so unlike with /stall the client never gets a
                // byte of the body.
                m_stall.wait();
                return false;
            });
        });
        m_server.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>", "text/plain");
        });
        // Answers with the client's own port, which tells connections apart: two equal answers
        // came over the same connection.
        m_server.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        m_server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a server thread while upload() copies the same struct on the
            // test's thread, so both take this mutex.
            std::lock_guard lock(m_mutex);
            if (req.has_file("field")) m_upload.field = req.get_file_value("field").content;
            if (req.has_file("audio")) m_upload.file = req.get_file_value("audio");
            if (req.has_file("blob")) m_upload.blob = req.get_file_value("blob");
            res.set_content("stored", "text/plain");
        });
        // Joins method, content type and body with bars: a PUT of x=1 without a content type comes
        // back as "PUT||x=1".
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        };
        // Redirects any method to ?target= with ?status=.
        auto to = [](const httplib::Request& req, httplib::Response& res) {
            // Both parameters are required: std::stoi throws on the empty text that a missing
            // status gives.
            res.set_redirect(req.get_param_value("target"), std::stoi(req.get_param_value("status")));
            res.set_content("the redirect's own body", "text/plain");
        };
        m_server.Get("/to", to);
        m_server.Post("/to", to);
        m_server.Put("/to", to);
        // A header that was not sent reads as empty text, so a request without either of them is
        // answered with a lone bar.
        m_server.Get("/credentials", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Authorization") + "|" + req.get_header_value("Cookie"), "text/plain");
        });
        m_server.Post("/echo", echo);
        m_server.Put("/echo", echo);
        m_server.Get("/echo", echo);

        // Without it every small reply waits out a delayed ACK.
        m_server.set_tcp_nodelay(true);
        // Binding here, before the thread starts, means that m_port is fixed by the time url() can
        // be called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }

    // The order matters. The signal frees handlers that wait in /stall and /silent, stop() ends
    // the listening loop, and join() waits for it; with a handler still blocked, join() would not
    // return.
    ~FakeServer() {
        m_stall.fire();
        m_server.stop();
        m_thread.join();
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int hello_requests() const { return m_hello_requests; }
    Upload upload() {
        std::lock_guard lock(m_mutex);
        return m_upload;
    }

    // The bytes /huge wrote, once it has finished (the client went away or all was sent); nullopt when it did
    // not finish in time.
    std::optional<std::size_t> huge_served() {
        if (!m_huge_finished.wait_for(60s)) return std::nullopt;
        return m_huge_served.load();
    }

    static constexpr std::size_t big_size = 1 << 20;
    // 1 GiB is far more than socket buffers hold, so a client that stops early leaves most of it
    // unsent.
    static constexpr std::size_t huge_size = std::size_t{1} << 30;

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    // Fired only by the destructor, so a handler waiting on it stays blocked for the whole test.
    OneShotSignal m_stall;
    std::mutex m_mutex;
    Upload m_upload;
    std::atomic<int> m_hello_requests = 0;
    std::atomic<std::size_t> m_huge_served = 0;
    OneShotSignal m_huge_finished;
};

// A loopback port that nothing listens on.
int dead_port() {
    // Binding to port 0 makes the system choose a free port, which is read back before the socket
    // is closed. The socket never listens, so connecting to that port is refused.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    ::close(s);
    // The address holds the port in network byte order.
    return ntohs(addr.sin_port);
}

class Http : public ::testing::Test {
protected:
    // Declared before the client and so destroyed after it: the client closes its open connections
    // before the server stops.
    FakeServer server;
    Client client;
};

TEST_F(Http, GetReturnsStatusHeadersAndBody) {
    auto r = client.get(server.url("/hello"));
    ASSERT_TRUE(r.ok()) << r.error().chain();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->reason, "OK");
    EXPECT_EQ(r->body, "hello world");
    // The server sent the name as Content-Type, so this also shows that header lookup ignores
    // case.
    EXPECT_EQ(r->header("content-type"), "text/plain");
    EXPECT_EQ(r->url, server.url("/hello"));
}

TEST_F(Http, StreamedBodyReachesTheSinkWithProgress) {
    std::string received;
    std::uint64_t last_received = 0;
    std::uint64_t last_total = 0;
    Options o;
    o.body_sink = [&](std::string_view chunk) {
        received.append(chunk);
        return true;
    };
    // Each call must report more bytes than the one before, and the last must report the full
    // length, which the server announced as the total.
    o.on_progress = [&](std::uint64_t got, std::uint64_t total) {
        EXPECT_GT(got, last_received);
        last_received = got;
        last_total = total;
    };
    auto r = client.send(Request::get(server.url("/big")), o);
    ASSERT_TRUE(r.ok()) << r.error().chain();
    // The bytes went to the sink, so the response does not hold a second copy.
    EXPECT_TRUE(r->body.empty());
    ASSERT_EQ(received.size(), FakeServer::big_size);
    // 1000 % 251 is 247, which a signed char would hold as a negative number; hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(received[1000]), 1000 % 251);
    EXPECT_EQ(last_received, FakeServer::big_size);
    EXPECT_EQ(last_total, FakeServer::big_size);
}

TEST_F(Http, SinkReturningFalseStopsTheTransfer) {
    Options o;
    o.body_sink = [](std::string_view) { return false; };
    auto r = client.send(Request::get(server.url("/big")), o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "request or response body error for url (" + server.url("/big") + ")");

    // The connection must really be dropped: a client that drained the rest would let the server send it all.
    auto stopped = client.send(Request::get(server.url("/huge")), o);
    ASSERT_FALSE(stopped.ok());
    const std::optional<std::size_t> served = server.huge_served();
    ASSERT_TRUE(served.has_value()) << "the server was still sending a minute after the sink said stop";
    // A quarter is 256 MiB, which leaves ample room for what was buffered before the server
    // noticed the closed connection.
    EXPECT_LT(*served, FakeServer::huge_size / 4);
}

TEST_F(Http, StatusErrorsUseTheStandardReasonPhrase) {
    struct Case {
        int status;
        std::string text;
    };
    // Codes from 400 are worded as client errors and those from 500 as server errors. 599 has no
    // standard phrase and gets a placeholder, but is still an error.
    const std::vector<Case> cases = {
        {404, "HTTP status client error (404 Not Found) for url ({})"},
        {429, "HTTP status client error (429 Too Many Requests) for url ({})"},
        {502, "HTTP status server error (502 Bad Gateway) for url ({})"},
        {599, "HTTP status server error (599 <unknown status code>) for url ({})"},
    };
    // The error page never reaches a sink: a download must not write it into a file.
    int sink_calls = 0;
    Options checked;
    checked.status = StatusPolicy::error_for_status;
    checked.body_sink = [&](std::string_view) {
        ++sink_calls;
        return true;
    };
    for (const auto& c : cases) {
        std::string url = server.url("/status/" + std::to_string(c.status));
        auto failed = client.send(Request::get(url), checked);
        ASSERT_FALSE(failed.ok()) << c.status;
        // The pattern comes from the table at run time, so it needs fmt::runtime; its {} is filled
        // with the URL.
        EXPECT_EQ(failed.error().message(), fmt::format(fmt::runtime(c.text), url));

        // Left to the caller, the same reply is a response.
        auto plain = client.get(url);
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(plain->status, c.status);
        EXPECT_EQ(plain->body, "not json");
        // Applying the check afterwards must give the same message as asking for it in the
        // options.
        EXPECT_EQ(error_for_status(*plain).error().message(), failed.error().message());
    }
    EXPECT_EQ(sink_calls, 0);
    // 204 is a success although it is not 200.
    EXPECT_TRUE(error_for_status(*client.get(server.url("/status/204"))).ok());
}

TEST_F(Http, RedirectsAreFollowedWithinTheAllowedSchemes) {
    auto followed = client.get(server.url("/redirect"));
    ASSERT_TRUE(followed.ok()) << followed.error().chain();
    EXPECT_EQ(followed->body, "hello world");
    // The response carries the address where the redirect ended, not the one that was asked for.
    EXPECT_EQ(followed->url, server.url("/hello"));

    struct Case {
        std::string path;
        std::string text;
    };
    // The first message names the refused target; /loop leads back to itself, so there target and
    // source are the same URL.
    const std::vector<Case> cases = {
        {"/to-file", "error following redirect for url (file:///etc/passwd)"},
        {"/loop", "error following redirect for url (" + server.url("/loop") + ")"},
    };
    for (const auto& c : cases) {
        auto r = client.get(server.url(c.path));
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().message(), c.text);
        ASSERT_NE(r.error().cause(), nullptr);
    }

    Options none;
    // Refusing to follow is not a failure: the 302 itself comes back, with its Location still
    // relative, as the server sent it.
    none.redirects = Redirects::refuse;
    auto unfollowed = client.send(Request::get(server.url("/redirect")), none);
    ASSERT_TRUE(unfollowed.ok());
    EXPECT_EQ(unfollowed->status, 302);
    EXPECT_EQ(unfollowed->header("Location"), "/hello");
}

TEST_F(Http, CheckedRedirectsAreFollowedOneHopAtATime) {
    std::vector<std::string> checked;
    Options o;
    // Notes each target and turns down those that contain /hello. The Error returned here becomes
    // the cause of the failed send, which the refusals below check.
    o.check_redirect = [&](std::string_view url) -> Result<void> {
        checked.emplace_back(url);
        if (url.find("/hello") != std::string_view::npos) return Error("not that one");
        return {};
    };
    const auto to = [](const FakeServer& s, const std::string& target, int status) {
        // The target is a URL within a query value, so it is encoded to keep its own characters
        // from being read as part of the outer query.
        return s.url("/to?status=" + std::to_string(status) + "&target=" + percent_encode(target));
    };

    // The method and body a redirect continues with, as browsers do.
    struct Case {
        std::string method;
        int status;
        std::string echoed;
    };
    // 303 turns both methods into GET and drops the body, while 301 and 302 do so for POST alone.
    // PUT with x=1 thus arrives as "GET||" after a 303 but as "PUT||x=1" after a 302.
    const Case cases[] = {
        {"POST", 301, "GET||"},   {"POST", 302, "GET||"},   {"POST", 303, "GET||"},     {"PUT", 303, "GET||"},
        {"PUT", 301, "PUT||x=1"}, {"PUT", 302, "PUT||x=1"}, {"POST", 307, "POST||x=1"}, {"PUT", 308, "PUT||x=1"},
    };
    for (const Case& c : cases) {
        Request request;
        request.method = c.method;
        request.url = to(server, server.url("/echo"), c.status);
        request.body = std::string("x=1");
        // Emptied for each case, so that the comparison below proves exactly one check for one
        // hop.
        checked.clear();
        auto r = client.send(request, o);
        ASSERT_TRUE(r.ok()) << c.method << " " << c.status << ": " << r.error().chain();
        EXPECT_EQ(r->body, c.echoed) << c.method << " " << c.status;
        EXPECT_EQ(r->url, server.url("/echo"));
        EXPECT_EQ(checked, std::vector<std::string>{server.url("/echo")});
    }

    // Refused targets are never reached; the failure names the URL that redirected.
    const std::string to_hello = to(server, server.url("/hello"), 302);
    struct Refusal {
        std::string url;
        std::string cause;
    };
    // Three ways to be turned down: by the callback, by the limit on hops and by a scheme that
    // cannot be sent. For /to-file the outer message now names the redirecting URL, where the run
    // without a callback named the target.
    const Refusal refusals[] = {
        {to_hello, "not that one"},
        {server.url("/loop"), "too many redirects"},
        {server.url("/to-file"), "builder error for url (file:///etc/passwd)"},
    };
    for (const Refusal& c : refusals) {
        auto r = client.send(Request::get(c.url), o);
        ASSERT_FALSE(r.ok()) << c.url;
        EXPECT_EQ(r.error().message(), "error following redirect for url (" + c.url + ")");
        ASSERT_NE(r.error().cause(), nullptr) << c.url;
        EXPECT_EQ(r.error().cause()->message(), c.cause) << c.url;
    }
    EXPECT_EQ(server.hello_requests(), 0);

    // The copy keeps the callback, so this shows that refusing redirects takes precedence: /hello
    // would have been turned down with an error, yet the 302 comes back as a normal response.
    Options none = o;
    none.redirects = Redirects::refuse;
    auto kept = client.send(Request::get(to_hello), none);
    ASSERT_TRUE(kept.ok()) << kept.error().chain();
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->body, "the redirect's own body");

    // Credentials go only to the origin they were given for.
    FakeServer other;
    Client fresh;  // closes its connections before `other` stops
    Request with;
    with.headers = {{"Authorization", "Bearer t"}, {"Cookie", "a=1"}};
    with.url = to(server, server.url("/credentials"), 307);
    EXPECT_EQ(fresh.send(with, o)->body, "Bearer t|a=1");
    with.url = to(server, other.url("/credentials"), 307);
    EXPECT_EQ(fresh.send(with, o)->body, "|");
}

TEST_F(Http, ResponseStreamHandsOutTheHeadThenTheBodyUntilCancelled) {
    // The stream is read in order: wait_head() for status and headers, then next_chunk() again and
    // again until it reports done.
    auto whole = ResponseStream::start(client, Request::get(server.url("/big")), {});
    auto head = whole->wait_head();
    ASSERT_TRUE(head.ok()) << head.error().chain();
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->reason, "OK");
    EXPECT_EQ(head->url, server.url("/big"));
    EXPECT_EQ(head->header("content-type"), "application/octet-stream");
    std::string body;
    for (;;) {
        auto chunk = whole->next_chunk();
        ASSERT_TRUE(chunk.ok()) << chunk.error().chain();
        // Added before done is looked at, so a last chunk that still carries bytes is not lost.
        body += chunk->bytes;
        if (chunk->done) break;
    }
    ASSERT_EQ(body.size(), FakeServer::big_size);
    // Samples 256 places across the body. 4099 % 251 is 83, so neighbouring samples expect
    // different values and a shifted body cannot pass.
    for (std::size_t i = 0; i < body.size(); i += 4099) ASSERT_EQ(body[i], static_cast<char>(i % 251)) << i;

    const std::string refused = "http://127.0.0.1:" + std::to_string(dead_port()) + "/x";
    // start() itself gives no error for a refused connection; it comes out of wait_head().
    auto failed = ResponseStream::start(client, Request::get(refused), {})->wait_head();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "error sending request for url (" + refused + ")");

    // A reader waiting for a body that does not come is let go.
    auto stalled = ResponseStream::start(client, Request::get(server.url("/silent")), {});
    ASSERT_TRUE(stalled->wait_head().ok());
    // Runs on another thread because next_chunk() blocks here. cancel() may come before or after
    // that thread begins to wait, and both must end in the same error.
    auto waiting = std::async(std::launch::async, [&] { return stalled->next_chunk(); });
    stalled->cancel();
    auto after = waiting.get();
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().message(), "Request cancelled");
    // The head had already arrived, but once cancelled the stream answers with the error here too.
    EXPECT_EQ(stalled->wait_head().error().message(), "Request cancelled");
}

TEST_F(Http, UrlsThatCannotBeSentAreBuilderErrors) {
    struct Case {
        std::string url;
        std::string text;
    };
    // A URL with a scheme the client does not send is named in the message. Text without a scheme
    // or a host gives no URL to name, so the message stays bare.
    const std::vector<Case> cases = {
        {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
        {"ftp://127.0.0.1/x", "builder error for url (ftp://127.0.0.1/x)"},
        {"not a url", "builder error"},
        {"http://", "builder error"},
    };
    for (const auto& c : cases) {
        auto r = client.get(c.url);
        ASSERT_FALSE(r.ok()) << c.url;
        EXPECT_EQ(r.error().message(), c.text);
    }
}

TEST_F(Http, TransportFailuresNameTheUrl) {
    std::string refused = "http://127.0.0.1:" + std::to_string(dead_port()) + "/x";
    auto r = client.get(refused);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "error sending request for url (" + refused + ")");
    ASSERT_NE(r.error().cause(), nullptr);
    // Error 7 is libcurl's code for a failed connection.
    EXPECT_NE(r.error().cause()->message().find("curl error 7"), std::string::npos);

    // The head arrived intact before the connection dropped, so this counts as a body error and
    // not as one of sending.
    auto cut = client.get(server.url("/short"));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message(), "request or response body error for url (" + server.url("/short") + ")");
}

TEST_F(Http, AbortFlagStopsAStalledStream) {
    auto abort = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> first_chunk;
    Options o;
    o.abort = abort;
    // sent belongs to the lambda, hence mutable. It lets only the first chunk set the promise,
    // since a second set_value() would throw.
    o.body_sink = [&, sent = false](std::string_view) mutable {
        if (!std::exchange(sent, true)) first_chunk.set_value();
        return true;
    };
    auto pending = std::async(std::launch::async, [&] { return client.send(Request::get(server.url("/stall")), o); });
    // Waiting for the first chunk makes sure the flag is raised during the transfer. Raised before
    // the request, it would give the sending error that the next test checks.
    first_chunk.get_future().wait();
    abort->store(true);
    auto r = pending.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "request or response body error for url (" + server.url("/stall") + ")");
    EXPECT_EQ(r.error().cause()->message(), "aborted by the caller");
}

TEST_F(Http, AbortBeforeSendingSendsNothing) {
    // The flag is up before the call, so the failure is one of sending, and the server's counter
    // proves that no request arrived.
    auto abort = std::make_shared<std::atomic<bool>>(true);
    Options o;
    o.abort = abort;
    auto r = client.send(Request::get(server.url("/hello")), o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "error sending request for url (" + server.url("/hello") + ")");
    EXPECT_EQ(server.hello_requests(), 0);
}

TEST_F(Http, LowSpeedLimitStopsAStalledServer) {
    Options o;
    o.low_speed = LowSpeedLimit::on;
    // A window of one second keeps the test short; the handler would otherwise block for as long
    // as the server lives.
    o.low_speed_window = 1s;
    auto r = client.send(Request::get(server.url("/silent")), o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "request or response body error for url (" + server.url("/silent") + ")");
    // Error 28 is libcurl's timeout, which it also reports when a transfer stays below the speed
    // limit.
    EXPECT_NE(r.error().cause()->message().find("curl error 28"), std::string::npos) << r.error().chain();
}

TEST_F(Http, MultipartUploadCarriesFieldsAndFile) {
    test::TempDir dir;
    // Holds each byte value from 0 to 255, so zeros and line breaks must survive the trip, and at
    // 70,000 bytes it does not fit into a 64 KiB buffer.
    std::string audio(70000, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i % 256);
    // The stream is a temporary that ends with this statement, so the file is written out and
    // closed before it is uploaded.
    std::ofstream(dir / "clip.wav", std::ios::binary) << audio;

    auto r = client.send(Request::post_form(
        server.url("/upload"),
        {FormPart::text("field", "value with spaces"), FormPart::file("audio", dir / "clip.wav", "audio/wav"),
         FormPart::bytes("blob", "raw", "raw.bin", "application/octet-stream")}));
    ASSERT_TRUE(r.ok()) << r.error().chain();
    EXPECT_EQ(r->body, "stored");
    Upload u = server.upload();
    EXPECT_EQ(u.field, "value with spaces");
    EXPECT_EQ(u.file.filename, "clip.wav");
    EXPECT_EQ(u.file.content_type, "audio/wav");
    EXPECT_EQ(u.file.content, audio);
    EXPECT_EQ(u.blob.filename, "raw.bin");
    EXPECT_EQ(u.blob.content, "raw");

    // A file that is not there is reported as a builder error, a fault of the request and not of
    // the connection.
    auto missing = client.send(Request::post_form(server.url("/upload"), {FormPart::file("audio", dir / "nope.wav")}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "builder error for url (" + server.url("/upload") + ")");
}

TEST_F(Http, RawBodyIsSentAsGivenWithTheCallersMethodAndContentTypeOnly) {
    auto typed = client.send(Request::post(server.url("/echo"), R"({"a":1})", "application/json"));
    ASSERT_TRUE(typed.ok());
    EXPECT_EQ(typed->body, R"(POST|application/json|{"a":1})");

    // libcurl gives a POST body a form content type of its own accord. The empty middle part of
    // the answer shows that the client keeps it out unless the caller asks for one.
    for (const std::string method : {"POST", "PUT", "GET"}) {
        Request bare;
        bare.method = method;
        bare.url = server.url("/echo");
        bare.body = std::string("x=1");
        auto untyped = client.send(bare);
        ASSERT_TRUE(untyped.ok()) << method;
        // The fake reads no body for GET; the method is what matters there.
        EXPECT_EQ(untyped->body, method == "GET" ? "GET||" : method + "||x=1");
    }
}

TEST_F(Http, UserAgentIsSentOnlyWhenSet) {
    EXPECT_EQ(client.get(server.url("/agent"))->body, "<none>");
    Options o;
    o.user_agent = "orlavinth-app";
    EXPECT_EQ(client.send(Request::get(server.url("/agent")), o)->body, "orlavinth-app");
}

TEST_F(Http, ProxyOffIgnoresProxyEnvironment) {
    // The proxy is a port that refuses connections, so a request that goes through it must fail.
    // The exception lists are cleared because an entry for the loopback address would bypass the
    // proxy.
    std::string dead = "http://127.0.0.1:" + std::to_string(dead_port());
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::setenv("http_proxy", dead.c_str(), 1);

    auto through_proxy = client.get(server.url("/hello"));
    Options o;
    o.proxy = ProxyUse::off;
    auto direct = client.send(Request::get(server.url("/hello")), o);
    ::unsetenv("http_proxy");

    // The variable was removed before this point because a failed ASSERT leaves the test at once
    // and would otherwise leave it set for later tests.
    ASSERT_FALSE(through_proxy.ok()) << "the proxy variable was not honoured, so this test proves nothing";
    EXPECT_EQ(through_proxy.error().message(), "error sending request for url (" + server.url("/hello") + ")");
    ASSERT_TRUE(direct.ok()) << direct.error().chain();
    EXPECT_EQ(direct->body, "hello world");
}

TEST_F(Http, JsonBodyThatIsNotJsonIsADecodingError) {
    // The status is 200, so the request itself succeeds; only the parsing in json_body() fails.
    auto r = client.get(server.url("/status/200"));
    ASSERT_TRUE(r.ok());
    auto j = json_body(*r);
    ASSERT_FALSE(j.ok());
    EXPECT_EQ(j.error().message(), "error decoding response body for url (" + server.url("/status/200") + ")");
}

TEST_F(Http, ClientCopiesShareConnectionsAndWorkFromManyThreads) {
    Client copy = client;
    auto first = client.get(server.url("/port"));
    // The first reply is complete by now, so its connection is idle and free for the copy to use.
    auto second = copy.get(server.url("/port"));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->body, second->body) << "the second request did not reuse the connection";

    std::vector<std::future<bool>> results;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, since each future is waited for at the end of
        // the test.
        results.push_back(std::async(std::launch::async, [&, i] {
            // Even threads copy the original and odd ones the copy, so 40 requests in all run
            // through clients with a common origin.
            Client mine = i % 2 == 0 ? client : copy;
            for (int k = 0; k < 5; ++k) {
                auto r = mine.get(server.url("/hello"));
                if (!r.ok() || r->body != "hello world") return false;
            }
            return true;
        }));
    }
    for (auto& f : results) EXPECT_TRUE(f.get());
}

TEST(HttpText, PercentEncodingKeepsOnlyUnreservedBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Encoding works on bytes, not characters: the two bytes of an accented e become %C3%A9. The
    // last input states its length because a plain literal would end at the zero byte.
    const std::vector<Case> cases = {
        {"a b&c", "a%20b%26c"},
        {"en|de", "en%7Cde"},
        {"orlavinth://auth/callback", "orlavinth%3A%2F%2Fauth%2Fcallback"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"\xc3\xa9+/?=%", "%C3%A9%2B%2F%3F%3D%25"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

TEST(HttpText, StatusTextsComeFromTheStandardTable) {
    // Error messages contain these texts, so the spelling counts, such as 203 without a hyphen. An
    // unlisted code keeps its number.
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(203), "203 Non Authoritative Information");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace orlavinth::http

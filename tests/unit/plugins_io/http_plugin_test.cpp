/*
 * Runs the plugin's fetch commands through an Invoker against a real HTTP server on the loopback
 * interface. A request takes two calls: fetch checks the config and answers a resource id, and
 * fetch_send trades that id for the response head. The head carries a second id, which
 * fetch_read_body reads chunk by chunk until it reports done. Gates and a promise in the server
 * let a test decide when a response goes on and see when a transfer has ended, so order is checked
 * without sleeps. The refusals compare whole error texts, so a changed message fails here too.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/sync.hpp"
#include "platform/plugins/http_plugin.hpp"
#include "platform/plugins/resource_table.hpp"
#include "support/invoke.hpp"

namespace orlavinth::test {
namespace {

// Decodes the base64 text in which the plugin hands over body bytes. The length goes to the string
// explicitly, so zero bytes survive: "AAEC" gives the three bytes 0, 1, 2. GLib allocates the
// buffer, so it must be released with g_free once it has been copied.
std::string from_base64(const Json& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.get<std::string>().c_str(), &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return out;
}

// A loopback server on port 0 with the responses a front end's fetch meets.
class FakeServer {
public:
    // Registers the routes, binds, and returns only once the server is running, so a test can
    // connect at once. The handlers that capture this use the gates and the promise, so the object
    // must stay in place while the server runs.
    FakeServer() {
        m_server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        m_server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The status differs from the default 200, and the X-Kind request header comes back as
            // the content type.
            res.status = 201;
            res.set_content(req.body, req.get_header_value("X-Kind"));
        });
        m_server.Get("/auth", [](const httplib::Request& req, httplib::Response& res) {
            // The answer tells in its body whether the header arrived, which is how a test sees
            // what a redirected request carried.
            res.set_content(req.has_header("Authorization") ? "credentials" : "none", "text/plain");
        });
        m_server.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            // httplib calls the provider again and again with the number of bytes written so far.
            // The call at offset 0 sends "first"; the next comes at offset 5 and blocks on the
            // gate before it sends the rest and ends the body.
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write("first", 5);
                m_stream_gate.wait();
                sink.write("second", 6);
                sink.done();
                return true;
            });
        });
        m_server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'x');
                // Writing fails once the client has closed the connection, and that is the sole
                // way out of this body. A promise can be fulfilled just once, so a server can take
                // one /endless request.
                if (sink.write(chunk.data(), chunk.size())) return true;
                m_endless_ended.set_value();
                return false;
            });
        });
        m_server.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Blocks before anything is answered, so the client waits for the head and not for the
            // body.
            m_silent_gate.wait();
            res.set_content("late", "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        m_server.Get("/to-file",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        m_server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // Binding comes before the thread starts, so the port the system picked is known by the
        // time url() is used.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    // The gates must open before the server stops: a handler still blocked on one would keep the
    // server thread from ending, and join() would hang. A test may have fired a gate already, so
    // firing twice has to be harmless.
    ~FakeServer() {
        m_stream_gate.fire();
        m_silent_gate.fire();
        m_server.stop();
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Adds a route that depends on another server's port or on a single test. The handler keeps
    // its own copy of the target because it outlives this call.
    void redirect(const std::string& path, const std::string& target) {
        m_server.Get(path, [target](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
    }

    // Hold their handlers until the test lets them go; the server's end lets them go too.
    OneShotSignal m_stream_gate;
    OneShotSignal m_silent_gate;
    // Fulfilled when the server can no longer write the /endless body.
    std::promise<void> m_endless_ended;

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Builds the arguments of fetch: a plain GET without headers or body, wrapped in clientConfig.
// Keys in extra replace the defaults whole, so a "headers" entry supplies the full list rather
// than adding to it.
Json config(const std::string& url, Json extra = Json::object()) {
    Json c = {{"method", "GET"}, {"url", url}, {"headers", Json::array()}, {"data", nullptr}};
    c.update(extra);
    return {{"clientConfig", c}};
}

class HttpPluginTest : public ::testing::Test {
protected:
    static platform::plugins::HttpContext context() {
        // The capability's scope, less one host, so a refusal by scope can be seen.
        auto real = platform::plugins::default_http_context();
        // The lambda holds a copy of the real context, since the local one is gone when the plugin
        // asks. Both conditions must hold, so this can narrow the default scope but not widen it.
        return {[real](std::string_view command, std::string_view url) {
            return url.find("forbidden.invalid") == std::string_view::npos && real.allowed(command, url);
        }};
    }

    // fetch + fetch_send: the response head, or the failure.
    Answer send(const Json& args, const std::string& window = "main") {
        const Answer rid = m_app.call("plugin:http|fetch", args, window);
        // A refusal by fetch is returned as it is, so a test sees the error of whichever step
        // failed.
        if (!rid.ok) return rid;
        return m_app.call("plugin:http|fetch_send", {{"rid", rid.value}}, window);
    }
    // Reads the body to its end.
    std::string body_of(const Json& rid) {
        std::string body;
        for (;;) {
            const Answer chunk = m_app.call("plugin:http|fetch_read_body", {{"rid", rid}});
            EXPECT_TRUE(chunk.ok) << chunk;
            // EXPECT_TRUE does not leave the loop, so without this return a failing read would
            // repeat without end.
            if (!chunk.ok) return body;
            // The data is added before done is looked at, so bytes that come with the last answer
            // are kept.
            body += from_base64(chunk.value["data"]);
            if (chunk.value["done"] == Json(true)) return body;
        }
    }

    // Declared before m_app, so it is destroyed after it: the server is still up while the plugin
    // is torn down.
    FakeServer m_server;
    Invoker m_app{{.plugins = {platform::plugins::http_plugin(context()), platform::plugins::resources_module()}}};
};

TEST_F(HttpPluginTest, RefusesMalformedRequestsAndUrlsOutsideTheScope) {
    struct Case {
        const char* what;
        Json args;
        std::string error;
    };
    // Json reads a brace list of pairs that start with a string as an object, so {{"a", "b"}}
    // would not be a list of headers. Real header pairs are therefore spelled with Json::array.
    const Case cases[] = {
        {"no config", Json::object(),
         "invalid args `clientConfig` for command `fetch`: command fetch missing required key clientConfig"},
        {"no url",
         {{"clientConfig", {{"method", "GET"}, {"headers", Json::array()}}}},
         "invalid args `clientConfig` for command `fetch`: missing field `url`"},
        {"file URL", config("file:///etc/passwd"), "scheme file not supported"},
        {"ftp URL", config("ftp://127.0.0.1/x"), "scheme ftp not supported"},
        {"no scheme", config("127.0.0.1/x"), "URL has no scheme"},
        {"outside the scope", config("https://forbidden.invalid/x"),
         "url not allowed on the configured scope: https://forbidden.invalid/x"},
        {"bad method", config(m_server.url("/hello"), {{"method", "GE T"}}),
         "invalid args `clientConfig` for command `fetch`: the method must be an HTTP token"},
        {"header not a pair", config(m_server.url("/hello"), {{"headers", {{"a", "b", "c"}}}}),
         "invalid args `clientConfig` for command `fetch`: each header must be a [name, value] pair"},
        {"header injection",
         config(m_server.url("/hello"), {{"headers", Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})}}),
         "invalid args `clientConfig` for command `fetch`: invalid value for header X-A"},
        {"bad body", config(m_server.url("/hello"), {{"data", {1, -2}}}),
         "invalid args `clientConfig` for command `fetch`: invalid value: integer `-2`, expected u8"},
        {"proxy", config(m_server.url("/hello"), {{"proxy", {{"all", "http://127.0.0.1:1"}}}}),
         "invalid args `clientConfig` for command `fetch`: proxy settings are not supported"},
        {"no TLS checks", config(m_server.url("/hello"), {{"danger", {{"acceptInvalidCerts", true}}}}),
         "invalid args `clientConfig` for command `fetch`: certificate and host name checks cannot be turned off"},
    };
    for (const Case& c : cases) {
        // Only fetch is called: each of these must be refused before there is an id to send.
        const Answer a = m_app.call("plugin:http|fetch", c.args);
        EXPECT_FALSE(a.ok) << c.what;
        EXPECT_EQ(a.value, Json(c.error)) << c.what;
    }
    // No id 77 has been handed out, as each fetch above was refused. For -1 only the failure is
    // checked, not its text.
    for (const char* command : {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
        EXPECT_EQ(m_app.call(std::string("plugin:http|") + command, {{"rid", 77}}).value,
                  Json("resource id 77 is invalid"))
            << command;
        EXPECT_FALSE(m_app.call(std::string("plugin:http|") + command, {{"rid", -1}}).ok) << command;
    }
}

TEST_F(HttpPluginTest, AnswersTheHeadThenTheBody) {
    const Answer head = send(config(m_server.url("/hello")));
    ASSERT_TRUE(head.ok) << head;
    EXPECT_EQ(head.value["status"], Json(200));
    EXPECT_EQ(head.value["statusText"], Json("OK"));
    EXPECT_EQ(head.value["url"], Json(m_server.url("/hello")));
    // The headers come as a list of pairs and may include ones the server adds itself, so the pair
    // is searched for instead of comparing the list.
    EXPECT_NE(std::find(head.value["headers"].begin(), head.value["headers"].end(), Json::array({"X-Test", "yes"})),
              head.value["headers"].end())
        << head;
    // An id belongs to the window that opened it. Another window gets the same message as for an
    // unknown id, and its attempt must leave the body readable for the owner below.
    EXPECT_EQ(m_app.call("plugin:http|fetch_read_body", {{"rid", head.value["rid"]}}, "pip").value,
              Json("resource id " + head.value["rid"].dump() + " is invalid"))
        << "another window's body";
    EXPECT_EQ(body_of(head.value["rid"]), "hello world");
    EXPECT_FALSE(m_app.call("plugin:http|fetch_read_body", {{"rid", head.value["rid"]}}).ok) << "closed when done";

    // A lower-case method must still reach the POST route. A string as data is base64, so "AAEC"
    // is sent as the bytes 0, 1, 2.
    const Answer posted =
        send(config(m_server.url("/echo"), {{"method", "post"},
                                            {"headers", Json::array({Json::array({"X-Kind", "application/x-test"})})},
                                            {"data", "AAEC"}}));
    ASSERT_TRUE(posted.ok) << posted;
    EXPECT_EQ(posted.value["status"], Json(201));
    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise give an empty string.
    EXPECT_EQ(body_of(posted.value["rid"]), std::string("\0\1\2", 3));
    // Data may also be a list of byte values: 104 and 105 are "hi".
    const Answer as_list = send(config(m_server.url("/echo"), {{"method", "POST"}, {"data", {104, 105}}}));
    EXPECT_EQ(body_of(as_list.value["rid"]), "hi");
}

TEST_F(HttpPluginTest, StreamsTheBodyAsItArrives) {
    const Answer head = send(config(m_server.url("/stream")));
    ASSERT_TRUE(head.ok) << head;
    // The server holds back the rest until the first part has reached the page.
    std::string first;
    // The five bytes may arrive in several chunks. A plugin that gathered the whole body first
    // would never get through here, since the gate opens only afterwards.
    while (first.size() < 5) {
        const Answer chunk = m_app.call("plugin:http|fetch_read_body", {{"rid", head.value["rid"]}});
        ASSERT_TRUE(chunk.ok) << chunk;
        ASSERT_EQ(chunk.value["done"], Json(false));
        first += from_base64(chunk.value["data"]);
    }
    EXPECT_EQ(first, "first");
    m_server.m_stream_gate.fire();
    EXPECT_EQ(body_of(head.value["rid"]), "second");
}

TEST_F(HttpPluginTest, CancelsARequestAndABody) {
    // Before the head: the waiting send ends at once.
    const Answer rid = m_app.call("plugin:http|fetch", config(m_server.url("/silent")));
    ASSERT_TRUE(rid.ok) << rid;
    // Started without waiting for its answer, because the send cannot finish by itself while the
    // gate is closed.
    auto sent = m_app.start("plugin:http|fetch_send", Json{{"rid", rid.value}});
    EXPECT_TRUE(m_app.call("plugin:http|fetch_cancel", {{"rid", rid.value}}).ok);
    EXPECT_EQ(Invoker::wait(sent).value, Json("Request cancelled"));
    // Frees the server thread that may be held in the /silent handler.
    m_server.m_silent_gate.fire();

    // During the body: a waiting read ends, and the transfer stops.
    const Answer head = send(config(m_server.url("/endless")));
    ASSERT_TRUE(head.ok) << head;
    const Json body = head.value["rid"];
    ASSERT_TRUE(m_app.call("plugin:http|fetch_read_body", {{"rid", body}}).ok);
    EXPECT_TRUE(m_app.call("plugin:http|fetch_cancel_body", {{"rid", body}}).ok);
    // Cancelling drops the id, so a later read is told the same as for one that never existed.
    EXPECT_EQ(m_app.call("plugin:http|fetch_read_body", {{"rid", body}}).value,
              Json("resource id " + body.dump() + " is invalid"));
    auto ended = m_server.m_endless_ended.get_future();
    // The wait ends as soon as the server notices the closed connection; the minute only bounds a
    // failing run.
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the server still sends";
}

TEST_F(HttpPluginTest, FollowsRedirectsWithinTheRules) {
    const Answer followed = send(config(m_server.url("/redirect")));
    ASSERT_TRUE(followed.ok) << followed;
    // The head names the address that answered in the end, not the one asked for.
    EXPECT_EQ(followed.value["url"], Json(m_server.url("/hello")));
    EXPECT_EQ(body_of(followed.value["rid"]), "hello world");

    // With no redirects allowed, the 302 itself is the answer and not an error.
    const Answer kept = send(config(m_server.url("/redirect"), {{"maxRedirections", 0}}));
    EXPECT_EQ(kept.value["status"], Json(302)) << kept;

    struct Case {
        std::string path;
        std::string error;
    };
    const Case refused[] = {
        {"/to-file", "error following redirect for url (" + m_server.url("/to-file") + ")"},
        {"/loop", "error following redirect for url (" + m_server.url("/loop") + ")"},
    };
    // The error names the URL that was requested, not the target that was refused.
    for (const Case& c : refused) EXPECT_EQ(send(config(m_server.url(c.path))).value, Json(c.error)) << c.path;
    // The first URL is within the scope and the target is not, so the scope has to be applied to
    // redirect targets too.
    m_server.redirect("/to-forbidden", "http://forbidden.invalid/x");
    EXPECT_EQ(send(config(m_server.url("/to-forbidden"))).value,
              Json("error following redirect for url (" + m_server.url("/to-forbidden") + ")"));

    // Credentials reach only the origin they were sent to.
    FakeServer other;
    // The other server differs in its port alone, which already makes it another origin. The
    // relative "/auth" below stays on the first one.
    m_server.redirect("/to-other", other.url("/auth"));
    m_server.redirect("/to-same", "/auth");
    const Json with_auth = {{"headers", Json::array({Json::array({"Authorization", "Bearer t"})})}};
    EXPECT_EQ(body_of(send(config(m_server.url("/to-same"), with_auth)).value["rid"]), "credentials");
    // The body "none" shows that the redirect was followed and only the header was left out.
    EXPECT_EQ(body_of(send(config(m_server.url("/to-other"), with_auth)).value["rid"]), "none");
}

}  // namespace
}  // namespace orlavinth::test

// translate_text against a loopback fake of both online providers: the raw request targets, the User-Agent, the
// three attempts with their waits (an injected wait function), the reply shapes and the time limit per attempt.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download_test_app.hpp"
#include "llm/online_translation.hpp"

namespace orlavinth {
namespace {

using platform::Json;
using namespace std::chrono_literals;

struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

// Both providers on one server; each request takes the next queued reply, or a 500 when none is left.
class FakeProviders {
public:
    FakeProviders() {
        // One handler serves both routes, so replies are handed out in order of arrival, whichever
        // provider is asked. A test has to queue them in the order in which it expects the
        // requests.
        const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply{500, "no reply queued", 0ms};
            {
                const std::lock_guard lock(m_mutex);
                m_targets.push_back(req.target);
                m_agents.push_back(req.get_header_value("User-Agent"));
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            // Sleeps after the lock is released. A delayed reply would otherwise hold up the next
            // attempt's handler and the accessors: with a 2 s delay and a 200 ms limit, the retry
            // arrives while this request is still asleep.
            if (reply.delay > 0ms) std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        };
        m_server.Get("/get", handle);
        m_server.Get("/translate_a/single", handle);
        // Binding happens here and not in the thread, so the port picked by the system is in
        // m_port before origin() can be called. The loop below then holds the constructor until
        // the server runs.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~FakeProviders() {
        // stop() makes listen_after_bind return, which ends the thread. The join must follow,
        // because destroying a std::thread that is still joinable terminates the program.
        m_server.stop();
        m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void queue(Reply reply) {
        const std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(reply));
    }
    // Returns a copy made under the lock, since a handler may append while the test is comparing.
    std::vector<std::string> targets() const {
        const std::lock_guard lock(m_mutex);
        return m_targets;
    }
    std::vector<std::string> agents() const {
        const std::lock_guard lock(m_mutex);
        return m_agents;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_targets;
    std::vector<std::string> m_agents;
};

// Both provider origins lead to the same fake, so the request path is what tells the providers
// apart. A test may set the variables again between calls, as the last one does.
class OnlineTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORLAVINTH_MYMEMORY_ORIGIN", m_fake.origin().c_str(), 1);
        ::setenv("ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN", (m_fake.origin()).c_str(), 1);
        // Records the wait and returns at once, so the tests can check the pauses without spending
        // them.
        m_policy.wait = [this](std::chrono::milliseconds d) { m_waits.push_back(d); };
        m_policy.attempt_limit = 30s;
    }

    Result<std::string> translate(llm::OnlineTranslationRequest request) {
        return llm::translate_text(request, m_policy);
    }

    FakeProviders m_fake;
    llm::RetryPolicy m_policy;
    std::vector<std::chrono::milliseconds> m_waits;
};

TEST_F(OnlineTranslation, TheCommandSendsEncodedTextWithItsUserAgent) {
    m_fake.queue({200, R"({"responseData":{"translatedText":"Hallo & Welt"}})"});
    // The translation comes in segments, and the first string of each is joined: "Bonjour " and
    // "le monde" give "Bonjour le monde".
    m_fake.queue({200, R"([[["Bonjour ","Hello ",null],["le monde","world",null]],null,"en"])"});
    test::TestApp app;
    // The outer spaces must arrive as %20, the two UTF-8 bytes of the accented letter as %C3%A9,
    // and & and | as %26 and %7C. A bare & would end the q parameter early.
    const Json text = " h\xC3\xA9 & a|b ";
    cmd::ReplyValue reply =
        app.call("translate_text", {{"req", {{"text", text}, {"from", ""}, {"to", "de"}, {"provider", "MyMemory"}}}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, "Hallo & Welt");
    reply = app.call("translate_text", {{"req", {{"text", text}, {"from", ""}, {"to", "fr"}}}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, "Bonjour le monde");

    // An empty source language becomes en in the MyMemory pair but auto for Google. The second
    // request names no provider and goes to Google.
    EXPECT_EQ(
        m_fake.targets(),
        (std::vector<std::string>{"/get?q=%20h%C3%A9%20%26%20a%7Cb%20&langpair=en%7Cde",
                                  "/translate_a/single?client=gtx&sl=auto&tl=fr&dt=t&q=%20h%C3%A9%20%26%20a%7Cb%20"}));
    EXPECT_EQ(m_fake.agents(), (std::vector<std::string>{"orlavinth-app", "orlavinth-app"}));

    // Nothing to translate: no request at all.
    reply = app.call("translate_text", {{"req", {{"text", " \n "}, {"from", "en"}, {"to", "de"}}}});
    EXPECT_EQ(reply.value, "");
    EXPECT_EQ(m_fake.targets().size(), 2u);
}

TEST_F(OnlineTranslation, EveryFailureIsTriedThreeTimesAndTheLastErrorWins) {
    struct Case {
        const char* what;
        std::vector<Reply> replies;
        std::string provider;
        bool ok;
        std::string text;  // the translation, or the start of the error text
        std::size_t requests;
    };
    // Each case queues exactly as many replies as it expects requests, so nothing is left over to
    // answer the next case.
    const std::vector<Case> cases = {
        {"second attempt succeeds", {{503, "busy"}, {200, R"([[["Hola"]]])"}}, "", true, "Hola", 2},
        {"status, not JSON, no text",
         {{500, "x"}, {200, "<html>"}, {200, R"({"responseData":{}})"}},
         "mymemory",
         false,
         "MyMemory response missing translatedText",
         3},
        {"not JSON last",
         {{200, R"([[]])"}, {404, "x"}, {200, "not json"}},
         "",
         false,
         "error decoding response body",
         3},
        {"status last",
         {{200, "[]"}, {200, "[]"}, {502, "x"}},
         "",
         false,
         "HTTP status server error (502 Bad Gateway)",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_waits.clear();
        const std::size_t before = m_fake.targets().size();
        for (const Reply& r : c.replies) m_fake.queue(r);
        const Result<std::string> got = translate({"Hello", "en", "es", c.provider});
        // Fatal, because the branches below read either the value or the error according to c.ok.
        ASSERT_EQ(got.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*got, c.text);
        } else {
            EXPECT_TRUE(got.error().message().starts_with(c.text)) << got.error().message();
        }
        EXPECT_EQ(m_fake.targets().size() - before, c.requests);
        std::vector<std::chrono::milliseconds> waits = {250ms, 500ms};
        // There is a wait between attempts but none after the last: 2 requests leave {250ms}, 3
        // leave both. A case must expect at least one request, or the subtraction wraps.
        waits.resize(c.requests - 1);
        EXPECT_EQ(m_waits, waits);
    }
}

TEST_F(OnlineTranslation, AnAttemptThatOutlivesItsLimitFailsAndIsRetried) {
    m_policy.attempt_limit = 200ms;
    m_fake.queue({200, R"([[["late"]]])", 2s});
    m_fake.queue({200, R"([[["on time"]]])"});
    const Result<std::string> got = translate({"Hello", "en", "es", ""});
    ASSERT_TRUE(got.ok()) << got.error().message();
    // The first attempt is given up after 200 ms and the retry takes the second reply, so the late
    // text must not appear.
    EXPECT_EQ(*got, "on time");
    EXPECT_EQ(m_waits, std::vector<std::chrono::milliseconds>{250ms});

    // A server that is gone: the sending error of the third attempt.
    ::setenv("ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN", "http://127.0.0.1:1", 1);
    const Result<std::string> refused = translate({"Hello", "en", "es", ""});
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().starts_with("error sending request for url (http://127.0.0.1:1/"))
        << refused.error().message();
}

}  // namespace
}  // namespace orlavinth

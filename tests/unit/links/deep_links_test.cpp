// What a second start and the deep-link plug-in's notifications send to the front end, and what the log keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "platform/deep_link.hpp"
#include "shell/deep_links.hpp"
#include "shell/second_start.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth {
namespace {

using platform::Json;
using ::testing::ElementsAre;

// Equality covers name and payload, so comparing whole lists checks content, count and order
// together.
struct Sent {
    std::string name;
    Json payload;
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Sent; a
// failed comparison then prints the payload as JSON.
void PrintTo(const Sent& sent, std::ostream* out) {
    *out << sent.name << " " << sent.payload.dump();
}

// Records emissions and window requests in one list, so their order shows.
class RecordingApp : public platform::EventBus, public platform::WindowControl, public platform::MainLoop {
public:
    // The target is dropped, so these tests say nothing about which windows an event reaches.
    Result<void> emit(std::string_view name, const Json& payload, platform::EventTarget) override {
        sent.push_back({std::string(name), payload});
        return {};
    }
    Result<void> emit_to(std::string_view, std::string_view name, const Json& payload) override {
        sent.push_back({std::string(name), payload});
        return {};
    }
    platform::ListenerId listen(std::string name, platform::EventHandler handler) override {
        listeners.emplace_back(std::move(name), std::move(handler));
        // Ids count from 1 and stay unique because unlisten removes nothing.
        return listeners.size();
    }
    void unlisten(platform::ListenerId) override {}
    bool has_window(std::string_view label) const override { return has_main && label == "main"; }

    bool show(std::string_view label) override { return window_request("show", label); }
    bool unminimize(std::string_view label) override { return window_request("unminimize", label); }
    bool set_focus(std::string_view label) override { return window_request("set_focus", label); }
    // The rest of the window interface is not what a second start uses.
    std::vector<std::string> labels() const override { return {}; }
    platform::NativeWindow* find(std::string_view) override { return nullptr; }
    std::vector<platform::MonitorInfo> monitors() const override { return {}; }
    std::optional<platform::MonitorInfo> primary_monitor() const override { return std::nullopt; }
    std::optional<platform::MonitorInfo> monitor_at(platform::PhysicalPoint) const override { return std::nullopt; }
    std::optional<platform::PhysicalPoint> cursor_position() const override { return std::nullopt; }
    void add_observer(platform::WindowObserver&) override {}

    // Runs the work before returning, so whatever a call under test posts is already in `sent`
    // when it comes back.
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(s.name);
        return out;
    }

    bool has_main = true;
    std::vector<Sent> sent;  // window requests appear as "window:<request>"
    std::vector<std::pair<std::string, platform::EventHandler>> listeners;

private:
    bool window_request(const char* request, std::string_view label) {
        // Recorded whether or not the window exists, so a request made without a main window would
        // show up in the list.
        sent.push_back({std::string("window:") + request, Json(std::string(label))});
        return has_main;
    }
};

class DeepLinks : public ::testing::Test {
protected:
    RecordingApp m_recorder;
    platform::StateRegistry m_states;
    // One recorder fills three roles, which puts events and window requests in a single sequence.
    // Built from the members above, so it comes last.
    platform::AppHandle m_app{m_recorder, m_states, m_recorder, &m_recorder};
};

TEST_F(DeepLinks, SecondStartShowsMainThenEmitsEachExactLinkThenTheWholeList) {
    // On the command line a link is recognised by its exact lower-case prefix, and the first
    // element is not exempt as the program's own path.
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"an option and a sign-in link",
         {"/usr/bin/orlavinth", "--flag", "orlavinth://auth/callback?code=x"},
         {"orlavinth://auth/callback?code=x"}},
        {"capitals are not our prefix", {"/usr/bin/orlavinth", "ORLAVINTH://x"}, {}},
        {"the bare prefix is a link", {"/usr/bin/orlavinth", "orlavinth://"}, {"orlavinth://"}},
        {"the program path itself is compared too",
         {"orlavinth://odd-program-name", "orlavinth://b"},
         {"orlavinth://odd-program-name", "orlavinth://b"}},
        {"no arguments", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lasts for the whole table; without this, a row would see the events of
        // earlier ones.
        m_recorder.sent.clear();
        shell::on_second_instance(m_app, c.argv, "/home/someone");

        // An unminimize request would break the comparison. The full argument list closes the
        // sequence even when there are no links or no arguments.
        std::vector<Sent> expected{{"window:show", "main"}, {"window:set_focus", "main"}};
        for (const std::string& link : c.links) expected.push_back({"deep-link", Json(link)});
        expected.push_back({"single-instance", Json(c.argv)});
        EXPECT_EQ(m_recorder.sent, expected);
    }
}

TEST_F(DeepLinks, SecondStartWithoutAMainWindowStillForwardsTheLinks) {
    m_recorder.has_main = false;
    shell::on_second_instance(m_app, {"orlavinth", "orlavinth://a"}, "/");
    // No window entry may appear: the fake would have recorded even a request that fails.
    EXPECT_THAT(m_recorder.names(), ElementsAre("deep-link", "single-instance"));
}

TEST_F(DeepLinks, PluginNotificationsBecomeDeepLinksInArrayOrder) {
    struct Case {
        const char* name;
        std::string payload;
        std::vector<std::string> links;
    };
    // In the row about writing back, parsing trims the outer spaces, drops the tab, and encodes
    // the inner space as %20 and the angle brackets as %3C and %3E, so "b c\t<d>" ends as
    // "b%20c%3Cd%3E".
    const Case cases[] = {
        {"two links", R"(["orlavinth://one","orlavinth://two?x=1"])", {"orlavinth://one", "orlavinth://two?x=1"}},
        {"the scheme is lower-cased by parsing", R"(["ORLAVINTH://x"])", {"orlavinth://x"}},
        {"other schemes are skipped", R"(["https://example.invalid/","orlavinth://a"])", {"orlavinth://a"}},
        {"written back as a URL", R"([" orlavinth://a/b c\t<d> "])", {"orlavinth://a/b%20c%3Cd%3E"}},
        {"not an array", R"("orlavinth://a")", {}},
        {"an item that is not a URL spoils the whole payload", R"(["orlavinth://a","no url"])", {}},
        {"an item that is not text", R"(["orlavinth://a",1])", {}},
        {"not JSON", "[", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.sent.clear();
        shell::on_deep_link_urls(m_app, c.payload);
        std::vector<Sent> expected;
        for (const std::string& link : c.links) expected.push_back({"deep-link", Json(link)});
        EXPECT_EQ(m_recorder.sent, expected);
    }
}

TEST_F(DeepLinks, ListensForThePluginsNotification) {
    shell::listen_for_deep_links(m_app);
    // Has to stop here when nothing was registered, since front() on an empty vector is undefined.
    ASSERT_EQ(m_recorder.listeners.size(), 1U);
    EXPECT_EQ(m_recorder.listeners.front().first, platform::k_new_url_event);
    // The handler takes the raw JSON text, so this covers the path from notification to event.
    m_recorder.listeners.front().second(R"(["orlavinth://auth/callback?code=y"])");
    EXPECT_THAT(m_recorder.sent, ElementsAre(Sent{"deep-link", "orlavinth://auth/callback?code=y"}));
}

TEST_F(DeepLinks, TheLogKeepsTheArgumentsButNotTheSignInCode) {
    test::TempDir dir;
    const auto file = dir / "log.txt";
    logging::reset_logging_for_tests();
    ASSERT_TRUE(logging::setup_logging(file, logging::Options{}).ok());
    shell::on_second_instance(m_app, {"/usr/bin/orlavinth", "--name=a\tb", "orlavinth://auth/callback?code=secret"},
                              "/home/someone");
    // Done before reading, so that the read does not depend on lines the logger may still hold.
    logging::reset_logging_for_tests();

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The argument list is escaped twice. Listing it turns the tab into \t, and writing the log
    // line escapes the backslash and the quotes again, which is why the file shows \\t and \".
    EXPECT_THAT(
        text.str(),
        ::testing::HasSubstr(
            R"(Orlavinth, [\"/usr/bin/orlavinth\", \"--name=a\\tb\", \"orlavinth://auth/callback?[redacted]\"], /home/someone)"));
    EXPECT_THAT(text.str(), ::testing::HasSubstr("received a orlavinth:// deep link"));
    EXPECT_THAT(text.str(), ::testing::Not(::testing::HasSubstr("secret")));
}

// A link's query may hold quotes, backticks or spaces raw (browsers leave them in links of other schemes): the
// code after them stays out of the log all the same.
TEST_F(DeepLinks, TheLogHidesTheWholeQueryWhateverItHolds) {
    struct Case {
        const char* name;
        std::string arg;
        std::string logged;  // how the argument stands in the log line
    };
    const Case cases[] = {
        {"an apostrophe", "orlavinth://auth/callback?state=it's&code=secret", "orlavinth://auth/callback?[redacted]"},
        {"a backtick", "orlavinth://auth/callback?state=`x`&code=secret", "orlavinth://auth/callback?[redacted]"},
        {"a space", "orlavinth://auth/callback?state=a b&code=secret", "orlavinth://auth/callback?[redacted]"},
        {"a double quote", "orlavinth://auth/callback?state=\"&code=secret", "orlavinth://auth/callback?[redacted]"},
        {"angle brackets", "orlavinth://auth/callback?s=<a>&code=secret", "orlavinth://auth/callback?[redacted]"},
        {"a fragment", "orlavinth://auth/callback#s='&code=secret", "orlavinth://auth/callback#[redacted]"},
        {"capitals", "ORLAVINTH://auth/callback?s=' code=secret", "ORLAVINTH://auth/callback?[redacted]"},
        {"inside an option", "--link=orlavinth://a?s=' code=secret", "--link=orlavinth://a?[redacted]"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file per row keeps an earlier row's text from satisfying the search. The case name
        // becomes the file name, so names must be unique and valid there.
        const auto file = dir / (std::string(c.name) + ".txt");
        logging::reset_logging_for_tests();
        ASSERT_TRUE(logging::setup_logging(file, logging::Options{}).ok());
        shell::on_second_instance(m_app, {"/usr/bin/orlavinth", c.arg}, "/home/someone");
        logging::reset_logging_for_tests();

        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // The closing quote and bracket directly after the expected text prove that nothing of the
        // query follows the marker.
        EXPECT_THAT(text.str(), ::testing::HasSubstr(R"([\"/usr/bin/orlavinth\", \")" + c.logged + R"(\"])"));
        EXPECT_THAT(text.str(), ::testing::Not(::testing::HasSubstr("secret")));
    }
}

TEST(DeepLinkSettings, ReadsTheDesktopSchemesInConfigurationOrder) {
    // `desktop` may be one object or an array of them, whose schemes are joined in order. An entry
    // that is not text, such as 3, is skipped, and settings without `desktop`, null included, give
    // an empty list.
    struct Case {
        const char* settings;
        std::vector<std::string> schemes;
    };
    const Case cases[] = {
        {R"({"desktop": {"schemes": ["orlavinth", "other"]}, "mobile": []})", {"orlavinth", "other"}},
        {R"({"desktop": [{"schemes": ["a"]}, {"schemes": ["b", 3]}]})", {"a", "b"}},
        {R"({"mobile": []})", {}},
        {"null", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::deep_link_schemes(Json::parse(c.settings)), c.schemes) << c.settings;
}

}  // namespace
}  // namespace orlavinth

/*
 * Sends each application event through its emit function into a recorder and compares name, target
 * and JSON payload with what is expected. The fixture joins the recorder, a state registry and a
 * main-loop substitute into one app handle, which the tests pass to the emitters. Recorded events
 * add up within a test, so counts cover everything sent since it began.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cmd/summary.hpp"
#include "downloads/download_events.hpp"
#include "engines/live_events.hpp"
#include "platform/event_send.hpp"
#include "platform/events.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::cmd {
namespace {

using downloads::emit_download_progress;
using downloads::emit_model_done;
using downloads::emit_model_error;
using downloads::emit_model_progress;
using engines::emit_live_segment;
using platform::emit_json_event;
using platform::Json;
using summary::emit_summary_done;
using summary::emit_summary_token;

class EmittersTest : public ::testing::Test {
protected:
    test::RecordingEvents::Emitted only_event() {
        const auto events = m_events.emitted();
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        // The empty case is handled below, so front() is not called on an empty list.
        EXPECT_EQ(events.size(), 1U);
        return events.empty() ? test::RecordingEvents::Emitted{} : events.front();
    }

    test::RecordingEvents m_events;
    platform::StateRegistry m_states;
    test::NoMainLoop m_main;
    // Declared last because it is built from the three members above, and members are constructed
    // in the order of declaration.
    platform::AppHandle m_app{m_events, m_states, m_main};
};

TEST_F(EmittersTest, ModelProgressWithAnUndefinedFractionSendsNullProgress) {
    // A fraction of 0 received out of 0 total has no value. JSON cannot express NaN, so the
    // payload carries null and keeps the member.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(emit_model_progress(m_app, {"base.en", 0, 0, nan}).ok());
    const auto e = only_event();
    EXPECT_EQ(e.name, "model:progress");
    EXPECT_EQ(e.target, platform::EventTarget::all_windows);
    EXPECT_EQ(e.payload, Json::parse(R"({"id":"base.en","received":0,"total":0,"progress":null})"));
}

TEST_F(EmittersTest, LiveSegmentAlwaysCarriesItsSpeaker) {
    ASSERT_TRUE(emit_live_segment(m_app, {"hello", 1.5, 2.25, std::nullopt}).ok());
    // An infinite start time becomes null just as NaN does, while the other numbers of the same
    // segment are sent unchanged.
    ASSERT_TRUE(emit_live_segment(m_app, {"again", std::numeric_limits<double>::infinity(), 3.0, 2}).ok());
    const auto events = m_events.emitted();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].name, "live_segment");
    EXPECT_EQ(events[0].payload, Json::parse(R"({"text":"hello","start":1.5,"end":2.25,"speaker":null})"));
    // Tells a member that is present with null apart from one that was left out.
    EXPECT_TRUE(events[0].payload.contains("speaker"));
    EXPECT_EQ(events[1].payload, Json::parse(R"({"text":"again","start":null,"end":3.0,"speaker":2})"));
}

TEST_F(EmittersTest, DownloadProgressIsSentOnlyWhileTheMainWindowExists) {
    m_events.set_windows({"dict", "pip"});
    // Leaving the event out is a success for the caller, not an error, even though other windows
    // are open.
    EXPECT_TRUE(emit_download_progress(m_app, 10, 100).ok());
    EXPECT_TRUE(m_events.emitted().empty());

    m_events.set_windows({"main", "dict", "pip"});
    ASSERT_TRUE(emit_download_progress(m_app, 10, 100).ok());
    // The recorder still covers the call made without a main window, so a single event also
    // confirms that nothing from that call arrived late.
    const auto e = only_event();
    EXPECT_EQ(e.name, "download_progress");
    EXPECT_EQ(e.target, platform::EventTarget::all_windows);
    // This payload is a bare pair of received and total, without member names, so the order of the
    // two numbers matters.
    EXPECT_EQ(e.payload, Json::parse("[10,100]"));
}

TEST_F(EmittersTest, RecordPayloadsOfTheSmallEvents) {
    ASSERT_TRUE(emit_model_done(m_app, "tiny").ok());
    ASSERT_TRUE(emit_model_error(m_app, "tiny", "disk full").ok());
    ASSERT_TRUE(emit_summary_token(m_app, "sum-1", "Hel").ok());
    ASSERT_TRUE(emit_summary_done(m_app, "sum-1", "Hello.").ok());
    ASSERT_TRUE(emit_json_event(m_app, "live_level", Json{{"rms", nullptr}}).ok());
    // Listed in the order of the calls above, since the comparison goes by position. The summary
    // events name their job jobId, in camel case.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"model:done", Json::parse(R"({"id":"tiny"})")},
        {"model:error", Json::parse(R"({"id":"tiny","message":"disk full"})")},
        {"summary:token", Json::parse(R"({"jobId":"sum-1","text":"Hel"})")},
        {"summary:done", Json::parse(R"({"jobId":"sum-1","text":"Hello."})")},
        {"live_level", Json::parse(R"({"rms":null})")},
    };
    const auto events = m_events.emitted();
    // Ends the test on a wrong count, so that the loop cannot index past the recorded events.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].name, expected[i].first);
        EXPECT_EQ(events[i].payload, expected[i].second);
        EXPECT_EQ(events[i].target, platform::EventTarget::all_windows);
    }
}

TEST_F(EmittersTest, EventNamesAreCheckedBeforeAnythingIsSent) {
    // Between them these names use letters of both cases, digits, hyphen, underscore, colon and
    // slash.
    for (const char* name : {"live_segment", "deep-link", "model:progress", "deep-link://new-url", "Abc09"}) {
        EXPECT_TRUE(platform::is_valid_event_name(name)) << name;
    }
    // The empty name, a space, a dot, a non-ASCII letter, an asterisk and a tab are each refused,
    // and the emit call fails with them.
    for (const char* name : {"", "live segment", "a.b", "naïve", "a*", "tab\t"}) {
        EXPECT_FALSE(platform::is_valid_event_name(name)) << name;
        EXPECT_FALSE(emit_json_event(m_app, name, Json()).ok()) << name;
    }
    // Checked after all the refused names, so a single event sent in spite of the error would be
    // noticed here.
    EXPECT_TRUE(m_events.emitted().empty());
}

}  // namespace
}  // namespace orlavinth::cmd

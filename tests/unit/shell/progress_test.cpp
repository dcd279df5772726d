// set_main_window_progress and the abort listeners against a recording event channel and task bar.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app_env/taskbar_progress.hpp"
#include "platform/abort_on_event.hpp"
#include "platform/taskbar.hpp"
#include "support/invoke.hpp"

namespace orlavinth::test {
namespace {

using app_env::AbortFlag;
using platform::ProgressRequest;
using platform::ProgressState;

class ProgressTest : public ::testing::Test {
protected:
    // The body runs after both members are initialised. The explicit conversion registers the fake
    // under the interface type and not as `RecordingTaskbar`, while the test keeps its own pointer
    // for reading the requests.
    ProgressTest() { m_app.states().manage(std::shared_ptr<platform::TaskbarProgress>(m_taskbar)); }

    Invoker m_app;
    std::shared_ptr<RecordingTaskbar> m_taskbar = std::make_shared<RecordingTaskbar>();
};

TEST_F(ProgressTest, EmitsEveryValueAndShowsOnlyThoseAboveOne) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        double value;
        std::string payload;
        std::optional<std::uint64_t> shown;  // none: the task bar is not touched
    };
    // The event carries the value unchanged, while the task bar takes a whole number. 1.5 passes
    // the "above one" check and is then cut to 1, yet 1.0 itself shows nothing. JSON has no
    // infinity or NaN, so both are emitted as null; NaN also fails the comparison with one. 1e30
    // lies beyond 64 bits (about 1.8e19) and is clamped to the largest value.
    const std::vector<Case> cases{
        {"zero", 0.0, "0.0", std::nullopt},
        {"one", 1.0, "1.0", std::nullopt},
        {"two", 2.0, "2.0", 2},
        {"a fraction is cut", 50.7, "50.7", 50},
        {"just above one", 1.5, "1.5", 1},
        {"infinity", inf, "null", largest},
        {"not a number", std::nan(""), "null", std::nullopt},
        {"negative", -3.0, "-3.0", std::nullopt},
        {"beyond the range", 1e30, "1e+30", largest},
    };
    for (const Case& c : cases) {
        // A fresh application per case keeps the counts of events and requests from adding up
        // across the loop.
        Invoker app;
        const auto taskbar = std::make_shared<RecordingTaskbar>();
        app.states().manage(std::shared_ptr<platform::TaskbarProgress>(taskbar));

        ASSERT_TRUE(app_env::set_main_window_progress(app.handle(), c.value).ok()) << c.name;
        const auto emitted = app.events().emitted();
        ASSERT_EQ(emitted.size(), 1u) << c.name;
        EXPECT_EQ(emitted[0].name, "transcribe_progress") << c.name;
        // Comparing the dumped text also pins the number type: 2.0 must go out as "2.0", not as
        // the integer 2.
        EXPECT_EQ(emitted[0].payload.dump(), c.payload) << c.name;
        EXPECT_EQ(emitted[0].target, platform::EventTarget::all_windows) << c.name;

        const auto requests = taskbar->requests();
        if (!c.shown) {
            EXPECT_TRUE(requests.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].state, std::nullopt) << c.name << ": the state is left as it is";
        EXPECT_EQ(requests[0].value, c.shown) << c.name;
    }
}

// Clearing takes an explicit request with state `none` and value 0, unlike a shown value, which
// leaves the state unset. No event goes out, so listeners are not told of a progress of zero.
TEST_F(ProgressTest, WithoutAValueClearsTheIndicatorSilently) {
    ASSERT_TRUE(app_env::set_main_window_progress(m_app.handle(), std::nullopt).ok());
    EXPECT_TRUE(m_app.events().emitted().empty());
    const auto requests = m_taskbar->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].state, std::optional(ProgressState::none));
    EXPECT_EQ(requests[0].value, std::optional<std::uint64_t>(0));
}

// The window is needed for both paths, showing and clearing. The check has to come before the
// event and the task bar request, since neither may have happened when the call fails.
TEST_F(ProgressTest, WithoutAMainWindowEveryCallFailsAndDoesNothing) {
    m_app.events().set_windows({});
    for (const std::optional<double> value : {std::optional<double>(50.0), std::optional<double>()}) {
        const Result<void> result = app_env::set_main_window_progress(m_app.handle(), value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), "get window");
    }
    EXPECT_TRUE(m_app.events().emitted().empty());
    EXPECT_TRUE(m_taskbar->requests().empty());
}

TEST_F(ProgressTest, AbortListenersClearTheIndicatorAndRaiseTheirFlag) {
    for (const bool download : {false, true}) {
        for (const bool main_window : {true, false}) {
            Invoker app;
            const auto taskbar = std::make_shared<RecordingTaskbar>();
            app.states().manage(std::shared_ptr<platform::TaskbarProgress>(taskbar));
            if (!main_window) app.events().set_windows({});
            const AbortFlag flag = std::make_shared<std::atomic<bool>>(false);
            // The handlers are called directly here, without being registered for an event, so the
            // test covers just what they do when run.
            const platform::EventHandler listener = download ? app_env::on_abort_download(app.handle(), flag)
                                                             : app_env::on_abort_transcribe(app.handle(), flag);

            // Two calls with different payloads show that the content does not matter and that a
            // repeat is harmless. The second still clears the indicator although the flag is
            // already up, hence two requests below.
            listener("null");
            listener("{\"ignored\":true}");
            const std::string what =
                std::string(download ? "download" : "transcribe") + (main_window ? "" : ", without a main window");
            EXPECT_TRUE(flag->load()) << what;
            EXPECT_TRUE(app.events().emitted().empty()) << what;
            const auto requests = taskbar->requests();
            // Without a main window there is no indicator to clear, but the flag must still rise,
            // or the running work could not be stopped.
            EXPECT_EQ(requests.size(), main_window ? 2u : 0u) << what;
            for (const ProgressRequest& request : requests)
                EXPECT_EQ(request.state, std::optional(ProgressState::none)) << what;
        }
    }
}

TEST_F(ProgressTest, AbortOnEventRaisesItsFlagForItsOwnEventWhileItLives) {
    Invoker app;
    const auto taskbar = std::make_shared<RecordingTaskbar>();
    app.states().manage(std::shared_ptr<platform::TaskbarProgress>(taskbar));
    AbortFlag flag;
    {
        // Construction registers the listener and the end of this scope removes it, so the object
        // has to live as long as the work it can abort.
        const platform::AbortOnEvent abort(app.handle(), "abort_download", app_env::on_abort_download);
        // This copy shares ownership of the flag, so it stays valid after `abort` is gone.
        flag = abort.flag();
        EXPECT_EQ(app.events().listener_count("abort_download"), 1u);
        // The other abort event must leave both the flag and the task bar alone; one kind of work
        // is not stopped by the other's event.
        app.events().raise("abort_transcribe");
        EXPECT_FALSE(flag->load());
        EXPECT_TRUE(taskbar->requests().empty());
        app.events().raise("abort_download");
        EXPECT_TRUE(flag->load());
        EXPECT_EQ(taskbar->requests().size(), 1u);
    }
    EXPECT_EQ(app.events().listener_count("abort_download"), 0u);
}

}  // namespace
}  // namespace orlavinth::test
